// The Reports page: its tiles and sections for the answers it may get, who may see what, the range
// and the reloads, over the real store where the store matters.
#include "../sales/documents_fixture.h"
#include "screens/reports/report_cards.h"
#include "screens/reports/reports_screen.h"
#include "widgets/charts.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// The owner account; the test that uses it expects every cost tile and the statement button to
// show.
constexpr const char* kOwner = R"({"role":"owner","name":"Asad"})";
// A cashier holding the reports and sales rights only. The tests expect this account to see no
// cost figures and no statement button.
constexpr const char* kNoCost = R"({"role":"cashier","name":"Sana","perms":["reports","sales"]})";

class ReportsTest : public DocumentsTest {
protected:
    // The window is resized and settled before the screen is made, so the screen's first layout
    // already sees the test's width.
    ReportsScreen* show(int width = 1280) {
        window->window->resize(width, 800);
        settle();
        auto* screen = new ReportsScreen;
        window->add(screen);
        loaded(screen);
        return screen;
    }
    static void loaded(ReportsScreen* s) {
        ASSERT_TRUE(until([&] { return s->view() && s->view()->showing() == AsyncViewBase::Showing::Content; }));
    }
    static QStringList labels(const QList<ReportsScreen::Tile>& tiles) {
        QStringList out;
        for (const auto& t : tiles) out << t.label;
        return out;
    }
    // Consecutive days from 1 January 2025. The count cycles 1, 2, 3 and each day's total is 100.
    static Json days(int n) {
        Json out = Json::array();
        for (int i = 0; i < n; ++i)
            out.push_back(
                Json{{"day", toStd(Fmt::ymd(QDate(2025, 1, 1).addDays(i)))}, {"count", 1 + i % 3}, {"total", 100}});
        return out;
    }
    // Revenue falls by one per product, so the expected order of products is fixed.
    static Json products(int n) {
        Json out = Json::array();
        for (int i = 0; i < n; ++i)
            out.push_back(Json{{"name", toStd("Product " + QString::number(i))}, {"qty", 2}, {"revenue", 1000 - i}});
        return out;
    }
};

TEST_F(ReportsTest, TilesPerRowFollowTheContentWidth) {
    // The cases put the breakpoints at 1000 for four tiles per row and 640 for three. Any width
    // below 640 gives two.
    for (const auto& [w, n] : std::vector<std::pair<double, int>>{{1000, 4}, {999, 3}, {640, 3}, {639, 2}, {300, 2}}) {
        EXPECT_EQ(ReportsScreen::tilesPerRow(w), n) << w;
    }
    auto* s = show(1280);
    EXPECT_EQ(s->shownTilesPerRow(), ReportsScreen::tilesPerRow(s->contentWidth()));
    EXPECT_TRUE(s->cardsSideBySide());
    // At 600 pixels wide the tiles drop to two per row and the cards stack instead of sitting side
    // by side.
    window->window->resize(600, 900);
    settle();
    EXPECT_EQ(s->shownTilesPerRow(), 2);
    EXPECT_FALSE(s->cardsSideBySide());
    // A narrow window wider than the narrow cap: the figures keep to the capped column.
    window->window->resize(880, 900);
    settle();
    QWidget* content = s->findChild<QWidget*>(QStringLiteral("reportsContent"));
    ASSERT_TRUE(content);
    auto* column = content->findChild<Constrained*>();
    ASSERT_TRUE(column);
    // At 880 pixels the content sits in a Constrained column. Its child is held to
    // kNarrowContentCap and so is narrower than the column.
    EXPECT_LE(column->child()->width(), kNarrowContentCap);
    EXPECT_LT(column->child()->width(), column->width());
}

