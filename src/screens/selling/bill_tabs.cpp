/*
 * Shows the open bills as a scrolling row of tabs and keeps that row matched to the BillBook. Each
 * BillTab paints the bill's label, a subtitle with the item count and total (or
 * "Empty"/"Quotation"), a quote icon for quotes, and a CloseMark. BillTabStrip rebuilds its row on
 * every book change. It reuses tabs keyed by bill id, drops the tabs of closed bills, and adds the
 * new-bill and held-bills buttons after the tabs. It then scrolls the current tab into view one
 * event-loop turn later. BillTabs (narrow) and DeskBillTabs (wide) set the look, the height and
 * the new-bill button.
 */
#include "screens/selling/bill_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app_state/session.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/selling/sale_done.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/look.h"

namespace kasro {

namespace bill_tabs {

// Bounds for the width clamp in BillTab::sizeHint, per look. For example, a wide tab whose title
// needs 150 px wants 12 + 150 + 4 + 26 = 192, which is clamped to 160.
constexpr int kNarrowMin = 112;
constexpr int kNarrowMax = 200;
constexpr int kWideMin = 96;
constexpr int kWideMax = 160;
// The left inset where the quote icon, or else the text, begins.
constexpr int kPadLeft = 12;
// The quote icon's square size; sizeHint and paintEvent both add a 6 px gap after it.
constexpr int kQuoteIcon = 18;

QFont titleFont(BillTab::Look look) { return uiFont(look == BillTab::Look::Wide ? 13 : 13.5, 700); }
QFont subtitleFont() { return uiFont(11.5, 500); }
// The strip kept at the tab's right for the close control; sizeHint, paintEvent and resizeEvent
// all use it.
int closeWidth(BillTab::Look look) { return look == BillTab::Look::Wide ? 26 : 34; }

// The second line and close icon of the current tab: a light tint of the primary colour. Blended
// from white, as a dark theme's own tints are dark and would vanish on the primary fill.
QColor selectedSoftInk() { return blend(QColor(Qt::white), AppColors::teal700(), 0.82); }

// The tab's close control: a round touch area with the close icon in the tab's second-line colour.
class CloseMark : public QAbstractButton {
public:
    // Not focusable, so tapping close leaves keyboard focus where it was. WA_Hover is needed so
    // the hover events below arrive.
    CloseMark(BillTab* tab, BillTab::Look look) : QAbstractButton(tab), m_tab(tab), m_look(look) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ink follows the tab's selection; BillTab::setSelected repaints this mark too, so the
        // colour changes with it.
        const QColor ink = m_tab->selected() ? selectedSoftInk() : AppColors::muted();
        // The hover circle is centred inside the close strip, e.g. 22 px within the wide look's 26
        // px strip.
        const double d = m_look == BillTab::Look::Wide ? 22 : 30;
        const QRectF round((width() - d) / 2, (height() - d) / 2, d, d);
        if (underMouse()) {
            QColor wash = ink;
            wash.setAlphaF(0.16);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawEllipse(round);
        }
        const double px = m_look == BillTab::Look::Wide ? 15 : 18;
        paintIcon(p, QRectF((width() - px) / 2, (height() - px) / 2, px, px), QStringLiteral("close"), px, ink);
    }
    // Repaints on hover enter and leave so the wash circle appears and disappears.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(e);
    }

private:
    BillTab* m_tab;
    BillTab::Look m_look;
};

}  // namespace bill_tabs

// Empty bills show a word instead of a count. Otherwise, e.g., 3 lines with joiner ", " give "3
// items, " plus the total at the session's tax percent, formatted in the session's currency.
QString billTabSubtitle(const CartModel& bill, const QString& joiner) {
    if (bill.isEmpty()) return kasro::tr(bill.quote() ? QStringLiteral("Quotation") : QStringLiteral("Empty"));
    const qsizetype n = bill.lines().size();
    const Session& session = Session::instance();
    const QString count =
        n == 1 ? kasro::tr(QStringLiteral("1 item")) : kasro::tr(QStringLiteral("{n} items"), Json{{"n", qint64(n)}});
    return count + joiner + Fmt::money(Json(bill.total(session.taxPercent())), session.currency());
}

namespace bill_tabs {
// A task that already holds true, so confirmCloseBill can return a Task on every path without
// being a coroutine.
QCoro::Task<bool> yes() { co_return true; }
}  // namespace bill_tabs

