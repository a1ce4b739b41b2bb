/*
 * Checks the customer side of Repo: reading a party body, the customer list with its figures and
 * its udhaar filter, the ledger, deleting or archiving, and customer payments. CustomersTest
 * builds on SalesTest, whose product, receive and sell helpers make the sales; its own helpers
 * wrap each Repo call in Repo::job and run it with runTask. A balance here is the opening balance
 * plus sale totals minus payments. The last test writes sales and payments in many ways and, after
 * each step, checks that the list's kept figures equal that sum worked out afresh.
 */
#include <gtest/gtest.h>

#include "sales_fixture.h"
#include "support/api_error.h"

using namespace kasro;
using kasro::test::apiErrorOf;

// ---------------------------------------------------------------- the party body

TEST(PartyBody, ReadsTrimmedTextsAndALenientOpeningBalance) {
    // The body mixes padded texts, a null, a number where text is expected, and a key the reader
    // does not know.
    const Json body = Json::parse(R"({"name": "  Ali Khan ", "phone": " 0300 ", "email": " a@b.pk ", "address": null,
        "opening_balance": " 12.125 ", "note": 7, "extra": "ignored"})");
    // Texts are trimmed, null becomes '', the number 7 becomes the text '7', and 'extra' is
    // dropped. Without the supplier flag the email is left out as well. The opening balance is
    // rounded to 2 places (12.125 gives 12.13), and active is set to 1.
    const Json rec = Repo::_party(body);
    EXPECT_EQ(rec.dump(),
              R"({"name":"Ali Khan","phone":"0300","address":"","opening_balance":12.13,"note":"7","active":1})");
    const Json supplier = Repo::_party(body, true);
    EXPECT_EQ(textOf(supplier["email"]), "a@b.pk");
    // The email sits between phone and address, as the supplier form stores it.
    std::vector<std::string> keys;
    // Keys come back in insertion order, which the expected list below pins down.
    for (auto it = supplier.begin(); it != supplier.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "phone", "email", "address", "opening_balance", "note", "active"}));
    // Unreadable balance text reads as 0, while a negative balance is kept as given.
    EXPECT_DOUBLE_EQ(
        asDouble(Repo::_party(Json::parse(R"({"name": "A", "opening_balance": "abc"})"))["opening_balance"]), 0);
    EXPECT_DOUBLE_EQ(
        asDouble(Repo::_party(Json::parse(R"({"name": "A", "opening_balance": -200})"))["opening_balance"]), -200);
}

TEST(PartyBody, RefusesABlankNameAndAnEndlessBalance) {
    // An empty object, a blank or null name, and bodies that are not objects at all fail alike,
    // with 400.
    for (const char* bad : {R"({})", R"({"name": "   "})", R"({"name": null})", R"([1, 2])", R"("Ali")"}) {
        const ApiException e = apiErrorOf([&] { Repo::_party(Json::parse(bad)); });
        EXPECT_EQ(e.message, "Enter a name") << bad;
        EXPECT_EQ(e.status, 400) << bad;
    }
    // An opening balance of 1e12 is refused with 400.
    const ApiException e = apiErrorOf([] { Repo::_party(Json::parse(R"({"name": "A", "opening_balance": 1e12})")); });
    EXPECT_EQ(e.status, 400);
}

// ---------------------------------------------------------------- the store's customers and payments

namespace {

using kasro::test::runTask;

class CustomersTest : public kasro::test::SalesTest {
protected:
    // Answers the uid from the save result; passing a uid edits that customer instead of adding
    // one.
    QString saveCustomer(const Json& body, const std::optional<QString>& uid = std::nullopt) {
        return textOf(runTask(Repo::job(&Repo::saveCustomer, body, uid))["uid"]);
    }
    QString newCustomer(const QString& name, const QString& phone = {}, double opening = 0) {
        return saveCustomer(
            Json::object({{"name", toStd(name)}, {"phone", toStd(phone)}, {"opening_balance", opening}}));
    }
    Json list(const QString& filter = {}, const QString& q = {}) {
        Repo::CustomersQuery query;
        query.filter = filter;
        query.q = q;
        return runTask(Repo::job(&Repo::customersPage, query));
    }
    // Keys in extra overwrite or add to the body, so a test can pass date, method, note or
    // account_code.
    Json pay(const QString& customer, const Json& amount, Json extra = Json::object()) {
        Json body = Json::object({{"customer_uid", toStd(customer)}, {"amount", amount}});
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return runTask(Repo::job(&Repo::addPayment, body));
    }
    Json ledgerOf(const QString& uid) { return runTask(Repo::job(&Repo::ledger, uid)); }
    // Answers whether the customer was deleted outright or archived.
    Json del(const QString& uid) { return runTask(Repo::job(&Repo::deleteCustomer, uid)); }
};

}  // namespace