TEST_F(ReportsTest, CostFiguresShowOnlyToThoseWhoMaySeeCost) {
    const Json answer = Json::parse(R"({"totals":{"invoices":3,"revenue":900,"profit":-0.5,"margin":null,"cogs":900.5},
        "stock":{"stock_value":5000,"medicines":12,"retail_value":8000,"batches":20,"low":2,"out":1,
                 "expired_value":300,"expired_batches":2}})");
    // With profit -0.5 and a null margin, the Profit tile reads "No sales" in the bad tone even
    // though there are 3 invoices.
    const auto withCost = ReportsScreen::salesTiles(answer, true, "Rs");
    EXPECT_EQ(labels(withCost), QStringList({"Sales", "Profit", "Cost of goods", "Average bill", "Discounts", "Tax"}));
    EXPECT_EQ(withCost[0].note, "3 bills");
    EXPECT_EQ(withCost[1].note, "No sales");
    EXPECT_EQ(withCost[1].tone, Tone::bad);
    // Without the cost right the Profit and Cost of goods tiles drop out, leaving 4 tiles.
    EXPECT_EQ(labels(ReportsScreen::salesTiles(answer, false, "Rs")),
              QStringList({"Sales", "Average bill", "Discounts", "Tax"}));
    const auto stock = ReportsScreen::stockTiles(answer, true, "Rs");
    EXPECT_EQ(labels(stock), QStringList({"Stock at cost", "Retail value", "Low stock", "Expired"}));
    EXPECT_EQ(stock[3].note, "2 batches");
    EXPECT_EQ(stock[3].tone, Tone::bad);
    // Without cost, Stock at cost drops out, and the Expired tile shows the batch count as its
    // value with the bare note "batches". With cost, its note reads "2 batches".
    const auto stockNoCost = ReportsScreen::stockTiles(answer, false, "Rs");
    EXPECT_EQ(labels(stockNoCost), QStringList({"Retail value", "Low stock", "Expired"}));
    EXPECT_EQ(stockNoCost[2].value, "2");
    EXPECT_EQ(stockNoCost[2].note, "batches");

    struct ProfitCase {
        const char* totals;
        Tone tone;
        const char* note;
    };
    // Zero and positive profits take the warn tone, and a negative profit takes bad. The margin is
    // shown with one decimal, so 12.345 reads as 12.3%.
    for (const ProfitCase& c : std::vector<ProfitCase>{{R"({"profit":0,"margin":0})", Tone::warn, "0.0% margin"},
                                                       {R"({"profit":12,"margin":12.345})", Tone::warn, "12.3% margin"},
                                                       {R"({"profit":-0.5,"margin":-1})", Tone::bad, "-1.0% margin"}}) {
        SCOPED_TRACE(c.totals);
        const auto t = ReportsScreen::salesTiles(Json{{"totals", Json::parse(c.totals)}}, true, "Rs");
        EXPECT_EQ(t[1].tone, c.tone);
        EXPECT_EQ(t[1].note, c.note);
    }
}

TEST_F(ReportsTest, ListsAndChartsKeepTheirLimits) {
    auto* s = show(1280);
    struct Case {
        int days;
        int top;
        int bars;
        int dayRows;
        int best;
    };
    // In these cases the chart stops at 31 bars, the day list at 62 rows and the best-selling list
    // at 8 items. The top list shows every product: 11 products give 8 best-selling items but 11
    // top rows.
    for (const Case& c : std::vector<Case>{{45, 11, 31, 45, 8}, {80, 3, 31, 62, 3}, {20, 8, 20, 20, 8}}) {
        SCOPED_TRACE(c.days);
        // The guard checks that a rebuild on the same screen never deletes the screen itself.
        QPointer<ReportsScreen> guard(s);
        s->_build(
            Json{{"totals", Json{{"invoices", 5}}}, {"by_day", days(c.days)}, {"top_medicines", products(c.top)}});
        ASSERT_FALSE(guard.isNull());
        EXPECT_EQ(s->chartBars(), c.bars);
        ASSERT_NE(s->dayRows(), nullptr);
        EXPECT_EQ(s->dayRows()->rowModel()->rows(), c.dayRows);
        ASSERT_NE(s->bestSelling(), nullptr);
        EXPECT_EQ(s->bestSelling()->items().size(), c.best);
        EXPECT_EQ(s->topRows()->rowModel()->rows(), c.top);
        EXPECT_EQ(s->noSales(), nullptr);
    }
    // A range without sales keeps only the sections that do not depend on them.
    s->_build(Json::array());
    EXPECT_EQ(s->chart(), nullptr);
    EXPECT_EQ(s->dayRows(), nullptr);
    EXPECT_EQ(s->bestSelling(), nullptr);
    EXPECT_EQ(s->moneyIn(), nullptr);
    ASSERT_NE(s->noSales(), nullptr);
    EXPECT_EQ(s->shownSalesTiles()[0].note, "0 bills");
    EXPECT_EQ(ReportsScreen::dayTitle("2025-03-03"), "Mon, 03 Mar 2025");
}

