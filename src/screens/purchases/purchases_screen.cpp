/*
 * The Purchases page lists purchases from the "/purchases" endpoint, filtered by a search text and
 * a day range. It keeps two layouts side by side in one stacked layout: a narrow list of painted
 * tiles under a total bar with a floating Add stock button, and a wide paged list of painted rows
 * under two total tiles. Both lists get their rows from loader(), which fixes the current text and
 * range into the request, so setQuery and setRange restart both lists whenever a filter really
 * changes. Session changes and layout-width changes go through sync(), which switches the visible
 * page only once the screen has been shown. Adding or opening a purchase runs as a detached
 * coroutine that opens another screen by its key.
 */
#include "screens/purchases/purchases_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/screens.h"
#include "widgets/floating_button.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/range_chips.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"
#include "widgets/tone.h"
#include "widgets/web_table.h"

namespace kasro {

namespace purchases_screen {

// Trimmed text of a field, so a value of only spaces counts as empty in every check below.
QString text(const Json& row, const char* key) { return asStr(fieldOf(row, key)).trimmed(); }
QString supplierOf(const Json& row) {
    const QString name = text(row, "supplier_name");
    // An empty name falls back to the translated "No supplier", so the narrow title and the wide
    // row's initials and title always have text.
    return name.isEmpty() ? kasro::tr(QStringLiteral("No supplier")) : name;
}

}  // namespace purchases_screen

// ---- the narrow row

QString _PurchaseTile::title(const Json& purchase) {
    // The narrow title always carries the ref, for example "ref · No supplier" when the purchase
    // has no supplier name.
    return purchases_screen::text(purchase, "ref") + QStringLiteral(" · ") + purchases_screen::supplierOf(purchase);
}

QString _PurchaseTile::subtitle(const Json& purchase) {
    // Only the non-empty parts are joined, so a purchase with no invoice number reads "date ·
    // items" with no doubled separator.
    QStringList parts;
    const QString day = dayText(fieldOf(purchase, "date"));
    if (!day.isEmpty()) parts << day;
    const QString invoice = purchases_screen::text(purchase, "invoice_no");
    if (!invoice.isEmpty()) parts << kasro::tr(QStringLiteral("Inv {no}"), Json{{"no", toStd(invoice)}});
    const QString items = purchases_screen::text(purchase, "items_text");
    if (!items.isEmpty()) parts << items;
    return parts.join(QStringLiteral(" · "));
}

// Money::owes decides whether the due counts as owing; the due text, the pill tone and the wide
// tag all follow this one test.
bool _PurchaseTile::owes(const Json& purchase) { return Money::owes(asDouble(fieldOf(purchase, "due"))); }

QString _PurchaseTile::dueText(const Json& purchase, const QString& currency) {
    if (!owes(purchase)) return kasro::tr(QStringLiteral("Paid"));
    return kasro::tr(QStringLiteral("Due {amount}"),
                     Json{{"amount", toStd(Fmt::money(fieldOf(purchase, "due"), currency))}});
}

// Every narrow row is 44 high: a 21-high first line at the top and a second line at offset 23.
RowPainter _PurchaseTile::painter() {
    return RowPainter{
        .height = [](const Json&, int) { return 44; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                const QString currency = Session::instance().currency();
                // A 38-square badge, centred on the row's middle (centre minus 19).
                const QRectF badge(r.left(), r.center().y() - 19, 38, 38);
                paintIconBadge(p, badge, QStringLiteral("inventory_2"), 21, toneBg(Tone::info), toneFg(Tone::info));
                const QString total = Fmt::money(fieldOf(row, "total"), currency);
                const QString due = dueText(row, currency);
                const TextStyle totalStyle{14.5, 700};
                // The right column is as wide as the wider of the total text (plus 2) and the due
                // pill, so both sit right-aligned in one column and the title and subtitle get the
                // rest.
                const int rightW = std::max(int(std::ceil(textLineWidth(total, totalStyle))) + 2, tonePillWidth(due));
                paintTextLine(p, QRect(r.right() - rightW + 1, r.top(), rightW, 21), total, totalStyle, Qt::AlignRight);
                const int pw = tonePillWidth(due);
                paintTonePill(p, QRectF(r.right() - pw + 1, r.top() + 23, pw, 21), due,
                              owes(row) ? Tone::warn : Tone::ok);
                const int left = r.left() + 38 + 12;
                // Clamped at zero so a very narrow row never gives the text lines a negative
                // width.
                const int textW = std::max(0, r.right() - rightW - 12 - left);
                paintTextLine(p, QRect(left, r.top() + 1, textW, 21), title(row), TextStyle{14.5, 700}, Qt::AlignLeft);
                paintTextLine(p, QRect(left, r.top() + 23, textW, 19), subtitle(row),
                              TextStyle{12.5, 400, 0, 0, &AppColors::muted}, Qt::AlignLeft);
                p.restore();
            }};
}

// ---- rules of the page

QString PurchasesScreen::wideSubtitle(const Json& purchase) {
    // Unlike the narrow tile, the wide subtitle starts with the ref, because the wide row's title
    // is the supplier alone.
    QStringList parts;
    const QString ref = purchases_screen::text(purchase, "ref");
    if (!ref.isEmpty()) parts << ref;
    const QString day = Fmt::shortDate(purchases_screen::text(purchase, "date"));
    if (!day.isEmpty()) parts << day;
    const QString invoice = purchases_screen::text(purchase, "invoice_no");
    // The store keeps the purchase's own number as the invoice when none was typed.
    if (!invoice.isEmpty() && invoice != ref)
        parts << kasro::tr(QStringLiteral("Bill {no}"), Json{{"no", toStd(invoice)}});
    const QString items = purchases_screen::text(purchase, "items_text");
    if (!items.isEmpty()) parts << items;
    return parts.join(QStringLiteral(" · "));
}

QString PurchasesScreen::countText(qint64 total) {
    // Only exactly one takes the singular; zero reads "0 purchases".
    if (total == 1) return kasro::tr(QStringLiteral("1 purchase"));
    return kasro::tr(QStringLiteral("{n} purchases"), Json{{"n", toStd(Fmt::number(double(total)))}});
}

QString PurchasesScreen::billsText(qint64 total) {
    if (total == 1) return kasro::tr(QStringLiteral("1 bill"));
    return kasro::tr(QStringLiteral("{n} bills"), Json{{"n", toStd(Fmt::number(double(total)))}});
}

// Prefers the sum the server gives for the whole result and sets whole to true; otherwise it adds
// the field over the rows loaded so far and sets whole to false. Callers may pass null for whole
// when they do not need to know.
double PurchasesScreen::sumOf(const PagedData& data, const QString& key, bool* whole) {
    if (data.result) {
        if (const std::optional<double> s = data.result->sum(key)) {
            if (whole) *whole = true;
            return *s;
        }
    }
    if (whole) *whole = false;
    double sum = 0;
    const std::string k = toStd(key);
    for (const Json& row : data.rows()) sum += asDouble(fieldOf(row, k.c_str()));
    return sum;
}

// ---- the page

PurchasesScreen::PurchasesScreen(QWidget* parent)
    : PageFrame(QStringLiteral("Purchases"), parent), _ranges(DayRange::presets()), _range(_ranges[2]) {
    setObjectName(QStringLiteral("purchasesScreen"));
    // Pages in order: blank, no access, narrow, wide. The blank page stays current until the first
    // show, because sync only switches pages once m_shown is set.
    m_stack = new QStackedLayout(body());
    m_blank = new QWidget;
    m_stack->addWidget(m_blank);
    m_noAccess = new QWidget;
    auto* lockCol = new QVBoxLayout(m_noAccess);
    m_noAccessState = new EmptyState(QStringLiteral("lock_outline"), QStringLiteral("No access"),
                                     QStringLiteral("Ask the owner for Purchases access."));
    lockCol->addWidget(m_noAccessState, 1);
    m_stack->addWidget(m_noAccess);
    // The lambdas below keep only a guarded pointer and do nothing once the screen is gone.
    QPointer<PurchasesScreen> self(this);
    auto add = [self] {
        if (self) startDetached(self->_new());
    };
    auto pick = [self](const DayRange& r) {
        if (self) self->setRange(r);
    };
    auto open = [self](const Json& row, int) {
        if (self) startDetached(self->_open(asStr(row.value("uid", Json()))));
    };

    // Narrow: search and range chips, the list of cards under its total, the floating button.
    m_narrow = new QWidget;
    auto* col = new QVBoxLayout(m_narrow);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(10);
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(10);
    m_search = new SearchField(QStringLiteral("Invoice no or supplier"));
    // Both search fields feed setQuery, which copies the text into the other field so the two
    // layouts stay in step.
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    topCol->addWidget(m_search);
    m_chips = new DayRangeChips(_range, _ranges, pick);
    topCol->addWidget(m_chips);
    col->addWidget(new Constrained(top));
    // Narrow list: pages of 50, and a tap opens the purchase by the row's uid.
    m_list =
        new PagedList(loader(), _PurchaseTile::painter(),
                      PagedListOptions{.pageSize = 50,
                                       .id = QStringLiteral("purchases"),
                                       .emptyIcon = QStringLiteral("inventory_2"),
                                       .emptyTitle = QStringLiteral("No purchases"),
                                       .emptyMessage = QStringLiteral("Record stock you receive with \"+ Add stock\"."),
                                       .insets = fabListPadding(this),
                                       .onTap = open});
    m_totalBox = new QWidget;
    auto* totalCol = new QVBoxLayout(m_totalBox);
    totalCol->setContentsMargins(0, 0, 0, 8);
    m_total = new TotalBar(QString(), QString());
    m_total->setObjectName(QStringLiteral("purchasesTotal"));
    totalCol->addWidget(m_total);
    // The total bar rides in the list as its header; applyNarrow hides it and drops its bottom
    // margin when there are no rows.
    m_list->setHeader(m_totalBox);
    m_list->setOnData([this](const PagedData& d) { applyNarrow(d); });
    col->addWidget(m_list, 1);
    m_stack->addWidget(m_narrow);
    // The button is a child of the narrow page, not part of its layout, so it floats over the
    // list; sync raises it whenever it is visible.
    m_fab = new FloatingButton(QStringLiteral("Add stock"), QStringLiteral("add"), add, m_narrow);

    // Wide: heading with "Add stock", chips beside the search, the two totals, one card of rows.
    m_wide = new QWidget;
    auto* wcol = new QVBoxLayout(m_wide);
    wcol->setContentsMargins(24, 20, 24, 12);
    wcol->setSpacing(12);
    m_add = new WebButton(QStringLiteral("Add stock"), QStringLiteral("move_to_inbox"), add);
    m_head = new PageHead(QStringLiteral("Purchases"), QStringLiteral("Stock received from suppliers"), {m_add},
                          QMargins(0, 0, 0, 4));
    wcol->addWidget(m_head);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    m_wideChips = new DayRangeChips(_range, _ranges, pick);
    filterRow->addWidget(m_wideChips, 1);
    m_wideSearch = new SearchField(QStringLiteral("Search supplier or invoice"));
    m_wideSearch->setFixedWidth(300);
    connect(m_wideSearch, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    filterRow->addWidget(m_wideSearch);
    wcol->addLayout(filterRow);

    m_purchasesTotal = new WebTotal(QStringLiteral("Purchases"), QString(), QString());
    // The Payable colour is chosen from m_due each time it is asked for, so showWide repaints the
    // value after changing m_due.
    m_payableTotal = new WebTotal(QStringLiteral("Payable"), QString(), QStringLiteral("still to pay the suppliers"),
                                  [this] { return Money::owes(m_due) ? AppColors::redInk() : AppColors::ink(); });
    m_tiles = new QWidget;
    auto* tilesCol = new QVBoxLayout(m_tiles);
    tilesCol->setContentsMargins(0, 0, 0, 12);
    tilesCol->addWidget(new TileRow({m_purchasesTotal, m_payableTotal}, 12));

    m_wideRows = new RowList;
    m_wideRows->setObjectName(QStringLiteral("purchasesWide"));
    // One extra pixel per row holds the separator line painted at the row's bottom.
    m_wideRows->setRowHeight([](int, int) { return WebListRow::height() + 1; });
    m_wideRows->setRowPainter([this](QPainter& p, const QRect& r, int row, const RowPaintState& s) {
        if (row < 0 || size_t(row) >= m_wideData.rows().size()) return;
        const Json& c = m_wideData.rows()[size_t(row)];
        const int last = int(m_wideData.rows().size()) - 1;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        const double radius = 12;
        // Each row paints a rounded card clipped to its own rect. Rows other than the first
        // stretch the card up by the radius, and rows other than the last stretch it down, so only
        // the first row shows top corners and only the last shows bottom corners. Together the
        // rows read as one card.
        card.addRoundedRect(QRectF(r).adjusted(0, row == 0 ? 0 : -radius, 0, row == last ? 0 : radius), radius, radius);
        p.setClipRect(r);
        p.fillPath(card, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(card);
        p.setClipping(false);
        if (row != last) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::line());
        if (s.hover) {
            QColor overlay = AppColors::ink();
            overlay.setAlphaF(0.04);
            p.fillRect(r.adjusted(1, 0, -1, -1), overlay);
        }
        // The total over the due tag, right-aligned.
        const QString currency = Session::instance().currency();
        // The row's area without its bottom separator pixel.
        const QRect rowRect = r.adjusted(0, 0, 0, -1);
        const QRect inner = rowRect.adjusted(14, 0, -14, 0);
        const QString total = Fmt::money(fieldOf(c, "total"), currency);
        const bool owes = _PurchaseTile::owes(c);
        const QString tag = owes ? Fmt::money(fieldOf(c, "due"), currency) : kasro::tr(QStringLiteral("Paid"));
        const TextStyle totalStyle{13.5, 700};
        // The trailing column is as wide as the wider of the total text (plus 2) and the tag, with
        // the total sitting just above the row's middle and the tag just below.
        const int trailingW =
            int(std::max<double>(std::ceil(textLineWidth(total, totalStyle)) + 2, webTagSize(tag).width()));
        const int mid = inner.center().y();
        paintTextLine(p, QRect(inner.right() - trailingW + 1, mid - 20, trailingW, 20), total, totalStyle,
                      Qt::AlignRight);
        paintWebTag(p, QRectF(inner.right() - trailingW + 1, mid + 1, trailingW, webTagSize(tag).height()),
                    Qt::AlignRight | Qt::AlignTop, tag, owes ? AppColors::red100() : AppColors::teal100(),
                    owes ? AppColors::redInk() : AppColors::teal800());
        p.restore();
        const QString name = purchases_screen::supplierOf(c);
        // Serials continue across pages: with offset 50, row 0 shows 51. The row's text is kept 12
        // clear of the trailing column.
        WebListRow{.serial = m_wideData.offset + row + 1,
                   .serialW = m_wideData.serialW(),
                   .initials = name,
                   .title = name,
                   .subtitle = wideSubtitle(c)}
            .paint(p, rowRect.adjusted(0, 0, -(trailingW + 12), 0), false);
    });
    // Taps outside the loaded rows, such as on the tiles or the footer, do nothing.
    m_wideRows->setOnTap([this](int row) {
        if (row >= 0 && size_t(row) < m_wideData.rows().size())
            startDetached(_open(asStr(m_wideData.rows()[size_t(row)].value("uid", Json()))));
    });
    m_wideEmptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_wideEmptyBox);
    emptyCol->setContentsMargins(0, 0, 0, 0);
    m_wideEmpty = new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("No purchases"),
                                 QStringLiteral("Record stock you receive with Add stock."));
    emptyCol->addWidget(new AppCard(m_wideEmpty, CardOptions{.insets = QMargins(16, 24, 16, 24)}));
    RowList::park(m_wideEmptyBox, m_wideRows);
    RowList::park(m_tiles, m_wideRows);
    m_wideView = new PagedView(
        loader(), m_wideRows, [this](const PagedData& d) { applyWide(d); }, 50, QStringLiteral("purchases"), true);
    m_wideView->setScrollArea(m_wideRows);
    wcol->addWidget(m_wideView, 1);
    webDensity(m_wide);
    m_stack->addWidget(m_wide);