// Not a coroutine itself: the texts are made now and handed to the dialog's task, so nothing of
// the caller's is copied inside an await.
QCoro::Task<bool> confirmCloseBill(QWidget* context, const Bill& bill) {
    // A missing or empty bill needs no confirmation.
    if (!bill || bill->isEmpty()) return bill_tabs::yes();
    const qsizetype n = bill->lines().size();
    // Whole sentences, so Roman Urdu finds them.
    const QString title = kasro::tr(QStringLiteral("Close {name}?"), Json{{"name", bill->label().toStdString()}});
    const QString message =
        n == 1 ? kasro::tr(QStringLiteral("1 item on this bill will be removed."))
               : kasro::tr(QStringLiteral("{n} items on this bill will be removed."), Json{{"n", qint64(n)}});
    ConfirmOptions options;
    options.danger = true;
    return confirmDialog(context, title, message, QStringLiteral("Close bill"), options);
}

// ---- BillTab

BillTab::BillTab(Bill bill, Look look, QWidget* parent)
    : QAbstractButton(parent), m_bill(std::move(bill)), m_look(look) {
    // The bill id makes the object name unique per tab.
    setObjectName(QStringLiteral("billTab:") + m_bill->id());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A fixed size policy, so the row gives each tab exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_close = new bill_tabs::CloseMark(this, look);
    m_close->setObjectName(QStringLiteral("billTabClose"));
    // The close click is only re-emitted; the strip decides what closing means.
    connect(m_close, &QAbstractButton::clicked, this, &BillTab::closeRequested);
    // The tooltip is set now and again on each language change.
    auto tip = [this] { m_close->setToolTip(kasro::tr(QStringLiteral("Close bill (Ctrl+W)"))); };
    tip();
    onLangChanged(this, tip);
    onThemeChanged(this, [this] { update(); });
}

// Returns early when nothing changes. The close mark is repainted as well, since its ink depends
// on selection.
void BillTab::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
    m_close->update();
}

QString BillTab::title() const { return m_bill->label(); }

QString BillTab::subtitle() const {
    return billTabSubtitle(*m_bill, m_look == Look::Wide ? QStringLiteral(" · ") : QStringLiteral(", "));
}

// The width fits the wider of the two text lines plus insets, then is clamped. For example, in the
// narrow look, 60 px of text with no quote gives 12 + 60 + 4 + 34 = 110, which becomes 112.
QSize BillTab::sizeHint() const {
    const int text = std::max(QFontMetrics(bill_tabs::titleFont(m_look)).horizontalAdvance(title()),
                              QFontMetrics(bill_tabs::subtitleFont()).horizontalAdvance(subtitle()));
    const int icon = m_bill->quote() ? bill_tabs::kQuoteIcon + 6 : 0;
    const int wanted = bill_tabs::kPadLeft + icon + text + 4 + bill_tabs::closeWidth(m_look);
    const bool wide = m_look == Look::Wide;
    const int w = std::clamp(wanted, wide ? bill_tabs::kWideMin : bill_tabs::kNarrowMin,
                             wide ? bill_tabs::kWideMax : bill_tabs::kNarrowMax);
    return {w, 44};
}

// Tabs never shrink below their hint; the row scrolls instead.
QSize BillTab::minimumSizeHint() const { return sizeHint(); }

// Pins the close control to the right edge, 2 px in, at full height.
void BillTab::resizeEvent(QResizeEvent*) {
    const int w = bill_tabs::closeWidth(m_look);
    m_close->setGeometry(width() - w - 2, 0, w, height());
}

bool BillTab::event(QEvent* e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QAbstractButton::event(e);
}

void BillTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel inset keeps the 1 px border crisp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_look == Look::Wide ? 10 : 12;
    // A selected tab is filled with the primary colour; the others are outlined and lighten on
    // hover.
    if (m_selected) {
        p.setPen(QPen(AppColors::teal700(), 1));
        p.setBrush(AppColors::teal700());
    } else {
        p.setPen(QPen(AppColors::line(), 1));
        p.setBrush(underMouse() ? AppColors::bg() : AppColors::panel());
    }
    p.drawRoundedRect(box, radius, radius);

    int x = bill_tabs::kPadLeft;
    if (m_bill->quote()) {
        const QColor ink = m_selected ? AppColors::amber500() : AppColors::amberInk();
        paintIcon(p, QRectF(x, (height() - bill_tabs::kQuoteIcon) / 2.0, bill_tabs::kQuoteIcon, bill_tabs::kQuoteIcon),
                  QStringLiteral("request_quote"), bill_tabs::kQuoteIcon, ink);
        x += bill_tabs::kQuoteIcon + 6;
    }
    // Text stops where the close strip starts; max(0, …) guards tabs narrower than their insets.
    const int right = width() - bill_tabs::closeWidth(m_look) - 2;
    const int textW = std::max(0, right - x);
    const QFont tf = bill_tabs::titleFont(m_look);
    const QFont sf = bill_tabs::subtitleFont();
    const QFontMetrics tm(tf);
    const QFontMetrics sm(sf);
    const int gap = 1;
    // Title and subtitle are centred together as one block with a 1 px gap.
    const int top = (height() - (tm.height() + gap + sm.height())) / 2;
    p.setFont(tf);
    p.setPen(m_selected ? QColor(Qt::white) : AppColors::ink());
    // Long labels are elided to the available width rather than overlapping the close control.
    p.drawText(QRect(x, top, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title(), Qt::ElideRight, textW));
    p.setFont(sf);
    p.setPen(m_selected ? bill_tabs::selectedSoftInk() : AppColors::muted());
    p.drawText(QRect(x, top + tm.height() + gap, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(subtitle(), Qt::ElideRight, textW));
}

