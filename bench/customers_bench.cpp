// The customer list on a generated shop (5,000 customers, 100,000 sales, a third of them theirs, and their
// payments): the whole list with every balance, visit count and last visit, and the udhaar list, each beside
// the same work in bare SQL on the same file.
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

const int kCustomers = kasro::bench::sized(5000);
const int kSales = kasro::bench::sized(100000);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_customers_bench.db"); }

// Customer i gets uid printf('k%015x', i), and every tenth customer opens owing 500. A sale i that
// is a multiple of 3 belongs to customer (i % kCustomers) + 1, so sale 3 goes to customer 4. A
// customer sale is paid in full when i % 4 = 0, not at all when i is otherwise even, and half
// otherwise. Sale 12 is paid 72, sale 6 is paid 0, and sale 3 is paid 31.5 of its 63. Sales are 13
// seconds apart.
void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                              "SELECT printf('k%015x', i), 'Customer ' || i, printf('0300%07d', i), 'Street ' || i, "
                              "CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, 1, '2024-01-01 10:00:00' FROM n"),
               Json::array({kCustomers}));
        // Every third sale is a customer's, paid in full, half or not at all; the rest are walk-in sales.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('k%015x', i % ? + 1) END, '', '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), 60 + (i % 40), 0, 0, "
                   "60 + (i % 40), CASE WHEN i % 3 <> 0 OR i % 4 = 0 THEN 60 + (i % 40) WHEN i % 2 = 0 THEN 0 "
                   "ELSE (60 + (i % 40)) / 2.0 END, '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales, kCustomers}));
        // The payments are written inside the same bulk load, after the sales.
        test::insertCustomerPayments(db);
    });
    db.exec(QStringLiteral("ANALYZE"));
}

Db& shop() {
    // Built once on first call; the file is reused only if both the customer and sale counts match
    // the sizes.
    static std::unique_ptr<Db> db = [] {
        auto d = test::openBenchShop(
            dbPath(),
            [](Db& file) {
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM customers"))) == kCustomers &&
                       asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sales"))) == kSales;
            },
            {QStringLiteral("PRAGMA synchronous = FULL")}, generate);
        return d;
    }();
    return *db;
}

// Steps a statement to its end reading every column; answers the rows.
int bareRun(Db& db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Balance is opening balance plus sales total minus payments, with IFNULL counting a customer
// without sales or payments as zero. For example, opening 500, spent 300 and paid 200 gives 600.
// Sales and payments are grouped per customer before the joins so neither multiplies the other's
// rows.
const char* const kBareList =
    "SELECT c.*, c.opening_balance + IFNULL(s.spent, 0) - IFNULL(p.paid, 0) AS balance, IFNULL(s.visits, 0), "
    "IFNULL(s.spent, 0), s.last_visit FROM customers c LEFT JOIN (SELECT customer_uid, COUNT(*) AS visits, "
    "SUM(total) AS spent, MAX(date) AS last_visit FROM sales WHERE customer_uid IS NOT NULL GROUP BY customer_uid) s "
    "ON s.customer_uid = c.uid LEFT JOIN (SELECT customer_uid, SUM(amount) AS paid FROM payments "
    "WHERE customer_uid IS NOT NULL GROUP BY customer_uid) p ON p.customer_uid = c.uid WHERE c.active = 1";

void BM_CustomerList_Store(benchmark::State& state) {
    Db& db = shop();
    Repo::CustomersQuery query;
    // Argument 0 reads the whole list and 1 the udhaar list. The counters keep the last page's row
    // count and owed sum to set beside the bare version.
    query.filter = state.range(0) ? QStringLiteral("udhaar") : QStringLiteral("all");
    double owed = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const Json page = Repo::customersPage(db, query);
        owed = asDouble(page["sum"]["owed"]);
        rows = qint64(page["rows"].size());
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = double(rows);
    state.counters["owed"] = owed;
}

// The same rows in one statement, and the count and owed sum in another.
void BM_CustomerList_Bare(benchmark::State& state) {
    Db& db = shop();
    const bool udhaar = state.range(0) != 0;
    // The udhaar list is wrapped so the balance alias can be filtered, keeping balances above
    // 0.009 and sorting them largest first. The whole list sorts by name, ignoring case.
    QByteArray list = udhaar ? QByteArray("SELECT * FROM (") : QByteArray();
    list += kBareList;
    list += udhaar ? ") WHERE balance > 0.009 ORDER BY balance DESC" : " ORDER BY c.name COLLATE NOCASE";
    // Counts the rows and sums only positive balances (above 0.009), the owed figure the store
    // reports.
    QByteArray sums("SELECT COUNT(*), SUM(CASE WHEN balance > 0.009 THEN balance ELSE 0 END) FROM (");
    sums += kBareList;
    sums += udhaar ? ") WHERE balance > 0.009" : ")";
    for (auto _ : state) {
        bareRun(db, list.constData());
        bareRun(db, sums.constData());
    }
}

void BM_CustomerLedger_Store(benchmark::State& state) {
    Db& db = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(Repo::ledger(db, QStringLiteral("k%1").arg(10, 15, 16, QLatin1Char('0'))));
}

}  // namespace

BENCHMARK(BM_CustomerList_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerList_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerLedger_Store)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
