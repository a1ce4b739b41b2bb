/*
 * Tests buying stock through Repo::createPurchase, and the purchase list, document and delete that
 * read or undo it. Lines are built with line and purchaseBody, and payments draw on money first
 * put into cash in hand. footprint counts the five tables a purchase writes, and comparing it
 * before and after a refusal shows nothing was written. Beyond line checks, the tests cover
 * pack-cost rounding, cost averaging when a batch is topped up, and capping of what is paid. They
 * also cover the order of the money check and the write gate, and how a supplier's balance is laid
 * over the newest purchases.
 */
#include <gtest/gtest.h>

#include "purchases_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::PurchasesTest;
using kasro::test::runTask;

// ---------------------------------------------------------------- lines and pack sizes

TEST_F(PurchasesTest, LinesWithoutQuantityAreDroppedButTheirPackSizesAreChecked) {
    // Lines with qty 0 and -3 are dropped, so only the 12-unit line is stored, with one stock
    // move. The first purchase number is P-00001.
    const QString tea = product("Tea");
    const Json saved = buy(purchaseBody(Json::array({line(tea, 0, 5), line(tea, 12, 5), line(tea, -3, 5)})));
    EXPECT_EQ(textOf(saved["no"]), "P-00001");
    EXPECT_EQ(count("purchase_items"), 1);
    EXPECT_EQ(count("stock_moves"), 1);

    // The second line has no quantity and is dropped, yet its pack size 2.5 is still refused.
    const ApiException bad =
        buyError(purchaseBody(Json::array({line(tea, 12, 5), line(tea, 0, 5, {{"pack_size", 2.5}})})));
    EXPECT_EQ(bad.message, "Units in one pack must be a whole number");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(buyError(purchaseBody(Json::array({line(tea, 0, 5)}))).message,
              "Add at least one product with a quantity");
    // A body with no "lines" key at all gives the same message as one whose lines all lack a
    // quantity.
    EXPECT_EQ(buyError(purchaseBody(Json::object())).message, "Add at least one product with a quantity");
    // The refused purchases wrote nothing, so only the first one is counted.
    EXPECT_EQ(count("purchases"), 1);
}

// Pack sizes may come as numbers or text. A blank or null pack size means 1, and 10000 is the
// largest accepted.
TEST_F(PurchasesTest, PackSizesAreReadFromTextsAndKeptWithinLimits) {
    const QString tea = product("Tea");
    struct Case {
        Json pack;
        qint64 stored;  // 0: refused
        const char* message;
    };
    const Case cases[] = {
        {"12", 12, ""},
        {"", 1, ""},
        {10000, 10000, ""},
        {Json(), 1, ""},
        {10001, 0, "A pack has at most 10000 units"},
        {0, 0, "A pack has at least 1 unit"},
        {"abc", 0, "Units in one pack must be a whole number"},
    };
    for (const Case& c : cases) {
        // Each case buys 24 units at cost 1, so only the pack size differs.
        const Json body = purchaseBody(Json::array({line(tea, 24, 1, {{"pack_size", c.pack}})}));
        if (c.stored == 0) {
            EXPECT_EQ(buyError(body).message, c.message) << c.pack.dump();
            continue;
        }
        const Json saved = buy(body);
        EXPECT_EQ(
            asInt(value("SELECT pack_size FROM purchase_items WHERE purchase_uid = ?", Json::array({saved["uid"]}))),
            c.stored)
            << c.pack.dump();
    }
}

