/*
 * Builds the Reports page: a row of range chips over a stacked layout that shows either a
 * no-access state or an AsyncView, which fetches "/reports/summary" for the chosen range and
 * passes each answer to _build. makeView makes a fresh view, scroll column and rush hours/dead
 * stock card pair for every range. _build rebuilds the whole figures widget and inserts it above
 * that pair, keeping the scroll position. sync places the pair side by side or stacked, and
 * rebuilds the figures when the tiles per row change. Data changes and pull-to-refresh reload the
 * current view without clearing it.
 */
#include "screens/reports/reports_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/pay_methods.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/reports/report_cards.h"
#include "screens/screens.h"
#include "widgets/charts.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/pull_refresh.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace reports_screen {

// Every fittedList row has this fixed height; paintRowText's title (20 high, ending at the centre)
// and sub line (18 high, starting just below it) fit inside it.
constexpr int kListRow = 52;

// Both salesTiles and the no-sales check in _build read their keys from this "totals" object
// through value() with null defaults.
Json totalsOf(const Json& answer) { return asMap(asMap(answer).value("totals", Json())); }

// Counts such as bills, products and batches are shown as whole numbers with no decimals.
QString whole(const Json& v) { return Fmt::number(double(asInt(v)), 0); }

QWidget* section(const QString& title) {
    auto* head = new SectionHeader(title);
    return head;
}

QWidget* carded(QWidget* child) { return new AppCard(child); }

// A list of painted rows that grows to hold them all inside the page's own scrolling.
RowList* fittedList(const QString& name) {
    auto* list = new RowList;
    list->setObjectName(name);
    list->setFitContent(true);
    list->setRowHeight([](int, int) { return kListRow; });
    return list;
}

