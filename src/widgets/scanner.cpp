/*
 * Builds the camera barcode scanner page and the pieces around it. CameraView opens a camera
 * session from the platform registry and shows its preview behind a spinner. On a repeating timer
 * it takes a still, decodes it on a worker thread, and reports either a code or a failure.
 * ScannerPage stacks the camera, a painted shade with a sweeping line, a typed-code panel (shown
 * once the camera fails) and a bottom panel, all wrapped in a KeyboardScanListener. Camera, typed
 * and wedge codes all meet in handle(). Scanner::scan pushes the page and awaits its closing
 * value, and ScanButton forwards the trimmed result.
 */
#include "widgets/scanner.h"

#include <QAction>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include "core/barcode_decoder.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "platform/platform_registry.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/scan_listener.h"

namespace kasro {

// Refuses the same code seen again less than windowMs after its last acceptance. A refusal does
// not refresh the time. With windowMs 2000: accepted at 1000, refused at 2500, accepted again at
// 3000.
bool ScanRepeatGuard::accept(const QString& code, qint64 nowMs) {
    if (lastCode && *lastCode == code && lastAt && nowMs - *lastAt < windowMs) return false;
    lastCode = code;
    lastAt = nowMs;
    return true;
}

void refuseWhitespace(QLineEdit* field) {
    // textEdited fires only for user edits, not for the setText below, so cleaning the text does
    // not trigger itself again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        QString clean = text;
        clean.removeIf([](QChar c) { return c.isSpace(); });
        if (clean == text) return;
        // Keep the caret where it was, less the blanks dropped before it.
        const int before = int(text.left(field->cursorPosition()).count(QRegularExpression(QStringLiteral("\\s"))));
        const int caret = field->cursorPosition() - before;
        field->setText(clean);
        field->setCursorPosition(caret);
    });
}

// ---- Camera view

CameraView::CameraView(std::function<void(const QString&)> onCode, std::function<bool()> isPaused,
                       std::function<void(const QString&)> onError, QWidget* parent)
    : QWidget(parent), m_onCode(std::move(onCode)), m_isPaused(std::move(isPaused)), m_onError(std::move(onError)) {
    m_spinner = new Spinner(36, 3, fixedColor(Qt::white), this);
    // Restarts the timer for the next tick and starts a read without waiting for it. A read that
    // is still running makes the new one return at once through m_reading.
    connect(&m_timer, &KitTimer::timeout, this, [this] {
        m_timer.start(kStillMs);
        startDetached(read());
    });
}

CameraView::~CameraView() {
    // The timer stops before the session closes, so no tick starts a read during teardown.
    m_timer.stop();
    closeSession();
}

void CameraView::closeSession() {
    // The preview came from the session, so it is hidden and forgotten before the session is
    // released.
    if (m_preview) m_preview->hide();
    m_preview = nullptr;
    m_session.reset();
}

QCoro::Task<> CameraView::start() {
    QPointer<CameraView> self(this);
    Camera* camera = PlatformRegistry::instance().camera();
    QList<CameraDevice> found;
    // An exception while listing cameras counts the same as finding none.
    try {
        if (camera) found = camera->cameras();
    } catch (...) {
    }
    m_cameras = found;
    if (m_cameras.isEmpty()) {
        m_failed = true;
        if (m_onError) m_onError(QStringLiteral("No camera found on this computer."));
        co_return;
    }
    co_await open();
    if (!self) co_return;
}

QCoro::Task<> CameraView::next() {
    // Switching needs a second camera and a view that has not failed. m_index only grows, and
    // open() takes it modulo the camera count.
    if (m_cameras.size() < 2 || m_failed) co_return;
    ++m_index;
    co_await open();
}

