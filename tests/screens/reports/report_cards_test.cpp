// The report loader, the rush hours card with its bars and the dead stock card.
#include "screens/reports/report_cards.h"

#include "../sales/documents_fixture.h"
#include "support/coro.h"
#include "widgets/choice_chip.h"
#include "widgets/row_list.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// The 24 rows of the peak hours answer with bills at the given hours.
Json hours(const std::map<int, int>& bills) {
    // Each of the 24 hours gets its bill count from the map, or 0 when the hour is absent. The
    // total is bills × 150, so 3 bills at 6pm give 450, which the tooltip check below expects as
    // "Rs 450".
    Json out = Json::array();
    for (int h = 0; h < 24; ++h) {
        const auto it = bills.find(h);
        const int n = it == bills.end() ? 0 : it->second;
        out.push_back(Json{{"hour", h}, {"bills", n}, {"total", n * 150.0}});
    }
    return out;
}

// Reads the hour of each row RushFacts kept, in order, so a case can compare the whole window of
// hours at once.
QList<int> shownHours(const RushFacts& f) {
    QList<int> out;
    for (const Json& row : f.shown) out << int(asInt(row["hour"]));
    return out;
}

// The body holds a co_return, so the throw happens inside the coroutine. The loader meets the
// failure through the task it awaits, not at the call that makes the task.
QCoro::Task<Json> answerOf(Json value, bool fail) {
    if (fail) throw ApiException{QStringLiteral("The shop is closed."), QStringLiteral("closed"), 500};
    co_return value;
}

// The edges are covered: 0 reads as 12am and 12 as 12pm, not as 0am or 0pm.
TEST(ReportCards, HoursReadOnATwelveHourClock) {
    for (const auto& [h, text] : std::vector<std::pair<int, const char*>>{
             {0, "12am"}, {1, "1am"}, {9, "9am"}, {11, "11am"}, {12, "12pm"}, {13, "1pm"}, {23, "11pm"}})
        EXPECT_EQ(hourText(h), text) << h;
}

