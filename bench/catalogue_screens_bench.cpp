// The catalogue screens on a generated shop (50,000 products with a batch each; 20,000 of the batches
// expire within the alert window), offscreen, through the local router as the app runs them: the
// product list to its first painted page (wide 1280x800, narrow 600x900), a filter chip, a search
// keystroke; the batches list and a page step; near expiry (its two reads, grouped once per load); the
// inventory page; each beside the store's own read of the same step.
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
#include "screens/common/batches_view.h"
#include "screens/common/tab_strip.h"
#include "screens/products/medicines_view.h"
#include "screens/stock/inventory_screen.h"
#include "screens/stock/near_expiry_screen.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(50000);

QString dbPath() {
    return QDir::tempPath() + QStringLiteral("/kasro_catalogue_screens_bench_v%1.db").arg(AppDb::kVersion);
}

void generate(Db& db) {
    // All three inserts run inside one bulk load, and their order is needed: batches are selected
    // from the medicines rows and stock moves from the batches rows. Product i gets uid
    // printf('%016x', i) and sku '89' plus i in eleven digits; when i is a multiple of 3 it packs
    // 100 per box and 10 per strip, otherwise 1 and 1. For example, i = 3 gives sku 8900000000003
    // and pack size 100.
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, created_at, "
                   "pack_size, strip_size, pack_unit, strip_unit, buy_unit, sell_unit, sku) "
                   "SELECT printf('%016x', i), 'Product ' || i, 'generic ' || (i % 977), 'Tab', 10, 5 + (i % 50), "
                   "3 + (i % 30), 1, '2024-01-01 10:00:00', CASE WHEN i % 3 = 0 THEN 100 ELSE 1 END, "
                   "CASE WHEN i % 3 = 0 THEN 10 ELSE 1 END, 'Box', 'Strip', 'unit', 'unit', printf('89%011d', i) "
                   "FROM n"),
               Json::array({kProducts}));
        // Two batches in five expire within the next 60 days, one in fifty has expired: counted from the
        // benchmark's fixed day, which the store takes as today (the file's real day would leave every
        // batch far from it).
        db.run(
            QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                           "SELECT 'b' || substr(uid, 2), uid, printf('%05d', rowid), "
                           "CASE WHEN rowid % 50 = 0 THEN date(?1, '-10 days') "
                           "WHEN rowid % 5 < 2 THEN date(?1, '+' || (rowid % 60) || ' days') "
                           "ELSE date(?1, '+400 days') END, 3 + (rowid % 30), 0, '2024-01-01 10:00:00' FROM medicines"),
            Json::array({Repo::todayKey()}));
        // Each batch gets one purchase move of rowid % 40 units, so every fortieth batch is
        // received with zero quantity. The move uid swaps the batch uid's leading 'b' for 'p'.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || substr(uid, 2), medicine_uid, uid, received_at, (rowid % 40), 'purchase', "
            "'P-00001', '' FROM batches"));
    });
    // ANALYZE runs after the load so the query planner has statistics for the rows just written.
    db.exec(QStringLiteral("ANALYZE"));
}

// Accepts an existing file only when it holds exactly kProducts batches and at least one batch
// expires between today and 60 days on. Expiry dates were written relative to Repo::todayKey() at
// generation, so a file whose 60-day window no longer holds any batch fails the second test.
bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM batches"))) == kProducts &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM batches WHERE expiry >= ? AND expiry <= date(?, "
                                          "'+60 days')"),
                           Json::array({Repo::todayKey(), Repo::todayKey()}))) > 0;
}

// Waits for the store's answer without spinning: this thread sleeps between events, so its CPU time
// is what the screen spends, apart from the read on the store's worker.
void until(const std::function<bool()>& done) {
    // The 120000 ms cap ends the wait even if the answer never arrives, so a stuck read shows up
    // as a two-minute iteration rather than a hang.
    QElapsedTimer t;
    t.start();
    bench::spinUntil([&] { return done() || t.elapsed() >= 120000; });
}

using bench::finish;

