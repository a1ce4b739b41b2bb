/*
 * Tests the stock side of Repo on top of the CatalogueTest fixture: how moves are written, counts,
 * write-offs, using raw material, allocating sales across batches, batch numbering, batch lists
 * and summaries, history, reorder levels and blocked writes. Most calls are wrapped with Repo::job
 * and run with runTask, and apiErrorOf catches the ApiException a refused call throws so its
 * message, code and status can be checked. StockTest adds three helpers that read stock_moves
 * directly, so the tests check stored rows and not only returned JSON. Expiry dates are judged
 * against the fixture's clock, where 2024-06-01 is today, as the batch list's days_left of 0
 * shows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

class StockTest : public CatalogueTest {
protected:
    // Rows come in rowid order, so index 0 is always the purchase move that receive wrote. The
    // LEFT JOIN keeps moves that have no move_costs row, and their unit_cost reads as null.
    Json movesOf(const QString& batch) {
        return rows(
            "SELECT sm.qty_delta, sm.reason, sm.ref, sm.src_uid, mc.unit_cost FROM stock_moves sm "
            "LEFT JOIN move_costs mc ON mc.uid = sm.uid WHERE sm.batch_uid = ? ORDER BY sm.rowid",
            Json::array({batch}));
    }
    // Stock is not stored as a column here but is the sum of a batch's move deltas, and IFNULL
    // makes a batch with no moves read as 0.
    double stockOf(const QString& batch) {
        return asDouble(
            value("SELECT IFNULL(SUM(qty_delta), 0) FROM stock_moves WHERE batch_uid = ?", Json::array({batch})));
    }
    // An empty filter lists every batch, and q is a text search that is left unset unless a test
    // needs it.
    Json batchPage(const QString& filter, const QString& q = {}) {
        Repo::BatchQuery query;
        query.filter = filter;
        query.q = q;
        return runTask(Repo::job(&Repo::batchesPage, query));
    }
};

}  // namespace

// The writer rounds each delta to two places and skips it when the result is 0. It clips ref to 60
// characters and copies the batch's unit cost into move_costs at write time.
TEST_F(StockTest, MoveWriterRoundsClipsAndFreezesTheCost) {
    const QString med = product("Gauze");
    const QString batch = receive(med, 10, {}, 4.5);
    write([&](Txn& t) {
        Repo::_move(t, med, batch, "adjust", Repo::toDb(), "tiny", 0.004);  // rounds to 0: nothing
        // A delta of -0.005 is stored as -0.01, and the 61-character ref is cut to 60. The
        // trailing batch argument becomes src_uid.
        Repo::_move(t, med, batch, "damaged", Repo::toDb(), QString(61, QLatin1Char('x')), -0.005, batch);
    });
    const Json moves = movesOf(batch);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(textOf(moves[0]["reason"]), "purchase");
    EXPECT_TRUE(moves[0]["unit_cost"].is_null());  // a purchase is valued by its document
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["qty_delta"]), -0.01);
    EXPECT_EQ(textOf(moves[1]["ref"]).size(), 60);
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["unit_cost"]), 4.5);
}

// A count gives the units now on the shelf, and the writer stores the difference as an adjust
// move: counting 7 against 10 gives -3.
TEST_F(StockTest, CountingABatchWritesTheDifference) {
    const QString med = product("Bandage");
    const QString batch = receive(med, 10, {}, 2);
    // A note of only spaces falls back to the ref "Stock count".
    EXPECT_TRUE(asBool(runTask(Repo::job(&Repo::adjustBatch, batch, 7, "  "))["ok"]));
    Json moves = movesOf(batch);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["qty_delta"]), -3);
    EXPECT_EQ(textOf(moves[1]["reason"]), "adjust");
    EXPECT_EQ(textOf(moves[1]["ref"]), "Stock count");
    EXPECT_EQ(textOf(moves[1]["src_uid"]), batch);
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["unit_cost"]), 2);

    // At its stock: no move, still ok.
    EXPECT_TRUE(asBool(runTask(Repo::job(&Repo::adjustBatch, batch, 7.001, {}))["ok"]));
    EXPECT_EQ(movesOf(batch).size(), 2u);
    // Counting 9 against 7 writes +2, and a given note becomes the ref.
    runTask(Repo::job(&Repo::adjustBatch, batch, 9, "found two"));
    EXPECT_EQ(textOf(movesOf(batch)[2]["ref"]), "found two");

    // A negative count is refused before anything is written, so stock stays at 9.
    const ApiException negative = apiErrorOf([&] { runTask(Repo::job(&Repo::adjustBatch, batch, -1, {})); });
    EXPECT_EQ(negative.message, "Enter the units on the shelf.");
    EXPECT_EQ(negative.code, "bad_request");
    EXPECT_DOUBLE_EQ(stockOf(batch), 9);
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::adjustBatch, "missing", 1, {})); }).status, 404);
}

// A write-off removes whatever is left in a batch in one move.
TEST_F(StockTest, WriteOffTakesTheWholeBatchOnce) {
    const QString med = product("Drops");
    const QString batch = receive(med, 12.5, "2024-05-01", 3);
    // Pending signals from receive are delivered first, so the snapshot counts only what the
    // write-offs raise.
    QCoreApplication::processEvents();
    const int before = changeSignals;
    // Only some reasons are accepted, and "lost" is not one of them.
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::writeOffBatch, batch, "lost", {})); }).message,
              "Choose a reason");
    // With no note, the reason itself becomes the ref, and the cost frozen on the move is the
    // batch cost of 3.
    const Json done = runTask(Repo::job(&Repo::writeOffBatch, batch, "expired", {}));
    EXPECT_TRUE(asBool(done["ok"]));
    EXPECT_DOUBLE_EQ(asDouble(done["removed"]), 12.5);
    const Json moves = movesOf(batch);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["qty_delta"]), -12.5);
    EXPECT_EQ(textOf(moves[1]["ref"]), "expired");
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["unit_cost"]), 3);
    // Once the batch is at 0, a second write-off is a 400 and not a move of 0.
    const ApiException again = apiErrorOf([&] { runTask(Repo::job(&Repo::writeOffBatch, batch, "expired", {})); });
    EXPECT_EQ(again.message, "Nothing left in this batch");
    EXPECT_EQ(again.status, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(changeSignals - before, 1);  // failed writes raise no change signal

    // A note given with a reason replaces the reason as the ref.
    const QString other = receive(med, 2);
    runTask(Repo::job(&Repo::writeOffBatch, other, "return", "back to supplier"));
    EXPECT_EQ(textOf(movesOf(other)[1]["ref"]), "back to supplier");
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::writeOffBatch, "missing", "damaged", {})); }).message,
              "Batch not found");
}

// Using raw material draws from batches that are not expired, earliest expiry first, and writes
// one used move for each batch touched.
TEST_F(StockTest, UsingRawMaterialTakesEarliestExpiryFirst) {
    const QString flour = product("Flour", Json::object({{"item_kind", "raw"}}));
    const QString late = receive(flour, 10, "2024-09-01");
    const QString early = receive(flour, 10, "2024-07-01");
    receive(flour, 50, "2024-05-01");  // expired: never counts
    // The 15 units take all 10 from the July batch and 5 from the September batch. The 50 units
    // from May are skipped as expired.
    const Json used = runTask(Repo::job(&Repo::useRaw, flour, 15, {}));
    EXPECT_EQ(textOf(used["uid"]), flour);
    EXPECT_DOUBLE_EQ(asDouble(used["used"]), 15);
    const Json moves =
        rows("SELECT batch_uid, qty_delta, reason, ref, src_uid FROM stock_moves WHERE reason = 'used' ORDER BY rowid");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(textOf(moves[0]["batch_uid"]), early);
    EXPECT_DOUBLE_EQ(asDouble(moves[0]["qty_delta"]), -10);
    EXPECT_EQ(textOf(moves[1]["batch_uid"]), late);
    EXPECT_DOUBLE_EQ(asDouble(moves[1]["qty_delta"]), -5);
    EXPECT_EQ(textOf(moves[0]["ref"]), "Used");
    EXPECT_EQ(textOf(moves[0]["src_uid"]), flour);

    // Only 5 units are left in the September batch, so 5.5 is refused, and the message quotes both
    // amounts.
    const ApiException short_ = apiErrorOf([&] { runTask(Repo::job(&Repo::useRaw, flour, 5.5, {})); });
    EXPECT_EQ(short_.message, "Not enough stock for Flour: 5 available, using 5.5. Add stock with a purchase first.");
    EXPECT_EQ(short_.code, "bad_request");

    const QString pill = product("Pill");
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::useRaw, pill, 1, {})); }).message,
              "Only a raw material can be marked as used. Set the product as a raw material first.");
    // A value of 0.004 rounds to 0, so it is refused in the same way as 0 and negative values.
    for (double nothing : {0.0, -2.0, 0.004})
        EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::useRaw, flour, nothing, {})); }).message,
                  "Enter how much was used")
            << nothing;
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::useRaw, "missing", 1, {})); }).status, 404);
    // A note longer than 60 characters is stored clipped to 60.
    runTask(Repo::job(&Repo::useRaw, flour, 1, "  " + QString(70, QLatin1Char('n'))));
    EXPECT_EQ(textOf(value("SELECT ref FROM stock_moves WHERE reason = 'used' ORDER BY rowid DESC LIMIT 1")).size(),
              60);
}

// _allocate takes the transaction, the product uid and name, an optional chosen batch, a Taken
// tally, a base price and a quantity. Taken records what earlier lines took from each batch, so
// later lines in the same sale see less stock.
TEST_F(StockTest, AllocationSharesBatchesAcrossLinesAndHonoursAChosenBatch) {
    const QString med = product("Cream", Json::object({{"price", 20}}));
    const QString a = receive(med, 3, "2024-07-01", 5, 25);
    const QString b = receive(med, 4, "2024-08-01", 6, 0);
    const QString expired = receive(med, 9, "2024-05-01");
    write([&](Txn& t) {
        Repo::Taken taken;
        // Batch a is first by expiry, so both units come from it, at its own price of 25.
        const Json first = Repo::_allocate(t, med, "Cream", std::nullopt, taken, 20, 2);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(textOf(first[0]["batch_uid"]), a);
        EXPECT_DOUBLE_EQ(asDouble(first[0]["price"]), 25);
        // Batch a has 1 unit left after the first line, so the other 2 units come from b. Because
        // b's price is 0, the base price of 20 is used, and the cost comes from b's batch cost of
        // 6.
        const Json second = Repo::_allocate(t, med, "Cream", std::nullopt, taken, 20, 3);  // a has 1 left
        ASSERT_EQ(second.size(), 2u);
        EXPECT_DOUBLE_EQ(asDouble(second[0]["qty"]), 1);
        EXPECT_EQ(textOf(second[1]["batch_uid"]), b);
        EXPECT_DOUBLE_EQ(asDouble(second[1]["price"]), 20);  // no batch price: the base price
        EXPECT_DOUBLE_EQ(asDouble(second[1]["cost"]), 6);
        EXPECT_DOUBLE_EQ(taken.value(b), 2);

        Repo::Taken fresh;
        // A chosen batch is drained first: all 4 units of b, and the last unit comes from a.
        const Json chosen = Repo::_allocate(t, med, "Cream", b, fresh, 20, 5);
        EXPECT_EQ(textOf(chosen[0]["batch_uid"]), b);
        EXPECT_DOUBLE_EQ(asDouble(chosen[0]["qty"]), 4);
        EXPECT_EQ(textOf(chosen[1]["batch_uid"]), a);
        EXPECT_EQ(apiErrorOf([&] { Repo::_allocate(t, med, "Cream", expired, fresh, 20, 1); }).message,
                  "The chosen batch of Cream has no stock left or has expired. Pick another batch.");
        // After 4 units from b and 1 from a, only 2 units of a remain, so selling 3 fails.
        EXPECT_EQ(apiErrorOf([&] { Repo::_allocate(t, med, "Cream", std::nullopt, fresh, 20, 3); }).message,
                  "Not enough stock for Cream: 2 available, selling 3. Add stock with a purchase first.");
    });
}

// The next number is the highest plain number plus one, padded to the width of that number. With
// no batches the answer is "001".
TEST_F(StockTest, NextBatchNumber) {
    const QString med = product("Numbered");
    EXPECT_EQ(runTask(Repo::job(&Repo::nextBatchNo, med)), "001");
    for (const char* no : {"7", "012", "A1", "1234567890"}) receive(med, 1, {}, 1, 0, no);
    // "A1" is not numeric and the ten-digit number is not taken as the highest, so "012" leads to
    // "013".
    EXPECT_EQ(runTask(Repo::job(&Repo::nextBatchNo, med)), "013");
    receive(med, 1, {}, 1, 0, "0099");
    // "0099" keeps its width of four digits, giving "0100".
    EXPECT_EQ(runTask(Repo::job(&Repo::nextBatchNo, med)), "0100");
}

// With a 60-day alert window, 2024-07-31 still counts as expiring and 2024-08-01 does not.
TEST_F(StockTest, BatchListFiltersAndSums) {
    runTask(Repo::job(&Repo::saveSettings, Json::object({{"expiry_alert_days", "60"}})));
    const QString med = product("Alpha");
    const QString today = receive(med, 2, "2024-06-01", 1.5);
    const QString in60 = receive(med, 3, "2024-07-31", 2);
    const QString in61 = receive(med, 4, "2024-08-01", 2, 0, "LOT-9");
    const QString old = receive(med, 5, "2024-05-31", 1);
    const QString undated = receive(med, 1, {}, 10);
    const QString empty = receive(med, 1, "2024-06-10");
    // A batch counted to 0 drops out of the batch list, and the made product's batch never appears
    // in it.
    runTask(Repo::job(&Repo::adjustBatch, empty, 0, {}));
    const QString made = product("Cake", Json::object({{"item_kind", "made"}}));
    receive(made, 3);

    auto uids = [](const Json& page) {
        QStringList out;
        for (const Json& r : page["rows"]) out << textOf(r["uid"]);
        return out;
    };
    EXPECT_EQ(uids(batchPage("expiring")), (QStringList{today, in60}));
    EXPECT_EQ(uids(batchPage("expired")), QStringList{old});
    const Json all = batchPage("");
    // The order is by expiry, with the undated batch last.
    EXPECT_EQ(uids(all), (QStringList{old, today, in60, in61, undated}));
    EXPECT_EQ(asInt(all["total"]), 5);
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["qty"]), 15);
    // The value of each row is its quantity times its unit cost, so the sum is 3 + 6 + 8 + 5 + 10
    // = 32.
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["value"]), 2 * 1.5 + 3 * 2 + 4 * 2 + 5 + 10);
    // Row 1 is the batch dated today: 2 units at a cost of 1.5 give a value of 3, and days_left is
    // 0.
    const Json row = all["rows"][1];
    EXPECT_EQ(textOf(row["name"]), "Alpha");
    EXPECT_EQ(asInt(row["pack_size"]), 1);
    EXPECT_DOUBLE_EQ(asDouble(row["value"]), 3);
    EXPECT_TRUE(asBool(row["expiring"]));
    EXPECT_EQ(asInt(row["days_left"]), 0);
    EXPECT_TRUE(row["supplier"].is_null());
    EXPECT_FALSE(row.contains("dirty"));
    // The search matches the batch number "LOT-9" regardless of case.
    EXPECT_EQ(uids(batchPage("", "lot-")), QStringList{in61});
    // A narrowed list sums only its own batches' moves, yet answers each batch as the whole list does,
    // and the unpaged read gives the same records.
    for (const QString& filter : {QStringLiteral("expiring"), QStringLiteral("expired")}) {
        const Json narrowed = batchPage(filter)["rows"];
        for (const Json& r : narrowed) {
            const auto same = std::find_if(all["rows"].begin(), all["rows"].end(),
                                           [&](const Json& a) { return a["uid"] == r["uid"]; });
            ASSERT_NE(same, all["rows"].end()) << filter.toStdString();
            EXPECT_EQ(*same, r) << filter.toStdString();
        }
        Repo::BatchQuery whole;
        whole.filter = filter;
        EXPECT_EQ(runTask(Repo::job(&Repo::batches, whole)), narrowed) << filter.toStdString();
    }

    Repo::BatchQuery one;
    one.medicine = med;
    one.limit = 2;
    // total counts all 5 matching batches even though the limit cuts the page to 2 rows, and
    // batches follows the same limit.
    const Json page = runTask(Repo::job(&Repo::batchesPage, one));
    EXPECT_EQ(page["rows"].size(), 2u);
    EXPECT_EQ(asInt(page["total"]), 5);
    EXPECT_EQ(runTask(Repo::job(&Repo::batches, one)).size(), 2u);
}

TEST_F(StockTest, InventorySummary) {
    const QString low = product("Low", Json::object({{"reorder_level", 10}}));
    receive(low, 4, "2024-06-20", 2, 3);
    receive(low, 6, "2024-05-01", 1);                      // expired
    product("Out", Json::object({{"reorder_level", 0}}));  // out, but never had stock: it ran out of nothing
    product("Made", Json::object({{"item_kind", "made"}}));
    const QString fine = product("Fine", Json::object({{"reorder_level", 1}}));
    receive(fine, 10, {}, 1, 2);
    // The stock value counts only batches that are not expired: 4×2 + 10×1 = 18. The retail value
    // uses batch prices: 4×3 + 10×2 = 32. The expired May batch appears only in expired_value
    // (6×1). alert_days is 60 because no setting is saved in this test.
    const Json s = runTask(Repo::job(&Repo::inventorySummary));
    EXPECT_EQ(
        s.dump(),
        R"({"stock_value":18.0,"retail_value":32.0,"batches":2,"medicines":4,"low":2,"out":1,"out_after_stock":0,"expiring":1,"alert_days":60,"expired_batches":1,"expired_value":6.0})");
}

TEST_F(StockTest, HistoryIsNewestFirstAndKeepsMovesOfGoneBatches) {
    const QString med = product("Hist");
    const QString b1 = receive(med, 5);
    const QString b2 = receive(med, 1, "2024-12-01", 1, 0, "B2");
    runTask(Repo::job(&Repo::adjustBatch, b1, 4, {}));
    // Deleting the batch row leaves its moves in place, so the history still counts 3 moves: two
    // purchases and the adjust.
    sql("DELETE FROM batches WHERE uid = ?", Json::array({b2}));
    Repo::MoveQuery q;
    q.medicine = med;
    const Json page = runTask(Repo::job(&Repo::stockMovesPage, q));
    EXPECT_EQ(asInt(page["total"]), 3);
    EXPECT_FALSE(page.contains("sum"));
    // Newest first, so the adjust leads. Row 1 is the deleted batch's purchase, and its batch
    // fields join to null.
    EXPECT_EQ(textOf(page["rows"][0]["reason"]), "adjust");
    EXPECT_EQ(textOf(page["rows"][0]["name"]), "Hist");
    EXPECT_TRUE(page["rows"][1]["batch_no"].is_null());
    EXPECT_TRUE(page["rows"][1]["expiry"].is_null());
    // An empty query lists every move in the database.
    EXPECT_EQ(runTask(Repo::job(&Repo::stockMoves, Repo::MoveQuery{})).size(), 3u);
}

TEST_F(StockTest, PurchaseBatchesNewestFirst) {
    const QString med = product("Bought");
    const QString b1 = receive(med, 2, "2024-01-01", 3, 4, "X");
    const QString b2 = receive(med, 1);
    // Unlike the batch list, purchaseBatches keeps a batch that was counted to 0.
    runTask(Repo::job(&Repo::adjustBatch, b2, 0, {}));
    const Json list = runTask(Repo::job(&Repo::purchaseBatches, med));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(textOf(list[0]["uid"]), b2);  // same received time: the later row first
    EXPECT_DOUBLE_EQ(asDouble(list[0]["qty"]), 0);
    EXPECT_TRUE(list[0]["expiry"].is_null());
    EXPECT_EQ(textOf(list[1]["uid"]), b1);
    EXPECT_TRUE(asBool(list[1]["expired"]));
    EXPECT_EQ(textOf(list[1]["batch_no"]), "X");
}

TEST_F(StockTest, LowStockLevelFollowsTheDefaultOrEverything) {
    // A stays on the default level of 10, while B and C have their own levels.
    const QString a = product("A");  // the default level, 10
    const QString b = product("B", Json::object({{"reorder_level", 3}}));
    const QString c = product("C", Json::object({{"reorder_level", 5}}));
    Json info = runTask(Repo::job(&Repo::reorderInfo));
    EXPECT_EQ(info.dump(), R"({"level":10,"medicines":3,"on_level":1,"own_level":2})");
    // Setting the default to 5 changes only products on the old default (A). Now A and C sit at 5.
    info = runTask(Repo::job(&Repo::setReorder, 5, "default"));
    EXPECT_EQ(asInt(info["changed"]), 1);
    EXPECT_EQ(asInt(info["level"]), 5);
    EXPECT_EQ(asInt(info["on_level"]), 2);
    // The "all" mode sets every product to the level, and only B differed.
    info = runTask(Repo::job(&Repo::setReorder, 5, "all"));
    EXPECT_EQ(asInt(info["changed"]), 1);  // only B was off the level
    EXPECT_EQ(asInt(info["own_level"]), 0);
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::setReorder, 100001, "all")); }).message,
              "Enter a level from 0 to 100000");
    EXPECT_EQ(textOf(runTask(Repo::job(&Repo::getSettings))["reorder_default"]), "5");
    (void)a, (void)b, (void)c;
}

TEST_F(StockTest, RefusedWriteLeavesStockAlone) {
    const QString med = product("Gate");
    const QString batch = receive(med, 3);
    // The write block hook returns a message, so every write is refused with the read_only code.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Read only")); });
    const ApiException e = apiErrorOf([&] { runTask(Repo::job(&Repo::adjustBatch, batch, 1, {})); });
    // The hook is cleared right after the refused call, so the block does not reach later writes.
    Repo::setWriteBlock({});
    EXPECT_EQ(e.code, "read_only");
    EXPECT_DOUBLE_EQ(stockOf(batch), 3);
}
