// The product form (offscreen, 1280x800): opening it with 1,000 categories to its first complete
// paint, and one keystroke in the price field with its note line under it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "bench_size.h"
#include "screens/products/medicine_form_screen.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"

using namespace kasro;

namespace {

const int kCategories = kasro::bench::sized(1000);

const Json& categories() {
    // Built once on first use and kept: uids c0 to c999 with names Category 1 to Category 1000, so
    // later forms reuse the list without rebuilding it.
    static const Json c = [] {
        Json out = Json::array();
        for (int i = 0; i < kCategories; ++i)
            out.push_back(Json{{"uid", "c" + std::to_string(i)}, {"name", "Category " + std::to_string(i + 1)}});
        return out;
    }();
    return c;
}

// Categories go straight into the model and refresh applies them before the form is shown; the
// grab forces a full paint, so constructing one measures opening to first paint.
struct FormSetup {
    FormSetup() {
        w = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(w.get());
        box->setContentsMargins(0, 0, 0, 0);
        form = new MedicineFormScreen(MedicineFormArgs{.withOpening = true, .name = QStringLiteral("Surf Excel")});
        form->model()._categories = categories();
        form->refresh();
        box->addWidget(form);
        w->resize(1280, 800);
        w->show();
        benchmark::DoNotOptimize(w->grab());
    }
    MedicineFormScreen* form;
    std::unique_ptr<QWidget> w;
};

void BM_ProductFormOpenWith1000Categories(benchmark::State& state) {
    for (auto _ : state) {
        // Each round opens and destroys a form, so its teardown is timed too; the size check fails
        // the run if the form lost categories.
        FormSetup s;
        if (s.form->model()._categories.size() != size_t(kCategories)) state.SkipWithError("categories missing");
    }
}
BENCHMARK(BM_ProductFormOpenWith1000Categories)->Unit(benchmark::kMillisecond);

void BM_ProductFormPriceKeystroke(benchmark::State& state) {
    FormSetup s;
    MedicineFormModel& m = s.form->model();
    // A Dozen pack of 12 and the price tab are set first, so the keystrokes land in the live price
    // field with its note line.
    m._quickPack(QStringLiteral("Dozen"), 12);
    m._goTab(QStringLiteral("price"));
    s.form->refresh();
    QLineEdit* price = s.form->priceField()->lineEdit();
    price->setFocus();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Alternately a digit and its removal, so the text stays short.
        const bool digit = i++ % 2 == 0;
        // Sent straight to the line edit, so focus routing is not timed; odd rounds send Backspace
        // with empty text.
        QKeyEvent press(QEvent::KeyPress, digit ? Qt::Key_5 : Qt::Key_Backspace, Qt::NoModifier,
                        digit ? QStringLiteral("5") : QString());
        QApplication::sendEvent(price, &press);
        benchmark::DoNotOptimize(s.w->grab());
    }
}
BENCHMARK(BM_ProductFormPriceKeystroke)->Unit(benchmark::kMillisecond);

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
