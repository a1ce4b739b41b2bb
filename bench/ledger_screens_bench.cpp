// The ledger, journal and chart screens over the long-books shop at a fifth of its size (about
// 200,000 book lines), offscreen at 1280x800, through the local router as the app runs them, each
// beside the engine's own read of the same answer on this thread:
// - Cash in Hand's ledger over All, from the tap to its first painted page, and a step of its pager
//   (between two pages, and on to pages not shown before);
// - the journal's first page, and a change of its source filter;
// - the chart's first paint, and a keystroke of its search.
// "Cold" steps follow a store change (the books derive their lines again); "warm" ones read the cache.
// One window stays across the runs; each step ends with one painted frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "bench_support.h"
#include "books_shop.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/repo.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/accounts/chart_view.h"
#include "screens/accounts/journal_view.h"
#include "screens/accounts/ledger_screen.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

const QString kFile = QStringLiteral("kasro_ledger_screens_bench.db");

test::BooksShopSize size() { return test::BooksShopSize::scaled(0.2); }

using bench::until;

using bench::finish;

// A committed store change: the next read derives the book lines again.
void storeChanged() { Repo::notifyChanged(); }

// The shop behind the router, signed in as the owner; `bare` reads the same file on this thread.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = test::openBooksShop(kFile, size());
        cash = asInt(made->scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
        made->close();
        const QString path = QDir::tempPath() + QLatin1Char('/') + kFile;
        db = bench::openAsOwner(path, "Bench");
        bare.open(path);
        Books::lines(bare);
        window = std::make_unique<QWidget>();
        box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    // The screen in the window in place of the last one, shown.
    void place(QWidget* content) {
        delete shown;
        shown = content;
        box->addWidget(content);
    }
    std::unique_ptr<AppDb> db;
    Db bare;
    qint64 cash = 0;
    std::unique_ptr<QWidget> window;
    QVBoxLayout* box = nullptr;
    QWidget* shown = nullptr;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

// ---- Cash in Hand's ledger

void ledgerEngine(benchmark::State& state, bool cold) {
    Shop& s = shop();
    size_t n = 0;
    for (auto _ : state) {
        if (cold) storeChanged();
        const Json l = Books::ledger(s.bare, s.cash, {});
        n = l["lines"].size();
    }
    state.counters["lines"] = double(n);
}
void BM_LedgerEngine_Cold(benchmark::State& state) { ledgerEngine(state, true); }
void BM_LedgerEngine_Warm(benchmark::State& state) { ledgerEngine(state, false); }

void ledgerFirstPage(benchmark::State& state, bool cold) {
    Shop& s = shop();
    qint64 cpu = 0;
    for (auto _ : state) {
        if (cold) storeChanged();
        const qint64 before = bench::threadCpuNs();
        auto* page = new LedgerScreen(s.cash);
        s.place(page);
        until([&] { return page->view()->hasData() && !page->view()->loading(); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
        state.counters["lines"] = double(page->lines().size());
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(double(cpu) / 1e6, benchmark::Counter::kAvgIterations);
}
void BM_LedgerFirstPage_Cold(benchmark::State& state) { ledgerFirstPage(state, true); }
void BM_LedgerFirstPage_Warm(benchmark::State& state) { ledgerFirstPage(state, false); }

void BM_LedgerPageStep(benchmark::State& state) {
    Shop& s = shop();
    auto* page = new LedgerScreen(s.cash);
    s.place(page);
    until([&] { return page->view()->hasData() && !page->view()->loading(); });
    bench::paintFrame(s.window.get());
    int at = 0;
    qint64 cpu = 0;
    for (auto _ : state) {
        at = at == 1 ? 0 : 1;
        const qint64 before = bench::threadCpuNs();
        page->pager()->ctrl()->go(at);
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(double(cpu) / 1e6, benchmark::Counter::kAvgIterations);
}

// A step to a page not shown before: each step goes on to the next page (the cards are laid out
// afresh), round to the first after the last.
void BM_LedgerPageStepFresh(benchmark::State& state) {
    Shop& s = shop();
    auto* page = new LedgerScreen(s.cash);
    s.place(page);
    until([&] { return page->view()->hasData() && !page->view()->loading(); });
    bench::paintFrame(s.window.get());
    PageCtrl* ctrl = page->pager()->ctrl();
    int at = 0;
    qint64 cpu = 0;
    for (auto _ : state) {
        at = at + 1 < ctrl->pages() ? at + 1 : 0;
        const qint64 before = bench::threadCpuNs();
        ctrl->go(at);
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
    }
    state.counters["pages"] = double(ctrl->pages());
    state.counters["ui_cpu_ms"] = benchmark::Counter(double(cpu) / 1e6, benchmark::Counter::kAvgIterations);
}

// ---- the journal

Books::JournalQuery journalQuery(const QString& refType) {
    Books::JournalQuery q;
    q.refType = refType;
    q.limit = 50;
    q.offset = 0;
    q.paged = true;
    return q;
}

void journalEngine(benchmark::State& state, bool cold) {
    Shop& s = shop();
    for (auto _ : state) {
        if (cold) storeChanged();
        benchmark::DoNotOptimize(Books::journal(s.bare, journalQuery({})));
    }
}
void BM_JournalEngine_Cold(benchmark::State& state) { journalEngine(state, true); }
void BM_JournalEngine_Warm(benchmark::State& state) { journalEngine(state, false); }

bool listed(JournalView* v) { return v->list()->view()->result() && !v->list()->view()->loading(); }

void journalFirstPage(benchmark::State& state, bool cold) {
    Shop& s = shop();
    for (auto _ : state) {
        if (cold) storeChanged();
        auto* v = new JournalView;
        s.place(v);
        QApplication::processEvents();
        until([&] { return listed(v); });
        bench::paintFrame(s.window.get());
    }
}
void BM_JournalFirstPage_Cold(benchmark::State& state) { journalFirstPage(state, true); }
void BM_JournalFirstPage_Warm(benchmark::State& state) { journalFirstPage(state, false); }

void BM_JournalSourceEngine(benchmark::State& state) {
    Shop& s = shop();
    bool sale = false;
    for (auto _ : state) {
        sale = !sale;
        benchmark::DoNotOptimize(
            Books::journal(s.bare, journalQuery(sale ? QStringLiteral("sale") : QStringLiteral("payment"))));
    }
}

void BM_JournalFilterChange(benchmark::State& state) {
    Shop& s = shop();
    auto* v = new JournalView;
    s.place(v);
    QApplication::processEvents();
    until([&] { return listed(v); });
    bench::paintFrame(s.window.get());
    bool sale = false;
    qint64 cpu = 0;
    for (auto _ : state) {
        sale = !sale;
        const qint64 before = bench::threadCpuNs();
        v->setSource(sale ? QStringLiteral("sale") : QStringLiteral("payment"));
        until([&] { return listed(v); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(double(cpu) / 1e6, benchmark::Counter::kAvgIterations);
}

// ---- the chart

void chartEngine(benchmark::State& state, bool cold) {
    Shop& s = shop();
    for (auto _ : state) {
        if (cold) storeChanged();
        benchmark::DoNotOptimize(Books::chart(s.bare));
    }
}
void BM_ChartEngine_Cold(benchmark::State& state) { chartEngine(state, true); }
void BM_ChartEngine_Warm(benchmark::State& state) { chartEngine(state, false); }

void chartFirstPaint(benchmark::State& state, bool cold) {
    Shop& s = shop();
    for (auto _ : state) {
        if (cold) storeChanged();
        auto* v = new ChartView;
        s.place(v);
        QApplication::processEvents();
        until([&] { return v->view()->hasData() && !v->view()->loading(); });
        bench::paintFrame(s.window.get());
    }
}
void BM_ChartFirstPaint_Cold(benchmark::State& state) { chartFirstPaint(state, true); }
void BM_ChartFirstPaint_Warm(benchmark::State& state) { chartFirstPaint(state, false); }

void BM_ChartSearchKeystroke(benchmark::State& state) {
    Shop& s = shop();
    auto* v = new ChartView;
    s.place(v);
    QApplication::processEvents();
    until([&] { return v->view()->hasData() && !v->view()->loading(); });
    bench::paintFrame(s.window.get());
    bool two = false;
    for (auto _ : state) {
        two = !two;
        v->setQuery(two ? QStringLiteral("10") : QStringLiteral("1"));
        bench::paintFrame(s.window.get());
    }
}

BENCHMARK(BM_LedgerEngine_Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LedgerFirstPage_Cold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LedgerEngine_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerFirstPage_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LedgerPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LedgerPageStepFresh)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();
BENCHMARK(BM_JournalEngine_Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JournalFirstPage_Cold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_JournalEngine_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalFirstPage_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalSourceEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalFilterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartEngine_Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChartFirstPaint_Cold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ChartEngine_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFirstPaint_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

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
