/*
 * Builds the Sales list page by handing ListPage a setup record. A date range and search text feed
 * a paged /sales loader. Rows are painted by hand, as a two-line card in narrow layouts or a
 * one-row table line in wide ones. Each data change refreshes the totals above the list. The
 * totals widgets live in a SalesParts object shared by the page and the setup's callbacks. Its
 * ready flag is set once construction finishes and cleared in the destructor, and it stops onData
 * from using the page outside that span. A chip switches between the bills list and an
 * ItemsSoldView, which is rebuilt only when the date range changes.
 */
#include "screens/sales/sales_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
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
#include "screens/common/items_sold_view.h"
#include "screens/screens.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/tone.h"
#include "widgets/web_table.h"

namespace kasro {

namespace sales_screen {

// The height of a narrow row's content: a 22 px line at 0 and a 20 px line at 24, so 24 + 20 = 44.
constexpr int kNarrowContent = 44;
constexpr int kWideRow = 60;
const QMargins kCardInsets{12, 10, 12, 10};

double dueOf(const Json& row) { return asDouble(row.value("due", Json())); }

QString customerOf(const Json& row) {
    const QString c = asStr(row.value("customer", Json())).trimmed();
    return c.isEmpty() ? kasro::tr(QStringLiteral("Walk-in")) : c;
}

// "05 Mar 14:30" from "2025-03-05 14:30:00".
QString whenOf(const Json& row) {
    const QString date = asStr(row.value("date", Json()));
    // Characters 11 to 15 are the hh:mm of a "yyyy-MM-dd hh:mm:ss" string. A date-only string
    // gives an empty time, leaving a trailing space.
    return Fmt::shortDate(date) + QLatin1Char(' ') + date.mid(11, 5);
}

// The rows' texts go through the kit's kept line shapes: shaping them (measured, cut and drawn, each a
// shaping of its own) was most of what painting a page of bills cost.
int widthOf(const QString& text, const TextStyle& style) { return int(std::ceil(textLineWidth(text, style))); }

void paintPill(QPainter& p, const QRectF& box, const QString& text, const TextStyle& style) {
    QPainterPath path;
    // A corner radius of half the height gives fully round ends.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, toneBg(Tone::warn));
    TextStyle onPill = style;
    // The caller's colour is replaced, so pill text is always in the warn foreground on the warn
    // background.
    onPill.color = [] { return toneFg(Tone::warn); };
    paintTextLine(p, box, text, onPill, Qt::AlignHCenter);
}

void paintNarrow(QPainter& p, const QRect& r, const Json& row) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QString currency = Session::instance().currency();
    const QRectF badge(r.left(), r.center().y() - 18, 36, 36);
    QPainterPath path;
    path.addRoundedRect(badge, 9, 9);
    p.fillPath(path, toneBg(Tone::ok));
    paintIcon(p, badge, QStringLiteral("receipt_long"), 20, toneFg(Tone::ok));

