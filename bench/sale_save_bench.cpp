// Saving a bill as the shop's history grows: the same bill saved on a shop of 10,000 and of 1,000,000
// sale lines (5,000 products with two batches each, three lines a sale), each beside bare SQL doing the
// same work on the same file (WAL, synchronous=FULL, as the application opens it). A flat save costs the
// same on both. For instruction counts, run under callgrind with --toggle-collect on saveStore and
// saveBare: each is called once per save.
#include <benchmark/benchmark.h>

#include <QDir>
#include <map>
#include <memory>

#include "bare_statement.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "core/records.h"
#include "data/db.h"
#include "data/store.h"

using namespace kasro;
using kasro::test::Bare;

namespace {

// Product count passed through bench::sized; the SQL below takes it as the modulus for product
// numbers, so every generated sale line names a product from 1 to kProducts.
const int kProducts = kasro::bench::sized(5000);
// generate divides the requested line count by this to get the number of sales, and the sale_items
// insert joins each sale with k = 0, 1, 2, so each sale gets exactly three lines.
constexpr int kLinesPerSale = 3;
constexpr int kBillLines = 10;

// The file name carries both the line count and AppDb::kVersion, so each shop size has its own
// file and a file written under another schema version is never reopened.
QString dbPath(int lines) {
    return QDir::tempPath() + QStringLiteral("/kasro_sale_save_bench_%1_v%2.db").arg(lines).arg(AppDb::kVersion);
}

void generate(Db& db, int lines) {
    const int sales = lines / kLinesPerSale;
    test::bulkLoad(db, [&] {
        test::insertStockedProducts(db, kProducts);
        // All three parameters are the sale count: one is the CTE's upper bound, and two are
        // divisors that place sale i at i * 60000000 / sales seconds after the start. The last
        // sale therefore lands 60,000,000 seconds in at any size. Each sale is paid in full, with
        // total 60 + (i % 40).
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, NULL, '', '', "
                   "datetime('2022-06-01 08:00:00', '+' || (i * 60000000 / ?) || ' seconds'), 60 + (i % 40), 0, 0, "
                   "60 + (i % 40), 60 + (i % 40), '', "
                   "datetime('2022-06-01 08:00:00', '+' || (i * 60000000 / ?) || ' seconds'), '', '', NULL FROM n"),
               Json::array({sales, sales, sales}));
        // Sale rowid r gets products (r * 7 + k) % kProducts + 1, printed as 16 hex digits like
        // productUid. For r = 1 that is products 8, 9 and 10. The batch uid is 'b' plus the
        // product uid without its first character, qty is 2 and amount is total / 3, so the three
        // lines add up to the sale total.
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                   "'b' || substr(printf('%016x', (s.rowid * 7 + k) % ? + 1), 2), 2, s.total / 6.0, 3, s.total / 3.0, "
                   "1 FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)"),
               Json::array({kProducts, kProducts}));
        // One sale move per item: qty_delta is the negated quantity and src_uid points back to the
        // sale.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'm' || substr(si.uid, 2), si.medicine_uid, si.batch_uid, s.date, -si.qty, 'sale', "
            "printf('S-%05d', s.no), s.uid FROM sale_items si JOIN sales s ON s.uid = si.sale_uid"));
        // One cash payment per sale for its paid amount, numbered by the sale's rowid.
        db.run(
            QStringLiteral("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                           "created_at, account_code) SELECT 'r' || substr(uid, 2), rowid, NULL, uid, date, "
                           "paid, 'cash', '', date, '' FROM sales"));
    });
    // Runs after the load so SQLite's planner has statistics for the filled tables.
    db.exec(QStringLiteral("ANALYZE"));
}

// The shop of `lines` sale lines, generated on the first run and reused while it holds them.
Db& shop(int lines) {
    // One connection per benchmark argument, kept for the whole process, so the Store and Bare
    // runs at the same size share one file and one connection.
    static std::map<int, std::unique_ptr<Db>> shops;
    // Indexing the map creates an empty entry on first use; that entry is filled below and reused
    // on later calls.
    std::unique_ptr<Db>& db = shops[lines];
    // The map key stays the raw argument, but the path, the check and the generator all use the
    // sized count.
    lines = kasro::bench::sized(lines);
    if (!db)
        db = test::openBenchShop(
            dbPath(lines),
            [lines](Db& file) {
                // The check accepts a file holding at least the line count rounded down to whole
                // sales: 1,000,000 gives 333,333 sales, so 999,999 lines. It uses >= because every
                // benchmark save adds ten lines to the file.
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) >=
                       lines / kLinesPerSale * kLinesPerSale;
            },
            {QStringLiteral("PRAGMA synchronous = FULL")}, [lines](Db& file) { generate(file, lines); });
    return *db;
}