// In these cases the kept hours run from one hour before the first hour with bills to one after
// the last, cut at 0 and 23. Only midnight gives {0, 1}, and only 11pm gives {22, 23}. Ties name
// every hour with the top count, while lesser hours inside the window, such as 12 in the second
// tied case, are shown but not named.
TEST(ReportCards, TheRushHoursNameTheBusiestHoursAroundTheTradingDay) {
    struct Case {
        const char* name;
        std::map<int, int> bills;
        QList<int> shown;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"only midnight", {{0, 3}}, {0, 1}, "Busiest: 12am to 1am (3 bills)"},
        {"only the last hour", {{23, 1}}, {22, 23}, "Busiest: 11pm to 12am (1 bills)"},
        {"two tied",
         {{10, 4}, {17, 4}, {12, 1}},
         {9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         "Busiest: 10am to 11am and 5pm to 6pm (4 bills each)"},
        {"three tied",
         {{8, 2}, {12, 2}, {19, 2}},
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "Busiest: 8am to 9am, 12pm to 1pm and 7pm to 8pm (2 bills each)"},
        {"no sales", {}, {}, "No sales in this period"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with an empty map still sends all 24 rows, each with 0 bills. The no-sales result
        // therefore comes from the counts, not from a missing list.
        const RushFacts f = RushFacts::of(hours(c.bills));
        EXPECT_EQ(shownHours(f), c.shown);
        EXPECT_EQ(busiestText(f.busiest, f.top), c.text);
    }
    // Anything but a list reads as no sales.
    EXPECT_TRUE(RushFacts::of(Json{{"hour", 3}}).shown.empty());
}

TEST(ReportCards, HourBarsScaleToTheBusiestHour) {
    // Bills at 9 and 18 keep hours 8 through 19: one hour either side of the busy span.
    const RushFacts f = RushFacts::of(hours({{9, 1}, {18, 3}}));
    ASSERT_EQ(f.shown.size(), 12u);  // 8 to 19
    // The second argument is the first entry of busiest, or -1 when busiest is empty. The third
    // argument carries every entry of busiest.
    HourBars bars(f.shown, f.busiest.value(0, -1), {f.busiest.begin(), f.busiest.end()});
    EXPECT_EQ(bars.hourAt(0), 8);
    EXPECT_DOUBLE_EQ(bars.barHeight(0), 2);  // no bills: the smallest bar
    // The expected heights fit kTallest × bills ÷ top count with a floor of 2. Index 1 is hour 9
    // with 1 of 3 bills, giving 38, and the second case shows kTallest is 114.
    EXPECT_DOUBLE_EQ(bars.barHeight(1), 38);
    EXPECT_DOUBLE_EQ(bars.barHeight(10), HourBars::kTallest);
    EXPECT_FALSE(bars.strong(1));
    EXPECT_TRUE(bars.strong(10));
    // With 12 bars the step changes between 360 and 359 pixels, which is 30 pixels per bar.
    EXPECT_EQ(bars.labelStep(360), 1);
    EXPECT_EQ(bars.labelStep(359), 2);
    EXPECT_EQ(bars.tooltipAt(10), "6pm: 3 bills, Rs 450");

    // With 1 bill as the top count every bar with a bill is as tall as a bar gets.
    const RushFacts ones = RushFacts::of(hours({{10, 1}, {14, 1}}));
    // Bills at 10 and 14 keep hours 9 through 15, so index 1 is hour 10 and index 5 is hour 14.
    HourBars low(ones.shown, ones.busiest.value(0, -1), {ones.busiest.begin(), ones.busiest.end()});
    EXPECT_DOUBLE_EQ(low.barHeight(1), 114);
    EXPECT_DOUBLE_EQ(low.barHeight(5), 114);
    EXPECT_TRUE(low.strong(1) && low.strong(5));
}

TEST_F(DocumentsTest, TheRushHoursCardDrawsNoChartWithoutSales) {
    auto* card = new RushHoursCard(QString(), QString());
    window->add(card);
    // _apply takes the answer directly without a load. One busy hour at 14 keeps 13, 14 and 15,
    // hence 3 slots.
    card->_apply(hours({{14, 2}}));
    ASSERT_NE(card->bars(), nullptr);
    EXPECT_EQ(card->bars()->slots(), 3);
    EXPECT_EQ(card->busiestLine()->shownText(), "Busiest: 2pm to 3pm (2 bills)");
    // An object is not a list, so it reads as no sales, and the chart widget is removed rather
    // than left empty.
    card->_apply(Json::object());
    EXPECT_EQ(card->bars(), nullptr);
    EXPECT_EQ(card->busiestLine()->shownText(), "No sales in this period");
    // The store's own answer: the fixed clock's hour.
    const Json tea = stocked("Tea", 100, 10);
    // One sale at the fixture's fixed clock makes 9am the only busy hour in the store's own
    // answer.
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 1)})}}));
    auto* live = new RushHoursCard(QString(), QString());
    window->add(live);
    ASSERT_TRUE(until([&] { return live->loader()->showing() == ReportLoader::Showing::Content; }));
    EXPECT_EQ(live->busiestLine()->shownText(), "Busiest: 9am to 10am (1 bills)");
}

TEST_F(DocumentsTest, TheReportLoaderKeepsItsAnswerAndDropsOvertakenOnes) {
    // The pair holds the answer and a fail flag. Each factory lambda captures the shared pointer,
    // so changes made later reach the next load.
    auto state = std::make_shared<std::pair<Json, bool>>(Json{{"n", 1}}, false);
    Json shown;
    auto* content = new QWidget;
    auto* loader = new ReportLoader([state] { return answerOf(state->first, state->second); }, content,
                                    [&shown](const Json& a) { shown = a; });
    // Before the loader is added to the window it shows the spinner.
    EXPECT_EQ(loader->showing(), ReportLoader::Showing::Spinner);
    window->add(loader);
    ASSERT_TRUE(until([&] { return loader->showing() == ReportLoader::Showing::Content; }));
    EXPECT_EQ(shown, (Json{{"n", 1}}));

    // A failed reload keeps the answer on screen.
    state->second = true;
    // runTask drives the reload to its end, so the checks below see its outcome.
    test::runTask(loader->load());
    EXPECT_EQ(loader->showing(), ReportLoader::Showing::Content);
    EXPECT_EQ(loader->error(), std::optional<QString>("The shop is closed."));

    // Without an answer the failure shows with "Retry", which loads again.
    loader->restart([state] { return answerOf(state->first, state->second); });
    ASSERT_TRUE(until([&] { return loader->showing() == ReportLoader::Showing::Error; }));
    EXPECT_EQ(loader->errorText()->shownText(), "The shop is closed.");
    EXPECT_EQ(loader->retryButton()->shownLabel(), "Retry");
    state->second = false;
    state->first = Json{{"n", 2}};
    click(loader->retryButton());
    ASSERT_TRUE(until([&] { return loader->showing() == ReportLoader::Showing::Content; }));
    EXPECT_EQ(shown, (Json{{"n", 2}}));

    // A load overtaken by a new key is dropped: the worker answers both in order, only the newer counts.
    {
        // The hold keeps the worker busy for this block, so both restarted requests queue behind
        // it and stay in flight.
        test::WorkerHold hold;
        loader->restart([] { return ApiClient::instance().get(QStringLiteral("/categories")); });
        loader->restart([] {
            return ApiClient::instance().get(QStringLiteral("/reports/dead-stock"), {{QStringLiteral("days"), "90"}});
        });
        EXPECT_EQ(loader->showing(), ReportLoader::Showing::Spinner);
    }
    ASSERT_TRUE(until([&] { return loader->showing() == ReportLoader::Showing::Content; }));
    // settle lets any late answer land, so the check sees the final state rather than a moment
    // before the older answer could arrive.
    settle();
    EXPECT_EQ(asInt(shown.value("days", Json())), 90);
}