// The right text is drawn bold against the right edge, and title and sub share the space from left
// up to 12 short of it, each elided. Example: r.right() 400, right text advance 80 gives rightW
// 82; with left 40, textW is 400 - 82 - 12 - 40 = 266. When the right text is wide enough, textW
// clamps to 0.
void paintRowText(QPainter& p, const QRect& r, const QString& title, const QString& sub, const QString& right,
                  int left) {
    const QFont bold = uiFont(13.5, 700);
    const int rightW = QFontMetrics(bold).horizontalAdvance(right) + 2;
    p.setFont(bold);
    p.setPen(AppColors::ink());
    p.drawText(QRect(r.right() - rightW, r.top(), rightW, r.height()), Qt::AlignRight | Qt::AlignVCenter, right);
    const int textW = std::max(0, r.right() - rightW - 12 - left);
    p.setFont(uiFont(13.5, 600));
    p.drawText(QRect(left, r.center().y() - 19, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(title, Qt::ElideRight, textW));
    p.setFont(uiFont(12, 400));
    p.setPen(AppColors::muted());
    p.drawText(QRect(left, r.center().y() + 1, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(sub, Qt::ElideRight, textW));
}

}  // namespace reports_screen

// Sales comes first and Average bill, Discounts and Tax last; Profit and Cost of goods go between
// them only when seeCost is set, so there are 4 or 6 tiles. Missing keys reach the formatters as
// null Json.
QList<ReportsScreen::Tile> ReportsScreen::salesTiles(const Json& answer, bool seeCost, const QString& currency) {
    const Json t = reports_screen::totalsOf(answer);
    const Json none;
    QList<Tile> out;
    out << Tile{QStringLiteral("Sales"), Fmt::moneyWhole(t.value("revenue", none), currency),
                reports_screen::whole(t.value("invoices", none)) + kasro::tr(QStringLiteral(" bills")),
                QStringLiteral("payments"), Tone::ok};
    if (seeCost) {
        // A null margin gives the note "No sales". The profit tile's tone depends only on profit:
        // bad when below 0, otherwise warn.
        const Json margin = t.value("margin", none);
        const double profit = asDouble(t.value("profit", none));
        out << Tile{QStringLiteral("Profit"), Fmt::moneyWhole(t.value("profit", none), currency),
                    margin.is_null() ? kasro::tr(QStringLiteral("No sales"))
                                     : Fmt::number(asDouble(margin), 1) + kasro::tr(QStringLiteral("% margin")),
                    QStringLiteral("trending_up"), profit < 0 ? Tone::bad : Tone::warn};
        out << Tile{QStringLiteral("Cost of goods"), Fmt::moneyWhole(t.value("cogs", none), currency),
                    kasro::tr(QStringLiteral("what the sold stock cost")), QStringLiteral("inventory_2"), Tone::info};
    }
    out << Tile{QStringLiteral("Average bill"), Fmt::moneyWhole(t.value("avg_bill", none), currency),
                kasro::tr(QStringLiteral("per bill")), QStringLiteral("shopping_basket"), Tone::neutral};
    out << Tile{QStringLiteral("Discounts"), Fmt::moneyWhole(t.value("discount", none), currency),
                kasro::tr(QStringLiteral("given on bills")), QStringLiteral("sell"), Tone::neutral};
    out << Tile{QStringLiteral("Tax"), Fmt::moneyWhole(t.value("tax", none), currency),
                kasro::tr(QStringLiteral("collected")), QStringLiteral("account_balance"), Tone::neutral};
    return out;
}

// The tiles are read from the answer's "stock" object. "Stock at cost" is added only with seeCost,
// giving 3 or 4 tiles.
QList<ReportsScreen::Tile> ReportsScreen::stockTiles(const Json& answer, bool seeCost, const QString& currency) {
    const Json s = asMap(asMap(answer).value("stock", Json()));
    const Json none;
    QList<Tile> out;
    if (seeCost)
        out << Tile{QStringLiteral("Stock at cost"), Fmt::moneyWhole(s.value("stock_value", none), currency),
                    reports_screen::whole(s.value("medicines", none)) + kasro::tr(QStringLiteral(" products")),
                    QStringLiteral("warehouse"), Tone::ok};
    out << Tile{QStringLiteral("Retail value"), Fmt::moneyWhole(s.value("retail_value", none), currency),
                reports_screen::whole(s.value("batches", none)) + kasro::tr(QStringLiteral(" batches")),
                QStringLiteral("sell"), Tone::info};
    out << Tile{QStringLiteral("Low stock"), reports_screen::whole(s.value("low", none)),
                reports_screen::whole(s.value("out", none)) + kasro::tr(QStringLiteral(" out of stock")),
                QStringLiteral("warning"), Tone::warn};
    // With seeCost the Expired tile shows the expired money and notes the batch count. Without it,
    // the tile shows the count with the bare note "batches". The tile's tone turns bad from one
    // expired batch.
    const qint64 expired = asInt(s.value("expired_batches", none));
    out << Tile{QStringLiteral("Expired"),
                seeCost ? Fmt::moneyWhole(s.value("expired_value", none), currency) : reports_screen::whole(expired),
                seeCost ? reports_screen::whole(expired) + kasro::tr(QStringLiteral(" batches"))
                        : kasro::tr(QStringLiteral("batches")),
                QStringLiteral("block"), expired >= 1 ? Tone::bad : Tone::neutral};
    return out;
}

// Both bounds are inclusive: exactly 640 gives 3, and 999 still gives 3.
int ReportsScreen::tilesPerRow(double width) {
    if (width >= 1000) return 4;
    return width >= 640 ? 3 : 2;
}

QString ReportsScreen::rangeLine(const DateRangeChoice& range) {
    if (range.isAllTime) return kasro::tr(QStringLiteral("All dates"));
    return Fmt::date(range.fromYmd()) + QStringLiteral(" to ") + Fmt::date(range.toYmd());
}

QString ReportsScreen::dayTitle(const QString& day) {
    return Fmt::weekday(day) + QStringLiteral(", ") + Fmt::date(day);
}

ReportsScreen::ReportsScreen(QWidget* parent) : PageFrame(QStringLiteral("Reports"), parent) {
    setObjectName(QStringLiteral("reportsScreen"));
    // QList::value returns a default DateRangeChoice when fewer than three standard choices exist.
    m_choices = DateRangeChoice::standard();
    m_range = m_choices.value(2);
    // Two pages on the body, the no-access state and m_main. m_main holds the chips row, and
    // makeView later adds the view under it.
    auto* stack = new QStackedLayout(body());
    m_noAccess = new EmptyState(QStringLiteral("lock"), QStringLiteral("No access"),
                                QStringLiteral("Ask the owner to give you the Reports permission."));
    m_main = new QWidget;
    m_col = new QVBoxLayout(m_main);
    m_col->setContentsMargins(0, 12, 0, 0);
    m_col->setSpacing(8);
    // A chip pick goes through _setRange, the same path code uses to change the range.
    m_chips = new RangeChips(m_range, m_choices, [this](const DateRangeChoice& c) { _setRange(c); });
    auto* chipsBox = new QWidget;
    auto* chipsRow = new QHBoxLayout(chipsBox);
    chipsRow->setContentsMargins(12, 0, 12, 0);
    chipsRow->addWidget(m_chips);
    m_col->addWidget(chipsBox);
    stack->addWidget(m_noAccess);
    stack->addWidget(m_main);
    // Permission is checked here and again in _setRange. Without it no view is made, so no summary
    // request is sent.
    if (allowed()) {
        stack->setCurrentWidget(m_main);
        makeView();
    } else {
        stack->setCurrentWidget(m_noAccess);  // nothing is asked of the store
    }
    // Width changes reuse sync, which may rebuild the tiles or move the card pair.
    onWideChanged(this, [this](bool) { sync(); });
    // A change anywhere reloads the figures quietly: they stay on screen until the new answer.
    onDataChanged(this, [this] {
        if (m_view && m_view->started()) startDetached(m_view->reload(false));
    });
    retranslate();
}

bool ReportsScreen::allowed() const { return Session::instance().can(perm::reports()); }

// The 24 taken off matches the 12 left and 12 right margins of the scroll column built in
// makeView. Example: body 800 with a larger cap gives 776, so 3 tiles per row.
double ReportsScreen::contentWidth() const {
    // The list spans the page's body; its scroll bar overlays the content.
    const int avail = body()->width();
    return double(std::min(Constrained::maxFor(this), avail) - 24);
}

void ReportsScreen::_setRange(const DateRangeChoice& choice) {
    m_range = choice;
    // The chips are set as well, so a range set from code shows as selected. Without permission
    // the range is stored but no view is made.
    m_chips->setValue(choice);
    if (allowed()) makeView();
}

// A new range is a new view: its spinner, its own request, and new rush hours and dead stock cards.
void ReportsScreen::makeView() {
    // The old view is hidden at once and deleted once control returns to the event loop.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // Every pointer into the old view's content is cleared, so the accessors return null until the
    // new answer is built.
    m_figures = nullptr;
    m_pair = nullptr;
    m_rush = nullptr;
    m_dead = nullptr;
    m_chart = nullptr;
    m_best = nullptr;
    m_moneyIn = nullptr;
    m_topRows = nullptr;
    m_dayRows = nullptr;
    m_statement = nullptr;
    m_noSales = nullptr;
    m_salesTiles.clear();
    m_stockTiles.clear();

    // The figures in the kit's capped column; a pull reloads them quietly, as a data change does.
    ScrollColumn* column = scrollColumn(0, QMargins(12, 4, 12, 24), [this] {
        if (m_view) startDetached(m_view->reload(false));
    });
    column->widget()->setObjectName(QStringLiteral("reportsContent"));
    m_scroll = column;
    m_scrollCol = column->column();
    m_scrollCol->setSpacing(0);

    const QString from = m_range.fromYmd();
    const QString to = m_range.toYmd();
    m_rush = new RushHoursCard(from, to);
    // The name carries the range as "peak|" then from, "|" and to.
    m_rush->setObjectName(QStringLiteral("peak|") + from + QLatin1Char('|') + to);
    m_dead = new DeadStockCard;
    m_pair = new QWidget;
    auto* pairGrid = new QGridLayout(m_pair);
    pairGrid->setContentsMargins(0, 16, 0, 0);
    pairGrid->setSpacing(12);
    // _build later inserts the figures at index 0, above this zero stretch and the pair. The
    // stretch of 1 after the pair sends spare height to the bottom.
    m_scrollCol->addStretch(0);
    m_scrollCol->addWidget(m_pair);
    m_scrollCol->addStretch(1);

    // The request captures from and to by value, so a reload asks for the same range even if
    // m_range changes later.
    m_view = new AsyncView<Json>(
        [from, to] {
            return ApiClient::instance().get(QStringLiteral("/reports/summary"),
                                             {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
        },
        m_scroll, [this](const Json& answer) { _build(answer); });
    // A stretch of 1 gives the view all the height below the chips.
    m_col->addWidget(m_view, 1);
    // This stays false until sync first places the new pair, so the next sync always lays it out.
    m_pairLaid = false;
}

// Runs for each answer, on retranslate, and from sync when the per-row count changes, rebuilding
// every figure from scratch each time.
void ReportsScreen::_build(const Json& raw) {
    const Json answer = asMap(raw);
    const QString currency = Session::instance().currency();
    const bool cost = Session::instance().seeCost();
    const double w = contentWidth();
    m_perRow = tilesPerRow(w);
    // Saved before the old figures are deleted and restored after the new ones are inserted, so a
    // rebuild does not jump the page.
    const int scrollAt = m_scroll->verticalScrollBar()->value();

    // The old figures are deleted at once, which deletes their child widgets. The pointers to
    // those widgets are set again below.
    if (m_figures) {
        m_scrollCol->removeWidget(m_figures);
        delete m_figures;
    }
    m_figures = new QWidget;
    auto* col = new QVBoxLayout(m_figures);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Marked untranslated because rangeLine already returns translated text.
    auto* range = new KitText(QString(), TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    range->setTranslated(false);
    range->setText(rangeLine(m_range));
    col->addWidget(range);
    col->addSpacing(10);

    // Tiles fill rows left to right. Example: 6 tiles at 4 per row put tiles 0 to 3 in row 0 and
    // tiles 4 and 5 in row 1, columns 0 and 1. Equal column stretches keep a short last row's
    // tiles the same width as the rest.
    const auto tiles = [&](const QList<Tile>& list) {
        auto* box = new QWidget;
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        for (int i = 0; i < list.size(); ++i) {
            const Tile& t = list[i];
            auto* tile = new KpiTile(t.label, QString(), QString(), std::nullopt, t.icon, t.tone);
            tile->setValue(t.value);
            // Notes are built with tr already, so the sub text must not translate them again.
            tile->subText()->setTranslated(false);
            tile->setSub(t.note);
            grid->addWidget(tile, i / m_perRow, i % m_perRow);
        }
        for (int c = 0; c < m_perRow; ++c) grid->setColumnStretch(c, 1);
        return box;
    };
    m_salesTiles = salesTiles(answer, cost, currency);
    col->addWidget(tiles(m_salesTiles));

    const Json byDay = asList(answer.value("by_day", Json()));
    if (!byDay.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Sales by day")));
        QStringList labels;
        QList<double> values;
        // The chart keeps only the last 31 days. Example: 45 days gives from = 14, so indices 14
        // to 44 make 31 bars. Each label is only the first space-separated part of the formatted
        // date.
        const size_t from = byDay.size() > 31 ? byDay.size() - 31 : 0;
        for (size_t i = from; i < byDay.size(); ++i) {
            labels << Fmt::date(asStr(byDay[i].value("day", Json()))).section(QLatin1Char(' '), 0, 0);
            values << asDouble(byDay[i].value("total", Json()));
        }
        m_chartBars = int(values.size());
        m_chart = new SalesChart(labels, values, 190, currency);
        col->addWidget(reports_screen::carded(m_chart));
    } else {
        m_chart = nullptr;
        m_chartBars = 0;
    }

    m_statement = nullptr;
    // The statement button exists only with the accounts permission; otherwise statementButton()
    // stays null.
    if (Session::instance().can(perm::accounts())) {
        col->addSpacing(12);
        m_statement = new KitButton(QStringLiteral("Full profit and loss statement"), QStringLiteral("trending_up"),
                                    [](const QWidget* c) { return outlinedButtonStyle(c); });
        // The press handler holds a QPointer, so a press after the screen is gone does nothing.
        QPointer<ReportsScreen> self(this);
        m_statement->setOnPressed([self] {
            if (self) startDetached(self->openStatements());
        });
        auto* row = new QHBoxLayout;
        row->addWidget(m_statement);
        row->addStretch(1);
        col->addLayout(row);
    }

    // m_top keeps the full list for the Top products painter, which reads it at paint time. The
    // bar list takes at most the first 8 items.
    const Json top = asList(answer.value("top_medicines", Json()));
    m_top = top;
    m_best = nullptr;
    m_topRows = nullptr;
    if (!top.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Best selling products")));
        QList<BarItem> items;
        for (size_t i = 0; i < top.size() && i < 8; ++i)
            items << BarItem{asStr(top[i].value("name", Json())), asDouble(top[i].value("revenue", Json())),
                             Fmt::qty(top[i].value("qty", Json(0))) + kasro::tr(QStringLiteral(" sold"))};
        m_best = new BarList(items, currency);
        col->addWidget(reports_screen::carded(m_best));
    }

    const Json moneyIn = asList(answer.value("money_in", Json()));
    m_moneyIn = nullptr;
    if (!moneyIn.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Money received")));
        QList<BarItem> items;
        // The Total row is the sum of these amounts, not a figure read from the answer.
        double sum = 0;
        for (const Json& e : moneyIn) {
            const double amount = asDouble(e.value("amount", Json()));
            sum += amount;
            items << BarItem{payMethodLabel(e.value("method", Json())), amount,
                             reports_screen::whole(e.value("count", Json())) + kasro::tr(QStringLiteral(" bills"))};
        }
        auto* box = new QWidget;
        auto* bcol = new QVBoxLayout(box);
        bcol->setContentsMargins(0, 0, 0, 0);
        m_moneyIn = new BarList(items, currency, &AppColors::amber500);
        bcol->addWidget(m_moneyIn);
        bcol->addWidget(new ThinRule(9));
        bcol->addWidget(new ThinRule(3));
        bcol->addWidget(new InfoRow(QStringLiteral("Total"), Fmt::money(sum, currency), true, &AppColors::teal800));
        col->addWidget(reports_screen::carded(box));
    }

    {
        col->addWidget(reports_screen::section(QStringLiteral("Purchases")));
        const Json pur = asMap(answer.value("purchases", Json()));
        auto* box = new QWidget;
        auto* bcol = new QVBoxLayout(box);
        bcol->setContentsMargins(0, 0, 0, 0);
        bcol->setSpacing(6);
        auto* count = new InfoRow(QString(), Fmt::money(pur.value("total", Json(0)), currency));
        // The label is set from a template, with the purchase count filling {n}.
        count->labelText()->setText(QStringLiteral("Purchases ({n})"), Json{{"n", asInt(pur.value("count", Json()))}});
        bcol->addWidget(count);
        bcol->addWidget(new InfoRow(QStringLiteral("Paid at purchase"),
                                    Fmt::money(pur.value("paid_at_purchase", Json(0)), currency)));
        // supplier_paid is read from the top level of the answer, not from "purchases".
        bcol->addWidget(new InfoRow(QStringLiteral("All paid to suppliers"),
                                    Fmt::money(answer.value("supplier_paid", Json(0)), currency), true));
        col->addWidget(reports_screen::carded(box));
    }

    const Json cats = asList(answer.value("categories", Json()));
    if (!cats.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Sales by category")));
        QList<BarItem> items;
        for (const Json& c : cats) {
            // A blank or whitespace-only category is shown as "No category".
            const QString name = asStr(c.value("category", Json())).trimmed();
            QString note = Fmt::qty(c.value("qty", Json(0)));
            if (cost)
                note +=
                    kasro::tr(QStringLiteral(" sold, profit ")) + Fmt::moneyWhole(c.value("profit", Json(0)), currency);
            else
                note += kasro::tr(QStringLiteral(" sold"));
            items << BarItem{name.isEmpty() ? kasro::tr(QStringLiteral("No category")) : name,
                             asDouble(c.value("revenue", Json())), note};
        }
        col->addWidget(reports_screen::carded(new BarList(items, currency)));
    }

    if (!top.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Top products")));
        m_topRows = reports_screen::fittedList(QStringLiteral("topProducts"));
        // The painter reads m_top and the session currency when it paints, and skips an index
        // outside m_top. The first three rows get a teal badge with a white rank, and every row
        // except the first gets a line along its top.
        m_topRows->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState&) {
            if (i < 0 || size_t(i) >= m_top.size()) return;
            const Json& row = m_top[size_t(i)];
            const QString cur = Session::instance().currency();
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            if (i > 0) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), AppColors::line());
            const QRectF badge(r.left(), r.center().y() - 14, 28, 28);
            QPainterPath circle;
            circle.addEllipse(badge);
            p.fillPath(circle, i < 3 ? AppColors::teal700() : AppColors::lineSoft());
            p.setFont(uiFont(12, 700));
            p.setPen(i < 3 ? QColor(Qt::white) : AppColors::muted());
            p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
            QString sub = Fmt::levelsQty(row.value("qty", Json(0)), Fmt::levelsOf(row));
            if (Session::instance().seeCost())
                sub += kasro::tr(QStringLiteral(" sold, profit ")) + cur + QLatin1Char(' ') +
                       Fmt::number(asDouble(row.value("profit", Json())), 0);
            else
                sub += kasro::tr(QStringLiteral(" sold"));
            reports_screen::paintRowText(
                p, r, asStr(row.value("name", Json())), sub,
                cur + QLatin1Char(' ') + Fmt::number(asDouble(row.value("revenue", Json())), 0), r.left() + 40);
            p.restore();
        });
        m_topRows->setContent({}, int(top.size()), {});
        col->addWidget(reports_screen::carded(m_topRows));
    }

    // m_days keeps every day, but the list shows at most 62 rows from the start. Example: 70 days
    // show rows 0 to 61, while the chart above shows the last 31.
    m_days = byDay;
    m_dayRows = nullptr;
    if (!byDay.empty()) {
        col->addWidget(reports_screen::section(QStringLiteral("Day by day")));
        m_dayRows = reports_screen::fittedList(QStringLiteral("dayByDay"));
        m_dayRows->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState&) {
            if (i < 0 || size_t(i) >= m_days.size()) return;
            const Json& row = m_days[size_t(i)];
            p.save();
            if (i > 0) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), AppColors::line());
            const qint64 n = asInt(row.value("count", Json()));
            reports_screen::paintRowText(
                p, r, dayTitle(asStr(row.value("day", Json()))),
                QString::number(n) + kasro::tr(n == 1 ? QStringLiteral(" bill") : QStringLiteral(" bills")),
                Session::instance().currency() + QLatin1Char(' ') + Fmt::number(asDouble(row.value("total", Json()))),
                r.left());
            p.restore();
        });
        m_dayRows->setContent({}, int(std::min<size_t>(byDay.size(), 62)), {});
        col->addWidget(reports_screen::carded(m_dayRows));
    }

    col->addWidget(reports_screen::section(QStringLiteral("Stock now")));
    m_stockTiles = stockTiles(answer, cost, currency);
    col->addWidget(tiles(m_stockTiles));

    m_noSales = nullptr;
    // Shown when the totals' invoice count is 0, below all the figures.
    if (asInt(reports_screen::totalsOf(answer).value("invoices", Json())) == 0) {
        col->addSpacing(24);
        m_noSales = new EmptyState(QStringLiteral("bar_chart"), QStringLiteral("No sales in these dates"));
        col->addWidget(m_noSales);
    }
    m_scrollCol->insertWidget(0, m_figures);
    // m_perRow was just set from the same width, so sync does not call _build again here; it only
    // places the card pair.
    sync();
    m_scroll->verticalScrollBar()->setValue(scrollAt);
}