    const QString total = Fmt::money(row.value("total", Json(0)), currency);
    const double due = dueOf(row);
    const bool owes = Money::owes(due);
    // When something is owed, the second line reads "Due <amount>" inside a pill with 8 px of
    // padding per side. Otherwise it is the date and time, with 2 px of slack.
    const QString under =
        owes ? kasro::tr(QStringLiteral("Due")) + QLatin1Char(' ') + Fmt::money(due, currency) : whenOf(row);
    const TextStyle totalStyle{14.5, 700};
    const TextStyle underStyle = owes ? TextStyle{11.5, 700} : TextStyle{12, 400, 0, 0, &AppColors::muted};
    const int underW = widthOf(under, underStyle) + (owes ? 16 : 2);
    // The right column is the wider of the total plus 2 and the second line. A total of 80 and
    // pill text of 50 give underW 66 and rightW 82.
    const int rightW = std::max(widthOf(total, totalStyle) + 2, underW);
    paintTextLine(p, QRect(r.right() - rightW, r.top(), rightW, 22), total, totalStyle, Qt::AlignRight);
    if (owes) {
        // As in the quotation rows, the +1 offsets QRect::right(), so the pill ends at the column
        // edge.
        paintPill(p, QRectF(r.right() - underW + 1, r.top() + 24, underW, 20), under, underStyle);
    } else {
        paintTextLine(p, QRect(r.right() - rightW, r.top() + 24, rightW, 20), under, underStyle, Qt::AlignRight);
    }
    const int left = r.left() + 48;
    // Clamped at 0, so a narrow row with wide figures never gets a negative text width.
    const int textW = std::max(0, r.right() - rightW - 8 - left);
    const QString title = asStr(row.value("ref", Json())) + QStringLiteral("  ") + customerOf(row);
    paintTextLine(p, QRect(left, r.top(), textW, 22), title, TextStyle{14.5, 700}, Qt::AlignLeft);
    paintTextLine(p, QRect(left, r.top() + 24, textW, 20), asStr(row.value("items_text", Json())),
                  TextStyle{12.5, 400, 0, 0, &AppColors::muted}, Qt::AlignLeft);
    p.restore();
}

void paintWide(QPainter& p, const QRect& r, const Json& row, const ListRowPlace& place, bool hover) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintListCard(p, r, place.first, place.last);
    // A 4% ink overlay inside the 1 px border marks the hovered row.
    if (hover) {
        QColor overlay = AppColors::ink();
        overlay.setAlphaF(0.04);
        p.fillRect(r.adjusted(1, 1, -1, -1), overlay);
    }
    const QString currency = Session::instance().currency();
    const QRect in = r.adjusted(14, 0, -14, -1);
    const double due = dueOf(row);
    const bool owes = Money::owes(due);
    paintSerialText(p, QRectF(in.left(), in.top(), place.serialW, in.height()), place.serial,
                    Qt::AlignLeft | Qt::AlignVCenter);
    // x walks left to right: the serial column, 4 px, the 32 px tile, 12 px, then the texts.
    int x = in.left() + int(place.serialW) + 4;
    const QRectF tile(x, in.center().y() - 16, 32, 32);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    // The tile turns warn-toned only for bills with something owed.
    const Tone tone = owes ? Tone::warn : Tone::neutral;
    p.fillPath(tilePath, toneBg(tone));
    paintIcon(p, tile, QStringLiteral("receipt_long"), 18, toneFg(tone));
    x += 32 + 12;

    const QString total = Fmt::money(row.value("total", Json(0)), currency);
    const TextStyle totalStyle{13.5, 700};
    const TextStyle dueStyle{11.5, 600, 0, 0, &AppColors::amberInk};
    const QString dueText = owes ? Fmt::money(due, currency) + kasro::tr(QStringLiteral(" Due")) : QString();
    const int rightW = std::max(widthOf(total, totalStyle), owes ? widthOf(dueText, dueStyle) : 0) + 2;
    // With a due line, the 20 + 18 px block is centred by starting 19 px above the middle. A lone
    // total starts 10 px above the middle.
    const int top = owes ? in.center().y() - 19 : in.center().y() - 10;
    paintTextLine(p, QRect(in.right() - rightW, top, rightW, 20), total, totalStyle, Qt::AlignRight);
    if (owes) paintTextLine(p, QRect(in.right() - rightW, top + 20, rightW, 18), dueText, dueStyle, Qt::AlignRight);
    const int textW = std::max(0, in.right() - rightW - 12 - x);
    const TextStyle nameStyle{13.5, 600};
    const QString name = customerOf(row);
    const QString badge = SalesScreen::badgeOf(row);
    const TextStyle badgeStyle{10.5, 700};
    const int badgeW = badge.isEmpty() ? 0 : widthOf(badge, badgeStyle) + 14;
    // The name takes only its own width, capped to leave room for the badge and an 8 px gap. The
    // badge therefore sits right after the name, not at the column end.
    const int nameW = std::min(widthOf(name, nameStyle) + 2, std::max(0, textW - badgeW - 8));
    paintTextLine(p, QRect(x, in.center().y() - 20, nameW, 20), name, nameStyle, Qt::AlignLeft);
    if (!badge.isEmpty()) paintPill(p, QRectF(x + nameW + 8, in.center().y() - 19, badgeW, 18), badge, badgeStyle);
    const QString line = asStr(row.value("ref", Json())) + QStringLiteral(" · ") + whenOf(row) + QStringLiteral(" · ") +
                         asStr(row.value("items_text", Json()));
    paintTextLine(p, QRect(x, in.center().y() + 2, textW, 18), line, TextStyle{12, 400, 0, 0, &AppColors::muted},
                  Qt::AlignLeft);
    p.restore();
}

}  // namespace sales_screen