QCoro::Task<> CameraView::open() {
    m_timer.stop();
    closeSession();
    m_spinner->show();
    // The modulo keeps the growing index in range: index 5 with 2 cameras opens camera 1.
    const CameraDevice device = m_cameras.at(m_index % m_cameras.size());
    std::unique_ptr<CameraSession> session;
    try {
        if (Camera* camera = PlatformRegistry::instance().camera()) session = camera->open(device.id);
    } catch (...) {
        session.reset();
    }
    // A thrown open, a null session or a session already reporting an error all mark the view
    // failed. The shown code never clears m_failed, so next() stops switching after that.
    if (!session || !session->errorText().isEmpty()) {
        m_failed = true;
        session.reset();
        if (m_onError)
            m_onError(QStringLiteral("The camera could not start. Close other apps using it, or type the code."));
        co_return;
    }
    m_session = std::move(session);
    m_preview = m_session->previewWidget(this);
    // The spinner stays up until the session reports itself active; read() hides it on the first
    // tick that finds the session active.
    m_spinner->setVisible(!m_session->isActive());
    if (m_preview) {
        m_preview->show();
        // lower() puts the preview beneath its siblings, so the spinner and anything drawn over
        // the view stay on top.
        m_preview->lower();
    }
    m_spinner->raise();
    placePreview();
    m_timer.start(kStillMs);
    co_return;
}

QCoro::Task<> CameraView::read() {
    // Skips while a read is in progress, when there is no session, or while the owner says to
    // pause. The scanner page pauses while it handles a code or is closing.
    if (m_reading || !m_session || (m_isPaused && m_isPaused())) co_return;
    if (!m_session->errorText().isEmpty()) {
        // The camera failed after opening (unplugged, taken by another program).
        m_timer.stop();
        m_failed = true;
        closeSession();
        if (m_onError)
            m_onError(QStringLiteral("The camera could not start. Close other apps using it, or type the code."));
        co_return;
    }
    if (!m_session->isActive()) co_return;
    m_spinner->hide();
    QPointer<CameraView> self(this);
    // m_reading stays true across both awaits, so ticks in between do nothing. If the view is
    // destroyed meanwhile, self becomes null and no member is touched.
    m_reading = true;
    // Plain statements around each co_await: GCC 12 mishandles temporaries of a co_await inside
    // an initialiser or a condition.
    QImage still;
    std::optional<QString> text;
    try {
        QCoro::Task<QImage> picture = m_session->takePicture();
        still = co_await std::move(picture);
    } catch (...) {
        still = QImage();  // a failed still: the next tick tries again
    }
    if (self && !still.isNull()) {
        // The lambda captures the still by value and decodes it on a worker thread, keeping the
        // GUI thread free while it runs.
        QFuture<std::optional<QString>> decoding = QtConcurrent::run([still] { return decodePhoto(still); });
        try {
            text = co_await decoding;
        } catch (...) {
            text.reset();  // damaged picture data: ignored like no code
        }
    }
    if (!self) co_return;
    m_reading = false;
    // A missing or empty result counts as no code. The same code read again on later ticks reaches
    // the page's repeat guard.
    if (text && !text->isEmpty() && m_onCode) m_onCode(*text);
}

void CameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePreview();
}

