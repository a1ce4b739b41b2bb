// The accounts page's overview, statements and loans over the long-books shop at a fifth of its size
// (about 200,000 book lines) with 2,000 loan people, offscreen at 1280x800, through the local router as
// the app runs them, each beside the engine's own reads of the same answers on this thread:
// - F9: the overview from the page's making to its first painted frame (summary, check, loans);
// - each statement (profit and loss, balance sheet, trial balance) to its first paint, and a change of
//   its as-at day (the profit and loss: of its period);
// - the loans section with 2,000 people to its first paint.
// "Cold" steps follow a real write (one expense voucher saved, or the last one deleted, through the
// connection that reads next) and a store change, so the books bring their lines up to date ("updates"
// and "full" count how often they did, and how often they derived them all); "warm" ones read the
// cache. The screens' counters: the UI thread's CPU time and its wait for a core, per step.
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
#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/loans_view.h"
#include "screens/accounts/overview_view.h"
#include "screens/accounts/statements_view.h"
#include "widgets/async_view.h"
#include "widgets/day_range.h"

using namespace kasro;

namespace {

const QString kFile = QStringLiteral("kasro_accounts_screens_bench.db");
const int kLoanPeople = kasro::bench::sized(2000);

test::BooksShopSize size() { return test::BooksShopSize::scaled(0.2); }

// Loans with 2,000 people as the loan form's route writes them: taken loans credit Loans Taken and
// debit Cash in Hand, given ones debit Loans Given and credit Cash in Hand; the payments back go the
// other way. Even people lent to the shop, odd ones borrowed from it; every fourth paid half back and
// every tenth all of it, so both open and settled people are listed.
void insertLoans(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?), "
                   "a(cash, taken, given) AS (SELECT (SELECT id FROM acc_accounts WHERE code = '1001'), "
                   " (SELECT id FROM acc_accounts WHERE code = '2003'), "
                   " (SELECT id FROM acc_accounts WHERE code = '1005')), "
                   "v(kind, no, date, amount, party) AS ("
                   " SELECT CASE WHEN i % 2 = 0 THEN 'loan_taken' ELSE 'loan_given' END, i, "
                   "  date('2021-07-01', '+' || (i % 600) || ' days'), 1000 + (i % 50) * 100, 'Person ' || i FROM n "
                   " UNION ALL SELECT CASE WHEN i % 2 = 0 THEN 'loan_repay' ELSE 'loan_back' END, i, "
                   "  date('2021-07-01', '+' || (i % 600 + 30) || ' days'), "
                   "  CASE WHEN i % 10 = 0 THEN 1000 + (i % 50) * 100 ELSE (1000 + (i % 50) * 100) / 2 END, "
                   "  'Person ' || i FROM n WHERE i % 4 = 0 OR i % 10 = 0) "
                   "INSERT INTO acc_vouchers(kind, no, date, debit_account_id, credit_account_id, amount, note, "
                   "party, staff, created_at, updated_at, deleted, uploaded) "
                   "SELECT kind, no, date, "
                   " CASE kind WHEN 'loan_taken' THEN a.cash WHEN 'loan_back' THEN a.cash "
                   "  WHEN 'loan_given' THEN a.given ELSE a.taken END, "
                   " CASE kind WHEN 'loan_taken' THEN a.taken WHEN 'loan_back' THEN a.given ELSE a.cash END, "
                   " amount, '', party, 'Bench', date || ' 10:00:00', date || ' 10:00:00', 0, 0 FROM v, a"),
               Json::array({kLoanPeople}));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

std::unique_ptr<Db> openShop() {
    const test::BooksShopSize s = size();
    auto d = test::openBenchShop(
        QDir::tempPath() + QLatin1Char('/') + kFile,
        [s](Db& file) {
            return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sales"))) == s.sales &&
                   asInt(file.scalar(QStringLiteral("SELECT COUNT(DISTINCT party) FROM acc_vouchers WHERE kind IN "
                                                    "('loan_taken', 'loan_given')"))) == kLoanPeople;
        },
        {},
        [s](Db& file) {
            test::generateBooksShop(file, s);
            insertLoans(file);
            // The measured steps pay expenses out of Cash in Hand, which a tiny shop's loans can leave
            // short: the till opens with enough for them.
            file.run(
                QStringLiteral("UPDATE acc_accounts SET opening_balance = opening_balance + 1000000 "
                               "WHERE code = '1001'"));
        });
    Books::lines(*d);
    return d;
}

using bench::until;

using bench::finish;