// One request for the first 100 products matching search text q and filter chip filter, as the
// product list asks for its first page.
Repo::MedicineQuery medQuery(const QString& q, const QString& filter) {
    Repo::MedicineQuery m;
    m.q = q;
    m.filter = filter;
    m.limit = 100;
    m.offset = 0;
    return m;
}
// A page of limit batches from offset. The near-expiry reads pass 50000, enough for every batch at
// the default size to come back in one call.
Repo::BatchQuery batchQuery(const QString& filter, qint64 offset, qint64 limit = 50) {
    Repo::BatchQuery b;
    b.filter = filter;
    b.limit = limit;
    b.offset = offset;
    return b;
}

// Runs one product page and then one batch page through the store's worker, each awaited before
// the next, so the worker has already served both kinds of read before anything is measured.
QCoro::Task<> warmWorker() {
    auto page = Repo::job(&Repo::medicinesPage, medQuery({}, {}));
    co_await page;
    auto batches = Repo::job(&Repo::batchesPage, batchQuery({}, 0));
    co_await batches;
}

struct Shop {
    // The order matters. The file is generated or reused through a plain Db, which is closed and
    // then reopened as the app's database with owner "Bench". Settings make the shop a pharmacy
    // with a 60-day expiry alert, matching the window generate writes and holds checks. The worker
    // is then warmed, and finally bare is opened on the same file.
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        finish(Session::instance().saveSettings({{QStringLiteral("biz_kind"), QStringLiteral("pharmacy")},
                                                 {QStringLiteral("expiry_alert_days"), QStringLiteral("60")}}));
        finish(warmWorker());
        bare.open(dbPath());
        // The store's page cache, so a read measured alone reads as the app's worker does.
        bare.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(AppDb::kCacheKiB));
    }
    // The app-side database that the screens read through; it stays open for the whole run.
    std::unique_ptr<AppDb> db;
    // A second plain connection on the same file, used by every StoreRead benchmark to call Repo
    // functions directly on this thread.
    Db bare;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

using bench::window;

// processEvents lets the view start its request before the wait. The wait needs both tests, since
// a view whose request has not yet started is also not loading.
void paintWhenListed(QWidget* w, MedicinesView* view) {
    QApplication::processEvents();
    until([&] { return !view->shownView()->loading() && view->shownView()->result(); });
    bench::paintFrame(w);  // the frame with the page, unless the wait above ran it already
}

// ---- the product list

