/*
 * Provides the app's feedback surfaces. AppFrame hosts the page content and at most one toast at a
 * time near its bottom edge; AppSheet is an overlay covering its host with a scrim and a panel,
 * shown as a centred dialog, a confirm box or a bottom sheet on narrow layouts. A sheet reports
 * one result through finished, which coroutines await with awaitSheet; confirmDialog is built on
 * that. errorMessage turns any exception into a user sentence, and the detail helpers split a user
 * action into start (optional confirm, busy on), failure (busy off, error shown) and done (toast,
 * then closing the sheet or page that holds it).
 */
#include "widgets/feedback.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "core/theme.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "widgets/ancestor.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

// ---- AppFrame

AppFrame::AppFrame(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setContent(content);
    onThemeChanged(this, [this] { update(); });
}

void AppFrame::setContent(QWidget* content) {
    // Setting the same widget again does nothing; the old content is deleted later, and null
    // leaves the frame empty.
    if (m_content == content) return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) layout()->addWidget(m_content);
}

void AppFrame::hideToast() {
    if (m_toast) {
        m_toast->hide();
        m_toast->deleteLater();
        // Clearing the pointer at once lets currentToast stop matching the old toast while its
        // deletion is pending.
        m_toast = nullptr;
    }
}

void AppFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void AppFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

void AppFrame::placeToast() {
    if (!m_toast) return;
    const int margin = 16;
    const int wanted = toastWidth(this);
    // Width is toastWidth capped to the frame minus 16-pixel margins, or the full inner width when
    // toastWidth is not positive. An 800-wide frame wanting 560 gets a 560-wide toast at x 120.
    const int width = wanted > 0 ? qMin(wanted, this->width() - 2 * margin) : this->width() - 2 * margin;
    const int height =
        m_toast->heightForWidth(width) > 0 ? m_toast->heightForWidth(width) : m_toast->sizeHint().height();
    m_toast->setGeometry((this->width() - width) / 2, this->height() - margin - height, width, height);
    // Raised above the content, which may have been re-added after the toast.
    m_toast->raise();
}

// ---- Toast