// The shop behind the router, signed in as the owner; `bare` reads the same file on this thread.
struct Shop {
    Shop() {
        std::unique_ptr<Db> made = openShop();
        cash = asInt(made->scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
        expense = asInt(made->scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '4003'")));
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
        if (content) box->addWidget(content);
    }
    std::unique_ptr<AppDb> db;
    Db bare;
    qint64 cash = 0;
    qint64 expense = 0;
    qint64 written = 0;  // the bench's own voucher while it stands
    std::unique_ptr<QWidget> window;
    QVBoxLayout* box = nullptr;
    QWidget* shown = nullptr;
};

Shop& shop() {
    // Never destroyed: the database worker must not stop after the application has gone.
    static Shop* s = new Shop;
    return *s;
}

Json expenseBody(const Shop& s) {
    Json body = Json::object();
    body["kind"] = "expense";
    body["amount"] = 10;
    body["debit_account_id"] = s.expense;
    body["credit_account_id"] = s.cash;
    body["note"] = "bench";
    return body;
}

QCoro::Task<> saveOnWorker(Json body, qint64* id) {
    const Json answer = co_await Repo::job(&Books::saveVoucher, body, std::optional<qint64>(), QStringLiteral("Bench"));
    *id = asInt(answer["id"]);
}

QCoro::Task<> deleteOnWorker(qint64 id) { co_await Repo::job(&Books::deleteVoucher, id); }

enum class Writer { worker, bare };

// A real write (an expense voucher of 10 saved, or the last one deleted) and the store's change, with
// the screen taken out first so that no shown view reloads on the way; the queued change notices are
// delivered before the step begins. The books follow a connection's own writes document by document,
// so the write goes through the connection that reads next: the store's worker for the screens, `bare`
// for the engine's reads.
void storeChanged(Shop& s, Writer writer = Writer::worker) {
    s.place(nullptr);
    const bool worker = writer == Writer::worker;
    if (s.written) {
        if (worker)
            finish(deleteOnWorker(s.written));
        else
            Books::deleteVoucher(s.bare, s.written);
        s.written = 0;
    } else if (worker) {
        finish(saveOnWorker(expenseBody(s), &s.written));
    } else {
        s.written = asInt(Books::saveVoucher(s.bare, expenseBody(s), std::nullopt, QStringLiteral("Bench"))["id"]);
    }
    Repo::notifyChanged();
    QApplication::processEvents();
}

QCoro::Task<> chartOnWorker() {
    auto reading = Repo::job(&Books::chart);
    benchmark::DoNotOptimize(co_await reading);
}

// Before a cold run: the cached lines made by the connection that reads in it, so that its first step
// brings them up to date as the others do rather than deriving them all.
void primeFor(Shop& s, Writer writer) {
    storeChanged(s, writer);
    if (writer == Writer::bare)
        Books::lines(s.bare);
    else
        finish(chartOnWorker());
}

// How often the measured steps brought the book lines up to date, and how often they derived them all.
struct Derivations {
    qint64 updates = 0;
    qint64 full = 0;
    qint64 updatesAt = 0;
    qint64 fullAt = 0;
    void start() {
        updatesAt = Books::buildCount();
        fullAt = Books::fullBuildCount();
    }
    void stop() {
        updates += Books::buildCount() - updatesAt;
        full += Books::fullBuildCount() - fullAt;
    }
    void report(benchmark::State& state) const {
        state.counters["updates"] = benchmark::Counter(double(updates), benchmark::Counter::kAvgIterations);
        state.counters["full"] = benchmark::Counter(double(full), benchmark::Counter::kAvgIterations);
    }
};

DateRangeChoice allTime() { return DateRangeChoice::standard().value(3); }

std::optional<QString> ymdOrNone(const QString& ymd) {
    if (ymd.isEmpty()) return std::nullopt;
    return ymd;
}

// Counts the UI thread's CPU time of every measured step, and the time it waited for a core, reported
// per iteration (a step less that wait is what it takes on a machine with a free core).
struct CpuMeter {
    qint64 total = 0;
    qint64 queued = 0;
    qint64 at = 0;
    qint64 queuedAt = 0;
    void start() {
        at = bench::threadCpuNs();
        queuedAt = bench::threadQueuedNs();
    }
    void stop() {
        total += bench::threadCpuNs() - at;
        queued += bench::threadQueuedNs() - queuedAt;
    }
    void report(benchmark::State& state) const {
        state.counters["ui_cpu_ms"] = benchmark::Counter(double(total) / 1e6, benchmark::Counter::kAvgIterations);
        state.counters["ui_queued_ms"] = benchmark::Counter(double(queued) / 1e6, benchmark::Counter::kAvgIterations);
    }
};

template <class V>
bool loaded(V* v) {
    return v && v->live() && v->live()->hasData() && !v->live()->loading();
}

// ---- the overview (F9)

// What the overview's load asks, read directly: the summary, the books check, and the loan totals when
// the summary lacks them.
void overviewReads(Db& db) {
    const DateRangeChoice range = allTime();
    const Json s = Books::summary(db, ymdOrNone(range.fromYmd()), ymdOrNone(range.toYmd()));
    benchmark::DoNotOptimize(Books::check(db));
    if (!s.contains("loans_taken") || !s.contains("loans_given"))
        benchmark::DoNotOptimize(Books::loans(db, std::nullopt, std::nullopt));
}

void overviewEngine(benchmark::State& state, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::bare);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            storeChanged(s, Writer::bare);
            state.ResumeTiming();
        }
        made.start();
        overviewReads(s.bare);
        made.stop();
    }
    made.report(state);
}
void BM_OverviewEngine_Cold(benchmark::State& state) { overviewEngine(state, true); }
void BM_OverviewEngine_Warm(benchmark::State& state) { overviewEngine(state, false); }

