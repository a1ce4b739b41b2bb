// The selling screen over a large shop (50,000 products, each with a box, a strip and a unit
// barcode): the first load, one typed letter, and a keyboard-wedge scan from the burst's Enter to
// the new line painted on the bill panel, beside the same barcode found by bare SQL on that file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>

#include "app_state/bill_book.h"
#include "app_state/session.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/local_api.h"
#include "data/product_list_read.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/selling/pos_screen.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/search_field.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(50000);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_pos_bench_v%1.db").arg(AppDb::kVersion); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO medicines(uid, name, generic, category_uid, sku, unit, reorder_level, price, cost, "
                   "active, created_at, pack_size, strip_size, strip_barcode, pack_barcode, buy_unit, sell_unit) "
                   "SELECT printf('%016x', i), 'Product ' || i || ' ' || char(97 + i % 26) || 'ora', "
                   "'generic ' || (i % 977), NULL, printf('89%011d', i), 'Tab', 10, 5 + (i % 50), 3, 1, "
                   "'2024-01-01 10:00:00', 100, 10, printf('77%011d', i), printf('66%011d', i), 'pack', 'strip' "
                   "FROM n"),
               Json::array({kProducts}));
        db.run(
            QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                           "SELECT 'b' || substr(uid, 2), uid, '001', '', 3, 0, '2024-01-01 10:00:00' FROM medicines"));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || substr(uid, 2), medicine_uid, uid, received_at, 1000, 'purchase', 'P-00001', '' "
            "FROM batches"));
    });
}

bool holds(Db& db) { return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines"))) == kProducts; }

// Runs posted work until the condition holds.
void until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

using bench::finish;

struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        book = std::make_unique<BillBook>(
            BillBook::Hooks{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            [](QString) -> QCoro::Task<> { co_return; }, [] { return QStringLiteral("1"); }});
        finish(book->load());
        bare.open(dbPath());
    }
    ~Shop() {
        Repo::useDb(nullptr);
        db.reset();
    }
    std::unique_ptr<AppDb> db;
    std::unique_ptr<BillBook> book;
    Db bare;
};

std::unique_ptr<Shop> g_shop;

Shop& shop() {
    if (!g_shop) g_shop = std::make_unique<Shop>();
    return *g_shop;
}

// The screen's catalogue read, "/products" through the router, awaited.
Json readProducts() {
    Json answer;
    bool done = false;
    [](Json* out, bool* flag) -> QCoro::Task<> {
        const QString path = QStringLiteral("/products");
        *out = co_await ApiClient::instance().get(path);
        *flag = true;
    }(&answer, &done);
    until([&] { return done; });
    return answer;
}

// The screen's slim read through the router, awaited: the first rows only, or all of them.
ProductList readSlim(std::optional<qint64> limit) {
    ProductList answer;
    bool done = false;
    [](ProductList* out, bool* flag, std::optional<qint64> first) -> QCoro::Task<> {
        QCoro::Task<ProductList> read = readProductList(false, first);
        *out = co_await std::move(read);
        *flag = true;
    }(&answer, &done, limit);
    until([&] { return done; });
    return answer;
}

// A window holding a screen, loaded.
struct Till {
    Till() {
        window = new QWidget;
        auto* col = new QVBoxLayout(window);
        col->setContentsMargins(0, 0, 0, 0);
        frame = new AppFrame(nullptr, window);
        col->addWidget(frame);
        screen = new PosScreen(*shop().book);
        frame->setContent(screen);
        window->resize(1280, 800);
        window->show();
        until([&] { return !screen->loading() && screen->catalogue().size() == kProducts; });
    }
    ~Till() { delete window; }
    QWidget* window;
    AppFrame* frame;
    PosScreen* screen;
};

void sendKey(QWidget* window, int key, const QString& text, ulong at) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    e.setTimestamp(at);
    QApplication::sendEvent(target, &e);
}