// Prefers the sum the result gives for the key and marks it as covering all bills. Without one, it
// adds up only the loaded rows and reports false, which syncTotals shows as "on this page".
SalesScreen::Sum SalesScreen::sumOf(const PagedData& data, const QString& key) {
    if (data.result) {
        if (const std::optional<double> s = data.result->sum(key)) return {*s, true};
    }
    double total = 0;
    for (const Json& row : data.rows()) total += asDouble(row.value(key.toStdString(), Json()));
    return {total, false};
}

// Only exactly 1 takes the singular. Any other count, 0 included, is formatted with Fmt::number
// into the plural text.
QString SalesScreen::salesCount(qint64 n) {
    if (n == 1) return kasro::tr(QStringLiteral("1 sale"));
    return kasro::tr(QStringLiteral("{n} sales"), Json{{"n", toStd(Fmt::number(double(n)))}});
}

QString SalesScreen::billsCount(qint64 n) {
    if (n == 1) return kasro::tr(QStringLiteral("1 bill"));
    return kasro::tr(QStringLiteral("{n} bills"), Json{{"n", toStd(Fmt::number(double(n)))}});
}

// Empty when nothing is owed. "Partial" when Money::above(total, due) holds, otherwise "Udhaar".
QString SalesScreen::badgeOf(const Json& row) {
    const double due = sales_screen::dueOf(row);
    if (!Money::owes(due)) return {};
    const double total = asDouble(row.value("total", Json()));
    return kasro::tr(Money::above(total, due) ? QStringLiteral("Partial") : QStringLiteral("Udhaar"));
}

QString SalesScreen::emptyMessage(const QString& rangeLabel, const QString& q) {
    // The range label is translated and lowercased so it fits inside the sentence.
    const std::string period = toStd(kasro::tr(rangeLabel).toLower());
    if (q.isEmpty()) return kasro::tr(QStringLiteral("No sales for {period}."), Json{{"period", period}});
    return kasro::tr(QStringLiteral("No sales for {period} matching \"{q}\"."),
                     Json{{"period", period}, {"q", toStd(q)}});
}

// Builds two totals blocks: a summary card for narrow layouts and three tiles for wide ones. The
// tile lists are indexed 0 Sales, 1 Discount, 2 Udhaar, and syncTotals relies on that order.
SalesParts::SalesParts() {
    summaryBox = new QWidget;
    {
        auto* box = new QVBoxLayout(summaryBox);
        box->setContentsMargins(0, 0, 0, 8);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        count = new KitText(QString(), TextStyle::body().weighted(700));
        // The count, udhaar and total texts are left untranslated here, because syncTotals writes
        // them already translated and formatted.
        count->setTranslated(false);
        udhaar = new KitText(QString(), TextStyle{12.5, 600, 0, 0, &AppColors::amberInk});
        udhaar->setTranslated(false);
        pageNote = new KitText(QStringLiteral("Totals of the bills shown"), TextStyle::caption());
        left->addWidget(count);
        left->addWidget(udhaar);
        left->addWidget(pageNote);
        row->addLayout(left, 1);
        total = new KitText(QString(), TextStyle::figure());
        total->setTranslated(false);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(total);
        box->addWidget(new AppCard(inner, CardOptions{.insets = QMargins(16, 14, 16, 14)}));
    }
    tilesBox = new QWidget;
    {
        auto* box = new QVBoxLayout(tilesBox);
        box->setContentsMargins(0, 0, 0, 12);
        QList<QWidget*> tiles;
        for (const QString& label : {QStringLiteral("Sales"), QStringLiteral("Discount"), QStringLiteral("Udhaar")}) {
            auto* t = new QWidget;
            auto* tcol = new QVBoxLayout(t);
            tcol->setContentsMargins(0, 0, 0, 0);
            tcol->setSpacing(2);
            auto* l = new KitText(label, TextStyle::caption().weighted(500));
            auto* v = new KitText(QString(), TextStyle::figure());
            v->setTranslated(false);
            v->setTabular(true);
            // Shrink fit with tabular digits keeps large amounts inside a tile.
            v->setFit(KitText::Fit::Shrink);
            auto* n = new KitText(QString(), TextStyle::caption());
            n->setTranslated(false);
            tcol->addWidget(l);
            tcol->addWidget(v);
            tcol->addWidget(n);
            tileLabels << l;
            tileValues << v;
            tileNotes << n;
            tiles << new AppCard(t, CardOptions{.insets = QMargins(16, 14, 16, 14)});
        }
        box->addWidget(new TileRow(tiles, 12));
    }
}

