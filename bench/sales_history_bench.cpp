// The Sales tab, the items sold view and the Reports page on a generated shop (50,000 products with a
// batch each, 5,000 of them selling; a year of 250,000 sales of four lines: 1,000,000 sale lines;
// 5,000 customers), offscreen, through the local router as the app runs them: the bills of Today and
// of All to their first painted page, a search keystroke and a page step; the Reports page over a month
// and over a year to its first paint; the items sold over a year (3,000 rows) to its first page and a
// scroll step. Each beside the store's own read of the same step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QVBoxLayout>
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
#include "screens/common/items_sold_view.h"
#include "screens/reports/report_cards.h"
#include "screens/reports/reports_screen.h"
#include "screens/sales/sales_screen.h"
#include "widgets/day_range.h"
#include "widgets/paged.h"
#include "widgets/row_list.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(50000);
const int kSelling = kasro::bench::sized(5000);
const int kCategories = kasro::bench::sized(50);
const int kSales = kasro::bench::sized(250000);
const int kCustomers = kasro::bench::sized(5000);

// The shop's clock stands at 2024-06-01 12:00 (openBenchShop): the year ends today.
const QString kYearFrom = QStringLiteral("2023-06-02");
const QString kMonthFrom = QStringLiteral("2024-06-01");
const QString kToday = QStringLiteral("2024-06-01");

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_sales_history_bench_v%1.db").arg(AppDb::kVersion); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        const auto n = [](const char* rest) -> QString {
            return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ") +
                   QString::fromLatin1(rest);
        };
        db.run(n("INSERT INTO categories(uid, name, description, active) SELECT printf('c%015x', i), "
                 "'Category ' || i, '', 1 FROM n"),
               Json::array({kCategories}));
        db.run(n("INSERT INTO medicines(uid, name, generic, category_uid, unit, reorder_level, price, cost, active, "
                 "created_at, pack_size, strip_size, buy_unit, sell_unit) SELECT printf('%016x', i), 'Product ' || i, "
                 "'', printf('c%015x', i % ? + 1), 'Tab', 10, 5 + (i % 50), 3 + (i % 30), 1, "
                 "'2023-01-01 09:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts, kCategories}));
        db.run(
            QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                           "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at "
                           "FROM medicines"));
        db.run(
            QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, "
                           "src_uid) SELECT 'p' || uid, medicine_uid, uid, received_at, 1000, 'purchase', "
                           "'P-00001', '' FROM batches"));
        db.run(n("INSERT INTO customers(uid, name, phone, address, opening_balance, active, created_at) "
                 "SELECT printf('k%015x', i), 'Customer ' || i, printf('0300%07d', i), '', 0, 1, "
                 "'2023-01-01 10:00:00' FROM n"),
               Json::array({kCustomers}));
        // A sale every 126 seconds for a year up to today; every third on credit to a customer.
        db.run(n("INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                 "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                 "SELECT printf('s%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('k%015x', i % ? + 1) END, '', '', "
                 "datetime('2023-06-02 20:00:00', '+' || (i * 126) || ' seconds'), 60 + (i % 40), "
                 "CASE WHEN i % 10 = 0 THEN 5 ELSE 0 END, 0, 60 + (i % 40), "
                 "CASE WHEN i % 3 <> 0 THEN 60 + (i % 40) WHEN i % 2 = 0 THEN 0 ELSE 30 END, '', "
                 "datetime('2023-06-02 20:00:00', '+' || (i * 126) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales, kCustomers}));
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k * 1009) "
                   "% ? + 1), 'b' || substr(printf('%016x', (s.rowid * 7 + k * 1009) % ? + 1), 2), 1, "
                   "s.total / 4.0, s.total / 8.0, s.total / 4.0, 1 FROM sales s, (SELECT 0 AS k UNION ALL "
                   "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)"),
               Json::array({kSelling, kSelling}));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'm' || substr(si.uid, 2), si.medicine_uid, si.batch_uid, s.date, -si.qty, 'sale', "
            "printf('S-%05d', s.no), s.uid FROM sale_items si JOIN sales s ON s.uid = si.sale_uid"));
        db.run(QStringLiteral(
            "INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, created_at, "
            "account_code) SELECT 'r' || substr(uid, 2), rowid, customer_uid, uid, date, paid, 'cash', '', date, '' "
            "FROM sales WHERE paid > 0"));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