void BM_FirstLoad(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        Till till;
        benchmark::DoNotOptimize(till.screen->catalogue().size());
        state.PauseTiming();
        shop().book->current()->clearItems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// From the window shown to the first rows painted: the screen is usable while the rest of the list
// loads behind it; that rest is waited for outside the time.
void BM_FirstRowsPainted(benchmark::State& state) {
    shop();
    qint64 shown = 0;
    for (auto _ : state) {
        auto* window = new QWidget;
        auto* col = new QVBoxLayout(window);
        col->setContentsMargins(0, 0, 0, 0);
        auto* frame = new AppFrame(nullptr, window);
        col->addWidget(frame);
        auto* screen = new PosScreen(*shop().book);
        frame->setContent(screen);
        window->resize(1280, 800);
        window->show();
        bench::spinUntil([&] { return !screen->loading() && screen->productModel()->rowCount() > 0; });
        bench::paintFrame(window);
        shown = screen->productModel()->rowCount();
        state.PauseTiming();
        bench::spinUntil([&] { return !screen->restLoading(); });
        delete window;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(shown);
}
BENCHMARK(BM_FirstRowsPainted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The slim read of the first screenful, and of the whole list.
void BM_SlimFirstRowsRead(benchmark::State& state) {
    shop();
    for (auto _ : state) benchmark::DoNotOptimize(readSlim(120).rows.size());
}
BENCHMARK(BM_SlimFirstRowsRead)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_SlimRead(benchmark::State& state) {
    shop();
    for (auto _ : state) benchmark::DoNotOptimize(readSlim(std::nullopt).rows.size());
}
BENCHMARK(BM_SlimRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The screen's own part of a load over the slim list (built off the UI thread).
void BM_IndexSlimProducts(benchmark::State& state) {
    shop();
    const Json rows = readSlim(std::nullopt).rows;
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = rows;
        state.ResumeTiming();
        std::shared_ptr<PosLoaded> loaded = posLoaded(std::move(copy));
        benchmark::DoNotOptimize(loaded->catalogue.size());
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IndexSlimProducts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The catalogue read the first load waits for, alone.
void BM_ProductsRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        const Json answer = readProducts();
        benchmark::DoNotOptimize(answer.size());
    }
}
BENCHMARK(BM_ProductsRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The screen's own part of a load: search texts and the barcode and uid indexes over the answer.
void BM_IndexProducts(benchmark::State& state) {
    shop();
    const Json answer = readProducts();
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = answer;
        PosCatalogue catalogue;
        state.ResumeTiming();
        catalogue.set(std::move(copy));
        benchmark::DoNotOptimize(catalogue.size());
        state.PauseTiming();
        catalogue = PosCatalogue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IndexProducts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TypedLetter(benchmark::State& state) {
    Till till;
    SearchField* search = till.screen->searchField();
    for (auto _ : state) {
        Q_EMIT search->changed(QStringLiteral("k"));
        QApplication::processEvents();
        till.window->repaint();
        state.PauseTiming();
        Q_EMIT search->changed(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(till.screen->productModel()->rowCount());
}
BENCHMARK(BM_TypedLetter)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the Enter of a burst (focus on a button) to the new line painted on the bill panel; the
// code is the strip barcode of a product near the end of the list.
void BM_WedgeScanToPaintedLine(benchmark::State& state) {
    Till till;
    till.screen->scannerButton()->setFocus();
    const QString code = QStringLiteral("7700000049999");
    ulong at = 1000;
    // Where the time goes: the key handling up to the line on the bill, the posted work after it
    // (the panel's new row laid out), and the panel's paint.
    qint64 keyNs = 0, eventsNs = 0, paintNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        shop().book->current()->clearItems();
        QApplication::processEvents();
        for (QChar c : code) sendKey(till.window, Qt::Key_0 + c.digitValue(), QString(c), at += 10);
        state.ResumeTiming();
        clock.start();
        sendKey(till.window, Qt::Key_Return, QStringLiteral("\r"), at += 10);
        keyNs += clock.nsecsElapsed();
        clock.start();
        QApplication::processEvents();
        eventsNs += clock.nsecsElapsed();
        clock.start();
        till.screen->billPanel()->repaint();
        paintNs += clock.nsecsElapsed();
        at += 1000;
    }
    const double n = double(state.iterations()) * 1e6;
    state.counters["key_ms"] = double(keyNs) / n;
    state.counters["events_ms"] = double(eventsNs) / n;
    state.counters["paint_ms"] = double(paintNs) / n;
    if (shop().book->current()->lines().size() != 1) state.SkipWithError("the scan added no line");
}
BENCHMARK(BM_WedgeScanToPaintedLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same barcode found by bare SQL on the file.
void BM_BareSqlBarcodeLookup(benchmark::State& state) {
    Db& db = shop().bare;
    const Json code = Json("7700000049999");
    for (auto _ : state) {
        // Each barcode column through its own index (the indexes leave out empty codes).
        const Json row = db.queryOne(
            QStringLiteral("SELECT uid FROM medicines WHERE sku = ?1 AND sku <> '' UNION ALL "
                           "SELECT uid FROM medicines WHERE strip_barcode = ?1 AND strip_barcode <> '' UNION ALL "
                           "SELECT uid FROM medicines WHERE pack_barcode = ?1 AND pack_barcode <> '' LIMIT 1"),
            Json::array({code}));
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_BareSqlBarcodeLookup)->Unit(benchmark::kMicrosecond);

// One read of a short list (the shop's categories), from the call to the answer. The wait for the worker
// sleeps, so this thread's CPU time ("cpu_ms") is its own work alone, steady on a busy machine.
using Read = QCoro::Task<Json> (*)();
void timeRead(benchmark::State& state, Read read) {
    shop();
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        bool done = false;
        [](Read r, bool* flag) -> QCoro::Task<> {
            QCoro::Task<Json> task = r();
            const Json answer = co_await std::move(task);
            benchmark::DoNotOptimize(answer);
            *flag = true;
        }(read, &done);
        bench::until([&] { return done; });
    }
}

// Routed: the row lookup, the caller's rights, the permission check and the hop to the database worker
// and back.
void BM_RouterDispatch(benchmark::State& state) {
    timeRead(state, [] { return ApiClient::instance().get(QStringLiteral("/categories")); });
}
BENCHMARK(BM_RouterDispatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same store job awaited without the router: the routed figure less this one is the router's own cost.
void BM_RouterDispatch_DirectJob(benchmark::State& state) {
    timeRead(state, [] { return Repo::job(&Repo::categories); });
}
BENCHMARK(BM_RouterDispatch_DirectJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The router's own steps before the job, with no hop to wait for: whether the path is the store's, its
// row, the caller's rights and the permission check.
void BM_RouterDispatch_Lookup(benchmark::State& state) {
    shop();
    const QString method = QStringLiteral("GET");
    const QString path = QStringLiteral("/categories");
    for (auto _ : state) {
        const bool local = LocalApi::handles(path);
        const Route* row = LocalApi::route(method, path, false);
        const Caller who = LocalApi::caller();
        row->check(who);
        benchmark::DoNotOptimize(local);
        benchmark::DoNotOptimize(who);
    }
}
BENCHMARK(BM_RouterDispatch_Lookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    g_shop.reset();
    return 0;
}
