#pragma once

// Pictures of barcodes for the decoder tests and benchmark: symbols drawn by
// ZXing's writer or by hand (to plant a fault), printed on slightly uneven
// paper, blurred, scaled, maybe turned upside down and saved as JPEG.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kasro::test {

using Modules = std::vector<bool>;  // true = bar, one entry per module

// The modules of a one-dimensional symbol as ZXing draws it, without margin.
inline Modules written(ZXing::BarcodeFormat format, const std::string& text) {
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 1);
    Modules out(static_cast<std::size_t>(m.width()));
    for (int x = 0; x < m.width(); ++x) out[static_cast<std::size_t>(x)] = m.get(x, 0);
    return out;
}

// A QR code drawn `size` pixels square with a 4-module margin.
inline QImage writtenQr(const std::string& text, int size) {
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, size, size);
    QImage img(m.width(), m.height(), QImage::Format_RGB32);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) img.setPixel(x, y, m.get(x, y) ? qRgb(20, 20, 20) : qRgb(235, 235, 235));
    return img;
}

// EAN-13 drawn by hand: 13 digits as given (no check computed) with the given
// parity of the six left-hand digits ("" = the standard one of the first digit).
inline Modules ean13ByHand(const std::string& digits, std::string parity = {}) {
    static constexpr std::array<std::array<int, 4>, 10> l = {{
        {3, 2, 1, 1},
        {2, 2, 2, 1},
        {2, 1, 2, 2},
        {1, 4, 1, 1},
        {1, 1, 3, 2},
        {1, 2, 3, 1},
        {1, 1, 1, 4},
        {1, 3, 1, 2},
        {1, 2, 1, 3},
        {3, 1, 1, 2},
    }};
    static constexpr std::array<const char*, 10> parities = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                             "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    if (parity.empty()) parity = parities[static_cast<std::size_t>(digits[0] - '0')];
    Modules out;
    const auto put = [&](std::initializer_list<int> widths, bool bar) {
        for (int w : widths) {
            out.insert(out.end(), static_cast<std::size_t>(w), bar);
            bar = !bar;
        }
    };
    put({1, 1, 1}, true);
    for (int k = 0; k < 6; ++k) {
        const auto& w = l[static_cast<std::size_t>(digits[static_cast<std::size_t>(k + 1)] - '0')];
        if (parity[static_cast<std::size_t>(k)] == 'G')
            put({w[3], w[2], w[1], w[0]}, false);
        else
            put({w[0], w[1], w[2], w[3]}, false);
    }
    put({1, 1, 1, 1, 1}, false);
    for (int k = 7; k < 13; ++k) {
        const auto& w = l[static_cast<std::size_t>(digits[static_cast<std::size_t>(k)] - '0')];
        put({w[0], w[1], w[2], w[3]}, true);
    }
    put({1, 1, 1}, true);
    return out;
}

inline Modules concat(Modules a, const Modules& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Modules gap(int modules, bool bar = false) { return Modules(static_cast<std::size_t>(modules), bar); }

// A small, repeatable noise source.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : _state(seed) {}
    int next(int amplitude) {
        _state = _state * 1664525u + 1013904223u;
        return static_cast<int>((_state >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
    }

private:
    std::uint32_t _state;
};

// Paper of the given size with the modules printed as bars over the middle
// `barShare` of its height, starting at `left` (centred when negative). Paper
// is lit unevenly from left to right and carries some grain.
inline QImage printed(const Modules& modules, int modulePx, int width, int height, int left = -1, double barShare = 0.5,
                      std::uint32_t seed = 7) {
    const int symbolPx = static_cast<int>(modules.size()) * modulePx;
    if (left < 0) left = (width - symbolPx) / 2;
    const int top = static_cast<int>(height * (1 - barShare) / 2);
    const int bottom = height - top;
    Noise noise(seed);
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int light = 225 - 35 * x / std::max(1, width);  // uneven lighting
            bool bar = false;
            if (y >= top && y < bottom && x >= left && x < left + symbolPx)
                bar = modules[static_cast<std::size_t>((x - left) / modulePx)];
            const int v = std::clamp((bar ? 45 : light) + noise.next(6), 0, 255);
            line[x] = qRgb(v, std::min(255, v + 3), std::max(0, v - 8));
        }
    }
    return img;
}

// Horizontal and vertical box blur of radius r: the softness of a lens.
inline QImage blurred(const QImage& src, int r) {
    if (r <= 0) return src;
    QImage a = src.convertToFormat(QImage::Format_RGB32);
    QImage b = a;
    const int w = a.width();
    const int h = a.height();
    const auto pass = [&](const QImage& from, QImage& to, bool horizontal) {
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int rs = 0, gs = 0, bs = 0, n = 0;
                for (int d = -r; d <= r; ++d) {
                    const int xx = horizontal ? std::clamp(x + d, 0, w - 1) : x;
                    const int yy = horizontal ? y : std::clamp(y + d, 0, h - 1);
                    const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(yy))[xx];
                    rs += qRed(p);
                    gs += qGreen(p);
                    bs += qBlue(p);
                    ++n;
                }
                out[x] = qRgb(rs / n, gs / n, bs / n);
            }
        }
    };
    pass(a, b, true);
    pass(b, a, false);
    return a;
}

inline QByteArray jpeg(const QImage& img, int quality = 80) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", quality);
    return bytes;
}

// What a camera hands over: blurred, scaled, maybe upside down, as JPEG.
inline QByteArray cameraStill(const QImage& img, bool upsideDown = false, double scale = 1.0, int blur = 1) {
    QImage still = blurred(img, blur);
    if (scale != 1.0)
        still = still.scaled(static_cast<int>(still.width() * scale), static_cast<int>(still.height() * scale),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (upsideDown) still = still.transformed(QTransform().rotate(180));
    return jpeg(still);
}

// A luminance plane of `rows` equal rows: light (100) quiet zones of 40
// modules before the symbol and `quietRight` after it, bars at 0. With
// `glare`, a bright (255) stretch on the left raises the global threshold
// above the paper, so only the local binarisation can read the row: each row
// then gives one reading forwards.
inline std::vector<std::uint8_t> rowPlane(const Modules& modules, int modulePx, int rows, bool glare, int& width,
                                          int quietRight = 40) {
    std::vector<std::uint8_t> row;
    if (glare) row.insert(row.end(), 40, 255);
    row.insert(row.end(), static_cast<std::size_t>(40 * modulePx), 100);
    for (bool bar : modules) row.insert(row.end(), static_cast<std::size_t>(modulePx), bar ? 0 : 100);
    row.insert(row.end(), static_cast<std::size_t>(quietRight * modulePx), 100);
    width = static_cast<int>(row.size());
    std::vector<std::uint8_t> plane;
    for (int r = 0; r < rows; ++r) plane.insert(plane.end(), row.begin(), row.end());
    return plane;
}

}  // namespace kasro::test
