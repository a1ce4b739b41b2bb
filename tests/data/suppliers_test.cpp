/*
 * Covers supplier accounts end to end through the purchase fixture's helpers: opening balances,
 * purchases, payments and returns feeding the balance and a dated ledger, the paged and searchable
 * list, name rules on save, archiving on delete, and the money and gate checks on payments. The
 * worked amounts in each test follow from the prices and quantities given to buy, pay and receive.
 */
#include <gtest/gtest.h>

#include "purchases_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::PurchasesTest;
using kasro::test::runTask;

namespace {

using SuppliersTest = PurchasesTest;

// Collects the entry kinds in ledger order, so one comparison checks both which entries exist and
// how they are sorted.
QStringList kinds(const Json& entries) {
    QStringList out;
    for (const Json& e : entries) out << textOf(e["kind"]);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- balance and ledger

TEST_F(SuppliersTest, TheBalanceAndLedgerCountPurchasesPaymentsAndReturns) {
    // The balance is 500 opening + 300 bought (27×10 + 3×10) − 100 paid with the purchase − 30
    // returned (3×10) − 150 paid on its own, which gives 520.
    cash(1000);
    const QString s = supplier("Bright Traders", 500);
    const QString tea = product("Tea");
    const Json bought = buy(purchaseBody(Json::array({line(tea, 27, 10), line(tea, 3, 10, {{"batch_no", "R9"}})}),
                                         {{"supplier_uid", toStd(s)}, {"paid", 100}, {"invoice_no", "INV-1"}}));
    // R9 is the batch of 3 that is later returned.
    const QString returned = textOf(value("SELECT uid FROM batches WHERE batch_no = 'R9'"));
    // The return is dated the next day, so in the ledger it sorts after both the purchase and the
    // payment made with it.
    setToday(QDate(2024, 6, 2));
    // A write-off with the reason "return" credits the supplier with the batch's cost at this
    // moment.
    runTask(Repo::job(&Repo::writeOffBatch, returned, QStringLiteral("return"), QStringLiteral("")));
    // The return keeps the cost of its moment, whatever the batch costs later.
    sql("UPDATE batches SET cost = 99 WHERE uid = ?", Json::array({returned}));
    // This payment is dated before the purchase, so it sorts straight after the opening entry.
    pay(Json::object({{"supplier_uid", toStd(s)},
                      {"amount", 150},
                      {"date", "2024-05-20"},
                      {"method", "bank"},
                      {"account_code", "1001"},
                      {"note", "  cheque  "}}));

    EXPECT_DOUBLE_EQ(asDouble(supplierRecord(s)["balance"]), 520);
    const Json book = ledger(s);
    EXPECT_DOUBLE_EQ(asDouble(book["supplier"]["balance"]), 520);
    const Json& e = book["entries"];
    // The ledger runs in date order, with a running balance: 500, 350, 650, 550, 520.
    EXPECT_EQ(kinds(e), QStringList({"opening", "payment", "purchase", "payment", "return"}));
    // The opening entry carries the date "0000", which sorts before any real date.
    EXPECT_EQ(textOf(e[0]["date"]), "0000");
    EXPECT_DOUBLE_EQ(asDouble(e[0]["debit"]), 500);
    EXPECT_TRUE(e[0]["uid"].is_null());
    // A payment made on its own has no reference, and its detail is the payment method.
    EXPECT_EQ(textOf(e[1]["ref"]), "");
    EXPECT_EQ(textOf(e[1]["detail"]), "bank");
    EXPECT_TRUE(asBool(e[1]["standalone"]));
    EXPECT_DOUBLE_EQ(asDouble(e[1]["balance"]), 350);
    EXPECT_EQ(textOf(e[2]["ref"]), "P-00001");
    // A purchase's detail joins the invoice number with a "qty x name" summary of each line.
    EXPECT_EQ(textOf(e[2]["detail"]), "INV-1 · 27 x Tea, 3 x Tea");
    EXPECT_EQ(e[2]["uid"], bought["uid"]);
    EXPECT_DOUBLE_EQ(asDouble(e[2]["debit"]), 300);
    // The purchase comes before the payment made with it, on the same date.
    EXPECT_EQ(textOf(e[3]["date"]), textOf(e[2]["date"]));
    EXPECT_EQ(textOf(e[3]["ref"]), "P-00001");
    EXPECT_FALSE(asBool(e[3]["standalone"]));
    EXPECT_EQ(textOf(e[3]["method"]), "cash");
    EXPECT_EQ(textOf(e[4]["ref"]), "Batch R9");
    EXPECT_EQ(textOf(e[4]["detail"]), "3 x Tea");
    EXPECT_DOUBLE_EQ(asDouble(e[4]["credit"]), 30);
    EXPECT_DOUBLE_EQ(asDouble(e[4]["balance"]), 520);
    // The note is stored with its spaces, exactly as given.
    EXPECT_EQ(textOf(value("SELECT note FROM supplier_payments WHERE purchase_uid IS NULL")), "  cheque  ");

    // A return of a product that is gone names "Product"; a negative opening balance is a credit.
    sql("DELETE FROM medicines WHERE uid = ?", Json::array({tea}));
    // The opening amount's sign decides its side: −40 becomes a credit of 40.
    sql("UPDATE suppliers SET opening_balance = -40 WHERE uid = ?", Json::array({s}));
    const Json later = ledger(s)["entries"];
    EXPECT_DOUBLE_EQ(asDouble(later[0]["credit"]), 40);
    EXPECT_DOUBLE_EQ(asDouble(later[0]["debit"]), 0);
    EXPECT_EQ(textOf(later[4]["detail"]), "3 x Product");
    EXPECT_DOUBLE_EQ(asDouble(later[4]["balance"]), asDouble(supplierRecord(s)["balance"]));

    // An unknown uid is a 404, both for the record and for the ledger.
    const ApiException missing = apiErrorOf([&] { supplierRecord("nope"); });
    EXPECT_EQ(missing.message, "Supplier not found");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(apiErrorOf([&] { ledger("nope"); }).status, 404);
}

// Bright spends 10×3 + 10×2 = 50 with nothing paid. Archived Ltd has 90 opening plus 5 bought, so
// its purchase history makes the delete an archive.
TEST_F(SuppliersTest, TheListShowsActiveSuppliersWithTheirTotals) {
    const QString tea = product("Tea");
    const QString bright = supplier("bright Traders", 0, {{"phone", "0300-555"}});
    supplier("Moon Supply", -20, {{"email", "orders@moon.pk"}});
    supplier("Zed & Co", 10);
    const QString old = supplier("Archived Ltd", 90);
    buy(purchaseBody(Json::array({line(tea, 10, 3)}), {{"supplier_uid", toStd(bright)}}));
    buy(purchaseBody(Json::array({line(tea, 10, 2)}), {{"supplier_uid", toStd(bright)}}));
    buy(purchaseBody(Json::array({line(tea, 1, 5)}), {{"supplier_uid", toStd(old)}}));
    runTask(Repo::job(&Repo::deleteSupplier, old));

    const Json page = runTask(Repo::job(&Repo::suppliersPage, Repo::SupplierQuery{}));
    // Archived suppliers are left out, and names are ordered without regard to case: lowercase
    // "bright" comes before "Moon".
    EXPECT_EQ(names(page["rows"]), QStringList({"bright Traders", "Moon Supply", "Zed & Co"}));
    EXPECT_EQ(asInt(page["total"]), 3);
    const Json& first = page["rows"][0];
    EXPECT_EQ(asInt(first["purchases"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(first["spent"]), 50);
    EXPECT_DOUBLE_EQ(asDouble(first["balance"]), 50);
    EXPECT_EQ(first["active"], Json(true));
    EXPECT_FALSE(first.contains("dirty"));
    // The owed total adds Bright's 50 and Zed's 10 only.
    EXPECT_DOUBLE_EQ(asDouble(page["sum"]["owed"]), 60);  // Moon's -20 is not owed

    struct Case {
        const char* q;
        QStringList names;
    };
    // The search matches names without regard to case, and also phones and emails. A literal '&'
    // is found, '%' matches nothing rather than everything, and archived suppliers are not found.
    const Case cases[] = {{"BRIGHT", {"bright Traders"}},
                          {"555", {"bright Traders"}},
                          {"@moon", {"Moon Supply"}},
                          {"&", {"Zed & Co"}},
                          {"%", {}},
                          {"Archived", {}}};
    for (const Case& c : cases) {
        Repo::SupplierQuery q;
        q.q = QString::fromUtf8(c.q);
        EXPECT_EQ(names(runTask(Repo::job(&Repo::suppliers, q))), c.names) << c.q;
    }
    // Skipping one row and taking one returns the second supplier in name order.
    Repo::SupplierQuery paged;
    paged.limit = 1;
    paged.offset = 1;
    EXPECT_EQ(names(runTask(Repo::job(&Repo::suppliers, paged))), QStringList({"Moon Supply"}));
    // An archived supplier stays readable by uid.
    EXPECT_EQ(supplierRecord(old)["active"], Json(false));
    // 90 opening + 5 bought.
    EXPECT_DOUBLE_EQ(asDouble(supplierRecord(old)["balance"]), 95);
}

// ---------------------------------------------------------------- saving and deleting

TEST_F(SuppliersTest, NamesAreUniqueWithoutRegardToCase) {
    // Everything saved later in this test is checked against this name.
    const QString bright = supplier("Bright Traders");
    auto save = [](const Json& body, std::optional<QString> uid) {
        return runTask(Repo::job(&Repo::saveSupplier, body, uid));
    };
    // A name that differs only in case is a conflict: status 409 with the code "conflict".
    const ApiException clash = apiErrorOf([&] { save(Json::object({{"name", "BRIGHT TRADERS"}}), std::nullopt); });
    EXPECT_EQ(clash.message, "A supplier with this name already exists");
    EXPECT_EQ(clash.status, 409);
    EXPECT_EQ(clash.code, "conflict");
    EXPECT_EQ(apiErrorOf([&] { save(Json::object({{"name", "  "}}), std::nullopt); }).message, "Enter a name");

    // The edit trims each text field. The opening balance is given as text and is rounded to two
    // decimals, so 12.345 becomes 12.35.
    save(Json::object(
             {{"name", " BRIGHT traders "}, {"phone", " 0300 "}, {"email", " a@b.pk "}, {"opening_balance", "12.345"}}),
         bright);
    const Json rec = supplierRecord(bright);
    EXPECT_EQ(textOf(rec["name"]), "BRIGHT traders");
    EXPECT_EQ(textOf(rec["phone"]), "0300");
    EXPECT_EQ(textOf(rec["email"]), "a@b.pk");
    EXPECT_DOUBLE_EQ(asDouble(rec["opening_balance"]), 12.35);

    // An archived supplier keeps its name; saving it again brings it back; an unknown uid changes nothing.
    cash(1000);
    // The payment gives Old Supply history, so deleting it archives the row rather than removing
    // it.
    const QString old = supplier("Old Supply");
    pay(Json::object({{"supplier_uid", toStd(old)}, {"amount", 5}}));
    runTask(Repo::job(&Repo::deleteSupplier, old));
    // An archived supplier still holds its name against new suppliers.
    EXPECT_EQ(apiErrorOf([&] { save(Json::object({{"name", "old supply"}}), std::nullopt); }).status, 409);
    // Saving under the archived uid makes the supplier active again.
    save(Json::object({{"name", "Old Supply"}}), old);
    EXPECT_EQ(supplierRecord(old)["active"], Json(true));
    EXPECT_EQ(textOf(save(Json::object({{"name", "Nobody"}}), QStringLiteral("ghost"))["uid"]), "ghost");
    // Bright Traders and Old Supply.
    EXPECT_EQ(count("suppliers"), 2);
}

// Only purchases and payments count as history here. A supplier whose only link is a returned
// batch is still deleted outright. An unknown uid also reports "deleted".
TEST_F(SuppliersTest, DeletingArchivesASupplierWithHistoryOnly) {
    cash(1000);
    const QString tea = product("Tea");
    const QString plain = supplier("Plain");
    const QString paid = supplier("Paid Once");
    const QString bought = supplier("Bought From");
    const QString returnedTo = supplier("Returns Only");
    pay(Json::object({{"supplier_uid", toStd(paid)}, {"amount", 5}}));
    buy(purchaseBody(Json::array({line(tea, 1, 1)}), {{"supplier_uid", toStd(bought)}}));
    const QString batch = receive(tea, 2);
    // Tying the batch to this supplier by hand makes the return its only history.
    sql("UPDATE batches SET supplier_uid = ? WHERE uid = ?", Json::array({returnedTo, batch}));
    runTask(Repo::job(&Repo::writeOffBatch, batch, QStringLiteral("return"), QStringLiteral("")));

    struct Case {
        QString uid;
        bool archived;
    };
    for (const Case& c : {Case{plain, false}, Case{paid, true}, Case{bought, true}, Case{returnedTo, false},
                          Case{QStringLiteral("ghost"), false}}) {
        const Json out = runTask(Repo::job(&Repo::deleteSupplier, c.uid));
        EXPECT_EQ(out["deleted"], Json(!c.archived)) << c.uid.toStdString();
        EXPECT_EQ(out["archived"], Json(c.archived)) << c.uid.toStdString();
    }
    // Paid Once and Bought From are the two that remain, both archived.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM suppliers WHERE active = 0")), 2);
    EXPECT_EQ(count("suppliers"), 2);
}

// ---------------------------------------------------------------- payments

TEST_F(SuppliersTest, APaymentPassesTheMoneyCheckAndIsStoredAsGiven) {
    // 300 in cash against a 500 payment trips the money check, and the unchanged footprint shows
    // nothing was written.
    cash(300);
    const QString s = supplier("Bright Traders", 1000);
    const QString before = footprint();
    const ApiException poor = apiErrorOf([&] { pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 500}})); });
    EXPECT_EQ(poor.message,
              "Not enough money in Cash in Hand: 300 is there, this needs 500. Add money to it or move money into it "
              "first.");
    EXPECT_EQ(footprint(), before);

