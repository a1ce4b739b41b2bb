// The settings page on a shop of 50,000 products (offscreen, 1280x800, in-memory store): the page to
// its first paint with the low-stock figures read, a theme tap until the page is painted again, and
// the longest pause of the UI thread while a 15 MiB picture is reduced to a logo in the background.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "data/app_db.h"
#include "data/store.h"
#include "platform/file_picker.h"
#include "platform/platform_registry.h"
#include "screens/settings/settings_cards.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/shop_form.h"

using namespace kasro;

namespace {

// Runs a new event loop for 1 ms per round until `done` holds, so timers and queued work proceed
// while the caller waits.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Pending events go first, then grab forces a full render of the window.
void paintOnce(QWidget* w) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->grab());
}

QCoro::Task<> fill(bool* done) {
    // All 50,000 inserts share one transaction; each product with i % 7 == 0 gets reorder level 4,
    // the others 10.
    auto insert = Repo::call([](Db& d) {
        d.transaction([&] {
            for (int i = 0; i < 50000; ++i)
                d.run(QStringLiteral("INSERT INTO medicines(uid, name, reorder_level) VALUES (?, ?, ?)"),
                      Json::array(
                          {QStringLiteral("m%1").arg(i), QStringLiteral("Product %1").arg(i), i % 7 == 0 ? 4 : 10}));
        });
    });
    // The flag is raised only once the insert has completed.
    co_await std::move(insert);
    *done = true;
}

// Order matters: the database is routed, products are filled, settings are adopted, and the owner
// account is kept, each finished before the window is shown and painted once, so every page starts
// inside a painted window.
struct Shop {
    Shop() {
        db = std::make_unique<AppDb>(QStringLiteral(":memory:"));
        Repo::useDb(db.get());
        bool done = false;
        startDetached(fill(&done));
        spinUntil([&done] { return done; });
        Session::Settings map;
        map.insert(QStringLiteral("shop_mode"), QStringLiteral("offline"));
        map.insert(QStringLiteral("reorder_default"), QStringLiteral("10"));
        map.insert(QStringLiteral("shop_name"), QStringLiteral("Bench Store"));
        Session::instance()._adopt(map);
        Json account = Json::object();
        account["user"] = Json{{"role", "owner"}, {"name", "Ali"}};
        account["branch"] = Json::object();
        bool kept = false;
        // The coroutine takes its arguments by value, so its frame holds its own copy of the
        // account.
        startDetached([](Json a, bool* k) -> QCoro::Task<> {
            auto keep = Session::instance()._keepAccount(a);
            co_await std::move(keep);
            *k = true;
        }(account, &kept));
        spinUntil([&kept] { return kept; });
        holder = std::make_unique<QWidget>();
        box = new QVBoxLayout(holder.get());
        box->setContentsMargins(0, 0, 0, 0);
        holder->resize(1280, 800);
        holder->show();
        paintOnce(holder.get());
    }
    ~Shop() {
        // Widgets are destroyed before Repo is detached from the database.
        holder.reset();
        Repo::useDb(nullptr);
    }
    std::unique_ptr<AppDb> db;
    std::unique_ptr<QWidget> holder;
    QVBoxLayout* box = nullptr;
};

_LowStockLevel* levelOf(SettingsScreen* page) {
    // qobject_cast yields nullptr when no such card exists or it has another type, and callers
    // check for that.
    return qobject_cast<_LowStockLevel*>(page->card(QStringLiteral("Low stock level")));
}

void BM_SettingsPageFirstPaint(benchmark::State& state) {
    Shop shop;
    for (auto _ : state) {
        auto* page = new SettingsScreen;
        shop.box->addWidget(page);
        _LowStockLevel* level = levelOf(page);
        // When there is no level card the wait ends at once and the iteration is marked as an
        // error.
        spinUntil([level] { return !level || level->loaded(); });
        paintOnce(shop.holder.get());
        if (!level) state.SkipWithError("no level card");
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsPageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SettingsThemeTap(benchmark::State& state) {
    Shop shop;
    auto* page = new SettingsScreen;
    shop.box->addWidget(page);
    _LowStockLevel* level = levelOf(page);
    spinUntil([level] { return !level || level->loaded(); });
    paintOnce(shop.holder.get());
    QString dark;
    // `dark` becomes the first dark theme in shopThemes order, and stays empty if none is dark.
    for (const ShopTheme& t : shopThemes())
        if (t.dark && dark.isEmpty()) dark = t.id;
    bool onDark = false;
    for (auto _ : state) {
        onDark = !onDark;
        // The set is started but not awaited, so the paint measures whatever the tap has applied
        // by then.
        startDetached(ThemeChoice::instance().set(onDark ? dark : QStringLiteral("emerald")));
        paintOnce(shop.holder.get());
    }
    // The theme is left on emerald after the run.
    startDetached(ThemeChoice::instance().set(QStringLiteral("emerald")));
}
BENCHMARK(BM_SettingsThemeTap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picker answers with a prepared file at once.
class BenchPicker final : public FilePicker {
public:
    // Answers at once with `path`, ignoring both arguments.
    QCoro::Task<std::optional<QString>> pickPicture(QWidget*, QString) override { co_return path; }
    QString path;
};

// Reports, as its time, the longest gap between two ticks of a 1 ms timer on the UI thread while
// the logo is being reduced.
void BM_LogoShrinkLongestFrame(benchmark::State& state) {
    Shop shop;
    // The temporary directory and its picture are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.png"));
    {
        // A noisy picture whose PNG comes close to 15 MiB.
        QImage image(2400, 1800, QImage::Format_RGB32);
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            // Random pixels with the top byte forced to 0xff are opaque and hardly compress.
            for (int x = 0; x < image.width(); ++x) line[x] = rng->generate() | 0xff000000u;
        }
        image.save(file, "PNG", 100);
    }
    // The counter reports the real size of the picture being reduced.
    state.counters["file_MiB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    auto picker = std::make_unique<BenchPicker>();
    picker->path = file;
    // Ownership of the picker moves to the registry.
    PlatformRegistry::instance().setFilePicker(std::move(picker));
    auto* form = new _ShopForm;
    shop.box->addWidget(form);
    paintOnce(shop.holder.get());
    for (auto _ : state) {
        qint64 longest = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(1);
        // Each tick records the gap since the previous one; `last` starts at 0, so the first gap
        // counts from clock start. Ticks at 1, 2 and 40 ms give longest = 38 ms.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        startDetached(form->_pickLogo());
        spinUntil([form] { return !form->picking(); });
        tick.stop();
        // Google Benchmark takes manual time in seconds, so nanoseconds are divided by 1e9.
        state.SetIterationTime(double(longest) / 1e9);
        // An empty logo after picking marks the iteration as failed.
        if (form->logo().isEmpty()) state.SkipWithError("no logo");
    }
}
// With UseManualTime the reported time is the longest gap, not the wall time of an iteration.
BENCHMARK(BM_LogoShrinkLongestFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a QApplication before any benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