    // A session change (access, currency) or a switch between wide and narrow both come back
    // through sync.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
}

bool PurchasesScreen::allowed() const { return Session::instance().can(perm::purchases()); }
bool PurchasesScreen::mayAdd() const { return mayOpenScreen(QStringLiteral("purchases.add")); }
bool PurchasesScreen::wide() const { return isWideLayout(this); }

// Builds the key from a narrow or wide prefix, the text, and the range label and day bounds joined
// by '|', so any change of filter gives a different key.
QString PurchasesScreen::listKey(bool wideList) const {
    const QChar bar('|');
    return (wideList ? QStringLiteral("purw") : QStringLiteral("pur")) + bar + _q + bar + _range.label + bar +
           _range.fromYmd() + bar + _range.toYmd();
}

// Filters travel only as query values: the text as typed, the range as day keys.
PagedView::Loader PurchasesScreen::loader() const {
    // The supplier filter is always sent empty from this page.
    const ApiClient::Query query{{QStringLiteral("from"), _range.fromYmd()},
                                 {QStringLiteral("to"), _range.toYmd()},
                                 {QStringLiteral("q"), _q},
                                 {QStringLiteral("supplier"), QString()}};
    // The query is captured by value, so a loader keeps the filters it was made with; a change of
    // filter needs restart() to take effect.
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/purchases"), query, limit, offset);
    };
}

