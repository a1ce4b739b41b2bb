/*
 * Checks the figures the repository reports (period totals, best sellers, the dashboard, the range
 * report, rush hours, dead stock and items sold) against sale rows written straight into the
 * tables. ReportsTest's saleRow inserts a sale and its lines with plain SQL, so only the reports'
 * own queries are under test, and small wrappers run each Repo call through job or runTask.
 * SoldMonthsTest uses a period spanning two whole months and, after each write, compares the
 * answers built from the kept month sums with the answers once those sums are struck off and
 * derived again from the lines. Dates in the expectations take today as 2024-06-01 unless a test
 * moves the clock or calls setToday.
 */
#include <gtest/gtest.h>

#include "sales_fixture.h"

using namespace kasro;
using kasro::test::runTask;
using kasro::test::SalesTest;

namespace {

// Fixture helpers that write sale rows directly and call each report with the test's arguments,
// returning the JSON exactly as the repository builds it.
class ReportsTest : public SalesTest {
protected:
    // A stored sale row with its item rows, as plain SQL: the figures' SQL is what is under test.
    // items: {medicine, qty, cost, amount}.
    struct Item {
        QString medicine;
        // In every expectation here qty times cost is the line's cost of goods and amount is the
        // line's revenue.
        double qty, cost, amount;
    };
    // Subtotal is stored as total − tax + discount and paid as total, the sale number comes from
    // m_no, and an empty customer is written as NULL. It returns the new sale's uid so tests can
    // edit, move or delete that sale later.
    QString saleRow(const QString& date, double total, double discount, double tax, std::vector<Item> items = {},
                    const Json& createdAt = Json(), const QString& customer = {}) {
        const QString uid = Repo::newUid();
        sql(QStringLiteral("INSERT INTO sales(uid, no, customer_uid, date, subtotal, discount, tax, total, paid, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            Json::array({uid, ++m_no, customer.isEmpty() ? Json() : Json(customer), date, total - tax + discount,
                         discount, tax, total, total, createdAt}));
        // Lines go in after their sale row and point at it by sale_uid; each gets a fresh uid, an
        // empty batch, price 0 and pack size 1. A sale given no items has no lines at all, which
        // several tests rely on.
        for (const Item& i : items)
            sql(QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, "
                               "amount, pack_size) VALUES (?, ?, ?, '', ?, 0, ?, ?, 1)"),
                Json::array({Repo::newUid(), uid, i.medicine, i.qty, i.cost, i.amount}));
        return uid;
    }
    // The range is half-open: start is included and end is not. PeriodTotals shows this with a
    // sale at 2024-06-01 00:00:00 left out of May.
    Json totals(const QString& start, const QString& end) {
        return job([=](Db& c) { return Repo::_periodTotals(c, start, end); });
    }
    // These wrappers go through the public job and runTask route. totals instead calls the
    // underscore helper on a connection inside job.
    Json dashboard(qint64 days) { return runTask(Repo::job(&Repo::dashboard, days)); }
    Json report(const QString& from, const QString& to) { return runTask(Repo::job(&Repo::report, from, to)); }
    Json hours(const QString& from, const QString& to) { return runTask(Repo::job(&Repo::peakHours, from, to)); }
    Json dead(std::optional<qint64> days) { return runTask(Repo::job(&Repo::deadStock, days)); }
    Json items(const Repo::ItemsQuery& q) { return runTask(Repo::job(&Repo::salesItems, q)); }
    // Matches on either uid or medicine_uid, so it serves both items-sold rows and plain per-line
    // sums. The pointer refers into rows and is valid only while rows lives; nullptr means no row
    // matched.
    static const Json* rowOf(const Json& rows, const QString& uid) {
        for (const Json& r : rows)
            if (textOf(r.value("uid", Json())) == uid || textOf(r.value("medicine_uid", Json())) == uid) return &r;
        return nullptr;
    }

    // Numbers the sales written by saleRow so each is distinct. Each test gets a fresh fixture, so
    // the count starts at zero for every test.
    qint64 m_no = 0;
};

}  // namespace

// ---------------------------------------------------------------- period totals and best sellers

