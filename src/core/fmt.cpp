#include "core/fmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kasro {

namespace {

// Exact decimal digits of |v| rounded half up at `decimals` places, without grouping ("1235.00").
// printf is exact but rounds ties to even, so it writes extra digits and the rounding is ours.
QByteArray fixedDigits(double v, int decimals) {
    const double a = std::fabs(v);
    if (!std::isfinite(a)) return decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
    // 40 extra places are far more than the distance of any double from a decimal tie needs.
    char stack[400];
    QByteArray heap;
    const int needed = std::snprintf(stack, sizeof stack, "%.*f", decimals + 40, a);
    const char* text = stack;
    if (needed >= int(sizeof stack)) {
        heap.resize(needed + 1);
        std::snprintf(heap.data(), size_t(needed) + 1, "%.*f", decimals + 40, a);
        text = heap.constData();
    }
    QByteArray s(text, needed);
    const qsizetype dot = s.indexOf('.');
    const bool roundUp = s.at(dot + 1 + decimals) >= '5';
    s.truncate(decimals > 0 ? dot + 1 + decimals : dot);
    if (roundUp) {
        // Carry from the last digit leftwards, skipping the point.
        qsizetype i = s.size() - 1;
        for (; i >= 0; --i) {
            if (s[i] == '.') continue;
            if (s[i] == '9') {
                s[i] = '0';
            } else {
                s[i] = char(s[i] + 1);
                break;
            }
        }
        if (i < 0) s.prepend('1');
    }
    return s;
}

bool allZero(const QByteArray& digits) {
    for (char c : digits)
        if (c != '0' && c != '.') return false;
    return true;
}

}  // namespace

QString PackLevel::label() const {
    return _size < 2 ? _name : _name + QStringLiteral(" of ") + QString::number(_size);
}

QString Fmt::number(double v, std::optional<int> decimals) {
    if (!std::isfinite(v)) v = 0;
    int places = 0;
    if (decimals) {
        places = std::clamp(*decimals, 0, 20);
    } else {
        const double f = v - std::trunc(v);
        places = (f != 0 && std::fabs(f) >= 0.005) ? 2 : 0;
    }
    const QByteArray digits = fixedDigits(v, places);
    const qsizetype dot = digits.indexOf('.');
    const QByteArray whole = dot < 0 ? digits : digits.left(dot);

    QString out;
    out.reserve(digits.size() + whole.size() / 3 + 1);
    // A value that rounds to nothing but zeros has no sign: "-0" would read as a debt of nothing.
    if (v < 0 && !allZero(digits)) out += QLatin1Char('-');
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += QLatin1Char(whole[i]);
    }
    if (dot >= 0) out += QLatin1String(digits.mid(dot));
    return out;
}

}  // namespace kasro
