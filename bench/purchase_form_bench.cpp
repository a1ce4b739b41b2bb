// The Add stock page over a large shop (50,000 products, each with a box, a strip and a unit level
// and a batch in stock), offscreen, through the local router as the app runs it: the page opened to
// its first painted list, one typed letter, one "Loading more" step; beside them the store's read of
// the catalogue and the page's own index over it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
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
#include "data/product_list_read.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/purchases/purchase_form_screen.h"
#include "screens/purchases/purchase_parts.h"
#include "widgets/feedback.h"
#include "widgets/search_field.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(50000);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_purchase_bench_v%1.db").arg(AppDb::kVersion); }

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
                           "SELECT 'b' || substr(uid, 2), uid, '001', '2030-01-01', 3, 0, '2024-01-01 10:00:00' "
                           "FROM medicines"));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || substr(uid, 2), medicine_uid, uid, received_at, 1000, 'purchase', 'P-00001', '' "
            "FROM batches"));
    });
}

bool holds(Db& db) { return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines"))) == kProducts; }

// Waits asleep until an event comes, so the UI thread's CPU time is the page's own.
void until(const std::function<bool()>& done) { bench::until(done); }

using bench::finish;

struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
    }
    std::unique_ptr<AppDb> db;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

Json readProducts() {
    Json answer;
    bool done = false;
    [](Json* out, bool* flag) -> QCoro::Task<> {
        const QString path = QStringLiteral("/products");
        const ApiClient::Query query{{QStringLiteral("catalog"), QStringLiteral("1")}};
        *out = co_await ApiClient::instance().get(path, query);
        *flag = true;
    }(&answer, &done);
    until([&] { return done; });
    return answer;
}

// The page's read: the slim list with the shared products.
Json readSlim() {
    ProductList answer;
    bool done = false;
    [](ProductList* out, bool* flag) -> QCoro::Task<> {
        QCoro::Task<ProductList> read = readProductList(true, std::nullopt);
        *out = co_await std::move(read);
        *flag = true;
    }(&answer, &done);
    until([&] { return done; });
    return std::move(answer.rows);
}

struct Page {
    Page() {
        window = new QWidget;
        auto* col = new QVBoxLayout(window);
        col->setContentsMargins(0, 0, 0, 0);
        frame = new AppFrame(nullptr, window);
        col->addWidget(frame);
        form = new PurchaseFormScreen;
        frame->setContent(form);
        window->resize(1280, 800);
        window->show();
        until([&] { return form->_loaded && form->panel()->shown().size() == std::min(30, kProducts); });
        bench::paintFrame(window);
    }
    ~Page() { delete window; }
    QWidget* window;
    AppFrame* frame;
    PurchaseFormScreen* form;
};

// The store's read of the catalogue the page waits for, alone.
void BM_ProductsRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        Json answer = readProducts();
        benchmark::DoNotOptimize(answer.size());
        // Freeing the answer is not part of reading it.
        state.PauseTiming();
        answer = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductsRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The slim read the page waits for, alone.
void BM_SlimRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        Json answer = readSlim();
        benchmark::DoNotOptimize(answer.size());
        // Freeing the answer is not part of reading it.
        state.PauseTiming();
        answer = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SlimRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The page's own part of a load: ordering and the search index over an answer.
void orderAndIndex(benchmark::State& state, const Json& answer) {
    for (auto _ : state) {
        // The page takes the answer over; the copy each round needs is not the page's.
        state.PauseTiming();
        Json copy = answer;
        state.ResumeTiming();
        auto catalogue = std::make_unique<PurchaseCatalogue>();
        catalogue->take(std::move(copy));
        benchmark::DoNotOptimize(catalogue->size());
        // Nor is its end: the page keeps its catalogue while it is open.
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
}

// Over the slim list the page now reads.
void BM_OrderAndIndexSlim(benchmark::State& state) {
    shop();
    orderAndIndex(state, readSlim());
}
BENCHMARK(BM_OrderAndIndexSlim)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Over the full list.
void BM_OrderAndIndex(benchmark::State& state) {
    shop();
    orderAndIndex(state, readProducts());
}
BENCHMARK(BM_OrderAndIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenToFirstPaintedList(benchmark::State& state) {
    shop();
    qint64 cpuNs = 0;
    for (auto _ : state) {
        const qint64 start = bench::threadCpuNs();
        auto page = std::make_unique<Page>();
        benchmark::DoNotOptimize(page->form->panel()->shown().size());
        cpuNs += bench::threadCpuNs() - start;
        // Closing the page (50,000 records freed, its index build stopped) is not part of opening
        // it, nor is what the closed page left running on the pool.
        state.PauseTiming();
        page.reset();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    // The UI thread's own time, the closing left out.
    state.counters["cpu_ms"] = benchmark::Counter(double(cpuNs) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenToFirstPaintedList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TypedLetter(benchmark::State& state) {
    shop();
    Page page;
    // Typing on a loaded page: its search index is built behind the first rows.
    until([&] { return page.form->_products.indexed(); });
    SearchField* search = page.form->panel()->search();
    bool alt = false;
    bench::CpuTime cpu(state);
    for (auto _ : state) {
        Q_EMIT search->changed(alt ? QStringLiteral("k") : QStringLiteral("ko"));
        alt = !alt;
        bench::paintFrame(page.window);
    }
    state.counters["listed"] = double(page.form->_list().size());
}
BENCHMARK(BM_TypedLetter)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_LoadingMoreStep(benchmark::State& state) {
    shop();
    Page page;
    QScrollBar* bar = page.form->panel()->scroller()->verticalScrollBar();
    // A tiny shop fits on the first page: there is no more to load.
    if (int(page.form->panel()->shown().size()) >= kProducts) return state.SkipWithError("every product is shown");
    qint64 cpuNs = 0;
    for (auto _ : state) {
        // Scrolled down to just above "Loading more", as an owner scrolling gets there.
        state.PauseTiming();
        if (page.form->panel()->shown().size() >= 300) {
            Q_EMIT page.form->panel()->search()->changed(QString());
            QApplication::processEvents();
        }
        bar->setValue(bar->maximum() - page.form->panel()->loadingMore()->height() - 1);
        bench::paintFrame(page.window);
        const int before = int(page.form->panel()->shown().size());
        state.ResumeTiming();
        // The step: the last bit of scrolling brings "Loading more" into view, the page grows the
        // list after that frame, and the next frame shows it.
        const qint64 start = bench::threadCpuNs();
        bar->setValue(bar->maximum());
        until([&] { return page.form->panel()->shown().size() > before; });
        bench::paintFrame(page.window);
        cpuNs += bench::threadCpuNs() - start;
    }
    state.counters["cpu_ms"] = benchmark::Counter(double(cpuNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["cards"] = double(page.form->panel()->shown().size());
}
BENCHMARK(BM_LoadingMoreStep)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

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
