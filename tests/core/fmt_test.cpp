#include "core/fmt.h"

#include <gtest/gtest.h>

namespace kasro {
namespace {

struct NumberCase {
    double v;
    std::optional<int> decimals;
    const char* text;
};

TEST(FmtNumber, GroupsAndChoosesDecimals) {
    const NumberCase cases[] = {
        {1234.5, {}, "1,234.50"},
        {1234, {}, "1,234"},
        {1234.004, {}, "1,234"},
        {1234.996, {}, "1,235.00"},  // two places chosen, then the rounding carries
        {-1234567.891, {}, "-1,234,567.89"},
        {0.5, {}, "0.50"},
        {0.004, {}, "0"},
        {0, {}, "0"},
        {-0.0, {}, "0"},
        {999, {}, "999"},
        {1000, {}, "1,000"},
        {100000, {}, "100,000"},
        {999999.999, {}, "1,000,000.00"},
        {1234.5, 0, "1,235"},
        {2.5, 0, "3"},      // exact tie rounds up, not to even
        {0.125, 2, "0.13"},  // exact tie at two places
        {1.005, 2, "1.00"},  // the double just below 1.005 rounds down
        {1234.567, 1, "1,234.6"},
        {-2.5, 0, "-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fmt::number(c.v, c.decimals), QString::fromUtf8(c.text)) << c.v;
}

TEST(FmtNumber, NoMinusWhenTheDigitsRoundToZero) {
    EXPECT_EQ(Fmt::number(-0.004), "0");
    EXPECT_EQ(Fmt::number(-0.004, 2), "0.00");
    EXPECT_EQ(Fmt::number(-0.4, 0), "0");
    EXPECT_EQ(Fmt::number(-0.005, 2), "-0.01");
    EXPECT_EQ(Fmt::number(-0.5, 0), "-1");
}

}  // namespace
}  // namespace kasro
