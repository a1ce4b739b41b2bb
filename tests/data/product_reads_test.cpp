// The product record and its stock history against the plain per-move reads they stand for: a product
// with many batches of every kind (dated, undated, expired, emptied, below zero, without moves, with and
// without a price or supplier) must read exactly as the sums over each move give it.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

// The stored row with its stock figures summed over every move, one sum per figure.
const char* const kRowByMoves =
    "SELECT m.*, c.name AS category, "
    "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?)), 0) AS stock, "
    "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND IFNULL(b.expiry, '') <> '' AND b.expiry < ?), 0) AS expired, "
    "IFNULL((SELECT SUM(sm.qty_delta * b.cost) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?)), 0) AS value "
    "FROM medicines m LEFT JOIN categories c ON c.uid = m.category_uid WHERE m.uid = ?";

// The batches shown: every batch whose moves do not cancel out, in selling order.
const char* const kBatchesByMoves =
    "SELECT * FROM (SELECT b.*, s.name AS supplier, b.rowid AS rid, "
    "(SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS qty "
    "FROM batches b LEFT JOIN suppliers s ON s.uid = b.supplier_uid WHERE b.medicine_uid = ?) "
    "WHERE qty <> 0 ORDER BY (IFNULL(expiry, '') = ''), expiry, rid";

// The whole history of one product, newest first, unpaged.
const char* const kHistoryByMoves =
    "SELECT sm.*, m.name AS name, b.batch_no AS batch_no, b.expiry AS expiry FROM stock_moves sm "
    "JOIN medicines m ON m.uid = sm.medicine_uid LEFT JOIN batches b ON b.uid = sm.batch_uid "
    "WHERE sm.medicine_uid = ? ORDER BY sm.date DESC, sm.rowid DESC";

class ProductReadsTest : public CatalogueTest {
protected:
    // 60 batches of the product, and a few of another one that must not count.
    void generate(const QString& med, const QString& other) {
        sql("INSERT INTO suppliers(uid, name) VALUES ('s1', 'Ali Traders')");
        const char* const expiries[] = {nullptr, "", "2024-05-03", "2024-06-01", "2024-06-20", "2025-01-09"};
        for (int i = 0; i < 60; ++i) {
            const QString uid = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
            const char* expiry = expiries[(i * 7) % 6];
            sql("INSERT INTO batches(uid, medicine_uid, supplier_uid, batch_no, expiry, cost, price, received_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, '2024-01-01 10:00:00')",
                Json::array({uid, i % 9 == 8 ? other : med, i % 3 == 0 ? Json("s1") : Json(), "B" + toStd(uid),
                             expiry ? Json(expiry) : Json(), 0.37 * i + 1.0 / 3, i % 4 == 0 ? 0.0 : 1.05 + 0.1 * i}));
            if (i % 11 == 10) continue;  // never received
            auto move = [&](double qty, int minute) {
                sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
                    "VALUES (?, ?, ?, ?, ?, 'sale', 'S-1', '')",
                    Json::array({QString(uid + QStringLiteral("-%1").arg(minute)), i % 9 == 8 ? other : med, uid,
                                 QStringLiteral("2024-05-%1 09:%2:00")
                                     .arg(10 + minute % 3)
                                     .arg(minute % 2 ? 15 : 30, 2, 10, QLatin1Char('0')),
                                 qty}));
            };
            if (i % 7 == 0) {  // emptied
                move(3.3, 0);
                move(-1.1, 1);
                move(-2.2, 2);
                continue;
            }
            move(10 + 0.25 * i, 0);
            for (int k = 1; k <= i % 5; ++k) move(-(0.1 + 0.35 * k), k);
            if (i % 13 == 5) move(-(12 + 0.25 * i), 9);  // below zero
        }
    }
};

std::vector<std::string> keysOf(const Json& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key() != "dirty") out.push_back(it.key());
    return out;
}

}  // namespace