void BM_ProductsStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    // The store's own product page read straight on bare, as the baseline for the two first-page
    // benchmarks.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicinesPage(db, medQuery({}, {})));
}
BENCHMARK(BM_ProductsStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every iteration builds a fresh view and window, so the time covers construction, the first
// request and the painted frame. The window handle is released at the end of each iteration.
void productsFirstPage(benchmark::State& state, QSize size) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* view = new MedicinesView(QString(), QStringLiteral("addMedicine"));
        auto w = window(view, size);
        paintWhenListed(w.get(), view);
    }
}
void BM_ProductsFirstPaintedPageWide(benchmark::State& state) { productsFirstPage(state, {1280, 800}); }
BENCHMARK(BM_ProductsFirstPaintedPageWide)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ProductsFirstPaintedPageNarrow(benchmark::State& state) { productsFirstPage(state, {600, 900}); }
BENCHMARK(BM_ProductsFirstPaintedPageNarrow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterChipStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicinesPage(db, medQuery({}, QStringLiteral("low"))));
}
BENCHMARK(BM_FilterChipStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterChip(benchmark::State& state) {
    shop();
    auto* view = new MedicinesView(QString(), QStringLiteral("addMedicine"));
    auto w = window(view, {1280, 800});
    paintWhenListed(w.get(), view);
    // alt starts false, so the first iteration sets "low", the second clears it, the third sets
    // "low" again. Each step therefore asks for a different filter from the one shown.
    bool alt = false;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        view->setFilter(alt ? QString() : QStringLiteral("low"));
        alt = !alt;
        paintWhenListed(w.get(), view);
    }
}
BENCHMARK(BM_FilterChip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicinesPage(db, medQuery(QStringLiteral("Product 12"), {})));
}
BENCHMARK(BM_SearchStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state) {
    shop();
    auto* view = new MedicinesView(QString(), QStringLiteral("addMedicine"));
    auto w = window(view, {1280, 800});
    paintWhenListed(w.get(), view);
    bool alt = false;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        // Alternates "Product 12" and "Product 1", one keystroke added or removed. The first
        // iteration sets "Product 12", the same text BM_SearchStoreRead reads.
        view->setQuery(alt ? QStringLiteral("Product 1") : QStringLiteral("Product 12"));
        alt = !alt;
        paintWhenListed(w.get(), view);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the batches list

void BM_BatchesStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::batchesPage(db, batchQuery({}, 0)));
}
BENCHMARK(BM_BatchesStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchesFirstPaintedPage(benchmark::State& state) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* view = new BatchesView(QString(), true);
        auto w = window(view, {600, 900});
        QApplication::processEvents();
        // The batches list is reached through list()->view(), and the wait follows the same rule
        // as paintWhenListed.
        until([&] { return !view->list()->view()->loading() && view->list()->view()->result(); });
        bench::paintFrame(w.get());
    }
}
BENCHMARK(BM_BatchesFirstPaintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchesPageStepStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::batchesPage(db, batchQuery({}, 50)));
}
BENCHMARK(BM_BatchesPageStepStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchesPageStep(benchmark::State& state) {
    shop();
    auto* view = new BatchesView(QString(), true);
    auto w = window(view, {1280, 800});
    QApplication::processEvents();
    until([&] { return !view->list()->view()->loading() && view->list()->view()->result(); });
    int page = 0;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        // page runs 1, 0, 1, 0 and so on. The first step goes to page 1, the offset-50 read that
        // BM_BatchesPageStepStoreRead times.
        page = page == 1 ? 0 : 1;
        view->list()->view()->ctrl()->go(page);
        QApplication::processEvents();
        // Only loading is tested here: the first load already left a result, so result() could not
        // show that the step has landed.
        until([&] { return !view->list()->view()->loading(); });
        bench::paintFrame(w.get());
    }
}
BENCHMARK(BM_BatchesPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- near expiry and inventory

void BM_NearExpiryStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        // The screen's two reads, expired and expiring. Each uses a 50000 limit so all matching
        // batches arrive in one page.
        Json expired = Repo::batches(db, batchQuery(QStringLiteral("expired"), 0, 50000));
        Json expiring = Repo::batches(db, batchQuery(QStringLiteral("expiring"), 0, 50000));
        benchmark::DoNotOptimize(expired.size() + expiring.size());
        // Freeing the answers is not part of reading them.
        state.PauseTiming();
        expired = Json();
        expiring = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NearExpiryStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearExpiryFirstPaint(benchmark::State& state) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* page = new NearExpiryScreen;
        auto w = window(page, {1280, 800});
        QApplication::processEvents();
        until([&] { return page->live()->hasData() && !page->live()->loading(); });
        bench::paintFrame(w.get());
        // Records how many batches the screen ended up holding, for comparison with the store
        // reads.
        state.counters["batches"] = double(page->batches().size());
    }
}
BENCHMARK(BM_NearExpiryFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearExpiryGrouping(benchmark::State& state) {
    Db& db = shop().bare;
    // The expiring list is read once, outside the loop, so only NearExpiryScreen::group is timed
    // on it.
    const Json batches = Repo::batches(db, batchQuery(QStringLiteral("expiring"), 0, 50000));
    bench::CpuTime cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(NearExpiryScreen::group(batches));
    state.counters["batches"] = double(batches.size());
}
BENCHMARK(BM_NearExpiryGrouping)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InventorySummaryStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    bench::CpuTime cpu(state);
    // Baseline for the summary that the inventory page waits on.
    for (auto _ : state) benchmark::DoNotOptimize(Repo::inventorySummary(db));
}
BENCHMARK(BM_InventorySummaryStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InventoryFirstPaint(benchmark::State& state) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        auto* page = new InventoryScreen(0);
        auto w = window(page, {1280, 800});
        QApplication::processEvents();
        // The stock tab is looked up after the first processEvents. A null result fails the wait
        // condition, so if tab 0 is not a BatchesView the wait ends only at the 120-second cap.
        auto* stock = qobject_cast<BatchesView*>(page->tabs()->view(0));
        until([&] {
            return page->summary()->hasData() && !page->summary()->loading() && stock &&
                   !stock->list()->view()->loading() && stock->list()->view()->result();
        });
        bench::paintFrame(w.get());
    }
}
BENCHMARK(BM_InventoryFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Sets the offscreen platform only when QT_QPA_PLATFORM is unset or empty, so a caller's
    // choice stands. It has to happen before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