void CameraView::placePreview() {
    m_spinner->move((width() - m_spinner->sizeHint().width()) / 2, (height() - m_spinner->sizeHint().height()) / 2);
    m_spinner->resize(m_spinner->sizeHint());
    if (!m_preview || !m_session) return;
    // Cover the whole view with the camera's proportions, cut at the edges.
    QSize preview = m_session->previewSize();
    // Falls back to a 16:9 shape while the session reports no preview size.
    if (preview.isEmpty()) preview = QSize(1280, 720);
    // Fills the view and overflows one side. For example, a 400x600 view with a 1280x720 preview
    // gets 1067x600, placed at x = -333, so the sides are cut evenly.
    const QSize cover = preview.scaled(size(), Qt::KeepAspectRatioByExpanding);
    m_preview->setGeometry((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(),
                           cover.height());
}

// ---- Shade, frame and scan line

namespace {

class ScanShade : public QWidget {
public:
    ScanShade(QVariantAnimation* line, QWidget* parent) : QWidget(parent), m_line(line) {
        // The shade ignores the mouse, so clicks reach the widgets below, and it repaints on every
        // animation step.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(line, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF window = ScannerPage::scanWindow(size());
        QPainterPath shade;
        shade.addRect(rect());
        QPainterPath hole;
        hole.addRoundedRect(window, 12, 12);
        // Darkens everything outside the rounded scan window by filling the full rectangle minus
        // the window's shape.
        p.fillPath(shade.subtracted(hole), QColor(0, 0, 0, 140));
        p.setPen(QPen(AppColors::amber500(), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(window, 12, 12);
        const double t = m_line->currentValue().toDouble();
        // The animation value t runs 0 to 1 and back, so the line sweeps between 2 px inside the
        // top and bottom edges. A window at top 100 and 150 high puts it at 102 for t=0 and 248
        // for t=1.
        const double y = window.top() + 2 + t * (window.height() - 4);
        p.fillRect(QRectF(window.left() + 10, y - 1, window.width() - 20, 2), QColor(0xE5, 0x39, 0x35));
    }

private:
    QVariantAnimation* m_line;
};

ButtonStyle closeIconStyle() {
    ButtonStyle s;
    s.foreground = fixedColor(Qt::white);
    s.minimumSize = {40, 40};
    s.paddingH = 8;
    s.iconGap = 0;
    s.iconPx = 22;
    return s;
}

}  // namespace

// ---- Scanner page

QRectF ScannerPage::scanWindow(QSizeF body) {
    // Width is 82% of the body, clamped to 220..460. Height is 60% of that width, clamped to
    // 140..260. The window is centred horizontally with its middle at 42% of the body height; a
    // 400x700 body gives 328x196.8 at (36, 195.6).
    const double w = std::clamp(0.82 * body.width(), 220.0, 460.0);
    const double h = std::clamp(0.6 * w, 140.0, 260.0);
    return {body.width() / 2 - w / 2, 0.42 * body.height() - h / 2, w, h};
}

ScannerPage::ScannerPage(const QString& title, ScanHandler onCode, bool continuous, QWidget* parent)
    : QWidget(parent), m_title(title), m_onCode(std::move(onCode)), m_continuous(continuous) {
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* content = new QWidget;
    // The listener wraps all the content. Wedge scans count as typed, which skips the repeat
    // guard, and go through the same handle() as camera reads.
    m_listener =
        new KeyboardScanListener([this](const QString& code) { startDetached(handle(code, true)); }, content, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_listener);

    // App bar: black with white text.
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    m_closeBtn = new KitButton(QString(), QStringLiteral("close"), closeIconStyle());
    m_closeBtn->setOnPressed([this] { close(); });
    m_closeBtn->setFocusPolicy(Qt::NoFocus);
    m_titleText = new KitText(m_title, TextStyle{18, 600, 0, 0, fixedColor(Qt::white)});
    m_titleText->setFit(KitText::Fit::Elide);
    m_switch = new KitButton(QString(), QStringLiteral("cameraswitch"), closeIconStyle());
    m_switch->setOnPressed([this] {
        if (m_camera) startDetached(m_camera->next());
    });
    m_switch->setFocusPolicy(Qt::NoFocus);
    barRow->addWidget(m_closeBtn);
    barRow->addSpacing(8);
    barRow->addWidget(m_titleText, 1);
    barRow->addWidget(m_switch);

    m_line = new QVariantAnimation(this);
    m_line->setStartValue(0.0);
    m_line->setKeyValueAt(0.5, 1.0);
    m_line->setEndValue(0.0);
    m_line->setDuration(3200);  // 1600 ms down, 1600 ms back up
    m_line->setEasingCurve(QEasingCurve::InOutSine);
    // A loop count of -1 repeats forever; the animation stops only on close or on a camera error.
    m_line->setLoopCount(-1);

    m_body = new QWidget;
    // The body has no layout. placeBody positions its children by hand, driven by the body's
    // resize and show events through this page's event filter.
    m_body->installEventFilter(this);
    m_camera = new CameraView([this](const QString& code) { startDetached(handle(code, false)); },
                              [this] { return m_busy || m_closing; },
                              [this](const QString& text) { setCameraError(text); }, m_body);
    m_shade = new ScanShade(m_line, m_body);

    // Typed-code panel, shown for good once the camera fails.
    m_typed = new QWidget(m_body);
    auto* typedCol = new QVBoxLayout(m_typed);
    typedCol->setContentsMargins(0, 0, 0, 0);
    typedCol->setSpacing(14);
    auto* noCam = new QLabel;
    noCam->setPixmap(iconPixmap(QStringLiteral("videocam_off"), 48, QColor(255, 255, 255, 200)));
    noCam->setAlignment(Qt::AlignCenter);
    m_errorText = new KitText(QString(), TextStyle{15, 700, 0, 0, fixedColor(Qt::white)});
    m_errorText->setTranslated(false);
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("scannerCodeField"));
    m_field->setMinimumHeight(44);
    m_field->setFont(uiFont(15, 500));
    m_field->addAction(
        new QAction(QIcon(iconPixmap(QStringLiteral("qr_code"), 20, QColor(0x6B, 0x72, 0x80))), QString(), m_field),
        QLineEdit::LeadingPosition);
    refuseWhitespace(m_field);
    EnterMovesFocus::setHandlesEnter(m_field);
    // Enter in the field and the check button both submit the typed code.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submitTyped(); });
    m_use = new KitButton(QString(), QStringLiteral("check"), amberButtonStyle({44, 44}));
    m_use->setOnPressed([this] { submitTyped(); });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(m_use);
    m_gunLine = new KitText(QStringLiteral("A USB or Bluetooth barcode scanner works anywhere on the screen."),
                            TextStyle{13, 400, 0, 0, fixedColor(QColor(255, 255, 255, 190))});
    m_gunLine->setAlignment(Qt::AlignHCenter);
    typedCol->addWidget(noCam);
    typedCol->addWidget(m_errorText);
    typedCol->addLayout(fieldRow);
    typedCol->addWidget(m_gunLine);
    m_typed->hide();

    // Bottom panel: the last result or the hint, then Done / Cancel.
    m_bottom = new QWidget(m_body);
    auto* bottomCol = new QVBoxLayout(m_bottom);
    bottomCol->setContentsMargins(0, 0, 0, 0);
    bottomCol->setSpacing(12);
    m_bannerBox = new QWidget;
    m_bannerBox->setAttribute(Qt::WA_StyledBackground);
    auto* bannerLay = new QVBoxLayout(m_bannerBox);
    bannerLay->setContentsMargins(14, 10, 14, 10);
    m_banner = new KitText(QString(), TextStyle{14, 700, 0, 0, fixedColor(Qt::white)});
    m_banner->setTranslated(false);
    m_banner->setMaxLines(2);
    m_banner->setAlignment(Qt::AlignHCenter);
    bannerLay->addWidget(m_banner);
    m_hint = new KitText(QString(), TextStyle{13.5, 500, 0, 0, fixedColor(Qt::white)});
    m_hint->setAlignment(Qt::AlignHCenter);
    // Continuous scanning ends with an amber Done button; a single scan offers an outlined Cancel
    // button instead.
    if (m_continuous) {
        ButtonStyle s = amberButtonStyle({0, 48});
        s.background = [] { return AppColors::amber500(); };
        s.foreground = [] { return AppColors::teal950(); };
        m_done = new KitButton(QStringLiteral("Done"), QStringLiteral("check"), s);
    } else {
        ButtonStyle s;
        s.foreground = fixedColor(Qt::white);
        s.border = fixedColor(QColor(255, 255, 255, 200));
        s.borderWidth = 1.5;
        s.minimumSize = {0, 48};
        m_done = new KitButton(QStringLiteral("Cancel"), QString(), s);
    }
    m_done->setOnPressed([this] { close(); });
    bottomCol->addWidget(m_bannerBox);
    bottomCol->addWidget(m_hint);
    bottomCol->addWidget(m_done);

    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bar);
    col->addWidget(m_body, 1);

    // Re-applies the tooltips and the whole visible state whenever the look changes, and once
    // right away.
    onLookChanged(this, [this] {
        retranslate();
        sync();
    });
    retranslate();
    sync();
}

ScannerPage::~ScannerPage() {
    m_closing = true;
    m_line->stop();
}

void ScannerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The camera starts only on the first show, so hiding and showing the page again keeps the
    // running session.
    if (m_started) return;
    m_started = true;
    startDetached(Beep::preload());
    if (!m_cameraError) {
        m_line->start();
        startDetached(m_camera->start());
    }
}