TEST_F(ReportsTest, WithoutTheReportsRightThePageAsksNothing) {
    // Holding sales but not reports, the account gets the no-access message, and no view is made,
    // so nothing is requested.
    signInAs(R"({"role":"cashier","name":"Sana","perms":["sales"]})");
    auto* s = new ReportsScreen;
    window->add(s);
    settle();
    EXPECT_TRUE(s->noAccess()->isVisibleTo(window->window));
    EXPECT_EQ(s->noAccess()->titleLabel()->shownText(), "No access");
    EXPECT_EQ(s->noAccess()->messageLabel()->shownText(), "Ask the owner to give you the Reports permission.");
    EXPECT_EQ(s->view(), nullptr);
}

TEST_F(ReportsTest, TheStoreFiguresReloadOnADataChangeAndANewRangeStartsAfresh) {
    signInAs(kNoCost);
    const Json tea = stocked("Tea", 100, 10);
    // Two Tea at 100, paid 200 in cash, which gives Rs 200 in sales and one money-in item.
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 2)})}, {"paid", 200}, {"method", "cash"}}));
    auto* s = show(1280);
    EXPECT_EQ(s->range().label, "This month");
    EXPECT_EQ(s->shownSalesTiles().size(), 4);
    EXPECT_EQ(s->shownStockTiles().size(), 3);
    EXPECT_EQ(s->shownSalesTiles()[0].value, "Rs 200");
    EXPECT_EQ(s->statementButton(), nullptr);  // no accounts right
    ASSERT_NE(s->moneyIn(), nullptr);
    EXPECT_EQ(s->moneyIn()->items().size(), 1);

    // A sale elsewhere: the figures change without the spinner.
    bool spinner = false;
    // Any state change records whether the view passed through Loading. This shows the reload
    // after a data change happens without the spinner.
    QObject::connect(s->view(), &AsyncViewBase::stateChanged, s,
                     [&] { spinner = spinner || s->view()->showing() == AsyncViewBase::Showing::Loading; });
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 1)})}, {"paid", 100}, {"method", "cash"}}));
    ASSERT_TRUE(until([&] { return !s->view()->loading() && s->shownSalesTiles()[0].value == "Rs 300"; }));
    EXPECT_FALSE(spinner);

    // The dead stock card's choice survives reloads and goes back to 60 with a new range.
    DeadStockCard* dead = s->deadStock();
    ASSERT_NE(dead, nullptr);
    ASSERT_TRUE(until([&] { return dead->loader()->showing() == ReportLoader::Showing::Content; }));
    click(dead->chips().value(3));
    EXPECT_EQ(dead->days(), 180);
    // A new range rebuilds the cards. The dead stock card returns to its default of 60 days, even
    // though 180 was chosen before.
    s->_setRange(DateRangeChoice::allTime());
    loaded(s);
    EXPECT_EQ(s->deadStock()->days(), 60);
    EXPECT_TRUE(s->deadStock()->chips().value(1)->isChecked());
    EXPECT_EQ(s->rushHours()->objectName(), "peak||");
    EXPECT_EQ(s->shownSalesTiles()[0].value, "Rs 300");
}

TEST_F(ReportsTest, TheOwnerSeesTheStatementButtonAndAllSections) {
    signInAs(kOwner);
    const Json tea = stocked("Tea", 100, 10);
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 2)})}, {"paid", 200}, {"method", "cash"}}));
    auto* s = show(1280);
    // The owner gets all 6 sales tiles and 4 stock tiles. One sale on one day gives one bar and
    // one top product.
    EXPECT_EQ(s->shownSalesTiles().size(), 6);
    EXPECT_EQ(s->shownStockTiles().size(), 4);
    ASSERT_NE(s->statementButton(), nullptr);
    EXPECT_EQ(s->chartBars(), 1);
    EXPECT_EQ(s->topRows()->rowModel()->rows(), 1);
    EXPECT_EQ(s->noSales(), nullptr);
}

}  // namespace
}  // namespace kasro
