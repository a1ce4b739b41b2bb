// The dashboard and the period report on a generated shop of two years (6,000 products in 50 categories,
// 1,000 of them never sold; 250,000 sales of four lines: 1,000,000 sale lines; 5,000 customers, their
// payments, purchases and supplier payments), each beside bare SQL working out the same aggregates on the
// same file; and the rush hours, dead stock and items sold over a year.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "bench_shop.h"
#include "bench_size.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"

using namespace kasro;

namespace {

// Times the store's dashboard, report and listing functions on a two-year shop file, against
// hand-written SQL stepped through prepared statements on the same connection. shop() builds or
// reuses the file once per process. Bare wraps one SQLite statement that binds text arguments and
// reads every row. BareFigures holds the totals, top-products and inventory statements that the
// dashboard and report comparisons share. Bare benchmarks prepare their statements before the
// loop, so only stepping and reading are timed. BM_Report_Derive strikes off the kept monthly sums
// and is registered ahead of BM_Report_Store.
const int kProducts = kasro::bench::sized(5000);  // sold every day
// Sale lines only pick products 1 to kProducts, so these kIdle products, numbered after them,
// never sell.
const int kIdle = kasro::bench::sized(1000);      // stocked, never sold: the dead stock
const int kCategories = kasro::bench::sized(50);
const int kSales = kasro::bench::sized(250000);
// Not scaled: every sale has exactly four lines, which the reuse check multiplies by kSales.
constexpr int kLines = 4;
const int kCustomers = kasro::bench::sized(5000);
const int kPurchases = kasro::bench::sized(2000);

// The dates are fixed. Sales start 252 s apart, about 343 a day, so at full size the last of
// 250,000 lands about 729 days in, early on kToday. [kToday, kTomorrow) is that last day, with the
// end excluded.
const QString kToday = QStringLiteral("2024-06-01");
const QString kTomorrow = QStringLiteral("2024-06-02");

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_reports_bench.db"); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        // Prefixes a recursive counter n(i) that runs from 1 to the first bound value, so each
        // insert selects one row per i.
        const auto n = [](const char* rest) -> QString {
            return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ") +
                   QString::fromLatin1(rest);
        };
        db.run(n("INSERT INTO categories(uid, name, description, active) SELECT printf('c%015x', i), "
                 "'Category ' || i, '', 1 FROM n"),
               Json::array({kCategories}));
        // Every 20th product gets no category, which the bare category breakdown groups as No
        // category. The rest cycle through i % kCategories + 1.
        db.run(n("INSERT INTO medicines(uid, name, generic, category_uid, unit, reorder_level, price, cost, active, "
                 "created_at, pack_size, strip_size, buy_unit, sell_unit) SELECT printf('%016x', i), 'Product ' || i, "
                 "'Generic ' || (i % 300), CASE WHEN i % 20 = 0 THEN NULL ELSE printf('c%015x', i % ? + 1) END, "
                 "'Tab', 10, 5 + (i % 50), 3 + (i % 30), 1, '2022-06-01 09:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts + kIdle, kCategories}));
        // Each product gets two batches. '001' expires well after kToday and carries the product's
        // price; '002' has already expired before kToday and carries price 0. Both uids reuse the
        // product uid after its first character.
        db.run(QStringLiteral(
            "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
            "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at FROM medicines "
            "UNION ALL SELECT 'c' || substr(uid, 2), uid, '002', '2024-01-01', cost, 0, created_at FROM medicines"));
        // Each batch is stocked by one purchase move: 1,000 for '001' and 20 for '002'. Sale lines
        // draw only on '001', so every '002' batch keeps its 20 and counts as expired stock in the
        // inventory figures.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || uid, medicine_uid, uid, received_at, CASE WHEN batch_no = '001' THEN 1000 ELSE 20 END, "
            "'purchase', 'P-00001', '' FROM batches"));
        // Every tenth customer opens owing 500, and every fiftieth is inactive, which the bare
        // balance query skips.
        db.run(n("INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                 "SELECT printf('k%015x', i), 'Customer ' || i, printf('0300%07d', i), '', "
                 "CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, CASE WHEN i % 50 = 0 THEN 0 ELSE 1 END, "
                 "'2022-06-01 10:00:00' FROM n"),
               Json::array({kCustomers}));
        // Two years of sales, about 340 a day round the clock; every third on credit to a customer.
        db.run(n("INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                 "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                 "SELECT printf('s%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('k%015x', i % ? + 1) END, '', '', "
                 "datetime('2022-06-03 00:00:00', '+' || (i * 252) || ' seconds'), 60 + (i % 40), "
                 "CASE WHEN i % 10 = 0 THEN 5 ELSE 0 END, 3, 58 + (i % 40), "
                 "CASE WHEN i % 3 <> 0 THEN 58 + (i % 40) WHEN i % 2 = 0 THEN 0 ELSE 29 + (i % 40) / 2.0 END, '', "
                 "datetime('2022-06-03 00:00:00', '+' || (i * 252) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales, kCustomers}));
        // Each line's product is (rowid × 7 + k × 1009) % kProducts + 1, drawn from its '001'
        // batch. Amounts are (total − 3) / 4, so the four lines add up to the total less the tax
        // of 3. Quantity is 1 + k and price is amount / quantity: a total of 61 gives amounts of
        // 14.5, and at k = 1 that is quantity 2 at 7.25. Cost is the price times 0.50 to 0.79.
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k * 1009) "
                   "% ? + 1), 'b' || substr(printf('%016x', (s.rowid * 7 + k * 1009) % ? + 1), 2), 1 + k, "
                   "(s.total - 3) / (4.0 * (1 + k)), ROUND((s.total - 3) / (4.0 * (1 + k)) * (0.5 + ((s.rowid * 7 + k "
                   "* 1009) % ? "
                   "% 30) / 100.0), 4), (s.total - 3) / 4.0, "
                   "1 FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)"),
               Json::array({kProducts, kProducts, kProducts}));
        // One move per sale line takes the line's quantity out of its batch and records the sale
        // number and uid.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'm' || substr(si.uid, 2), si.medicine_uid, si.batch_uid, s.date, -si.qty, 'sale', "
            "printf('S-%05d', s.no), s.uid FROM sale_items si JOIN sales s ON s.uid = si.sale_uid"));
        // One payment per sale with paid > 0. Cash sales pay in full; credit sales (i % 3 = 0) pay
        // half when i is odd and nothing when even, so sale 3 with total 61 pays 30.5 and sale 6
        // pays nothing. The method is bank on every fifth rowid, NULL on other multiples of 7, and
        // cash otherwise.
        db.run(QStringLiteral(
            "INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, created_at, "
            "account_code) SELECT 'r' || substr(uid, 2), rowid, customer_uid, uid, date, paid, "
            "CASE WHEN rowid % 5 = 0 THEN 'bank' WHEN rowid % 7 = 0 THEN NULL ELSE 'cash' END, '', date, '' "
            "FROM sales WHERE paid > 0"));
        // Each even-rowid customer gets an unlinked wallet payment of 150, spaced 12,000 s apart.
        // Their numbers start at 300,000 + rowid, above every sale-payment number at full size.
        db.run(QStringLiteral(
            "INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, created_at, "
            "account_code) SELECT 'q' || substr(uid, 2), 300000 + rowid, uid, NULL, "
            "datetime('2022-07-01 10:00:00', '+' || (rowid * 12000) || ' seconds'), 150, 'wallet', '', "
            "datetime('2022-07-01 10:00:00', '+' || (rowid * 12000) || ' seconds'), '' FROM customers "
            "WHERE rowid % 2 = 0"));
        // The supplier count is fixed at fifty, matching the i % 50 in the purchase insert.
        db.run(n("INSERT INTO suppliers(uid, name, phone, email, address, opening_balance, note, active, created_at) "
                 "SELECT printf('v%015x', i), 'Supplier ' || i, '', '', '', 0, '', 1, '2022-06-01 09:00:00' FROM n"),
               Json::array({50}));
        // i × 365 / 1000 is integer arithmetic, so about 1,000 purchases fall in each year:
        // purchase 1,000 lands 365 days after the first date. Each totals 1,000 plus i % 500, with
        // 500 paid.
        db.run(n("INSERT INTO purchases(uid, no, supplier_uid, invoice_no, date, total, paid, note, created_at) "
                 "SELECT printf('u%015x', i), i, printf('v%015x', i % 50 + 1), '', "
                 "date('2022-06-02', '+' || (i * 365 / 1000) || ' days'), 1000 + i % 500, 500, '', "
                 "date('2022-06-02', '+' || (i * 365 / 1000) || ' days') FROM n"),
               Json::array({kPurchases}));
        // Every second purchase gets an unlinked supplier payment of 400.
        db.run(QStringLiteral(
            "INSERT INTO supplier_payments(uid, supplier_uid, purchase_uid, date, amount, method, note, created_at, "
            "account_code) SELECT 'x' || substr(uid, 2), supplier_uid, NULL, date, 400, 'cash', '', date, '' "
            "FROM purchases WHERE rowid % 2 = 0"));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

