// The Branches page against the local service (offscreen, Release): a chain of a main shop and 19
// branches of 100,000 sales each. GET /branches alone; the page from the arrival of its answer to
// its first complete paint; and a window resize that takes the list across 1,100 pixels (two
// cards a row to three and back) until painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/db.h"
#include "screens/settings/branches_screen.h"

using namespace kasro;

namespace {

// The main shop counts as one of kShops: Chain adds kShops - 1 branches, BM_BranchesGet expects
// that many in the list and the page expects kShops cards.
const int kShops = kasro::bench::sized(20);
// Sales written straight into each shop file, main and branches alike.
const int kSales = kasro::bench::sized(100000);

using bench::paintFrame;
using bench::spinUntil;

// Drives a coroutine to completion from plain code. A detached wrapper stores the result or the
// exception in this frame's locals and sets done, while spinUntil runs the event loop. The locals
// outlive the wrapper because this function cannot return before done is set; a failure is
// rethrown here.
template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr failure;
    bool done = false;
    // The task and pointers reach the wrapper as parameters, not captures: parameters live in the
    // coroutine frame, while the lambda object is a temporary that ends with this full expression.
    startDetached(
        [](QCoro::Task<T> t, std::optional<T>* out, std::exception_ptr* failure, bool* done) -> QCoro::Task<> {
            // Catching keeps an exception from leaving the detached coroutine; done is set on both
            // paths, so the spin also ends on failure.
            try {
                *out = co_await std::move(t);
            } catch (...) {
                *failure = std::current_exception();
            }
            *done = true;
        }(std::move(task), &out, &failure, &done));
    spinUntil([&done] { return done; });
    if (failure) std::rethrow_exception(failure);
    return *out;
}

// The service program on an ephemeral port over a folder of its own.
struct Service {
    // Holds only the data folder; start makes the process.
    explicit Service(QString folder) : dir(std::move(folder)) {}
    // stop returns at once when no process runs, so this does nothing after an explicit stop.
    ~Service() { stop(); }
    // A fresh QProcess per start lets Chain stop the service and start it again. Port 0 lets the
    // service choose a free port and announce it on standard output. Output is read until a
    // newline arrives or 10 s pass without data, and the port from that line becomes the ApiClient
    // base URL, set again on every start because the port can change.
    void start() {
        proc = std::make_unique<QProcess>();
        proc->setProgram(QStringLiteral(KASRO_SERVICE_FILE));
        proc->setArguments({QStringLiteral("--data"), dir, QStringLiteral("--port"), QStringLiteral("0")});
        proc->start();
        proc->waitForStarted(5000);
        QByteArray out;
        while (!out.contains('\n') && proc->waitForReadyRead(10000)) out += proc->readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("listening on port (\\d+)")).match(QString::fromUtf8(out));
        ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(m.captured(1)));
    }
    // Asks the process to end, kills it if it has not ended after 5 s, then waits for the kill;
    // clearing proc makes a second stop a no-op.
    void stop() {
        if (!proc) return;
        proc->terminate();
        if (!proc->waitForFinished(5000)) proc->kill();
        proc->waitForFinished(5000);
        proc.reset();
    }
    // Returns the last six-digit code the log shows for this address, so a newer code wins over an
    // older one, or an empty string when none matches; the address is escaped so that its dots
    // match only dots.
    QString code(const QString& email) const {
        QFile f(QDir(dir).filePath(QStringLiteral("service.log")));
        f.open(QIODevice::ReadOnly);
        const QRegularExpression re(QStringLiteral("e-mail to ") + QRegularExpression::escape(email) +
                                    QStringLiteral(": .* code is (\\d{6})"));
        QString found;
        auto it = re.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext()) found = it.next().captured(1);
        return found;
    }
    QString dir;
    std::unique_ptr<QProcess> proc;
};

// The chain, made once for the whole run.
struct Chain {
    // Steps in order: start the service, have a signup code written to its log, sign up with that
    // code, then add the branches. Each step awaits its answer first, since the code must be in
    // the log before code() reads it.
    Chain() : service(folder.path()) {
        service.start();
        ApiClient& api = ApiClient::instance();
        const QString email = QStringLiteral("owner@chain.pk");
        await(api.remotePost(QStringLiteral("/auth/email-code"), Json{{"email", email}, {"purpose", "signup"}}));
        const Json answer =
            await(api.remotePost(QStringLiteral("/auth/signup"), Json{{"shop_name", "Bilal Store"},
                                                                      {"owner_name", "Ali Raza"},
                                                                      {"phone", "0300 1234567"},
                                                                      {"email", email},
                                                                      {"password", "secret-pass"},
                                                                      {"mode", "online"},
                                                                      {"email_code", service.code(email)},
                                                                      {"client", "mobile"},
                                                                      {"device", "Windows bench"}}));
        // The signup answer's token authorises the branch requests below and the benches' later
        // requests.
        api.token = asStr(answer.value("token", Json()));
        // b starts at 1, so kShops - 1 branches are added beside the signed-up shop.
        for (int b = 1; b < kShops; ++b)
            await(api.remotePost(QStringLiteral("/branches"),
                                 Json{{"name", QStringLiteral("Branch %1").arg(b)},
                                      {"address", QStringLiteral("Street %1, Lahore").arg(b)},
                                      {"phone", ""},
                                      {"phone2", ""},
                                      {"copy_products", false}}));
        // The sales go straight into the shop files while the service is down.
        service.stop();
        // Today at 08:00, so the sales are dated back from the day the bench runs.
        const QString morning = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 08:00:00");
        // Every shop-*.db under shops, the main shop's and each branch's, gets kSales sales.
        for (const QString& name :
             QDir(folder.filePath(QStringLiteral("shops"))).entryList({QStringLiteral("shop-*.db")}, QDir::Files)) {
            Db db;
            db.open(folder.filePath(QStringLiteral("shops/") + name));
            db.exec(QStringLiteral("UPDATE sync_flag SET applying = 1"));
            db.transaction([&] {
                // Sale i is dated i % 400 days before this morning plus i % 600 minutes: i = 401
                // lands at 14:41 the day before. created_at keeps 08:00 of that day, and each sale
                // totals and pays 60.
                db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                      "INSERT INTO sales(uid, no, date, subtotal, discount, tax, total, paid, "
                                      "created_at, dirty) SELECT printf('s%015x', i), i, "
                                      "datetime(?, '-' || (i % 400) || ' days', '+' || (i % 600) || ' minutes'), "
                                      "60, 0, 0, 60, 60, datetime(?, '-' || (i % 400) || ' days'), 0 FROM n"),
                       Json::array({kSales, morning, morning}));
            });
            db.exec(QStringLiteral("UPDATE sync_flag SET applying = 0"));
        }
        // Started again over the filled files; start sets the base URL for the new port.
        service.start();
        // The service opens each shop's file on its first request after a start: the benches
        // measure the answers that follow.
        cold = QElapsedTimer();
        // The first answer after the restart is timed once here and reported by BM_BranchesGet as
        // a counter, so its loop times only the answers after it.
        cold.start();
        await(ApiClient::instance().remoteGet(QStringLiteral("/branches")));
        coldMs = cold.elapsed();
    }
    QElapsedTimer cold;
    qint64 coldMs = 0;
    // Declared before service: members are built in declaration order, and service's constructor
    // reads folder.path(), so moving folder below service would hand it an unbuilt directory.
    QTemporaryDir folder;
    Service service;
};

// Built on the first call, so whichever bench runs first pays for the setup, always before its
// timed loop.
Chain& chain() {
    static Chain c;
    return c;
}

// Puts content in a margin-free window, so it gets the window's full width at 800 pixels high; the
// layout reparents content to the window, which deletes it when the returned pointer goes.
std::unique_ptr<QWidget> window(QWidget* content, int width) {
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(width, 800);
    w->show();
    return w;
}

// Gives the session online shop mode and the Rs currency before any page is made.
void useOwner() {
    Session::Settings map;
    map.insert(QStringLiteral("shop_mode"), QStringLiteral("online"));
    map.insert(QStringLiteral("currency"), QStringLiteral("Rs"));
    Session::instance()._adopt(map);
}

void BM_BranchesGet(benchmark::State& state) {
    // The one cold request from Chain, the same figure for every run of this bench.
    state.counters["first_after_start_ms"] = double(chain().coldMs);
    for (auto _ : state) {
        const Json answer = await(ApiClient::instance().remoteGet(QStringLiteral("/branches")));
        // Fails the run when the answer lists a different number of branches than Chain added.
        if (asList(answer.value("branches", Json())).size() != size_t(kShops - 1))
            state.SkipWithError("branches missing");
    }
}
// Real time, since the work happens in the service process and the event loop, not on this
// thread's CPU alone.
BENCHMARK(BM_BranchesGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the moment the page holds its answer to its first complete paint.
void BM_BranchesPageFromAnswerToPaint(benchmark::State& state) {
    chain();
    useOwner();
    for (auto _ : state) {
        // A new page each iteration; window() hands it to w, which deletes it when the iteration
        // ends.
        auto* page = new BranchesScreen;
        QElapsedTimer clock;
        // Starts the clock at the first state change that finds data, the moment the answer is
        // held; the isValid test keeps later changes from restarting it. It is connected before
        // window() shows the page.
        QObject::connect(page->view(), &AsyncViewBase::stateChanged, page, [&clock, page] {
            if (page->view()->hasData() && !clock.isValid()) clock.start();
        });
        auto w = window(page, 1280);
        spinUntil([page] { return page->view()->hasData() && !page->view()->loading(); });
        paintFrame(w.get());
        // Manual time: only answer to paint counts, not the request before it.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // One card per shop, the main one included.
        if (page->cards().size() != kShops) state.SkipWithError("cards missing");
    }
}
BENCHMARK(BM_BranchesPageFromAnswerToPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

// One resize of the window that moves the list across 1,100 pixels, then the paint.
void BM_BranchesResizeAcross1100(benchmark::State& state) {
    chain();
    useOwner();
    // One page for all iterations, loaded before timing; processEvents lets the pending layout
    // finish so the widths read below are final.
    auto* page = new BranchesScreen;
    auto w = window(page, 1280);
    spinUntil([page] { return page->view()->hasData() && !page->view()->loading(); });
    QApplication::processEvents();
    // The window widths that give the list 1,099 and 1,100 pixels.
    const int edge = w->width() - page->grid()->width();
    const int widths[2] = {1099 + edge, 1100 + edge};
    // at flips before each resize, so the first step goes to 1,100 pixels and the steps alternate
    // from then on.
    int at = 0;
    qint64 queued = 0;
    qint64 cpu = 0;
    for (auto _ : state) {
        at ^= 1;
        // Per-thread counters read around the resize and the paint only.
        const qint64 queuedBefore = bench::threadQueuedNs();
        const qint64 cpuBefore = bench::threadCpuNs();
        w->resize(widths[at], 800);
        if (!paintFrame(w.get())) {
            state.SkipWithError("the resize painted nothing");
            break;
        }
        queued += bench::threadQueuedNs() - queuedBefore;
        cpu += bench::threadCpuNs() - cpuBefore;
        // At 1,100 pixels the list must show three columns and at 1,099 two; anything else ends
        // the run with the measured widths.
        if (page->grid()->columns() != (at ? 3 : 2)) {
            const std::string why = "columns did not follow the width: window " + std::to_string(w->width()) +
                                    ", list " + std::to_string(page->grid()->width()) + ", columns " +
                                    std::to_string(page->grid()->columns());
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // Per step: the UI thread's own CPU, and the time it waited for a core (part of the wall time).
    state.counters["cpu_ms"] = benchmark::Counter(double(cpu) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["core_wait_ms"] = benchmark::Counter(double(queued) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BranchesResizeAcross1100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is already chosen, so the benches run without a display; the
    // QApplication must exist before any widget or event loop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    ApiClient::instance().token.reset();
    return 0;
}