// The same three requests through the router and the store's worker, with no screen.
QCoro::Task<> overviewLoad() {
    auto loading = _OverviewView::_load(allTime());
    benchmark::DoNotOptimize(co_await loading);
}

void overviewRequests(benchmark::State& state, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::worker);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            storeChanged(s);
            state.ResumeTiming();
        }
        made.start();
        finish(overviewLoad());
        made.stop();
    }
    made.report(state);
}
void BM_OverviewRequests_Cold(benchmark::State& state) { overviewRequests(state, true); }
void BM_OverviewRequests_Warm(benchmark::State& state) { overviewRequests(state, false); }

void overviewFirstPaint(benchmark::State& state, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::worker);
    CpuMeter cpu;
    double loadMs = 0;
    for (auto _ : state) {
        // The last page goes before the step: its teardown is not the new page's work.
        state.PauseTiming();
        if (cold)
            storeChanged(s);
        else
            s.place(nullptr);
        state.ResumeTiming();
        cpu.start();
        made.start();
        auto* page = new AccountsScreen(QStringLiteral("overview"));
        s.place(page);
        QElapsedTimer t;
        t.start();
        until([&] { return loaded(page->overview()); });
        loadMs += t.nsecsElapsed() / 1e6;
        bench::paintFrame(s.window.get());
        made.stop();
        cpu.stop();
        state.counters["tiles"] = double(page->overview()->tiles().size());
        state.counters["loads"] = double(page->overview()->live()->generation());
    }
    cpu.report(state);
    made.report(state);
    state.counters["until_loaded_ms"] = benchmark::Counter(loadMs, benchmark::Counter::kAvgIterations);
}
void BM_OverviewFirstPaint_Cold(benchmark::State& state) { overviewFirstPaint(state, true); }
void BM_OverviewFirstPaint_Warm(benchmark::State& state) { overviewFirstPaint(state, false); }

// ---- the statements

const QDate kAsAt[2] = {QDate(2022, 1, 31), QDate(2024, 5, 31)};

// The statement of `tab` read directly; `turn` picks the as-at day, or for the profit and loss the
// period (all time, or the month to the fixed day).
Json statementRead(Db& db, const QString& tab, int turn) {
    if (tab == QLatin1String("pl")) {
        const DateRangeChoice range = DateRangeChoice::standard().value(turn ? 2 : 3);
        return Books::profitLoss(db, ymdOrNone(range.fromYmd()), ymdOrNone(range.toYmd()));
    }
    const QString day = kAsAt[turn].toString(Qt::ISODate);
    return tab == QLatin1String("bs") ? Books::balanceSheet(db, day) : Books::trialBalance(db, day);
}

void statementEngine(benchmark::State& state, const QString& tab, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::bare);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            storeChanged(s, Writer::bare);
            state.ResumeTiming();
        }
        made.start();
        // The page opens on today's as-at day and on all time.
        if (tab == QLatin1String("pl"))
            benchmark::DoNotOptimize(Books::profitLoss(s.bare, std::nullopt, std::nullopt));
        else if (tab == QLatin1String("bs"))
            benchmark::DoNotOptimize(Books::balanceSheet(s.bare, Repo::todayKey()));
        else
            benchmark::DoNotOptimize(Books::trialBalance(s.bare, Repo::todayKey()));
        made.stop();
    }
    made.report(state);
}

_StatementsView* statements(AccountsScreen* page) { return qobject_cast<_StatementsView*>(page->view()); }

void statementFirstPaint(benchmark::State& state, const QString& tab, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::worker);
    CpuMeter cpu;
    for (auto _ : state) {
        // The last page goes before the step: its teardown is not the new page's work.
        state.PauseTiming();
        if (cold)
            storeChanged(s);
        else
            s.place(nullptr);
        state.ResumeTiming();
        cpu.start();
        made.start();
        auto* page = new AccountsScreen(QStringLiteral("statements"), tab);
        s.place(page);
        until([&] { return loaded(statements(page)); });
        bench::paintFrame(s.window.get());
        made.stop();
        cpu.stop();
    }
    cpu.report(state);
    made.report(state);
}

