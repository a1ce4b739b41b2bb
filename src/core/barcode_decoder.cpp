/*
 * Reads the text of a barcode from a photo or image. A photo is narrowed to at most 1280 pixels,
 * turned into a grey plane, and a band of rows around the centre is smoothed, split into dark and
 * light runs with a local and a global threshold, and read both forwards and backwards. Each
 * reading is tried as EAN/UPC, Code 128, Code 39 and Interleaved 2 of 5 in that order. When no row
 * yields a text, ZXing looks for a QR code, and if the whole photo fails, its centre is tried
 * again.
 */
#include "core/barcode_decoder.h"

#include <ZXing/ReadBarcode.h>

#include <QHash>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace kasro {

namespace barcode_detail {

namespace {

// Photos wider than this are scaled down to it before any reading.
constexpr int kMaxWidth = 1280;
// A row with fewer dark and light runs than this holds no barcode worth reading.
constexpr int kMinRuns = 20;
// The least spread between the darkest and lightest grey value (0 to 255) a row needs.
constexpr int kMinContrast = 30;

// EAN/UPC L set, widths read space, bar, space, bar. G is each read backwards;
// R uses the same widths starting on a bar.
constexpr std::array<std::array<int, 4>, 10> kEanL = {{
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

// Parity of the six left-hand digits of an EAN-13, indexed by its first digit.
constexpr std::array<const char*, 10> kEanFirstDigit = {
    "LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL",
};

// Code 128 values 0..105 (103..105 are the start codes A, B, C), bar first.
constexpr std::array<std::array<int, 6>, 106> kC128 = {{
    {2, 1, 2, 2, 2, 2}, {2, 2, 2, 1, 2, 2}, {2, 2, 2, 2, 2, 1}, {1, 2, 1, 2, 2, 3}, {1, 2, 1, 3, 2, 2},
    {1, 3, 1, 2, 2, 2}, {1, 2, 2, 2, 1, 3}, {1, 2, 2, 3, 1, 2}, {1, 3, 2, 2, 1, 2}, {2, 2, 1, 2, 1, 3},
    {2, 2, 1, 3, 1, 2}, {2, 3, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 2}, {1, 2, 2, 1, 3, 2}, {1, 2, 2, 2, 3, 1},
    {1, 1, 3, 2, 2, 2}, {1, 2, 3, 1, 2, 2}, {1, 2, 3, 2, 2, 1}, {2, 2, 3, 2, 1, 1}, {2, 2, 1, 1, 3, 2},
    {2, 2, 1, 2, 3, 1}, {2, 1, 3, 2, 1, 2}, {2, 2, 3, 1, 1, 2}, {3, 1, 2, 1, 3, 1}, {3, 1, 1, 2, 2, 2},
    {3, 2, 1, 1, 2, 2}, {3, 2, 1, 2, 2, 1}, {3, 1, 2, 2, 1, 2}, {3, 2, 2, 1, 1, 2}, {3, 2, 2, 2, 1, 1},
    {2, 1, 2, 1, 2, 3}, {2, 1, 2, 3, 2, 1}, {2, 3, 2, 1, 2, 1}, {1, 1, 1, 3, 2, 3}, {1, 3, 1, 1, 2, 3},
    {1, 3, 1, 3, 2, 1}, {1, 1, 2, 3, 1, 3}, {1, 3, 2, 1, 1, 3}, {1, 3, 2, 3, 1, 1}, {2, 1, 1, 3, 1, 3},
    {2, 3, 1, 1, 1, 3}, {2, 3, 1, 3, 1, 1}, {1, 1, 2, 1, 3, 3}, {1, 1, 2, 3, 3, 1}, {1, 3, 2, 1, 3, 1},
    {1, 1, 3, 1, 2, 3}, {1, 1, 3, 3, 2, 1}, {1, 3, 3, 1, 2, 1}, {3, 1, 3, 1, 2, 1}, {2, 1, 1, 3, 3, 1},
    {2, 3, 1, 1, 3, 1}, {2, 1, 3, 1, 1, 3}, {2, 1, 3, 3, 1, 1}, {2, 1, 3, 1, 3, 1}, {3, 1, 1, 1, 2, 3},
    {3, 1, 1, 3, 2, 1}, {3, 3, 1, 1, 2, 1}, {3, 1, 2, 1, 1, 3}, {3, 1, 2, 3, 1, 1}, {3, 3, 2, 1, 1, 1},
    {3, 1, 4, 1, 1, 1}, {2, 2, 1, 4, 1, 1}, {4, 3, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 4}, {1, 1, 1, 4, 2, 2},
    {1, 2, 1, 1, 2, 4}, {1, 2, 1, 4, 2, 1}, {1, 4, 1, 1, 2, 2}, {1, 4, 1, 2, 2, 1}, {1, 1, 2, 2, 1, 4},
    {1, 1, 2, 4, 1, 2}, {1, 2, 2, 1, 1, 4}, {1, 2, 2, 4, 1, 1}, {1, 4, 2, 1, 1, 2}, {1, 4, 2, 2, 1, 1},
    {2, 4, 1, 2, 1, 1}, {2, 2, 1, 1, 1, 4}, {4, 1, 3, 1, 1, 1}, {2, 4, 1, 1, 1, 2}, {1, 3, 4, 1, 1, 1},
    {1, 1, 1, 2, 4, 2}, {1, 2, 1, 1, 4, 2}, {1, 2, 1, 2, 4, 1}, {1, 1, 4, 2, 1, 2}, {1, 2, 4, 1, 1, 2},
    {1, 2, 4, 2, 1, 1}, {4, 1, 1, 2, 1, 2}, {4, 2, 1, 1, 1, 2}, {4, 2, 1, 2, 1, 1}, {2, 1, 2, 1, 4, 1},
    {2, 1, 4, 1, 2, 1}, {4, 1, 2, 1, 2, 1}, {1, 1, 1, 1, 4, 3}, {1, 1, 1, 3, 4, 1}, {1, 3, 1, 1, 4, 1},
    {1, 1, 4, 1, 1, 3}, {1, 1, 4, 3, 1, 1}, {4, 1, 1, 1, 1, 3}, {4, 1, 1, 3, 1, 1}, {1, 1, 3, 1, 4, 1},
    {1, 1, 4, 1, 3, 1}, {3, 1, 1, 1, 4, 1}, {4, 1, 1, 1, 3, 1}, {2, 1, 1, 4, 1, 2}, {2, 1, 1, 2, 1, 4},
    {2, 1, 1, 2, 3, 2},
}};
// Matched by _misfit right after the last data symbol of a Code 128 reading.
constexpr std::array<int, 7> kC128Stop = {2, 3, 3, 1, 1, 1, 2};
// Values from this one up are start codes; a decoded value at or above it cannot be data.
constexpr int kC128StartA = 103;
constexpr int kC128StartB = 104;

// Code 39: nine elements, first as the highest bit, 1 for wide.
constexpr char kC39Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Indexed like kC39Alphabet, so the position of a match gives the character.
constexpr std::array<int, 43> kC39 = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A,                       // - . space $ / + %
};
// A symbol with these bits both opens and closes a Code 39 text.
constexpr int kC39StartStop = 148;  // the asterisk

// Interleaved 2 of 5 digits 0..9.
constexpr std::array<const char*, 10> kItf = {
    "NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW", "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN",
};

// Weighted sum of the channels in thousandths; white (255, 255, 255) gives 255, and pure red gives
// 299 * 255 / 1000 = 76.
std::uint8_t lumaOf(QRgb px) {
    const int v = (299 * qRed(px) + 587 * qGreen(px) + 114 * qBlue(px)) / 1000;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// False on an empty row. Hands back the extremes when asked, and passes when they differ by at
// least kMinContrast; a row spanning 100 to 125 fails.
bool hasContrast(std::span<const std::uint8_t> row, std::uint8_t* lo = nullptr, std::uint8_t* hi = nullptr) {
    if (row.empty()) return false;
    const auto [mn, mx] = std::minmax_element(row.begin(), row.end());
    if (lo) *lo = *mn;
    if (hi) *hi = *mx;
    return *mx - *mn >= kMinContrast;
}

// Total width of count runs from start; callers keep start + count within the runs.
double sumOf(const _Runs& runs, std::size_t start, std::size_t count) {
    double total = 0;
    for (std::size_t k = 0; k < count; ++k) total += runs.lengths[start + k];
    return total;
}

}  // namespace

// ---------- run-length form ----------

std::optional<_Runs> _Runs::_of(std::span<const std::uint8_t> row, const std::function<bool(std::size_t)>& isDark) {
    // Run-length form: isDark is asked once per pixel, and a run closes at each change, so dark
    // and light runs alternate; dark, dark, light, light, light, dark gives lengths 2, 3, 1, dark
    // first. lengths and dark stay the same size.
    if (row.empty()) return std::nullopt;
    _Runs runs;
    bool current = isDark(0);
    int length = 1;
    for (std::size_t x = 1; x < row.size(); ++x) {
        const bool d = isDark(x);
        if (d == current) {
            ++length;
            continue;
        }
        runs.lengths.push_back(length);
        runs.dark.push_back(current);
        current = d;
        length = 1;
    }
    // The last run has no change after it, so it is stored here.
    runs.lengths.push_back(length);
    runs.dark.push_back(current);
    if (runs.lengths.size() < static_cast<std::size_t>(kMinRuns)) return std::nullopt;
    return runs;
}

// One threshold for the whole row: the midpoint of its extremes, so with 40 and 200 every pixel
// below 120 is dark.
std::optional<_Runs> _Runs::global(std::span<const std::uint8_t> row) {
    std::uint8_t lo = 0, hi = 0;
    if (!hasContrast(row, &lo, &hi)) return std::nullopt;
    const double threshold = (double(hi) + double(lo)) / 2.0;
    return _of(row, [&](std::size_t x) { return row[x] < threshold; });
}

// Compares each pixel with the mean of a window of w pixels on each side, so a row that brightens
// from one end to the other does not turn one side wholly dark. For a 1280-pixel row w is 106. The
// prefix sums give each window's total in one subtraction, and the window shrinks at the ends.
std::optional<_Runs> _Runs::local(std::span<const std::uint8_t> row) {
    if (!hasContrast(row)) return std::nullopt;
    const std::size_t len = row.size();
    const std::size_t w = std::clamp<std::size_t>(len / 12, 8, 1048576);
    std::vector<std::int64_t> prefix(len + 1, 0);
    for (std::size_t x = 0; x < len; ++x) prefix[x + 1] = prefix[x] + row[x];
    return _of(row, [&](std::size_t x) {
        const std::size_t from = x > w ? x - w : 0;
        const std::size_t to = std::min(len, x + w + 1);
        const double mean = double(prefix[to] - prefix[from]) / double(to - from);
        // A pixel counts as dark only when it is more than 2 below its local mean.
        return row[x] < mean - 2.0;
    });
}

// The same runs from right to left, so that decoders reading only left to right also find a symbol
// that lies upside down.
_Runs _Runs::reversed() const {
    _Runs r;
    r.lengths.assign(lengths.rbegin(), lengths.rend());
    r.dark.assign(dark.rbegin(), dark.rend());
    return r;
}

// ---------- fit of a pattern ----------

double _misfit(const _Runs& runs, std::size_t start, std::span<const int> pattern) {
    // Scales the k runs so that their width matches the pattern's total of modules, then adds up
    // how far each run is from its pattern width. Runs 6, 4, 2, 2 against 3, 2, 1, 1 give a unit
    // of 14 / 7 = 2 and a misfit of 0. Infinity when the pattern is empty or the runs end too
    // soon, so every limit test fails.
    const std::size_t k = pattern.size();
    if (k == 0 || start + k > runs.size()) return std::numeric_limits<double>::infinity();
    const double total = sumOf(runs, start, k);
    const double unit = total / double(std::accumulate(pattern.begin(), pattern.end(), 0));
    double misfit = 0;
    for (std::size_t j = 0; j < k; ++j) misfit += std::abs(runs.lengths[start + j] / unit - pattern[j]);
    return misfit;
}

// n runs of equal width pass when their misfit stays below 0.34 per run; for n = 3 the limit is
// 1.02.
bool _guard(const _Runs& runs, std::size_t start, int n) {
    const std::vector<int> ones(static_cast<std::size_t>(n), 1);
    return _misfit(runs, start, ones) < 0.34 * n;
}

// ---------- EAN / UPC ----------

std::optional<EanDigit> _eanDigit(const _Runs& runs, std::size_t start, bool allowG) {
    // Starts at 9 so that any fit can win, then keeps the lowest misfit over each L pattern and,
    // when allowed, its reverse (G). The strict comparison lets ties go to the lower digit and to
    // L. Only widths are compared, so the same table also serves the right half, which starts on a
    // bar. A best misfit of 2 or more is no digit.
    double best = 9;
    std::optional<EanDigit> found;
    for (int d = 0; d < 10; ++d) {
        const auto& l = kEanL[static_cast<std::size_t>(d)];
        const double ml = _misfit(runs, start, l);
        if (ml < best) {
            best = ml;
            found = EanDigit{d, false};
        }
        if (allowG) {
            const std::array<int, 4> g = {l[3], l[2], l[1], l[0]};
            const double mg = _misfit(runs, start, g);
            if (mg < best) {
                best = mg;
                found = EanDigit{d, true};
            }
        }
    }
    if (!found || best >= 2.0) return std::nullopt;
    return found;
}

// Non-digits become -1, which _eanCheck rejects.
std::vector<int> _digits(const QString& text) {
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) out.push_back(c.digitValue());
    return out;
}

// Weights alternate 3, 1, 3 leftwards from the digit before the last, and the last must be the
// complement of the sum to a multiple of 10. For "40123455": 5*3 + 4 + 3*3 + 2 + 1*3 + 0 + 4*3 =
// 45, and (10 - 5) % 10 = 5 matches. Fewer than two digits, or any non-digit, fails.
bool _eanCheck(const QString& digits) {
    const std::vector<int> d = _digits(digits);
    if (d.size() < 2 || std::any_of(d.begin(), d.end(), [](int v) { return v < 0 || v > 9; })) return false;
    int sum = 0;
    int weight = 3;
    for (std::size_t k = d.size() - 1; k-- > 0;) {
        sum += d[k] * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10 == d.back();
}

namespace {

// Digits of one half of an EAN symbol; appends them and, for the left half of
// an EAN-13, their parity letters.
bool readEanHalf(const _Runs& runs, std::size_t& pos, int count, bool allowG, QString& digits, QString* parity) {
    // Each digit takes four runs, and pos is advanced in place so that the caller resumes right
    // after the half; the first unreadable digit ends it.
    for (int k = 0; k < count; ++k) {
        const auto d = _eanDigit(runs, pos, allowG);
        if (!d) return false;
        digits.append(QChar('0' + d->digit));
        if (parity) parity->append(d->g ? QChar('G') : QChar('L'));
        pos += 4;
    }
    return true;
}

}  // namespace

// start is the first run after the start guard. Six digits of four runs, a middle guard of five,
// six more and an end guard of three make 56 runs. Only the left half may hold G digits; their L/G
// order names the implied first digit, and an order in no row of kEanFirstDigit rejects the
// reading.
std::optional<QString> _ean13At(const _Runs& runs, std::size_t start) {
    if (start + 56 > runs.size()) return std::nullopt;
    std::size_t pos = start;
    QString digits;
    QString parity;
    if (!readEanHalf(runs, pos, 6, true, digits, &parity)) return std::nullopt;
    if (!_guard(runs, pos, 5)) return std::nullopt;
    pos += 5;
    if (!readEanHalf(runs, pos, 6, false, digits, nullptr)) return std::nullopt;
    if (!_guard(runs, pos, 3)) return std::nullopt;
    int first = -1;
    for (int d = 0; d < 10; ++d) {
        if (parity == QLatin1String(kEanFirstDigit[static_cast<std::size_t>(d)])) {
            first = d;
            break;
        }
    }
    if (first < 0) return std::nullopt;
    const QString full = QChar('0' + first) + digits;
    if (!_eanCheck(full)) return std::nullopt;
    return full;
}

// Four digits, the middle guard, four digits and the end guard make 40 runs; all are L, and there
// is no implied digit.
std::optional<QString> _ean8At(const _Runs& runs, std::size_t start) {
    if (start + 40 > runs.size()) return std::nullopt;
    std::size_t pos = start;
    QString digits;
    if (!readEanHalf(runs, pos, 4, false, digits, nullptr)) return std::nullopt;
    if (!_guard(runs, pos, 5)) return std::nullopt;
    pos += 5;
    if (!readEanHalf(runs, pos, 4, false, digits, nullptr)) return std::nullopt;
    if (!_guard(runs, pos, 3)) return std::nullopt;
    if (!_eanCheck(digits)) return std::nullopt;
    return digits;
}

std::optional<QString> _ean(const _Runs& runs) {
    static constexpr std::array<int, 3> guard = {1, 1, 1};
    const std::size_t n = runs.size();
    for (std::size_t i = 1; i + 3 < n; ++i) {
        if (!runs.dark[i] || _misfit(runs, i, guard) >= 1.02) continue;
        const double m = sumOf(runs, i, 3) / 3.0;
        if (runs.lengths[i - 1] < 2.5 * m) continue;
        // The row may end right after the end guard; otherwise a quiet zone
        // of 2 modules must follow it.
        const auto quietAfter = [&](std::size_t end) { return n == end || runs.lengths[end] >= 2 * m; };
        if (i + 59 <= n) {
            // A 13-digit text beginning with 0 is returned as its last 12 digits.
            if (const auto text = _ean13At(runs, i + 3); text && quietAfter(i + 59))
                return text->startsWith(QLatin1Char('0')) ? text->mid(1) : *text;
        }
        if (i + 43 <= n) {
            if (const auto text = _ean8At(runs, i + 3); text && quietAfter(i + 43)) return text;
        }
    }
    return std::nullopt;
}

// ---------- Code 128 ----------

std::optional<int> _c128Symbol(const _Runs& runs, std::size_t start) {
    // Tries all 106 values over six runs and keeps the closest; start codes are included and left
    // to the caller. A misfit of 1.4 or more is no symbol.
    if (start + 6 > runs.size()) return std::nullopt;
    double best = 9;
    int value = -1;
    for (std::size_t v = 0; v < kC128.size(); ++v) {
        const double m = _misfit(runs, start, kC128[v]);
        if (m < best) {
            best = m;
            value = static_cast<int>(v);
        }
    }
    if (value < 0 || best >= 1.4) return std::nullopt;
    return value;
}

// The first value is the start code and picks the set; any start other than A or B means C. A
// shift makes the other of A and B hold for the next symbol only.
QString _c128Text(const std::vector<int>& values) {
    enum class Set { A, B, C };
    if (values.empty()) return {};
    Set set = values[0] == kC128StartA ? Set::A : values[0] == kC128StartB ? Set::B : Set::C;
    bool shifted = false;
    QString text;
    for (std::size_t k = 1; k < values.size(); ++k) {
        const int v = values[k];
        Set inForce = set;
        if (shifted) {
            inForce = set == Set::A ? Set::B : Set::A;
            shifted = false;
        }
        if (inForce == Set::C) {
            // Set C gives two digits per value, so 7 becomes "07".
            if (v < 100)
                text += QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
            else if (v == 100)
                set = Set::B;
            else if (v == 101)
                set = Set::A;
            continue;  // 102 (FNC1) is skipped
        }
        if (v <= 95) {
            // Set B, and set A below 64, add 32, so 33 in B is "A"; set A from 64 up subtracts 64,
            // which gives control characters.
            const int code = inForce == Set::B || v < 64 ? v + 32 : v - 64;
            text.append(QChar(code));
        } else if (v == 98) {
            shifted = true;
        } else if (v == 99) {
            set = Set::C;
        } else if (v == 100) {
            // Already in B, 100 changes nothing, and likewise 101 in A.
            if (inForce != Set::B) set = Set::B;
        } else if (v == 101) {
            if (inForce != Set::A) set = Set::A;
        }
        // 96, 97, 102 (FNC3, FNC2, FNC1) and the FNC4 forms are skipped
    }
    return text;
}

// A start code on a dark run must have at least four modules of light before it; a symbol is 11
// modules wide, which gives the module width. Six-run symbols follow until the stop pattern
// matches; a start code in their midst, or an unreadable symbol, drops this reading.
std::optional<QString> _code128(const _Runs& runs) {
    const std::size_t n = runs.size();
    for (std::size_t i = 1; i + 6 < n; ++i) {
        if (!runs.dark[i]) continue;
        const auto start = _c128Symbol(runs, i);
        if (!start || *start < kC128StartA) continue;
        const double module = sumOf(runs, i, 6) / 11.0;
        if (runs.lengths[i - 1] < 4 * module) continue;
        std::vector<int> values{*start};
        for (std::size_t j = i + 6; j + 7 <= n; j += 6) {
            if (_misfit(runs, j, kC128Stop) < 1.4) {
                // Needs the start, one data value and the check value. The check is the start plus
                // each value times its place, modulo 103: start 104 and data 33 give 137 % 103 =
                // 34.
                if (values.size() >= 3) {
                    const int check = values.back();
                    values.pop_back();
                    long long sum = values[0];
                    for (std::size_t k = 1; k < values.size(); ++k)
                        sum += static_cast<long long>(values[k]) * static_cast<long long>(k);
                    if (sum % 103 == check) {
                        const QString text = _c128Text(values);
                        if (!text.isEmpty()) return text;
                    }
                }
                break;
            }
            const auto symbol = _c128Symbol(runs, j);
            if (!symbol || *symbol >= kC128StartA) break;
            values.push_back(*symbol);
        }
    }
    return std::nullopt;
}

// ---------- Code 39 ----------

std::optional<int> _c39Bits(const _Runs& runs, std::size_t start) {
    // Nine runs; the seventh smallest must be at least 1.6 times the sixth, so exactly the three
    // widest become 1 bits. Widths 2, 2, 6, 2, 2, 6, 6, 2, 2 give 001001100.
    if (start + 9 > runs.size()) return std::nullopt;
    std::array<int, 9> widths{};
    for (std::size_t k = 0; k < 9; ++k) widths[k] = runs.lengths[start + k];
    std::array<int, 9> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    const int w6 = sorted[5];
    const int w7 = sorted[6];
    if (w7 < 1.6 * w6) return std::nullopt;
    int bits = 0;
    for (int w : widths) bits = (bits << 1) | (w >= w7 ? 1 : 0);
    return bits;
}

// After a start symbol, each symbol takes nine runs plus the light gap before the next, hence
// steps of 10. A stop after at least two characters returns the text; an unknown pattern drops the
// reading. There is no check character, so decodeLuminance asks for a second sighting.
std::optional<QString> _code39(const _Runs& runs) {
    const std::size_t n = runs.size();
    for (std::size_t i = 1; i + 9 < n; ++i) {
        if (!runs.dark[i] || _c39Bits(runs, i) != kC39StartStop) continue;
        QString text;
        for (std::size_t off = i + 10; off + 9 <= n; off += 10) {
            const auto bits = _c39Bits(runs, off);
            if (!bits) break;
            if (*bits == kC39StartStop) {
                if (text.size() >= 2) return text;
                break;
            }
            const auto it = std::find(kC39.begin(), kC39.end(), *bits);
            if (it == kC39.end()) break;
            text.append(QLatin1Char(kC39Alphabet[it - kC39.begin()]));
        }
    }
    return std::nullopt;
}

// ---------- Interleaved 2 of 5 ----------

std::optional<QString> _itfPattern(std::span<const int> widths) {
    // The fourth smallest of the five widths must be at least 1.6 times the third, so exactly two
    // are marked W; 2, 2, 5, 5, 2 gives "NNWWN".
    if (widths.size() != 5) return std::nullopt;
    std::array<int, 5> sorted{};
    std::copy(widths.begin(), widths.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    const int s3 = sorted[2];
    const int s4 = sorted[3];
    if (s4 < 1.6 * s3) return std::nullopt;
    QString out;
    for (int w : widths) out.append(w < s4 ? QLatin1Char('N') : QLatin1Char('W'));
    return out;
}

namespace {

std::optional<int> itfDigit(const _Runs& runs, std::size_t start) {
    std::array<int, 5> widths{};
    // Every other run: starting on a bar reads the bars' digit, starting one run later reads the
    // interleaved spaces' digit.
    for (std::size_t k = 0; k < 5; ++k) widths[k] = runs.lengths[start + 2 * k];
    const auto pattern = _itfPattern(widths);
    if (!pattern) return std::nullopt;
    for (int d = 0; d < 10; ++d) {
        if (*pattern == QLatin1String(kItf[static_cast<std::size_t>(d)])) return d;
    }
    return std::nullopt;
}

}  // namespace

// A start guard of four narrow runs beginning on a dark run, with at least four narrow widths of
// light before it. Each pass tests for the stop pattern and otherwise reads two digits from the
// next ten runs, so the digit count is always even; at least six digits are needed.
std::optional<QString> _itf(const _Runs& runs) {
    const std::size_t n = runs.size();
    for (std::size_t i = 1; i + 14 < n; ++i) {
        if (!runs.dark[i] || !_guard(runs, i, 4)) continue;
        const double narrow = sumOf(runs, i, 4) / 4.0;
        if (runs.lengths[i - 1] < 4 * narrow) continue;
        QString digits;
        bool stopped = false;
        for (std::size_t j = i + 4;; j += 10) {
            if (n < j + 3) break;
            // Stop pattern: wide bar, narrow space, narrow bar, then the end
            // of the row or a quiet zone.
            if (runs.lengths[j] > 1.8 * narrow && runs.lengths[j + 1] < 1.6 * narrow &&
                runs.lengths[j + 2] < 1.6 * narrow && (n == j + 3 || runs.lengths[j + 3] > 6 * narrow)) {
                stopped = true;
                break;
            }
            // Out of runs before the stop pattern: a cut symbol, not a code.
            if (n < j + 10) break;
            const auto first = itfDigit(runs, j);
            const auto second = first ? itfDigit(runs, j + 1) : std::nullopt;
            if (!first || !second) break;
            digits.append(QChar('0' + *first));
            digits.append(QChar('0' + *second));
        }
        if (stopped && digits.size() >= 6) return digits;
    }
    return std::nullopt;
}

// ---------- QR ----------

std::optional<QString> _qr(const QImage& image) {
    // ZXing reads the image in RGBX form with its own line stride, trying harder and with a
    // local-average threshold. Any exception, no result or text that is empty once trimmed gives
    // none.
    if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
    try {
        const QImage rgb = image.convertToFormat(QImage::Format_RGBX8888);
        const ZXing::ImageView view(rgb.constBits(), rgb.width(), rgb.height(), ZXing::ImageFormat::RGBX,
                                    static_cast<int>(rgb.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        hints.setBinarizer(ZXing::Binarizer::LocalAverage);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) return std::nullopt;
        const QString text = QString::fromStdString(result.text()).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace barcode_detail

// ---------- entry points ----------

using namespace barcode_detail;

// Row-major, width times height grey bytes. RGB32 and ARGB32 already hold one QRgb per pixel and
// are read as they are; other formats are converted first. A null image gives an empty plane.
std::vector<std::uint8_t> luminancePlane(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) out[x] = lumaOf(line[x]);
    }
    return plane;
}

std::optional<QString> decodeLuminance(std::span<const std::uint8_t> plane, int width, int height) {
    // Rows narrower than 40 pixels are not read, and the plane must hold at least width times
    // height bytes.
    if (width < 40 || height < 1) return std::nullopt;
    const auto w = static_cast<std::size_t>(width);
    if (plane.size() < w * static_cast<std::size_t>(height)) return std::nullopt;

    // A band of rows around the centre: the centre row, then pairs ever
    // further above and below it.
    const int c = height / 2;
    // Rows reach up to 40% of the height on each side in about 12 steps. Height 480 gives centre
    // 240, span 192 and step 16, so k runs 0 to 12: 25 rows, from 48 to 432. Height 1 reads only
    // row 0.
    const int span = static_cast<int>(std::floor(0.4 * height));
    const int step = std::clamp(static_cast<int>(std::ceil(span / 12.0)), 1, 1048576);
    std::vector<int> rows;
    for (int k = 0; k * step <= span; ++k) {
        rows.push_back(c - k * step);
        if (k > 0) rows.push_back(c + k * step);
    }

    QHash<QString, int> sightings;
    std::vector<std::uint8_t> smoothed(w);
    for (int r : rows) {
        if (r < 0 || r >= height) continue;
        const std::uint8_t* self = plane.data() + static_cast<std::size_t>(r) * w;
        // Each read row is weighted 1, 2, 1 with its neighbours, and an edge row stands in for its
        // missing neighbour; 100, 200, 100 give 150.
        const std::uint8_t* above = r > 0 ? self - w : self;
        const std::uint8_t* below = r < height - 1 ? self + w : self;
        for (std::size_t x = 0; x < w; ++x)
            smoothed[x] = static_cast<std::uint8_t>((above[x] + 2 * self[x] + below[x]) / 4);

        // The local threshold is tried first, then the global one, each read forwards and
        // backwards.
        for (const auto& binarised : {_Runs::local(smoothed), _Runs::global(smoothed)}) {
            if (!binarised) continue;
            for (const _Runs& reading : {*binarised, binarised->reversed()}) {
                // EAN and Code 128 are checked by their check characters and returned on the first
                // reading.
                if (auto text = _ean(reading)) return text;
                if (auto text = _code128(reading)) return text;
                auto text = _code39(reading);
                if (!text) text = _itf(reading);
                if (text) {
                    // No check character here: a text counts once seen twice.
                    int& seen = sightings[*text];
                    // sightings spans all rows, both thresholds and both directions, so the second
                    // reading may come from any of them.
                    if (seen >= 1) return text;
                    ++seen;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> decodeImage(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const std::vector<std::uint8_t> plane = luminancePlane(image);
    // Barcodes in rows come first; QR is tried on the same image only when none is found.
    if (auto text = decodeLuminance(plane, image.width(), image.height())) return text;
    return _qr(image);
}

// Bytes QImage cannot read give a null image and so no text.
std::optional<QString> decodePhoto(const QByteArray& bytes) { return decodePhoto(QImage::fromData(bytes)); }

std::optional<QString> decodePhoto(const QImage& full) {
    if (full.isNull()) return std::nullopt;
    const auto limited = [](const QImage& img) {
        return img.width() > kMaxWidth ? img.scaledToWidth(kMaxWidth, Qt::SmoothTransformation) : img;
    };
    if (auto text = decodeImage(limited(full))) return text;
    // The centre crop doubles the scale of a small, centred barcode.
    const int W = full.width();
    const int H = full.height();
    // The middle half in each direction: W = 1000 gives x = 250 and width 500, and W = 5 gives x =
    // 1 and width 2. A side below 2 pixels makes the rectangle empty.
    const QRect centre((W - W / 2) / 2, (H - H / 2) / 2, W / 2, H / 2);
    if (centre.isEmpty()) return std::nullopt;
    return decodeImage(limited(full.copy(centre)));
}

}  // namespace kasro
