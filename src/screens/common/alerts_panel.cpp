/*
 * Builds the list of open stock alerts from the StockAlerts summary and shows it in three places:
 * a bell (an icon button with a count badge, or a header chip), a panel with one tappable row per
 * non-zero count, and a notification switch at the panel's foot. _items() is the one source. The
 * panel rebuilds its rows from it on every StockAlerts::changed, and the bell recounts from it on
 * that signal and on session and language changes. Pressing the bell runs showAlertsPanel, which
 * opens the panel in a sheet and waits for it to close. If a row was picked, it then opens the
 * page AlertsCenter gives for that row's kind. The switch asks Notify for its state asynchronously
 * and stays hidden until the first answer arrives.
 */
#include "screens/common/alerts_panel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/notify.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/alerts_center.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"
#include "widgets/tone.h"

namespace kasro {

namespace {

// Used both as the sheet's maxWidth and as the width FitScroll sizes its hint for, so the sheet
// and its content agree on one width.
constexpr int kPanelWidth = 380;
// Pixel offsets of the wide-layout dialog from the window's top and right edges, passed as the
// sheet's topRight; the narrow layout ignores them.
constexpr int kPanelTop = 60;
constexpr int kPanelRight = 16;
constexpr int kDimAlpha = 31;  // 12% black

// The kit's tone colours, except that a bad alert's icon takes the stronger danger red: it is the one
// mark on a pale tile, not text.
QColor tileFg(Tone tone) { return tone == Tone::bad ? AppColors::danger() : toneFg(tone); }

// A scroll area that asks for its content's whole height, so the sheet shows it all where the window
// allows and scrolls beyond.
class FitScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Returning true makes the sheet's layout ask heightForWidth instead of relying only on
    // sizeHint, so the sheet grows with its content.
    bool hasHeightForWidth() const override { return true; }
    // The content's width is the offered width less the frame on both sides, and the frame is
    // added back to the height. With NoFrame the frame width is 0, so an offered 380 asks the
    // inner layout for its height at exactly 380.
    int heightForWidth(int width) const override {
        QWidget* inner = widget();
        // Until setWidget has run, or if the widget has no layout, the plain scroll-area answer is
        // used.
        if (!inner || !inner->layout()) return QScrollArea::heightForWidth(width);
        const int w = qMax(0, width - 2 * frameWidth());
        return (inner->layout()->hasHeightForWidth() ? inner->layout()->totalHeightForWidth(w)
                                                     : inner->sizeHint().height()) +
               2 * frameWidth();
    }
    QSize sizeHint() const override { return {kPanelWidth, heightForWidth(kPanelWidth)}; }
};

// Exactly 1 picks the singular text; every other value, zero included, picks the plural. Each
// caller here passes only counts above zero.
QString pickOne(qint64 n, const QString& one, const QString& many) { return n == 1 ? one : many; }

}  // namespace

// ---- items

