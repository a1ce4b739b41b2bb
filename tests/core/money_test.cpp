/*
 * Checks cent-level money comparisons on doubles: a difference under one cent counts as none,
 * while negative and alike judge values as rounded to two decimals.
 */
#include "core/money.h"

#include <gtest/gtest.h>

namespace kasro {
namespace {

// Sums and differences of cents carry binary noise: 10.1 - 10.09 is 0.009999999999999787, a whole
// cent all the same.
TEST(MoneyTest, ACentIsADifferenceAndLessIsNone) {
    // Each pair runs in both orders; 64.005 against 64 is half a cent apart, so the same, while
    // 100.01 against 100 is a full cent apart.
    const struct {
        double a, b;
        bool same;
    } cases[] = {
        {10.1, 10.09, false},   {0.3, 0.29, false}, {100.01, 100, false}, {-0.01, 0, false},
        {0.1 + 0.2, 0.3, true}, {64.005, 64, true}, {5, 5, true},         {0, -0.004, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::same(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(Money::same(c.b, c.a), c.same) << c.a << " " << c.b;
        // Above in one direction must hold exactly when same fails.
        EXPECT_EQ(Money::above(c.a, c.b) || Money::above(c.b, c.a), !c.same) << c.a << " " << c.b;
    }
    EXPECT_TRUE(Money::owes(10.1 - 10.09));
    EXPECT_FALSE(Money::owes(0.009));
    EXPECT_TRUE(Money::leavesDue(10.09, 10.1));
    EXPECT_FALSE(Money::leavesDue(0.1 + 0.2, 0.3));
}

// 100 covers 100.003 but not 100.005, and 0.1 + 0.2 still covers 0.3.
TEST(MoneyTest, TheBalanceCoversTheAmountToTheCentAsStored) {
    const struct {
        double balance, amount;
        bool covers;
    } cases[] = {
        {640, 640, true},       {640, 640.01, false}, {100, 100.003, true}, {100, 100.005, false},
        {0.1 + 0.2, 0.3, true}, {10.09, 10.1, false}, {-20, 10, false},     {0, 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Money::covers(c.balance, c.amount), c.covers) << c.balance << " " << c.amount;
}

// -0.005 rounds to -0.01 and reads red while -0.004 does not; 30.005 and 29.995 round to a
// different cent from 30.
TEST(MoneyTest, NegativeAndAlikeReadAsShownAtTwoDecimals) {
    for (const auto& [v, red] : {std::pair{-0.004, false}, {-0.005, true}, {-12.0, true}, {0.0, false}, {12.0, false}})
        EXPECT_EQ(Money::negative(v), red) << v;
    const struct {
        double a, b;
        bool alike;
    } cases[] = {{30.004, 30, true}, {29.996, 30, true}, {30.005, 30, false}, {29.995, 30, false}, {0, 30, false}};
    for (const auto& c : cases) EXPECT_EQ(Money::alike(c.a, c.b), c.alike) << c.a;
}

}  // namespace
}  // namespace kasro