    struct Case {
        Json body;
        const char* message;
        int status;
    };
    // Text and 0.004 both fail as "Enter an amount", since 0.004 rounds to 0.00. A missing
    // supplier uid is treated like an unknown one, and 4001 is not a money account.
    const Case cases[] = {
        {Json::object({{"supplier_uid", toStd(s)}, {"amount", 0}}), "Enter an amount", 400},
        {Json::object({{"supplier_uid", toStd(s)}, {"amount", "abc"}}), "Enter an amount", 400},
        {Json::object({{"supplier_uid", toStd(s)}, {"amount", 0.004}}), "Enter an amount", 400},
        {Json::object({{"supplier_uid", "nobody"}, {"amount", 10}}), "Supplier not found", 404},
        {Json::object({{"amount", 10}}), "Supplier not found", 404},
        {Json::object({{"supplier_uid", toStd(s)}, {"amount", 10}, {"account_code", "4001"}}),
         "Choose a cash, bank or wallet account from the chart of accounts", 400},
    };
    for (const Case& c : cases) {
        const ApiException e = apiErrorOf([&] { pay(c.body); });
        EXPECT_EQ(e.message, c.message) << c.body.dump();
        EXPECT_EQ(e.status, c.status) << c.body.dump();
    }
    EXPECT_EQ(footprint(), before);