void statementStepEngine(benchmark::State& state, const QString& tab) {
    Shop& s = shop();
    int turn = 0;
    for (auto _ : state) {
        turn = 1 - turn;
        benchmark::DoNotOptimize(statementRead(s.bare, tab, turn));
    }
}

// A change of the as-at day (the profit and loss: of its period), to the new statement's first paint.
void statementStep(benchmark::State& state, const QString& tab) {
    Shop& s = shop();
    auto* page = new AccountsScreen(QStringLiteral("statements"), tab);
    s.place(page);
    _StatementsView* v = statements(page);
    until([&] { return loaded(v); });
    bench::paintFrame(s.window.get());
    const QList<DateRangeChoice> ranges = DateRangeChoice::standard();
    CpuMeter cpu;
    int turn = 0;
    for (auto _ : state) {
        turn = 1 - turn;
        cpu.start();
        if (tab == QLatin1String("pl"))
            v->setRange(ranges.value(turn ? 2 : 3));
        else
            v->setAsAt(kAsAt[turn]);
        until([&] { return loaded(v); });
        bench::paintFrame(s.window.get());
        cpu.stop();
    }
    cpu.report(state);
}

#define STATEMENT_BENCHES(Name, tab)                                                                     \
    void BM_##Name##Engine_Cold(benchmark::State& state) { statementEngine(state, tab, true); }          \
    void BM_##Name##FirstPaint_Cold(benchmark::State& state) { statementFirstPaint(state, tab, true); }  \
    void BM_##Name##Engine_Warm(benchmark::State& state) { statementEngine(state, tab, false); }         \
    void BM_##Name##FirstPaint_Warm(benchmark::State& state) { statementFirstPaint(state, tab, false); } \
    void BM_##Name##StepEngine(benchmark::State& state) { statementStepEngine(state, tab); }             \
    void BM_##Name##Step(benchmark::State& state) { statementStep(state, tab); }                         \
    BENCHMARK(BM_##Name##Engine_Cold)->Unit(benchmark::kMillisecond)->Iterations(10);                    \
    BENCHMARK(BM_##Name##FirstPaint_Cold)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime(); \
    BENCHMARK(BM_##Name##Engine_Warm)->Unit(benchmark::kMillisecond);                                    \
    BENCHMARK(BM_##Name##FirstPaint_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();                 \
    BENCHMARK(BM_##Name##StepEngine)->Unit(benchmark::kMillisecond);                                     \
    BENCHMARK(BM_##Name##Step)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the loans

void loansEngine(benchmark::State& state, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::bare);
    size_t people = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            storeChanged(s, Writer::bare);
            state.ResumeTiming();
        }
        made.start();
        const Json l = Books::loans(s.bare, std::nullopt, std::nullopt);
        made.stop();
        people = l["people"].size();
    }
    made.report(state);
    state.counters["people"] = double(people);
}
void BM_LoansEngine_Cold(benchmark::State& state) { loansEngine(state, true); }
void BM_LoansEngine_Warm(benchmark::State& state) { loansEngine(state, false); }

void loansFirstPaint(benchmark::State& state, bool cold) {
    Shop& s = shop();
    Derivations made;
    if (cold) primeFor(s, Writer::worker);
    CpuMeter cpu;
    for (auto _ : state) {
        // The last page goes before the step: its teardown is not the new page's work.
        state.PauseTiming();
        if (cold)
            storeChanged(s);
        else
            s.place(nullptr);
        state.ResumeTiming();
        cpu.start();
        made.start();
        auto* page = new AccountsScreen(QStringLiteral("loans"));
        s.place(page);
        auto* v = qobject_cast<_LoansView*>(page->view());
        until([&] { return loaded(v); });
        bench::paintFrame(s.window.get());
        made.stop();
        cpu.stop();
        state.counters["cards"] = double(v->cards().size());
        state.counters["open"] = double(v->shownCount());
    }
    cpu.report(state);
    made.report(state);
}
void BM_LoansFirstPaint_Cold(benchmark::State& state) { loansFirstPaint(state, true); }
void BM_LoansFirstPaint_Warm(benchmark::State& state) { loansFirstPaint(state, false); }

BENCHMARK(BM_OverviewEngine_Cold)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OverviewRequests_Cold)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_OverviewFirstPaint_Cold)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_OverviewEngine_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewRequests_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverviewFirstPaint_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
STATEMENT_BENCHES(ProfitLoss, QStringLiteral("pl"))
STATEMENT_BENCHES(BalanceSheet, QStringLiteral("bs"))
STATEMENT_BENCHES(TrialBalance, QStringLiteral("tb"))
BENCHMARK(BM_LoansEngine_Cold)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoansFirstPaint_Cold)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_LoansEngine_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoansFirstPaint_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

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