bool ScannerPage::eventFilter(QObject* watched, QEvent* event) {
    // Returns the base result so the body still receives its own resize and show events.
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeBody();
    return QWidget::eventFilter(watched, event);
}

void ScannerPage::placeBody() {
    const QRect r = m_body->rect();
    m_camera->setGeometry(r);
    m_shade->setGeometry(r);
    // The typed panel is at most 440 wide with at least 16 px each side, centred at 40% of the
    // height; a 360-wide body gives 328 at x=16. The bottom panel is capped at 520 and sits 16 px
    // above the bottom.
    const int typedW = std::min(440, r.width() - 32);
    const int typedH = m_typed->sizeHint().height();
    m_typed->setGeometry((r.width() - typedW) / 2, int(0.4 * r.height()) - typedH / 2, typedW, typedH);
    const int bottomW = std::min(520, r.width() - 32);
    // heightForWidth is not positive for layouts without a width-dependent height, and then the
    // size hint is used. The banner wraps to two lines, so its height can depend on the width.
    const int bottomH = m_bottom->layout()->heightForWidth(bottomW) > 0 ? m_bottom->layout()->heightForWidth(bottomW)
                                                                        : m_bottom->sizeHint().height();
    m_bottom->setGeometry((r.width() - bottomW) / 2, r.height() - 16 - bottomH, bottomW, bottomH);
}