    // With the gate closed the money check still answers first.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Read only")); });
    // Even with writes blocked, the money check answers first with 400. A payment the cash can
    // cover instead reaches the block, which answers 402.
    EXPECT_EQ(apiErrorOf([&] { pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 500}})); }).status, 400);
    EXPECT_EQ(apiErrorOf([&] { pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 50}})); }).status, 402);
    Repo::setWriteBlock({});

    // 99.999 is stored as 100, and the account code is trimmed. The method defaults to cash, and
    // the date comes from the fixed clock.
    const Json saved = pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 99.999}, {"account_code", " 1001 "}}));
    const Json row = rows("SELECT * FROM supplier_payments WHERE uid = ?", Json::array({saved["uid"]}))[0];
    EXPECT_DOUBLE_EQ(asDouble(row["amount"]), 100);
    EXPECT_EQ(textOf(row["method"]), "cash");
    EXPECT_EQ(textOf(row["note"]), "");
    EXPECT_EQ(textOf(row["account_code"]), "1001");
    EXPECT_EQ(textOf(row["date"]), "2024-06-01 08:09:10");
    EXPECT_TRUE(row["purchase_uid"].is_null());
    // 1000 − 100.
    EXPECT_DOUBLE_EQ(asDouble(supplierRecord(s)["balance"]), 900);
    // The money is spent: a second payment of what is left plus one is refused.
    EXPECT_EQ(apiErrorOf([&] { pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 201}})); }).status, 400);
}