// setup runs inside the base class initializer, before the SalesScreen is fully built. So self is
// captured early, and callbacks that use it check parts->ready first.
ListPageSetup SalesScreen::setup(std::shared_ptr<SalesParts> parts, SalesScreen* self) {
    return ListPageSetup{
        .title = QStringLiteral("Sales"),
        .add = {.label = QStringLiteral("New Sale"),
                .icon = QStringLiteral("add_shopping_cart"),
                .permission = perm::salesAdd(),
                .run =
                    [](QWidget* page) {
                        // Goes to the "sell" section only through a ShellNav that has goTo. The
                        // when test hides the button on pages with no ShellNav.
                        if (ShellNav* nav = ShellNav::of(page); nav && nav->goTo) nav->goTo(QStringLiteral("sell"));
                    },
                .when = [](QWidget* page) { return ShellNav::of(page) != nullptr; }},
        .chips = {{.key = QStringLiteral("bills"),
                   .label = QStringLiteral("Bills"),
                   .glyph = QStringLiteral("receipt_long")},
                  {.key = QStringLiteral("items"),
                   .label = QStringLiteral("Items sold"),
                   .glyph = QStringLiteral("inventory_2")}},
        .onChip = [self](const QString& key) { self->showItems(key == QStringLiteral("items")); },
        .chipsFilter = false,
        .ranges = DateRangeChoice::standard(),
        .searchHint = QStringLiteral("Invoice no, customer or phone"),
        .wideSearchHint = QStringLiteral("Search customer or bill no."),
        .loader = [](const ListQuery& query) -> PagedView::Loader {
            // The dates and the query are copied out, so the loader keeps them after the ListQuery
            // is gone.
            const QString from = query.range.fromYmd();
            const QString to = query.range.toYmd();
            const QString q = query.q;
            return [from, to, q](int limit, qint64 offset) {
                return PageResult::get(
                    QStringLiteral("/sales"),
                    {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("q"), q}}, limit,
                    offset);
            };
        },
        .pageSize = 50,
        .id = QStringLiteral("sales"),
        .narrow = {.height = [](const Json&, int) { return sales_screen::kNarrowContent; },
                   .paint = [](QPainter& p, const QRect& r, const Json& row,
                               const RowPaintState&) { sales_screen::paintNarrow(p, r, row); },
                   .insets = sales_screen::kCardInsets},
        .wide = {.height = sales_screen::kWideRow,
                 .paint = [](QPainter& p, const QRect& r, const Json& row, const ListRowPlace& place,
                             const RowPaintState& s) { sales_screen::paintWide(p, r, row, place, s.hover); }},
        .narrowTotals = parts->summaryBox,
        .wideTotals = parts->tilesBox,
        .onData =
            [self, parts](const PagedData& d, const ListQuery& q) {
                // Loads that arrive before construction ends, or after destruction, are ignored.
                if (!parts->ready) return;
                self->syncTotals(d, q);
                self->syncItems();
            },
        .emptyIcon = QStringLiteral("receipt_long"),
        .emptyTitle = QStringLiteral("No sales"),
        .emptyMessage = [](const ListQuery& q) { return emptyMessage(q.range.label, q.q); },
        .tapScreen = QStringLiteral("sales.sale"),
        .tapArgs = [](const Json& row) -> Json {
            // A row without a uid gives null arguments.
            const QString uid = asStr(row.value("uid", Json()));
            return uid.isEmpty() ? Json() : Json{{"uid", toStd(uid)}};
        }};
}

SalesScreen::SalesScreen(QWidget* parent) : SalesScreen(std::make_shared<SalesParts>(), parent) {}

