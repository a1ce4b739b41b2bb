/*
 * Checks that round2 and round4 round half away from zero at two and four places, going by the
 * decimal as written rather than the nearby value the double stores, and that rounding an already
 * rounded value changes nothing.
 */
#include "core/rounding.h"

#include <gtest/gtest.h>

using namespace kasro;

TEST(Rounding, DecimalHalvesGoAwayFromZero) {
    // Each input is a decimal that a double cannot hold exactly; most sit just below their half.
    const std::pair<double, double> amounts[] = {
        {1.005, 1.01},   {0.145, 0.15},   {10.075, 10.08}, {1.015, 1.02},       {-1.005, -1.01},
        {2.125, 2.13},   {-2.125, -2.13}, {2.3449, 2.34},  {2.3451, 2.35},      {0.004, 0.0},
        {3 * 3.335, 10.01}, {0.1 + 0.2, 0.3}, {1234567.125, 1234567.13}, {99999999.995, 100000000.0},
    };
    for (const auto& [in, out] : amounts) EXPECT_EQ(round2(in), out) << in;

    const std::pair<double, double> prices[] = {
        {1.00005, 1.0001}, {0.12345, 0.1235}, {-0.12345, -0.1235}, {2.71828, 2.7183}, {5.00004, 5.0},
    };
    for (const auto& [in, out] : prices) EXPECT_EQ(round4(in), out) << in;
}

TEST(Rounding, RoundingTwiceChangesNothing) {
    // Steps from -20.000 to 20.000 in thousandths, so every input has a third decimal for round2
    // to drop.
    for (int thousandths = -20000; thousandths <= 20000; ++thousandths) {
        const double once = round2(thousandths / 1000.0);
        ASSERT_EQ(round2(once), once) << thousandths;
    }
}
