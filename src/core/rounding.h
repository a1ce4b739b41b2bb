// The rounding of every stored step: amounts to 2 decimals, unit prices and costs to 4.
#pragma once

#include <cfloat>
#include <cmath>

namespace kasro {

// Half away from zero on the decimal the double stands for: 1.005 is stored as 1.00499999..., and
// x * 100 lands a hair below the half, so the product is nudged by a few units of its last place
// before rounding. Values that far from a half are not told apart by 2 or 4 decimals anyway.
inline double roundScaled(double x, double scale) {
    const double r = x * scale;
    return std::round(r + std::copysign(std::abs(r) * 8 * DBL_EPSILON, r)) / scale;
}

inline double round2(double x) { return roundScaled(x, 100); }
inline double round4(double x) { return roundScaled(x, 10000); }

}  // namespace kasro
