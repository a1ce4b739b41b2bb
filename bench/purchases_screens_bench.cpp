// The purchases, suppliers and categories pages on a generated shop (100,000 purchases of ten lines
// each: a million purchase lines; 500 suppliers, one of them with over 5,000 ledger entries; 1,000
// categories), offscreen, through the local router as the app runs them: the purchases list to its
// first painted page (wide 1280x800, narrow 600x900), a range chip and a page step; that supplier's
// page; the categories page; each beside the store's own read of the same step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/products/categories_screen.h"
#include "screens/purchases/purchases_screen.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "widgets/day_range.h"
#include "widgets/paged.h"
#include "widgets/stock_kit.h"

using namespace kasro;

namespace {

// Builds a SQLite shop file once, then times the purchases, supplier and categories screens from
// creation to a painted frame, each next to a direct Repo call for the same data. shop() creates
// or reuses the file through generate and holds, opens the app's owner connection, warms its
// worker with warmWorker and opens a second plain Db, bare, on the same file. Screen benchmarks
// build a screen, show it in a window, pump events until the shown view reports a loaded result,
// then paint. Store-read benchmarks call Repo functions on bare on this thread. Every benchmark
// calls shop() before its measured loop, so setup is never timed.
const int kProducts = kasro::bench::sized(2000);
const int kSuppliers = kasro::bench::sized(500);
const int kPurchases = kasro::bench::sized(100000);
// Purchases 1 to kBusyPurchases all go to the busy supplier, and after that purchase i goes to
// supplier i % kSuppliers + 1. With 500 suppliers, i = 2501 goes to supplier 2 and i = 3000 wraps
// back to supplier 1, so the busy one also gets every 500th later purchase. kBusyPayments adds
// unlinked payments on top.
const int kBusyPurchases = kasro::bench::sized(2500);
const int kBusyPayments = kasro::bench::sized(900);
const int kCategories = kasro::bench::sized(1000);

// The file name carries AppDb::kVersion, so each schema version gets its own file instead of
// reusing one built for another.
QString dbPath() {
    return QDir::tempPath() + QStringLiteral("/kasro_purchases_screens_bench_v%1.db").arg(AppDb::kVersion);
}
// Formats 1 as fifteen zero-padded hex digits after "u", giving u000000000000001. That is the same
// text as printf('u%015x', 1) in the supplier and purchase inserts, so it names supplier 1.
QString busySupplier() { return QStringLiteral("u%1").arg(1, 15, 16, QLatin1Char('0')); }

// Fills the empty file in one bulkLoad pass using recursive counting CTEs, each ? bound to a count
// from the constants. ANALYZE then gives the planner table statistics for the timed queries.
void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 20, 12, "
                              "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        // Every tenth supplier starts with an opening balance of 500 and the rest with none.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO suppliers(uid, name, phone, email, address, opening_balance, note, active, "
                              "created_at) SELECT printf('u%015x', i), 'Supplier ' || i, printf('0300%07d', i), '', "
                              "'', CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, '', 1, '2024-01-01 10:00:00' FROM n"),
               Json::array({kSuppliers}));
        // Newest first from today back, two minutes apart; the busy supplier takes the first 2,500.
        // Paid in full, half or not at all.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO purchases(uid, no, supplier_uid, invoice_no, date, total, paid, note, created_at) "
                   "SELECT printf('p%015x', i), i, CASE WHEN i <= ? THEN printf('u%015x', 1) "
                   "ELSE printf('u%015x', i % ? + 1) END, CASE WHEN i % 4 = 0 THEN printf('P-%05d', i) "
                   "ELSE printf('INV-%d', i) END, datetime('2024-06-01 11:00:00', '-' || (i * 2) || ' minutes'), "
                   "1000, CASE i % 3 WHEN 0 THEN 1000 WHEN 1 THEN 500 ELSE 0 END, '', "
                   "datetime('2024-06-01 11:00:00', '-' || (i * 2) || ' minutes') FROM n"),
               Json::array({kPurchases, kBusyPurchases, kSuppliers}));
        // The cross join with k = 0..9 gives ten lines per purchase. Each uid is 'i', then k, then
        // the purchase uid without its 'p', so no two collide. The product is (rowid × 7 + k) %
        // kProducts + 1 in the medicines' own %016x form: purchase rowid 1 with k 0 gives product
        // 8. Each line is worth 100, and the ten add up to the purchase total of 1000.
        db.run(
            QStringLiteral(
                "INSERT INTO purchase_items(uid, purchase_uid, medicine_uid, batch_uid, qty, cost, price, amount, "
                "pack_size) SELECT 'i' || k || substr(p.uid, 2), p.uid, printf('%016x', (p.rowid * 7 + k) % ? + 1), "
                "NULL, 10, 10, 15, 100, 1 FROM purchases p, (WITH RECURSIVE d(k) AS (SELECT 0 UNION ALL SELECT k + 1 "
                "FROM d WHERE k < 9) SELECT k FROM d)"),
            Json::array({kProducts}));
        // One payment per purchase with paid > 0, that is the two thirds where i % 3 is 0 or 1.
        // Each carries the paid amount on the purchase's date and is keyed 'y' plus the purchase
        // uid without its first letter.
        db.run(
            QStringLiteral("INSERT INTO supplier_payments(uid, supplier_uid, purchase_uid, date, amount, method, "
                           "note, created_at, account_code) SELECT 'y' || substr(uid, 2), supplier_uid, uid, date, "
                           "paid, 'cash', '', date, '' FROM purchases WHERE paid > 0"));
        // The busy supplier gets kBusyPayments unlinked payments of 250, one hour apart, which
        // lengthen only that supplier's ledger.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO supplier_payments(uid, supplier_uid, purchase_uid, date, amount, method, "
                              "note, created_at, account_code) SELECT printf('w%015x', i), ?, NULL, "
                              "datetime('2024-02-01 08:00:00', '+' || i || ' hours'), 250, 'cash', '', "
                              "'2024-02-01 08:00:00', '' FROM n"),
               Json::array({kBusyPayments, busySupplier()}));
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO categories(uid, name, description, active, icon) "
                              "SELECT printf('c%015x', i), 'Category ' || i, 'Shelf ' || (i % 40), 1, '' FROM n"),
               Json::array({kCategories}));
        // Points product rowid r at category r % 700 + 1, so only the first 700 categories ever
        // hold products and the rest stay empty.
        db.run(QStringLiteral("UPDATE medicines SET category_uid = printf('c%015x', rowid % 700 + 1)"));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