// ---- The shared strip

BillTabStrip::BillTabStrip(BillBook& book, NewBill onNew, CloseBill onClose, BillTab::Look look, QWidget* parent)
    : QWidget(parent), m_book(book), m_onNew(std::move(onNew)), m_onClose(std::move(onClose)), m_look(look) {
    // The outer row holds the scroll area; BillTabs::setTrailing may add a control after it.
    m_outer = new QHBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable content widget fills at least the viewport. Both scroll bars are hidden, so
    // scrolling happens only through reveal.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent background lets the strip's own paint show behind the tabs.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    m_row = new QHBoxLayout(content);
    m_row->setSpacing(6);
    const bool wide = look == BillTab::Look::Wide;
    m_row->setContentsMargins(wide ? 0 : 12, wide ? 0 : 6, 4, wide ? 0 : 6);
    m_row->addStretch(1);
    m_scroll->setWidget(content);
    m_outer->addWidget(m_scroll, 1);
    // Every book change rebuilds the row.
    connect(&m_book, &BillBook::changed, this, [this] { sync(); });
}

// Clicks call onNew only when the host gave one.
void BillTabStrip::setNewButton(QAbstractButton* button) {
    m_new = button;
    m_new->setObjectName(QStringLiteral("billTabsNew"));
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        if (m_onNew) m_onNew();
    });
}

// A replaced held-bills widget is deleted later; sync puts the new one into the row.
void BillTabStrip::setHeldButton(QWidget* button) {
    if (m_held && m_held != button) m_held->deleteLater();
    m_held = button;
    sync();
}

// Returned in book order, skipping any bill that has no tab yet.
QList<BillTab*> BillTabStrip::tabs() const {
    QList<BillTab*> out;
    for (const Bill& bill : m_book.bills())
        if (BillTab* tab = m_tabs.value(bill->id())) out << tab;
    return out;
}

// A change in the current index or in the bill count counts as a move and schedules reveal.
void BillTabStrip::sync() {
    const QList<Bill> bills = m_book.bills();
    const int index = m_book.index();
    const bool moved = index != m_seenIndex || bills.size() != m_seenCount;
    m_seenIndex = index;
    m_seenCount = int(bills.size());

    // Tabs of bills that are gone go with them; a bill keeps its tab while it stays open.
    QSet<QString> open;
    for (const Bill& bill : bills) open.insert(bill->id());
    // Erasing while iterating uses erase's returned iterator. Hiding first makes the tab vanish
    // before its deferred delete.
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (open.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_tabs.erase(it);
    }
    // Lay the row out again in the book's order: tabs, the new-bill button, the held bills.
    while (m_row->count() > 0) delete m_row->takeAt(0);
    for (int i = 0; i < bills.size(); ++i) {
        const Bill& bill = bills[i];
        BillTab* tab = m_tabs.value(bill->id());
        // The lambdas capture the bill id, not the index, because positions shift as bills open
        // and close. Each click looks up the bill's current position.
        if (!tab) {
            tab = new BillTab(bill, m_look);
            const QString id = bill->id();
            connect(tab, &QAbstractButton::clicked, this, [this, id] {
                const QList<Bill> now = m_book.bills();
                for (int at = 0; at < now.size(); ++at)
                    if (now[at]->id() == id) m_book.select(at);
            });
            connect(tab, &BillTab::closeRequested, this, [this, id] {
                for (const Bill& b : m_book.bills())
                    if (b->id() == id && m_onClose) m_onClose(b);
            });
            m_tabs.insert(bill->id(), tab);
        }
        // The tab at the book's current index is selected; all others are cleared.
        tab->setSelected(i == index);
        tab->updateGeometry();
        tab->update();
        m_row->addWidget(tab);
    }
    // The held-bills button sits 4 to the right of the new-bill button.
    auto* tail = new QHBoxLayout;
    tail->setSpacing(4);
    if (m_new) tail->addWidget(m_new);
    if (m_held) {
        tail->addWidget(m_held);
        // The held-bills button shows only while the book holds bills.
        m_held->setVisible(!m_book.held().isEmpty());
    }
    m_row->addLayout(tail);
    m_row->addStretch(1);
    // At BillBook::kMaxOpen open bills, the subclass disables new bills.
    syncNewButton(bills.size() >= BillBook::kMaxOpen);
    // Deferred so the rebuilt row has settled before scrolling.
    if (moved) QTimer::singleShot(0, this, [this] { reveal(); });
}

void BillTabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a shrink can push the current tab out of view.
    if (event->size().width() < event->oldSize().width()) QTimer::singleShot(0, this, [this] { reveal(); });
}

void BillTabStrip::reveal() {
    const Bill current = m_book.current();
    BillTab* tab = current ? m_tabs.value(current->id()) : nullptr;
    // Nothing to do without a current tab, or when it is hidden.
    if (!tab || !tab->isVisibleTo(this)) return;
    // The row may still wait for its new size: settle it, and the scroll range with it, first.
    QWidget* content = m_scroll->widget();
    content->layout()->activate();
    // The content is at least as wide as the viewport. Resizing it now updates the scroll range
    // before the bar is read.
    const QSize wanted(std::max(content->sizeHint().width(), m_scroll->viewport()->width()),
                       m_scroll->viewport()->height());
    if (content->size() != wanted) content->resize(wanted);  // the scroll range follows at once
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const int visible = m_scroll->viewport()->width();
    const int left = tab->x();
    const int right = left + tab->width();
    // First keep its end in view, then its start: a tab wider than the view shows its start.
    if (right > bar->value() + visible) bar->setValue(right - visible);
    if (left < bar->value()) bar->setValue(left);
}

// ---- Narrow strip

BillTabs::BillTabs(BillBook& book, NewBill onNew, CloseBill onClose, QWidget* parent)
    : BillTabStrip(book, std::move(onNew), std::move(onClose), BillTab::Look::Narrow, parent) {
    setObjectName(QStringLiteral("billTabs"));
    // The narrow strip is 56 px tall around its 44 px tabs and buttons.
    setFixedHeight(56);
    ButtonStyle style;
    style.background = &AppColors::panel;
    style.foreground = &AppColors::teal700;
    style.border = &AppColors::line;
    style.borderWidth = 1;
    style.disabledForeground = &AppColors::muted;
    style.minimumSize = {44, 44};
    style.paddingH = 0;
    style.radius = 12;
    style.iconPx = 24;
    // An icon-only add button, square at the minimum touch size.
    auto* add = new KitButton(QString(), QStringLiteral("add"), style);
    add->setFixedSize(44, 44);
    setNewButton(add);
    setHeldButton(new HeldBillsButton(true, book));
    // A look change repaints the strip and rebuilds the tabs in the new look.
    onLookChanged(this, [this] {
        update();
        sync();
    });
    sync();
}

// Replacing the trailing control deletes the old one later. A null control also drops the right
// margin.
void BillTabs::setTrailing(QWidget* control) {
    if (m_trailing == control) return;
    if (m_trailing) m_trailing->deleteLater();
    m_trailing = control;
    if (!control) {
        outerRow()->setContentsMargins(0, 0, 0, 0);
        return;
    }
    outerRow()->addWidget(control, 0, Qt::AlignVCenter);
    outerRow()->setContentsMargins(0, 0, 4, 0);
}

// At the limit the button is disabled, and its tooltip gives the limit untranslated.
void BillTabs::syncNewButton(bool full) {
    newButton()->setEnabled(!full);
    // The refusal's short form is shown as written.
    newButton()->setToolTip(full ? QStringLiteral("Up to 10 bills can be open")
                                 : kasro::tr(QStringLiteral("New bill (Ctrl+T)")));
}

// A panel fill with a 1 px line along the bottom edge.
void BillTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::panel());
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::line());
}

// ---- Wide strip

DeskBillTabs::DeskBillTabs(BillBook& book, NewBill onNew, CloseBill onClose, QWidget* parent)
    : BillTabStrip(book, std::move(onNew), std::move(onClose), BillTab::Look::Wide, parent) {
    setObjectName(QStringLiteral("deskBillTabs"));
    setFixedHeight(44);
    ButtonStyle style;
    style.background = &AppColors::teal50;
    style.foreground = &AppColors::teal800;
    style.disabledBackground = &AppColors::lineSoft;
    style.disabledForeground = &AppColors::muted;
    style.minimumSize = {0, 40};
    style.paddingH = 14;
    style.radius = 10;
    auto* add = new KitButton(QStringLiteral("New bill"), QStringLiteral("add"), style);
    setNewButton(add);
    setHeldButton(new HeldBillsButton(false, book));
    onLookChanged(this, [this] { sync(); });
    sync();
}

// The desktop button only toggles enabled; its tooltip stays as it is.
void DeskBillTabs::syncNewButton(bool full) { newButton()->setEnabled(!full); }

}  // namespace kasro