// Each refusal must leave footprint unchanged. A cost of 1e12 is too large, and a line for an
// unknown product is refused even after a valid line. A batch of another product is refused like a
// batch that does not exist.
TEST_F(PurchasesTest, BadLineValuesAreRefusedBeforeAnythingIsWritten) {
    const QString tea = product("Tea");
    // A made-to-order product keeps no stock, so buying it is refused and its raw materials must
    // be bought instead.
    const QString bun = product("Bun", {{"item_kind", "made"}});
    const QString other = product("Coffee");
    // This batch belongs to Coffee, so a Tea line that names it must be refused.
    const QString coffeeBatch = receive(other, 5);
    const QString before = footprint();
    struct Case {
        Json body;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {purchaseBody(Json::array({line(tea, 5, -1)})), "Enter a cost of 0 or more", 400},
        {purchaseBody(Json::array({line(tea, 5, 1)}), {{"supplier_uid", "nobody"}}), "Supplier not found", 404},
        {purchaseBody(Json::array({line(tea, 5, 1), line("ghost", 5, 1)})), "One of the products was not found", 400},
        {purchaseBody(Json::array({line(bun, 5, 1)})),
         "Bun is made to order and keeps no stock. Buy its raw materials instead.", 400},
        {purchaseBody(Json::array({line(tea, 5, 1, {{"batch_uid", toStd(coffeeBatch)}})})),
         "The previous batch of Tea was not found. Pick it again or start a new batch.", 400},
        {purchaseBody(Json::array({line(tea, 5, 1, {{"batch_uid", "gone"}})})),
         "The previous batch of Tea was not found. Pick it again or start a new batch.", 400},
        {purchaseBody(Json::array({line(tea, 5, 1e12)})), "The cost price is too large", 400},
    };
    for (const Case& c : cases) {
        const ApiException e = buyError(c.body);
        EXPECT_EQ(e.message, c.message) << c.body.dump();
        EXPECT_EQ(e.status, c.status) << c.body.dump();
        EXPECT_EQ(footprint(), before) << c.body.dump();
    }
    // A payment from an account that is not money undoes the whole purchase.
    cash(1000);
    // Account 4001 is not a cash, bank or wallet account, so the purchase is refused.
    const ApiException account =
        buyError(purchaseBody(Json::array({line(tea, 5, 1)}), {{"paid", 5}, {"account_code", "4001"}}));
    EXPECT_EQ(account.message, "Choose a cash, bank or wallet account from the chart of accounts");
    EXPECT_EQ(footprint(), before);
    // The cost update on the product is undone with the rest, so Tea's cost stays 0.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM medicines WHERE uid = ?", Json::array({tea}))), 0);
}

// Buying a shared product adopts it: its medicines row carries the shared name and takes the
// line's cost 2.
TEST_F(PurchasesTest, ASharedProductIsAdoptedWhenBought) {
    sharedProduct("shared-1", "Aspirin");
    buy(purchaseBody(Json::array({line("shared-1", 10, 2)})));
    EXPECT_EQ(textOf(value("SELECT name FROM medicines WHERE uid = 'shared-1'")), "Aspirin");
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM medicines WHERE uid = 'shared-1'")), 2);
}

// ---------------------------------------------------------------- payment and money check

TEST_F(PurchasesTest, PaidIsKeptBetweenNothingAndTheTotal) {
    // Enough cash that no case fails the money check. Every case buys 42 at 10, a total of 420.
    cash(10000);
    const QString tea = product("Tea");
    const QString s = supplier("Bright Traders");
    struct Case {
        Json supplier;
        double paid, storedPaid;
        bool payment;
    };
    // 500 is capped at the total of 420, and -50 is raised to 0. A zero amount writes no payment
    // row, and a missing or empty supplier still lets the payment be written.
    const Case cases[] = {
        {toStd(s), 500, 420, true}, {toStd(s), 0, 0, false}, {Json(), 200, 200, true},
        {toStd(s), -50, 0, false},  {"", 100, 100, true},
    };
    for (const Case& c : cases) {
        const Json saved = buy(purchaseBody(Json::array({line(tea, 42, 10)}),
                                            {{"supplier_uid", c.supplier}, {"paid", c.paid}, {"method", "cash"}}));
        const Json row =
            rows("SELECT total, paid, supplier_uid FROM purchases WHERE uid = ?", Json::array({saved["uid"]}))[0];
        EXPECT_DOUBLE_EQ(asDouble(row["total"]), 420);
        EXPECT_DOUBLE_EQ(asDouble(row["paid"]), c.storedPaid) << c.paid;
        const Json pays = rows(
            "SELECT supplier_uid, amount, date, method, account_code FROM supplier_payments "
            "WHERE purchase_uid = ?",
            Json::array({saved["uid"]}));
        ASSERT_EQ(pays.size(), c.payment ? 1u : 0u) << c.paid;
        if (!c.payment) continue;
        EXPECT_DOUBLE_EQ(asDouble(pays[0]["amount"]), c.storedPaid);
        // An empty supplier uid is stored as null on the payment.
        EXPECT_EQ(pays[0]["supplier_uid"], textOf(c.supplier).isEmpty() ? Json() : c.supplier);
        // The payment is dated with the fixture's clock, and a method without an account code
        // leaves account_code empty.
        EXPECT_EQ(textOf(pays[0]["date"]), "2024-06-01 08:09:10");
        EXPECT_EQ(textOf(pays[0]["method"]), "cash");
        EXPECT_EQ(textOf(pays[0]["account_code"]), "");
    }
}