Toast::Toast(const QString& message, ToastOptions options, AppFrame* host)
    : QWidget(host), m_message(message), m_options(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    // The right margin shrinks to 8 when an action button sits at the end.
    row->setContentsMargins(16, 12, m_options.actionLabel.isEmpty() ? 16 : 8, 12);
    row->setSpacing(8);
    m_text = new KitText(message, TextStyle{14, 500, 0, 1.35, fixedColor(Qt::white)}, this);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    if (!m_options.actionLabel.isEmpty()) {
        ButtonStyle style = textButtonStyle(host);
        style.foreground = &AppColors::amber500;
        style.minimumSize = {48, 36};
        style.radius = 8;
        m_action = new KitButton(m_options.actionLabel, QString(), style, this);
        // The press may happen after the toast is gone, so the lambda holds a guarded pointer.
        QPointer<Toast> self(this);
        m_action->setOnPressed([self] {
            if (!self) return;
            // The action is copied out first, so it runs from a local copy after hideToast has
            // scheduled the toast for deletion.
            auto action = self->m_options.onAction;
            if (auto* frame = qobject_cast<AppFrame*>(self->parentWidget())) frame->hideToast();
            if (action) action();
        });
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    setAttribute(Qt::WA_StyledBackground, false);
    connect(&m_timer, &KitTimer::timeout, this, [this] {
        // A timer of a toast that has already been replaced leaves the newer toast alone.
        if (auto* frame = qobject_cast<AppFrame*>(parentWidget()); frame && frame->currentToast() == this)
            frame->hideToast();
    });
    // A zero timeout leaves the toast up until it is replaced or its action is pressed.
    if (timeoutMs() > 0) m_timer.start(timeoutMs());
    onThemeChanged(this, [this] { update(); });
}

int Toast::timeoutMs() const {
    // An explicit duration wins; a toast with an action stays up; otherwise errors use
    // kErrorToastMs and others kToastMs.
    if (m_options.durationMs > 0) return m_options.durationMs;
    if (!m_options.actionLabel.isEmpty()) return 0;
    return m_options.error ? kErrorToastMs : kToastMs;
}

QColor Toast::background() const {
    // A caller-supplied colour function overrides the error or normal tint.
    if (m_options.background) return m_options.background();
    return m_options.error ? AppColors::redInk() : AppColors::teal950();
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Accepting the press keeps clicks on the toast from reaching widgets beneath it.
void Toast::mousePressEvent(QMouseEvent* event) { event->accept(); }

void showToast(QWidget* context, const QString& message, ToastOptions options) {
    AppFrame* frame = findAncestor<AppFrame>(context);
    // A context with no AppFrame ancestor shows nothing.
    if (!frame) return;
    frame->showToast(message, std::move(options));
}

Toast* AppFrame::showToast(const QString& message, ToastOptions options) {
    // Any toast already shown is replaced.
    hideToast();
    m_toast = new Toast(message, std::move(options), this);
    placeToast();
    m_toast->show();
    return m_toast;
}

// ---- AppSheet

namespace {

// The panel: paints its own shape (dialog or bottom sheet) from the palette.
class SheetPanel : public QWidget {
public:
    SheetPanel(AppSheet* sheet, bool bottom, double radius, bool bordered)
        : QWidget(sheet), m_bottom(bottom), m_radius(radius), m_bordered(bordered) {
        setAutoFillBackground(false);
    }
    // When set, paintEvent draws the drag bar at the top.
    bool handle = false;

    // The panel's shape, `inset` inside its edge (a bottom sheet is square at the bottom).
    QPainterPath shape(double inset, double radius) const {
        QPainterPath path;
        // A bottom sheet's box extends past the bottom edge by the radius, so its lower corners
        // fall outside the widget and look square.
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, m_bottom ? m_radius : -inset);
        path.addRoundedRect(box, radius, radius);
        return path;
    }
    // Clips the content to the panel's shape, inside the border.
    void clip(QWidget* content) const {
        if (content)
            content->setMask(QRegion(shape(1, m_radius - 1).translated(-content->pos()).toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape(0.5, m_radius);
        painter.fillPath(path, AppColors::panel());
        if (m_bordered) {
            painter.setPen(QPen(AppColors::line(), 1));
            painter.drawPath(path);
        }
        if (handle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::line());
            // A 32 by 4 bar, centred, 10 pixels from the top.
            painter.drawRoundedRect(QRectF((width() - 32) / 2.0, 10, 32, 4), 2, 2);
        }
    }
    // Presses inside the panel are accepted here, so they never reach AppSheet::mousePressEvent,
    // which would dismiss the sheet.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    bool m_bottom;
    double m_radius;
    bool m_bordered;
};

QWidget* hostFor(QWidget* context) {
    // Prefers the nearest AppFrame, falling back to the top-level window; a null context gives
    // none.
    if (!context) return nullptr;
    if (auto* frame = findAncestor<AppFrame>(context)) return frame;
    return context->window();
}

}  // namespace

AppSheet::AppSheet(QWidget* host, Look look, SheetOptions options)
    : QWidget(host), m_host(host), m_look(look), m_options(options) {
    // Only the Sheet look becomes a bottom sheet, and only on narrow layouts.
    m_bottom = look == Look::Sheet && !isWideLayout(host);
    const double radius = look == Look::Confirm ? 18 : (m_bottom ? 22 : 12);
    // Only a centred Sheet gets a border.
    auto* panel = new SheetPanel(this, m_bottom, radius, look == Look::Sheet && !m_bottom);
    panel->handle = hasDragHandle();
    m_panel = panel;
    auto* box = new QVBoxLayout(m_panel);
    // A bottom sheet with a handle leaves 22 pixels so the content clears the bar drawn at 10 to
    // 14.
    const int top = m_bottom ? (panel->handle ? 22 : 12) : (look == Look::Confirm ? 24 : 12);
    box->setContentsMargins(0, top, 0, 0);
    box->setSpacing(0);
    if (look == Look::Sheet && !m_bottom) {
        ButtonStyle style = textButtonStyle(host);
        style.foreground = &AppColors::muted;
        style.minimumSize = {32, 32};
        style.paddingH = 6;
        style.iconPx = 20;
        m_close = new KitButton(QString(), QStringLiteral("close"), style, m_panel);
        m_close->setToolTip(kasro::tr(QStringLiteral("Close")));
        m_close->setOnPressed([this] { dismiss(); });
        onLangChanged(m_close, [this] { m_close->setToolTip(kasro::tr(QStringLiteral("Close"))); });
    }
    setFocusPolicy(Qt::StrongFocus);
    // The host is watched for resizes, the panel for layout requests, and the whole application
    // for presses, keys and focus changes.
    host->installEventFilter(this);
    m_panel->installEventFilter(this);
    qApp->installEventFilter(this);
    // Remembered so finish can return focus to it.
    m_focusBefore = QApplication::focusWidget();
    setGeometry(host->rect());
    onThemeChanged(this, [this] {
        update();
        m_panel->update();
    });
}

AppSheet::~AppSheet() {
    // A sheet that goes away unanswered (its window closed) still ends the wait: with none.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(QVariant());
    }
}

// Bottom sheets show the handle unless the options turn it off.
bool AppSheet::hasDragHandle() const { return m_bottom && m_options.showDragHandle.value_or(true); }

void AppSheet::setContent(QWidget* content) {
    m_content = content;
    if (content) {
        // The content is reparented into the panel and watched for resize and move, so its clip
        // mask can be refreshed.
        content->setParent(m_panel);
        m_panel->layout()->addWidget(content);
        content->installEventFilter(this);
    }
    // The close button is raised so content added after it does not cover it.
    if (m_close) m_close->raise();
    place();
}

void AppSheet::place() {
    if (!m_host) return;
    setGeometry(m_host->rect());
    const int hostW = width();
    const int hostH = height();
    QLayout* lay = m_panel->layout();
    if (m_bottom) {
        const int w = hostW;
        // The panel height is the layout's height for the chosen width, capped to what the host
        // can show.
        int h = lay->hasHeightForWidth() ? lay->totalHeightForWidth(w) : lay->totalSizeHint().height();
        h = qMin(h, hostH);
        m_panel->setGeometry(0, hostH - h, w, h);
    } else {
        const int wanted = m_look == Look::Confirm ? 400 : m_options.maxWidth;
        // Width is 400 for confirms or maxWidth otherwise, less a 24-pixel margin on each side of
        // the host.
        const int w = qMin(wanted, hostW - 48);
        int h = lay->hasHeightForWidth() ? lay->totalHeightForWidth(w) : lay->totalSizeHint().height();
        h = qMin(h, hostH - 48);
        if (m_options.topRight) {
            h = qMin(h, hostH - m_options.topRight->y() - 16);
            // topRight's x is measured from the host's right edge; the height stops 16 pixels
            // above the bottom.
            m_panel->setGeometry(hostW - m_options.topRight->x() - w, m_options.topRight->y(), w, h);
        } else {
            // Centred until the user first presses a key or a button in it, and when the window changes
            // size; after that a content that grows or shrinks keeps the top where it was (the buttons
            // do not jump under the pointer), moving up only as far as it must to stay inside the window.
            const QSize host(hostW, hostH);
            if (m_top < 0 || !m_touched || host != m_placedFor) m_top = (hostH - h) / 2;
            m_placedFor = host;
            // The top is clamped so the panel ends at least 24 pixels above the bottom: host 600,
            // h 500 and m_top 150 give 76.
            m_top = qMax(0, qMin(m_top, hostH - 24 - h));
            m_panel->setGeometry((hostW - w) / 2, m_top, w, h);
        }
        // The close button sits 6 pixels in from the panel's top right.
        if (m_close) m_close->setGeometry(w - 6 - 32, 6, 32, 32);
    }
}

void AppSheet::dismiss() {
    if (m_finished) return;
    // A guard that returns false keeps the sheet open.
    if (m_guard && !m_guard()) return;
    finish(QVariant());
}

void AppSheet::finish(const QVariant& value) {
    // Runs once; the destructor sees m_finished set and does not emit a second time.
    if (m_finished) return;
    m_finished = true;
    qApp->removeEventFilter(this);
    hide();
    // Focus goes back to the widget that held it when the sheet opened, if it still exists.
    if (m_focusBefore) m_focusBefore->setFocus();
    Q_EMIT finished(value);
    deleteLater();
}

bool AppSheet::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_host && event->type() == QEvent::Resize) ||
        (watched == m_panel && event->type() == QEvent::LayoutRequest)) {
        // The window changed size or the content asks for another size: place the panel again.
        QTimer::singleShot(0, this, [this] { place(); });
    } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) && !m_touched) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The first press or key inside the panel marks it touched, which stops place from
        // re-centring it.
        if (w && (w == m_panel || m_panel->isAncestorOf(w))) m_touched = true;
    } else if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The content moved or resized, so its mask is cut again to the panel's shape.
        static_cast<SheetPanel*>(m_panel)->clip(m_content);
    } else if (event->type() == QEvent::FocusIn && !m_finished && isVisible()) {
        // Keep the keyboard inside the topmost overlay of this window.
        auto* w = qobject_cast<QWidget*>(watched);
        // Focus has moved to a widget in this window outside this sheet; unless it is inside
        // another sheet of the same host, focus is taken back after the event.
        if (w && w->window() == window() && !isAncestorOf(w) && w != this) {
            const auto overlays =
                m_host ? m_host->findChildren<AppSheet*>(Qt::FindDirectChildrenOnly) : QList<AppSheet*>{};
            bool inOther = false;
            for (AppSheet* other : overlays) inOther = inOther || (other != this && other->isAncestorOf(w));
            if (!inOther) QTimer::singleShot(0, this, [this] { setFocus(); });
        }
    }
    // The filter only observes; every event goes on to its target.
    return false;
}

void AppSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Sheets use the scrimAlpha option; other looks use a fixed alpha of 100.
    painter.fillRect(rect(), QColor(0, 0, 0, m_look == Look::Sheet ? m_options.scrimAlpha : 100));
}

void AppSheet::mousePressEvent(QMouseEvent* event) {
    // A press on the scrim outside the panel dismisses the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint())) dismiss();
    event->accept();
}

void AppSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

AppSheet* openAppSheet(QWidget* context, const std::function<QWidget*(AppSheet*)>& builder, SheetOptions options) {
    QWidget* host = hostFor(context);
    if (!host) return nullptr;
    auto* sheet = new AppSheet(host, AppSheet::Look::Sheet, options);
    // The builder receives the sheet so its content can close it with a value.
    sheet->setContent(builder ? builder(sheet) : nullptr);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    // The widget after the content in the focus chain gets focus only when it lies inside the
    // content and accepts focus.
    if (QWidget* first = sheet->contentWidget() ? sheet->contentWidget()->nextInFocusChain() : nullptr;
        first && sheet->contentWidget()->isAncestorOf(first) && first->focusPolicy() != Qt::NoFocus) {
        first->setFocus();
    }
    return sheet;
}

QCoro::Task<QVariant> awaitSheet(QPointer<AppSheet> sheet) {
    // A missing or already finished sheet gives an invalid QVariant at once.
    if (!sheet || sheet->isFinished()) co_return QVariant();
    detail::SheetWaiter waiter;
    QObject::connect(sheet.data(), &AppSheet::finished, &waiter, &detail::SheetWaiter::done);
    // The waiter's done signal carries the finished value and ends the wait; the waiter lives for
    // the coroutine frame.
    co_return co_await qCoro(&waiter, &detail::SheetWaiter::done);
}