TEST_F(CustomersTest, LedgerWalksOpeningSalesAndPaymentsToTheBalance) {
    // Tea at 50, so 5 sold comes to 250. The sale pays 50 at the till, which records receipt
    // R-00001 against S-00001.
    const QString tea = product("Tea", {{"price", 50}});
    receive(tea, 20);
    const QString ali = newCustomer("Ali", "0300", 400);
    sell(Json::object(
        {{"customer_uid", toStd(ali)}, {"lines", lines({{tea, 5}})}, {"date", "2024-05-10 09:00"}, {"paid", 50}}));
    const Json receipt = pay(ali, 120, {{"date", "2024-05-12 10:00"}, {"method", "bank"}});
    EXPECT_EQ(textOf(receipt["no"]), "R-00002");  // the till payment took R-00001

    // 400 opening + 250 sale − 50 − 120 = 480.
    EXPECT_DOUBLE_EQ(asDouble(runTask(Repo::job(&Repo::customer, ali))["balance"]), 480);
    const Json l = ledgerOf(ali);
    EXPECT_DOUBLE_EQ(asDouble(l["customer"]["balance"]), 480);
    EXPECT_EQ(l["customer"]["active"], true);
    const Json& e = l["entries"];
    ASSERT_EQ(e.size(), 4u);
    struct Want {
        const char *kind, *ref, *detail;
        double debit, credit, balance;
    };
    // Each entry's balance is the running sum of debits minus credits, starting from the opening
    // line.
    const Want want[] = {{"opening", "", "", 400, 0, 400},
                         {"sale", "S-00001", "5 x Tea", 250, 0, 650},
                         {"payment", "R-00001", "cash · S-00001", 0, 50, 600},
                         {"payment", "R-00002", "bank", 0, 120, 480}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(textOf(e[i]["kind"]), want[i].kind) << i;
        EXPECT_EQ(textOf(e[i]["ref"]), want[i].ref) << i;
        EXPECT_EQ(textOf(e[i]["detail"]), want[i].detail) << i;
        EXPECT_DOUBLE_EQ(asDouble(e[i]["debit"]), want[i].debit) << i;
        EXPECT_DOUBLE_EQ(asDouble(e[i]["credit"]), want[i].credit) << i;
        EXPECT_DOUBLE_EQ(asDouble(e[i]["balance"]), want[i].balance) << i;
    }
    const auto keysOf = [](const Json& entry) {
        std::string keys;
        for (auto it = entry.begin(); it != entry.end(); ++it) keys += it.key() + " ";
        return keys;
    };
    // The key order is fixed, and only payment entries carry a method.
    EXPECT_EQ(keysOf(e[0]), "date kind ref detail debit credit uid balance ");
    EXPECT_EQ(keysOf(e[1]), "date kind ref detail debit credit uid balance ");
    EXPECT_EQ(keysOf(e[2]), "date kind ref detail method debit credit uid balance ");
    // A date given without seconds comes back with ':00' added.
    EXPECT_EQ(textOf(e[1]["date"]), "2024-05-10 09:00:00");
    // The opening line is dated when the customer was created, by the test clock.
    EXPECT_EQ(textOf(e[0]["date"]), "2024-06-01 08:09:10");
    // The opening line has no uid.
    EXPECT_TRUE(e[0]["uid"].is_null());
    EXPECT_EQ(textOf(e[3]["method"]), "bank");

    // The shop owing the customer: a credit on the opening line.
    const QString owed = newCustomer("Bilal", "0311", -200);
    const Json o = ledgerOf(owed)["entries"];
    ASSERT_EQ(o.size(), 1u);
    EXPECT_DOUBLE_EQ(asDouble(o[0]["debit"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(o[0]["credit"]), 200);
    EXPECT_DOUBLE_EQ(asDouble(o[0]["balance"]), -200);
    // A row written without its date shows the opening line first all the same.
    sql("UPDATE customers SET created_at = NULL WHERE uid = ?", Json::array({owed}));
    // A NULL created_at reads as '0000', which sorts before any real date.
    EXPECT_EQ(textOf(ledgerOf(owed)["entries"][0]["date"]), "0000");

    // An unknown customer gives a 404.
    const ApiException missing = apiErrorOf([&] { ledgerOf("nobody"); });
    EXPECT_EQ(missing.message, "Customer not found");
    EXPECT_EQ(missing.status, 404);
}

// The ledger reads its sales' item texts in one pass of its own; they must read as the general reader
// gives them: names equal but for case by product, a product on two lines summed, a product gone, a
// sale without items, and rows the pass leaves to the general reader (no name, a quantity as text).
TEST_F(CustomersTest, LedgerItemTextsReadAsTheGeneralReaderGivesThem) {
    const QString ali = newCustomer("Ali");
    const QString other = newCustomer("Other");
    // m1–m3 differ only in case, m4 starts with a non-ASCII letter, and m5 appears on two lines of
    // s2.
    for (const auto& [uid, name] :
         {std::pair{"m2", "Tea"}, {"m1", "tea"}, {"m3", "TEA"}, {"m4", "\u00c7ay"}, {"m5", "apple"}, {"m6", "Zinc"}})
        sql("INSERT INTO medicines(uid, name) VALUES (?, ?)", Json::array({uid, name}));
    struct Item {
        const char* medicine;
        Json qty;
    };
    struct Sale {
        const char* uid;
        QString customer;
        std::vector<Item> items;
        const char* want;  // the text, where the case fixes it
    };
    // s2's 'gone' item has no product row and is left out of the text, and its two apple lines sum
    // to 0.1 + 0.2, read as 0.3. s3 has no items and gives ''. s4 belongs to another customer and
    // must stay out of Ali's ledger.
    const std::vector<Sale> sales{{"s1", ali, {{"m2", 1}, {"m1", 2}, {"m3", 1}}, "2 x tea, 1 x Tea, 1 x TEA"},
                                  {"s2",
                                   ali,
                                   {{"m5", 0.1}, {"m6", 1.5}, {"gone", 1}, {"m4", 1}, {"m5", 0.2}},
                                   "0.3 x apple, 1.5 x Zinc, 1 x \u00c7ay"},
                                  {"s3", ali, {}, ""},
                                  {"s4", other, {{"m1", 9}}, nullptr}};
    // One counter numbers the sales and names the items, so every item uid is unique.
    int line = 0;
    for (const Sale& sale : sales) {
        sql("INSERT INTO sales(uid, no, customer_uid, date, total) VALUES (?, ?, ?, '2024-05-01 10:00:00', 10)",
            Json::array({sale.uid, ++line, sale.customer}));
        for (const Item& item : sale.items)
            sql("INSERT INTO sale_items(uid, sale_uid, medicine_uid, qty) VALUES (?, ?, ?, ?)",
                Json::array({"i" + std::to_string(++line), sale.uid, item.medicine, item.qty}));
    }
    // The general reader's text for one sale, taken from _itemsText's map, or empty when that map
    // has no entry for the sale.
    const auto general = [this](const QString& sale) {
        return textOf(job([sale](Db& c) { return SalesRepo::_itemsText(c, {sale}); }).value(toStd(sale), Json()))
            .toStdString();
    };
    // Each of Ali's three sales must read exactly as the general reader gives it. The fixed wanted
    // texts are checked only while odd is empty, before the rows are altered.
    const auto compare = [&](const char* odd) {
        const Json entries = ledgerOf(ali)["entries"];
        int seen = 0;
        for (const Json& e : entries) {
            if (textOf(e["kind"]) != "sale") continue;
            ++seen;
            const QString uid = textOf(e["uid"]);
            const std::string detail = textOf(e["detail"]).toStdString();
            EXPECT_EQ(detail, general(uid)) << odd << " " << uid.toStdString();
            for (const Sale& sale : sales)
                if (!odd[0] && uid == sale.uid && sale.want) EXPECT_EQ(detail, sale.want);
        }
        EXPECT_EQ(seen, 3) << odd;
    };
    compare("");
    // Removing a name, then storing a quantity as text, makes rows that the ledger's own pass
    // leaves to the general reader.
    sql("UPDATE medicines SET name = NULL WHERE uid = 'm6'");
    compare("no name");
    sql("UPDATE medicines SET name = 'Zinc' WHERE uid = 'm6'");
    sql("UPDATE sale_items SET qty = '2 tabs' WHERE medicine_uid = 'm4'");
    compare("a quantity as text");
}

TEST_F(CustomersTest, ListCarriesFiguresAndTheUdhaarFilterOwesOnlyPositiveBalances) {
    const QString tea = product("Tea", {{"price", 10}});
    receive(tea, 50);
    // Opening balances: ali 0.01, Zara 0, Bilal −300, Danish 0.
    const QString ali = newCustomer("ali", "0300", 0.01);
    const QString zero = newCustomer("Zara", "0301", 0);
    const QString owedTo = newCustomer("Bilal", "0302", -300);
    const QString big = newCustomer("Danish", "0303", 0);
    // Danish's two sales: 30 paid 10 leaves 20 owing, and 20 paid 20 leaves nothing, so the
    // balance is 20, spent is 50 and visits is 2.
    sell(Json::object(
        {{"customer_uid", toStd(big)}, {"lines", lines({{tea, 3}})}, {"paid", 10}, {"date", "2024-05-01 10:00:00"}}));
    sell(Json::object(
        {{"customer_uid", toStd(big)}, {"lines", lines({{tea, 2}})}, {"paid", 20}, {"date", "2024-05-03 10:00:00"}}));

    const Json all = list();
    // Names sort without regard to case.
    EXPECT_EQ(names(all["rows"]), (QStringList{"ali", "Bilal", "Danish", "Zara"}));
    EXPECT_EQ(asInt(all["total"]), 4);
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["owed"]), 20.01);  // Bilal's -300 does not lower it
    const Json d = all["rows"][2];
    EXPECT_EQ(asInt(d["visits"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(d["spent"]), 50);
    EXPECT_DOUBLE_EQ(asDouble(d["balance"]), 20);
    EXPECT_EQ(textOf(d["last_visit"]), "2024-05-03 10:00:00");
    // Zara has no sales, so her last visit is null.
    EXPECT_TRUE(all["rows"][3]["last_visit"].is_null());
    EXPECT_FALSE(all["rows"][0].contains("dirty"));

    const Json udhaar = list("udhaar");
    // udhaar keeps only balances above 0, largest first: Danish at 20, then ali at 0.01.
    EXPECT_EQ(names(udhaar["rows"]), (QStringList{"Danish", "ali"}));
    EXPECT_DOUBLE_EQ(asDouble(udhaar["sum"]["owed"]), 20.01);

    // Search on name, phone or address, any case; an archived customer leaves the list.
    EXPECT_EQ(names(list({}, "ALI")["rows"]), QStringList{"ali"});
    EXPECT_EQ(names(list({}, "0302")["rows"]), QStringList{"Bilal"});
    EXPECT_TRUE(list({}, "%")["rows"].empty());  // a wildcard is taken literally
    // Danish has sales, so deleting him archives him, and an archived customer leaves both kinds
    // of list.
    del(big);
    EXPECT_EQ(asInt(list()["total"]), 3);
    Repo::CustomersQuery plain;
    // customers answers a plain array of rows.
    EXPECT_EQ(runTask(Repo::job(&Repo::customers, plain)).size(), 3u);
    (void)zero;
    (void)owedTo;
}

TEST_F(CustomersTest, PhoneIsUniqueAcrossArchivedCustomersAndSavingReactivates) {
    const QString tea = product("Tea");
    receive(tea, 5);
    const QString ali = newCustomer("Ali", "0300");
    // One sale gives Ali history, so deleting him archives him instead of removing the row.
    runTask(Repo::job(&Repo::createSale, Json::object({{"customer_uid", toStd(ali)}, {"lines", lines({{tea, 1}})}}),
                      allRights()));
    EXPECT_EQ(del(ali), Json::parse(R"({"deleted":false,"archived":true})"));

    // ' 0300 ' is trimmed and clashes with the archived Ali, giving 409, and no row is written.
    const ApiException taken = apiErrorOf([&] { newCustomer("Other", " 0300 "); });
    EXPECT_EQ(taken.message, "A customer with this phone number already exists");
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(count("customers"), 1);

    // Empty phones and repeated names are fine.
    newCustomer("Ali", "");
    newCustomer("Ali", "");
    // Saving the archived customer under its own phone makes it active again, keeping when it was made.
    sql("UPDATE customers SET created_at = '2023-01-01 00:00:00' WHERE uid = ?", Json::array({ali}));
    // Saving under its own phone is not a clash, and the save answers the same uid.
    EXPECT_EQ(saveCustomer(Json::parse(R"({"name": "Ali Raza", "phone": "0300"})"), ali), ali);
    const Json back = runTask(Repo::job(&Repo::customer, ali));
    EXPECT_EQ(back["active"], true);
    EXPECT_EQ(textOf(back["name"]), "Ali Raza");
    EXPECT_EQ(textOf(back["created_at"]), "2023-01-01 00:00:00");
    // Another customer may not take it on an edit either.
    const QString other = newCustomer("Sana", "0400");
    EXPECT_EQ(apiErrorOf([&] { saveCustomer(Json::parse(R"({"name": "Sana", "phone": "0300"})"), other); }).status,
              409);
    // A uid without a row changes nothing and is still answered.
    EXPECT_EQ(saveCustomer(Json::parse(R"({"name": "Ghost"})"), QStringLiteral("ghost")), "ghost");
    // Ali, the two new phoneless Alis and Sana make 4 rows; no 'ghost' row was written.
    EXPECT_EQ(count("customers"), 4);
}

TEST_F(CustomersTest, DeletingArchivesWithHistoryAndDeletesWithout) {
    const QString quoted = newCustomer("Quoted", "0300");
    // A quotation counts as history, just as a payment does.
    sql("INSERT INTO quotations(uid, customer_uid, customer_name, date, status, created_at) VALUES ('q1', ?, 'Quoted', "
        "'2024-05-01', 'open', '2024-05-01')",
        Json::array({quoted}));
    const QString paid = newCustomer("Paid", "0301");
    pay(paid, 10);
    const QString bare = newCustomer("Bare", "0302");
    EXPECT_EQ(del(quoted), Json::parse(R"({"deleted":false,"archived":true})"));
    EXPECT_EQ(del(paid), Json::parse(R"({"deleted":false,"archived":true})"));
    EXPECT_EQ(del(bare), Json::parse(R"({"deleted":true,"archived":false})"));
    // An unknown uid is answered as deleted.
    EXPECT_EQ(del("nobody"), Json::parse(R"({"deleted":true,"archived":false})"));
    // Quoted and Paid remain, both inactive; Bare is gone.
    EXPECT_EQ(count("customers"), 2);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM customers WHERE active = 0")), 2);
    // An archived customer stays readable and still takes payments.
    EXPECT_EQ(runTask(Repo::job(&Repo::customer, paid))["active"], false);
    // Receipt numbering continues for an archived customer: this one is the second.
    EXPECT_EQ(textOf(pay(paid, 5)["no"]), "R-00002");
}

TEST_F(CustomersTest, PaymentAmountsAccountsAndRefusalsWriteNothing) {
    const QString ali = newCustomer("Ali", "0300", 100);
    // 0.004 rounds to 0, so it is refused just like 0, a negative amount, text and null.
    for (const Json& bad : {Json(0), Json(-5), Json("abc"), Json(0.004), Json()}) {
        const ApiException e = apiErrorOf([&] { pay(ali, bad); });
        EXPECT_EQ(e.message, "Enter an amount") << bad.dump();
        EXPECT_EQ(e.status, 400);
    }
    EXPECT_EQ(apiErrorOf([&] { pay("nobody", 5); }).message, "Customer not found");
    // Account 4001 is refused because it is not a cash, bank or wallet account.
    const ApiException account = apiErrorOf([&] { pay(ali, 5, {{"account_code", "4001"}}); });
    EXPECT_EQ(account.message, "Choose a cash, bank or wallet account from the chart of accounts");
    // None of the refusals above wrote a payment.
    EXPECT_EQ(count("payments"), 0);

    // 12.125 is rounded to 12.13 and the account code is trimmed, while the note is stored exactly
    // as sent.
    const Json r = pay(ali, 12.125, {{"account_code", " 1002 "}, {"note", "  part  "}, {"date", "2024-05-20"}});
    const Json stored = rows("SELECT * FROM payments")[0];
    EXPECT_DOUBLE_EQ(asDouble(stored["amount"]), 12.13);
    EXPECT_EQ(textOf(stored["account_code"]), "1002");
    // With account 1002 and no method in the body, the stored method is 'cash'.
    EXPECT_EQ(textOf(stored["method"]), "cash");
    EXPECT_EQ(textOf(stored["note"]), "  part  ");
    EXPECT_TRUE(stored["sale_uid"].is_null());
    EXPECT_EQ(textOf(stored["date"]).left(10), "2024-05-20");

    // The payment document carries the customer's balance now.
    const Json doc = runTask(Repo::job(&Repo::payment, textOf(r["uid"])));
    EXPECT_EQ(textOf(doc["ref"]), "R-00001");
    EXPECT_EQ(textOf(doc["customer_name"]), "Ali");
    EXPECT_TRUE(doc["sale_ref"].is_null());
    // 100 − 12.13 = 87.87.
    EXPECT_DOUBLE_EQ(asDouble(doc["customer_balance"]), 87.87);
    // Deleting it raises the balance by its amount.
    EXPECT_EQ(runTask(Repo::job(&Repo::deletePayment, textOf(r["uid"]))), Json::parse(R"({"ok":true})"));
    EXPECT_DOUBLE_EQ(asDouble(runTask(Repo::job(&Repo::customer, ali))["balance"]), 100);
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::payment, textOf(r["uid"]))); }).message, "Payment not found");

    // With SyncService::serviceNumbering set, the receipt number in the answer is 'R-new'.
    SyncService::serviceNumbering = true;
    EXPECT_EQ(textOf(pay(ali, 1)["no"]), "R-new");
}