TEST_F(ProductReadsTest, ProductRecordReadsAsThePerMoveSumsGiveIt) {
    const QString med = product("Panadol", Json::object({{"reorder_level", 300}, {"price", 2.5}, {"pack_size", 10}}));
    const QString other = product("Other");
    generate(med, other);
    const QString today = Repo::todayKey();
    const qint64 alert = job([](Db& c) { return Repo::alertDays(c); });
    // The kind decides whether batches are listed; the figures are read for every kind.
    for (const char* kind : {"", "raw", "made"}) {
        SCOPED_TRACE(kind);
        sql("UPDATE medicines SET item_kind = ? WHERE uid = ?", Json::array({kind, med}));
        const Json rec = detail(med);
        const Json row = job([&](Db& c) { return c.queryOne(kRowByMoves, Json::array({today, today, today, med})); });

        // The stored fields keep their order, the three figures in their place after them.
        const std::vector<std::string> stored = keysOf(row);
        std::vector<std::string> leading = keysOf(rec);
        ASSERT_GE(leading.size(), stored.size());
        leading.resize(stored.size());
        EXPECT_EQ(leading, stored);
        for (const char* figure : {"stock", "expired", "value"})
            EXPECT_EQ(rec[figure].dump(), Json(Repo::round2(Repo::_n(row[figure]))).dump()) << figure;
        EXPECT_EQ(asBool(rec["is_low"]), std::string(kind) != "made" && asDouble(rec["stock"]) <= 300);

        // Prices: the sellable batches in selling order, a batch without a price at the product's.
        const Json sell = job([&](Db& c) { return Repo::_sellBatches(c, med); })[toStd(med)];
        ASSERT_GT(sell.size(), 3u);
        double lo = 1e9, hi = -1e9;
        for (const Json& b : sell) {
            const double p = asDouble(b["price"]) > 0 ? asDouble(b["price"]) : 2.5;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        EXPECT_EQ(rec["price_min"].dump(), Json(lo).dump());
        EXPECT_EQ(rec["price_max"].dump(), Json(hi).dump());
        const double first = asDouble(sell[0]["price"]);
        EXPECT_EQ(rec["next_price"].dump(), Json(first > 0 ? first : 2.5).dump());

        Json batches = Json::array();
        if (std::string(kind) != "made")
            for (const Json& r : job([&](Db& c) { return c.query(kBatchesByMoves, Json::array({med})); })) {
                Json b = Repo::_row(r);
                b.erase("rid");
                b["qty"] = Repo::round2(Repo::_n(r["qty"]));
                b["cost"] = Repo::_n(r["cost"]);
                b["price"] = Repo::_n(r["price"]);
                Repo::_batchStatus(b, Repo::_expiryKey(r["expiry"]), today, alert);
                batches.push_back(std::move(b));
            }
        EXPECT_EQ(rec["batches"].dump(), batches.dump());
        if (std::string(kind) != "made") EXPECT_GT(batches.size(), 30u);
    }
}

TEST_F(ProductReadsTest, HistoryPagesJoinUpToTheWholeHistoryAndCountIt) {
    const QString med = product("Panadol");
    const QString other = product("Other");
    generate(med, other);
    for (const QString& uid : {med, other, QStringLiteral("gone")}) {
        SCOPED_TRACE(uid.toStdString());
        const Json whole = job([&](Db& c) { return c.query(kHistoryByMoves, Json::array({uid})); });
        Json joined = Json::array();
        for (qint64 offset = 0;; offset += 20) {
            Repo::MoveQuery q;
            q.medicine = uid;
            q.limit = 20;
            q.offset = offset;
            const Json page = runTask(Repo::job(&Repo::stockMovesPage, q));
            EXPECT_EQ(asInt(page["total"]), qint64(whole.size()));
            for (const Json& r : page["rows"]) joined.push_back(r);
            if (page["rows"].size() < 20) break;
        }
        Json expected = Json::array();
        for (const Json& r : whole) {
            Json m = Repo::_row(r);
            m["qty_delta"] = Repo::round2(Repo::_n(r["qty_delta"]));
            expected.push_back(std::move(m));
        }
        EXPECT_EQ(joined.dump(), expected.dump());
    }
    // A product whose record is gone keeps its moves but shows none of them.
    sql("DELETE FROM medicines WHERE uid = ?", Json::array({other}));
    Repo::MoveQuery q;
    q.medicine = other;
    const Json page = runTask(Repo::job(&Repo::stockMovesPage, q));
    EXPECT_EQ(asInt(page["total"]), 0);
    EXPECT_TRUE(page["rows"].empty());
}

TEST_F(ProductReadsTest, HistoryIsReadInOrderFromTheIndexWithoutSortingTheMoves) {
    const QString plan = job([](Db& c) {
        QString out;
        for (const Json& r :
             c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + kHistoryByMoves + " LIMIT 20", Json::array({"m1"})))
            out += textOf(r["detail"]) + '\n';
        return out;
    });
    EXPECT_TRUE(plan.contains("ix_stock_moves_medicine_date")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}