AppSheet* openConfirmDialog(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                            ConfirmOptions options) {
    QWidget* host = hostFor(context);
    if (!host) return nullptr;
    auto* sheet = new AppSheet(host, AppSheet::Look::Confirm, {});
    auto* body = new QWidget;
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(24, 0, 24, 20);
    box->setSpacing(0);
    auto* titleText = new KitText(title, TextStyle{20, 700, -0.3, 0, &AppColors::ink}, body);
    titleText->setObjectName(QStringLiteral("confirmTitle"));
    box->addWidget(titleText);
    box->addSpacing(12);
    auto* messageText = new KitText(message, TextStyle{14, 400, 0, 1.35, &AppColors::inkSoft}, body);
    messageText->setObjectName(QStringLiteral("confirmMessage"));
    box->addWidget(messageText);
    box->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("Cancel"), QString(), &textButtonStyle, body);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    // Buttons may fire after the sheet is gone, so they hold a guarded pointer.
    QPointer<AppSheet> guard(sheet);
    cancel->setOnPressed([guard] {
        if (guard) guard->closeWith(false);
    });
    const bool danger = options.danger;
    auto* confirm = new KitButton(
        confirmLabel, QString(),
        [danger](const QWidget* ctx) {
            ButtonStyle style = danger ? dangerButtonStyle(ctx) : filledButtonStyle(ctx);
            style.minimumSize = btnSize(ctx, 64, 42);
            style.narrowMinHeight = 0;
            return style;
        },
        body);
    confirm->setObjectName(QStringLiteral("confirmOk"));
    // A notice has only one button, which answers false, and the cancel button is hidden.
    const bool answer = !options.noticeOnly;
    confirm->setOnPressed([guard, answer] {
        if (guard) guard->closeWith(answer);
    });
    if (options.noticeOnly)
        cancel->hide();
    else
        row->addWidget(cancel);
    row->addWidget(confirm);
    box->addLayout(row);
    // Enter presses the confirm button.
    EnterMovesFocus::setDefaultButton(body, confirm);
    sheet->setContent(body);
    sheet->show();
    sheet->raise();
    confirm->setFocus();
    return sheet;
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                ConfirmOptions options) {
    QPointer<AppSheet> sheet = openConfirmDialog(context, title, message, confirmLabel, options);
    const QVariant answer = co_await awaitSheet(sheet);
    // Dismissing through Escape or an outside press yields an invalid value, which counts as no.
    co_return answer.isValid() && answer.toBool();
}

