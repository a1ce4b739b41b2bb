// The kept stock of each batch against the sum of its moves, through every kind of write, a failed
// write, pulled rows and a file whose kept figures were left behind by another program.
#include <gtest/gtest.h>

#include <QFile>

#include "sales_fixture.h"
#include "support/temp_dir.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::runTask;
using kasro::test::SalesTest;

namespace {

// Every batch that has moves or a kept row: its kept figure beside a fresh sum of its moves.
Json keptBesideMoves(Db& c) {
    return c.query(
        "SELECT u.batch_uid, k.cents, k.stale, (SELECT SUM(qty_delta) FROM stock_moves sm WHERE sm.batch_uid = "
        "u.batch_uid) AS moves FROM (SELECT batch_uid FROM stock_moves UNION SELECT batch_uid FROM batch_stock) u "
        "LEFT JOIN batch_stock k ON k.batch_uid = u.batch_uid WHERE u.batch_uid IS NOT NULL");
}

// The kept figure is the batch's stock to the hundredth, or says it must be summed.
void expectKeptIsTheSum(Db& c, const std::string& when) {
    for (const Json& r : keptBesideMoves(c)) {
        SCOPED_TRACE(when + ": batch " + toStd(textOf(r["batch_uid"])));
        ASSERT_FALSE(r["cents"].is_null()) << "a batch with moves has its kept row";
        const double moves = r["moves"].is_null() ? 0 : asDouble(r["moves"]);
        if (asInt(r["stale"]) == 0)
            EXPECT_EQ(asInt(r["cents"]), std::llround(moves * 100));
        else
            EXPECT_NE(asInt(r["stale"]), 0);  // read by summing: no figure to compare
    }
}

class BatchStockTest : public SalesTest {
protected:
    void expectKept(const std::string& when) {
        job([when](Db& c) { expectKeptIsTheSum(c, when); });
    }
    Json kept(const QString& batch) {
        return rows("SELECT cents, stale FROM batch_stock WHERE batch_uid = ?", Json::array({batch}));
    }
};

}  // namespace

TEST_F(BatchStockTest, EveryWriteOfAMoveKeepsTheFigure) {
    const QString med = product("Syrup", Json::object({{"price", 30}}));
    const QString early = receive(med, 12.5, "2024-07-01", 4);
    const QString late = receive(med, 8, "2025-01-01", 4);
    const QString raw = product("Flour", Json::object({{"item_kind", "raw"}}));
    const QString sack = receive(raw, 20);
    expectKept("received");

    const QString sale = textOf(sell(Json::object({{"lines", lines({{med, 14.25}})}}))["uid"]);
    expectKept("sold across two batches");
    EXPECT_EQ(kept(early).dump(), R"([{"cents":0,"stale":0}])");
    EXPECT_EQ(kept(late).dump(), R"([{"cents":625,"stale":0}])");

    runTask(Repo::job(&Repo::useRaw, raw, 2.5, QString()));
    runTask(Repo::job(&Repo::adjustBatch, late, 7.1, QString()));
    expectKept("used and counted");
    runTask(Repo::job(&Repo::writeOffBatch, sack, QStringLiteral("damaged"), QString()));
    expectKept("written off");
    runTask(Repo::job(&Repo::deleteSale, sale));
    expectKept("sale deleted");
    EXPECT_EQ(kept(early).dump(), R"([{"cents":1250,"stale":0}])");

    // Writes as the sync service and other programs make them: a changed quantity, a move moved to
    // another batch, a move replaced under its uid, a move deleted.
    sql("UPDATE stock_moves SET qty_delta = qty_delta - 0.3 WHERE batch_uid = ? AND reason = 'purchase'",
        Json::array({late}));
    expectKept("quantity changed");
    sql("UPDATE stock_moves SET batch_uid = ? WHERE batch_uid = ? AND reason = 'adjust'", Json::array({early, late}));
    expectKept("move moved to another batch");
    const QString moved = textOf(value("SELECT uid FROM stock_moves WHERE reason = 'used' LIMIT 1"));
    sql("INSERT OR REPLACE INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES (?, ?, ?, "
        "'2024-06-01 09:00:00', -1.25, 'used')",
        Json::array({moved, raw, sack}));
    expectKept("move replaced");
    sql("DELETE FROM stock_moves WHERE batch_uid = ? AND reason = 'sale_del'", Json::array({early}));
    expectKept("moves deleted");
    sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES ('pulled', ?, ?, "
        "'2024-06-01 09:00:00', 3, 'purchase')",
        Json::array({med, "batch-not-here-yet"}));
    expectKept("move of a batch not pulled yet");

    // The whole product goes with its moves once nothing refers to it.
    const QString gone = product("Gone");
    receive(gone, 0.5);
    runTask(Repo::job(&Repo::adjustBatch,
                      textOf(value("SELECT uid FROM batches WHERE medicine_uid = ?", Json::array({gone}))), 0.0,
                      QString()));
    runTask(Repo::job(&Repo::deleteMedicine, gone));
    expectKept("product deleted");
}

