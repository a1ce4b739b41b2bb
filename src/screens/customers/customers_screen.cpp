/*
 * Shows the customer list in one of two layouts and keeps them in step. A stacked layout holds a
 * blank page, a no-access page, a narrow list of cards under a totals bar, and a wide list of
 * dense rows in one card. Both lists load pages of `/customers` through the same loader, built
 * from the current search and filter. Changing either one restarts both lists and refreshes their
 * empty states. `sync` picks the visible page from the session's permissions and the layout width,
 * but only after the first show.
 */
#include "screens/customers/customers_screen.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/record_sheet.h"
#include "screens/screens.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"
#include "widgets/tone.h"
#include "widgets/web_table.h"

namespace kasro {

namespace customers_screen {

// Filter key for customers who owe; `m_filter` holds it or "all", and any other key given to the
// constructor or `setFilter` becomes "all".
const QString kUdhaar = QStringLiteral("udhaar");

// Built once on first call and shared by the narrow and wide chip rows, so both offer the same two
// keys in the same order.
const FilterChipsRow::Options& filters() {
    static const FilterChipsRow::Options options{{QStringLiteral("all"), QStringLiteral("All")},
                                                 {kUdhaar, QStringLiteral("Udhaar")}};
    return options;
}

// A row without a "balance" gets whatever `asDouble` makes of a null value, and `stateOf`
// classifies that value like any other balance.
double balanceOf(const Json& row) { return asDouble(row.value("balance", Json())); }

// The wide trailing texts of a customer who owes: the amount, then "  To receive".
struct OwesText {
    QString amount;
    QString words;
    // The 2 extra pixels keep the drawn text from being clipped at its right edge.
    int width() const {
        return QFontMetrics(uiFont(13.5, 700)).horizontalAdvance(amount) +
               QFontMetrics(uiFont(11.5, 400)).horizontalAdvance(words) + 2;
    }
    // Right-aligns the whole block inside `r`: the amount starts at `r.right() - width() + 1` and
    // the words follow at the amount's own advance. With width 120 and amount advance 70 in a rect
    // ending at x=499, the amount starts at 380 and the words at 450.
    void paint(QPainter& p, const QRect& r) const {
        const int a = QFontMetrics(uiFont(13.5, 700)).horizontalAdvance(amount);
        const int w = width();
        p.setPen(AppColors::redInk());
        p.setFont(uiFont(13.5, 700));
        p.drawText(QRect(r.right() - w + 1, r.top(), a + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, amount);
        p.setFont(uiFont(11.5, 400));
        p.drawText(QRect(r.right() - w + 1 + a, r.top(), w - a, r.height()), Qt::AlignLeft | Qt::AlignVCenter, words);
    }
};

}  // namespace customers_screen

// ---- the spent figure

QString _SpentText::amount() const { return wide ? Fmt::money(spent, currency) : Fmt::moneyWhole(spent, currency); }

// The block is as wide as the wider of its two lines, so the amount and "Total sales" share one
// right edge.
int _SpentText::width() const {
    const QFont top = wide ? uiFont(13, 600) : uiFont(13, 700);
    return std::max(QFontMetrics(top).horizontalAdvance(amount()),
                    QFontMetrics(uiFont(11, 400)).horizontalAdvance(kasro::tr(QStringLiteral("Total sales")))) +
           2;
}

// Centers a 34 px block on the rect: a 19 px amount line over a 15 px words line. With the rect's
// center at y=20, the amount spans y=3..21 and the words start at y=22.
void _SpentText::paint(QPainter& p, const QRect& r) const {
    p.save();
    const int top = r.center().y() - kHeight / 2;
    p.setFont(wide ? uiFont(13, 600) : uiFont(13, 700));
    p.setPen(AppColors::ink());
    p.drawText(QRect(r.left(), top, r.width(), 19), Qt::AlignRight | Qt::AlignVCenter, amount());
    p.setFont(uiFont(11, 400));
    p.setPen(AppColors::muted());
    p.drawText(QRect(r.left(), top + 19, r.width(), 15), Qt::AlignRight | Qt::AlignVCenter,
               kasro::tr(QStringLiteral("Total sales")));
    p.restore();
}

// ---- rules of the rows

CustomersScreen::State CustomersScreen::stateOf(double balance) {
    // Checks owing first, then the negated balance, so each balance lands in exactly one of the
    // three states; whatever `Money::owes` treats as too small either way counts as settled.
    if (Money::owes(balance)) return State::owes;
    if (Money::owes(-balance)) return State::advance;
    return State::settled;
}

// The visit count is always shown, even when it is 0; the phone and last-visit parts are dropped
// when blank after trimming. A row with no phone, 3 visits and no last visit gives "3 visit(s)".
QString CustomersScreen::narrowSubtitle(const Json& row) {
    const Json none;
    QStringList parts;
    const QString phone = asStr(row.value("phone", none)).trimmed();
    if (!phone.isEmpty()) parts << phone;
    parts << kasro::tr(QStringLiteral("{count} visit(s)"), Json{{"count", asInt(row.value("visits", none))}});
    const QString last = asStr(row.value("last_visit", none)).trimmed();
    if (!last.isEmpty()) parts << kasro::tr(QStringLiteral("last {date}"), Json{{"date", toStd(Fmt::shortDate(last))}});
    return parts.join(QStringLiteral(" · "));
}

// Only exactly 1 visit takes the singular; 0 gives "0 bills".
QString CustomersScreen::wideSubtitle(const Json& row) {
    const Json none;
    QStringList parts;
    const QString phone = asStr(row.value("phone", none)).trimmed();
    if (!phone.isEmpty()) parts << phone;
    const QString address = asStr(row.value("address", none)).trimmed();
    if (!address.isEmpty()) parts << address;
    const qint64 visits = asInt(row.value("visits", none));
    parts << (visits == 1 ? kasro::tr(QStringLiteral("1 bill"))
                          : kasro::tr(QStringLiteral("{n} bills"), Json{{"n", visits}}));
    return parts.join(QStringLiteral(" · "));
}

// An advance is shown as a positive amount by formatting the negated balance, so -40 becomes
// "Advance" with 40.
QString CustomersScreen::pillText(const Json& row, const QString& currency) {
    const double balance = customers_screen::balanceOf(row);
    switch (stateOf(balance)) {
        case State::owes:
            return kasro::tr(QStringLiteral("Owes {amount}"), Json{{"amount", toStd(Fmt::money(balance, currency))}});
        case State::advance:
            return kasro::tr(QStringLiteral("Advance {amount}"),
                             Json{{"amount", toStd(Fmt::money(-balance, currency))}});
        case State::settled:
            break;
    }
    return {};
}

// Zero and every count above one take the plural, formatted by `Fmt::number`, e.g. 1200 becomes
// "1,200 customers".
QString CustomersScreen::countText(qint64 total) {
    if (total == 1) return kasro::tr(QStringLiteral("1 customer"));
    return kasro::tr(QStringLiteral("{n} customers"), Json{{"n", toStd(Fmt::number(double(total)))}});
}

// The udhaar filter decides the title whatever the search is; only under "all" does a non-empty
// search turn the title into "No match".
QString CustomersScreen::emptyTitle(const QString& filter, const QString& query) {
    if (filter == customers_screen::kUdhaar) return QStringLiteral("No udhaar");
    return query.isEmpty() ? QStringLiteral("No customers yet") : QStringLiteral("No match");
}

// Empty unless the udhaar filter is on with no search; `syncEmpty` hides the message label when
// this is empty.
QString CustomersScreen::emptyMessage(const QString& filter, const QString& query) {
    return filter == customers_screen::kUdhaar && query.isEmpty() ? QStringLiteral("No customer owes you money.")
                                                                  : QString();
}

// Each card is 40 px tall: a 21 px name line over a 19 px subtitle line, beside a 38 px badge.
RowPainter CustomersScreen::narrowPainter() {
    return RowPainter{
        .height = [](const Json&, int) { return 40; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                // The currency is read from the session on every paint, so a currency change shows
                // on the next repaint.
                const QString currency = Session::instance().currency();
                // The person badge.
                const QRectF badge(r.left(), r.center().y() - 19, 38, 38);
                paintIconBadge(p, badge, QStringLiteral("person"), 21, toneBg(Tone::ok), toneFg(Tone::ok));
                // The trailing view by the balance's state.
                const double balance = customers_screen::balanceOf(row);
                // The trailing part is painted first, because its width decides how much room the
                // name and subtitle get.
                int rightW = 0;
                const State state = stateOf(balance);
                if (state == State::settled) {
                    const _SpentText spent{asDouble(row.value("spent", Json())), currency, false};
                    rightW = spent.width();
                    spent.paint(p, QRect(r.right() - rightW + 1, r.top(), rightW, r.height()));
                } else {
                    const QString text = pillText(row, currency);
                    rightW = tonePillWidth(text);
                    // A 24 px pill centered vertically; amber-toned for owing, info-toned for an
                    // advance.
                    paintTonePill(p, QRectF(r.right() - rightW + 1, r.center().y() - 12, rightW, 24), text,
                                  state == State::owes ? Tone::warn : Tone::info);
                }
                const int left = r.left() + 38 + 12;
                // Clamped at zero so a trailing part wider than the card leaves the texts with no
                // width instead of a negative one.
                const int textW = std::max(0, r.right() - rightW - 12 - left);
                p.setFont(uiFont(14.5, 700));
                p.setPen(AppColors::ink());
                p.drawText(QRect(left, r.top(), textW, 21), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(asStr(row.value("name", Json())), Qt::ElideRight, textW));
                p.setFont(uiFont(12.5, 400));
                p.setPen(AppColors::muted());
                p.drawText(QRect(left, r.top() + 21, textW, 19), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(p.font()).elidedText(narrowSubtitle(row), Qt::ElideRight, textW));
                p.restore();
            }};
}

// ---- the page

CustomersScreen::CustomersScreen(const QString& filter, QWidget* parent)
    : PageFrame(QStringLiteral("Customers"), parent),
      m_filter(filter == customers_screen::kUdhaar ? customers_screen::kUdhaar : QStringLiteral("all")) {
    setObjectName(QStringLiteral("customersScreen"));
    m_stack = new QStackedLayout(body());
    m_blank = new QWidget;
    m_stack->addWidget(m_blank);
    m_noAccess = new _NoAccessBody(QStringLiteral("Customers"));
    m_stack->addWidget(m_noAccess);
    // The add, filter and tap callbacks go through a guarded pointer, so they do nothing once the
    // page is gone.
    QPointer<CustomersScreen> self(this);
    auto add = [self] {
        if (self) startDetached(self->_add());
    };
    auto pick = [self](const QString& key) {
        if (self) self->setFilter(key);
    };

    // Narrow: search, chips, the list of cards under a totals bar, the floating button.
    m_narrow = new QWidget;
    auto* col = new QVBoxLayout(m_narrow);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(10);
    m_search = new SearchField(QStringLiteral("Search name, phone or address"));
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    col->addWidget(m_search);
    m_chips = new FilterChipsRow(customers_screen::filters(), m_filter, pick);
    col->addWidget(m_chips);
    // The narrow list loads 50 rows a page; the 88 px bottom inset leaves space below the last
    // card.
    m_list = new PagedList(loader(), narrowPainter(),
                           PagedListOptions{.pageSize = 50,
                                            .id = QStringLiteral("customers"),
                                            .emptyIcon = QStringLiteral("person_outline"),
                                            .emptyTitle = emptyTitle(m_filter, m_query),
                                            .emptyMessage = QStringLiteral("No customer owes you money."),
                                            .insets = QMargins(0, 0, 0, 88),
                                            .onTap = [self](const Json& row, int) {
                                                if (self && self->mayOpen())
                                                    startDetached(self->_open(asStr(row.value("uid", Json()))));
                                            }});
    m_totalBox = new QWidget;
    auto* totalCol = new QVBoxLayout(m_totalBox);
    totalCol->setContentsMargins(0, 0, 0, 8);
    // The tint is a function rather than a color, so it follows `m_owed` at paint time.
    // `applyNarrow` updates `m_owed`, then repaints the bar.
    m_total = new TotalBar(
        QString(), QString(), [this] { return Money::owes(m_owed) ? AppColors::amber100() : AppColors::teal50(); },
        &AppColors::amberInk);
    m_total->setObjectName(QStringLiteral("customersTotal"));
    totalCol->addWidget(m_total);
    m_list->setHeader(m_totalBox);
    // Every data change (first page, more pages, restart) recomputes the header's count and udhaar
    // total.
    m_list->setOnData([this](const PagedData& d) { applyNarrow(d); });
    col->addWidget(m_list, 1);
    m_stack->addWidget(m_narrow);
    m_fab = new FloatingButton(QStringLiteral("Customer"), QStringLiteral("add"), add, m_narrow);

    // Wide: heading with the add button, chips beside the search, one card of dense rows, pager.
    m_wide = new QWidget;
    auto* wcol = new QVBoxLayout(m_wide);
    wcol->setContentsMargins(24, 20, 24, 12);
    wcol->setSpacing(12);
    m_add = new WebButton(QStringLiteral("Add customer"), QStringLiteral("person_add"), add);
    m_head = new PageHead(QStringLiteral("Customers"), QStringLiteral("Who buys from you and who owes you"), {m_add},
                          QMargins(0, 0, 0, 4));
    wcol->addWidget(m_head);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    m_wideChips = new FilterChipsRow(customers_screen::filters(), m_filter, pick);
    filterRow->addWidget(m_wideChips, 1);
    m_wideSearch = new SearchField(QStringLiteral("Search name, phone, address"));
    m_wideSearch->setFixedWidth(300);
    connect(m_wideSearch, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    filterRow->addWidget(m_wideSearch);
    wcol->addLayout(filterRow);
    m_wideRows = new RowList;
    m_wideRows->setObjectName(QStringLiteral("customersWide"));
    // The extra pixel over a `WebListRow` holds the divider drawn at the row's bottom edge.
    m_wideRows->setRowHeight([](int, int) { return WebListRow::height() + 1; });
    m_wideRows->setRowPainter([this](QPainter& p, const QRect& r, int row, const RowPaintState& s) {
        // Guards against stale indexes while the row count and `m_wideData` are being replaced.
        if (row < 0 || size_t(row) >= m_wideData.rows().size()) return;
        const Json& c = m_wideData.rows()[size_t(row)];
        const int last = int(m_wideData.rows().size()) - 1;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // One card around all rows: rounded at the first and last, a divider between.
        QPainterPath card;
        const QRectF box(r);
        const double radius = 12;
        // Every row draws a rounded rect that reaches 12 px past its top and bottom, except at the
        // first and last rows. Clipping to the row then leaves rounded corners only on the first
        // row's top and the last row's bottom, so together the rows look like one card.
        card.addRoundedRect(box.adjusted(0, row == 0 ? 0 : -radius, 0, row == last ? 0 : radius), radius, radius);
        p.setClipRect(r);
        p.fillPath(card, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(card);
        p.setClipping(false);
        if (row != last) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::line());
        // The hover tint appears only for users who may open a customer, the same rule that gates
        // taps.
        if (s.hover && mayOpen()) {
            QColor overlay = AppColors::ink();
            overlay.setAlphaF(0.04);
            p.fillRect(r.adjusted(1, 0, -1, -1), overlay);
        }
        const QString currency = Session::instance().currency();
        const double balance = customers_screen::balanceOf(c);
        // The bottom pixel belongs to the divider, so the content is laid out above it.
        const QRect rowRect = r.adjusted(0, 0, 0, -1);
        int trailingW = 0;
        const QRect inner = rowRect.adjusted(14, 0, -14, 0);
        switch (stateOf(balance)) {
            case State::owes: {
                const customers_screen::OwesText t{Fmt::money(balance, currency),
                                                   QStringLiteral("  ") + kasro::tr(QStringLiteral("To receive"))};
                trailingW = t.width();
                // `OwesText` right-aligns itself, so it is given the whole inner rect rather than
                // a trailing slice.
                t.paint(p, inner);
                break;
            }
            case State::settled: {
                const _SpentText t{asDouble(c.value("spent", Json())), currency, true};
                trailingW = t.width();
                t.paint(p, QRect(inner.right() - trailingW + 1, inner.top(), trailingW, inner.height()));
                break;
            }
            case State::advance: {
                const QString t = kasro::tr(QStringLiteral("Advance {amount}"),
                                            Json{{"amount", toStd(Fmt::money(-balance, currency))}});
                p.setFont(uiFont(13, 600));
                p.setPen(AppColors::blueInk());
                trailingW = QFontMetrics(p.font()).horizontalAdvance(t) + 2;
                p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, t);
                break;
            }
        }
        // Restored before the leading part, which draws with its own fonts and pens.
        p.restore();
        const QString name = asStr(c.value("name", Json()));
        // Serials continue across pages: with offset 50, the first row shows 51.
        WebListRow{.serial = m_wideData.offset + row + 1,
                   .serialW = m_wideData.serialW(),
                   .initials = name,
                   .title = name,
                   .subtitle = wideSubtitle(c)}
            .paint(p, rowRect.adjusted(0, 0, -(trailingW + 12), 0), false);
    });
    m_wideRows->setOnTap([this](int row) {
        if (mayOpen() && row >= 0 && size_t(row) < m_wideData.rows().size())
            startDetached(_open(asStr(m_wideData.rows()[size_t(row)].value("uid", Json()))));
    });
    m_wideEmptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_wideEmptyBox);
    emptyCol->setContentsMargins(0, 0, 0, 0);
    m_wideEmpty = new EmptyState(QStringLiteral("person_outline"), emptyTitle(m_filter, m_query),
                                 QStringLiteral("No customer owes you money."));
    emptyCol->addWidget(new AppCard(m_wideEmpty, CardOptions{.insets = QMargins(16, 24, 16, 24)}));
    // Parked with the row list so `applyWide` can put it in place of the rows when a loaded page
    // is empty.
    RowList::park(m_wideEmptyBox, m_wideRows);
    m_wideView = new PagedView(
        loader(), m_wideRows, [this](const PagedData& d) { applyWide(d); }, 50, QStringLiteral("customers"), true);
    m_wideView->setScrollArea(m_wideRows);
    wcol->addWidget(m_wideView, 1);
    webDensity(m_wide);
    m_stack->addWidget(m_wide);