void ScannerPage::retranslate() {
    // The close button's tooltip matches the bottom button's label for the mode.
    m_closeBtn->setToolTip(kasro::tr(m_continuous ? "Done" : "Cancel"));
    m_switch->setToolTip(kasro::tr("Switch camera"));
    m_use->setToolTip(kasro::tr("Use this code"));
    m_field->setPlaceholderText(kasro::tr("Type the code"));
}

void ScannerPage::sync() {
    // The camera and the typed panel swap once m_cameraError is set. The shown code never clears
    // it, so the switch happens only once.
    const bool cameraWorks = !m_cameraError;
    m_camera->setVisible(cameraWorks);
    m_shade->setVisible(cameraWorks);
    m_switch->setVisible(cameraWorks);
    m_typed->setVisible(!cameraWorks);
    if (m_cameraError) m_errorText->setText(*m_cameraError);

    m_bannerBox->setVisible(m_lastResult.has_value());
    if (m_lastResult) {
        m_banner->setText(m_lastResult->message);
        // Dark themes make redInk a light ink for text on a tint; white text needs a deep red.
        QColor fill = m_lastResult->ok ? AppColors::teal700() : AppColors::redInk();
        // A lightness above 0.55 marks a light ink, which is replaced by the danger red so the
        // white text stays readable.
        if (!m_lastResult->ok && fill.lightnessF() > 0.55) fill = AppColors::danger();
        m_bannerBox->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(fill.name()));
    }
    // The hint shows only before any result and while the camera works.
    m_hint->setVisible(!m_lastResult && cameraWorks);
    m_hint->setText(m_continuous
                        ? QStringLiteral("Hold each barcode inside the frame. Items are added one after another.")
                        : QStringLiteral("Hold the barcode inside the frame."));
    if (m_continuous) {
        // The count is shown as is, in both languages.
        m_done->setTranslated(m_added == 0);
        m_done->setLabel(m_added == 0 ? QStringLiteral("Done") : QStringLiteral("Done (%1 added)").arg(m_added));
    }
    // Lays the panels out again, since their heights change with the banner and with the typed
    // panel.
    placeBody();
}