// The shop's file, generated on the first run and reused while it holds the expected rows.
Db& shop() {
    static std::unique_ptr<Db> db = [] {
        auto d = test::openBenchShop(
            dbPath(),
            [](Db& file) {
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) == kSales * kLines &&
                       asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM purchases"))) == kPurchases &&
                       asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines"))) == kProducts + kIdle;
            },
            {QStringLiteral("PRAGMA synchronous = FULL")}, generate);
        return d;
    }();
    return *db;
}

// A prepared statement stepped to the end, every column read, as the bare side of each comparison.
class Bare {
public:
    // Prepares on the Db's raw SQLite handle, so the statement shares that connection. A failed
    // prepare throws with SQLite's message.
    Bare(Db& db, const QString& sql) : m_db(db.handle()) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    ~Bare() { sqlite3_finalize(m_stmt); }
    // Copying is deleted because each copy would finalize the same statement.
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
    // Binds the texts to ?1, ?2, ... and runs; answers the rows.
    int run(std::initializer_list<QString> args = {}) {
        int i = 0;
        for (const QString& a : args) {
            const QByteArray b = a.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, since b is freed at the end of each
            // pass.
            sqlite3_bind_text(m_stmt, ++i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        int rows = 0;
        int rc = 0;
        // Every column is read as text, so the bare side pays to convert each value; DoNotOptimize
        // stops those reads from being dropped.
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
            ++rows;
        }
        // Any end other than SQLITE_DONE is an error and throws.
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
        // The statement is reset and its bindings cleared, so the next run starts at the first row
        // with no stale arguments.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rows;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The aggregates both answers share, as bare statements prepared once.
struct BareFigures {
    // totals and top take a half-open date range in ?1 and ?2. totals adds the cost of goods as a
    // subquery over the same sales' lines. top groups lines by product, orders by revenue and
    // keeps ?3 rows. stock marks a batch live when it has no expiry or expires on or after ?1. It
    // counts batches expiring between ?1 and ?2 inclusive, and leaves made items out of the
    // low-stock and out-of-stock counts, where low means at or below the reorder level.
    explicit BareFigures(Db& db)
        : totals(db, QStringLiteral("SELECT COUNT(*), SUM(total), SUM(discount), SUM(tax), (SELECT SUM(si.qty * "
                                    "si.cost) FROM sales s JOIN sale_items si ON si.sale_uid = s.uid WHERE s.date >= "
                                    "?1 AND s.date < ?2) FROM sales WHERE date >= ?1 AND date < ?2")),
          top(db, QStringLiteral("SELECT si.medicine_uid, m.name, m.unit, m.pack_unit, m.pack_size, m.strip_unit, "
                                 "m.strip_size, SUM(si.qty), SUM(si.amount) AS revenue, SUM(si.amount - si.qty * "
                                 "si.cost) FROM sales s JOIN sale_items si ON si.sale_uid = s.uid JOIN medicines m ON "
                                 "m.uid = si.medicine_uid WHERE s.date >= ?1 AND s.date < ?2 GROUP BY si.medicine_uid "
                                 "ORDER BY revenue DESC LIMIT ?3")),
          // The inventory summary in one pass over the moves: batch values, live and expired, and each
          // product's sellable stock against its reorder level.
          stock(db, QStringLiteral(
                        "WITH bq AS MATERIALIZED (SELECT b.medicine_uid, b.expiry, b.cost, b.price, s.qty, "
                        "(IFNULL(b.expiry, '') = '' OR b.expiry >= ?1) AS live FROM batches b JOIN (SELECT batch_uid, "
                        "SUM(qty_delta) AS qty FROM stock_moves GROUP BY batch_uid) s ON s.batch_uid = b.uid), "
                        "st AS (SELECT medicine_uid, SUM(qty) AS q FROM bq WHERE live GROUP BY medicine_uid), "
                        "pm AS (SELECT IFNULL(m.item_kind, '') = 'made' AS made, m.reorder_level AS lvl, "
                        "ROUND(IFNULL(st.q, 0), 2) AS q FROM medicines m LEFT JOIN st ON st.medicine_uid = m.uid "
                        "WHERE m.active = 1) "
                        "SELECT (SELECT SUM(qty * cost) FROM bq WHERE live AND qty > 0), (SELECT SUM(qty * price) "
                        "FROM bq WHERE live AND qty > 0), (SELECT COUNT(*) FROM bq WHERE live AND qty > 0), "
                        "(SELECT SUM(qty * cost) FROM bq WHERE NOT live AND qty > 0), (SELECT COUNT(*) FROM bq "
                        "WHERE NOT live AND qty > 0), (SELECT COUNT(*) FROM bq WHERE qty > 0 AND expiry >= ?1 AND "
                        "expiry <= ?2), (SELECT COUNT(*) FROM pm), (SELECT SUM(NOT made AND q <= lvl) FROM pm), "
                        "(SELECT SUM(NOT made AND q <= 0) FROM pm)")) {}
    // Takes inventory as of kToday, with expiring batches counted up to 60 days later.
    void inventory() { stock.run({kToday, Repo::addDays(kToday, 60)}); }
    Bare totals, top, stock;
};

// ---------------------------------------------------------------- dashboard

void BM_Dashboard_Store(benchmark::State& state) {
    Db& db = shop();
    // state.range(0) is the day count, 30 or 90, registered below.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::dashboard(db, state.range(0)));
}

void BM_Dashboard_Bare(benchmark::State& state) {
    Db& db = shop();
    const qint64 days = state.range(0);
    // start is days − 1 before kToday, so the window up to kTomorrow covers days days including
    // today. before opens an equal window that ends where start begins.
    const QString start = Repo::addDays(kToday, -(days - 1));
    const QString before = Repo::addDays(start, -days);
    BareFigures f(db);
    Bare today(db, QStringLiteral("SELECT COUNT(*), SUM(total) FROM sales WHERE date >= ?1 AND date < ?2"));
    // Sums and counts the outstanding balances of active customers: opening balance plus all sales
    // less all payments. Only balances above 0.009 count, so sub-cent residues are not counted as
    // owing.
    Bare udhaar(db, QStringLiteral("SELECT SUM(b), COUNT(*) FROM (SELECT c.opening_balance + IFNULL((SELECT "
                                   "SUM(total) FROM sales WHERE customer_uid = c.uid), 0) - IFNULL((SELECT SUM(amount) "
                                   "FROM payments WHERE customer_uid = c.uid), 0) AS b FROM customers c WHERE "
                                   "c.active = 1) WHERE b > 0.009"));
    // Daily totals, keyed by the first ten characters of the date.
    Bare series(db, QStringLiteral("SELECT SUBSTR(date, 1, 10) AS day, SUM(total), COUNT(*) FROM sales WHERE date >= "
                                   "?1 AND date < ?2 GROUP BY day"));
    // The six latest sales, with the customer name and a line summary built as the summed
    // quantity, " x " and the product name.
    Bare recent(db, QStringLiteral("SELECT s.*, c.name, (SELECT group_concat(t, ', ') FROM (SELECT SUM(si.qty) || ' "
                                   "x ' || m.name AS t FROM sale_items si JOIN medicines m ON m.uid = si.medicine_uid "
                                   "WHERE si.sale_uid = s.uid GROUP BY si.medicine_uid, m.name)) FROM sales s LEFT "
                                   "JOIN customers c ON c.uid = s.customer_uid ORDER BY s.date DESC, s.rowid DESC "
                                   "LIMIT 6"));
    // All eight statements run in every iteration; totals runs twice, once for the window and once
    // for the window before it.
    for (auto _ : state) {
        today.run({kToday, kTomorrow});
        f.totals.run({start, kTomorrow});
        f.totals.run({before, start});
        udhaar.run();
        f.inventory();
        f.top.run({start, kTomorrow, QStringLiteral("5")});
        series.run({start, kTomorrow});
        recent.run();
    }
}

// ---------------------------------------------------------------- period report

// Arg 0: May 2024; arg 1: the year to the end of May 2024.
QString reportFrom(int64_t which) { return which == 0 ? QStringLiteral("2024-05-01") : QStringLiteral("2023-06-01"); }
// This is the inclusive last day passed to Repo::report; the bare side uses the following day as
// its exclusive end instead.
const QString kReportTo = QStringLiteral("2024-05-31");

void BM_Report_Store(benchmark::State& state) {
    Db& db = shop();
    const QString from = reportFrom(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Repo::report(db, from, kReportTo));
}

// The first report of a period after every month's kept sums were struck off: each whole month is derived
// from its lines again (a shop file of an older version, or sales written into every month of the period).
void BM_Report_Derive(benchmark::State& state) {
    Db& db = shop();
    const QString from = reportFrom(state.range(0));
    for (auto _ : state) {
        // The delete runs untimed before every iteration, so each timed report starts from the
        // same struck-off state. The '*' row is kept.
        state.PauseTiming();
        db.run(QStringLiteral("DELETE FROM sold_months WHERE month <> '*'"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Repo::report(db, from, kReportTo));
    }
}

void BM_Report_Bare(benchmark::State& state) {
    Db& db = shop();
    const QString from = reportFrom(state.range(0));
    const QString end = QStringLiteral("2024-06-01");
    BareFigures f(db);
    // Products without a category, every 20th here, fall into one 'No category' group through the
    // left joins.
    Bare categories(db, QStringLiteral("SELECT IFNULL(c.name, 'No category') AS category, SUM(si.qty), SUM(si.amount) "
                                       "AS revenue, SUM(si.amount - si.qty * si.cost) FROM sales s JOIN sale_items si "
                                       "ON si.sale_uid = s.uid LEFT JOIN medicines m ON m.uid = si.medicine_uid LEFT "
                                       "JOIN categories c ON c.uid = m.category_uid WHERE s.date >= ?1 AND s.date < ?2 "
                                       "GROUP BY category ORDER BY revenue DESC"));
    // IFNULL groups NULL methods with cash, so the payments written with NULL add to the cash row.
    Bare moneyIn(db, QStringLiteral("SELECT IFNULL(method, 'cash') AS method, COUNT(*), SUM(amount) AS amount FROM "
                                    "payments WHERE date >= ?1 AND date < ?2 GROUP BY IFNULL(method, 'cash') ORDER BY "
                                    "amount DESC"));
    Bare purchases(db, QStringLiteral("SELECT COUNT(*), SUM(total), SUM(paid) FROM purchases WHERE date >= ?1 AND "
                                      "date < ?2"));
    Bare supplierPaid(db, QStringLiteral("SELECT SUM(amount) FROM supplier_payments WHERE date >= ?1 AND date < ?2"));
    Bare byDay(db, QStringLiteral("SELECT SUBSTR(date, 1, 10) AS day, COUNT(*), SUM(total) FROM sales WHERE date >= "
                                  "?1 AND date < ?2 GROUP BY day ORDER BY day"));
    // Each iteration runs seven range statements and one inventory pass, with the top list keeping
    // 15 products.
    for (auto _ : state) {
        f.totals.run({from, end});
        f.top.run({from, end, QStringLiteral("15")});
        categories.run({from, end});
        moneyIn.run({from, end});
        purchases.run({from, end});
        supplierPaid.run({from, end});
        byDay.run({from, end});
        f.inventory();
    }
}

// ---------------------------------------------------------------- the other reports over a year

void BM_PeakHours_Year(benchmark::State& state) {
    Db& db = shop();
    // Rush hours over the year that ends with May, through kReportTo.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::peakHours(db, reportFrom(1), kReportTo));
}

void BM_DeadStock_60(benchmark::State& state) {
    Db& db = shop();
    for (auto _ : state) benchmark::DoNotOptimize(Repo::deadStock(db, 60));
}

void BM_SalesItems_Year(benchmark::State& state) {
    Db& db = shop();
    Repo::ItemsQuery q;
    q.from = reportFrom(1);
    q.to = kReportTo;
    // Arg 1 turns q.all on and Arg 0 leaves it off, giving two runs over the same year.
    q.all = state.range(0) == 1;
    size_t rows = 0;
    for (auto _ : state) {
        const Json r = Repo::salesItems(db, q);
        rows = r.size();
        benchmark::DoNotOptimize(r);
    }
    // rows keeps the size of the last result and is reported once after the loop.
    state.counters["rows"] = double(rows);
}

}  // namespace

// Each Arg reaches its benchmark as state.range(0): the day count here, and reportFrom's choice
// for the report runs.
BENCHMARK(BM_Dashboard_Store)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_Bare)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);
// Before the plain report, so that its runs read the kept sums as a shop reopened later finds them.
BENCHMARK(BM_Report_Derive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakHours_Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeadStock_60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesItems_Year)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// BENCHMARK_MAIN supplies main. No QApplication is made, since these benchmarks call Repo on a Db
// directly.
BENCHMARK_MAIN();