// Cash holds 250 and the purchase needs 300, so it is refused with both amounts and nothing is
// written.
TEST_F(PurchasesTest, TheMoneyCheckRefusesMoreThanTheAccountHoldsAndComesBeforeTheGate) {
    cash(250);
    const QString tea = product("Tea");
    const QString before = footprint();
    const Json body = purchaseBody(Json::array({line(tea, 30, 10)}), {{"paid", 300}, {"method", "cash"}});
    const ApiException e = buyError(body);
    EXPECT_EQ(e.message,
              "Not enough money in Cash in Hand: 250 is there, this needs 300. Add money to it or move money into it "
              "first.");
    EXPECT_EQ(e.status, 400);
    EXPECT_EQ(footprint(), before);
    // With the gate closed the money check still answers first; a payment capped at a total of 250
    // passes it and meets the gate.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Read only")); });
    // Even while writes are blocked, the overdrawn body still gets the money check's 400 rather
    // than the gate's status.
    EXPECT_EQ(buyError(body).status, 400);
    // 25 units at 10 total 250, so the 300 paid is capped to 250, which cash covers. The money
    // check passes and the gate answers 402.
    const ApiException gate =
        buyError(purchaseBody(Json::array({line(tea, 25, 10)}), {{"paid", 300}, {"method", "cash"}}));
    EXPECT_EQ(gate.status, 402);
    // The write block is set on Repo, so it must be lifted before the next purchase can be
    // written.
    Repo::setWriteBlock({});
    buy(purchaseBody(Json::array({line(tea, 25, 10)}), {{"paid", 300}, {"method", "cash"}}));
    // Now cash is spent: another 1 from cash is refused, 1 from the bank account too.
    EXPECT_EQ(buyError(purchaseBody(Json::array({line(tea, 1, 1)}), {{"paid", 1}})).status, 400);
    // Method "card" draws on Bank and Wallets, which holds nothing.
    EXPECT_EQ(buyError(purchaseBody(Json::array({line(tea, 1, 1)}), {{"paid", 1}, {"method", "card"}})).message,
              "Not enough money in Bank and Wallets: 0 is there, this needs 1. Add money to it or move money into it "
              "first.");
}

// ---------------------------------------------------------------- numbers, expiry, amounts, product

TEST_F(PurchasesTest, ABlankInvoiceTakesThePurchaseNumber) {
    const QString tea = product("Tea");
    // The same invoice number INV-7 is accepted three times.
    for (int i = 0; i < 3; ++i) buy(purchaseBody(Json::array({line(tea, 1, 1)}), {{"invoice_no", "INV-7"}}));
    // A blank invoice number takes the purchase number, P-00004, and the stock move's ref shows
    // the same.
    const Json fourth = buy(purchaseBody(Json::array({line(tea, 1, 1)}), {{"invoice_no", "  "}}));
    EXPECT_EQ(textOf(fourth["no"]), "P-00004");
    EXPECT_EQ(textOf(value("SELECT invoice_no FROM purchases WHERE uid = ?", Json::array({fourth["uid"]}))), "P-00004");
    EXPECT_EQ(textOf(value("SELECT ref FROM stock_moves WHERE src_uid = ?", Json::array({fourth["uid"]}))), "P-00004");

    // With service numbering on, the purchase is stored with a null number and an empty invoice,
    // and the response shows "P-new".
    SyncService::serviceNumbering = true;
    const Json waiting = buy(purchaseBody(Json::array({line(tea, 1, 1)})));
    EXPECT_EQ(textOf(waiting["no"]), "P-new");
    const Json row = rows("SELECT no, invoice_no FROM purchases WHERE uid = ?", Json::array({waiting["uid"]}))[0];
    EXPECT_TRUE(row["no"].is_null());
    EXPECT_EQ(textOf(row["invoice_no"]), "");
}

