// The user manual (offscreen, owner, every section listed): the page to its first paint at 1280x800
// and 600x900, one search keystroke reported and painted, and a switch of the shown section on the
// wide layout. Goal: the first paint within 100 ms, each step within one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "core/detached_task.h"
#include "data/app_db.h"
#include "data/store.h"
#include "screens/help/manual_screen.h"

using namespace kasro;

namespace {

// Runs a fresh event loop for about 1 ms at a time until done returns true, so event-driven work
// such as coroutine resumptions gets processed. It never returns if done stays false.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void paintOnce(QWidget* w) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->grab());
}

// Sets up an in-memory database registered with Repo, offline shop settings and an owner account.
// It then shows an empty holder of the given size, painted once, so the first timed iteration does
// not pay for the window's first layout.
struct Owner {
    explicit Owner(QSize size) {
        db = std::make_unique<AppDb>(QStringLiteral(":memory:"));
        Repo::useDb(db.get());
        Session::Settings map;
        map.insert(QStringLiteral("shop_mode"), QStringLiteral("offline"));
        map.insert(QStringLiteral("shop_name"), QStringLiteral("Bench Store"));
        Session::instance()._adopt(map);
        Json account = Json::object();
        account["user"] = Json{{"role", "owner"}, {"name", "Ali"}};
        account["branch"] = Json::object();
        bool kept = false;
        // kept becomes true only after _keepAccount completes. spinUntil waits for that, so the
        // local flag outlives the coroutine and the account is stored before any screen is built.
        startDetached([](Json a, bool* k) -> QCoro::Task<> {
            auto keep = Session::instance()._keepAccount(a);
            co_await std::move(keep);
            *k = true;
        }(account, &kept));
        spinUntil([&kept] { return kept; });
        holder = std::make_unique<QWidget>();
        box = new QVBoxLayout(holder.get());
        box->setContentsMargins(0, 0, 0, 0);
        holder->resize(size);
        holder->show();
        paintOnce(holder.get());
    }
    ~Owner() {
        // The holder and any page in it go before Repo stops pointing at the database.
        holder.reset();
        Repo::useDb(nullptr);
    }
    std::unique_ptr<AppDb> db;
    std::unique_ptr<QWidget> holder;
    QVBoxLayout* box = nullptr;
};

void BM_ManualFirstPaint(benchmark::State& state) {
    // Arg(1) runs at 1280x800, Arg(0) at 600x900.
    Owner owner(state.range(0) ? QSize(1280, 800) : QSize(600, 900));
    for (auto _ : state) {
        auto* page = new ManualScreen;
        owner.box->addWidget(page);
        paintOnce(owner.holder.get());
        // Deleting the page and flushing events happen outside the timing, so each iteration
        // starts with an empty holder.
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManualFirstPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke: the search reports its text and the page is painted with what is left.
void BM_ManualSearchKeystroke(benchmark::State& state) {
    Owner owner(state.range(0) ? QSize(1280, 800) : QSize(600, 900));
    auto* page = new ManualScreen;
    owner.box->addWidget(page);
    paintOnce(owner.holder.get());
    // Types "print" one letter at a time and then clears the search. The index is taken modulo 6,
    // so the seventh iteration is "p" again.
    const QStringList typed{QStringLiteral("p"),    QStringLiteral("pr"),    QStringLiteral("pri"),
                            QStringLiteral("prin"), QStringLiteral("print"), QString()};
    int i = 0;
    for (auto _ : state) {
        page->setQuery(typed[i++ % typed.size()]);
        paintOnce(owner.holder.get());
    }
}
BENCHMARK(BM_ManualSearchKeystroke)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManualSectionSwitch(benchmark::State& state) {
    Owner owner(QSize(1280, 800));
    auto* page = new ManualScreen;
    owner.box->addWidget(page);
    paintOnce(owner.holder.get());
    int i = 0;
    for (auto _ : state) {
        // Cycles through index i % 24 of manualSections(), so the 25th iteration returns to the
        // first section.
        page->select(manualSections()[size_t(i++ % 24)].key);
        paintOnce(owner.holder.get());
    }
}
BENCHMARK(BM_ManualSectionSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
