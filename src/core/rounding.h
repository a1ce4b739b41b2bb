// The rounding of every stored step: amounts to 2 decimals, unit prices and costs to 4.
#pragma once

#include <cmath>

namespace kasro {

// Half away from zero, on the double as stored.
inline double round2(double x) { return std::round(x * 100) / 100; }
inline double round4(double x) { return std::round(x * 10000) / 10000; }

}  // namespace kasro