TEST_F(CustomersTest, PaymentListJoinsCustomersAndSalesNewestFirst) {
    const QString tea = product("Tea", {{"price", 30}});
    receive(tea, 10);
    const QString ali = newCustomer("Ali", "0300");
    const QString bilal = newCustomer("Bilal", "0311");
    // Each sale sent without 'paid' still records a payment of its full 30. The four payments
    // therefore sum to 40 + 5 + 30 + 30 = 105.
    const Json sale =
        sell(Json::object({{"customer_uid", toStd(ali)}, {"lines", lines({{tea, 1}})}, {"date", "2024-05-02 10:00"}}));
    sell(Json::object({{"lines", lines({{tea, 1}})}, {"date", "2024-05-03 10:00"}}));  // walk-in
    pay(bilal, 40, {{"date", "2024-05-04 10:00"}});
    pay(ali, 5, {{"date", "2024-05-01 10:00"}});

    Repo::PaymentsQuery all;
    const Json page = runTask(Repo::job(&Repo::paymentsPage, all));
    EXPECT_EQ(asInt(page["total"]), 4);
    EXPECT_DOUBLE_EQ(asDouble(page["sum"]["amount"]), 105);
    const Json& r = page["rows"];
    // Newest first: Bilal's on 05-04, the walk-in sale's on 05-03, Ali's sale on 05-02, then Ali's
    // own payment on 05-01.
    EXPECT_EQ(textOf(r[0]["customer_name"]), "Bilal");
    EXPECT_TRUE(r[1]["customer_name"].is_null());  // the walk-in sale's payment
    EXPECT_EQ(textOf(r[1]["sale_ref"]), "S-00002");
    EXPECT_EQ(textOf(r[2]["sale_ref"]), "S-00001");
    EXPECT_EQ(asInt(r[2]["sale_no"]), 1);
    EXPECT_TRUE(r[3]["sale_ref"].is_null());

    // A from and to on the same day still take payments made during that day.
    Repo::PaymentsQuery aliInMay;
    aliInMay.customer = ali;
    aliInMay.from = "2024-05-02";
    aliInMay.to = "2024-05-02";
    const Json some = runTask(Repo::job(&Repo::payments, aliInMay));
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(textOf(some[0]["sale_uid"]), textOf(sale["uid"]));

    // The payment taken with the sale goes only with its sale.
    const ApiException owned = apiErrorOf([&] { runTask(Repo::job(&Repo::deletePayment, textOf(some[0]["uid"]))); });
    EXPECT_EQ(owned.message, "This payment belongs to a sale. Delete the sale instead.");
    EXPECT_EQ(owned.status, 400);
    // The refused delete removed nothing.
    EXPECT_EQ(count("payments"), 4);
    // A walk-in payment's document has no customer balance; one whose customer is gone shows 0.
    EXPECT_TRUE(runTask(Repo::job(&Repo::payment, textOf(r[1]["uid"])))["customer_balance"].is_null());
    sql("DELETE FROM customers WHERE uid = ?", Json::array({bilal}));
    // With Bilal's row gone, his payment document shows a balance of 0.
    EXPECT_DOUBLE_EQ(asDouble(runTask(Repo::job(&Repo::payment, textOf(r[0]["uid"])))["customer_balance"]), 0);
}

