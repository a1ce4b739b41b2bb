// The stock kit's live list with 5,000 stock moves (offscreen, 1280x800): from the answer to the
// first painted page, and one quiet reload on a data change. The answer is ready at once; handing
// out its copy stands in for the store's read and is measured on its own (BM_AnswerCopy), so the
// kit's own cost of a reload is the reload less that.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>

#include "bench_size.h"
#include "data/data_bus.h"
#include "widgets/kit_text.h"
#include "widgets/stock_kit.h"

using namespace kasro;

namespace {

const int kRows = kasro::bench::sized(5000);

const Json& moves() {
    static const Json m = [] {
        const char* reasons[] = {"purchase", "sale", "adjust", "return", "opening", "expired", "sale_del", "damaged"};
        Json out = Json::array();
        for (int i = 0; i < kRows; ++i)
            out.push_back(Json{
                {"qty_delta", i % 3 == 0 ? 12 : -(i % 7 + 1)},
                {"reason", reasons[i % 8]},
                {"ref", i % 8 == 2 ? "Stock count" : ""},
                {"date", "2025-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + " 10:00:00"},
                {"batch_no", i % 2 ? std::to_string(100 + i % 50) : ""},
                {"name", "Product " + std::to_string(i + 1)}});
        return out;
    }();
    return m;
}

QCoro::Task<Json> answer() { co_return moves(); }

void settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100000 && !done(); ++i) QApplication::processEvents();
}

struct ListSetup {
    ListSetup() {
        auto* header = new KitText(QStringLiteral("Stock history"));
        list = new LiveList(&answer, MoveTile::painter(true), header, {.emptyTitle = QStringLiteral("No moves")});
        w = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(w.get());
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(list);
        w->resize(1280, 800);
        w->show();
        settleUntil([this] { return list->view()->hasData() && !list->view()->loading(); });
        benchmark::DoNotOptimize(w->grab());
    }
    LiveList* list;
    std::unique_ptr<QWidget> w;
};

void BM_LiveListFirstPage(benchmark::State& state) {
    for (auto _ : state) {
        ListSetup s;
        if (s.list->list()->rowModel()->rows() != kRows) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_LiveListFirstPage)->Unit(benchmark::kMillisecond);

void BM_LiveListDataBusReload(benchmark::State& state) {
    ListSetup s;
    for (auto _ : state) {
        const qint64 before = s.list->view()->generation();
        DataBus::instance().bump();
        settleUntil([&] { return s.list->view()->generation() > before && !s.list->view()->loading(); });
        benchmark::DoNotOptimize(s.w->grab());
    }
}
BENCHMARK(BM_LiveListDataBusReload)->Unit(benchmark::kMillisecond);

// The stand-in for the store's read inside every load: the answer's copy handed to the list.
void BM_AnswerCopy(benchmark::State& state) {
    for (auto _ : state) {
        Json copy = moves();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_AnswerCopy)->Unit(benchmark::kMillisecond);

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
