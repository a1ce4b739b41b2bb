// The product page on a product of 2,000 batches in stock and 100,000 stock moves, offscreen, through
// the local router as the app runs it: the page to its first paint, a step of its batch pager and a
// step of its stock history, each beside the store's own read of the same step.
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
#include "screens/products/medicine_detail_screen.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

// Both counts pass through bench::sized, and holds compares the file's rows against these same
// values.
const int kBatches = kasro::bench::sized(2000);
const int kMoves = kasro::bench::sized(100000);
// The one product that every read here targets; all generated batches and moves point at it.
const QString kUid = QStringLiteral("00000000000000aa");

// One history page of 20 moves for kUid from offset; callers pass 0 or 20, that is the first or
// the second page.
Repo::MoveQuery moves(qint64 offset) {
    Repo::MoveQuery q;
    q.limit = 20;
    q.medicine = kUid;
    q.offset = offset;
    return q;
}

// The schema version in the name gives each schema its own file, so a file written under another
// version is not opened here.
QString dbPath() {
    return QDir::tempPath() + QStringLiteral("/kasro_product_detail_bench_v%1.db").arg(AppDb::kVersion);
}

// Fills the file in one bulk load: one product, kBatches batches, one purchase move per batch and
// kMoves − kBatches sales, so stock_moves ends with exactly kMoves rows, the count holds checks.
void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("INSERT INTO medicines(uid, name, generic, unit, pack_unit, pack_size, strip_unit, "
                              "strip_size, reorder_level, price, cost, active, created_at, buy_unit, sell_unit, sku) "
                              "VALUES (?, 'Panadol Extra', 'Paracetamol', 'Tablet', 'Box', 100, 'Strip', 10, 500, 1.5, "
                              "1.2, 1, '2023-01-01 10:00:00', 'pack', 'strip', '8964000012')"),
               Json::array({kUid}));
        // Each batch: a purchase of 60, then sales of one tablet each (the rest of the moves).
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                              "SELECT printf('b%015x', i), ?, printf('B%05d', i), "
                              "date('2024-06-01', '+' || (i % 900) || ' days'), 1.2, 1.5 + (i % 3) * 0.1, "
                              "'2024-01-01 10:00:00' FROM n"),
               Json::array({kBatches, kUid}));
        // Each purchase move's uid is its batch uid with the leading 'b' turned into 'p', so it is
        // unique per batch and distinct from the sale uids, which start with 's'.
        db.run(
            QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, "
                           "src_uid) SELECT 'p' || substr(uid, 2), medicine_uid, uid, received_at, 60, 'purchase', "
                           "'P-00001', '' FROM batches"));
        // Sale i goes to batch i % kBatches + 1, spreading sales round-robin over every batch;
        // with 2,000 batches, sale 1 hits batch 2 and sale 2,000 hits batch 1. Dates step 3
        // minutes apart.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, "
                              "src_uid) SELECT printf('s%015x', i), ?, printf('b%015x', i % ? + 1), "
                              "datetime('2024-01-02 08:00:00', '+' || (i * 3) || ' minutes'), -1, 'sale', "
                              "printf('S-%05d', i), '' FROM n"),
               Json::array({kMoves - kBatches, kUid, kBatches}));
    });
    // ANALYZE gives SQLite's planner statistics over the fresh rows, so the timed queries get the
    // plans a filled shop would.
    db.exec(QStringLiteral("ANALYZE"));
}

// Both counts must match; a file where only one of them agrees is not taken as ready.
bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves"))) == kMoves &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM batches"))) == kBatches;
}

// Pumps events in slices of at most 2 ms until done holds or 120 s pass; a timeout returns
// silently, so the caller then goes on with an unfinished page.
void until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 2);
}

using bench::finish;

// Opens the file twice: db as the app's database, opened as the owner, for the screens, and bare
// as a plain connection for the store reads that time the same steps directly. made is closed
// first.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        bare.open(dbPath());
    }
    std::unique_ptr<AppDb> db;
    Db bare;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

