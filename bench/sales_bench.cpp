// Saving a bill and reading the sales history on a generated shop (5,000 products, 100,000 sales, a third
// of them on credit over 2,000 customers), each beside bare SQL doing the same work on the same file
// (WAL, synchronous=FULL, as the application opens it).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "bare_statement.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/db.h"
#include "data/store.h"

using namespace kasro;
using kasro::test::Bare;

namespace {

// All three counts go through bench::sized; customer and sale counts must match the checks in
// shop.
const int kProducts = kasro::bench::sized(5000);
const int kSales = kasro::bench::sized(100000);
const int kCustomers = kasro::bench::sized(2000);
constexpr int kLines = 10;

// A fixed name with no version in it: an existing file is reused whenever the check in shop
// accepts it.
QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_sales_bench.db"); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        test::insertStockedProducts(db, kProducts);
        // Customers numbered i get phone 0300 plus i in seven digits; every tenth has an opening
        // balance of 500.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                              "SELECT printf('k%015x', i), 'Customer ' || i, printf('0300%07d', i), '', "
                              "CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, 1, '2024-01-01 10:00:00' FROM n"),
               Json::array({kCustomers}));
        // Every third sale is on credit to a customer (paid 0 or half); the rest are paid walk-in sales.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('k%015x', i % ? + 1) END, '', '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), 60 + (i % 40), 0, 0, "
                   "60 + (i % 40), CASE WHEN i % 3 <> 0 THEN 60 + (i % 40) WHEN i % 2 = 0 THEN 0 "
                   "ELSE (60 + (i % 40)) / 2.0 END, '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales, kCustomers}));
        // Three lines per sale, with products chosen as in the save benchmark's shop: (rowid * 7 +
        // k) % kProducts + 1.
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                   "'b' || substr(printf('%016x', (s.rowid * 7 + k) % ? + 1), 2), 2, s.total / 6.0, 3, s.total / 3.0, "
                   "1 FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)"),
               Json::array({kProducts, kProducts}));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'm' || substr(si.uid, 2), si.medicine_uid, si.batch_uid, s.date, -si.qty, 'sale', "
            "printf('S-%05d', s.no), s.uid FROM sale_items si JOIN sales s ON s.uid = si.sale_uid"));
        test::insertCustomerPayments(db);
    });
    // Gives the planner statistics once the tables are loaded.
    db.exec(QStringLiteral("ANALYZE"));
}

// The shop's file, generated on the first run and reused while it holds the expected rows.
Db& shop() {
    // A function-local static is initialised once, on the first benchmark that asks for the shop.
    static std::unique_ptr<Db> db = [] {
        auto d = test::openBenchShop(
            dbPath(),
            [](Db& file) {
                // The customer count must match exactly, while sales only need to reach kSales,
                // since saves during benchmarks add more.
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM customers"))) == kCustomers &&
                       asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sales"))) >= kSales;
            },
            {QStringLiteral("PRAGMA synchronous = FULL")}, generate);
        return d;
    }();
    return *db;
}

// Matches the generator's printf('%016x'), so bill lines name existing products.
QString productUid(int i) { return QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')); }

// A bill of ten products, each line a few units; the credit bills go to a customer with a phone.
Json bill(int round) {
    Json lines = Json::array();
    for (int k = 0; k < kLines; ++k)
        lines.push_back(Json::object(
            {{"medicine_uid", toStd(productUid((round * 37 + k * 101) % kProducts + 1))}, {"qty", 1 + k % 3}}));
    return Json::object({{"lines", lines}, {"method", "cash"}});
}

void BM_SaveBill_Store(benchmark::State& state) {
    Db& db = shop();
    int round = 0;
    // The bill is built inside the timed loop and the returned Json is kept alive by
    // DoNotOptimize.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::createSale(db, bill(round++), SaleRights{true, true, true}));
}

// The same save on a connection whose books are kept up to date: the books were read once, so every
// write also notes the documents it touched for the next read of the books.
void BM_SaveBill_StoreBooksKept(benchmark::State& state) {
    Db& db = shop();
    // Called once, before the timed loop, so every save inside the loop runs on a connection whose
    // books have already been read.
    Books::lines(db);
    int round = 1000000;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::createSale(db, bill(round++), SaleRights{true, true, true}));
}

// The same rows written by hand: number, sale, ten items with their moves, the payment, in one transaction.
void BM_SaveBill_Bare(benchmark::State& state) {
    Db& db = shop();
    // Every statement is prepared once, before the loop; IFNULL makes the first number 1 on an
    // empty table.
    Bare nextSale(db, QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM sales"));
    Bare nextPay(db, QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM payments"));
    Bare sale(db, QStringLiteral("INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, "
                                 "subtotal, discount, tax, total, paid, note, created_at, room_name, table_name, "
                                 "extras_json) VALUES (?1, ?2, NULL, '', '', ?3, ?4, 0, 0, ?4, ?4, '', ?3, '', '', "
                                 "NULL)"));
    Bare item(db, QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, "
                                 "amount, pack_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 3, ?7, 1)"));
    Bare move(db, QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, "
                                 "src_uid) VALUES (?1, ?2, ?3, ?4, ?5, 'sale', ?6, ?7)"));
    Bare pay(db, QStringLiteral("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                                "created_at, account_code) VALUES (?1, ?2, NULL, ?3, ?4, ?5, 'cash', '', ?4, '')"));
    int round = 0;
    for (auto _ : state) {
        const Json b = bill(round++);
        // One transaction per bill, so all the writes commit together.
        db.transaction([&] {
            const QString uid = Repo::newUid();
            const QString now = Repo::toDb();
            const qint64 no = nextSale.first();
            const QString ref = Repo::docNo(QStringLiteral("S"), no);
            double total = 0;
            // Every unit is priced at 10, so a bill of 19 units totals 190.
            for (const Json& l : b["lines"]) total += 10 * asDouble(l["qty"]);
            sale.bind(1, uid).bind(2, no).bind(3, now).bind(4, total).run();
            for (const Json& l : b["lines"]) {
                const QString med = textOf(l["medicine_uid"]);
                // 'b' replaces the first character of the product uid, giving that product's
                // generated batch.
                const QString batch = QLatin1Char('b') + med.mid(1);
                const double qty = asDouble(l["qty"]);
                item.bind(1, Repo::newUid()).bind(2, uid).bind(3, med).bind(4, batch).bind(5, qty).bind(6, 10.0);
                item.bind(7, qty * 10).run();
                move.bind(1, Repo::newUid()).bind(2, med).bind(3, batch).bind(4, now).bind(5, -qty).bind(6, ref);
                move.bind(7, uid).run();
            }
            // The payment number is read after the sale row is written, within the same
            // transaction.
            pay.bind(1, Repo::newUid()).bind(2, nextPay.first()).bind(3, uid).bind(4, now).bind(5, total).run();
        });
    }
}

void BM_SalesFirstPage_Store(benchmark::State& state) {
    Db& db = shop();
    Repo::SalesQuery query;
    // The page size comes from the benchmark argument; the other SalesQuery fields keep their
    // defaults.
    query.limit = state.range(0);
    double due = 0;
    for (auto _ : state) {
        const Json page = Repo::salesPage(db, query);
        due = asDouble(page["sum"]["due"]);
        benchmark::DoNotOptimize(page);
    }
    // The last page's summed due is reported, so it can be checked against the bare query's
    // figure.
    state.counters["due"] = due;
}

// The same page, count and sums in SQL: the rows with their item counts and items text, the count and
// sums, and the dues laid newest first with a window over each customer's open sales.
void BM_SalesFirstPage_Bare(benchmark::State& state) {
    Db& db = shop();
    // Customer falls back to the customer record's name when the sale's own name is empty. Items
    // counts distinct products, and items_text lists one "qty x name" per product, sorted
    // case-insensitively. The newest sales come first, with ties broken by rowid.
    Bare page(db, QStringLiteral(
                      "SELECT s.*, IFNULL(NULLIF(s.customer_name, ''), c.name) AS customer, "
                      "(SELECT COUNT(DISTINCT si.medicine_uid) FROM sale_items si WHERE si.sale_uid = s.uid) AS items, "
                      "(SELECT group_concat(t, ', ') FROM (SELECT SUM(si.qty) || ' x ' || m.name AS t "
                      "FROM sale_items si JOIN medicines m ON m.uid = si.medicine_uid WHERE si.sale_uid = s.uid "
                      "GROUP BY si.medicine_uid, m.name ORDER BY m.name COLLATE NOCASE)) AS items_text "
                      "FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid "
                      "WHERE s.date >= ?1 AND s.date < ?2 ORDER BY s.date DESC, s.rowid DESC LIMIT ?3"));
    Bare sums(db, QStringLiteral("SELECT COUNT(*), SUM(s.total), SUM(s.discount) FROM sales s "
                                 "LEFT JOIN customers c ON c.uid = s.customer_uid WHERE s.date >= ?1 AND s.date < ?2"));
    // open holds sales with more than 0.009 outstanding, plus a running sum of each customer's
    // open amounts, newest first. bal is each such customer's balance, floored at 0. Each open
    // sale counts at most what the balance leaves after newer ones. With a balance of 50 and open
    // amounts of 30 then 40: the first counts min(30, 50) = 30 and the second min(40, 50 − 30) =
    // 20, giving 50. Sales with no matching customer count in full.
    Bare due(db,
             QStringLiteral(
                 "WITH open AS (SELECT s.uid, s.customer_uid AS party, ROUND(s.total - s.paid, 2) AS o, "
                 "SUM(ROUND(s.total - s.paid, 2)) OVER (PARTITION BY s.customer_uid ORDER BY s.date DESC, "
                 "s.rowid DESC ROWS UNBOUNDED PRECEDING) AS run FROM sales s WHERE s.total - s.paid > 0.009), "
                 "bal AS MATERIALIZED (SELECT c.uid, MAX(0, ROUND(c.opening_balance "
                 "+ IFNULL((SELECT SUM(total) FROM sales WHERE customer_uid = c.uid), 0) "
                 "- IFNULL((SELECT SUM(amount) FROM payments WHERE customer_uid = c.uid), 0), 2)) AS b "
                 "FROM customers c WHERE c.uid IN (SELECT party FROM open)) "
                 "SELECT ROUND(SUM(CASE WHEN bal.uid IS NULL THEN o ELSE MAX(0, MIN(o, bal.b - (run - o))) END), 2) "
                 "FROM open LEFT JOIN bal ON bal.uid = open.party"));
    for (auto _ : state) {
        // These bounds cover every date string, giving the same unfiltered range the store page
        // reads.
        page.bind(1, QStringLiteral("0000-00-00"))
            .bind(2, QStringLiteral("9999-12-31"))
            .bind(3, qint64(state.range(0)));
        page.run();
        sums.bind(1, QStringLiteral("0000-00-00")).bind(2, QStringLiteral("9999-12-31")).run();
        // The dues query takes no parameters and covers every open sale.
        due.run();
    }
}

}  // namespace

// The save benchmarks use a 3 s minimum time unless shops are small.
BENCHMARK(BM_SaveBill_Store)->Unit(benchmark::kMillisecond)->MinTime(kasro::bench::smallShops() ? 0.001 : 3);
BENCHMARK(BM_SaveBill_Bare)->Unit(benchmark::kMillisecond)->MinTime(kasro::bench::smallShops() ? 0.001 : 3);
BENCHMARK(BM_SaveBill_StoreBooksKept)->Unit(benchmark::kMillisecond)->MinTime(kasro::bench::smallShops() ? 0.001 : 3);
// The first-page benchmarks read 50 rows and use the library's default minimum time.
BENCHMARK(BM_SalesFirstPage_Store)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesFirstPage_Bare)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