TEST_F(ReportsTest, PeriodTotalsAddUpAndAnEmptyPeriodHasNoMargin) {
    const QString tea = product(QStringLiteral("Tea"));
    // 1,000 in four bills, 50 of it tax, 20 discount, 600 of cost.
    saleRow("2024-05-10 10:00:00", 400, 10, 20, {{tea, 10, 20, 380}});
    saleRow("2024-05-11 11:00:00", 300, 10, 15, {{tea, 5, 30, 200}, {tea, 2, 25, 95}});
    saleRow("2024-05-12 12:00:00", 200, 0, 10, {{tea, 4, 25, 190}});
    saleRow("2024-05-31 23:59:59", 100, 0, 5, {{tea, 1, 100, 95}});
    saleRow("2024-06-01 00:00:00", 999, 0, 0, {{tea, 1, 999, 999}});  // outside: the end is exclusive
    // A date that is no date at all is stored but must not count within May.
    saleRow("garbage", 999, 0, 0);

    // Profit comes to revenue − tax − cogs, 1000 − 50 − 600 = 350, with the discount not taken off
    // again. Margin is 350 / 1000 = 35 percent and avg_bill is 1000 / 4 = 250.
    const Json t = totals("2024-05-01", "2024-06-01");
    // The keys must come back in exactly this order, not merely be present.
    const std::vector<std::string> keys{"invoices", "revenue", "discount", "tax",
                                        "cogs",     "profit",  "margin",   "avg_bill"};
    std::vector<std::string> got;
    for (auto it = t.begin(); it != t.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(asInt(t["invoices"]), 4);
    EXPECT_DOUBLE_EQ(asDouble(t["revenue"]), 1000);
    EXPECT_DOUBLE_EQ(asDouble(t["discount"]), 20);
    EXPECT_DOUBLE_EQ(asDouble(t["tax"]), 50);
    EXPECT_DOUBLE_EQ(asDouble(t["cogs"]), 600);
    EXPECT_DOUBLE_EQ(asDouble(t["profit"]), 350);
    EXPECT_DOUBLE_EQ(asDouble(t["margin"]), 35);
    EXPECT_DOUBLE_EQ(asDouble(t["avg_bill"]), 250);

    // With no bills the margin would divide by zero revenue, so it is null while every sum and the
    // average bill stay 0.
    const Json none = totals("2023-01-01", "2023-02-01");
    EXPECT_EQ(asInt(none["invoices"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(none["revenue"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(none["profit"]), 0);
    EXPECT_TRUE(none["margin"].is_null());
    EXPECT_DOUBLE_EQ(asDouble(none["avg_bill"]), 0);
}

TEST_F(ReportsTest, UnreadableStoredNumbersCountAsZero) {
    const QString tea = product(QStringLiteral("Tea"));
    saleRow("2024-05-10 10:00:00", 100, 0, 0, {{tea, 2, 10, 100}});
    // This sale has text where numbers belong and no lines. It still counts as an invoice, but its
    // total adds 0, so the average bill is 100 / 2 = 50.
    sql("INSERT INTO sales(uid, date, total, discount, tax) VALUES ('odd', '2024-05-10 11:00:00', 'n/a', 'x', '')");
    const Json t = totals("2024-05-01", "2024-06-01");
    EXPECT_EQ(asInt(t["invoices"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(t["revenue"]), 100);
    EXPECT_DOUBLE_EQ(asDouble(t["cogs"]), 20);
    EXPECT_DOUBLE_EQ(asDouble(t["avg_bill"]), 50);
}

TEST_F(ReportsTest, BestSellersAreGroupedByProductAndLeaveRemovedProductsOut) {
    const QString tea = product(QStringLiteral("Tea"), Json::object({{"pack_unit", "Box"}, {"pack_size", 12}}));
    const QString sugar = product(QStringLiteral("Sugar"));
    saleRow("2024-05-10 10:00:00", 0, 0, 0, {{tea, 2, 3, 20}, {sugar, 1, 4, 50}});
    // The line whose uid is no product is left out however large its 900 is. Tea's two lines merge
    // into qty 5, revenue 60 and profit 60 − 5 × 3 = 45, ahead of sugar's 50.
    saleRow("2024-05-11 10:00:00", 0, 0, 0, {{tea, 3, 3, 40}, {QStringLiteral("gone"), 9, 1, 900}});
    const Json top = job([](Db& c) { return Repo::_topMedicines(c, "2024-05-01", "2024-06-01", 5); });
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(textOf(top[0]["medicine_uid"]), tea);
    EXPECT_EQ(textOf(top[0]["pack_unit"]), "Box");
    EXPECT_EQ(asInt(top[0]["pack_size"]), 12);
    // A product saved without strip settings reports an empty strip unit and a strip size of 1.
    EXPECT_EQ(textOf(top[0]["strip_unit"]), "");
    EXPECT_EQ(asInt(top[0]["strip_size"]), 1);
    EXPECT_DOUBLE_EQ(asDouble(top[0]["qty"]), 5);
    EXPECT_DOUBLE_EQ(asDouble(top[0]["revenue"]), 60);
    EXPECT_DOUBLE_EQ(asDouble(top[0]["profit"]), 45);
    EXPECT_EQ(textOf(top[1]["medicine_uid"]), sugar);
    // The last argument caps the length of the list.
    const Json one = job([](Db& c) { return Repo::_topMedicines(c, "2024-05-01", "2024-06-01", 1); });
    EXPECT_EQ(one.size(), 1u);
}

// ---------------------------------------------------------------- dashboard

TEST_F(ReportsTest, DashboardSeriesPeriodsAndCredit) {
    // With seven days the period runs from 2024-05-26 to 2024-06-01 and the one before it from
    // 2024-05-19 to 2024-05-25. Sales on either side of both, including one dated tomorrow, count
    // in neither.
    const QString tea = product(QStringLiteral("Tea"));
    saleRow("2024-06-01 07:00:00", 100, 0, 0, {{tea, 1, 40, 100}});  // today
    saleRow("2024-06-01 07:30:00", 50, 0, 0);
    saleRow("2024-05-29 10:00:00", 30, 0, 0);
    saleRow("2024-05-26 10:00:00", 20, 0, 0);    // first day of a 7-day period
    saleRow("2024-05-25 10:00:00", 7, 0, 0);     // the day before: previous period
    saleRow("2024-05-19 10:00:00", 3, 0, 0);     // first day of the previous period
    saleRow("2024-05-18 10:00:00", 1000, 0, 0);  // in neither
    saleRow("2024-06-02 09:00:00", 500, 0, 0);   // tomorrow: in neither

    // The third argument is the opening balance. Credit is opening balance plus sale totals minus
    // payments, so Settled nets to 0 and Part to 80 − 30 = 50, even though saleRow stores each
    // sale as paid.
    const QString owes = customer(QStringLiteral("Owes"), "0300", 100);
    const QString settled = customer(QStringLiteral("Settled"), "0301", 40);
    payment(settled, 40);
    const QString paidPart = customer(QStringLiteral("Part"), "0302");
    saleRow("2024-04-01 10:00:00", 80, 0, 0, {}, Json(), paidPart);
    payment(paidPart, 30);
    // An inactive customer's 500 is kept out of the credit and the customer count.
    const QString gone = customer(QStringLiteral("Archived"), "0303", 500);
    sql("UPDATE customers SET active = 0 WHERE uid = ?", Json::array({gone}));
    (void)owes;

    const Json d = dashboard(7);
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"today_sales", "today_invoices", "period_days", "period", "previous", "udhaar",
                                        "udhaar_customers", "inventory", "top_medicines", "series", "recent"}));
    EXPECT_DOUBLE_EQ(asDouble(d["today_sales"]), 150);
    EXPECT_EQ(asInt(d["today_invoices"]), 2);
    EXPECT_EQ(asInt(d["period_days"]), 7);
    // The period is 100 + 50 + 30 + 20 = 200 over four bills; the previous period is 7 + 3 = 10
    // over two.
    EXPECT_EQ(asInt(d["period"]["invoices"]), 4);
    EXPECT_DOUBLE_EQ(asDouble(d["period"]["revenue"]), 200);
    EXPECT_EQ(asInt(d["previous"]["invoices"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(d["previous"]["revenue"]), 10);

    const Json& series = d["series"];
    ASSERT_EQ(series.size(), 7u);
    // The series has one entry per day of the period, oldest first, and days without sales appear
    // with zeros.
    EXPECT_EQ(textOf(series[0]["day"]), "2024-05-26");
    EXPECT_EQ(textOf(series[6]["day"]), "2024-06-01");
    const double totalsByDay[] = {20, 0, 0, 30, 0, 0, 150};
    const qint64 countsByDay[] = {1, 0, 0, 1, 0, 0, 2};
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(asDouble(series[i]["total"]), totalsByDay[i]) << i;
        EXPECT_EQ(asInt(series[i]["count"]), countsByDay[i]) << i;
    }

    EXPECT_DOUBLE_EQ(asDouble(d["udhaar"]), 150);  // 100 opening + 50 still owed on the sale
    EXPECT_EQ(asInt(d["udhaar_customers"]), 2);
    EXPECT_TRUE(d["inventory"].contains("stock_value"));
    ASSERT_EQ(d["top_medicines"].size(), 1u);
    EXPECT_EQ(textOf(d["top_medicines"][0]["medicine_uid"]), tea);
    // recent holds six of the nine stored sales, newest first, with tomorrow's sale on top.
    ASSERT_EQ(d["recent"].size(), 6u);
    EXPECT_EQ(textOf(d["recent"][0]["date"]).left(10), "2024-06-02");  // newest of any date
}

TEST_F(ReportsTest, DashboardCreditFromKeptFiguresEqualsTheFreshSums) {
    // The credit as the sales and payments give it, afresh.
    const auto fresh = [&] {
        return job([](Db& c) {
            return c.queryOne(QStringLiteral(
                "SELECT IFNULL(SUM(b), 0) AS owed, COUNT(*) AS n FROM (SELECT IFNULL(c.opening_balance, 0) + "
                "IFNULL((SELECT SUM(s.total) FROM sales s WHERE s.customer_uid = c.uid), 0) - IFNULL((SELECT "
                "SUM(p.amount) FROM payments p WHERE p.customer_uid = c.uid), 0) AS b FROM customers c WHERE "
                "c.active = 1) WHERE b > 0.009"));
        });
    };
    // Compares the dashboard with the fresh sum rounded to two places, tagging any failure with
    // the step's name.
    const auto same = [&](const char* step) {
        const Json d = dashboard(7);
        const Json f = fresh();
        EXPECT_DOUBLE_EQ(asDouble(d["udhaar"]), Repo::round2(asDouble(f["owed"]))) << step;
        EXPECT_EQ(asInt(d["udhaar_customers"]), asInt(f["n"])) << step;
    };
    // At the start the first customer owes 12.5 + 80.25 − 30 = 62.75. The second owes 40 − 40 = 0
    // and is not counted, and the third owes 3, giving 65.75 over two customers.
    const QString ali = customer(QStringLiteral("Ali"), "0300", 12.5);
    const QString sana = customer(QStringLiteral("Sana"), "0301");
    customer(QStringLiteral("Nobody"), "0302", 3);  // no sales nor payments: no kept row
    const QString a1 = saleRow("2024-05-01 10:00:00", 80.25, 0, 0, {}, Json(), ali);
    const QString s1 = saleRow("2024-05-02 10:00:00", 40, 0, 0, {}, Json(), sana);
    payment(ali, 30);
    payment(sana, 40);
    same("start");
    sql("UPDATE sales SET total = 90 WHERE uid = ?", Json::array({a1}));  // Ali's kept figures go stale
    // After the edit the first customer owes 12.5 + 90 − 30 = 72.5, so the credit becomes 75.5.
    same("stale");
    sql("DROP TRIGGER trg_sales_sums_upd");  // edited elsewhere: the kept figures are not read
    sql("UPDATE sales SET total = 75 WHERE uid = ?", Json::array({s1}));  // Sana's row is not marked
    // Even with the update trigger dropped, the second customer's 75 − 40 = 35 must show, giving
    // 110.5 over three customers.
    same("untracked");
}

// Any other count (14, zero, negative or very large) falls back to 30, and the series length
// follows the days actually used.
TEST_F(ReportsTest, DashboardDaysOtherThanSevenThirtyNinetyAnswerForThirty) {
    for (qint64 days : {14, 0, -5, 1000}) {
        const Json d = dashboard(days);
        EXPECT_EQ(asInt(d["period_days"]), 30) << days;
        EXPECT_EQ(d["series"].size(), 30u) << days;
    }
    EXPECT_EQ(dashboard(90)["series"].size(), 90u);
    // Ninety days ending 2024-06-01 begin on 2024-03-04: 28 days of March, 30 of April, 31 of May
    // and one of June.
    EXPECT_EQ(textOf(dashboard(90)["series"][0]["day"]), "2024-03-04");
}

// ---------------------------------------------------------------- period report

TEST_F(ReportsTest, ReportGathersEveryFigureOfTheRange) {
    // saveCategory is called with an empty optional uid, and the new category's uid is read from
    // the result.
    const QString food = textOf(
        runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Food"}}), std::optional<QString>()))["uid"]);
    const QString tea = product(QStringLiteral("Tea"), Json::object({{"category_uid", toStd(food)}}));
    const QString loose = product(QStringLiteral("Loose"));
    saleRow("2024-05-10 10:00:00", 100, 0, 0, {{tea, 2, 10, 60}, {loose, 1, 5, 40}});
    saleRow("2024-05-31 22:00:00", 50, 0, 0, {{tea, 1, 10, 50}});
    saleRow("2024-06-01 10:00:00", 70, 0, 0, {{tea, 1, 10, 70}});  // after the range
    // The payment with a NULL method is grouped as cash, so cash is 100 + 20 = 120 over two
    // payments. The June payment lies outside the range.
    sql("INSERT INTO payments(uid, date, amount, method) VALUES ('p1', '2024-05-10 10:00:00', 100, 'cash'), "
        "('p2', '2024-05-11 10:00:00', 20, NULL), ('p3', '2024-05-12 10:00:00', 300, 'bank'), "
        "('p4', '2024-06-02 10:00:00', 999, 'bank')");
    // Only the purchase dated inside May counts, and paid_at_purchase is that purchase's paid
    // column.
    sql("INSERT INTO purchases(uid, no, date, total, paid) VALUES ('u1', 1, '2024-05-03', 500, 200), "
        "('u2', 2, '2024-04-30', 900, 900)");
    sql("INSERT INTO supplier_payments(uid, date, amount) VALUES ('sp1', '2024-05-20 09:00:00', 75.5), "
        "('sp2', '2024-06-20 09:00:00', 1)");

    // The range is given by its last day, inclusive; the report echoes to as the following day,
    // 2024-06-01.
    const Json r = report("2024-05-01", "2024-05-31");
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"from", "to", "totals", "top_medicines", "categories", "staff",
                                              "money_in", "purchases", "supplier_paid", "by_day", "stock"}));
    EXPECT_EQ(textOf(r["from"]), "2024-05-01");
    EXPECT_EQ(textOf(r["to"]), "2024-06-01");
    EXPECT_EQ(asInt(r["totals"]["invoices"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["revenue"]), 150);

    // Food holds tea's two lines in range: revenue 60 + 50 = 110, qty 3 and profit 110 − 3 × 10 =
    // 80. The product with no category falls under No category with its 40.
    ASSERT_EQ(r["categories"].size(), 2u);
    EXPECT_EQ(textOf(r["categories"][0]["category"]), "Food");
    EXPECT_DOUBLE_EQ(asDouble(r["categories"][0]["revenue"]), 110);
    EXPECT_DOUBLE_EQ(asDouble(r["categories"][0]["qty"]), 3);
    EXPECT_DOUBLE_EQ(asDouble(r["categories"][0]["profit"]), 80);
    EXPECT_EQ(textOf(r["categories"][1]["category"]), "No category");

    // These sale rows carry no staff, and they are grouped together under This device.
    ASSERT_EQ(r["staff"].size(), 1u);
    EXPECT_EQ(r["staff"][0], Json::parse(R"({"staff":"This device","invoices":2,"total":150.0})"));

    ASSERT_EQ(r["money_in"].size(), 2u);
    EXPECT_EQ(r["money_in"][0], Json::parse(R"({"method":"bank","count":1,"amount":300.0})"));
    EXPECT_EQ(r["money_in"][1], Json::parse(R"({"method":"cash","count":2,"amount":120.0})"));

    EXPECT_EQ(r["purchases"], Json::parse(R"({"count":1,"total":500.0,"paid_at_purchase":200.0})"));
    EXPECT_DOUBLE_EQ(asDouble(r["supplier_paid"]), 75.5);
    ASSERT_EQ(r["by_day"].size(), 2u);
    EXPECT_EQ(r["by_day"][0], Json::parse(R"({"day":"2024-05-10","count":1,"total":100.0})"));
    EXPECT_EQ(textOf(r["by_day"][1]["day"]), "2024-05-31");
    EXPECT_TRUE(r["stock"].contains("stock_value"));

    // An empty range gives empty lists, not rows of zeros.
    const Json empty = report("2020-01-01", "2020-01-31");
    EXPECT_TRUE(empty["staff"].empty());
    EXPECT_TRUE(empty["categories"].empty() && empty["money_in"].empty() && empty["by_day"].empty());
}

// The report adds its bills up in its pass over the sold lines: each bill counts once, however many
// lines it has, a bill without lines too, and the figures are those of the period's own totals.
TEST_F(ReportsTest, ReportCountsEachBillOnceWhateverItsLines) {
    const QString tea = product(QStringLiteral("Tea"));
    const QString salt = product(QStringLiteral("Salt"));
    // The first bill's cost of goods is 10 + 2 × 3.3 + 10 = 26.6 and the third's is 3 × 3.3 = 9.9,
    // so cogs is 36.5. The line-less bill still adds its 40, its 1 of discount and its 1 of tax.
    saleRow("2024-05-10 09:00:00", 100.25, 5, 2.5, {{tea, 1, 10, 50}, {salt, 2, 3.3, 30}, {tea, 1, 10, 20.25}});
    saleRow("2024-05-10 18:00:00", 40, 1, 1);  // no lines
    saleRow("2024-05-11 08:00:00", 60, 0, 0, {{salt, 3, 3.3, 60}});
    saleRow("2024-06-01 08:00:00", 70, 0, 0, {{salt, 3, 3.3, 70}});  // after the range

    const Json r = report("2024-05-01", "2024-05-31");
    // The report's totals must equal _periodTotals over the same half-open range, key for key.
    EXPECT_EQ(r["totals"], totals("2024-05-01", "2024-06-01"));
    EXPECT_EQ(asInt(r["totals"]["invoices"]), 3);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["revenue"]), 200.25);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["discount"]), 6);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["tax"]), 3.5);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["cogs"]), 36.5);
    EXPECT_EQ(r["by_day"], Json::parse(R"([{"day":"2024-05-10","count":2,"total":140.25},)"
                                       R"({"day":"2024-05-11","count":1,"total":60.0}])"));
    EXPECT_EQ(r["staff"], Json::parse(R"([{"staff":"This device","invoices":3,"total":200.25}])"));
}

