#pragma once

// Reads the barcode in a camera still. Pure functions without state between
// calls: safe to run in a one-shot background computation.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kasro {

// Bytes of an encoded picture (JPEG or any common format) to the text of the
// first barcode found, or none.
std::optional<QString> decodePhoto(const QByteArray& bytes);
// The same steps on a picture already decoded (a camera still): no JPEG round trip.
std::optional<QString> decodePhoto(const QImage& full);

// A decoded picture to barcode text: the row scanner first, then the QR reader.
std::optional<QString> decodeImage(const QImage& image);

// One-dimensional symbologies only, over a luminance plane (width x height
// bytes, row-major).
std::optional<QString> decodeLuminance(std::span<const std::uint8_t> plane, int width, int height);

// (299 R + 587 G + 114 B) / 1000 per pixel, row-major.
std::vector<std::uint8_t> luminancePlane(const QImage& image);

// The pieces of the row scanner, open to tests.
namespace barcode_detail {

// Run-length form of one binarised row; exists only with 20 runs or more.
struct _Runs {
    std::vector<int> lengths;
    std::vector<bool> dark;

    static std::optional<_Runs> global(std::span<const std::uint8_t> row);
    static std::optional<_Runs> local(std::span<const std::uint8_t> row);
    static std::optional<_Runs> _of(std::span<const std::uint8_t> row, const std::function<bool(std::size_t)>& isDark);

    std::size_t size() const { return lengths.size(); }
    // The row read right to left.
    _Runs reversed() const;
};

struct EanDigit {
    int digit = 0;
    bool g = false;  // read with the G widths (reversed L)
};

std::optional<QString> _qr(const QImage& image);

double _misfit(const _Runs& runs, std::size_t start, std::span<const int> pattern);
bool _guard(const _Runs& runs, std::size_t start, int n);

std::optional<QString> _ean(const _Runs& runs);
std::optional<QString> _code128(const _Runs& runs);
std::optional<QString> _code39(const _Runs& runs);
std::optional<QString> _itf(const _Runs& runs);

std::optional<QString> _ean13At(const _Runs& runs, std::size_t start);
std::optional<QString> _ean8At(const _Runs& runs, std::size_t start);
std::optional<EanDigit> _eanDigit(const _Runs& runs, std::size_t start, bool allowG = true);
std::optional<int> _c128Symbol(const _Runs& runs, std::size_t start);
std::optional<int> _c39Bits(const _Runs& runs, std::size_t start);

bool _eanCheck(const QString& digits);
std::vector<int> _digits(const QString& text);
QString _c128Text(const std::vector<int>& values);
std::optional<QString> _itfPattern(std::span<const int> widths);

}  // namespace barcode_detail

}  // namespace kasro