// Expiry on the fixture's day (2024-06-01) is accepted, and the day before is refused. A time part
// on the expiry is dropped from the message.
TEST_F(PurchasesTest, ExpiredStockIsRefusedAndATopUpMayBringALaterExpiry) {
    const QString tea = product("Tea");
    buy(purchaseBody(Json::array({line(tea, 1, 1, {{"expiry", "2024-06-01"}})})));
    EXPECT_EQ(buyError(purchaseBody(Json::array({line(tea, 1, 1, {{"expiry", "2024-05-31T00:00:00Z"}})}))).message,
              "Cannot receive expired stock: Tea expired on 2024-05-31");

    // An expired batch cannot be topped up unless the line brings a later expiry.
    const QString old = receive(tea, 4, "2024-05-31");
    const Json topUp = line(tea, 6, 1, {{"batch_uid", toStd(old)}});
    EXPECT_EQ(buyError(purchaseBody(Json::array({topUp}))).message,
              "Cannot receive expired stock: Tea expired on 2024-05-31");
    Json later = topUp;
    later["expiry"] = "2025-01-31";
    // A second line on the same batch keeps the expiry the first one brings.
    buy(purchaseBody(Json::array({later, topUp})));
    EXPECT_EQ(textOf(value("SELECT expiry FROM batches WHERE uid = ?", Json::array({old}))), "2025-01-31");
    EXPECT_DOUBLE_EQ(stockOf(old), 16);
}

// Packs of 6 at a unit cost of 0.1667 give a pack cost of 1.0002, which rounds to 1.00. 600 units
// are 100 whole packs, so the amount is 100.00 rather than 600 × 0.1667 = 100.02. 603 is not a
// whole number of packs, so it is costed per unit: 603 × 0.1667 = 100.5201, or 100.52.
TEST_F(PurchasesTest, WholePacksAreCostedAtTheRoundedPackCost) {
    const QString tea = product("Tea");
    struct Case {
        double qty;
        double amount;
    };
    for (const Case c : {Case{600, 100.00}, Case{603, 100.52}}) {
        const Json saved = buy(purchaseBody(Json::array({line(tea, c.qty, 0.1667, {{"pack_size", 6}})})));
        EXPECT_DOUBLE_EQ(asDouble(value("SELECT total FROM purchases WHERE uid = ?", Json::array({saved["uid"]}))),
                         c.amount)
            << c.qty;
        EXPECT_DOUBLE_EQ(
            asDouble(value("SELECT amount FROM purchase_items WHERE purchase_uid = ?", Json::array({saved["uid"]}))),
            c.amount);
    }
}