QList<_AlertItem> _items() {
    // The order of the checks below is the panel's row order: out of stock, low, expired,
    // expiring. Each row appears only when its count is above zero.
    const StockAlerts& a = StockAlerts::instance();
    QList<_AlertItem> items;
    const Json days = Json{{"days", a.days()}};
    // The init-statement keeps n local to each branch, so each branch reads its own count exactly
    // once.
    if (const qint64 n = a.outOfStock(); n > 0)
        items << _AlertItem{
            QStringLiteral("out"),
            QStringLiteral("remove_shopping_cart"),
            Tone::bad,
            pickOne(n, QStringLiteral("1 product out of stock"), QStringLiteral("{n} products out of stock")),
            QStringLiteral("Buy stock before customers ask for them"),
            Json{{"n", n}}};
    if (const qint64 n = a.low(); n > 0)
        items << _AlertItem{
            QStringLiteral("low"),
            QStringLiteral("trending_down"),
            Tone::warn,
            pickOne(n, QStringLiteral("1 product running low"), QStringLiteral("{n} products running low")),
            QStringLiteral("At or below their reorder level"),
            Json{{"n", n}}};
    // Expired and expiring batches both use the kind "expiry", so a tap on either row opens the
    // same page. Up to four rows can exist at once.
    if (const qint64 n = a.expired(); n > 0)
        items << _AlertItem{QStringLiteral("expiry"),
                            QStringLiteral("warning_amber"),
                            Tone::bad,
                            pickOne(n, QStringLiteral("1 expired batch: remove it from stock"),
                                    QStringLiteral("{n} expired batches: remove them from stock")),
                            QStringLiteral("Remove them from the shelf"),
                            Json{{"n", n}}};
    // The args carry both n and days so that both placeholders in the title are filled: n 3 with
    // days 30 gives "3 batches expire within 30 days".
    if (const qint64 n = a.expiring(); n > 0)
        items << _AlertItem{QStringLiteral("expiry"),
                            QStringLiteral("event_busy"),
                            Tone::warn,
                            pickOne(n, QStringLiteral("1 batch expires within {days} days"),
                                    QStringLiteral("{n} batches expire within {days} days")),
                            QStringLiteral("Sell these first or return them"),
                            Json{{"n", n}, {"days", a.days()}}};
    // Empty when every count is zero. The panel then shows its empty note and the bell counts 0.
    return items;
}

// ---- AlertRow

AlertRow::AlertRow(const _AlertItem& item, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_item(item), m_onTap(std::move(onTap)) {
    auto* row = new QHBoxLayout(this);
    // The left margin 16 + 36 + 12 = 64 leaves room for the 36-pixel tile that paintEvent draws at
    // x 16, plus a 12-pixel gap. Change both places together.
    row->setContentsMargins(16 + 36 + 12, 10, 16, 10);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitText(QString(), TextStyle{13.5, 700}, this);
    m_title->setMaxLines(2);
    // setText with args fills "{n}" and "{days}" in the title after translation.
    m_title->setText(item.title, item.args);
    m_subtitle = new KitText(item.subtitle, TextStyle{12, 400, 0, 0, &AppColors::muted}, this);
    m_subtitle->setFit(KitText::Fit::Elide);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new IconGlyph(QStringLiteral("chevron_right"), 20, &AppColors::muted, this), 0, Qt::AlignVCenter);
    // 56 fits the 36-pixel tile plus the 10-pixel top and bottom margins.
    setMinimumHeight(56);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets Tab reach each row, so keyPressEvent can trigger the tap from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);  // repaints the highlight as the pointer comes and goes
    // Colours are read at paint time, so a theme change only needs a repaint.
    onThemeChanged(this, [this] { update(); });
}

void AlertRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The soft highlight covers the whole row while it has focus or the pointer is over it.
    if (hasFocus() || underMouse()) painter.fillRect(rect(), AppColors::lineSoft());
    // The tile is centred vertically: at the minimum height of 56 its top is (56 - 36) / 2 = 10.
    const QRectF tile(16, (height() - 36) / 2.0, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toneBg(m_item.tone));
    painter.drawRoundedRect(tile, 8, 8);
    paintIcon(painter, tile, m_item.icon, 19, tileFg(m_item.tone));
}

void AlertRow::mouseReleaseEvent(QMouseEvent* event) {
    // The tap fires only if the left button is released inside the row, so pressing and dragging
    // off cancels it. The event is accepted in every case, so it does not reach the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    event->accept();
}

void AlertRow::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and Space act as a tap. Any other key goes to QWidget, so focus navigation
    // keeps working.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- _NotifyRow

_NotifyRow::_NotifyRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 14);
    row->setSpacing(12);
    m_text = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted}, this);
    m_switch = new KitSwitch(this);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The coroutine returned by switched runs on its own; nothing awaits it.
    connect(m_switch, &KitSwitch::clicked, this, [this](bool on) { switched(on); });
    // sync runs before ask so the row starts hidden while m_enabled is still unknown.
    sync();
    ask();
}