// The layout reparents content, so dropping the returned window deletes the page too; the fixed
// 1280x800 size keeps every grab the same area.
std::unique_ptr<QWidget> window(QWidget* content) {
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(1280, 800);
    w->show();
    return w;
}

// True once the product view has data and is done loading, the batch and history parts exist, and
// history has a result; batches is checked only for existing.
bool ready(MedicineDetailScreen* page) {
    return page->view()->hasData() && !page->view()->loading() && page->batches() && page->history() &&
           !page->history()->loading() && page->history()->result();
}

// The store's own read of the product, the baseline for the page's first paint.
void BM_DetailStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicine(db, kUid));
}
BENCHMARK(BM_DetailStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetailFirstPaint(benchmark::State& state) {
    shop();
    {
        // The first page ever shown also loads fonts and icons: not what opening a product costs.
        auto* page = new MedicineDetailScreen(kUid);
        auto w = window(page);
        until([&] { return ready(page); });
        benchmark::DoNotOptimize(w->grab());
    }
    for (auto _ : state) {
        // A fresh page each round; it and its window go when w leaves scope, so their teardown
        // falls inside the timing.
        auto* page = new MedicineDetailScreen(kUid);
        auto w = window(page);
        QApplication::processEvents();
        until([&] { return ready(page); });
        benchmark::DoNotOptimize(w->grab());
        // Overwritten each round, so it reports the last page's batch count.
        state.counters["batches"] = double(page->batchCount());
    }
}
// At least 2 s on a full shop so several whole pages are timed; a tiny minimum on small shops.
BENCHMARK(BM_DetailFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(kasro::bench::smallShops() ? 0.001 : 2.0);

void BM_BatchPageStep(benchmark::State& state) {
    shop();
    auto* page = new MedicineDetailScreen(kUid);
    auto w = window(page);
    until([&] { return ready(page); });
    int at = 0;
    for (auto _ : state) {
        // Flips between page 1 and page 0 each round, so every step is a real change of page; the
        // first round goes to page 1.
        at = at == 1 ? 0 : 1;
        page->batches()->ctrl()->go(at);
        // One event pass only, unlike the history step, which also waits for its loading to end.
        QApplication::processEvents();
        benchmark::DoNotOptimize(w->grab());
    }
}
BENCHMARK(BM_BatchPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    int at = 0;
    for (auto _ : state) {
        at = at == 1 ? 0 : 1;
        // Offsets 20 and 0 in turn, the same pages BM_HistoryPageStep steps through.
        benchmark::DoNotOptimize(Repo::stockMovesPage(db, moves(at * 20)));
    }
}
BENCHMARK(BM_HistoryStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first page after any change of the data (a sale, a count): the kept count is read again.
void BM_HistoryStoreReadAfterChange(benchmark::State& state) {
    Db& db = shop().bare;
    // A temp table to write into, so each round changes the database without touching the shop's
    // rows; IF NOT EXISTS lets a second run on the same connection reuse it.
    db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS bench_touch(x)"));
    for (auto _ : state) {
        // Written before every read, so no read in this loop follows an unchanged database.
        db.run(QStringLiteral("INSERT INTO bench_touch VALUES (1)"));
        benchmark::DoNotOptimize(Repo::stockMovesPage(db, moves(0)));
    }
}
BENCHMARK(BM_HistoryStoreReadAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryPageStep(benchmark::State& state) {
    shop();
    auto* page = new MedicineDetailScreen(kUid);
    auto w = window(page);
    until([&] { return ready(page); });
    int at = 0;
    for (auto _ : state) {
        at = at == 1 ? 0 : 1;
        page->history()->ctrl()->go(at);
        QApplication::processEvents();
        // The pager's read completes asynchronously, so the round waits until loading ends before
        // grabbing the frame.
        until([&] { return !page->history()->loading(); });
        benchmark::DoNotOptimize(w->grab());
    }
}
BENCHMARK(BM_HistoryPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Offscreen only when no platform is given, so a run can still choose a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