namespace {

// The list's figures worked out from every sale and payment on each read, in the customer's stored
// order: what the kept figures must always equal.
const char* const kFreshFigures =
    "SELECT c.uid, IFNULL(c.opening_balance, 0) + IFNULL(s.spent, 0) - IFNULL(p.paid, 0) AS balance, "
    "IFNULL(s.visits, 0) AS visits, IFNULL(s.spent, 0) AS spent, s.last_visit AS last_visit FROM customers c "
    "LEFT JOIN (SELECT customer_uid, COUNT(*) AS visits, SUM(total) AS spent, MAX(date) AS last_visit FROM sales "
    "INDEXED BY ix_sales_customer_uid WHERE customer_uid IS NOT NULL GROUP BY customer_uid) s "
    "ON s.customer_uid = c.uid LEFT JOIN (SELECT customer_uid, SUM(amount) AS paid FROM payments INDEXED BY "
    "ix_payments_customer_uid WHERE customer_uid IS NOT NULL GROUP BY customer_uid) p ON p.customer_uid = c.uid "
    "WHERE c.active = 1";

// uid, balance, visits, spent and last visit of each row, exactly as the answer gives them.
std::string figuresOf(const Json& rows) {
    // The rows are dumped to text, so each double must match exactly, not merely approximately.
    Json out = Json::array();
    for (const Json& r : rows)
        out.push_back(Json::array({r["uid"], r["balance"], r["visits"], r["spent"], r["last_visit"]}));
    return out.dump();
}

}  // namespace