TEST_F(ReportsTest, EqualFiguresListTheLaterProductAndCategoryFirst) {
    const auto category = [](const char* name) {
        return textOf(
            runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", name}}), std::optional<QString>()))["uid"]);
    };
    const QString alpha = category("Alpha");
    const QString beta = category("Beta");
    const QString one = product(QStringLiteral("One"), Json::object({{"category_uid", toStd(alpha)}}));
    const QString two = product(QStringLiteral("Two"), Json::object({{"category_uid", toStd(beta)}}));
    // Both products sell 30 on one unit, so Alpha and Beta tie at 30. The removed product's 40
    // goes to No category, which therefore leads.
    saleRow("2024-05-10 10:00:00", 100, 0, 0, {{one, 1, 2, 30}, {two, 1, 2, 30}, {QStringLiteral("gone"), 2, 1, 40}});

    const Json r = report("2024-05-01", "2024-05-31");
    // A removed product is no best seller, but its line counts in the categories and the cost of goods.
    ASSERT_EQ(r["top_medicines"].size(), 2u);
    // When revenue ties, the higher uid comes first.
    EXPECT_EQ(textOf(r["top_medicines"][0]["medicine_uid"]), std::max(one, two));
    EXPECT_EQ(textOf(r["top_medicines"][1]["medicine_uid"]), std::min(one, two));
    ASSERT_EQ(r["categories"].size(), 3u);
    EXPECT_EQ(textOf(r["categories"][0]["category"]), "No category");
    // Beta, saved after Alpha, leads the tie.
    EXPECT_EQ(textOf(r["categories"][1]["category"]), "Beta");
    EXPECT_EQ(textOf(r["categories"][2]["category"]), "Alpha");
    // Cost of goods takes all three lines, 2 + 2 + 2 × 1 = 6, so profit is 100 − 6 = 94.
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["cogs"]), 6);
    EXPECT_DOUBLE_EQ(asDouble(r["totals"]["profit"]), 94);
}