// The purchase adds 10×10 = 100 and pays 40 with it, and the loose payment takes off 25: 100 − 40
// − 25 = 35.
TEST_F(SuppliersTest, OnlyAStandalonePaymentCanBeDeleted) {
    cash(1000);
    const QString s = supplier("Bright Traders");
    const QString tea = product("Tea");
    const Json bought = buy(purchaseBody(Json::array({line(tea, 10, 10)}), {{"supplier_uid", toStd(s)}, {"paid", 40}}));
    const Json loose = pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 25}}));
    EXPECT_DOUBLE_EQ(asDouble(supplierRecord(s)["balance"]), 35);

    const QString withPurchase =
        textOf(value("SELECT uid FROM supplier_payments WHERE purchase_uid = ?", Json::array({bought["uid"]})));
    // A payment recorded with a purchase is refused with 400 and points to deleting the purchase.
    const ApiException tied = apiErrorOf([&] { runTask(Repo::job(&Repo::deleteSupplierPayment, withPurchase)); });
    EXPECT_EQ(tied.message, "This payment belongs to a purchase. Delete the purchase instead.");
    EXPECT_EQ(tied.status, 400);
    const ApiException missing =
        apiErrorOf([&] { runTask(Repo::job(&Repo::deleteSupplierPayment, QStringLiteral("nope"))); });
    EXPECT_EQ(missing.message, "Payment not found");
    EXPECT_EQ(missing.status, 404);

    EXPECT_EQ(runTask(Repo::job(&Repo::deleteSupplierPayment, textOf(loose["uid"])))["ok"], Json(true));
    // Removing the loose 25 brings the balance back to 60. Only the purchase's payment row
    // remains.
    EXPECT_DOUBLE_EQ(asDouble(supplierRecord(s)["balance"]), 60);
    EXPECT_EQ(count("supplier_payments"), 1);
}