TEST_F(CustomersTest, KeptFiguresFollowEveryWayASaleOrPaymentChanges) {
    // Openings of 0.01, −300, 0 and 12.34; Dua never gets a sale or payment.
    const QString a = newCustomer("Asma", "0300", 0.01);
    const QString b = newCustomer("bilal", "0301", -300);
    const QString c = newCustomer("Chand", "0302", 0);
    newCustomer("Dua", "0303", 12.34);
    const auto sale = [](const char* uid, const QString& customer, double total, const char* date) {
        // Builds a sale insert in which an empty customer writes NULL, a walk-in sale. Totals are
        // printed with 17 significant digits so the stored double is exactly the one given.
        return QStringLiteral("INSERT INTO sales(uid, customer_uid, date, total, paid) VALUES ('%1', %2, '%3', %4, 0)")
            .arg(QLatin1String(uid), customer.isEmpty() ? QStringLiteral("NULL") : "'" + customer + "'",
                 QLatin1String(date))
            .arg(total, 0, 'g', 17);
    };
    const auto paid = [](const char* uid, const QString& customer, double amount, const char* saleUid) {
        // Builds a payment insert dated 2024-05-02, tied to a sale when saleUid is given.
        return QStringLiteral(
                   "INSERT INTO payments(uid, customer_uid, sale_uid, date, amount) VALUES ('%1', '%2', %3, "
                   "'2024-05-02 10:00:00', %4)")
            .arg(QLatin1String(uid), customer, saleUid ? "'" + QLatin1String(saleUid) + "'" : QStringLiteral("NULL"))
            .arg(amount, 0, 'g', 17);
    };
    // Amounts whose sums in floating point depend on the order they are added in.
    const std::vector<std::pair<const char*, QStringList>> steps = {
        {"new sales and payments",
         {sale("s1", a, 0.1, "2024-05-03 10:00:00"), sale("s2", a, 0.2, "2024-05-01 10:00:00"),
          sale("s3", a, 0.7, "2024-05-02 10:00:00"), sale("s4", b, 19.99, "2024-05-01 11:00:00"),
          sale("s5", {}, 5, "2024-05-01 12:00:00"), paid("p1", a, 0.3, "s1"), paid("p2", c, 5.1, nullptr),
          paid("p3", c, 0.2, nullptr)}},
        {"a sale deleted", {"DELETE FROM sales WHERE uid = 's2'"}},
        {"a payment deleted", {"DELETE FROM payments WHERE uid = 'p2'"}},
        {"the stale customer's next sale", {sale("s6", a, 1.1, "2024-04-01 10:00:00")}},
        {"total, date and customer changed",
         {"UPDATE sales SET total = 0.3 WHERE uid = 's1'",
          "UPDATE sales SET date = '2024-06-01 09:00:00' WHERE uid = 's3'",
          "UPDATE sales SET customer_uid = '" + c + "' WHERE uid = 's4'",
          "UPDATE payments SET amount = 0.6 WHERE uid = 'p1'",
          "UPDATE payments SET customer_uid = '" + b + "' WHERE uid = 'p3'"}},
        {"a pulled update and a pulled row over an old one",
         {"UPDATE sync_flag SET applying = 1", "UPDATE sales SET total = total, note = 'pulled' WHERE uid = 's6'",
          "INSERT OR REPLACE INTO sales(uid, customer_uid, date, total, paid) VALUES ('s6', '" + b +
              "', '2024-05-09 10:00:00', 2.2, 0)",
          "INSERT OR REPLACE INTO payments(uid, customer_uid, date, amount) VALUES ('p1', '" + c +
              "', '2024-05-09 10:00:00', 0.4)",
          "UPDATE sync_flag SET applying = 0"}},
        {"a walk-in sale given a customer", {"UPDATE sales SET customer_uid = '" + a + "' WHERE uid = 's5'"}},
        {"everything wiped", {"DELETE FROM payments", "DELETE FROM sales"}},
        {"selling again after the wipe",
         {sale("s7", b, 0.1, "2024-05-10 10:00:00"), sale("s8", b, 0.2, "2024-05-11 10:00:00")}},
    };
    // Each step runs its statements in order, then the kept figures are compared under both
    // filters. Steps cover deletes, a sale older than the last visit, moved totals, dates and
    // customers, writes made while sync_flag.applying is 1, INSERT OR REPLACE over existing rows,
    // and a full wipe.
    for (const auto& [step, statements] : steps) {
        SCOPED_TRACE(step);
        for (const QString& s : statements) sql(s);
        for (const QString& filter : {QStringLiteral("all"), QStringLiteral("udhaar")}) {
            SCOPED_TRACE(filter.toStdString());
            const bool udhaar = filter == QLatin1String("udhaar");
            // The fresh figures in the list's own order: by name ignoring case, or for udhaar only
            // balances above 0.009, largest first.
            const Json fresh = job([udhaar](Db& db) {
                return db.query(
                    QStringLiteral("SELECT f.* FROM (%1) f JOIN customers USING (uid) %2 ORDER BY %3")
                        .arg(QLatin1String(kFreshFigures), udhaar ? QStringLiteral("WHERE balance > 0.009") : QString(),
                             udhaar ? QStringLiteral("balance DESC") : QStringLiteral("name COLLATE NOCASE")));
            });
            Json want = Json::array();
            double owed = 0;
            for (const Json& r : fresh) {
                const double balance = asDouble(r["balance"]);
                // owed adds up the unrounded positive balances, and the sum is rounded only once,
                // at the end.
                if (balance > 0.009) owed += balance;
                // balance is rounded to 2 places as the list gives it. spent is not rounded, so
                // the kept value must equal the fresh SUM exactly.
                want.push_back(Json::object({{"uid", r["uid"]},
                                             {"balance", RepoFrame::round2(balance)},
                                             {"visits", asInt(r["visits"])},
                                             {"spent", asDouble(r["spent"])},
                                             {"last_visit", r["last_visit"]}}));
            }
            const Json got = list(filter);
            EXPECT_EQ(figuresOf(got["rows"]), figuresOf(want));
            EXPECT_EQ(asInt(got["total"]), qint64(want.size()));
            // This compares JSON values, so the rounded owed must match exactly.
            EXPECT_EQ(got["sum"]["owed"], RepoFrame::round2(owed));
        }
    }
}