TEST_F(PurchasesTest, TheProductTakesTheLastCostAndThePriceOnlyWhenAsked) {
    const QString tea = product("Tea");  // price 10
    // With two lines for Tea the last one wins, so the product takes cost 6 and price 9.
    buy(purchaseBody(Json::array({line(tea, 1, 4, {{"price", 8}}), line(tea, 1, 6, {{"price", 9}})})));
    auto productRow = [&] { return rows("SELECT cost, price FROM medicines WHERE uid = ?", Json::array({tea}))[0]; };
    EXPECT_DOUBLE_EQ(asDouble(productRow()["cost"]), 6);
    EXPECT_DOUBLE_EQ(asDouble(productRow()["price"]), 9);

    // update_prices false still updates the cost to 3 but leaves the price at 9.
    buy(purchaseBody(Json::array({line(tea, 1, 3, {{"price", 12}})}), {{"update_prices", false}}));
    EXPECT_DOUBLE_EQ(asDouble(productRow()["cost"]), 3);
    EXPECT_DOUBLE_EQ(asDouble(productRow()["price"]), 9);
    // A line without a price gives its new batch the product's price.
    const Json saved = buy(purchaseBody(Json::array({line(tea, 1, 3, {{"batch_no", " B-7 "}})})));
    // The new batch trims its number to "B-7", takes the product's price 9 and links back to the
    // purchase.
    const Json batch = rows("SELECT batch_no, price, cost, purchase_uid, received_at FROM batches WHERE uid = ?",
                            Json::array({batchOf(saved)}))[0];
    EXPECT_EQ(textOf(batch["batch_no"]), "B-7");
    EXPECT_DOUBLE_EQ(asDouble(batch["price"]), 9);
    EXPECT_EQ(batch["purchase_uid"], saved["uid"]);
    EXPECT_EQ(textOf(batch["received_at"]), "2024-06-01 08:09:10");
}

// ---------------------------------------------------------------- top-ups and deletion

TEST_F(PurchasesTest, ATopUpAveragesTheCostAndDeletingItTakesItBack) {
    // A first purchase of 20 at 4 makes batch "001". A top-up of 20 at 6 gives (80 + 120) / 40 = 5
    // on the same batch, with no new batch. Deleting the top-up brings back 20 units at cost 4 and
    // removes its payment and line. A second delete finds nothing.
    cash(1000);
    const QString tea = product("Tea");
    const Json first = buy(purchaseBody(Json::array({line(tea, 20, 4)})));
    const QString batch = batchOf(first);
    EXPECT_EQ(textOf(value("SELECT batch_no FROM batches WHERE uid = ?", Json::array({batch}))), "001");
    const Json second =
        buy(purchaseBody(Json::array({line(tea, 20, 6, {{"batch_uid", toStd(batch)}})}), {{"paid", 50}}));
    EXPECT_DOUBLE_EQ(stockOf(batch), 40);
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM batches WHERE uid = ?", Json::array({batch}))), 5);
    EXPECT_EQ(count("batches"), 1);

    EXPECT_TRUE(asBool(deletePurchase(textOf(second["uid"]))["ok"]));
    EXPECT_DOUBLE_EQ(stockOf(batch), 20);
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM batches WHERE uid = ?", Json::array({batch}))), 4);
    EXPECT_EQ(count("purchases"), 1);
    EXPECT_EQ(count("supplier_payments"), 0);
    EXPECT_EQ(count("purchase_items"), 1);
    EXPECT_EQ(textOf(apiErrorOf([&] { deletePurchase(textOf(second["uid"])); }).message), "Purchase not found");
}

TEST_F(PurchasesTest, LinesOnOneBatchAverageInTurnAndAShortBatchCountsAsEmpty) {
    const QString tea = product("Tea");  // price 10
    // Per the comment below, this batch holds 10 units at cost 5 with price 12 and number B1.
    const QString batch = receive(tea, 10, {}, 5, 12, "B1");
    // 10 at 5, then 10 at 7 (20 at 6), then 20 at 9: 40 at 7.5. A line without a price keeps the batch's.
    const Json saved =
        buy(purchaseBody(Json::array({line(tea, 10, 7, {{"batch_uid", toStd(batch)}}),
                                      line(tea, 20, 9, {{"batch_uid", toStd(batch)}, {"batch_no", "B2"}})})));
    // The second line's batch number B2 replaces B1, and the price 12 stays because neither line
    // gave one.
    const Json row = rows("SELECT cost, price, batch_no FROM batches WHERE uid = ?", Json::array({batch}))[0];
    EXPECT_DOUBLE_EQ(asDouble(row["cost"]), 7.5);
    EXPECT_DOUBLE_EQ(asDouble(row["price"]), 12);
    EXPECT_EQ(textOf(row["batch_no"]), "B2");
    EXPECT_DOUBLE_EQ(stockOf(batch), 40);
    // Each line without a price records the batch's price 12.
    EXPECT_EQ(textOf(value("SELECT GROUP_CONCAT(price) FROM purchase_items WHERE purchase_uid = ?",
                           Json::array({saved["uid"]}))),
              "12.0,12.0");

    // A batch below nothing takes the new cost whole.
    const QString shortBatch = receive(tea, 2, {}, 5);
    // A -5 adjustment written directly leaves the batch at 2 - 5 = -3 units.
    write([&](Txn& t) { Repo::_move(t, tea, shortBatch, QStringLiteral("adjust"), Repo::toDb(), "count", -5); });
    // Averaging against -3 units would give (-15 + 80) / 7 ≈ 9.29; the test expects the new cost
    // of 8 instead.
    buy(purchaseBody(Json::array({line(tea, 10, 8, {{"batch_uid", toStd(shortBatch)}})})));
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT cost FROM batches WHERE uid = ?", Json::array({shortBatch}))), 8);
}