// An unknown state counts as off, and muting overrides a granted permission.
bool _NotifyRow::isOn() const { return m_enabled.value_or(false) && !Notify::muted; }

QCoro::Task<> _NotifyRow::ask() {
    // The QPointer detects whether the row was deleted while Notify::enabled was pending; no
    // member is touched after that.
    QPointer<_NotifyRow> self(this);
    const bool answer = co_await Notify::enabled();
    if (!self) co_return;
    // The first answer makes m_enabled known, so sync shows the text and the switch.
    m_enabled = answer;
    sync();
}

QCoro::Task<> _NotifyRow::switched(bool on) {
    QPointer<_NotifyRow> self(this);
    // Turning the switch on without a known true permission re-asks Notify::enabled first. Turning
    // it off, or on with permission already known, skips to the mute step below.
    if (on && !m_enabled.value_or(false)) {
        // The permission step: the service may have come up since the row asked.
        const bool answer = co_await Notify::enabled();
        if (!self) co_return;
        m_enabled = answer;
        // With permission granted, notifications are unmuted, the row resyncs if it still exists,
        // and a first notification confirms the change.
        if (answer) {
            co_await Notify::setMuted(false);
            if (self) sync();
            co_await Notify::show(
                9, kasro::tr(QStringLiteral("Notifications are on")),
                kasro::tr(QStringLiteral("Kasro will tell you when stock runs low and when batches near expiry.")));
        } else {
            // When permission is denied, sync puts the switch back to off because isOn is false,
            // and a toast explains where to allow notifications.
            sync();
            showToast(this, QStringLiteral("Notifications are off for Kasro. Allow them in the phone settings."),
                      {.error = true});
        }
        co_return;
    }
    // An ordinary toggle only changes the mute flag: off mutes and on unmutes.
    co_await Notify::setMuted(!on);
    if (self) sync();
}

void _NotifyRow::sync() {
    // Both the text and the switch stay hidden unless Notify reports support and the first answer
    // has arrived.
    const bool shown = Notify::supported() && m_enabled.has_value();
    // Not supported on this run, or not known yet: an empty gap.
    m_text->setVisible(shown);
    m_switch->setVisible(shown);
    const bool on = isOn();
    // The switch shows isOn rather than the click, so a refused or still-muted state snaps it
    // back.
    m_switch->setChecked(on);
    m_text->setText(on ? QStringLiteral("Notifications are on for this device.")
                       : QStringLiteral("Notifications are off for this device."));
}

// ---- AlertsPanel

