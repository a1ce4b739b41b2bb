// The books of an online shop come from the same engine as a device's: same rows, same figures.
#include "data/books.h"

#include "core/records.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"
#include "service_fixture.h"

namespace kasro::test {
namespace {

using ServiceBooks = ServiceTest;

// The device's side: the same rows written straight into a local database of the app's schema.
void insertRows(Db& db, const Json& changes) {
    // Each row of each table becomes one INSERT. Column names come from the row's keys, except
    // deleted, and the values are bound through "?" marks in the same order.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        for (const Json& row : it.value()) {
            QStringList cols, marks;
            Json args = Json::array();
            for (auto f = row.begin(); f != row.end(); ++f) {
                if (f.key() == "deleted") continue;
                cols << QString::fromStdString(f.key());
                marks << QStringLiteral("?");
                args.push_back(f.value());
            }
            // Only the table and column names go into the SQL text. For example, a customers row
            // with uid, updated_at, name and opening_balance gives INSERT INTO customers(uid,
            // updated_at, name, opening_balance) VALUES (?, ?, ?, ?).
            db.run(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                       .arg(QString::fromStdString(it.key()), cols.join(QStringLiteral(", ")),
                            marks.join(QStringLiteral(", "))),
                   args);
        }
    }
}

// Maps each account code to its balance, so two charts compare by figures alone, whatever their
// order or other fields. If a code repeats, the last balance wins, since QMap::insert replaces.
QMap<QString, double> balances(const Json& chart) {
    QMap<QString, double> out;
    for (const Json& a : chart) out.insert(asStr(a["code"]), asDouble(a["balance"]));
    return out;
}