void PurchasesScreen::restart() {
    m_list->restart(loader());
    m_wideView->restart(loader());
}

void PurchasesScreen::setQuery(const QString& query) {
    // Edits that only add or remove surrounding spaces compare equal here and cause no reload.
    const QString q = query.trimmed();
    if (q == _q) return;
    _q = q;
    if (m_search->text().trimmed() != q) m_search->setText(q);
    if (m_wideSearch->text().trimmed() != q) m_wideSearch->setText(q);
    restart();
}

void PurchasesScreen::setRange(const DayRange& range) {
    // Two ranges count as the same only if label, both day bounds, anchor and view all match.
    const bool same = range.label == _range.label && range.fromYmd() == _range.fromYmd() &&
                      range.toYmd() == _range.toYmd() && range.anchor == _range.anchor && range.view == _range.view;
    _range = range;
    // The chips always take the range, even an unchanged one; only a real change reloads.
    m_chips->setValue(_range);
    m_wideChips->setValue(_range);
    if (same) return;
    restart();
}

void PurchasesScreen::applyNarrow(const PagedData& d) {
    // With no rows the total bar is hidden and its 8 of bottom margin removed, so the empty state
    // sits directly under the filters.
    const bool rows = !d.rows().empty();
    m_total->setVisible(rows);
    m_totalBox->layout()->setContentsMargins(0, 0, 0, rows ? 8 : 0);
    // The count text is already translated by countText, so the label must not translate it again.
    m_total->labelText()->setTranslated(false);
    m_total->labelText()->setText(countText(d.total));
    bool whole = false;
    const double total = sumOf(d, QStringLiteral("total"), &whole);
    const QString money = Fmt::money(total, Session::instance().currency());
    // When the server gave no sum, the amount covers only the loaded rows and is marked "{amount}
    // shown".
    m_total->setValue(whole ? money : kasro::tr(QStringLiteral("{amount} shown"), Json{{"amount", toStd(money)}}));
    // The header's height may have changed, so the list lays its rows out again.
    m_list->list()->relayout();
}