AlertsPanel::AlertsPanel(std::function<void()> onClose, std::function<void(const QString& kind)> onPick,
                         QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 4, 8, 8);
    auto* title = new KitText(QStringLiteral("Alerts"), TextStyle{16, 800}, this);
    ButtonStyle closeStyle = textButtonStyle(this);
    closeStyle.foreground = &AppColors::muted;
    closeStyle.minimumSize = {32, 32};
    closeStyle.paddingH = 6;
    closeStyle.iconPx = 20;
    // The panel draws its own close button in its heading; showAlertsPanel hides the sheet's
    // built-in one.
    m_close = new KitButton(QString(), QStringLiteral("close"), closeStyle, this);
    m_close->setToolTip(kasro::tr(QStringLiteral("Close")));
    m_close->setOnPressed(std::move(onClose));
    // setToolTip stores text that was translated once, so the tooltip is set again whenever the
    // language changes.
    onLangChanged(m_close, [this] { m_close->setToolTip(kasro::tr(QStringLiteral("Close"))); });
    head->addWidget(title, 1, Qt::AlignVCenter);
    head->addWidget(m_close, 0, Qt::AlignVCenter);
    col->addLayout(head);

    auto* scroll = new FitScroll(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The width is fixed by the sheet, so only vertical scrolling is allowed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 0, 0, 0);
    innerBox->setSpacing(0);
    // The rows box and the empty note share one slot. rebuild keeps exactly one of them visible.
    m_rowsBox = new QWidget(inner);
    auto* rowsLayout = new QVBoxLayout(m_rowsBox);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    m_emptyBox = new QWidget(inner);
    auto* emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->setContentsMargins(16, 28, 16, 28);
    m_empty = new KitText(QStringLiteral("All is well. No alerts are waiting."),
                          TextStyle{13, 400, 0, 0, &AppColors::muted}, m_emptyBox);
    m_empty->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_empty);
    QWidget* divider = hairline(&AppColors::line, inner);
    // The notification row sits below the divider in every state, including when no alerts are
    // open.
    m_notify = new _NotifyRow(inner);
    innerBox->addWidget(m_rowsBox);
    innerBox->addWidget(m_emptyBox);
    innerBox->addWidget(divider);
    innerBox->addWidget(m_notify);
    // The stretch keeps the rows at the top when the sheet is taller than the content.
    innerBox->addStretch(1);
    scroll->setWidget(inner);
    // The selector also matches the inner content widget inside the viewport, so the sheet's own
    // background shows through both.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll = scroll;
    // Content that changes its height (rows rebuilt, the switch appearing) resizes the panel.
    inner->installEventFilter(this);
    col->addWidget(scroll, 1);

    // The connection uses the panel as its context, so it ends when the panel is deleted.
    connect(&StockAlerts::instance(), &StockAlerts::changed, this, [this] { rebuild(); });
    rebuild();
}

void AlertsPanel::rebuild() {
    // deleteLater removes the old rows once control returns to the event loop, not in the middle
    // of the current call.
    for (AlertRow* row : std::as_const(m_rows)) row->deleteLater();
    m_rows.clear();
    for (const _AlertItem& item : _items()) {
        const QString kind = item.kind;
        // The callback captures the kind string by value, so it does not depend on the temporary
        // item list.
        auto* row = new AlertRow(item, [this, kind] {
            if (m_onPick) m_onPick(kind);
        });
        // Rows are created without a parent; adding them to the layout reparents them into the
        // rows box.
        m_rowsBox->layout()->addWidget(row);
        m_rows << row;
    }
    m_rowsBox->setVisible(!m_rows.isEmpty());
    m_emptyBox->setVisible(m_rows.isEmpty());
    // updateGeometry lets the sheet re-query the height after the number of rows changes.
    updateGeometry();
}