TEST_F(ServiceBooks, ChartAndMoneyAccountsEqualTheDevicesForTheSameRows) {
    const Account a = signUp(QStringLiteral("books@shop.pk"));
    // The rows are one customer, one product at 250 with cost 100, a sale of 2 × 250 = 500 with
    // 300 paid, its line, and a cash payment of 300 to account 1001.
    const Json changes = {
        {"customers", {{{"uid", "cu1"}, {"updated_at", 1}, {"name", "Asad"}, {"opening_balance", 0}}}},
        {"medicines", {{{"uid", "me1"}, {"updated_at", 1}, {"name", "Panadol"}, {"price", 250}, {"cost", 100}}}},
        {"sales",
         {{{"uid", "sa1"},
           {"updated_at", 2},
           {"no", 1},
           {"customer_uid", "cu1"},
           {"date", "2026-12-14 10:00:00"},
           {"subtotal", 500},
           {"discount", 0},
           {"tax", 0},
           {"total", 500},
           {"paid", 300},
           {"created_at", "2026-12-14 10:00:00"}}}},
        {"sale_items",
         {{{"uid", "si1"},
           {"updated_at", 2},
           {"sale_uid", "sa1"},
           {"medicine_uid", "me1"},
           {"qty", 2},
           {"price", 250},
           {"cost", 100},
           {"amount", 500},
           {"pack_size", 1}}}},
        {"payments",
         {{{"uid", "pa1"},
           {"updated_at", 2},
           {"no", 1},
           {"customer_uid", "cu1"},
           {"sale_uid", "sa1"},
           {"date", "2026-12-14 10:00:00"},
           {"amount", 300},
           {"method", "cash"},
           {"account_code", "1001"}}}},
    };
    const Reply pushed = post("/sync/push", {{"changes", changes}}, a.token);
    ASSERT_EQ(pushed.status, 200) << pushed.raw;
    // An empty rejected list means the service accepted every row, so both sides hold the same
    // rows.
    ASSERT_TRUE(pushed.body["rejected"].empty());

    Db local;
    local.open(tempPath(QStringLiteral("device.db")));
    AppDb::migrate(local);
    // The rows go in only after migrate has built the app's schema and sync_flag.applying is set
    // to 1.
    local.exec(QStringLiteral("UPDATE sync_flag SET applying = 1"));
    insertRows(local, changes);
    Books::resetCache();
    const Json deviceChart = Books::chart(local);
    const Json deviceMoney = Books::moneyAccounts(local);

    const Reply chart = get("/accounts/chart", a.token);
    ASSERT_EQ(chart.status, 200) << chart.raw;
    EXPECT_EQ(balances(chart.body), balances(deviceChart));
    // With 300 paid to 1001 its balance should not be zero. This keeps two all-zero charts from
    // passing the equality above.
    EXPECT_NE(balances(deviceChart).value(QStringLiteral("1001")), 0.0);
    EXPECT_EQ(get("/money-accounts", a.token).body, deviceMoney);

    // The statements, ledger and journal answer as the device's books do for the same rows.
    const qint64 cash = asInt(deviceMoney[0]["id"]);
    Books::resetCache();
    Books::LedgerQuery tenLines;
    tenLines.limit = 10;
    tenLines.paged = true;
    Books::VoucherQuery voucherPage;
    voucherPage.paged = true;
    // Each pair is a service path and the device's answer to the same query. The paged ledger with
    // limit 10 matches paged=1&limit=10, and the as_at trial balance is dated the day before the
    // sale.
    const std::vector<std::pair<std::string, Json>> same{
        {"/accounts/trial-balance", Books::trialBalance(local, std::nullopt)},
        {"/accounts/trial-balance?as_at=2026-12-13", Books::trialBalance(local, QStringLiteral("2026-12-13"))},
        {"/accounts/balance-sheet", Books::balanceSheet(local, std::nullopt)},
        {"/accounts/profit-loss?from=2026-12-01&to=2026-12-31",
         Books::profitLoss(local, QStringLiteral("2026-12-01"), QStringLiteral("2026-12-31"))},
        {"/accounts/summary", Books::summary(local, std::nullopt, std::nullopt)},
        {"/accounts/ledger/" + std::to_string(cash) + "?paged=1&limit=10", Books::ledger(local, cash, tenLines)},
        {"/accounts/journal?q=Asad", Books::journal(local, {.q = QStringLiteral("Asad")})},
        {"/accounts/vouchers?paged=1", Books::vouchers(local, voucherPage)},
    };
    for (const auto& [path, device] : same) {
        const Reply r = get(path, a.token);
        EXPECT_EQ(r.status, 200) << path << r.raw;
        EXPECT_EQ(r.body, device) << path;
    }
    // This keeps the earlier trial-balance equality from holding between two empty objects.
    EXPECT_NE(get("/accounts/trial-balance", a.token).body, Json::object());
    EXPECT_EQ(get("/accounts/ledger/abc", a.token).status, 404);
    EXPECT_EQ(get("/accounts", a.token).status, 404);

    // An expense entered online lands in the same books as the same entry made on the device.
    qint64 expenseId = 0;
    for (const Json& acc : deviceChart)
        if (asStr(acc["account_type"]) == QLatin1String("expense") && !Books::isDerived(asStr(acc["code"]))) {
            expenseId = asInt(acc["id"]);
            break;
        }
    ASSERT_GT(expenseId, 0);
    const Json voucher{{"kind", "expense"},         {"date", "2026-12-14"},
                       {"amount", 120.5},           {"debit_account_id", expenseId},
                       {"credit_account_id", cash}, {"note", "Shop rent"}};
    const Reply saved = post("/accounts/vouchers", voucher, a.token);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    // The first expense voucher online is numbered EXP-0001. The same voucher is then saved on the
    // device, and both the trial balance and check must match.
    EXPECT_EQ(saved.body["no"], "EXP-0001");
    Books::saveVoucher(local, voucher, std::nullopt, QStringLiteral("Owner Name"));
    Books::resetCache();
    const Json deviceTrial = Books::trialBalance(local, std::nullopt);
    EXPECT_EQ(get("/accounts/trial-balance", a.token).body, deviceTrial);
    EXPECT_EQ(get("/accounts/check", a.token).body, Books::check(local));
    // An amount of 1e9 is refused with 400, and so is a list body.
    EXPECT_EQ(post("/accounts/vouchers",
                   {{"kind", "expense"}, {"amount", 1e9}, {"debit_account_id", expenseId}, {"credit_account_id", cash}},
                   a.token)
                  .status,
              400);
    EXPECT_EQ(post("/accounts/vouchers", Json::array(), a.token).status, 400);
    const std::string path = "/accounts/vouchers/" + std::to_string(saved.body["id"].get<qint64>());
    // The first delete answers 200 and a second one 404, so a voucher is deleted only once.
    EXPECT_EQ(del(path, a.token).status, 200);
    EXPECT_EQ(del(path, a.token).status, 404);

    // A cashier without the accounts right reads none of it.
    const Account cashier = staff(a, QStringLiteral("c@books.pk"), QStringLiteral("cashier"));
    // A cashier gets 403 on each of these reads and on saving a voucher.
    for (const char* path : {"/accounts/trial-balance", "/accounts/journal", "/accounts/vouchers", "/accounts/summary",
                             "/accounts/loans", "/accounts/check"})
        EXPECT_EQ(get(path, cashier.token).status, 403) << path;
    EXPECT_EQ(post("/accounts/vouchers", voucher, cashier.token).status, 403);
    const Account manager = staff(a, QStringLiteral("m@books.pk"), QStringLiteral("manager"));
    // A manager is refused the rebuild that the owner is allowed.
    EXPECT_EQ(post("/accounts/rebuild", Json::object(), manager.token).status, 403);
    EXPECT_EQ(post("/accounts/rebuild", Json::object(), a.token).status, 200);
}

