// Decoding one camera still, as the camera page does every 350 ms.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "../tests/core/barcode_fixture.h"
#include "bench_size.h"
#include "core/barcode_decoder.h"

namespace {

using namespace kasro::test;

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// An EAN-13 on a label, a little soft, as a 1280x960 JPEG.
QByteArray stillWithBarcode() {
    const QImage sheet = printed(written(ZXing::BarcodeFormat::EAN13, "590123412345"), 3, kWidth, kHeight, -1, 0.3);
    return cameraStill(sheet, false, 1.0, 1);
}

// The same paper with shapes and shadows but no code: the worst case, read
// to the end, then handed to the QR reader, then the centre crop again.
QByteArray stillWithoutBarcode() {
    QImage sheet = printed({}, 1, kWidth, kHeight);
    QPainter p(&sheet);
    p.setPen(Qt::NoPen);
    Noise noise(11);
    // Boxes, round things and lines of print-like strokes all over the frame.
    for (int k = 0; k < 300; ++k) {
        const int tone = 110 + noise.next(90);
        p.setBrush(QColor(tone, tone, std::min(255, tone + 10)));
        const QRect r(640 + noise.next(620), 480 + noise.next(460), 35 + noise.next(25), 35 + noise.next(25));
        if (k % 3 == 0)
            p.drawEllipse(r);
        else if (k % 3 == 1)
            p.drawRect(r);
        else
            for (int x = r.left(); x < r.left() + 6 * r.width(); x += 3 + (noise.next(2) + 2))
                p.drawRect(x, r.top(), 1 + noise.next(1) + 1, 12);
    }
    p.end();
    return cameraStill(sheet, false, 1.0, 1);
}

void BM_DecodeStillWithBarcode(benchmark::State& state) {
    const QByteArray still = stillWithBarcode();
    if (kasro::decodePhoto(still) != QString("5901234123457")) {
        state.SkipWithError("the still was not decoded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(kasro::decodePhoto(still));
}
BENCHMARK(BM_DecodeStillWithBarcode)->Unit(benchmark::kMillisecond);

void BM_DecodeStillWithoutBarcode(benchmark::State& state) {
    const QByteArray still = stillWithoutBarcode();
    if (kasro::decodePhoto(still)) {
        state.SkipWithError("a code was read where there is none");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(kasro::decodePhoto(still));
}
BENCHMARK(BM_DecodeStillWithoutBarcode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