void PurchasesScreen::applyWide(const PagedData& d) {
    // A load starting (a page step, a new range) shows the same rows until its answer: they are not
    // laid out and painted again for that, only the pager shows it is busy.
    const bool sameRows = d.result && d.result == m_wideData.result && d.rowsShared == m_wideData.rowsShared;
    // The data is stored even when the rows are the same, so a later showWide uses the newest
    // state.
    m_wideData = d;
    if (!sameRows) showWide();
}

// Refreshes both totals, then rebuilds the list: the tiles go before the rows only once a result
// exists, the empty card is added when that result has no rows, and the pager footer follows the
// rows only when there are some.
void PurchasesScreen::showWide() {
    const PagedData& d = m_wideData;
    const QString currency = Session::instance().currency();
    m_due = sumOf(d, QStringLiteral("due"));
    m_purchasesTotal->setValue(Fmt::money(sumOf(d, QStringLiteral("total")), currency));
    m_purchasesTotal->noteText()->setTranslated(false);
    m_purchasesTotal->noteText()->setText(billsText(d.total));
    m_payableTotal->setValue(Fmt::money(m_due, currency));
    m_payableTotal->valueText()->update();
    std::vector<RowListItem> before;
    std::vector<RowListItem> after;
    const int n = int(d.rows().size());
    if (d.result) before.push_back({.widget = m_tiles});
    if (n == 0) {
        if (d.result) before.push_back({.widget = m_wideEmptyBox});
    } else if (d.footer) {
        after.push_back({.widget = d.footer});
    }
    m_wideRows->setContent(std::move(before), n, std::move(after));
}