// This is the reuse check handed to openBenchShop. The file must hold exactly kPurchases × 10
// purchase lines (1,000,000 at full size) and kCategories categories.
bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM purchase_items"))) == kPurchases * 10 &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM categories"))) == kCategories;
}

// Waits for the store's answer without spinning: this thread sleeps between events, so its CPU time
// is what the screen spends, apart from the read on the store's worker.
void until(const std::function<bool()>& done) {
    // 120,000 ms caps each wait at two minutes, so a screen that never finishes loading ends the
    // wait instead of hanging the run.
    QElapsedTimer t;
    t.start();
    bench::spinUntil([&] { return done() || t.elapsed() >= 120000; });
}

using bench::finish;

// Builds the shared page request: the range's first and last day and 50 rows a page. Offset 0 asks
// for the first page and 50 for the second.
Repo::PurchaseQuery query(const DayRange& range, qint64 offset) {
    Repo::PurchaseQuery out;
    out.from = range.fromYmd();
    out.to = range.toYmd();
    out.limit = 50;
    out.offset = offset;
    return out;
}

// The app's connection opened and its cache warm, as in a running app.
QCoro::Task<> warmWorker() {
    // Runs the three reads the timed screens make first, one after another on the store's worker,
    // awaiting each before starting the next.
    auto page = Repo::job(&Repo::purchasesPage, query(DayRange::all(), 0));
    co_await page;
    auto ledger = Repo::job(&Repo::supplierLedger, busySupplier());
    co_await ledger;
    auto categories = Repo::job(&Repo::categories);
    co_await categories;
}

struct Shop {
    // The order is kept deliberately. The generating handle is closed before the app's owner
    // connection opens the file. The worker is then warmed to completion through finish, and only
    // after that is the plain bare connection opened.
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        finish(warmWorker());
        bare.open(dbPath());
    }
    // The app's connection stays open for the whole process, since the Shop itself is never freed.
    std::unique_ptr<AppDb> db;
    // A second connection on the same file, which the store-read benchmarks pass straight to Repo
    // on this thread.
    Db bare;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

using bench::window;

// Returns the wide table when the screen reports wide, and otherwise the narrow list's view, so
// waits follow whichever one is on show.
PagedView* shownView(PurchasesScreen* screen) { return screen->wide() ? screen->wideView() : screen->list()->view(); }

// Pending events run first so the screen's layout and page request go out. The wait then lasts
// until the shown view has stopped loading and holds a result.
void paintWhenListed(QWidget* w, PurchasesScreen* screen) {
    QApplication::processEvents();
    until([&] { return !shownView(screen)->loading() && shownView(screen)->result(); });
    bench::paintFrame(w);  // the frame with the page, unless the wait above ran it already
}

