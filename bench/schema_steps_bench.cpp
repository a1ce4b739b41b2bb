// The upgrade steps that build something over a large table, each run as the open runs it (inside one
// transaction) on a generated shop of 100,000 quotations (three items each) and 1,000,000 stock moves,
// then rolled back so that every run starts from the same file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <memory>

#include "bench_schema.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "core/records.h"
#include "data/db.h"

using namespace kasro;

namespace {

// The three counts pass through kasro::bench::sized, and the same values feed both the generator
// and the row-count check in shop() that decides whether an existing file can be reused.
const int kProducts = kasro::bench::sized(5000);
const int kQuotations = kasro::bench::sized(100000);
const int kMoves = kasro::bench::sized(1000000);

// The file name carries AppDb::kVersion, so a schema version change opens a different file instead
// of one built for the earlier schema.
QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_schema_steps_bench_v%1.db").arg(AppDb::kVersion); }

void generate(Db& db) {
    // Every insert runs inside the callback given to test::bulkLoad, with products first because
    // batches are read from medicines and items and moves name product uids printed the same way.
    test::bulkLoad(db, [&] {
        // A recursive CTE counts i from 1 to kProducts, and the uid is i as 16 hex digits, e.g. i
        // = 255 gives '00000000000000ff'; price cycles through 5..54 and cost through 3..32.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, unit, price, cost, active, created_at) "
                              "SELECT printf('%016x', i), 'Product ' || i, 'Tab', 5 + (i % 50), 3 + (i % 30), 1, "
                              "'2024-01-01 10:00:00' FROM n"),
               Json::array({kProducts}));
        // Each product gets two batches: 'b' or 'c' followed by the uid without its first
        // character, so '00000000000000ff' gets 'b0000000000000ff' and 'c0000000000000ff'; the 'c'
        // batch has an empty expiry and price 0.
        db.run(
            QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                           "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at FROM "
                           "medicines UNION ALL SELECT 'c' || substr(uid, 2), uid, '002', '', cost, 0, created_at "
                           "FROM medicines"));
        // Customers' names and phones as a shop writes them: mostly different from one another.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO quotations(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, "
                   "discount, tax, total, note, status, sale_uid, created_at) "
                   "SELECT printf('q%015x', i), i, NULL, 'Customer ' || (i * 7919 % 60000) || ' ' || "
                   "substr('ABCDEFGHJKLMNPQRSTUVWXYZ', 1 + i % 24, 1), printf('03%02d%07d', i % 50, i * 104729 % "
                   "10000000), datetime('2023-01-01 08:00:00', '+' || (i * 500) || ' seconds'), 100 + i % 900, 0, 0, "
                   "100 + i % 900, '', CASE i % 3 WHEN 0 THEN 'open' WHEN 1 THEN 'converted' ELSE 'expired' END, "
                   "NULL, datetime('2023-01-01 08:00:00', '+' || (i * 500) || ' seconds') FROM n"),
               Json::array({kQuotations}));
        // The cross join with k = 0, 1, 2 gives three items per quotation, and (rowid * 7 + k) %
        // kProducts + 1 always lands on a generated product, e.g. rowid 1, k 2 gives product 10,
        // '000000000000000a'.
        db.run(QStringLiteral("INSERT INTO quotation_items(uid, quotation_uid, medicine_uid, qty, price, amount, "
                              "pack_size) SELECT 'i' || k || substr(q.uid, 2), q.uid, printf('%016x', (q.rowid * 7 + "
                              "k) % ? + 1), 2, 10, 20, 1 FROM quotations q, (SELECT 0 AS k UNION ALL SELECT 1 UNION "
                              "ALL SELECT 2)"),
               Json::array({kProducts}));
        // The three placeholders bind kMoves, kProducts, kProducts in that order; 'b' batches go
        // to even i and 'c' batches to odd i. Moves 1..10,000 are purchases of 1000 and the rest
        // are sales of -0.25, -0.5 or -0.75, one minute apart.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
                   "SELECT printf('m%015x', i), printf('%016x', i % ? + 1), "
                   "CASE WHEN i % 2 = 0 THEN 'b' ELSE 'c' END || substr(printf('%016x', i % ? + 1), 2), "
                   "datetime('2023-01-01 08:00:00', '+' || (i * 60) || ' seconds'), CASE WHEN i <= 10000 THEN 1000 "
                   "ELSE -(1 + i % 3) * 0.25 END, CASE WHEN i <= 10000 THEN 'purchase' ELSE 'sale' END, '', '' "
                   "FROM n"),
               Json::array({kMoves, kProducts, kProducts}));
    });
    // Statistics are gathered after the load, so the timed steps are planned over filled tables.
    db.exec(QStringLiteral("ANALYZE"));
}

Db& shop() {
    // The static is built on first call and shared by both benchmarks. The predicate passed in
    // reports whether a file already holds exactly the expected quotations and moves.
    static std::unique_ptr<Db> db = test::openBenchShop(
        dbPath(),
        [](Db& file) {
            return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM quotations"))) == kQuotations &&
                   asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves"))) == kMoves;
        },
        {QStringLiteral("PRAGMA synchronous = FULL"), QStringLiteral("PRAGMA cache_size = -65536")}, generate);
    return *db;
}

// What a file of the version before the step lacks, then the step, in one transaction taken back.
void runStep(benchmark::State& state, const QStringList& before, void (*step)(AppDb::Batch&)) {
    Db& db = shop();
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at once, so the step never waits for it midway.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // The `before` statements run inside the timed region, so their cost is part of each
        // reported time.
        for (const QString& sql : before) db.exec(sql);
        AppDb::Batch batch;
        step(batch);
        for (const QString& sql : batch) db.exec(sql);
        // The rollback runs untimed and restores the file, so the next iteration starts from the
        // same rows.
        state.PauseTiming();
        db.exec(QStringLiteral("ROLLBACK"));
        state.ResumeTiming();
    }
}

void BM_Step_QuotationTextIndex(benchmark::State& state) {
    // The three search triggers go before the two search tables, leaving the file without the
    // index this step builds.
    runStep(state,
            {QStringLiteral("DROP TRIGGER trg_quotations_search_ins"),
             QStringLiteral("DROP TRIGGER trg_quotations_search_upd"),
             QStringLiteral("DROP TRIGGER trg_quotations_search_del"), QStringLiteral("DROP TABLE quotations_search"),
             QStringLiteral("DROP TABLE quotations_search_keys")},
            &test::AppDbSchemaTest::quotationTextIndex);
}

// An empty `before` list means the step runs against the current schema as it is.
void BM_Step_BatchStock(benchmark::State& state) { runStep(state, {}, &test::AppDbSchemaTest::batchStock); }

}  // namespace

// Each iteration rewrites over the whole generated shop, so only three are run, reported in
// milliseconds.
BENCHMARK(BM_Step_QuotationTextIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Step_BatchStock)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