// A purchase cannot be deleted once its stock has moved, and a refused delete leaves footprint
// unchanged. Selling 1 from its own batch blocks it. On a top-up batch of 20 + 20, selling 25
// leaves 15, below the 20 added, and gets the "sold" message. Selling 1 leaves 39, yet it is still
// refused with the "left this batch" message.
TEST_F(PurchasesTest, DeletingIsRefusedOnceTheStockMoved) {
    const QString used =
        QStringLiteral("Some of this stock has already been sold or adjusted, so the purchase cannot be deleted");
    const QString left =
        QStringLiteral("Stock has left this batch since these units were added, so the purchase cannot be deleted");
    struct Case {
        const char* what;
        bool topUp;
        double sold;
        QString message;
    };
    const Case cases[] = {
        {"one unit sold from the purchase's own batch", false, 1, used},
        {"a topped-up batch sold below what was added", true, 25, used},
        {"a topped-up batch moved since", true, 1, left},
    };
    for (const Case& c : cases) {
        // The case name goes into the product name so each run gets its own product.
        const QString tea = product(QStringLiteral("Tea ") + c.what);
        const Json first = buy(purchaseBody(Json::array({line(tea, 20, 4)})));
        Json target = first;
        if (c.topUp)
            target = buy(purchaseBody(Json::array({line(tea, 20, 6, {{"batch_uid", toStd(batchOf(first))}})})));
        sell(Json::object({{"lines", lines({{tea, c.sold}})}}));
        const QString before = footprint();
        EXPECT_EQ(apiErrorOf([&] { deletePurchase(textOf(target["uid"])); }).message, c.message) << c.what;
        EXPECT_EQ(footprint(), before) << c.what;
    }
}

TEST_F(PurchasesTest, DeletingLeavesStandalonePaymentsAndOtherPurchases) {
    cash(1000);
    const QString s = supplier("Bright Traders");
    const QString tea = product("Tea");
    // This purchase totals 10 and is fully paid, and the one below totals 16 with 10 paid.
    const Json keep = buy(purchaseBody(Json::array({line(tea, 5, 2)}), {{"supplier_uid", toStd(s)}, {"paid", 10}}));
    const Json gone =
        buy(purchaseBody(Json::array({line(tea, 5, 2), line(tea, 3, 2)}), {{"supplier_uid", toStd(s)}, {"paid", 10}}));
    // A payment not tied to any purchase, which the delete must leave alone.
    pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 5}}));
    deletePurchase(textOf(gone["uid"]));
    // The counts are 1 purchase, 1 item, 1 batch and 1 stock move left from keep. The 2 payments
    // are keep's own and the standalone 5.
    EXPECT_EQ(footprint(), "1/1/1/1/2");
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM supplier_payments WHERE purchase_uid IS NULL")), 1);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM purchases WHERE uid = ?", Json::array({keep["uid"]}))), 1);
}

// ---------------------------------------------------------------- list and document