// The direct read behind the screen's default page: this month at offset 0, with no worker or
// widgets in between.
void BM_PurchasesStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::purchasesPage(db, query(DayRange::thisMonth(), 0)));
}
// UseRealTime makes Google Benchmark time by the wall clock, so time spent waiting on the store's
// worker counts in the screen figures.
BENCHMARK(BM_PurchasesStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same first page taken over the whole history, all 100,000 purchases at full size.
void BM_PurchasesAllStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::purchasesPage(db, query(DayRange::all(), 0)));
}
BENCHMARK(BM_PurchasesAllStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh PurchasesScreen each iteration makes every pass pay for construction, the first page
// read and the first paint at the given window size.
void firstPage(benchmark::State& state, QSize size) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* screen = new PurchasesScreen;
        auto w = window(screen, size);
        paintWhenListed(w.get(), screen);
    }
}
void BM_PurchasesFirstPaintedPageWide(benchmark::State& state) { firstPage(state, {1280, 800}); }
BENCHMARK(BM_PurchasesFirstPaintedPageWide)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PurchasesFirstPaintedPageNarrow(benchmark::State& state) { firstPage(state, {600, 900}); }
BENCHMARK(BM_PurchasesFirstPaintedPageNarrow)->Unit(benchmark::kMillisecond)->UseRealTime();

// This month and All in turn: each a fresh list at its first page.
void BM_PurchasesRangeChip(benchmark::State& state) {
    shop();
    auto* screen = new PurchasesScreen;
    auto w = window(screen, {1280, 800});
    paintWhenListed(w.get(), screen);
    // The screen's default range is painted above before timing starts. all starts false, so the
    // first timed step picks index 3 and later steps alternate between 3 and 2.
    bool all = false;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        all = !all;
        screen->setRange(screen->ranges().at(all ? 3 : 2));
        paintWhenListed(w.get(), screen);
    }
}
BENCHMARK(BM_PurchasesRangeChip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurchasesPageStepStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    // The first page read keeps the count and sums, as the app's first page does before any step.
    benchmark::DoNotOptimize(Repo::purchasesPage(db, query(DayRange::all(), 0)));
    bench::CpuTime cpu(state);
    // Offset 50 is the second 50-row page, and every iteration reads that same page.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::purchasesPage(db, query(DayRange::all(), 50)));
}
BENCHMARK(BM_PurchasesPageStepStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurchasesPageStep(benchmark::State& state) {
    shop();
    auto* screen = new PurchasesScreen;
    auto w = window(screen, {1280, 800});
    // The range is set to All before the first paint, so the steps page through the whole history.
    screen->setRange(DayRange::all());
    paintWhenListed(w.get(), screen);
    int page = 0;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        // Goes to page 1, then 0, then 1 and so on, so each step asks for a page other than the
        // one already shown.
        page = page == 1 ? 0 : 1;
        screen->wideView()->ctrl()->go(page);
        paintWhenListed(w.get(), screen);
    }
}
BENCHMARK(BM_PurchasesPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SupplierLedgerStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::supplierLedger(db, busySupplier()));
}
BENCHMARK(BM_SupplierLedgerStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SupplierPageFirstPaint(benchmark::State& state) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        // Built fresh each pass for the supplier whose ledger the generator made long.
        auto* page = new SupplierDetailScreen(busySupplier());
        auto w = window(page, {1280, 800});
        QApplication::processEvents();
        until([&] { return page->view()->hasData() && !page->view()->loading(); });
        bench::paintFrame(w.get());
        // Records how many entries were loaded, so the report shows the ledger size behind the
        // time.
        state.counters["entries"] = double(page->entries().size());
    }
}
BENCHMARK(BM_SupplierPageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CategoriesStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::categories(db));
}
BENCHMARK(BM_CategoriesStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CategoriesFirstPaint(benchmark::State& state) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* page = new CategoriesScreen;
        auto w = window(page, {1280, 800});
        QApplication::processEvents();
        until([&] { return page->list()->view()->hasData() && !page->list()->view()->loading(); });
        bench::paintFrame(w.get());
        // Records the row count the list ended with, alongside the time.
        state.counters["rows"] = double(page->list()->rows().size());
    }
}
BENCHMARK(BM_CategoriesFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt defaults to the offscreen platform only when QT_QPA_PLATFORM is unset or empty, so a
    // platform given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication comes first and takes argc by reference, removing the Qt options it knows
    // before Google Benchmark parses the rest. Any argument neither of them knows makes the run
    // exit with 1.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