TEST_F(ReportsTest, MalformedDaysWidenTheRange) {
    saleRow("2019-01-01 10:00:00", 10, 0, 0);
    saleRow("2024-05-10 10:00:00", 20, 0, 0);
    // A from that is not of the form YYYY-MM-DD leaves that end open: it becomes 0000-00-00 and
    // takes in the 2019 sale.
    const Json r = report("1st May", "2024-05-31");
    EXPECT_EQ(textOf(r["from"]), "0000-00-00");
    EXPECT_EQ(asInt(r["totals"]["invoices"]), 2);
    // An empty from and an impossible to both widen the range, and the open end is reported as
    // 9999-12-31.
    const Json open = report("", "2024-13-45x");
    EXPECT_EQ(textOf(open["to"]), "9999-12-31");
}

// ---------------------------------------------------------------- rush hours

TEST_F(ReportsTest, RushHoursUseTheMomentWrittenAndAlwaysGive24Rows) {
    const QString tea = product(QStringLiteral("Tea"));
    receive(tea, 10);
    // The fixed clock makes 09:05 the moment the sale is written, while its date says 14:20 on
    // 2024-05-20. Its bill therefore lands in hour 9, not 14.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(9, 5, 0)));
    const Json sale = sell(Json::object({{"lines", lines({{tea, 2}})}, {"date", "2024-05-20 14:20:00"}}));
    const double total =
        asDouble(value("SELECT total FROM sales WHERE uid = ?", Json::array({sale.value("uid", Json())})));
    ASSERT_GT(total, 0);
    saleRow("2024-05-21 17:45:00", 5, 0, 0);  // no created_at: the sale date's hour

    // Every hour from 0 to 23 has a row in order, and empty hours show zeros.
    const Json h = hours("2024-05-01", "2024-05-31");
    ASSERT_EQ(h.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(asInt(h[i]["hour"]), i);
    EXPECT_EQ(asInt(h[9]["bills"]), 1);
    EXPECT_DOUBLE_EQ(asDouble(h[9]["total"]), total);
    EXPECT_EQ(asInt(h[17]["bills"]), 1);
    EXPECT_EQ(asInt(h[0]["bills"]), 0);

    // Everywhere else the sale counts on its back-dated day.
    const Json r = report("2024-05-20", "2024-05-20");
    EXPECT_EQ(asInt(r["totals"]["invoices"]), 1);
    EXPECT_EQ(textOf(r["by_day"][0]["day"]), "2024-05-20");

    // Even a range with no sales gives all 24 rows.
    const Json none = hours("2020-01-01", "2020-01-02");
    ASSERT_EQ(none.size(), 24u);
    for (const Json& row : none) EXPECT_EQ(asInt(row["bills"]), 0);
}

// ---------------------------------------------------------------- dead stock

TEST_F(ReportsTest, DeadStockDaysAreKeptWithinBounds) {
    // Asking for nothing gives 60 days, and other requests are held between 7 and 730.
    const struct {
        std::optional<qint64> asked;
        qint64 used;
    } cases[] = {{std::nullopt, 60}, {5, 7}, {900, 730}, {7, 7}, {730, 730}, {45, 45}};
    for (const auto& c : cases) EXPECT_EQ(asInt(dead(c.asked)["days"]), c.used) << c.used;
}

TEST_F(ReportsTest, DeadStockListsStockedGoodsUnsoldSinceTheCutoff) {
    // Today 2024-06-01, 30 days: the cutoff is 2024-05-02.
    const QString before = product(QStringLiteral("sold before cutoff"));
    const QString onCutoff = product(QStringLiteral("sold on cutoff"));
    const QString never = product(QStringLiteral("never sold"));
    const QString empty = product(QStringLiteral("no stock"));
    const QString made = product(QStringLiteral("made"), Json::object({{"item_kind", "made"}}));
    const QString raw = product(QStringLiteral("raw"), Json::object({{"item_kind", "raw"}}));
    const QString archived = product(QStringLiteral("archived"));
    const QString expired = product(QStringLiteral("only expired"));
    // The fourth argument is the unit cost. The never-sold product holds 10 at 2 plus 5 at 10, so
    // its stock is 15 and its value is 20 + 50 = 70.
    for (const QString& p : {before, onCutoff, never, made, raw, archived}) receive(p, 10, {}, 2);
    receive(never, 5, QStringLiteral("2030-01-01"), 10);
    // This product's only batch expires before today, so it has no stock tied up.
    receive(expired, 5, QStringLiteral("2024-05-31"));
    sql("UPDATE medicines SET active = 0 WHERE uid = ?", Json::array({archived}));
    // Raw sale rows leave stock untouched. The first sale falls before the 2024-05-02 cutoff and
    // the second after it, so only the first product stays dead.
    saleRow("2024-05-01 23:59:00", 10, 0, 0, {{before, 1, 2, 10}});
    saleRow("2024-05-02 00:00:01", 10, 0, 0, {{onCutoff, 1, 2, 10}});
    (void)empty;

    // Left out are the product with no stock, the made and raw kinds, the archived product, the
    // expired one and the one sold since the cutoff.
    const Json d = dead(30);
    EXPECT_EQ(asInt(d["days"]), 30);
    const Json& rows = d["rows"];
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    // Highest tied-up value first.
    EXPECT_EQ(textOf(rows[0]["uid"]), never);
    EXPECT_DOUBLE_EQ(asDouble(rows[0]["stock"]), 15);
    EXPECT_DOUBLE_EQ(asDouble(rows[0]["value"]), 70);
    EXPECT_TRUE(rows[0]["last_sale"].is_null());
    // The product sold before the cutoff reports that sale's day, a pack size of 1 and an empty
    // category.
    EXPECT_EQ(textOf(rows[1]["uid"]), before);
    EXPECT_EQ(textOf(rows[1]["last_sale"]), "2024-05-01");
    EXPECT_EQ(asInt(rows[1]["pack_size"]), 1);
    EXPECT_EQ(textOf(rows[1]["category"]), "");
}

// ---------------------------------------------------------------- items sold

TEST_F(ReportsTest, ItemsSoldCountsMovesAndSales) {
    const QString tea = product(QStringLiteral("Tea"), Json::object({{"generic", "Camellia"}}));
    const QString sugar = product(QStringLiteral("Sugar"));
    const QString idle = product(QStringLiteral("Idle"));
    // Tea gets 10 plus 4 on 2024-04-01, so its opening on 2024-05-01 is 14 even though the 4
    // expired on 2024-04-15.
    setToday(QDate(2024, 4, 1));
    receive(tea, 10);
    receive(tea, 4, QStringLiteral("2024-04-15"));  // expires inside the range: still stock in the counts
    receive(idle, 3);
    setToday(QDate(2024, 5, 10));
    receive(sugar, 6);
    const QString kept = textOf(sell(Json::object({{"lines", lines({{tea, 3}})}}))["uid"]);
    // Deleting this sale leaves only the first as sold and as a bill. Its 2 units return without
    // counting as added, so closing is 14 − 3 − 2 + 2 = 11.
    const QString dropped = textOf(sell(Json::object({{"lines", lines({{tea, 2}})}}))["uid"]);
    runTask(Repo::job(&Repo::deleteSale, dropped));
    (void)kept;
    setToday(QDate(2024, 6, 1));
    sql("UPDATE medicines SET active = 0 WHERE uid = ?", Json::array({tea}));  // archived: still listed

    Repo::ItemsQuery q;
    q.from = QStringLiteral("2024-05-01");
    q.to = QStringLiteral("2024-05-31");
    const Json sold = items(q);
    // By default only products with sales in the range are listed.
    ASSERT_EQ(sold.size(), 1u);
    const Json& t = sold[0];
    EXPECT_EQ(textOf(t["uid"]), tea);
    EXPECT_DOUBLE_EQ(asDouble(t["opening"]), 14);
    EXPECT_DOUBLE_EQ(asDouble(t["added"]), 0);  // the deleted sale's stock coming back is not added
    EXPECT_DOUBLE_EQ(asDouble(t["sold"]), 3);
    EXPECT_EQ(asInt(t["bills"]), 1);
    EXPECT_DOUBLE_EQ(asDouble(t["amount"]), 30);
    EXPECT_DOUBLE_EQ(asDouble(t["closing"]), 11);  // it does raise closing

    // With all set, products without sales are listed too: sugar, received in the range, and idle,
    // which has only opening stock.
    q.all = true;
    const Json all = items(q);
    ASSERT_EQ(all.size(), 3u);
    const Json* s = rowOf(all, sugar);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(asDouble((*s)["sold"]), 0);
    EXPECT_DOUBLE_EQ(asDouble((*s)["added"]), 6);
    const Json* i = rowOf(all, idle);
    ASSERT_TRUE(i);
    EXPECT_DOUBLE_EQ(asDouble((*i)["opening"]), 3);

    const struct {
        QString q, medicine;
        size_t n;
    } filters[] = {{"camel", {}, 1}, {"sug", {}, 1}, {"%", {}, 0}, {{}, idle, 1}, {"tea", sugar, 0}};
    for (const auto& f : filters) {
        Repo::ItemsQuery fq = q;
        fq.q = f.q;
        fq.medicine = f.medicine;
        EXPECT_EQ(items(fq).size(), f.n) << f.q.toStdString();
    }
    Repo::ItemsQuery byCategory = q;
    // An unknown category gives an empty list.
    byCategory.category = QStringLiteral("none-such");
    EXPECT_TRUE(items(byCategory).empty());
}

TEST_F(ReportsTest, ItemsSoldEquallyAreListedByNameWhateverItsCase) {
    const QString banana = product(QStringLiteral("Banana"));
    const QString apple = product(QStringLiteral("apple"));
    const QString cherry = product(QStringLiteral("Cherry"));
    // Cherry sells 6 over two bills and leads. Apple and Banana tie at 2 and are then ordered by
    // name regardless of case, so apple comes first.
    saleRow("2024-05-10 10:00:00", 0, 0, 0, {{banana, 2, 1, 20}, {apple, 2, 1, 20}, {cherry, 5, 1, 50}});
    saleRow("2024-05-11 10:00:00", 0, 0, 0, {{cherry, 1, 1, 10}});
    Repo::ItemsQuery q;
    q.from = QStringLiteral("2024-05-01");
    q.to = QStringLiteral("2024-05-31");
    const Json sold = items(q);
    ASSERT_EQ(sold.size(), 3u);
    EXPECT_EQ(textOf(sold[0]["uid"]), cherry);
    EXPECT_EQ(asInt(sold[0]["bills"]), 2);
    EXPECT_EQ(textOf(sold[1]["uid"]), apple);
    EXPECT_EQ(textOf(sold[2]["uid"]), banana);
}

// ---------------------------------------------------------------- whole months kept summed

namespace {

// A period of two partial months around two whole ones: its edges are read line by line, May and June
// from their kept sums.
class SoldMonthsTest : public ReportsTest {
protected:
    // The period starts inside April and ends inside July, leaving May and June as its whole
    // months.
    const QString from = QStringLiteral("2024-04-20");
    const QString to = QStringLiteral("2024-07-10");

    // Builds an items query over the fixture's period; all also lists products that sold nothing.
    Repo::ItemsQuery itemsQuery(bool all = false) const {
        Repo::ItemsQuery q;
        q.from = from;
        q.to = to;
        q.all = all;
        return q;
    }
    // Reads which months the sold_months table holds, in order.
    Json held() { return rows("SELECT month FROM sold_months ORDER BY month"); }
    // The answers from what is kept beside the same answers once every month is derived from the lines
    // again, and the figures beside plain sums over the lines.
    void expectKeptIsFresh(const std::string& when) {
        SCOPED_TRACE(when);
        const Json kept = report(from, to);
        const Json keptItems = items(itemsQuery());
        const Json keptAll = items(itemsQuery(true));
        // After the reads the table holds the * row, May and June, and neither edge month.
        ASSERT_EQ(held(), Json::parse(R"([{"month":"*"},{"month":"2024-05"},{"month":"2024-06"}])"));
        // Striking off every month but * makes the next reads derive them again from the lines,
        // and those answers must match the kept ones exactly.
        sql("DELETE FROM sold_months WHERE month <> '*'");
        EXPECT_EQ(kept, report(from, to));
        EXPECT_EQ(keptItems, items(itemsQuery()));
        EXPECT_EQ(keptAll, items(itemsQuery(true)));

        // to is the inclusive last day; the helpers below take an exclusive end, so one day is
        // added.
        const QString end = Repo::addDays(to, 1);
        EXPECT_EQ(kept["totals"], totals(from, end));
        // The report's top list must equal _topMedicines capped at 15 over the same range.
        const Json top = job([=](Db& c) { return Repo::_topMedicines(c, from, end, 15); });
        EXPECT_EQ(kept["top_medicines"], top);
        // Plain per-product sums over the period's lines whose product still exists, used to check
        // sold, amount and bills row by row.
        const Json lines = rows(
            "SELECT si.medicine_uid AS uid, ROUND(SUM(si.qty), 2) AS sold, ROUND(SUM(si.amount), 2) AS amount, "
            "COUNT(DISTINCT s.uid) AS bills FROM sales s JOIN sale_items si ON si.sale_uid = s.uid WHERE s.date >= ? "
            "AND s.date < ? AND si.medicine_uid IN (SELECT uid FROM medicines) GROUP BY si.medicine_uid",
            Json::array({from, end}));
        // Equal counts mean no product is missing from the kept answer or extra in it.
        ASSERT_EQ(lines.size(), keptItems.size());
        for (const Json& l : lines) {
            const Json* r = rowOf(keptItems, textOf(l["uid"]));
            ASSERT_TRUE(r) << l.dump();
            EXPECT_DOUBLE_EQ(asDouble((*r)["sold"]), asDouble(l["sold"])) << l.dump();
            EXPECT_DOUBLE_EQ(asDouble((*r)["amount"]), asDouble(l["amount"])) << l.dump();
            EXPECT_EQ(asInt((*r)["bills"]), asInt(l["bills"])) << l.dump();
        }
    }
};

}  // namespace

// Every kind of write to a sale or a line, the store's own and other programs', strikes its month off,
// so the next read derives it again: what is kept never differs from the lines.
TEST_F(SoldMonthsTest, EveryWriteOfASaleOrALineKeepsTheMonthsRight) {
    const QString food = textOf(
        runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Food"}}), std::optional<QString>()))["uid"]);
    const QString tea = product(QStringLiteral("Tea"), Json::object({{"category_uid", toStd(food)}, {"price", 10}}));
    const QString salt = product(QStringLiteral("Salt"), Json::object({{"price", 4}}));
    receive(tea, 100);
    receive(salt, 100);
    saleRow("2024-04-25 10:00:00", 30, 0, 1, {{tea, 3, 6, 30}});  // the first edge
    const QString may = saleRow("2024-05-10 10:00:00", 52.5, 2, 2.5, {{tea, 2, 6, 20}, {salt, 3, 1.25, 12.5}});
    saleRow("2024-05-31 23:59:59", 8, 0, 0, {{salt, 2, 1.5, 8}, {QStringLiteral("gone"), 1, 1, 0.75}});
    const QString june = saleRow("2024-06-15 09:30:00", 44, 0, 0, {{tea, 4, 6.5, 44}});
    saleRow("2024-06-16 09:30:00", 12, 0, 0);                     // no lines
    saleRow("2024-07-05 18:00:00", 9, 0, 0, {{salt, 2, 1, 9}});   // the last edge
    saleRow("2024-07-11 08:00:00", 99, 0, 0, {{tea, 9, 6, 99}});  // after the period
    expectKeptIsFresh("first read");

    // Returns the uid of the sale's earliest inserted line, by rowid.
    const auto lineOf = [&](const QString& sale) {
        return textOf(
            value("SELECT uid FROM sale_items WHERE sale_uid = ? ORDER BY rowid LIMIT 1", Json::array({sale})));
    };
    // Holds the uid of the sale made through the store, which later writes reuse, replace and
    // delete.
    QString sold;
    // Each write is applied in turn and followed by the full comparison. Every check therefore
    // also covers all the writes before it.
    const std::vector<std::pair<std::string, std::function<void()>>> writes{
        {"sold through the store",
         [&] {
             // setToday places the store's own sale in June, a whole month of the period.
             setToday(QDate(2024, 6, 20));
             sold = textOf(sell(Json::object({{"lines", lines({{tea, 2}, {salt, 1}})}}))["uid"]);
         }},
        {"a line's quantity",
         [&] { sql("UPDATE sale_items SET qty = qty + 1 WHERE uid = ?", Json::array({lineOf(june)})); }},
        {"a line's amount and cost",
         [&] { sql("UPDATE sale_items SET amount = 41.5, cost = 7 WHERE uid = ?", Json::array({lineOf(june)})); }},
        {"a line's product",
         [&] {
             sql("UPDATE sale_items SET medicine_uid = ? WHERE uid = ?", Json::array({salt, lineOf(may)}));
         }},
        {"a line moved to a sale of another month",
         [&] {
             sql("UPDATE sale_items SET sale_uid = ? WHERE uid = ?", Json::array({june, lineOf(may)}));
         }},
        {"a sale moved to another month",
         [&] { sql("UPDATE sales SET date = '2024-05-20 10:00:00' WHERE uid = ?", Json::array({june})); }},
        {"a sale's total, discount and tax",
         [&] { sql("UPDATE sales SET total = total + 5, discount = 1, tax = 0.5 WHERE uid = ?", Json::array({may})); }},
        {"a line replaced under its uid by one of another sale",
         [&] {
             // INSERT OR REPLACE takes the uid of June's first line and writes it afresh under the
             // store's sale with new figures.
             sql("INSERT OR REPLACE INTO sale_items(uid, sale_uid, medicine_uid, qty, cost, amount) VALUES (?, ?, ?, "
                 "5, "
                 "2, 25)",
                 Json::array({lineOf(june), sold, tea}));
         }},
        {"a sale replaced under its uid with another date",
         [&] {
             // Replacing May's sale under its uid gives it a June date.
             sql("INSERT OR REPLACE INTO sales(uid, no, date, subtotal, discount, tax, total, paid) VALUES (?, 900, "
                 "'2024-06-02 10:00:00', 10, 0, 0, 10, 10)",
                 Json::array({may}));
         }},
        {"a line deleted", [&] { sql("DELETE FROM sale_items WHERE uid = ?", Json::array({lineOf(sold)})); }},
        {"a sale deleted by the store", [&] { runTask(Repo::job(&Repo::deleteSale, sold)); }},
        {"a pulled sale",
         [&] {
             // The sale is written while sync_flag.applying is 1, the case the label calls a
             // pulled sale, and the flag is reset to 0 afterwards.
             sql("UPDATE sync_flag SET applying = 1");
             saleRow("2024-06-03 10:00:00", 20, 0, 0, {{tea, 2, 6, 20}});
             sql("UPDATE sync_flag SET applying = 0");
         }},
        // A date of another shape may lie in any month's range: "2024-06" comes before "2024-06-01".
        {"a sale of an odd date",
         [&] {
             saleRow("2024-06", 15, 0, 0, {{salt, 5, 1, 15}});
         }},
        {"an odd date changed", [&] { sql("UPDATE sales SET date = '2024-06-00 10:00' WHERE date = '2024-06'"); }},
        {"a sale of an odd date deleted", [&] { sql("DELETE FROM sales WHERE date = '2024-06-00 10:00'"); }},
    };
    // Order matters, because later writes use uids and rows left by earlier ones, such as sold and
    // the odd date.
    for (const auto& [what, write] : writes) {
        write();
        expectKeptIsFresh(what);
    }
}

// Kept sums whose triggers or tables another program dropped or altered may have missed writes: the
// next read makes them anew and derives every month again.
TEST_F(SoldMonthsTest, TriggersOrTablesLeftBehindByAnotherProgramAreMadeAnew) {
    const QString tea = product(QStringLiteral("Tea"));
    // May's sale lies in a whole month, so a missed write to it would leave its kept sum stale.
    const QString may = saleRow("2024-05-10 10:00:00", 20, 0, 0, {{tea, 2, 6, 20}});
    saleRow("2024-06-10 10:00:00", 30, 0, 0, {{tea, 3, 6, 30}});
    expectKeptIsFresh("first read");
    // Each damage, then a write that only what was damaged would have noted.
    const struct {
        const char* what;
        const char* damage;
        QString write;
    } cases[] = {
        {"a trigger dropped", "DROP TRIGGER trg_sale_items_sold_ins",
         QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, qty, cost, amount) VALUES ('late', '%1', "
                        "'%2', 1, 6, 10)")
             .arg(may, tea)},
        {"a trigger altered",
         "DROP TRIGGER trg_sales_sold_upd; CREATE TRIGGER trg_sales_sold_upd AFTER UPDATE OF uid ON sales BEGIN "
         "SELECT 1; END",
         QStringLiteral("UPDATE sales SET total = total + 10 WHERE uid = '%1'").arg(may)},
        {"a table dropped", "DROP TABLE sold_month_days",
         QStringLiteral("UPDATE sales SET tax = 1 WHERE uid = '%1'").arg(may)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage goes to db.exec as one string; the altered-trigger case holds two statements.
        const char* damage = c.damage;
        job([damage](Db& db) { db.exec(QString::fromLatin1(damage)); });
        sql(c.write);
        expectKeptIsFresh("the read after");
    }
    // Revenue is 20 + 10 + 30 = 60, since the late line and the tax change leave the sale totals
    // as they were.
    EXPECT_DOUBLE_EQ(asDouble(report(from, to)["totals"]["revenue"]), 60);
}

// Revenues and quantities equal to two places rank alike however their lines were added up, whether the
// period is read line by line or partly from kept month sums: the top products the later uid first, the
// items sold by name.
TEST_F(SoldMonthsTest, FiguresEqualToTwoPlacesRankAlikeWhicheverWayTheyAreSummed) {
    QString low = product(QStringLiteral("One"));
    QString high = product(QStringLiteral("Two"));
    // The swap gives low the lower uid. Naming low Tea and high Salt makes both tie rules, later
    // uid first and name order, put high first.
    if (high < low) std::swap(low, high);
    sql("UPDATE medicines SET name = 'Tea' WHERE uid = ?", Json::array({low}));
    sql("UPDATE medicines SET name = 'Salt' WHERE uid = ?", Json::array({high}));
    // The lower uid's 0.1 + 0.2 + 0.3 comes to 0.6000000000000001 added in date order, but to 0.6 when May's
    // two lines are summed first; the higher uid sells 0.6 in one line.
    saleRow("2024-04-25 10:00:00", 0.1, 0, 0, {{low, 0.1, 0, 0.1}});
    saleRow("2024-05-10 10:00:00", 0.2, 0, 0, {{low, 0.2, 0, 0.2}});
    saleRow("2024-05-20 10:00:00", 0.9, 0, 0, {{low, 0.3, 0, 0.3}, {high, 0.6, 0, 0.6}});
    // Up to May 30 no month is whole; up to July 10 May and June are.
    for (const QString& end : {QStringLiteral("2024-05-30"), to}) {
        SCOPED_TRACE(end.toStdString());
        // The lower uid's sum must rank as 0.6, tied with high, so the tie rule decides the order
        // for both ends.
        const Json top = report(from, end)["top_medicines"];
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(textOf(top[0]["medicine_uid"]), high);
        EXPECT_EQ(textOf(top[1]["medicine_uid"]), low);
        Repo::ItemsQuery q;
        q.from = from;
        q.to = end;
        const Json sold = items(q);
        ASSERT_EQ(sold.size(), 2u);
        EXPECT_EQ(textOf(sold[0]["uid"]), high) << sold.dump();
        EXPECT_EQ(textOf(sold[1]["uid"]), low);
    }
}