TEST_F(PurchasesTest, TheListLaysTheSupplierBalanceOnTheNewestPurchases) {
    // Bright Traders is billed 100 on 1 May and 100 on 2 May, with nothing paid on either. It is
    // then paid 150 on its own, so it owes 50, and that is laid on the newest purchase (B due 50,
    // A due 0). bill_due is each bill's own unpaid part. The list sums total 237 (100 + 100 + 30 +
    // 7) and paid 17 (10 + 7). It carries no discount sum.
    cash(1000);
    const QString s = supplier("Bright Traders", 0, {{"phone", "0300"}});
    const QString other = supplier("Moon Supply");
    const QString tea = product("Tea");
    const QString sugar = product("Sugar");
    setToday(QDate(2024, 5, 1));
    const Json a =
        buy(purchaseBody(Json::array({line(tea, 10, 10)}), {{"supplier_uid", toStd(s)}, {"invoice_no", "INV-A"}}));
    setToday(QDate(2024, 5, 2));
    const Json b = buy(purchaseBody(Json::array({line(tea, 4, 10), line(sugar, 2, 30)}),
                                    {{"supplier_uid", toStd(s)}, {"invoice_no", "INV-B"}}));
    setToday(QDate(2024, 5, 3));
    const Json loose = buy(purchaseBody(Json::array({line(sugar, 1, 30)}), {{"paid", 10}}));
    const Json moon =
        buy(purchaseBody(Json::array({line(sugar, 1, 7)}), {{"supplier_uid", toStd(other)}, {"paid", 7}}));
    setToday(QDate(2024, 6, 1));
    pay(Json::object({{"supplier_uid", toStd(s)}, {"amount", 150}}));

    const Json all = purchasePage();
    EXPECT_EQ(asInt(all["total"]), 4);
    ASSERT_EQ(all["rows"].size(), 4u);
    const Json& rowB = all["rows"][2];
    const Json& rowA = all["rows"][3];
    EXPECT_EQ(rowB["uid"], b["uid"]);
    EXPECT_DOUBLE_EQ(asDouble(rowB["due"]), 50);
    EXPECT_DOUBLE_EQ(asDouble(rowB["bill_due"]), 100);
    EXPECT_EQ(asInt(rowB["items"]), 2);
    // Item names are listed sorted by name, not in line order.
    EXPECT_EQ(textOf(rowB["items_text"]), "2 x Sugar, 4 x Tea");
    EXPECT_EQ(textOf(rowB["supplier_name"]), "Bright Traders");
    EXPECT_EQ(textOf(rowB["ref"]), "P-00002");
    EXPECT_DOUBLE_EQ(asDouble(rowA["due"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(rowA["bill_due"]), 100);
    // Only the unlinked purchase has no supplier name, and it sits in one of the two newest rows,
    // which share a date.
    EXPECT_TRUE(all["rows"][0]["supplier_name"].is_null() || all["rows"][1]["supplier_name"].is_null());
    for (const Json& r : all["rows"]) {
        // The unlinked purchase owes its own remainder, 30 - 10 = 20.
        if (r["uid"] == loose["uid"]) {
            EXPECT_DOUBLE_EQ(asDouble(r["due"]), 20);
        }
    }
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["total"]), 237);
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["paid"]), 17);
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["due"]), 70);  // 50 + 0 + 20, the paid-up one adds nothing
    EXPECT_FALSE(all.contains("sum") && all["sum"].contains("discount"));

    auto query = [](QString q, QString supplier = {}, QString from = {}, QString to = {},
                    std::optional<qint64> limit = {}, std::optional<qint64> offset = {}) {
        Repo::PurchaseQuery out;
        out.q = q;
        out.supplier = supplier;
        out.from = from;
        out.to = to;
        out.limit = limit;
        out.offset = offset;
        return out;
    };
    struct Case {
        Repo::PurchaseQuery query;
        std::vector<Json> uids;
    };
    // Search is case-insensitive over invoice numbers and supplier names, and the query is
    // trimmed. "%" is matched literally, so it finds nothing. A from date that does not parse is
    // ignored, and the range keeps only purchases up to 1 May. Limit 1 with offset 1 gives the
    // second newest.
    const Case cases[] = {
        {query("inv-b"), {b["uid"]}},
        {query(" bright "), {b["uid"], a["uid"]}},
        {query("%"), {}},
        {query({}, other), {moon["uid"]}},
        {query({}, {}, "2024-05-02", "2024-05-02"), {b["uid"]}},
        {query({}, {}, "junk", "2024-05-01"), {a["uid"]}},
        {query({}, {}, {}, {}, 1, 1), {loose["uid"]}},
    };
    for (const Case& c : cases) {
        const Json page = purchasePage(c.query);
        std::vector<Json> got;
        for (const Json& r : page["rows"]) got.push_back(r["uid"]);
        // With a limit set, total counts every match and not the page, so it is checked only
        // without one.
        if (!c.query.limit) {
            EXPECT_EQ(asInt(page["total"]), qint64(c.uids.size())) << c.query.q.toStdString();
        }
        EXPECT_EQ(got, c.uids) << c.query.q.toStdString();
    }
    // The plain list holds the same rows without totals.
    const Json plain = runTask(Repo::job(&Repo::purchases, Repo::PurchaseQuery{}));
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_DOUBLE_EQ(asDouble(plain[2]["due"]), 50);
}

