// The home tab on a generated shop (50,000 products with their batches, 250,000 sales of four lines
// each over two years: a million sale lines), offscreen, through the local router as the app runs it:
// the dashboard to its first painted frame (wide 1280x800, narrow 600x900), a resize across 900 (the
// same answer laid out again) and the switch from 7 to 30 days; each beside the store's own read.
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
#include "screens/home/dashboard_screen.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(50000);
const int kSales = kasro::bench::sized(250000);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_dashboard_bench_v%1.db").arg(AppDb::kVersion); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 5 + (i % 50), 3 + (i % 30), "
                              "1, '2022-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        // Two batches a product: one in date, one that expires within the alert days or is past it.
        db.run(QStringLiteral(
            "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
            "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at FROM medicines "
            "UNION ALL SELECT 'c' || substr(uid, 2), uid, '002', CASE WHEN rowid % 2 = 0 THEN '2024-06-20' "
            "ELSE '2024-01-01' END, cost, 0, created_at FROM medicines"));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || uid, medicine_uid, uid, received_at, CASE WHEN batch_no = '001' THEN "
            "CASE WHEN rowid % 100 = 0 THEN 0 ELSE 1000 END ELSE 20 END, 'purchase', 'P-00001', '' FROM batches"));
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, NULL, '', '', "
                   "datetime('2022-06-02 08:00:00', '+' || (i * 252) || ' seconds'), 80, 0, 0, 80, 80, '', "
                   "datetime('2022-06-02 08:00:00', '+' || (i * 252) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales}));
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                   "'b' || substr(printf('%016x', (s.rowid * 7 + k) % ? + 1), 2), 2, 10, 3, 20, 1 "
                   "FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)"),
               Json::array({kProducts, kProducts}));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines"))) == kProducts &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) == kSales * 4;
}

void until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 2);
}

using bench::finish;

QCoro::Task<> warmWorker() {
    auto read = Repo::job(&Repo::dashboard, qint64(7));
    co_await read;
}

// The shop behind the router, signed in as the owner; `bare` reads the same file on this thread.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench Owner");
        finish(warmWorker());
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

using bench::window;

void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

bool shown(DashboardScreen* d) { return d->view() && d->view()->hasData() && !d->view()->loading() && d->body(); }

void storeRead(benchmark::State& state, qint64 days) {
    shop();
    for (auto _ : state) benchmark::DoNotOptimize(Repo::dashboard(shop().bare, days));
}

void BM_DashboardStoreRead7(benchmark::State& state) { storeRead(state, 7); }
BENCHMARK(BM_DashboardStoreRead7)->Unit(benchmark::kMillisecond);

void BM_DashboardStoreRead30(benchmark::State& state) { storeRead(state, 30); }
BENCHMARK(BM_DashboardStoreRead30)->Unit(benchmark::kMillisecond);

// The read as the page gets it: on the store's worker, handed back to this thread.
void BM_DashboardRouterRead7(benchmark::State& state) {
    shop();
    for (auto _ : state) finish(warmWorker());
}
BENCHMARK(BM_DashboardRouterRead7)->Unit(benchmark::kMillisecond);

// The home tab opened in a window that stays, as the shell's does: from the page made to its first
// painted frame with the answer on it.
void firstPaint(benchmark::State& state, QSize size) {
    shop();
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    w->resize(size);
    w->show();
    bench::paintFrame(w.get());
    for (auto _ : state) {
        auto* d = new DashboardScreen;
        box->addWidget(d);
        until([&] { return shown(d); });
        bench::paintFrame(w.get());  // the frame with the answer, unless the wait above ran it already
        state.PauseTiming();
        delete d;
        dropDeleted();
        bench::paintFrame(w.get());
        state.ResumeTiming();
    }
}

void BM_HomeFirstPaintWide(benchmark::State& state) { firstPaint(state, {1280, 800}); }
BENCHMARK(BM_HomeFirstPaintWide)->Unit(benchmark::kMillisecond);

void BM_HomeFirstPaintNarrow(benchmark::State& state) { firstPaint(state, {600, 900}); }
BENCHMARK(BM_HomeFirstPaintNarrow)->Unit(benchmark::kMillisecond);

// Across 900 and back each time: the answer is laid out again, never loaded again.
void BM_HomeResizeAcross900(benchmark::State& state) {
    shop();
    auto* d = new DashboardScreen;
    auto w = window(d, {1280, 800});
    until([&] { return shown(d); });
    bool wide = true;
    for (auto _ : state) {
        wide = !wide;
        w->resize(wide ? QSize(1280, 800) : QSize(600, 900));
        if (!bench::paintFrame(w.get())) state.SkipWithError("nothing painted");
        state.PauseTiming();
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HomeResizeAcross900)->Unit(benchmark::kMillisecond);

// 7 to 30 days on the desktop: a new load with its spinner, then the 30 bars painted.
void BM_HomeSevenToThirty(benchmark::State& state) {
    shop();
    auto* d = new DashboardScreen;
    auto w = window(d, {1280, 800});
    until([&] { return shown(d); });
    for (auto _ : state) {
        d->_setDays(30);
        until([&] { return shown(d); });
        bench::paintFrame(w.get());
        state.PauseTiming();
        d->_setDays(7);
        until([&] { return shown(d); });
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HomeSevenToThirty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
