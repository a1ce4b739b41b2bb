// What each member reads from the service: every read route against its right, the pull by table, costs only
// for those who may see them.
#include <QDateTime>
#include <set>

#include "service_fixture.h"

namespace kasro::test {
namespace {

using ServiceReads = ServiceTest;

// Wall-clock milliseconds, the unit that updated_at and client_now carry in the pushes below.
qint64 rNow() { return QDateTime::currentMSecsSinceEpoch(); }

// One row of every synchronised table, tied together as a device writes them.
Json everyTable(qint64 at) {
    // Stamps every row with the same updated_at and deleted = 0, so each one is a live change at
    // that moment.
    const auto row = [at](Json r) {
        r["updated_at"] = at;
        r["deleted"] = 0;
        return r;
    };
    // One day for every dated row; only the sale carries a time of day as well.
    const char* day = "2026-12-14";
    // Fourteen tables, the count the owner's full pull must return; medicines, batches,
    // purchase_items and sale_items carry the cost columns that anyCost looks for.
    return {
        {"categories", {row({{"uid", "cat1"}, {"name", "Tablets"}})}},
        {"medicines",
         {row({{"uid", "med1"}, {"name", "Panadol"}, {"category_uid", "cat1"}, {"price", 10}, {"cost", 6}})}},
        {"suppliers", {row({{"uid", "sup1"}, {"name", "Ali Traders"}})}},
        {"customers", {row({{"uid", "cus1"}, {"name", "Bilal"}})}},
        {"purchases", {row({{"uid", "pur1"}, {"supplier_uid", "sup1"}, {"date", day}, {"total", 60}, {"paid", 60}})}},
        {"batches",
         {row({{"uid", "bat1"}, {"medicine_uid", "med1"}, {"purchase_uid", "pur1"}, {"cost", 6}, {"price", 10}})}},
        {"purchase_items",
         {row({{"uid", "pi1"},
               {"purchase_uid", "pur1"},
               {"medicine_uid", "med1"},
               {"batch_uid", "bat1"},
               {"qty", 10},
               {"cost", 6},
               {"price", 10},
               {"amount", 60}})}},
        {"supplier_payments", {row({{"uid", "sp1"}, {"supplier_uid", "sup1"}, {"date", day}, {"amount", 60}})}},
        {"sales",
         {row({{"uid", "sal1"},
               {"customer_uid", "cus1"},
               {"date", "2026-12-14 10:00:00"},
               {"subtotal", 10},
               {"discount", 0},
               {"tax", 0},
               {"total", 10},
               {"paid", 5}})}},
        {"sale_items",
         {row({{"uid", "si1"},
               {"sale_uid", "sal1"},
               {"medicine_uid", "med1"},
               {"batch_uid", "bat1"},
               {"qty", 1},
               {"price", 10},
               {"cost", 6},
               {"amount", 10}})}},
        {"payments", {row({{"uid", "pay1"}, {"customer_uid", "cus1"}, {"date", day}, {"amount", 5}})}},
        {"quotations", {row({{"uid", "quo1"}, {"date", day}, {"subtotal", 10}, {"total", 10}})}},
        {"quotation_items",
         {row({{"uid", "qi1"},
               {"quotation_uid", "quo1"},
               {"medicine_uid", "med1"},
               {"qty", 1},
               {"price", 10},
               {"amount", 10}})}},
        {"stock_moves",
         {row({{"uid", "mv1"},
               {"medicine_uid", "med1"},
               {"batch_uid", "bat1"},
               {"date", day},
               {"qty_delta", 10},
               {"reason", "purchase"},
               {"ref", "pur1"}})}},
    };
}

// Collects the table names under changes; a body that is not an object, or has no changes object,
// gives an empty set.
std::set<std::string> tablesOf(const Reply& pull) {
    std::set<std::string> out;
    if (pull.body.is_object() && pull.body["changes"].is_object())
        for (auto it = pull.body["changes"].begin(); it != pull.body["changes"].end(); ++it) out.insert(it.key());
    return out;
}

// Whether any pulled row carries one of the cost columns.
bool anyCost(const Reply& pull) {
    // Stops at the first row that has a "cost" key, whatever its value, so a cost of 0 still
    // counts as present.
    for (const auto& [table, rows] : pull.body["changes"].items())
        for (const Json& r : rows)
            if (r.contains("cost")) return true;
    return false;
}

class ShopWithRecords : public ServiceReads {
protected:
    // Each test gets a fresh service from the base SetUp, a signed-up owner, and one row in every
    // table pushed with the owner's token.
    void SetUp() override {
        ServiceReads::SetUp();
        owner = signUp(QStringLiteral("owner@reads.pk"));
        const qint64 now = rNow();
        // The rows are stamped 1000 ms before the client_now sent with them.
        const Reply r = post("/sync/push", {{"client_now", now}, {"changes", everyTable(now - 1000)}}, owner.token);
        ASSERT_EQ(r.status, 200) << r.raw;
    }
    // The cashier role's grants, as the owner's roles page saves them.
    void grantCashier(const Json& grants) {
        // Replaces the cashier role's grant list with grants; the later pulls show that a cashier
        // who is already signed in reads under the new list.
        const Reply r = put("/shop/permissions", {{"roles", {{"cashier", grants}}}}, owner.token);
        ASSERT_EQ(r.status, 200) << r.raw;
    }
    Account owner;
};

TEST_F(ShopWithRecords, ACashierWithNoRightsReadsNothingOfTheShop) {
    // The owner files a support request first, so that a request the cashier does not own exists
    // to be asked for.
    const Reply asked = multipart("/support/requests",
                                  {{"topic", "problem", "", ""},
                                   {"subject", "Printer jams", "", ""},
                                   {"message", "The receipt printer jams daily.", "", ""}},
                                  owner.token);
    ASSERT_EQ(asked.status, 200);
    // Built from the id the service returned, so this path names the owner's own request.
    const std::string request = "/support/requests/" + std::to_string(asked.body["id"].get<qint64>());
    grantCashier(Json::array());  // an empty list: no area at all, only the three selling rights
    // staff adds the member through /team with the owner's token and then logs in with the fixed
    // staff password.
    const Account cashier = staff(owner, QStringLiteral("none@reads.pk"), QStringLiteral("cashier"));
    ASSERT_FALSE(cashier.token.isEmpty());

    // Every read route of the service, what it gives such a cashier, and (for contrast) the owner.
    struct Case {
        // Relative to /api, as send adds that prefix.
        std::string path;
        // The status the cashier must get; the owner must get 200 on every path.
        int cashier;
        // Printed only when the check fails, to say which right the route depends on.
        const char* why;
    };
    const std::vector<Case> cases = {
        {"/auth/me", 200, "the member's own account"},
        {"/shop", 200, "the profile the sign-in answer already carries"},
        {"/catalog/pull?since=0", 200, "the shared catalogue, no shop's records"},
        {"/shop/permissions", 403, "the roles page: owner and managers"},
        {"/team", 403, "the owner's"},
        {"/branches", 403, "the owner's"},
        {"/money-accounts", 403, "sales, customers, purchases or suppliers"},
        {"/accounts/chart", 403, "accounts"},
        {"/accounts/trial-balance", 403, "accounts"},
        {"/accounts/balance-sheet", 403, "accounts"},
        {"/accounts/profit-loss", 403, "accounts"},
        {"/accounts/summary", 403, "accounts"},
        {"/accounts/ledger/1", 403, "accounts"},
        {"/accounts/journal", 403, "accounts"},
        {"/accounts/vouchers", 403, "accounts"},
        {"/accounts/loans", 403, "accounts"},
        {"/accounts/check", 403, "accounts"},
        {request, 404, "another member's support request"},
        {"/support/requests", 200, "only the member's own requests: none"},
        {"/sync/pull?since=0", 200, "only the tables the member's rights read: none"},
    };
    // Each path is asked with both tokens, so the cashier's 403 cannot come from a route that
    // fails for everyone.
    for (const Case& c : cases) {
        const Reply mine = get(c.path, cashier.token);
        EXPECT_EQ(mine.status, c.cashier) << c.path << " (" << c.why << ") " << mine.raw;
        // A refusal must carry the NO_PERMISSION code, not just the status.
        if (c.cashier == 403) EXPECT_EQ(mine.code(), "NO_PERMISSION") << c.path;
        EXPECT_EQ(get(c.path, owner.token).status, 200) << c.path;
    }
    // Both members get 200 from the list, but its content differs: nothing for the cashier, and
    // the owner's one request.
    EXPECT_TRUE(get("/support/requests", cashier.token).body.empty());
    EXPECT_EQ(get("/support/requests", owner.token).body.size(), 1u);
    EXPECT_TRUE(tablesOf(get("/sync/pull?since=0", cashier.token)).empty());
    // 14 is every table that everyTable pushed.
    EXPECT_EQ(tablesOf(get("/sync/pull?since=0", owner.token)).size(), 14u);
}

TEST_F(ShopWithRecords, ThePullGivesTheTablesTheRightsReadWithoutCostsAndMoreWhenTheRightsGrow) {
    // No grantCashier here, so the role keeps the shop's default grants.
    const Account cashier = staff(owner, QStringLiteral("seller@reads.pk"), QStringLiteral("cashier"));
    // The shop's default cashier sells: products, stock, customers, and the sales with their lines and payments.
    Reply pull = get("/sync/pull?since=0&limit=2000", cashier.token);
    ASSERT_EQ(pull.status, 200) << pull.raw;
    const std::set<std::string> selling{"categories", "medicines", "batches",    "stock_moves",
                                        "customers",  "sales",     "sale_items", "payments"};
    EXPECT_EQ(tablesOf(pull), selling);
    // Costs are stripped from the rows, but the rows themselves still come, as the prices below
    // show.
    EXPECT_FALSE(anyCost(pull));
    // Numbers come back as doubles: the pushed 10 reads as 10.0.
    EXPECT_EQ(pull.body["changes"]["medicines"][0]["price"], 10.0);
    EXPECT_EQ(pull.body["changes"]["sale_items"][0]["amount"], 10.0);
    // version is the cursor that the next pull sends as since.
    const qint64 cursor = pull.body["version"].get<qint64>();
    // Nothing new: the same cursor gives nothing.
    EXPECT_TRUE(tablesOf(get("/sync/pull?since=" + std::to_string(cursor), cashier.token)).empty());
    // The owner's pull of the same data does carry costs, so the stripping follows the rights.
    EXPECT_TRUE(anyCost(get("/sync/pull?since=0", owner.token)));

    // The owner grants purchases and costs: the device's next pull, from its old cursor, brings what it lacked.
    grantCashier({"sales", "sales.add", "purchases", "cost.view"});
    // No row changed after cursor, yet this pull from it must bring the newly readable tables and
    // the costs.
    pull = get("/sync/pull?since=" + std::to_string(cursor) + "&limit=2000", cashier.token);
    ASSERT_EQ(pull.status, 200) << pull.raw;
    std::set<std::string> more = selling;
    more.insert({"suppliers", "purchases", "purchase_items", "supplier_payments"});
    // The four purchase tables are added to the eight selling tables.
    EXPECT_EQ(tablesOf(pull), more);
    // medicines, already pulled before, comes again, now with its cost of 6.
    EXPECT_EQ(pull.body["changes"]["medicines"][0]["cost"], 6.0);
}

TEST_F(ShopWithRecords, AMemberWhoMayNotSeeCostsNeverOverwritesThem) {
    grantCashier({"sales", "medicines"});  // selling and product edits, no cost.view
    const Account cashier = staff(owner, QStringLiteral("clerk@reads.pk"), QStringLiteral("cashier"));
    const qint64 now = rNow();
    // The clerk's device never held the costs: its product edit and its new sale line carry 0.
    const Json changes = {
        {"medicines",
         {{{"uid", "med1"},
           {"updated_at", now - 500},
           {"name", "Panadol"},
           {"price", 12},
           {"cost", 0},
           {"deleted", 0}}}},
        {"sales",
         {{{"uid", "sal2"},
           {"updated_at", now - 500},
           {"date", "2026-12-14 11:00:00"},
           {"subtotal", 12},
           {"discount", 0},
           {"tax", 0},
           {"total", 12},
           {"paid", 12},
           {"deleted", 0}}}},
        {"sale_items",
         {{{"uid", "si2"},
           {"updated_at", now - 500},
           {"sale_uid", "sal2"},
           {"medicine_uid", "med1"},
           {"batch_uid", "bat1"},
           {"qty", 1},
           {"price", 12},
           {"cost", 0},
           {"amount", 12},
           {"deleted", 0}}}},
    };
    // The push is accepted even though it carries 0 in the cost fields the clerk may not see.
    const Reply r = post("/sync/push", {{"client_now", now}, {"changes", changes}}, cashier.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    // Read back with the owner's token, which sees costs.
    const Json pulled = get("/sync/pull?since=0", owner.token).body["changes"];
    // The clerk's price edit from 10 to 12 is kept.
    EXPECT_EQ(pulled["medicines"][0]["price"], 12.0);
    // The cost stays at the owner's 6 instead of the pushed 0.
    EXPECT_EQ(pulled["medicines"][0]["cost"], 6.0);
    // Both lines, the owner's si1 and the clerk's si2 sent with cost 0, must read 6.
    for (const Json& line : pulled["sale_items"]) EXPECT_EQ(line["cost"], 6.0) << line.dump();
}

}  // namespace
}  // namespace kasro::test