// Same format as printf('%016x') in the generator, zero-padded lower-case hex, so 255 becomes
// 00000000000000ff and each bill line names a generated product.
QString productUid(int i) { return QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')); }

// A bill of ten products, a few units each.
Json bill(int round) {
    Json lines = Json::array();
    for (int k = 0; k < kBillLines; ++k)
        lines.push_back(Json::object(
            {{"medicine_uid", toStd(productUid((round * 37 + k * 101) % kProducts + 1))}, {"qty", 1 + k % 3}}));
    return Json::object({{"lines", lines}, {"method", "cash"}});
}

// Kept out of line so the profiler's toggle finds one call per save; every SaleRights flag is set.
[[gnu::noinline]] Json saveStore(Db& db, const Json& bill) {
    return Repo::createSale(db, bill, SaleRights{true, true, true});
}

// The six statements are prepared once here and rebound on each save, so preparation is never
// timed. The struct keeps a reference to the shop's connection, which outlives it in the static
// map.
struct BareSave {
    explicit BareSave(Db& db)
        : db(db),
          nextSale(db, QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM sales")),
          nextPay(db, QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM payments")),
          sale(db, QStringLiteral("INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, "
                                  "subtotal, discount, tax, total, paid, note, created_at, room_name, table_name, "
                                  "extras_json) VALUES (?1, ?2, NULL, '', '', ?3, ?4, 0, 0, ?4, ?4, '', ?3, '', '', "
                                  "NULL)")),
          item(db, QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, "
                                  "amount, pack_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 3, ?7, 1)")),
          move(db, QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, "
                                  "ref, src_uid) VALUES (?1, ?2, ?3, ?4, ?5, 'sale', ?6, ?7)")),
          pay(db, QStringLiteral("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                                 "created_at, account_code) VALUES (?1, ?2, NULL, ?3, ?4, ?5, 'cash', '', ?4, '')")) {}
    Db& db;
    Bare nextSale, nextPay, sale, item, move, pay;
};

// The same rows written by hand: number, sale, ten items with their moves, the payment, in one transaction.
[[gnu::noinline]] void saveBare(BareSave& s, const Json& b) {
    // The sale, its items, its moves and its payment are committed together in one transaction.
    s.db.transaction([&] {
        const QString uid = Repo::newUid();
        const QString now = Repo::toDb();
        // The number is read inside the transaction, so it counts every earlier save on this
        // connection.
        const qint64 no = s.nextSale.first();
        const QString ref = Repo::docNo(QStringLiteral("S"), no);
        double total = 0;
        // Every unit is priced at 10; the round-0 bill has quantities summing to 19 units, so its
        // total is 190.
        for (const Json& l : b["lines"]) total += 10 * asDouble(l["qty"]);
        s.sale.bind(1, uid).bind(2, no).bind(3, now).bind(4, total).run();
        for (const Json& l : b["lines"]) {
            const QString med = textOf(l["medicine_uid"]);
            // The batch uid is derived the same way as in generate: 'b' replaces the first
            // character of the product uid.
            const QString batch = QLatin1Char('b') + med.mid(1);
            const double qty = asDouble(l["qty"]);
            s.item.bind(1, Repo::newUid()).bind(2, uid).bind(3, med).bind(4, batch).bind(5, qty).bind(6, 10.0);
            s.item.bind(7, qty * 10).run();
            s.move.bind(1, Repo::newUid()).bind(2, med).bind(3, batch).bind(4, now).bind(5, -qty).bind(6, ref);
            s.move.bind(7, uid).run();
        }
        // The payment number is read only after the sale row is written, still within the same
        // transaction.
        s.pay.bind(1, Repo::newUid()).bind(2, s.nextPay.first()).bind(3, uid).bind(4, now).bind(5, total).run();
    });
}

void BM_SaveBill_Store(benchmark::State& state) {
    Db& db = shop(int(state.range(0)));
    int round = 0;
    // The bill is built inside the timed loop, and round advances so consecutive saves pick
    // different products.
    for (auto _ : state) benchmark::DoNotOptimize(saveStore(db, bill(round++)));
}

void BM_SaveBill_Bare(benchmark::State& state) {
    // Constructed before the loop, so preparing the statements is left out of the timings.
    BareSave save(shop(int(state.range(0))));
    int round = 0;
    for (auto _ : state) saveBare(save, bill(round++));
}

}  // namespace

// Each argument is passed through sized inside shop; with small shops the minimum time drops to
// 0.001 s, otherwise it is 3 s.
BENCHMARK(BM_SaveBill_Store)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kasro::bench::smallShops() ? 0.001 : 3);
BENCHMARK(BM_SaveBill_Bare)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kasro::bench::smallShops() ? 0.001 : 3);

BENCHMARK_MAIN();
