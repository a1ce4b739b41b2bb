// Bulk entry and variant products (offscreen, 1280x800) over a shop of 2,000 products, through the
// local router as the app runs them: a paste of 100 spreadsheet lines to its painted table, one
// keystroke in the name of row 100 with the whole table checked again, and the product form making
// 60 variant products (60 requests, one after another) until it closes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "bench_shop.h"
#include "bench_size.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"
#include "screen_shop.h"
#include "screens/products/bulk_add_screen.h"
#include "screens/products/medicine_form_screen.h"
#include "widgets/page_stack.h"

using namespace kasro;

namespace {

// The shop's product count. generate writes exactly this many rows and holds compares against it,
// so an existing file made under another size fails the check.
const int kProducts = kasro::bench::sized(2000);

// Each AppDb::kVersion gets its own file in the temp folder, so a database made under another
// version is never opened by this path.
QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_variants_bench_v%1.db").arg(AppDb::kVersion); }

void generate(Db& db) {
    // The recursive CTE counts i from 1 up to the bound kProducts and inserts one product per i.
    // For example, i = 255 gives uid '00000000000000ff' and name 'Product 255'.
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Piece', 10, 20, 12, "
                              "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
    });
    // ANALYZE stores table statistics so SQLite's planner chooses indexes from realistic row
    // counts when the benchmarks run their queries.
    db.exec(QStringLiteral("ANALYZE"));
}

bool holds(Db& db) {
    // True only when the count of 'Product %' names is exactly kProducts, so missing or extra
    // generated rows both fail.
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines WHERE name LIKE 'Product %'"))) == kProducts;
}

void until(const std::function<bool()>& done) {
    // Pumps events in slices of at most 2 ms until done holds or 120 s pass. It returns in either
    // case, so callers test the condition again afterwards, as BM_Make60Variants does with closed.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 2);
}

using bench::finish;

// The shop behind the router, signed in as the owner. Made products of earlier runs are dropped.
struct Shop {
    Shop() {
        // The products removed next are all names outside the generated pattern. The raw handle is
        // closed before the same file is opened again as the owner's database.
        std::unique_ptr<Db> made = test::openBenchShop(dbPath(), holds, {}, generate);
        made->exec(QStringLiteral("DELETE FROM medicines WHERE name NOT LIKE 'Product %'"));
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

std::unique_ptr<QWidget> window(QWidget* content) {
    // The layout reparents content to w, so resetting the returned pointer also destroys the
    // screen. The benchmarks rely on this and never delete their screens themselves. The single
    // processEvents lets the first show and layout run before the caller measures.
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    return w;
}

QString hundredLines() {
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines << QStringLiteral("Item %1\tRs %2.50\t%3\t896400%4")
                     .arg(i)
                     .arg(i * 10)
                     .arg(i * 8)
                     .arg(i, 6, 10, QChar('0'));
    return lines.join(QStringLiteral("\r\n"));
}

void BM_BulkPaste100Lines(benchmark::State& state) {
    // shop() runs first so that opening or generating the database stays outside the timed region.
    shop();
    const QString text = hundredLines();
    for (auto _ : state) {
        // Building the screen, its first paint and, further down, its teardown are paused. Only
        // the paste, one event pass and the grab that paints the result are timed.
        state.PauseTiming();
        auto* screen = new BulkAddScreen;
        auto w = window(screen);
        benchmark::DoNotOptimize(w->grab());
        state.ResumeTiming();
        screen->_pasteText(text);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w->grab());
        if (screen->rows().size() != 100) state.SkipWithError("rows missing");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulkPaste100Lines)->Unit(benchmark::kMillisecond);

void BM_BulkKeystrokeInRow100(benchmark::State& state) {
    shop();
    // All setup happens once, outside the loop. row(99) is the hundredth row because rows are
    // counted from zero.
    auto* screen = new BulkAddScreen;
    auto w = window(screen);
    screen->_pasteText(hundredLines());
    QLineEdit* name = screen->row(99)->name;
    name->setFocus();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Alternately a letter and its removal, so the text stays short.
        const bool letter = i++ % 2 == 0;
        // The letter press carries the text "x". Backspace carries empty text, so it only deletes.
        QKeyEvent press(QEvent::KeyPress, letter ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        letter ? QStringLiteral("x") : QString());
        // sendEvent delivers the key synchronously to the field. The grab then forces the repaint
        // that the edit causes.
        QApplication::sendEvent(name, &press);
        benchmark::DoNotOptimize(w->grab());
    }
}
BENCHMARK(BM_BulkKeystrokeInRow100)->Unit(benchmark::kMillisecond);

void BM_Make60Variants(benchmark::State& state) {
    shop();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A moment of its own per run: the generated barcodes never meet those of an earlier run.
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(12, 0)).addSecs(++run * 60));
        // The page stack gets a blank widget as its first page, and the form is opened on top of
        // it.
        auto* stack = new PageStack(new QWidget);
        auto w = window(stack);
        auto* form = new MedicineFormScreen(MedicineFormArgs{.name = QStringLiteral("Bench shirt %1").arg(run)});
        bool closed = false;
        // A detached coroutine awaits the task returned by open and sets closed once that page
        // gives its result. The result value itself is discarded.
        [](QCoro::Task<QVariant> opening, bool* flag) -> QCoro::Task<> {
            (void)co_await std::move(opening);
            *flag = true;
        }(stack->open(form), &closed);
        QApplication::processEvents();
        MedicineFormModel& m = form->model();
        // The option lists are written straight into the model: 12 colours times 5 sizes give the
        // 60 combinations. refresh then runs on the form before timing resumes.
        m._optsOn = true;
        m._opts = {{QStringLiteral("Colour"), {}}, {QStringLiteral("Size"), {}}};
        for (int c = 0; c < 12; ++c) m._opts[0].values << QStringLiteral("Colour %1").arg(c);
        for (const char* s : {"S", "M", "L", "XL", "XXL"}) m._opts[1].values << QString::fromLatin1(s);
        form->refresh();
        state.ResumeTiming();
        // The timed region runs from the save to the closed flag, or to until's 120 s limit.
        finish(form->_save());
        until([&] { return closed; });
        if (!closed) state.SkipWithError("the form did not close");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
// Five fixed runs. run goes from 1 to 5, so the clock reads 12:01 through 12:05 and the names run
// from Bench shirt 1 to Bench shirt 5.
BENCHMARK(BM_Make60Variants)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is only a default: a platform already named in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::settle();
    return 0;
}