// ---- Failures

QString errorMessage(std::exception_ptr error) {
    try {
        // A null pointer throws nothing and falls through to the general message.
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message;
    } catch (...) {
        return ApiException::generalMessage();  // any other failure has no words for the user
    }
    return ApiException::generalMessage();
}

void showError(QWidget* context, const std::exception& error) {
    const auto* api = dynamic_cast<const ApiException*>(&error);
    // Non-API exceptions get the general message, which errorMessage returns for a null pointer.
    showToast(context, api ? api->message : errorMessage(nullptr), {.error = true});
}

void showError(QWidget* context, std::exception_ptr error) { showToast(context, errorMessage(error), {.error = true}); }

// ---- The action runner

bool stillOpen(const QPointer<QWidget>& context) {
    // A widget that is gone counts as closed; a widget outside any sheet counts as open, as long
    // as it exists.
    if (!context) return false;
    const AppSheet* sheet = findAncestor<AppSheet>(context.data());
    return !sheet || !sheet->isFinished();
}

bool closeHolder(QWidget* context, const QVariant& value) {
    if (!context) return false;
    // The nearest sheet takes the value; without one, the page stack is asked to close the page
    // holding the widget.
    if (auto* sheet = findAncestor<AppSheet>(context)) {
        sheet->closeWith(value);
        return true;
    }
    return PageStack::closePage(context, value);
}

namespace detail {

QCoro::Task<bool> actionStart(QPointer<QWidget> context, ActionSteps steps) {
    // The check is repeated after the confirm, because the dialog may be answered after the
    // widget's sheet has finished.
    if (!stillOpen(context)) co_return false;
    if (!steps.confirmTitle.isEmpty()) {
        auto asking = confirmDialog(context, steps.confirmTitle, steps.confirmMessage, steps.confirmLabel,
                                    ConfirmOptions{.danger = steps.danger});
        const bool yes = co_await std::move(asking);
        if (!yes || !stillOpen(context)) co_return false;
    }
    // Busy is switched on only once the action is going ahead.
    if (steps.busy) steps.busy(true);
    co_return true;
}

void actionFailed(QWidget* context, const ActionSteps& steps, std::exception_ptr failure) {
    if (steps.busy) steps.busy(false);
    // The sentence goes to the caller's error handler when given, otherwise to an error toast.
    const QString sentence = errorMessage(failure);
    if (steps.showError)
        steps.showError(sentence);
    else
        showToast(context, sentence, {.error = true});
}

void actionDone(QWidget* context, const ActionSteps& steps, const QVariant& value) {
    // The toast is shown before closing, while the context is still there to find its AppFrame.
    if (!steps.doneToast.isEmpty()) showToast(context, steps.doneToast);
    // When the holder closes, busy is left as it is; otherwise it is switched off.
    if (steps.close && closeHolder(context, value)) return;
    if (steps.busy) steps.busy(false);
}

}  // namespace detail

}  // namespace kasro