void PurchasesScreen::retranslate() {
    m_search->setHint(QStringLiteral("Invoice no or supplier"));
    m_wideSearch->setHint(QStringLiteral("Search supplier or invoice"));
    // Texts built from translations are rebuilt; the wide list only once it has a result to show.
    applyNarrow(m_list->data());
    if (m_wideData.result) showWide();
}

void PurchasesScreen::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    // Only the first show calls sync again, so the stack leaves the blank page.
    if (m_shown) return;
    m_shown = true;
    sync();
}

void PurchasesScreen::sync() {
    const bool ok = allowed();
    const bool isWide = wide();
    // The page bar is shown on the narrow and no-access pages; the wide page brings its own
    // heading.
    bar()->setVisible(!ok || !isWide);
    if (m_shown) m_stack->setCurrentWidget(!ok ? m_noAccess : isWide ? m_wide : m_narrow);
    m_add->setVisible(mayAdd());
    // The floating button needs access, the narrow layout and the right to add.
    m_fab->setVisible(ok && !isWide && mayAdd());
    if (m_fab->isVisible()) m_fab->raise();
}

QCoro::Task<> PurchasesScreen::_new() {
    // The right to add is checked again when the call runs, not only when the button was shown.
    if (!mayAdd()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.add"));
    co_await std::move(opening);
}

QCoro::Task<> PurchasesScreen::_open(QString uid) {
    // A row without a uid opens nothing.
    if (uid.isEmpty()) co_return;
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("purchases.purchase"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro
