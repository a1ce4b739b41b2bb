// The customers screens on a generated shop (10,000 customers, 250,000 sales of four lines each: a
// million sale lines; one customer with 4,000 sales and 1,000 payments), offscreen, through the local
// router as the app runs them: the list to its first painted page (wide 1280x800, narrow 600x900), a
// search keystroke, a page step, and that customer's ledger (over 5,000 entries: the sales, the
// payments taken with them and the others) with a step of its pager; each beside
// the store's own read of the same step (the ledger also as the router answers it). The CPU column is
// the UI thread's own work: the waits sleep as the app's event loop does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/customers/customer_detail_screen.h"
#include "screens/customers/customers_screen.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

const int kCustomers = kasro::bench::sized(10000);
const int kSales = kasro::bench::sized(250000);
const int kProducts = kasro::bench::sized(2000);
const int kLedgerSales = kasro::bench::sized(4000);
const int kLedgerPayments = kasro::bench::sized(1000);

QString dbPath() {
    return QDir::tempPath() + QStringLiteral("/kasro_customers_screens_bench_v%1.db").arg(AppDb::kVersion);
}
QString busyCustomer() { return QStringLiteral("k%1").arg(1, 15, 16, QLatin1Char('0')); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 20, 12, "
                              "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                              "SELECT printf('k%015x', i), 'Customer ' || i, printf('0300%07d', i), 'Street ' || i, "
                              "CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, 1, '2024-01-01 10:00:00' FROM n"),
               Json::array({kCustomers}));
        // Every third sale is a customer's (the first customer takes the first 4,000 of them), paid in
        // full, half or not at all; the rest are walk-in sales.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, CASE WHEN i % 3 <> 0 THEN NULL WHEN i <= ? THEN printf('k%015x', 1) "
                   "ELSE printf('k%015x', i % ? + 1) END, '', '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), 80, 0, 0, 80, "
                   "CASE WHEN i % 3 <> 0 OR i % 4 = 0 THEN 80 WHEN i % 2 = 0 THEN 0 ELSE 40 END, '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 13) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales, kLedgerSales * 3, kCustomers}));
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                   "'', 1, 20, 12, 20, 1 FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 "
                   "UNION ALL SELECT 3)"),
               Json::array({kProducts}));
        test::insertCustomerPayments(db);
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                              "created_at, account_code) SELECT printf('w%015x', i), 900000 + i, ?, NULL, "
                              "datetime('2024-02-01 08:00:00', '+' || i || ' hours'), 25, 'cash', '', "
                              "'2024-02-01 08:00:00', '' FROM n"),
               Json::array({kLedgerPayments, busyCustomer()}));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM customers"))) == kCustomers &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) == kSales * 4;
}

using bench::until;

using bench::finish;

Repo::CustomersQuery query(const QString& q, qint64 offset) {
    Repo::CustomersQuery out;
    out.filter = QStringLiteral("all");
    out.q = q;
    out.limit = 50;
    out.offset = offset;
    return out;
}

// The app's connection opened and its cache warm, as in a running app: opening the file is no step
// measured here.
QCoro::Task<> warmWorker() {
    auto page = Repo::job(&Repo::customersPage, query({}, 0));
    co_await page;
    auto ledger = Repo::job(&Repo::ledger, busyCustomer());
    co_await ledger;
}

// The shop behind the router, signed in as the owner; `bare` reads the same file on this thread.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        finish(warmWorker());
        bare.open(dbPath());
    }
    ~Shop() {
        Repo::useDb(nullptr);
        db.reset();
    }
    std::unique_ptr<AppDb> db;
    Db bare;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

using bench::window;

PagedView* shownView(CustomersScreen* screen) { return screen->wide() ? screen->wideView() : screen->list()->view(); }

void paintWhenListed(QWidget* w, CustomersScreen* screen) {
    QApplication::processEvents();
    until([&] { return !shownView(screen)->loading() && shownView(screen)->result(); });
    benchmark::DoNotOptimize(w->grab());
}

void BM_ListStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::customersPage(db, query({}, 0)));
}
BENCHMARK(BM_ListStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void listFirstPage(benchmark::State& state, QSize size) {
    shop();
    for (auto _ : state) {
        auto* screen = new CustomersScreen(QStringLiteral("all"));
        auto w = window(screen, size);
        paintWhenListed(w.get(), screen);
    }
}
void BM_ListFirstPaintedPageWide(benchmark::State& state) { listFirstPage(state, {1280, 800}); }
BENCHMARK(BM_ListFirstPaintedPageWide)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ListFirstPaintedPageNarrow(benchmark::State& state) { listFirstPage(state, {600, 900}); }
BENCHMARK(BM_ListFirstPaintedPageNarrow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::customersPage(db, query(QStringLiteral("Customer 12"), 0)));
}
BENCHMARK(BM_SearchStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state) {
    shop();
    auto* screen = new CustomersScreen(QStringLiteral("all"));
    auto w = window(screen, {1280, 800});
    paintWhenListed(w.get(), screen);
    bool alt = false;
    for (auto _ : state) {
        screen->setQuery(alt ? QStringLiteral("Customer 1") : QStringLiteral("Customer 12"));
        alt = !alt;
        paintWhenListed(w.get(), screen);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageStepStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::customersPage(db, query({}, 50)));
}
BENCHMARK(BM_PageStepStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageStep(benchmark::State& state) {
    shop();
    auto* screen = new CustomersScreen(QStringLiteral("all"));
    auto w = window(screen, {1280, 800});
    paintWhenListed(w.get(), screen);
    int page = 0;
    for (auto _ : state) {
        page = page == 1 ? 0 : 1;
        screen->wideView()->ctrl()->go(page);
        paintWhenListed(w.get(), screen);
    }
}
BENCHMARK(BM_PageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LedgerStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::ledger(db, busyCustomer()));
}
BENCHMARK(BM_LedgerStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same ledger as the page asks for it: through the router, answered on the database worker.
void BM_LedgerRouteRead(benchmark::State& state) {
    shop();
    const QString path = QStringLiteral("/customers/") + busyCustomer() + QStringLiteral("/ledger");
    for (auto _ : state) {
        Json answer;
        finish([](QString p, Json* into) -> QCoro::Task<> {
            auto reading = ApiClient::instance().get(p);
            *into = co_await reading;
        }(path, &answer));
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_LedgerRouteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LedgerFirstPaint(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto* page = new CustomerDetailScreen(busyCustomer());
        auto w = window(page, {1280, 800});
        QApplication::processEvents();
        until([&] { return page->view()->hasData() && !page->view()->loading(); });
        benchmark::DoNotOptimize(w->grab());
        state.counters["entries"] = double(page->entries().size());
    }
}
BENCHMARK(BM_LedgerFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LedgerPagerStep(benchmark::State& state) {
    shop();
    auto* page = new CustomerDetailScreen(busyCustomer());
    auto w = window(page, {1280, 800});
    until([&] { return page->view()->hasData() && !page->view()->loading(); });
    int at = 0;
    for (auto _ : state) {
        at = at == 1 ? 0 : 1;
        page->ledger()->ctrl()->go(at);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w->grab());
    }
}
BENCHMARK(BM_LedgerPagerStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