bool AlertsPanel::eventFilter(QObject* watched, QEvent* event) {
    // A layout request on the scroll area's content means its height may have changed.
    // updateGeometry makes the sheet ask FitScroll's heightForWidth again. The event still goes on
    // to QWidget, which lets it through.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) m_scroll->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// ---- showAlertsPanel

QCoro::Task<> showAlertsPanel(QWidget* context) {
    // Without a context there is nothing to open over, so the task ends at once.
    if (!context) co_return;
    // The context may be destroyed while the sheet is open; the QPointer is checked after the
    // await.
    QPointer<QWidget> origin(context);
    const bool wide = isWideLayout(context);
    // maxWidth applies to both layouts. Only the wide layout sets a top-right position and the
    // light scrim; the narrow layout keeps the sheet's defaults.
    SheetOptions options{.maxWidth = kPanelWidth};
    if (wide) {
        options.topRight = QPoint(kPanelRight, kPanelTop);
        options.scrimAlpha = kDimAlpha;
    }
    QPointer<AppSheet> sheet = openAppSheet(
        context,
        [](AppSheet* sheet) {
            // The panel's own heading holds the close button.
            if (sheet->closeButton()) sheet->closeButton()->hide();
            // Closing the panel dismisses the sheet without a value, while a picked row closes it
            // with that row's kind string.
            return new AlertsPanel([sheet] { sheet->dismiss(); },
                                   [sheet](const QString& kind) { sheet->closeWith(kind); });
        },
        options);
    const QVariant picked = co_await awaitSheet(sheet);
    // The page is opened only when the origin widget still exists and the sheet returned a valid
    // pick.
    if (!origin || !picked.isValid()) co_return;
    auto [title, page] = AlertsCenter::pageFor(picked.toString());
    // The panel is done once it closes; the page lives on its own.
    [](QPointer<QWidget> from, QString title, QWidget* page) -> QCoro::Task<> {
        if (!from) {
            // Nothing else owns the page if the origin is gone, so it is deleted here.
            delete page;
            co_return;
        }
        co_await openMenuPage(from, title, page);
    }(origin, title, page);
}

// ---- AlertBell

QWidget* makeAlertBell(bool inBar) { return new AlertBell(inBar); }

AlertBell::AlertBell(bool iconOnly, QWidget* parent) : QWidget(parent), m_iconOnly(iconOnly) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (iconOnly) {
        ButtonStyle style = textButtonStyle(this);
        // The colour is read at paint time: ink when nothing is open, danger red when anything is
        // out of stock or expired, amber otherwise.
        style.foreground = [this] {
            if (m_count == 0) return AppColors::ink();
            return m_bad ? AppColors::danger() : AppColors::amberInk();
        };
        style.minimumSize = {40, 40};
        style.paddingH = 8;
        style.iconPx = 22;
        m_button = new KitButton(QString(), QStringLiteral("notifications_none"), style, this);
        m_button->setOnPressed([this] { open(); });
        box->addWidget(m_button);
        // The badge is a child of the bell but not part of the layout; sync places it by hand.
        m_badge = new CountBadge(0, this);
        m_badge->setColor([this] { return m_bad ? AppColors::danger() : AppColors::amberInk(); });
        m_badge->hide();
    } else {
        m_chip = new HeaderChip(
            QStringLiteral("Alerts"), QStringLiteral("notifications_none"), Tone::ok, [this] { open(); }, 0, this);
        box->addWidget(m_chip);
    }
    // Each source of change triggers a full recount, so the bell never keeps a stale count.
    connect(&StockAlerts::instance(), &StockAlerts::changed, this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onLangChanged(this, [this] { sync(); });
    sync();
}

// The returned task is discarded and the panel runs on its own.
void AlertBell::open() { showAlertsPanel(this); }

void AlertBell::sync() {
    const StockAlerts& a = StockAlerts::instance();
    // The count is the number of panel rows, not a sum of products: 5 out of stock and 2 low give
    // 2.
    m_count = int(_items().size());
    // The same test as the row tones: any out-of-stock or expired count makes the bell red instead
    // of amber.
    m_bad = a.outOfStock() > 0 || a.expired() > 0;
    const Icon icon = m_count == 0 ? QStringLiteral("notifications_none") : QStringLiteral("notifications_active");
    if (m_iconOnly) {
        m_button->setIconName(icon);
        m_button->setToolTip(kasro::tr(QStringLiteral("Alerts")));
        m_button->update();
        m_badge->setCount(m_count);
        m_badge->setVisible(m_count > 0);
        m_badge->update();
        // The badge sits on the bell's top right corner.
        const QSize hint = m_badge->sizeHint();
        // The badge's right edge sits 2 pixels past the button's hinted width. A 40-wide button
        // and an 18-wide badge put it at x 24, and the result is clamped at 0 for a badge wider
        // than the button.
        m_badge->setGeometry(qMax(0, m_button->sizeHint().width() - hint.width() + 2), 0, hint.width(), hint.height());
        // raise keeps the badge painted above the button it overlaps.
        m_badge->raise();
    } else {
        // The chip's tone follows the same order as the icon button's colour: ok when nothing is
        // open, then bad, then warn.
        const Tone tone = m_count == 0 ? Tone::ok : (m_bad ? Tone::bad : Tone::warn);
        m_chip->set(QStringLiteral("Alerts"), icon, tone, m_count);
    }
}

}  // namespace kasro