bool holds(Db& db) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines"))) == kProducts &&
           asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) == kSales * 4;
}

using bench::finish;
using bench::until;

// The UI thread's CPU time outside what the timer leaves out: the paused parts (a page taken out, a
// write elsewhere) ran on this thread too and are not the step's. Reported as "ui_ms" per iteration.
qint64 unseenNs = 0;

struct Unseen {
    explicit Unseen(benchmark::State& state) : state(state) {
        state.PauseTiming();
        start = bench::threadCpuNs();
    }
    ~Unseen() {
        unseenNs += bench::threadCpuNs() - start;
        state.ResumeTiming();
    }
    Unseen(const Unseen&) = delete;
    Unseen& operator=(const Unseen&) = delete;
    benchmark::State& state;
    qint64 start = 0;
};

struct UiCpu {
    explicit UiCpu(benchmark::State& state) : state(state), start(bench::threadCpuNs()), unseenAtStart(unseenNs) {}
    ~UiCpu() {
        const qint64 spent = bench::threadCpuNs() - start - (unseenNs - unseenAtStart);
        state.counters["ui_ms"] = benchmark::Counter(double(spent) / 1e6, benchmark::Counter::kAvgIterations);
    }
    UiCpu(const UiCpu&) = delete;
    UiCpu& operator=(const UiCpu&) = delete;
    benchmark::State& state;
    qint64 start;
    qint64 unseenAtStart;
};

Repo::SalesQuery salesQuery(const QString& from, const QString& to, const QString& q, qint64 offset) {
    Repo::SalesQuery out;
    out.from = from;
    out.to = to;
    out.q = q;
    out.limit = 50;
    out.offset = offset;
    return out;
}

Repo::ItemsQuery yearItems() {
    return {.all = false, .category = {}, .from = kYearFrom, .medicine = {}, .q = {}, .to = kToday};
}

QCoro::Task<> warmWorker() {
    auto page = Repo::job(&Repo::salesPage, salesQuery({}, {}, {}, 0));
    co_await page;
    auto items = Repo::job(&Repo::salesItems, yearItems());
    co_await items;
}

// The shop behind the router, signed in as the owner; `bare` reads the same file on this thread.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->close();
        db = bench::openAsOwner(dbPath(), "Bench");
        finish(warmWorker());
        bare.open(dbPath());
        // The same page cache as the worker's connection, so the read beside each step is the one it makes.
        bare.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(AppDb::kCacheKiB));
        // Warm as the worker is: a first read of the year would otherwise count the file coming in.
        Repo::salesPage(bare, salesQuery({}, {}, {}, 0));
        Repo::salesItems(bare, yearItems());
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

void paintWhenListed(QWidget* w, SalesScreen* screen) {
    until([&] { return !screen->view()->loading() && screen->view()->result(); });
    bench::paintFrame(w);  // the frame with the answer, unless the wait above ran it already
}

void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A window that stays across runs, as the shell's does; each run puts a new page in it.
struct Frame {
    Frame() {
        w = std::make_unique<QWidget>();
        box = new QVBoxLayout(w.get());
        box->setContentsMargins(0, 0, 0, 0);
        w->resize(1280, 800);
        w->show();
        bench::paintFrame(w.get());
    }
    // Takes the page out, unseen by the timer.
    void clear(benchmark::State& state, QWidget* page) {
        Unseen unseen(state);
        delete page;
        dropDeleted();
        bench::paintFrame(w.get());
    }
    std::unique_ptr<QWidget> w;
    QVBoxLayout* box = nullptr;
};

// A write elsewhere (as a sale rung up would be): the store's kept counts and sums of the lists are
// read afresh after it, on the worker's connection as on `bare`. Unseen by the timer.
void dataChanged(benchmark::State& state) {
    Unseen unseen(state);
    // A write that leaves the data as it was changes nothing a reader can see: a new value each time.
    static qint64 n = 0;
    shop().bare.run(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES ('bench_touch', ?)"),
                    Json::array({++n}));
}

// ---- the bills