SalesScreen::SalesScreen(std::shared_ptr<SalesParts> parts, QWidget* parent)
    : ListPage(setup(parts, this), parent), m_parts(std::move(parts)) {
    setObjectName(QStringLiteral("salesScreen"));
    bar()->addAction(makeAccountButton(false));
    // Only now may onData touch the page. retranslate and sync follow so the first texts are set.
    m_parts->ready = true;
    retranslate();
    sync();
}

// Callbacks can outlive the page while holding the shared parts. Clearing ready makes them do
// nothing.
SalesScreen::~SalesScreen() { m_parts->ready = false; }

bool SalesScreen::mayAdd() const { return Session::instance().can(perm::salesAdd()); }

QString SalesScreen::listKey() const {
    // Built from the range label, both dates and the search text, so any of them changing gives a
    // different key.
    const DateRangeChoice& r = range();
    return QStringLiteral("sales|") + r.label + QLatin1Char('|') + r.fromYmd() + QLatin1Char('|') + r.toYmd() +
           QLatin1Char('|') + query();
}

QString SalesScreen::itemsKey() const {
    // The search text is left out because the items view gets no search, and showItems clears it
    // anyway.
    const DateRangeChoice& r = range();
    return QStringLiteral("items|") + r.label + QLatin1Char('|') + r.fromYmd() + QLatin1Char('|') + r.toYmd();
}

void SalesScreen::showItems(bool items) {
    m_parts->items = items;
    setChip(items ? QStringLiteral("items") : QStringLiteral("bills"), false);
    // Entering the items view clears and hides the search. Going back shows the search again and
    // returns to the bills list.
    if (items) setSearch(QString());
    setSearchShown(!items);
    syncItems();
    if (!items) showOther(nullptr);
}

// The items view is keyed by the range: a new range makes a new view with its own defaults.
void SalesScreen::syncItems() {
    if (!m_parts->items) return;
    const QString key = itemsKey();
    if (m_parts->itemsView && key == m_parts->itemsKey) {
        showOther(m_parts->itemsView);
        return;
    }
    // Bottom inset of 20 px in wide layouts and 64 px in narrow ones.
    const QMargins insets(12, 0, 12, wide() ? 20 : 64);
    // The old view is deleted before its replacement is made and shown.
    delete m_parts->itemsView;
    m_parts->itemsKey = key;
    const DateRangeChoice& r = range();
    m_parts->itemsView = new ItemsSoldView(r.fromYmd(), r.toYmd(), r.label, insets);
    showOther(m_parts->itemsView);
}

void SalesScreen::syncTotals(const PagedData& data, const ListQuery&) {
    SalesParts& p = *m_parts;
    const QString currency = Session::instance().currency();
    // Each sum says whether it covers all matching bills or only the loaded page. The counts use
    // data.total.
    const Sum total = sumOf(data, QStringLiteral("total"));
    const Sum discount = sumOf(data, QStringLiteral("discount"));
    const Sum due = sumOf(data, QStringLiteral("due"));
    p.count->setText(salesCount(data.total));
    p.udhaar->setText(kasro::tr(QStringLiteral("Udhaar")) + QLatin1Char(' ') + Fmt::money(due.value, currency));
    p.udhaar->setVisible(Money::owes(due.value));
    // The "Totals of the bills shown" note shows only when the total was summed from the loaded
    // page alone.
    p.pageNote->setVisible(!total.all);
    p.total->setText(Fmt::money(total.value, currency));
    p.tileValues[0]->setText(Fmt::money(total.value, currency));
    p.tileNotes[0]->setText(billsCount(data.total));
    p.tileValues[1]->setText(Fmt::money(discount.value, currency));
    p.tileValues[2]->setText(Fmt::money(due.value, currency));
    // The Udhaar tile value turns amber only when the summed due counts as owed.
    p.tileValues[2]->setColor(Money::owes(due.value) ? ColorFn(&AppColors::amberInk) : ColorFn(&AppColors::ink));
    p.tileNotes[1]->setText(
        kasro::tr(discount.all ? QStringLiteral("on these bills") : QStringLiteral("on this page")));
    p.tileNotes[2]->setText(kasro::tr(due.all ? QStringLiteral("on these bills") : QStringLiteral("on this page")));
}

}  // namespace kasro