    // Permission or session changes and width changes can both switch the page between no-access,
    // narrow and wide.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    // Runs before the first show, so `m_stack` stays on the blank page; `showEvent` picks the real
    // page.
    sync();
}

bool CustomersScreen::allowed() const {
    const Session& s = Session::instance();
    // Sales permission alone is enough to see the list.
    return s.can(perm::customers()) || s.can(perm::sales());
}
bool CustomersScreen::mayAdd() const {
    const Session& s = Session::instance();
    return s.can(perm::customersAdd()) || s.can(perm::salesAdd());
}
// Opening a customer needs the customers permission itself, so a sales-only user sees the list but
// gets no hover tint and no tap.
bool CustomersScreen::mayOpen() const { return Session::instance().can(perm::customers()); }
bool CustomersScreen::wide() const { return isWideLayout(this); }
bool CustomersScreen::owesAny() const { return Money::owes(m_owed); }

// With search "ali" under the udhaar filter, the narrow key is "cust|ali|udhaar".
QString CustomersScreen::listKey(bool wideList) const {
    return (wideList ? QStringLiteral("custw|") : QStringLiteral("cust|")) + m_query + QLatin1Char('|') + m_filter;
}

// The query and filter are copied into the loader when it is made, so a loader keeps fetching for
// that search. `restart` hands both lists fresh loaders.
PagedView::Loader CustomersScreen::loader() const {
    const QString q = m_query;
    const QString f = m_filter;
    return [q, f](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/customers"), {{QStringLiteral("q"), q}, {QStringLiteral("filter"), f}},
                               limit, offset);
    };
}

// A new search or filter is a new key: both lists start again at their first page.
void CustomersScreen::restart() {
    // Both lists restart even when only one is visible, so switching layout shows the current
    // search.
    m_list->restart(loader());
    m_wideView->restart(loader());
    syncEmpty();
}

void CustomersScreen::setQuery(const QString& query) {
    // Compared after trimming, so typing only spaces does not reload.
    const QString q = query.trimmed();
    if (q == m_query) return;
    m_query = q;
    // The other layout's box shows the same search (setting it from code reports nothing).
    if (m_search->text().trimmed() != q) m_search->setText(q);
    if (m_wideSearch->text().trimmed() != q) m_wideSearch->setText(q);
    restart();
}

void CustomersScreen::setFilter(const QString& filter) {
    const QString f = filter == customers_screen::kUdhaar ? customers_screen::kUdhaar : QStringLiteral("all");
    // Both chip rows are marked before the early return, so the selection matches even when the
    // filter is unchanged.
    m_chips->setSelected(f);
    m_wideChips->setSelected(f);
    if (f == m_filter) return;
    m_filter = f;
    restart();
}

void CustomersScreen::applyNarrow(const PagedData& d) {
    // No answer yet, or an answer without an "owed" sum, counts as nothing owed.
    m_owed = d.result ? d.result->sum(QStringLiteral("owed")).value_or(0) : 0;
    const bool rows = !d.rows().empty();
    // The totals bar and its 8 px gap exist only while there are rows.
    m_total->setVisible(rows);
    m_totalBox->layout()->setContentsMargins(0, 0, 0, rows ? 8 : 0);
    // `countText` already translates, so the label must not translate its text again.
    m_total->labelText()->setTranslated(false);
    m_total->labelText()->setText(countText(d.total));
    m_total->setValue(Money::owes(m_owed)
                          ? kasro::tr(QStringLiteral("Udhaar {amount}"),
                                      Json{{"amount", toStd(Fmt::money(m_owed, Session::instance().currency()))}})
                          : QString());
    m_total->update();
    m_total->card()->update();
    // The header's height may have changed with the bar's visibility, so the list lays out again.
    m_list->list()->relayout();
}

void CustomersScreen::applyWide(const PagedData& d) {
    // Kept for the row painter and tap handler, which index into these rows.
    m_wideData = d;
    std::vector<RowListItem> before;
    std::vector<RowListItem> after;
    const int n = int(d.rows().size());
    if (n == 0) {
        // The empty card appears only once an answer has arrived, so nothing shows while the first
        // page is loading.
        if (d.result) before.push_back({.widget = m_wideEmptyBox});
    } else if (d.footer) {
        after.push_back({.widget = d.footer});
    }
    m_wideRows->setContent(std::move(before), n, std::move(after));
}

void CustomersScreen::syncEmpty() {
    const QString title = emptyTitle(m_filter, m_query);
    const QString message = emptyMessage(m_filter, m_query);
    for (EmptyState* e : {m_list->emptyState(), m_wideEmpty}) {
        e->titleLabel()->setText(title);
        if (e->messageLabel()) {
            // The label keeps a placeholder text even when hidden, so it never holds an empty
            // text.
            e->messageLabel()->setText(message.isEmpty() ? QStringLiteral("No customer owes you money.") : message);
            e->messageLabel()->setVisible(!message.isEmpty());
        }
    }
}

void CustomersScreen::retranslate() {
    m_search->setHint(QStringLiteral("Search name, phone or address"));
    m_wideSearch->setHint(QStringLiteral("Search name, phone, address"));
    // Redraws the count and udhaar texts from the data already loaded, in the new language,
    // without loading again.
    applyNarrow(m_list->data());
}

void CustomersScreen::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    // Only the first show matters: it is the first point where the layout width is known.
    if (m_shown) return;
    m_shown = true;
    sync();
}

void CustomersScreen::sync() {
    const bool ok = allowed();
    const bool isWide = wide();
    // The title bar shows on the narrow page and on the no-access page; the wide page has its own
    // heading.
    bar()->setVisible(!ok || !isWide);
    if (m_shown) m_stack->setCurrentWidget(!ok ? static_cast<QWidget*>(m_noAccess) : isWide ? m_wide : m_narrow);
    m_add->setVisible(mayAdd());
    // The floating button is a child of the narrow page, so it is raised to stay above the list
    // when shown.
    m_fab->setVisible(ok && !isWide && mayAdd());
    if (m_fab->isVisible()) m_fab->raise();
    syncEmpty();
}

QCoro::Task<> CustomersScreen::_add() {
    // Checked again here because permissions may change between showing the button and the tap.
    if (!mayAdd()) co_return;
    auto adding = addCustomerSheet(this);
    co_await adding;
}

QCoro::Task<> CustomersScreen::_open(QString uid) {
    // Taps pass an empty uid when the row has none, and those open nothing.
    if (uid.isEmpty() || !mayOpen()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("customers.customer"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro
