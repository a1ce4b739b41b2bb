// The halls page and the low-stock level card at their largest (offscreen, 1280x800, in-memory store):
// the page with 40 halls of 300 tables to its first complete paint, one table added until the page is
// painted again (the page opens in a window already shown, as in the app, and reads the stored text
// anew each time); the level card on 50,000 products read and painted, and "Set it for all" saved.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app_state/session.h"
#include "bench_size.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/store.h"
#include "screens/settings/settings_cards.h"
#include "screens/settings/tables_screen.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"

using namespace kasro;

namespace {

// Each round runs a fresh event loop that quits after 1 ms, so queued events and timers are served
// between checks; it never returns if `done` stays false.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// processEvents delivers pending layout and update events, then grab renders the whole widget,
// forcing a complete paint; DoNotOptimize keeps the pixmap from being discarded.
void paintOnce(QWidget* w) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->grab());
}

std::unique_ptr<QWidget> window(QWidget* content) {
    auto w = std::make_unique<QWidget>();
    // addWidget reparents `content` to the window, so destroying the returned window also deletes
    // the content.
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(1280, 800);
    w->show();
    return w;
}

// Routes Repo to a fresh in-memory database for one benchmark.
struct Store {
    Store() {
        db = std::make_unique<AppDb>(QStringLiteral(":memory:"));
        Repo::useDb(db.get());
    }
    // The destructor body runs before `db` is destroyed, so Repo is detached before the database
    // is freed.
    ~Store() { Repo::useDb(nullptr); }
    std::unique_ptr<AppDb> db;
};

// 40 halls of 300 tables give 12,000 tables, each with its own id from _newId.
QString bigHalls() {
    Json halls = Json::array();
    for (int h = 1; h <= 40; ++h) {
        Json tables = Json::array();
        for (int t = 1; t <= 300; ++t) tables.push_back(Json{{"id", _newId()}, {"name", QString::number(t)}});
        halls.push_back(Json{{"id", _newId()}, {"name", QStringLiteral("Hall %1").arg(h)}, {"tables", tables}});
    }
    return QString::fromStdString(halls.dump());
}

void useHalls(const QString& rooms) {
    Session::Settings map;
    map.insert(QStringLiteral("tables_on"), QStringLiteral("1"));
    map.insert(QStringLiteral("rooms_json"), rooms);
    // Turns tables on and hands the halls text over to the session as stored settings.
    Session::instance()._adopt(map);
}

void BM_TablesPageFirstPaint(benchmark::State& state) {
    Store store;
    const QString rooms = bigHalls();
    // The page opens inside a window already on screen, as it does in the app.
    auto holder = new QWidget;
    // The window owns `holder`, and pages are added to and removed from holder's layout inside an
    // already shown window.
    auto w = window(holder);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    paintOnce(w.get());
    bool spaced = false;
    for (auto _ : state) {
        // Another text each time, so the page reads the stored list anew.
        state.PauseTiming();
        spaced = !spaced;
        // A trailing space changes the text without changing the JSON it holds.
        useHalls(spaced ? rooms + QLatin1Char(' ') : rooms);
        state.ResumeTiming();
        auto* page = new TablesScreen;
        box->addWidget(page);
        paintOnce(w.get());
        // Forty cards means every hall in the stored text reached the page.
        if (page->cards().size() != 40) state.SkipWithError("halls missing");
        state.PauseTiming();
        // Deleting the page and processing events untimed clears it before the next page is built.
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TablesPageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TablesAddOneTable(benchmark::State& state) {
    Store store;
    useHalls(bigHalls());
    // The last hall keeps room for the tables this loop adds.
    Json halls = Session::instance().rooms();
    halls.back()["tables"] = Json::array();
    useHalls(QString::fromStdString(halls.dump()));
    auto* page = new TablesScreen;
    auto w = window(page);
    paintOnce(w.get());
    // The last card belongs to the hall emptied above.
    _RoomCard* card = page->cards().back();
    int n = 0;
    for (auto _ : state) {
        // Each iteration names the new table T1, T2 and so on.
        card->nameField()->lineEdit()->setText(QStringLiteral("T%1").arg(++n));
        card->addOne();
        // The wait ends once every save issued has been served, so each timing includes the save
        // of the added table.
        spinUntil([] { return _TablesSaves::instance().served == _TablesSaves::instance().issued; });
        paintOnce(w.get());
        // After 300 additions the last hall is emptied again, so it never holds more tables than
        // bigHalls gives a hall.
        if (n >= 300) {
            state.PauseTiming();
            Json reset = Session::instance().rooms();
            reset.back()["tables"] = Json::array();
            useHalls(QString::fromStdString(reset.dump()));
            QApplication::processEvents();
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TablesAddOneTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// One transaction inserts 50,000 products; each with i % 7 == 0 gets level 4, which is 7,143 of
// them, and the rest get 10.
QCoro::Task<> fill(bool* done) {
    auto insert = Repo::call([](Db& d) {
        d.transaction([&] {
            for (int i = 0; i < 50000; ++i)
                d.run(QStringLiteral("INSERT INTO medicines(uid, name, reorder_level) VALUES (?, ?, ?)"),
                      Json::array(
                          {QStringLiteral("m%1").arg(i), QStringLiteral("Product %1").arg(i), i % 7 == 0 ? 4 : 10}));
        });
    });
    // `done` is set only after the insert has finished, and the caller spins on it.
    co_await std::move(insert);
    *done = true;
}

struct LevelStore : Store {
    LevelStore() {
        bool done = false;
        startDetached(fill(&done));
        spinUntil([&done] { return done; });
        Session::Settings map;
        map.insert(QStringLiteral("shop_mode"), QStringLiteral("offline"));
        // The default of 10 matches most of the generated products' levels.
        map.insert(QStringLiteral("reorder_default"), QStringLiteral("10"));
        Session::instance()._adopt(map);
    }
};

void BM_LevelCardRead(benchmark::State& state) {
    LevelStore store;
    for (auto _ : state) {
        // The window created for each card is destroyed at the end of its iteration and takes the
        // card with it, inside the timed region.
        auto* card = new _LowStockLevel;
        auto w = window(card);
        spinUntil([card] { return card->loaded(); });
        paintOnce(w.get());
    }
}
BENCHMARK(BM_LevelCardRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelCardSetForAll(benchmark::State& state) {
    LevelStore store;
    auto* card = new _LowStockLevel;
    auto w = window(card);
    spinUntil([card] { return card->loaded(); });
    int level = 10;
    for (auto _ : state) {
        // The level alternates between 10 and 11, so each save changes stored values.
        level = level == 10 ? 11 : 10;
        card->field()->lineEdit()->setText(QString::number(level));
        card->allChoice()->click();
        card->saveButton()->click();
        // The wait ends once the card is no longer busy, so each timing includes the save for all
        // products.
        spinUntil([card] { return !card->busy(); });
        paintOnce(w.get());
    }
}
BENCHMARK(BM_LevelCardSetForAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication is created before any benchmark runs, because every benchmark builds widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
