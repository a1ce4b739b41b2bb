// The home tab's dashboard: its rules, both layouts for each set of rights, the alert box, the period
// switch, lenient reading, and the two shell items it closes; pictures in build/gallery/dashboard-*.png.
#include <QCoroSignal>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QWidgetAction>

#include "core/fmt.h"
#include "screens/home/dashboard_screen.h"
#include "screens/home/stock_alert_box.h"
#include "screens/shell/desktop_header.h"
#include "screens/shell/shell_fixture.h"
#include "screens/stock/inventory_screen.h"
#include "screens/stock/near_expiry_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/charts.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/seg_buttons.h"
#include "widgets/web_table.h"

namespace kasro::test {
namespace dashboard_tests {

// What the fake data path answers (a 30-day answer of its own when given), and the days each load asked for.
Json g_answer = Json::object();
// While null, a 30-day load is answered with g_answer like any other.
Json g_answer30;
// Each load appends its days, so tests can check exactly which periods were fetched and in what
// order.
QList<int> g_sent;
// While set, a 30-day load is held until the gate moves.
ShellTick* g_gate = nullptr;

QCoro::Task<Json> fakeDashboard(int days) {
    // Days are recorded before any hold, so a held load is already counted.
    g_sent.append(days);
    // Only a 30-day load waits on the gate; the gate is read when the load starts, so setting
    // g_gate later holds no load already running.
    if (days == 30 && g_gate) {
        QPointer<ShellTick> gate(g_gate);
        co_await qCoro(gate.data(), &ShellTick::changed);
    }
    // The 30-day answer is used only when one was given; every other load gets g_answer.
    co_return days == 30 && !g_answer30.is_null() ? g_answer30 : g_answer;
}

class DashboardTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The globals are reset per test so answers, sent days and the gate do not carry over.
        g_answer = Json::object();
        g_answer30 = Json();
        g_sent.clear();
        g_gate = nullptr;
    }
    void TearDown() override {
        // Clearing the hook sends later tests back to the real data path.
        DashboardScreen::fetchForTests = nullptr;
        g_gate = nullptr;
        ShellTest::TearDown();
    }
    // Answers every load with `answer` from now on.
    static void answer(Json a) {
        g_answer = std::move(a);
        // Until answer() is called, the dashboard loads through its real path, as the rights tests
        // rely on.
        DashboardScreen::fetchForTests = &fakeDashboard;
    }
    static DashboardScreen* home(ShellWindow& w) {
        QWidget* page = w.shell->page(QStringLiteral("home"));
        if (auto* d = qobject_cast<DashboardScreen*>(page)) return d;
        return page ? page->findChild<DashboardScreen*>() : nullptr;
    }
    static bool loaded(DashboardScreen* d) {
        // Loaded means the view exists, is not loading, holds data and a body has been built;
        // false after 10000 ms.
        return waitUntil([&] { return d->view() && !d->view()->loading() && d->view()->hasData() && d->body(); },
                         10000);
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Every text the laid-out answer shows.
    static QStringList texts(QWidget* root) {
        QStringList out;
        for (KitText* t : root->findChildren<KitText*>())
            if (t->isVisibleTo(root)) out << t->shownText();
        return out;
    }
    static KpiTile* kpi(DashboardScreen* d, const QString& label) {
        // Matches on labelText()->text(), while stat() below matches on shownText().
        for (KpiTile* t : d->body()->findChildren<KpiTile*>())
            if (t->labelText()->text() == label) return t;
        return nullptr;
    }
    static StatTile* stat(DashboardScreen* d, const QString& label) {
        for (StatTile* t : d->body()->findChildren<StatTile*>())
            if (t->labelText()->shownText() == label) return t;
        return nullptr;
    }
    static QStringList actions(DashboardScreen* d) {
        QStringList out;
        for (KitButton* b : d->body()->findChildren<KitButton*>())
            if (b->objectName() == QLatin1String("quickAction") || b->objectName() == QLatin1String("deskAction"))
                out << b->label();
        return out;
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // Three sets of rights: one with only sales rights, one with reports, sales, medicines and
    // inventory, and one with only medicines.
    static constexpr const char* kSeller = R"({"role":"cashier","name":"Sana Ali","perms":["sales","sales.add"]})";
    static constexpr const char* kReporter =
        R"({"role":"cashier","name":"Omar","perms":["reports","sales","medicines","inventory"]})";
    static constexpr const char* kStockViewer = R"({"role":"cashier","name":"Omar","perms":["medicines"]})";

    // A shop answer with every key filled.
    static Json fullAnswer(qint64 days = 7) {
        // The series holds `days` entries ending on one fixed day with totals 100 * i; for 7 days
        // that is 0, 100, up to 600.
        Json series = Json::array();
        for (qint64 i = 0; i < days; ++i)
            series.push_back(
                Json{{"day", toStd(Fmt::ymd(QDate(2026, 12, 15).addDays(i - days + 1)))}, {"total", 100 * i}});
        // Previous revenue and average bill are 0 while previous profit is 1000, so only profit
        // has a change to show.
        return Json{{"today_sales", 1625.5},
                    {"today_invoices", 1},
                    {"period",
                     Json{{"revenue", 5000}, {"invoices", 1}, {"profit", 2075}, {"avg_bill", 5000}, {"margin", 41.5}}},
                    {"previous", Json{{"revenue", 0}, {"profit", 1000}, {"avg_bill", 0}}},
                    {"udhaar", 1250.5},
                    {"udhaar_customers", 1},
                    {"inventory", Json{{"stock_value", 90000},
                                       {"medicines", 40},
                                       {"low", 7},
                                       {"out", 1},
                                       {"expiring", 0},
                                       {"alert_days", 21},
                                       {"expired_batches", 4},
                                       {"expired_value", 5000}}},
                    {"series", series},
                    {"top_medicines",
                     Json::array({Json{
                         {"name", "Tapal Tea"}, {"revenue", 4000}, {"qty", 12}, {"profit", 900}, {"unit", "Packet"}}})},
                    {"recent", Json::array({Json{{"uid", "s2"},
                                                 {"ref", "S-00002"},
                                                 {"customer", ""},
                                                 {"items_text", "Tapal Tea x 2"},
                                                 {"total", 1275.5}}})}};
    }
};

// ---- rules

TEST_F(DashboardTest, CountsWidthsAndChartLabels) {
    const std::vector<std::pair<qint64, QString>> bills{{0, "0 bills"}, {1, "1 bill"}, {2, "2 bills"}};
    // The singular is used only for exactly one: 0 and 2 both take "bills".
    for (const auto& [n, text] : bills) EXPECT_EQ(dash::billCount(n), text);
    EXPECT_EQ(dash::customerCount(1), "1 customer");
    EXPECT_EQ(dash::customerCount(3), "3 customers");
    EXPECT_EQ(dash::firstWord("ali raza khan"), "ali");
    // Cards go three across from a width of 640 and two across at 639.
    EXPECT_EQ(dash::cardsPerRow(640), 3);
    EXPECT_EQ(dash::cardsPerRow(639), 2);
    // At 640 all four actions fit on one row; at 639 three actions go two to a row.
    EXPECT_EQ(dash::actionsPerRow(640, 4), 4);
    EXPECT_EQ(dash::actionsPerRow(639, 3), 2);

    const Json series = Json::array({Json{{"day", "2026-12-09"}}, Json{{"day", "bad"}}, Json{{"day", "2026-12-15"}}});
    // With 7 days and true, each label is the day of the month; a day that cannot be read gives an
    // empty label.
    EXPECT_EQ(dash::chartLabels(series, 7, true), (QStringList{"9", "", "15"}));
    // With 30 days, every label goes through Fmt::shortDate, the unreadable one included.
    EXPECT_EQ(dash::chartLabels(series, 30, true),
              (QStringList{Fmt::shortDate("2026-12-09"), Fmt::shortDate("bad"), Fmt::shortDate("2026-12-15")}));
    // With the third argument false, even 7 days use Fmt::shortDate.
    EXPECT_EQ(dash::chartLabels(series, 7, false).value(0), Fmt::shortDate("2026-12-09"));
}

TEST_F(DashboardTest, TheAlertRowsComeInTheirOrderWithTheirWords) {
    // The shop's alert window is set to 14 days, which the second case uses because its answer
    // carries no alert_days.
    signIn(kOwner, {{QStringLiteral("expiry_alert_days"), QStringLiteral("14")}});
    struct Case {
        Json inventory;
        QStringList texts;
    };
    // Rows come as expired, out of stock, expiring, then low; zero counts add no row, and
    // non-number or negative counts or an inventory that is not an object give none at all.
    const std::vector<Case> cases{
        {Json{{"expired_batches", 4}, {"out", 1}, {"expiring", 0}, {"low", 7}, {"alert_days", 21}},
         {"4 expired batches: remove them from stock", "1 product is out of stock", "7 products are running low"}},
        {Json{{"expiring", 2}}, {"2 batches expire within 14 days"}},
        {Json{{"expired_batches", 1}, {"out", 3}, {"expiring", 1}, {"low", 1}, {"alert_days", 30}},
         {"1 expired batch: remove it from stock", "3 products are out of stock", "1 batch expires within 30 days",
          "1 product is running low"}},
        {Json{{"low", "x"}, {"out", -2}}, {}},
        {Json("not a map"), {}},
    };
    for (const Case& c : cases) {
        QStringList shown;
        for (const StockAlertLine& row : StockAlertBox::rowsOf(c.inventory)) shown << row.text;
        EXPECT_EQ(shown, c.texts) << c.inventory.dump();
    }
    const QList<StockAlertLine> rows = StockAlertBox::rowsOf(cases[2].inventory);
    // Expired and out-of-stock rows are urgent, while expiring and low rows are not.
    EXPECT_EQ((QList<bool>{rows[0].urgent, rows[1].urgent, rows[2].urgent, rows[3].urgent}),
              (QList<bool>{true, true, false, false}));
    // Traced on the third case: expired gives 2, out 0, expiring 1 and low 0, so both stock-level
    // rows share a kind.
    EXPECT_EQ((QList<int>{rows[0].kind, rows[1].kind, rows[2].kind, rows[3].kind}), (QList<int>{2, 0, 1, 0}));
}

TEST_F(DashboardTest, AlertRowsOpenTheirPagesOnlyWithTheInventoryRight) {
    const Json inventory{{"expired_batches", 4}, {"out", 1}, {"low", 7}, {"alert_days", 21}};
    // These rights lack inventory, so rows get no trailing mark and a click pushes no page.
    signIn(kStockViewer);
    {
        ShellWindow w({1280, 800});
        auto* box = new StockAlertBox(inventory, true);
        w.stack->push(box);
        pump(10);
        EXPECT_FALSE(box->tappable());
        for (_AlertTile* t : box->tiles()) EXPECT_EQ(t->trailing(), nullptr);
        click(box->tiles()[0]);
        // The box is still on top, so the click opened nothing.
        EXPECT_EQ(w.stack->top(), box);
    }
    signIn(kOwner);
    ShellWindow w({1280, 800});
    auto* box = new StockAlertBox(inventory, true);
    w.stack->push(box);
    // The tiles are laid out after the push, so the test waits for all three rows.
    waitUntil([&] { return box->tiles().size() >= 3; });
    ASSERT_EQ(box->tiles().size(), 3);
    for (_AlertTile* t : box->tiles()) {
        ASSERT_NE(t->trailing(), nullptr);
        // With the inventory right and the wide form, each row ends in an "Open" text.
        EXPECT_EQ(qobject_cast<KitText*>(t->trailing())->shownText(), "Open");
    }
    // Three rows: two on the first line, the third alone in the left half of the second.
    const QRect a = box->tiles()[0]->geometry(), b = box->tiles()[1]->geometry(), c = box->tiles()[2]->geometry();
    EXPECT_EQ(a.y(), b.y());
    EXPECT_GT(b.x(), a.right());
    EXPECT_EQ(c.x(), a.x());
    EXPECT_EQ(c.width(), a.width());
    EXPECT_GT(c.y(), a.bottom());
    // Expired opens the near-expiry page, a stock-level row the inventory page.
    click(box->tiles()[0]);
    EXPECT_NE(onTop<NearExpiryScreen>(w.window), nullptr);
    // Popping it first lets onTop find the inventory page afterwards.
    PageStack::of(onTop<NearExpiryScreen>(w.window))->pop();
    settle();
    // The third tile is the low-stock row and opens the inventory page.
    click(box->tiles()[2]);
    EXPECT_NE(onTop<InventoryScreen>(w.window), nullptr);

    // The phone form: a chevron on each row, each row on its own line.
    auto* phone = new StockAlertBox(inventory, false);
    w.stack->push(phone);
    waitUntil([&] { return phone->tiles().size() >= 3; });
    ASSERT_EQ(phone->tiles().size(), 3);
    // In the phone form the trailing mark is an icon rather than "Open".
    EXPECT_NE(qobject_cast<IconGlyph*>(phone->tiles()[0]->trailing()), nullptr);
    EXPECT_GT(phone->tiles()[1]->geometry().y(), phone->tiles()[0]->geometry().bottom());
}

// ---- rights

TEST_F(DashboardTest, ASellerSeesTodaysBillCountAndOnlyNewSale) {
    signIn(kOwner);
    // The owner adds the product, because the seller's rights do not include medicines.
    const Json made = runTask(ApiClient::instance().post(
        "/medicines", Json{{"name", "Tapal Tea"}, {"price", 350}, {"opening", Json{{"qty", 10}, {"cost", 200}}}}));
    signIn(kSeller);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(loaded(d));
    EXPECT_FALSE(d->wide());
    // Without reports, today's card shows the bill count as its value, and the separate bills line
    // is not built.
    EXPECT_EQ(d->body()->findChild<KitText*>("todayValue")->shownText(), "0 bills");
    EXPECT_EQ(d->body()->findChild<KitText*>("todayBills"), nullptr);
    EXPECT_TRUE(d->body()->findChildren<KpiTile*>().isEmpty());
    EXPECT_EQ(d->body()->findChild<QWidget*>("periodHead"), nullptr);
    EXPECT_EQ(d->body()->findChild<SalesChart*>(), nullptr);
    EXPECT_EQ(d->body()->findChild<StockAlertBox*>(), nullptr);
    EXPECT_FALSE(texts(d->body()).contains("Stock"));
    // The seller's only action is a new sale.
    EXPECT_EQ(actions(d), QStringList{"New sale"});

    // One sale: the page reloads by itself.
    runTask(ApiClient::instance().post(
        "/sales", Json{{"lines", Json::array({Json{{"medicine_uid", made["uid"]}, {"qty", 1}}})}}));
    // The wait gives the page time to reload on its own after the sale.
    EXPECT_TRUE(
        waitUntil([&] { return d->body()->findChild<KitText*>("todayValue")->shownText() == "1 bill"; }, 10000));
    // The desktop tile says the same.
    w.resize({1280, 800});
    ASSERT_TRUE(d->wide());
    // On the desktop the only tile shows the count "1" as its value and "1 bill" below it.
    EXPECT_EQ(stat(d, "Today's sales")->valueText()->shownText(), "1");
    EXPECT_EQ(stat(d, "Today's sales")->subText()->shownText(), "1 bill");
    EXPECT_EQ(d->body()->findChildren<StatTile*>().size(), 1);
    EXPECT_EQ(actions(d), QStringList{"New Sale"});
}

TEST_F(DashboardTest, ReportsWithoutCostsHideProfitAndStockValue) {
    answer(fullAnswer());
    signIn(kReporter);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    ASSERT_TRUE(loaded(d));
    // Profit and stock value are left out for these rights, while expired stock still shows.
    EXPECT_EQ(kpi(d, "Gross profit"), nullptr);
    EXPECT_EQ(kpi(d, "Stock value"), nullptr);
    ASSERT_NE(kpi(d, "Expired"), nullptr);
    EXPECT_EQ(kpi(d, "Expired")->subText()->shownText(), "batches to remove");
    auto* bars = d->body()->findChild<BarList*>();
    ASSERT_NE(bars, nullptr);
    // The top product's note gives only quantity and unit, with no profit part.
    EXPECT_EQ(bars->items().value(0).note, "12 Packet sold");

    w.resize({1280, 800});
    EXPECT_EQ(stat(d, "Gross profit, last 7 days"), nullptr);
    ASSERT_NE(stat(d, "Expired stock"), nullptr);
    // The desktop tiles give "Batches" without an amount, unlike the owner's "Batches, Rs 5,000".
    EXPECT_EQ(stat(d, "Expired stock")->subText()->shownText(), "Batches");
    EXPECT_EQ(stat(d, "Expiring in 21 days")->subText()->shownText(), "Batches");
}

TEST_F(DashboardTest, TheOwnersCardsJudgeEachChangeApartAndCountBillsTheirOwnWay) {
    answer(fullAnswer());
    signIn(kOwner);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    ASSERT_TRUE(loaded(d));
    // Today's 1625.5 shows with two decimals; the single invoice takes the singular.
    EXPECT_EQ(d->body()->findChild<KitText*>("todayValue")->shownText(), "Rs 1,625.50");
    EXPECT_EQ(d->body()->findChild<KitText*>("todayBills")->shownText(), "1 bill");
    struct Card {
        const char* label;
        const char* value;
        const char* sub;
        bool badge;
    };
    // The phone Sales and Udhaar cards keep the plural for one ("1 bills", "1 customers"); udhaar
    // 1250.5 rounds to "Rs 1,251"; only profit shows a badge, since only its previous value is
    // non-zero.
    const std::vector<Card> cards{{"Sales", "Rs 5,000", "1 bills", false},
                                  {"Gross profit", "Rs 2,075", "Before expenses", true},
                                  {"Average bill", "Rs 5,000", "per bill", false},
                                  {"Udhaar", "Rs 1,251", "1 customers", false},
                                  {"Stock value", "Rs 90,000", "40 products", false},
                                  {"Low stock", "7", "1 out of stock", false},
                                  {"Expiring soon", "0", "batches in 21 days", false},
                                  {"Expired", "4", "worth Rs 5,000", false}};
    for (const Card& c : cards) {
        KpiTile* t = kpi(d, c.label);
        ASSERT_NE(t, nullptr) << c.label;
        EXPECT_EQ(t->valueText()->shownText(), c.value) << c.label;
        EXPECT_EQ(t->subText()->shownText(), c.sub) << c.label;
        EXPECT_EQ(t->changeBadge()->isVisibleTo(t), c.badge) << c.label;
    }
    // The owner's note adds the profit after the quantity and unit.
    EXPECT_EQ(d->body()->findChild<BarList*>()->items().value(0).note, "12 Packet sold, profit Rs 900");
    EXPECT_EQ(actions(d), (QStringList{"New sale", "Add stock", "Quotation", "Receive payment"}));
    // The recent sale without a customer is a walk-in.
    EXPECT_TRUE(texts(d->body()).contains("S-00002  Walk-in"));
    EXPECT_TRUE(texts(d->body()).contains("Rs 1,275.50"));

    // Desktop: margin to two decimals, the chart's days of the month, the alert tiles.
    w.resize({1280, 800});
    ASSERT_TRUE(d->wide());
    // The margin 41.5 is printed to two decimals as "41.50%".
    EXPECT_EQ(stat(d, "Gross profit, last 7 days")->subText()->shownText(), "Before expenses, 41.50% margin");
    EXPECT_EQ(stat(d, "Sales, last 7 days")->valueText()->shownText(), "Rs 5,000");
    // The desktop sales tile uses the singular where the phone card said "1 bills".
    EXPECT_EQ(stat(d, "Sales, last 7 days")->subText()->shownText(), "1 bill");
    EXPECT_EQ(stat(d, "Udhaar to receive")->subText()->shownText(), "1 customer");
    EXPECT_EQ(stat(d, "Expired stock")->subText()->shownText(), "Batches, Rs 5,000");
    auto* chart = d->body()->findChild<SalesChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->chartArea().height() > 0, true);
    // The desk panel is 318 px high here and stays so below when there are no top products.
    EXPECT_EQ(d->body()->findChild<QWidget*>("deskPanel")->height(), 318);
    Json noMargin = fullAnswer();
    // A null margin drops the margin part, and an empty top list shows the noTopProducts text.
    noMargin["period"]["margin"] = nullptr;
    noMargin["top_medicines"] = Json::array();
    answer(noMargin);
    // reload(false) fetches the new fake answer; runTask waits for it to finish.
    runTask(d->view()->reload(false));
    EXPECT_EQ(stat(d, "Gross profit, last 7 days")->subText()->shownText(), "Before expenses");
    EXPECT_EQ(d->body()->findChild<QWidget*>("deskPanel")->height(), 318);
    ASSERT_NE(d->body()->findChild<KitText*>("noTopProducts"), nullptr);
    EXPECT_EQ(d->body()->findChild<KitText*>("noTopProducts")->shownText(), "No sales in these days yet.");
}

// ---- layout, period, lenient reading

TEST_F(DashboardTest, CardsAndActionsFollowTheContentWidth) {
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    // The grid asks cardsPerRow for the count at each width, so 640 gives three and 639 gives two.
    _Grid grid({a, b, c}, [](int width) { return dash::cardsPerRow(width); });
    grid.resize(640, 200);
    grid.show();
    EXPECT_EQ(grid.perRow(), 3);
    EXPECT_EQ(c->geometry().y(), a->geometry().y());
    grid.resize(639, 200);
    EXPECT_EQ(grid.perRow(), 2);
    EXPECT_GT(c->geometry().y(), a->geometry().y());
    EXPECT_EQ(c->geometry().width(), a->geometry().width());  // the lone last card keeps half the width
}

TEST_F(DashboardTest, ThirtyDaysShowsTheSpinnerThenThirtyBarsAndResizingDoesNotLoadAgain) {
    // The 7-day and 30-day answers differ in series length, so the count of bars shows which one
    // is laid out.
    answer(fullAnswer(7));
    g_answer30 = fullAnswer(30);
    ShellTick gate;
    // The gate holds the 30-day load so the spinner can be checked while it waits.
    g_gate = &gate;
    signIn(kOwner);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    ASSERT_TRUE(loaded(d));
    // A fresh load starts with no bar picked.
    EXPECT_EQ(d->body()->findChild<SalesChart*>()->picked(), std::nullopt);
    auto* picker = d->body()->findChild<SegButtons*>("daysPicker");
    ASSERT_NE(picker, nullptr);
    // The second segment picks 30 days.
    click(picker->buttons().value(1));
    EXPECT_EQ(d->days(), 30);
    // The 30-day answer is held: the new view shows its spinner until it comes.
    EXPECT_EQ(d->view()->showing(), AsyncViewBase::Showing::Loading);
    EXPECT_EQ(d->view()->loadingView()->textLabel()->shownText(), "Loading...");
    // Moving the gate releases the held 30-day load.
    gate.set(1);
    ASSERT_TRUE(loaded(d));
    // One load per period: 7 at the start and 30 after the switch.
    EXPECT_EQ(g_sent, (QList<int>{7, 30}));
    auto* chart = d->body()->findChild<SalesChart*>();
    ASSERT_NE(chart, nullptr);
    AsyncView<Json>* view = d->view();
    EXPECT_EQ(asList((*view->data())["series"]).size(), 30u);
    EXPECT_EQ(d->body()->findChild<KitText*>("periodTitle")->shownText(), "Last 30 days");

    // Across 900 and back: laid out again from the same answer, no new load.
    const qint64 generation = view->generation();
    // Going wide builds the desk body once; back at 600 the earlier phone body shows again, so the
    // count stays at builds + 1.
    const int builds = d->builds();
    w.resize({1280, 800});
    EXPECT_TRUE(d->wide());
    EXPECT_FALSE(d->appBar()->isVisibleTo(d));
    QWidget* desk = d->body();
    w.resize({600, 900});
    EXPECT_EQ(d->view(), view);
    EXPECT_EQ(view->generation(), generation);
    EXPECT_EQ(d->builds(), builds + 1);
    EXPECT_TRUE(d->appBar()->isVisibleTo(d));
    QWidget* phone = d->body();
    w.resize({1280, 800});
    // Going wide again shows the same desk body and hides the phone one, with no new build.
    EXPECT_EQ(d->body(), desk);
    EXPECT_EQ(d->builds(), builds + 1);
    EXPECT_TRUE(desk->isVisibleTo(d));
    EXPECT_FALSE(phone->isVisibleTo(d));
}

TEST_F(DashboardTest, ABadAnswerShowsZerosAndOnlySevenOrThirtyIsSent) {
    // An array answer is read as zeros rather than failing the page.
    answer(Json::array({1, 2}));
    signIn(kOwner);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    ASSERT_TRUE(loaded(d));
    EXPECT_EQ(d->body()->findChild<KitText*>("todayValue")->shownText(), "Rs 0");
    EXPECT_EQ(kpi(d, "Sales")->valueText()->shownText(), "Rs 0");
    EXPECT_EQ(d->body()->findChild<SalesChart*>(), nullptr);
    EXPECT_EQ(d->body()->findChild<BarList*>(), nullptr);
    EXPECT_EQ(d->body()->findChild<QWidget*>("recentSales"), nullptr);
    // The alert box is built but hidden when no counts can be read.
    EXPECT_FALSE(d->body()->findChild<StockAlertBox*>()->isVisibleTo(d->body()));
    // 14 and 90 are not sent; 30 loads and 7 loads again, giving 7, 30, 7 in all.
    d->_setDays(14);
    d->_setDays(90);
    d->_setDays(30);
    ASSERT_TRUE(loaded(d));
    d->_setDays(7);
    ASSERT_TRUE(loaded(d));
    EXPECT_EQ(g_sent, (QList<int>{7, 30, 7}));
    // Nothing is kept per period, a change always loads again; an empty recent list hides the section.
    answer(fullAnswer());
    // An empty recent list leaves the section out, heading included.
    g_answer["recent"] = Json::array();
    runTask(d->view()->reload(false));
    EXPECT_EQ(d->body()->findChild<QWidget*>("recentSales"), nullptr);
    EXPECT_FALSE(texts(d->body()).contains("Recent sales"));
}

TEST_F(DashboardTest, ThePhoneBarGreetsOrNamesTheMainShop) {
    signIn(kOwner);
    ShellWindow w({600, 900});
    DashboardScreen* d = home(w);
    // The phone bar carries the shop line, a greeting line and a bell.
    EXPECT_EQ(d->shopLine()->shownText(), "Bilal Store");
    EXPECT_EQ(d->greetingLine()->shownText(), "Hi ali");
    EXPECT_NE(d->bell(), nullptr);
}

// ---- shell items

TEST_F(DashboardTest, TheShellHoldsTheFocusAndSignOutIsRed) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    QApplication::setActiveWindow(w.window);
    pump(10);
    // The shell's focus holder inside the menu stack takes focus in the active window, so F3
    // reaches the shell and opens sales.
    QWidget* holder = w.shell->focusHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(w.window->focusWidget(), holder);
    EXPECT_TRUE(w.shell->menuStack()->isAncestorOf(holder));
    w.key(Qt::Key_F3);
    EXPECT_EQ(w.shell->currentTab(), "sales");

    UserMenuButton* button = w.shell->header()->userButton();
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([&] { return button->openMenu() != nullptr; });
    QMenu* menu = button->openMenu();
    ASSERT_NE(menu, nullptr);
    QWidgetAction* signOut = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("signout")) signOut = qobject_cast<QWidgetAction*>(a);
    ASSERT_NE(signOut, nullptr);
    auto* row = qobject_cast<_MenuEntryRow*>(signOut->defaultWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->shownLabel(), "Sign out");
    EXPECT_EQ(row->ink(), AppColors::redInk());
    // Choosing it asks first.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Choosing sign-out opens a sheet rather than signing out at once.
    waitUntil([&] { return !w.openSheetText().isEmpty(); });
    EXPECT_FALSE(w.openSheetText().isEmpty());
}

}  // namespace dashboard_tests
}  // namespace kasro::test