TEST_F(PurchasesTest, TheDocumentShowsItsLinesInTheOrderWritten) {
    const QString s = supplier("Bright Traders", 0, {{"phone", "0300-1"}});
    const QString tea = product("Tea", {{"pack_size", 12}, {"pack_unit", "Box"}});
    const QString sugar = product("Sugar");
    // Two packs of 12 at 0.5 cost 12, 1.5 Sugar at 3 cost 4.5 and 2 Tea at 0.5 cost 1, a total of
    // 17.5 left unpaid. The note is kept untrimmed.
    const Json saved = buy(
        purchaseBody(Json::array({line(tea, 24, 0.5, {{"pack_size", 12}, {"expiry", "2025-03-01"}, {"batch_no", "T1"}}),
                                  line(sugar, 1.5, 3, {{"price", 4}}), line(tea, 2, 0.5)}),
                     {{"supplier_uid", toStd(s)}, {"note", " as is "}}));
    const Json doc = purchaseDoc(textOf(saved["uid"]));
    EXPECT_EQ(textOf(doc["supplier_name"]), "Bright Traders");
    EXPECT_EQ(textOf(doc["supplier_phone"]), "0300-1");
    EXPECT_EQ(textOf(doc["note"]), " as is ");
    EXPECT_DOUBLE_EQ(asDouble(doc["total"]), 17.5);
    EXPECT_DOUBLE_EQ(asDouble(doc["due"]), 17.5);
    EXPECT_EQ(textOf(doc["ref"]), "P-00001");
    EXPECT_FALSE(doc.contains("dirty"));
    // Items come back in the order they were written, each carrying its own and the product's pack
    // size.
    ASSERT_EQ(doc["items"].size(), 3u);
    const Json& first = doc["items"][0];
    EXPECT_EQ(textOf(first["name"]), "Tea");
    EXPECT_EQ(textOf(first["batch_no"]), "T1");
    EXPECT_EQ(textOf(first["expiry"]), "2025-03-01");
    EXPECT_EQ(asInt(first["pack_size"]), 12);
    EXPECT_EQ(asInt(first["med_pack_size"]), 12);
    EXPECT_EQ(textOf(first["pack_unit"]), "Box");
    EXPECT_EQ(textOf(doc["items"][1]["name"]), "Sugar");
    EXPECT_DOUBLE_EQ(asDouble(doc["items"][1]["price"]), 4);
    EXPECT_EQ(textOf(doc["items"][2]["batch_no"]), "001");  // "T1" is no number to follow
    // _purItemsText maps each purchase uid to its item text, with lines ordered by name.
    EXPECT_EQ(textOf(runTask(
                  Repo::job(&Repo::_purItemsText, QStringList{textOf(saved["uid"])}))[toStd(textOf(saved["uid"]))]),
              "1.5 x Sugar, 24 x Tea, 2 x Tea");

    // An unknown purchase uid is a 404 with "Purchase not found".
    const ApiException missing = apiErrorOf([&] { purchaseDoc("nope"); });
    EXPECT_EQ(missing.message, "Purchase not found");
    EXPECT_EQ(missing.status, 404);
}