void BM_TodayStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery(kToday, kToday, {}, 0)));
}
BENCHMARK(BM_TodayStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TodayFirstPaintedPage(benchmark::State& state) {
    shop();
    Frame frame;
    UiCpu cpu(state);
    for (auto _ : state) {
        auto* screen = new SalesScreen;
        frame.box->addWidget(screen);
        paintWhenListed(frame.w.get(), screen);
        state.counters["bills"] = double(screen->data().total);
        frame.clear(state, screen);
    }
}
BENCHMARK(BM_TodayFirstPaintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) {
        dataChanged(state);
        benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, {}, 0)));
    }
}
BENCHMARK(BM_AllStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read as the tab makes it: on the store's worker, handed back to this thread.
void BM_AllWorkerRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        dataChanged(state);
        finish([]() -> QCoro::Task<> {
            auto page = Repo::job(&Repo::salesPage, salesQuery({}, {}, {}, 0));
            co_await page;
        }());
    }
}
BENCHMARK(BM_AllWorkerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// After a change, so the whole list's count and sums are read again.
void BM_AllFirstPaintedPage(benchmark::State& state) {
    shop();
    Frame frame;
    UiCpu cpu(state);
    for (auto _ : state) {
        dataChanged(state);
        auto* screen = new SalesScreen;
        screen->setRange(DateRangeChoice::allTime());
        frame.box->addWidget(screen);
        paintWhenListed(frame.w.get(), screen);
        state.counters["bills"] = double(screen->data().total);
        frame.clear(state, screen);
    }
}
BENCHMARK(BM_AllFirstPaintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) {
        dataChanged(state);
        benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, QStringLiteral("0300000012"), 0)));
    }
}
BENCHMARK(BM_SearchStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read as the keystroke makes it: on the store's worker, handed back to this thread.
void BM_SearchWorkerRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        dataChanged(state);
        finish([]() -> QCoro::Task<> {
            auto page = Repo::job(&Repo::salesPage, salesQuery({}, {}, QStringLiteral("0300000012"), 0));
            co_await page;
        }());
    }
}
BENCHMARK(BM_SearchWorkerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state) {
    shop();
    auto* screen = new SalesScreen;
    screen->setRange(DateRangeChoice::allTime());
    auto w = window(screen, {1280, 800});
    paintWhenListed(w.get(), screen);
    bool alt = false;
    UiCpu cpu(state);
    for (auto _ : state) {
        dataChanged(state);  // each keystroke is a new search: nothing kept answers it
        screen->setQuery(alt ? QStringLiteral("030000001") : QStringLiteral("0300000012"));
        alt = !alt;
        paintWhenListed(w.get(), screen);
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A step of a list already open: its first page has been read, so its count and sums are kept.
void BM_PageStepStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, {}, 0)));
    for (auto _ : state) benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, {}, 50)));
}
BENCHMARK(BM_PageStepStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps the All list from page to page, each page the next of `step`.
void pageSteps(benchmark::State& state, int (*step)(int page)) {
    shop();
    auto* screen = new SalesScreen;
    screen->setRange(DateRangeChoice::allTime());
    auto w = window(screen, {1280, 800});
    paintWhenListed(w.get(), screen);
    int page = 0;
    UiCpu cpu(state);
    for (auto _ : state) {
        page = step(page);
        screen->view()->ctrl()->go(page);
        paintWhenListed(w.get(), screen);
    }
}

void BM_PageStep(benchmark::State& state) {
    pageSteps(state, [](int page) { return page == 1 ? 0 : 1; });
}
BENCHMARK(BM_PageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steps forward to pages not shown before (a walk over 200 pages, far more rows than any kept
// drawing holds), so no step is helped by having painted its rows already; the read beside it walks
// the same pages.
const int kWalk = kasro::bench::sized(200);

void BM_NewPageStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, {}, 0)));
    int page = 0;
    for (auto _ : state) {
        page = page % kWalk + 1;
        benchmark::DoNotOptimize(Repo::salesPage(db, salesQuery({}, {}, {}, qint64(page) * 50)));
    }
}
BENCHMARK(BM_NewPageStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewPageStep(benchmark::State& state) {
    pageSteps(state, [](int page) { return page % kWalk + 1; });
}
BENCHMARK(BM_NewPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the reports

void reportStoreRead(benchmark::State& state, const QString& from) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::report(db, from, kToday));
}
void BM_ReportMonthStoreRead(benchmark::State& state) { reportStoreRead(state, kMonthFrom); }
BENCHMARK(BM_ReportMonthStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReportYearStoreRead(benchmark::State& state) { reportStoreRead(state, kYearFrom); }
BENCHMARK(BM_ReportYearStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read as the page makes it: through the router, on the store's worker, handed back here.
void reportWorkerRead(benchmark::State& state, const QString& from) {
    shop();
    for (auto _ : state) {
        finish([](QString from) -> QCoro::Task<> {
            auto report = ApiClient::instance().get(QStringLiteral("/reports/summary"),
                                                    {{QStringLiteral("from"), from}, {QStringLiteral("to"), kToday}});
            co_await report;
        }(from));
    }
}
void BM_ReportMonthWorkerRead(benchmark::State& state) { reportWorkerRead(state, kMonthFrom); }
BENCHMARK(BM_ReportMonthWorkerRead)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReportYearWorkerRead(benchmark::State& state) { reportWorkerRead(state, kYearFrom); }
BENCHMARK(BM_ReportYearWorkerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void reportFirstPaint(benchmark::State& state, const std::optional<DateRangeChoice>& range) {
    shop();
    Frame frame;
    UiCpu cpu(state);
    for (auto _ : state) {
        auto* page = new ReportsScreen;
        if (range) page->_setRange(*range);
        frame.box->addWidget(page);
        until([&] { return page->view() && page->view()->showing() == AsyncViewBase::Showing::Content; });
        bench::paintFrame(frame.w.get());
        // The rush hours and dead stock cards load after the first paint; their reads must not
        // fall into the next step's time.
        {
            Unseen unseen(state);
            until([&] { return page->rushHours()->loader()->data() && page->deadStock()->loader()->data(); });
        }
        frame.clear(state, page);
    }
}
void BM_ReportsMonthFirstPaint(benchmark::State& state) { reportFirstPaint(state, std::nullopt); }
BENCHMARK(BM_ReportsMonthFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReportsYearFirstPaint(benchmark::State& state) {
    reportFirstPaint(state, DateRangeChoice::custom(kYearFrom, kToday));
}
BENCHMARK(BM_ReportsYearFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the items sold

void BM_ItemsYearStoreRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::salesItems(db, yearItems()));
}
BENCHMARK(BM_ItemsYearStoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read as the view makes it: through the router, on the store's worker, handed back here.
void BM_ItemsYearWorkerRead(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        finish([]() -> QCoro::Task<> {
            auto items = ApiClient::instance().get(
                QStringLiteral("/sales-items"), {{QStringLiteral("from"), kYearFrom}, {QStringLiteral("to"), kToday}});
            co_await items;
        }());
    }
}
BENCHMARK(BM_ItemsYearWorkerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemsYearFirstPage(benchmark::State& state) {
    shop();
    Frame frame;
    UiCpu cpu(state);
    for (auto _ : state) {
        auto* view = new ItemsSoldView(kYearFrom, kToday, QStringLiteral("Custom"), QMargins(12, 0, 12, 20));
        frame.box->addWidget(view);
        until([&] { return view->loader()->showing() == ReportLoader::Showing::Content; });
        bench::paintFrame(frame.w.get());
        state.counters["rows"] = double(view->rows().size());
        frame.clear(state, view);
    }
}
BENCHMARK(BM_ItemsYearFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemsScrollStep(benchmark::State& state) {
    shop();
    auto* view = new ItemsSoldView(kYearFrom, kToday, QStringLiteral("Custom"), QMargins(12, 0, 12, 20));
    auto w = window(view, {1280, 800});
    until([&] { return view->loader()->showing() == ReportLoader::Showing::Content; });
    QScrollBar* bar = view->list()->verticalScrollBar();
    int step = 0;
    UiCpu cpu(state);
    for (auto _ : state) {
        step = (step + 1) % 40;
        bar->setValue(bar->maximum() * step / 40);
        bench::paintFrame(w.get());
    }
}
BENCHMARK(BM_ItemsScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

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
