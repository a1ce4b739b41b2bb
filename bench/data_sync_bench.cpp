// The Data & sync page and the installer download, offscreen at 1280x800:
// - the page on a generated shop with over a million sale lines (5,000 products, 333,334 sales of three
//   lines) to its painted counts, beside the store's count alone;
// - the longest stretch the UI thread is busy (the longest frame) while a 200 MB installer is
//   downloaded from the local service (kasro-service, its publish-update command) and hashed.
// The service program is found beside this one (../tools/service/kasro-service) or in KASRO_SERVICE_FILE.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

#include "app_state/updates.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/store.h"
#include "screens/sync/data_sync_screen.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(5000);
const int kSales = kasro::bench::sized(333334);

using bench::threadCpuNs;
using bench::threadQueuedNs;

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_data_sync_bench.db"); }

// Waits without a time limit, so it returns only once `done` holds. Each pass runs a nested event
// loop that a 1 ms timer quits, so queued calls, timers and coroutine resumptions on the UI thread
// keep running and the thread sleeps between them instead of polling.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        // Product uids are sixteen hex digits, such as '0000000000000001' for i = 1, and prices
        // and costs vary with i: i = 7 gives price 12 and cost 10.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 5 + (i % 50), 3 + (i % 30), "
                              "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        // Sale i is dated 13·i seconds after the first sale time, so at the full size the last of
        // the 333,334 sales falls about 50 days later (4,333,342 seconds).
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO sales(uid, no, date, subtotal, discount, tax, total, paid, created_at) "
                              "SELECT printf('s%015x', i), i, datetime('2024-01-01 08:00:00', '+' || (i * 13) || "
                              "' seconds'), 90, 0, 0, 90, 90, '2024-01-01 08:00:00' FROM n"),
               Json::array({kSales}));
        // The join with k = 0, 1, 2 gives each sale three lines, 1,000,002 at the full size. The
        // line uid joins 'i', k and the sale uid's hex digits, so it is unique per sale and k. The
        // product is (rowid·7 + k) mod kProducts + 1, so sale rowid 1 takes products 8, 9 and 10.
        db.run(
            QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, qty, price, cost, amount, pack_size) "
                           "SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                           "1, 30, 20, 30, 1 FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)"),
            Json::array({kProducts}));
    });
    // Gives SQLite's planner statistics on the loaded tables, so the reads below are planned as on
    // a shop of this size.
    db.exec(QStringLiteral("ANALYZE"));
}

// The shop file, made once; then opened by the store as the application opens it.
struct Shop {
    Shop() {
        // The connection that built or checked the file is closed at once, so the store opens the
        // file on its own connection.
        test::openBenchShop(
            dbPath(),
            [](Db& file) {
                // A file with at least three lines a sale is taken as it stands.
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) >= 3 * kSales;
            },
            {}, generate)
            ->close();
        store = std::make_unique<AppDb>(dbPath());
        // Every Repo job reads this store from here on. The destructor clears it before `store` is
        // destroyed, because a destructor body runs before its members are destroyed.
        Repo::useDb(store.get());
    }
    ~Shop() { Repo::useDb(nullptr); }
    std::unique_ptr<AppDb> store;
};

// Built on the first call, that is inside the first benchmark that runs, so generating the file is
// not part of any other benchmark's timing.
Shop& shop() {
    static Shop one;
    return one;
}

// The store's counts as one job, awaited on the UI thread.
Json countsNow() {
    // The coroutine lambda captures nothing and gets its outputs as parameters, which its frame
    // keeps. The locals they point to stay alive because spinUntil returns only after the
    // coroutine has set `done`.
    Json counts;
    bool done = false;
    startDetached([](Json* out, bool* flag) -> QCoro::Task<> {
        auto read = Repo::job(&Repo::counts);
        *out = co_await std::move(read);
        *flag = true;
    }(&counts, &done));
    spinUntil([&] { return done; });
    return counts;
}