TEST_F(ServiceBooks, AccountsAreAddedChangedAndRemovedOnline) {
    const Account a = signUp(QStringLiteral("chart@shop.pk"));
    const Reply made = post("/accounts/chart", {{"name", "Petrol"}, {"account_type", "expense"}}, a.token);
    ASSERT_EQ(made.status, 200) << made.raw;
    const std::string path = "/accounts/chart/" + std::to_string(made.body["id"].get<qint64>());
    EXPECT_EQ(put(path, {{"name", "Fuel"}, {"account_type", "expense"}}, a.token).status, 200);
    bool found = false;
    const Json chart = get("/accounts/chart", a.token).body;
    // found stays true once any account in the chart is named Fuel.
    for (const Json& acc : chart) found = found || acc["name"] == "Fuel";
    EXPECT_TRUE(found);
    EXPECT_EQ(del(path, a.token).status, 200);
    EXPECT_EQ(put("/accounts/chart/99999", {{"name", "Nothing"}, {"account_type", "expense"}}, a.token).status, 404);
    EXPECT_EQ(post("/accounts/chart/abc/restore", Json::object(), a.token).status, 404);
}

TEST_F(ServiceBooks, AnOpeningBalanceStaysWithinTheAmountsTheBooksKeep) {
    const Account a = signUp(QStringLiteral("opening@shop.pk"));
    // Amounts beyond one billion either way, and the string "1e12", are refused with 400. Exactly
    // ±1e9 and 2500.5 are accepted, so the limit takes in one billion itself.
    const std::vector<std::pair<Json, int>> cases{{1e308, 400}, {-1e308, 400}, {1000000000.01, 400}, {"1e12", 400},
                                                  {1e9, 200},   {-1e9, 200},   {2500.5, 200}};
    int n = 0;
    for (const auto& [opening, status] : cases) {
        // ++n gives each account a name from Till 1 to Till 7, so no two names clash.
        const Json body{{"name", "Till " + std::to_string(++n)},
                        {"account_type", "asset"},
                        {"is_money", true},
                        {"opening_balance", opening}};
        const Reply r = post("/accounts/chart", body, a.token);
        EXPECT_EQ(r.status, status) << opening.dump() << r.raw;
        if (status == 400) EXPECT_EQ(r.message(), "The opening balance is too large") << opening.dump();
        // An edit is held to the same limit.
        if (status == 200)
            EXPECT_EQ(
                put("/accounts/chart/" + std::to_string(r.body["id"].get<qint64>()),
                    {{"name", asStr(body["name"])}, {"account_type", "asset"}, {"opening_balance", 1e308}}, a.token)
                    .status,
                400);
    }
    // The trial balance holds only the accepted openings, and balances.
    const Reply trial = get("/accounts/trial-balance", a.token);
    ASSERT_EQ(trial.status, 200) << trial.raw;
    // Neither e+308 nor inf may appear in the raw trial-balance text, so no refused amount, and no
    // overflow from summing them, reached the books.
    EXPECT_EQ(trial.raw.find("e+308"), std::string::npos) << trial.raw;
    EXPECT_EQ(trial.raw.find("inf"), std::string::npos) << trial.raw;
}

}  // namespace
}  // namespace kasro::test
