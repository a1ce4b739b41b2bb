// The rounding of every stored step: amounts to 2 decimals, unit prices and costs to 4.
#pragma once

#include <QtGlobal>
#include <cmath>

namespace kasro {

// Half away from zero, on the double as stored.
inline double round2(double x) { return std::round(x * 100) / 100; }
inline double round4(double x) { return std::round(x * 10000) / 10000; }

// A pack or strip size as a count of units: the whole part, at least 1 (also for no number at all),
// at most 1e15 so that sizes times counts stay exact in a double.
inline qint64 wholePackSize(double x) {
    const double d = std::trunc(x);
    if (!(d >= 1)) return 1;
    if (d > 1e15) return qint64(1e15);
    return qint64(d);
}

}  // namespace kasro
