// The Cash / Bank page and the expenses view over long books (about 200,000 book lines with 20,000
// more expense vouchers), offscreen at 1280x800, through the accounting router as the app runs them:
// the page to the first painted page of Cash in Hand's statement, a statement page step and a card
// tap (another account's statement); the expenses view's first page and a search keystroke. Each
// beside the engine's own read of the same step on the same file (warm: the lines are cached). One
// window stays across runs; every step ends with one painted frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "bench_support.h"
#include "books_shop.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/db.h"
#include "data/store.h"
#include "screens/accounts/cash_bank.h"
#include "screens/accounts/expenses_view.h"
#include "screens/accounts/ledger_screen.h"
#include "sync/store_hooks.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

test::BooksShopSize size() {
    test::BooksShopSize s = test::BooksShopSize::scaled(0.2);
    s.expenseVouchers = 20000;
    return s;
}

const QString kFile = QStringLiteral("kasro_cash_bank_bench.db");

using bench::until;

using bench::finish;

QCoro::Task<> read(QString path) {
    auto reading = ApiClient::instance().get(path);
    co_await reading;
}

// The shop behind the router, an offline shop signed in as the owner; `bare` reads the same file on
// this thread for the engine's own figures.
struct Shop {
    Shop() {
        test::openBooksShop(kFile, size())->close();
        const QString path = QDir::tempPath() + QLatin1Char('/') + kFile;
        db = std::make_unique<AppDb>(path);
        Repo::useDb(db.get());
        installRouterSeam();
        finish(Session::instance().saveSettings({{QStringLiteral("shop_mode"), QStringLiteral("offline")}}));
        Json account = Json::object();
        account["user"] = Json::parse(R"({"role":"owner","name":"Bench"})");
        finish(Session::instance()._keepAccount(account));
        // The worker's lines cached, as in a running app: deriving them is no step measured here.
        finish(read(QStringLiteral("/accounts/chart")));
        bare.open(path);
        Books::lines(bare);
        cash = asInt(bare.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
        bank = asInt(bare.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1002'")));
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    void place(QWidget* page) {
        window->layout()->addWidget(page);
        page->show();
    }
    std::unique_ptr<AppDb> db;
    Db bare;
    qint64 cash = 0;
    qint64 bank = 0;
    std::unique_ptr<QWidget> window;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

bool settled(MoneyLedgerScreen* page, qint64 id) {
    return page->view()->hasData() && !page->view()->loading() && page->ledger() && page->ledger()->accountId() == id &&
           page->ledger()->view()->hasData() && !page->ledger()->view()->loading();
}

void cpuCounter(benchmark::State& state, qint64 cpuNs) {
    state.counters["ui_cpu_ms"] = benchmark::Counter(double(cpuNs) / 1e6, benchmark::Counter::kAvgIterations);
}

// ---- the engine's own reads

void BM_ChartRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Books::chart(db));
}
BENCHMARK(BM_ChartRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CashLedgerRead(benchmark::State& state) {
    Db& db = shop().bare;
    size_t n = 0;
    for (auto _ : state) n = Books::ledger(db, shop().cash, {})["lines"].size();
    state.counters["lines"] = double(n);
}
BENCHMARK(BM_CashLedgerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BankLedgerRead(benchmark::State& state) {
    Db& db = shop().bare;
    size_t n = 0;
    for (auto _ : state) n = Books::ledger(db, shop().bank, {})["lines"].size();
    state.counters["lines"] = double(n);
}
BENCHMARK(BM_BankLedgerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read a card tap waits for: cash and bank in turn, as the taps go. The answer is let go outside
// the measure, as the page lets the one before go after its frame.
void BM_TapLedgerRead(benchmark::State& state) {
    Db& db = shop().bare;
    bool toBank = true;
    for (auto _ : state) {
        Json answer = Books::ledger(db, toBank ? shop().bank : shop().cash, {});
        toBank = !toBank;
        state.PauseTiming();
        answer = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TapLedgerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

Books::VoucherQuery expenses(const QString& q) {
    Books::VoucherQuery v{.kind = QStringLiteral("expense"), .q = q};
    v.limit = 50;
    v.offset = 0;
    v.paged = true;
    return v;
}

void BM_ExpensesRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Books::vouchers(db, expenses({})));
}
BENCHMARK(BM_ExpensesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpensesSearchRead(benchmark::State& state) {
    Db& db = shop().bare;
    for (auto _ : state) benchmark::DoNotOptimize(Books::vouchers(db, expenses(QStringLiteral("note 123"))));
}
BENCHMARK(BM_ExpensesSearchRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the page

void BM_PageToFirstStatementPage(benchmark::State& state) {
    Shop& s = shop();
    qint64 cpu = 0;
    size_t lines = 0;
    for (auto _ : state) {
        const qint64 before = bench::threadCpuNs();
        auto* page = new MoneyLedgerScreen(QStringLiteral("Cash / Bank"));
        s.place(page);
        until([&] { return settled(page, s.cash); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
        lines = page->ledger()->lines().size();
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
    cpuCounter(state, cpu);
}
BENCHMARK(BM_PageToFirstStatementPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatementPageStep(benchmark::State& state) {
    Shop& s = shop();
    auto* page = new MoneyLedgerScreen(QStringLiteral("Cash / Bank"));
    s.place(page);
    until([&] { return settled(page, s.cash); });
    bench::paintFrame(s.window.get());
    qint64 cpu = 0;
    int at = 0;
    for (auto _ : state) {
        const qint64 before = bench::threadCpuNs();
        at = at == 1 ? 0 : 1;
        page->ledger()->pager()->ctrl()->go(at);
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
    }
    cpuCounter(state, cpu);
    delete page;
}
BENCHMARK(BM_StatementPageStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardTap(benchmark::State& state) {
    Shop& s = shop();
    auto* page = new MoneyLedgerScreen(QStringLiteral("Cash / Bank"));
    s.place(page);
    until([&] { return settled(page, s.cash); });
    bench::paintFrame(s.window.get());
    qint64 cpu = 0;
    bool toBank = true;
    for (auto _ : state) {
        const qint64 before = bench::threadCpuNs();
        const qint64 id = toBank ? s.bank : s.cash;
        toBank = !toBank;
        page->choose(id);
        until([&] { return settled(page, id); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
        // The answer before is let go on a pool thread after the frame; taps are seconds apart, so
        // the next one starts once that is over, as the read alone does.
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    cpuCounter(state, cpu);
    delete page;
}
BENCHMARK(BM_CardTap)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the expenses view

bool listed(ExpensesView* view) { return view->list()->view()->result() && !view->list()->view()->loading(); }

void BM_ExpensesFirstPage(benchmark::State& state) {
    Shop& s = shop();
    qint64 cpu = 0;
    for (auto _ : state) {
        const qint64 before = bench::threadCpuNs();
        auto* view = new ExpensesView;
        s.place(view);
        until([&] { return listed(view); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    cpuCounter(state, cpu);
}
BENCHMARK(BM_ExpensesFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpensesSearchKeystroke(benchmark::State& state) {
    Shop& s = shop();
    auto* view = new ExpensesView;
    s.place(view);
    until([&] { return listed(view); });
    bench::paintFrame(s.window.get());
    qint64 cpu = 0;
    bool alt = false;
    for (auto _ : state) {
        const qint64 before = bench::threadCpuNs();
        view->setQuery(alt ? QStringLiteral("note 12") : QStringLiteral("note 123"));
        alt = !alt;
        until([&] { return listed(view); });
        bench::paintFrame(s.window.get());
        cpu += bench::threadCpuNs() - before;
    }
    cpuCounter(state, cpu);
    delete view;
}
BENCHMARK(BM_ExpensesSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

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