TEST_F(DocumentsTest, TheDeadStockCardChoosesItsDaysAndHidesCostFromWhoMayNotSeeIt) {
    stocked("Idle soap", 100, 4);
    auto* card = new DeadStockCard;
    window->add(card);
    ASSERT_TRUE(until([&] { return card->loader()->showing() == ReportLoader::Showing::Content; }));
    // The card starts at 60 days, which is chip index 1.
    EXPECT_EQ(card->days(), 60);
    EXPECT_TRUE(card->chips()[1]->isChecked());
    ASSERT_EQ(card->rows().size(), 1u);
    EXPECT_EQ(asInt(card->loader()->data()->value("days", Json())), 60);
    EXPECT_EQ(card->summaryLine()->shownText(), "1 products in stock have not sold for 60 days, Rs 200");
    EXPECT_EQ(DeadStockCard::detailOf(card->rows()[0]), "Never sold");
    EXPECT_FALSE(card->list()->isHidden());

    // The chips act as one choice: picking index 3 sets 180 days and unchecks index 1, and the
    // card loads again with the new days.
    click(card->chips()[3]);
    EXPECT_EQ(card->days(), 180);
    EXPECT_TRUE(card->chips()[3]->isChecked());
    EXPECT_FALSE(card->chips()[1]->isChecked());
    ASSERT_TRUE(until([&] { return card->loader()->showing() == ReportLoader::Showing::Content; }));
    EXPECT_EQ(asInt(card->loader()->data()->value("days", Json())), 180);

    struct Case {
        const char* row;
        const char* detail;
    };
    // A category is joined to "Last sold" and the date as day and short month. An empty category
    // with a null or empty last sale, or a missing category, gives "Never sold".
    for (const Case& c :
         std::vector<Case>{{R"({"category":"Soap","last_sale":"2025-03-05"})", "Soap, Last sold 05 Mar"},
                           {R"({"category":"","last_sale":null})", "Never sold"},
                           {R"({"last_sale":""})", "Never sold"}})
        EXPECT_EQ(DeadStockCard::detailOf(Json::parse(c.row)), c.detail) << c.row;
    // The answer's own days of 30 win over the 60 passed in. The money sums the numeric values:
    // 120.4 rounds to 120 and "x" adds nothing, yet both rows count as products.
    const Json answer = Json::parse(R"({"days":30,"rows":[{"name":"A","value":120.4},{"name":"B","value":"x"}]})");
    EXPECT_EQ(DeadStockCard::summaryOf(answer, 60, true, "Rs"),
              "2 products in stock have not sold for 30 days, Rs 120");
    EXPECT_EQ(DeadStockCard::summaryOf(answer, 60, false, "Rs"), "2 products in stock have not sold for 30 days");
    // An answer that is not an object counts as no dead stock and uses the days passed in.
    EXPECT_EQ(DeadStockCard::summaryOf(Json::array(), 90, true, "Rs"),
              "Every product in stock has sold in the last 90 days");

    // An empty answer hides the list and its divider.
    card->_apply(Json::object());
    EXPECT_TRUE(card->list()->isHidden());
    EXPECT_TRUE(card->divider()->isHidden());
}

}  // namespace
}  // namespace kasro
