// The rounding of every stored step: amounts to 2 decimals, unit prices and costs to 4.
#pragma once

#include <QtGlobal>
#include <cmath>

namespace kasro {

// Half away from zero, on the double as stored. A value too large to scale holds no decimals to round
// and comes back as it is, so a finite value never rounds to infinity.
inline double round2(double x) {
    const double scaled = x * 100;
    return std::isfinite(scaled) ? std::round(scaled) / 100 : x;
}
inline double round4(double x) {
    const double scaled = x * 10000;
    return std::isfinite(scaled) ? std::round(scaled) / 10000 : x;
}

// A pack or strip size as a count of units: the whole part, at least 1 (also for no number at all),
// at most 1e15 so that sizes times counts stay exact in a double.
inline qint64 wholePackSize(double x) {
    const double d = std::trunc(x);
    if (!(d >= 1)) return 1;
    if (d > 1e15) return qint64(1e15);
    return qint64(d);
}

}  // namespace kasro