void BM_CountsAlone(benchmark::State& state) {
    shop();
    countsNow();  // the file's pages in the cache, as for the page that follows
    for (auto _ : state) benchmark::DoNotOptimize(countsNow());
}
BENCHMARK(BM_CountsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration builds a new window and page. The page and layout belong to the window through Qt
// parenting, and the window is deleted as `window` goes out of scope.
void BM_PageToPaintedCounts(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        auto* page = new DataSyncScreen;
        box->addWidget(page);
        window->resize(1280, 800);
        window->show();
        // The counts arrive asynchronously; processEvents then lays out and paints them before the
        // grab.
        spinUntil([page] { return page->counts().has_value(); });
        QApplication::processEvents();
        benchmark::DoNotOptimize(window->grab());
        // Any number of count lines other than ten stops the benchmark with an error.
        if (page->countLines().size() != 10) state.SkipWithError("counts missing");
    }
}
BENCHMARK(BM_PageToPaintedCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// KASRO_SERVICE_FILE, when set and not empty, wins over the path relative to this program's
// directory.
QString serviceProgram() {
    const QString given = qEnvironmentVariable("KASRO_SERVICE_FILE");
    if (!given.isEmpty()) return given;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/service/kasro-service"));
}

void BM_InstallerDownloadLongestFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString setup = dir.filePath(QStringLiteral("setup.exe"));
    {
        QFile f(setup);
        if (!f.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the installer");
        // 200 blocks of 1 << 20 bytes make a 209,715,200-byte installer. The block scope closes
        // the file before the service reads it.
        const QByteArray block(1 << 20, 'k');
        for (int i = 0; i < 200; ++i) f.write(block);
    }
    const QString data = dir.filePath(QStringLiteral("service"));
    QProcess publish;
    publish.start(serviceProgram(),
                  {QStringLiteral("--data"), data, QStringLiteral("publish-update"), setup, QStringLiteral("--version"),
                   QStringLiteral("9.0.0"), QStringLiteral("--build"), QStringLiteral("99")});
    if (!publish.waitForFinished(120000) || publish.exitCode() != 0)
        return state.SkipWithError("kasro-service publish-update failed (build the kasro-service target)");
    QProcess server;
    // Port 0 lets the system pick a free port. Standard output is read until a newline arrives or
    // ten seconds pass with nothing, and the port is taken from the "listening on port N" line.
    server.start(serviceProgram(), {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(10000)) out += server.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("listening on port (\\d+)")).match(QString::fromUtf8(out));
    if (!m.hasMatch()) return state.SkipWithError("kasro-service did not start");
    ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(m.captured(1)));

    Updates& u = Updates::instance();
    bool started = false;
    double longest = 0;
    double longestCpu = 0;
    double longestUnqueued = 0;
    for (auto _ : state) {
        // Each iteration starts from a reset Updates. The launcher only records the file, exitApp
        // does nothing and the exit delay is zero, so a verified install neither launches anything
        // nor quits the benchmark.
        u._reset();
        QString installed;
        u.launcher = [&started, &installed](const QString& file, const QStringList&) {
            installed = file;  // removed after the measurement: a 200 MB unlink is the bench's own work
            return started = true;
        };
        u.exitApp = [](int) {};
        u.timing.exitDelay = std::chrono::milliseconds(0);
        std::optional<UpdateInfo> info;
        bool checked = false;
        // Reads the update feed first. Without an entry there is nothing to download, and the
        // benchmark stops.
        startDetached([](std::optional<UpdateInfo>* found, bool* flag) -> QCoro::Task<> {
            auto check = Updates::instance().check();
            *found = co_await std::move(check);
            *flag = true;
        }(&info, &checked));
        spinUntil([&] { return checked; });
        if (!info) return state.SkipWithError("the feed could not be read");
        // A timer that fires as often as it can: the longest gap between two firings is the longest frame.
        // The UI thread's own CPU time over the same gaps tells its work from the waits of a loaded
        // machine, where a thread that has nothing to do can still wait 10 ms or more for a core.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        qint64 lastCpu = threadCpuNs();
        qint64 cpuGap = 0;
        qint64 lastQueued = threadQueuedNs();
        qint64 unqueuedGap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const qint64 queued = threadQueuedNs();
            gap = std::max(gap, now - last);
            cpuGap = std::max(cpuGap, cpu - lastCpu);
            // The wall gap less the growth of the thread's queued time. For example, a 30 ms gap
            // during which the queued time grew by 12 ms counts as 18 ms.
            unqueuedGap = std::max(unqueuedGap, now - last - (queued - lastQueued));
            last = now;
            lastCpu = cpu;
            lastQueued = queued;
        });
        // An interval of zero fires whenever the event loop has no other work, so each gap is the
        // time the loop spent on something else.
        tick.start(0);
        started = false;
        bool done = false;
        // Errors from install are swallowed and `done` is set either way. Success is judged
        // afterwards by whether the launcher was called.
        startDetached([](UpdateInfo entry, bool* flag) -> QCoro::Task<> {
            try {
                auto install = Updates::instance().install(entry);
                co_await std::move(install);
            } catch (...) {
            }
            *flag = true;
        }(*info, &done));
        spinUntil([&] { return done; });
        tick.stop();
        // Removes the directory that holds the downloaded installer after the timer has stopped,
        // so the unlink falls outside every measured gap.
        QDir(QFileInfo(installed).absolutePath()).removeRecursively();
        if (!started) return state.SkipWithError("the installer was not verified");
        // The counters keep the largest gap over both iterations, converted from nanoseconds to
        // milliseconds.
        longest = std::max(longest, double(gap) / 1e6);
        longestCpu = std::max(longestCpu, double(cpuGap) / 1e6);
        longestUnqueued = std::max(longestUnqueued, double(unqueuedGap) / 1e6);
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_cpu_ms"] = longestCpu;
    state.counters["longest_frame_less_core_wait_ms"] = longestUnqueued;
    // Points the client back at an empty base URL and resets Updates, so the singletons hold
    // nothing from this benchmark afterwards.
    ApiClient::instance().setBaseUrl(QString());
    u._reset();
    server.terminate();
    server.waitForFinished(5000);
}
// Two iterations only, since each one downloads and hashes the full 200 MB.
BENCHMARK(BM_InstallerDownloadLongestFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// The offscreen platform is used unless QT_QPA_PLATFORM is already set. QApplication must exist
// before any widget is made, and an unrecognized argument ends the run with status 1.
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