void ReportsScreen::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    // Resizes go through sync, so the layout changes only when a width step is crossed.
    sync();
}

void ReportsScreen::retranslate() {
    // Rebuilds from the last answer so texts built with tr pick up the new language. Before any
    // answer there is nothing to rebuild.
    if (m_view && m_view->data()) _build(*m_view->data());
}

// Lays the width-bound parts out again when the content width crosses a step.
void ReportsScreen::sync() {
    // Before makeView there is no view or pair to lay out.
    if (!m_view || !m_pair) return;
    const double w = contentWidth();
    // A rebuild returns here because _build calls sync again, and that call places the pair.
    if (m_view->data() && tilesPerRow(w) != m_perRow) {
        _build(*m_view->data());
        return;
    }
    const bool side = w >= 900;
    // The pair is re-laid only on its first sync or when the 900 step is crossed. Example: at 950
    // both cards share row 0, top-aligned in equal columns; at 850 rush hours takes row 0 and dead
    // stock row 1.
    if (m_pairLaid && side == m_sideBySide) return;
    m_pairLaid = true;
    m_sideBySide = side;
    auto* grid = static_cast<QGridLayout*>(m_pair->layout());
    grid->removeWidget(m_rush);
    grid->removeWidget(m_dead);
    // Column 1's stretch is reset so a stacked layout does not keep stretching an empty second
    // column.
    grid->setColumnStretch(1, 0);
    if (side) {
        grid->addWidget(m_rush, 0, 0, Qt::AlignTop);
        grid->addWidget(m_dead, 0, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    } else {
        grid->addWidget(m_rush, 0, 0);
        grid->addWidget(m_dead, 1, 0);
        grid->setColumnStretch(0, 1);
    }
}

QCoro::Task<> ReportsScreen::openStatements() {
    // Opens the accounts statements screen and waits for it to finish; its result is not used.
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("accounts.statements"));
    co_await std::move(opening);
}

}  // namespace kasro
