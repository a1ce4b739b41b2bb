// Long lists of the kit with 10,000 rows (offscreen, 1280x800): the first complete paint and a
// scroll to the end, for the painted PagedList and WebTableList, beside a bare QListView with the
// default delegate over the same texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <memory>

#include "bench_size.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "widgets/fonts.h"
#include "widgets/paged.h"
#include "widgets/web_table.h"

using namespace kasro;

namespace {

// Passed through kasro::bench::sized like the other benches' sizes; every list below shows this
// many rows, all with the same texts.
const int kRows = kasro::bench::sized(10000);

// Built once, on first call, into a function-local static that rows(), cells() and BareSetup all
// read. The second number is padded to five digits, so index 41 gives "Customer 42 · S-00042".
const QStringList& texts() {
    static const QStringList t = [] {
        QStringList out;
        for (int i = 0; i < kRows; ++i)
            out << QStringLiteral("Customer %1 · S-%2").arg(i + 1).arg(i + 1, 5, 10, QLatin1Char('0'));
        return out;
    }();
    return t;
}

// Built once from texts(). Each total is (i % 5000) * 1.25, so index 4999 gives 6248.75, index
// 5001 gives 1.25, and totals repeat every 5000 rows.
const Json& rows() {
    static const Json r = [] {
        Json out = Json::array();
        for (int i = 0; i < kRows; ++i)
            out.push_back({{"name", texts()[i].toStdString()}, {"total", double(i % 5000) * 1.25}});
        return out;
    }();
    return r;
}

// Ignores both the page number and the offset and always answers every row with total kRows. This
// matches PagedSetup's pageSize of kRows, so the single page it returns is the whole list.
QCoro::Task<PageResult> allRows(int, qint64 offset) {
    PageResult r;
    r.rows = rows();
    r.total = kRows;
    Q_UNUSED(offset);
    co_return r;
}

// Fixed 20-pixel rows. The name and the money are drawn into the same rect, left- and
// right-aligned, so they share one line.
RowPainter painter() {
    return RowPainter{.height = [](const Json&, int) { return 20; },
                      .paint =
                          [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                              p.setFont(uiFont(14, 600));
                              p.setPen(AppColors::ink());
                              p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, asStr(row["name"]));
                              p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, Fmt::money(row["total"], "Rs"));
                          }};
}

// One cell per column of TableSetup, by row index: a 1-based number, the text, and rows()' total
// as money with tabular set. Row 0 gives number 1.
QList<WebCell> cells(int row) {
    return {WebCell::number(row + 1),
            {.text = texts()[row]},
            {.text = Fmt::money(asDouble(rows()[size_t(row)]["total"]), "Rs"), .tabular = true}};
}

// addWidget reparents content to w, so resetting w also deletes content. The window is shown
// before it returns, so the next processEvents lays it out.
std::unique_ptr<QWidget> window(QWidget* content) {
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(1280, 800);
    w->show();
    return w;
}

// Everything a user waits for: building, laying out and painting the whole window once.
void paintOnce(QWidget* w) {
    QApplication::processEvents();
    // grab renders the widget into a pixmap, so painting really happens offscreen. DoNotOptimize
    // keeps that work from being dropped.
    benchmark::DoNotOptimize(w->grab());
}

// The constructor builds, lays out and paints once. Constructing it inside a timed loop therefore
// measures all of that, plus the teardown at scope end.
struct PagedSetup {
    PagedSetup() {
        // The whole list as one page: what a narrow list grown by "Load more" holds.
        list = new PagedList(&allRows, painter(), {.pageSize = kRows, .id = QStringLiteral("bench")});
        w = window(list);
        paintOnce(w.get());
    }
    PagedList* list;
    std::unique_ptr<QWidget> w;
};

void BM_PagedListFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        PagedSetup s;
        // Fewer rows means the loader's page had not arrived by the end of paintOnce, so the run
        // is marked failed instead of timing an empty list.
        if (s.list->list()->rowModel()->rows() != kRows) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_PagedListFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PagedListScrollToEnd(benchmark::State& state) {
    PagedSetup s;
    QScrollBar* bar = s.list->list()->verticalScrollBar();
    for (auto _ : state) {
        // Each iteration paints twice, at the bottom and back at the top. Returning to 0 makes
        // every iteration start from the same place.
        bar->setValue(bar->maximum());
        paintOnce(s.w.get());
        bar->setValue(0);
        paintOnce(s.w.get());
    }
}
BENCHMARK(BM_PagedListScrollToEnd)->Unit(benchmark::kMillisecond);

struct TableSetup {
    TableSetup() {
        // kRows tells the table how many rows it has, and cells supplies each row's cells by
        // index.
        table = new WebTableList({{"#", 1, false, 52.0}, {"Customer", 3}, {"Total", 1, true}}, kRows, &cells,
                                 {.closing = QStringLiteral("Customers")});
        w = window(table);
        paintOnce(w.get());
    }
    WebTableList* table;
    std::unique_ptr<QWidget> w;
};

void BM_WebTableListFirstPaint(benchmark::State& state) {
    for (auto _ : state) TableSetup s;
}
BENCHMARK(BM_WebTableListFirstPaint)->Unit(benchmark::kMillisecond);

void BM_WebTableListScrollToEnd(benchmark::State& state) {
    TableSetup s;
    QScrollBar* bar = s.table->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        paintOnce(s.w.get());
        bar->setValue(0);
        paintOnce(s.w.get());
    }
}
BENCHMARK(BM_WebTableListScrollToEnd)->Unit(benchmark::kMillisecond);

// Members are destroyed in reverse order: w goes first and deletes the view, so the model outlives
// the view that uses it.
struct BareSetup {
    BareSetup() {
        model = std::make_unique<QStringListModel>(texts());
        view = new QListView;
        view->setModel(model.get());
        w = window(view);
        paintOnce(w.get());
    }
    std::unique_ptr<QStringListModel> model;
    QListView* view;
    std::unique_ptr<QWidget> w;
};

void BM_BareListViewFirstPaint(benchmark::State& state) {
    for (auto _ : state) BareSetup s;
}
BENCHMARK(BM_BareListViewFirstPaint)->Unit(benchmark::kMillisecond);

void BM_BareListViewScrollToEnd(benchmark::State& state) {
    BareSetup s;
    QScrollBar* bar = s.view->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        paintOnce(s.w.get());
        bar->setValue(0);
        paintOnce(s.w.get());
    }
}
BENCHMARK(BM_BareListViewScrollToEnd)->Unit(benchmark::kMillisecond);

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