void ScannerPage::setCameraError(const QString& text) {
    // Errors that arrive while the page is closing are dropped, so they cannot refocus a page on
    // its way out.
    if (m_closing) return;
    m_cameraError = text;
    m_line->stop();
    sync();
    // With the focus in the field, typingInField() makes the wedge listener stand aside, and
    // scanner keys type into the field instead.
    m_field->setFocus();
}

void ScannerPage::submitTyped() {
    const QString code = m_field->text();
    // The field is cleared before handling starts, so it is empty for the next code whatever the
    // result.
    m_field->clear();
    startDetached(handle(code, true));
}

QCoro::Task<> ScannerPage::handle(QString code, bool typed) {
    code = code.trimmed();
    // Blank codes, and codes arriving while another is handled or the page is closing, are dropped
    // rather than queued.
    if (code.isEmpty() || m_busy || m_closing) co_return;
    // Only camera reads pass through the repeat guard; typed and wedge codes are never filtered by
    // it.
    if (!typed && !m_guard.accept(code, Clock::nowMs())) co_return;
    // With no handler, the first code ends the scan and becomes the page's result.
    if (!m_onCode) {
        Beep::ok();
        close(code);
        co_return;
    }
    QPointer<ScannerPage> self(this);
    m_busy = true;
    ScanResult result;
    try {
        result = co_await m_onCode(code);
    } catch (...) {
        // A handler that throws becomes a failed result carrying a retry message.
        result = ScanResult{false, QStringLiteral("Could not add ") + code + QStringLiteral(". Try again.")};
    }
    // self becomes null if the page was destroyed during the await; in that case no member is
    // touched.
    if (!self) co_return;
    m_busy = false;
    // A close that happened during the await ends here: no beep and no banner.
    if (m_closing) co_return;
    Beep::of(result);
    // A single scan closes on success. A failure, or any result in continuous mode, stays on the
    // page as the banner, and successes raise the added count.
    if (result.ok && !m_continuous) {
        close(code);
        co_return;
    }
    m_lastResult = result;
    if (result.ok) ++m_added;
    sync();
}

void ScannerPage::close(const std::optional<QString>& code) {
    // Makes closing happen only once, whether it comes from a button, a result or both.
    if (m_closing) return;
    m_closing = true;
    m_line->stop();
    // Closing without a code gives an invalid QVariant, which Scanner::scan turns into nullopt.
    const QVariant value = code ? QVariant(*code) : QVariant();
    Q_EMIT closed(value);
    PageStack::closePage(this, value);
}

QCoro::Task<std::optional<QString>> Scanner::scan(QWidget* context, ScanOptions options) {
    PageStack* stack = PageStack::forContext(context);
    // Without a page stack for the context, no page opens and the scan yields nothing.
    if (!stack) co_return std::nullopt;
    const QVariant result =
        co_await stack->open(new ScannerPage(options.title, std::move(options.onCode), options.continuous));
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

// ---- Scan button

ScanButton::ScanButton(std::function<void(const QString&)> onCode, QWidget* parent)
    : QWidget(parent), m_onCode(std::move(onCode)) {
    ButtonStyle s = textButtonStyle(this);
    s.minimumSize = {40, 40};
    s.paddingH = 8;
    s.iconGap = 0;
    s.iconPx = 22;
    m_button = new KitButton(QString(), QStringLiteral("qr_code_scanner"), s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    m_button->setOnPressed([this] { startDetached(press()); });
    onLangChanged(this, [this] { m_button->setToolTip(kasro::tr("Scan barcode")); });
    m_button->setToolTip(kasro::tr("Scan barcode"));
}

QCoro::Task<> ScanButton::press() {
    QPointer<ScanButton> self(this);
    const std::optional<QString> code = co_await Scanner::scan(this);
    // The button may be destroyed while the page is open, and cancelling yields no code; either
    // case ends here.
    if (!self || !code) co_return;
    const QString trimmed = code->trimmed();
    if (!trimmed.isEmpty() && m_onCode) m_onCode(trimmed);
}

}  // namespace kasro