TEST_F(BatchStockTest, AFailedWriteTakesItsFiguresBackWithIt) {
    const QString med = product("Tablet");
    const QString batch = receive(med, 10);
    const Json before = rows("SELECT * FROM batch_stock ORDER BY batch_uid");
    // The sale's moves are written before its payment's account is checked: the whole sale rolls back.
    const ApiException refused = apiErrorOf([&] {
        sell(Json::object({{"lines", lines({{med, 4}})}, {"account_code", "no-such-account"}}));
    });
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(rows("SELECT * FROM batch_stock ORDER BY batch_uid"), before);
    // A write that fails midway after its moves, for any reason.
    EXPECT_THROW(write([&](Txn& t) {
                     Repo::_move(t, med, batch, "adjust", Repo::toDb(), "x", -3);
                     Repo::_move(t, med, batch, "adjust", Repo::toDb(), "y", -2);
                     throw std::runtime_error("power cut");
                 }),
                 std::exception);
    EXPECT_EQ(rows("SELECT * FROM batch_stock ORDER BY batch_uid"), before);
    expectKept("after the failed writes");
    sell(Json::object({{"lines", lines({{med, 4}})}}));
    EXPECT_EQ(kept(batch).dump(), R"([{"cents":600,"stale":0}])");
}

TEST_F(BatchStockTest, MovesOutsideHundredthsAreSummedUntilTheyGo) {
    const QString med = product("Powder");
    const QString batch = receive(med, 5);
    sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES ('odd', ?, ?, "
        "'2024-06-01 09:00:00', -0.125, 'adjust')",
        Json::array({med, batch}));
    EXPECT_EQ(asInt(kept(batch)[0]["stale"]), 2);
    // Read from the moves themselves: 4.875 sells to the last unit asked.
    write([&](Txn& t) {
        Repo::Taken taken;
        EXPECT_EQ(apiErrorOf([&] { Repo::_allocate(t, med, "Powder", std::nullopt, taken, 10, 4.89); }).message,
                  "Not enough stock for Powder: 4.88 available, selling 4.89. Add stock with a purchase first.");
    });
    sql("DELETE FROM stock_moves WHERE uid = 'odd'");
    EXPECT_EQ(kept(batch).dump(), R"([{"cents":500,"stale":0}])");
    expectKept("odd move gone");
}

// A batch whose moves cancel out to the hundredth may still add up to a hair above nothing in floating
// point; chosen, it is treated exactly as its moves' own sum says.
TEST_F(BatchStockTest, AChosenBatchOfNothingAnswersAsItsMovesSay) {
    const QString med = product("Drops");
    const QString batch = receive(med, 0.1);
    write([&](Txn& t) {
        Repo::_move(t, med, batch, "adjust", Repo::toDb(), "x", 0.2);
        Repo::_move(t, med, batch, "adjust", Repo::toDb(), "y", -0.3);
    });
    const double sum =
        asDouble(value("SELECT SUM(qty_delta) FROM stock_moves WHERE batch_uid = ?", Json::array({batch})));
    EXPECT_EQ(kept(batch).dump(), R"([{"cents":0,"stale":0}])");
    const QString dry = product("Dry");
    const QString empty = receive(dry, 1);
    sell(Json::object({{"lines", lines({{dry, 1}})}}));
    write([&](Txn& t) {
        Repo::Taken taken;
        const ApiException chosen = apiErrorOf([&] { Repo::_allocate(t, med, "Drops", batch, taken, 10, 1); });
        EXPECT_EQ(chosen.message, sum > 0 ? "Not enough stock for Drops: 0 available, selling 1. Add stock with a "
                                            "purchase first."
                                          : "The chosen batch of Drops has no stock left or has expired. Pick "
                                            "another batch.");
        EXPECT_EQ(apiErrorOf([&] { Repo::_allocate(t, dry, "Dry", empty, taken, 10, 1); }).message,
                  "The chosen batch of Dry has no stock left or has expired. Pick another batch.");
    });
}

namespace {

class BatchStockFile : public kasro::test::TempDirTest {
protected:
    QString file() const { return tempPath("kasro.db"); }
    // Opens the file through the application's open, runs fn on it, and closes it again.
    template <class F>
    void opened(F fn) {
        AppDb db(file());
        runTask(db.run([fn](Db& c) { fn(c); }));
    }
};

}  // namespace

TEST_F(BatchStockFile, FiguresLeftBehindByAnotherProgramAreDerivedAgain) {
    opened([](Db& c) {
        c.run("INSERT INTO batches(uid, medicine_uid) VALUES ('b1', 'm1'), ('b2', 'm1')");
        c.run(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, qty_delta) VALUES ('s1', 'm1', 'b1', 10), "
            "('s2', 'm1', 'b2', 4)");
    });
    // Another program drops a trigger, writes moves without it, and puts back a look-alike; another
    // empties the figures and drops the rest.
    const char* edits[][3] = {
        {"DROP TRIGGER trg_stock_moves_kept_ins",
         "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, qty_delta) VALUES ('s3', 'm1', 'b1', -3)",
         "CREATE TRIGGER trg_stock_moves_kept_ins AFTER INSERT ON stock_moves BEGIN SELECT 1; END"},
        {"DROP TRIGGER trg_stock_moves_kept_del", "DELETE FROM stock_moves WHERE uid = 's2'",
         "UPDATE batch_stock SET cents = 999"},
        {"DROP TABLE batch_stock", "DROP TRIGGER trg_stock_moves_kept_upd",
         "UPDATE stock_moves SET qty_delta = 6 WHERE uid = 's1'"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit[0]);
        {
            Db other;
            other.open(file());
            for (const char* statement : edit) other.exec(QString::fromLatin1(statement));
            other.close();
        }
        opened([edit](Db& c) {
            expectKeptIsTheSum(c, edit[0]);
            // And it is kept again from here on.
            c.run("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, qty_delta) VALUES (?, 'm1', 'b1', -1)",
                  Json::array({Repo::newUid()}));
            expectKeptIsTheSum(c, std::string(edit[0]) + ", then a move");
        });
    }
}
