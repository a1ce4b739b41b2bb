/*
 * Checks Fmt's text helpers case by case: grouped numbers with chosen decimals, money with a
 * currency prefix, compact chart numbers, quantities, percent change, pack levels built from
 * product Json, dates, and relative times. Each table test runs one helper over its cases and
 * streams the input on a failure. The pack-level tests share tablets(), a product with a box of
 * 100 tablets in strips of 10. FmtAgo fixes Clock in SetUp and resets it in TearDown, so "ago"
 * texts do not depend on the real time.
 */
#include "core/fmt.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/json.h"

namespace kasro {
namespace {

// When decimals is empty, Fmt picks the number of places; otherwise exactly that many are printed.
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
        {2.5, 0, "3"},       // exact tie rounds up, not to even
        {0.125, 2, "0.13"},  // exact tie at two places
        {1.005, 2, "1.00"},  // the double just below 1.005 rounds down
        {1234.567, 1, "1,234.6"},
        {-2.5, 0, "-3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::number(c.v, c.decimals), QString::fromUtf8(c.text)) << c.v;
}

TEST(FmtNumber, NoMinusWhenTheDigitsRoundToZero) {
    EXPECT_EQ(Fmt::number(-0.004), "0");
    EXPECT_EQ(Fmt::number(-0.004, 2), "0.00");
    EXPECT_EQ(Fmt::number(-0.4, 0), "0");
    EXPECT_EQ(Fmt::number(-0.005, 2), "-0.01");
    EXPECT_EQ(Fmt::number(-0.5, 0), "-1");
}

// money accepts a number, a numeric string, or Json that is not a number, which reads as 0 ("abc"
// and null). moneyWhole rounds to a whole number first: 1234.5 gives 1,235 and "99.49" gives 99.
TEST(FmtMoney, CurrencyBlankNumber) {
    EXPECT_EQ(Fmt::money(1234.5, "Rs"), "Rs 1,234.50");
    EXPECT_EQ(Fmt::money("1234.5", "Rs"), "Rs 1,234.50");
    EXPECT_EQ(Fmt::money("abc", "Rs"), "Rs 0");
    EXPECT_EQ(Fmt::money(nullptr, "Rs"), "Rs 0");
    EXPECT_EQ(Fmt::money(-0.004, "Rs"), "Rs 0");
    EXPECT_EQ(Fmt::money(-12, "Rs"), "Rs -12");
    EXPECT_EQ(Fmt::moneyWhole(1234.5, "Rs"), "Rs 1,235");
    EXPECT_EQ(Fmt::moneyWhole(-0.4, "Rs"), "Rs 0");
    EXPECT_EQ(Fmt::moneyWhole("99.49", "PKR"), "PKR 99");
}

// Thousands get "k" and millions get "M", with one decimal that is dropped when it is zero (2000
// gives "2k"). Values under 10 keep one place (7.24 gives 7.2), while 12.6 gives 13. The suffix is
// picked from the unrounded value, so 999.6 reads 1000 and 999999 reads "1000k".
TEST(FmtCompact, ShortChartNumbers) {
    const std::pair<double, const char*> cases[] = {
        {1234567, "1.2M"}, {1500, "1.5k"}, {2000, "2k"}, {950000, "950k"}, {999.4, "999"},
        {7.24, "7.2"},     {7, "7"},       {12.6, "13"}, {-1500, "-1.5k"}, {999.6, "1000"},
        {999999, "1000k"}, {0, "0"},       {0.04, "0"},  {-0.004, "0"},    {2500000, "2.5M"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(Fmt::compact(v), QString::fromUtf8(text)) << v;
}

// Rounds to two places, then trims trailing zeros: 2.00001 and 1.999 both give "2". Strings are
// parsed, and other Json reads as 0. A negative that rounds to zero prints without a minus.
TEST(FmtQty, WholeOrTwoDecimalsTrimmed) {
    const std::pair<Json, const char*> cases[] = {
        {2, "2"},        {-3, "-3"}, {2.5, "2.5"},   {2.25, "2.25"}, {0.333333, "0.33"}, {2.00001, "2"},   {1.999, "2"},
        {"4.50", "4.5"}, {"x", "0"}, {nullptr, "0"}, {-0.001, "0"},  {-0.00001, "0"},    {12345, "12345"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(Fmt::qty(v), QString::fromUtf8(text)) << v.dump();
}

// Percent change from the second argument: (150 − 100) / 100 × 100 = 50. A zero base gives no
// value instead of dividing by zero.
TEST(FmtChange, PercentOrNone) {
    EXPECT_DOUBLE_EQ(*Fmt::change(150, 100), 50.0);
    EXPECT_DOUBLE_EQ(*Fmt::change(50, 100), -50.0);
    EXPECT_FALSE(Fmt::change(5, 0).has_value());
}

// strip_unit is empty here, so the strip level takes the default name "Strip".
Json tablets() {
    return Json{{"unit", "Tablet"}, {"pack_size", 100}, {"pack_unit", "Box"}, {"strip_size", 10}, {"strip_unit", ""}};
}

// Levels run from the largest to the unit, each sized in units: Box 100, Strip 10, Tablet 1.
TEST(FmtLevels, BuiltFromTheProduct) {
    const PackLevels three = Fmt::levelsOf(tablets());
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], PackLevel("pack", "Box", 100));
    EXPECT_EQ(three[1], PackLevel("strip", "Strip", 10));
    EXPECT_EQ(three[2], PackLevel("unit", "Tablet", 1));
    EXPECT_EQ(three[0].label(), "Box of 100");
    EXPECT_EQ(three[2].label(), "Tablet");

    // Equal sizes keep the pack level only.
    EXPECT_EQ(Fmt::levelsOf(Json{{"pack_size", 10}, {"strip_size", 10}}).size(), 2);
    // No pack level from sizes that are not above 1.
    for (const Json& size : {Json(0), Json(1), Json(-3), Json("abc"), Json(nullptr)})
        EXPECT_EQ(Fmt::levelsOf(Json{{"pack_size", size}}).size(), 1) << size.dump();
    // packSize drops the fraction of both a number and a numeric string.
    EXPECT_EQ(Fmt::packSize(12.7), 12);
    EXPECT_EQ(Fmt::packSize("12.7"), 12);
    EXPECT_EQ(Fmt::levelsOf(Json{{"pack_size", 12.7}}).first().size(), 12);
    // Names default and are trimmed; a strip larger than the pack still follows it.
    const PackLevels odd =
        Fmt::levelsOf(Json{{"unit", "  "}, {"pack_size", 6}, {"pack_unit", " Carton "}, {"strip_size", 12}});
    // Even when the strip (12) is larger than the pack (6), the order stays pack, strip, unit.
    ASSERT_EQ(odd.size(), 3);
    EXPECT_EQ(odd[0].name(), "Carton");
    EXPECT_EQ(odd[1].size(), 12);
    EXPECT_EQ(odd[2].name(), "Unit");
    // hasLevels is true for a product with a pack or strip level, and false for a plain unit or
    // for Json that is not an object.
    EXPECT_TRUE(Fmt::hasLevels(tablets()));
    EXPECT_FALSE(Fmt::hasLevels(Json{{"unit", "kg"}}));
    EXPECT_FALSE(Fmt::hasLevels(Json("not a map")));
}

// A line's med_pack_size wins over pack_size; a null med_pack_size falls back to pack_size.
TEST(FmtLevels, ItemLevelsPreferTheCurrentPackSize) {
    Json line{{"unit", "Tablet"}, {"pack_size", 10}, {"med_pack_size", 20}};
    EXPECT_EQ(Fmt::itemLevels(line).first().size(), 20);
    line["med_pack_size"] = nullptr;
    EXPECT_EQ(Fmt::itemLevels(line).first().size(), 10);
}

// Without a unit field, a product with strips sells by the strip and buys by the pack. An explicit
// sell_unit overrides this. With a pack level only, selling starts at the unit; an empty product
// starts at the unit either way.
TEST(FmtLevels, StartLevelBuysByTheBoxSellsByTheStrip) {
    Json p = tablets();
    EXPECT_EQ(Fmt::startLevel(p, "sell_unit").kind(), "strip");
    EXPECT_EQ(Fmt::startLevel(p, "buy_unit").kind(), "pack");
    p["sell_unit"] = "unit";
    EXPECT_EQ(Fmt::startLevel(p, "sell_unit").kind(), "unit");
    p["sell_unit"] = "pack";
    EXPECT_EQ(Fmt::startLevel(p, "sell_unit").kind(), "pack");

    const Json packOnly{{"unit", "Tablet"}, {"pack_size", 30}};
    EXPECT_EQ(Fmt::startLevel(packOnly, "sell_unit").kind(), "unit");
    EXPECT_EQ(Fmt::startLevel(packOnly, "buy_unit").kind(), "pack");
    const Json stripOnly{{"strip_size", 10}};
    EXPECT_EQ(Fmt::startLevel(stripOnly, "buy_unit").kind(), "strip");
    EXPECT_EQ(Fmt::startLevel(Json::object(), "buy_unit").kind(), "unit");
}

// The level whose size matches exactly is returned; any other size gives the unit level. An empty
// list gives a default "Unit".
TEST(FmtLevels, LevelOfSize) {
    const PackLevels l = Fmt::levelsOf(tablets());
    EXPECT_EQ(Fmt::levelOfSize(l, 10).name(), "Strip");
    EXPECT_EQ(Fmt::levelOfSize(l, 7).name(), "Tablet");
    EXPECT_EQ(Fmt::levelOfSize({}, 7).name(), "Unit");
}

// Whole units are spread largest level first: 255 = 2×100 + 5×10 + 5. A count a hair off a whole
// number snaps to it (99.99999999999 gives 1 Box). Fractions, zero and negatives stay in units.
TEST(FmtLevels, QuantitySpreadOverLevels) {
    const PackLevels l = Fmt::levelsOf(tablets());
    const std::pair<Json, const char*> cases[] = {
        {255, "2 Box + 5 Strip + 5 Tablet"},
        {250, "2 Box + 5 Strip"},
        {200, "2 Box"},
        {7, "7 Tablet"},
        {0.5, "0.5 Tablet"},
        {200.00001, "2 Box"},
        {99.99999999999, "1 Box"},
        {0, "0 Tablet"},
        {-5, "-5 Tablet"},
        {"15", "1 Strip + 5 Tablet"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(Fmt::levelsQty(count, l), QString::fromUtf8(text)) << count.dump();
    EXPECT_EQ(Fmt::levelsQty(12, Fmt::levelsOf(Json{{"unit", "kg"}})), "12 kg");
    EXPECT_EQ(Fmt::levelsQty(3, {}), "3 Unit");

    Json p = tablets();
    p["stock"] = 255;
    p["left"] = 30;
    // stockOf reads "stock" by default, or the field it is given: "left" = 30 gives 3 Strip.
    EXPECT_EQ(Fmt::stockOf(p), "2 Box + 5 Strip + 5 Tablet");
    EXPECT_EQ(Fmt::stockOf(p, "left"), "3 Strip");
}

TEST(FmtLevels, LevelLineInWholePacksOrUnits) {
    const PackLevels l = Fmt::levelsOf(Json{{"unit", "Tablet"}, {"pack_size", 10}});
    // 20 units split evenly into packs of 10, so the line reads 2 Box at a pack rate of 5 × 10 =
    // 50. The 25 units below do not split evenly, so that line stays in tablets at the unit rate
    // of 5.
    const LevelLine packs = Fmt::levelLine(20, 5, l, 10);
    EXPECT_EQ(packs.unitName, "Box");
    EXPECT_EQ(packs.qtyText, "2 Box");
    EXPECT_DOUBLE_EQ(packs.rate, 50);

    const LevelLine units = Fmt::levelLine(25, 5, l, 10);
    EXPECT_EQ(units.unitName, "Tablet");
    EXPECT_EQ(units.qtyText, "2 Box + 5 Tablet");
    EXPECT_DOUBLE_EQ(units.rate, 5);

    // A pack size that no level has reads in units.
    EXPECT_EQ(Fmt::levelLine(24, 5, l, 12).qtyText, "2 Box + 4 Tablet");
    // The pack rate is rounded to 2 places.
    EXPECT_DOUBLE_EQ(Fmt::levelLine(30, 0.3333, l, 10).rate, 3.33);

    // itemLine takes qty and the rate field, "price" unless another is named: 30 at 4 gives 3 Box
    // at 40, and "cost" 3 gives 30.
    const Json line{{"qty", 30}, {"price", 4}, {"cost", 3}, {"unit", "Tablet"}, {"pack_size", 10}};
    EXPECT_EQ(Fmt::itemLine(line).qtyText, "3 Box");
    EXPECT_DOUBLE_EQ(Fmt::itemLine(line).rate, 40);
    EXPECT_DOUBLE_EQ(Fmt::itemLine(line, "cost").rate, 30);
}

// Each larger level is counted in the next one down: 100 / 10 = 10 Strip. With a box of 25, 25 /
// 10 shows as 2 Strip. A product without levels gives an empty label.
TEST(FmtLevels, PackingText) {
    EXPECT_EQ(Fmt::packLabel(tablets()), "1 Box = 10 Strip = 100 Tablet");
    EXPECT_EQ(Fmt::packLabel(Json{{"unit", "kg"}}), "");
    EXPECT_EQ(
        Fmt::packingText({PackLevel("pack", "Box", 25), PackLevel("strip", "Strip", 10), PackLevel("unit", "Pc", 1)}),
        "1 Box = 2 Strip = 25 Pc");
}

// Shows "min to max" only when the two differ after rounding; 90 against 90.004 collapses to "Rs
// 90". A null minimum falls back to price.
TEST(FmtLevels, PriceRangeAndPackPrice) {
    EXPECT_EQ(Fmt::priceRange(Json{{"price", 100}, {"price_min", 90}, {"price_max", 120.5}}, "Rs"), "Rs 90 to 120.50");
    EXPECT_EQ(Fmt::priceRange(Json{{"price", 100}, {"price_min", 90}, {"price_max", 90.004}}, "Rs"), "Rs 90");
    EXPECT_EQ(Fmt::priceRange(Json{{"price", 100}, {"price_min", nullptr}}, "Rs"), "Rs 100");

    Json p = tablets();
    p["price"] = 5;
    // Sold by the strip, the strip is quoted first at 5 × 10 = 50, then the tablet. next_price
    // raises only the larger level (6 × 10 = 60); the unit price stays at 5. Sold by the unit, the
    // Box is quoted instead at 6 × 100 = 600.
    EXPECT_EQ(Fmt::packPrice(p, "Rs"), "Rs 50 per Strip, Rs 5 per Tablet");
    p["next_price"] = 6;
    EXPECT_EQ(Fmt::packPrice(p, "Rs"), "Rs 60 per Strip, Rs 5 per Tablet");
    // Sold by the unit: the largest level is quoted first.
    p["sell_unit"] = "unit";
    EXPECT_EQ(Fmt::packPrice(p, "Rs"), "Rs 600 per Box, Rs 5 per Tablet");
    EXPECT_EQ(Fmt::packPrice(Json{{"price", 5}, {"unit", "Pc"}}, "Rs"), "Rs 5");
}

// How many of a level a count makes: the whole number of levels, but at least one for any positive
// count (25/10 gives 2, 5/10 gives 1). A size of 0 returns the count itself, and a count of 0 or
// less gives 0.
TEST(FmtLevels, SwitchCount) {
    const std::tuple<qint64, double, qint64> cases[] = {
        {10, 30, 3}, {10, 25, 2}, {10, 5, 1}, {10, 0, 0}, {10, -4, 0}, {0, 4, 4}, {3, 0.9999999999, 1},
    };
    for (const auto& [size, count, out] : cases) EXPECT_EQ(Fmt::switchCount(size, count), out) << size << " " << count;
}

// Only a leading yyyy-MM-dd that names a real day is read. One-digit fields, slashes, Feb 30 and
// empty text all print "-" with no weekday.
TEST(FmtDates, ReadsTheLeadingDay) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // text, date, shortDate, weekday
        {"2025-03-05", "05 Mar 2025", "05 Mar", "Wed"},
        {"2025-03-05T10:00:00Z", "05 Mar 2025", "05 Mar", "Wed"},
        {"2025-12-28 23:59:59", "28 Dec 2025", "28 Dec", "Sun"},
        {"2024-02-29", "29 Feb 2024", "29 Feb", "Thu"},
        {"", "-", "-", ""},
        {"2025-3-5", "-", "-", ""},
        {"abc", "-", "-", ""},
        {"2025-02-30", "-", "-", ""},
        {"2025/03/05", "-", "-", ""},
    };
    for (const auto& [text, date, shortDate, weekday] : cases) {
        EXPECT_EQ(Fmt::date(text), QString::fromUtf8(date)) << text;
        EXPECT_EQ(Fmt::shortDate(text), QString::fromUtf8(shortDate)) << text;
        EXPECT_EQ(Fmt::weekday(text), QString::fromUtf8(weekday)) << text;
    }
    // ymd zero-pads the year to four digits.
    EXPECT_EQ(Fmt::ymd(QDateTime(QDate(2025, 3, 5), QTime(23, 0))), "2025-03-05");
    EXPECT_EQ(Fmt::ymd(QDate(987, 1, 2)), "0987-01-02");
}

// A time with no zone is read as local time. A "Z" or an offset is converted and handed back in
// local time, as the toUTC checks show. Fractional seconds are accepted.
TEST(FmtDates, ParseTime) {
    const auto local = Fmt::parseTime("2025-03-05 14:22:00");
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, QDateTime(QDate(2025, 3, 5), QTime(14, 22)));
    const auto zoned = Fmt::parseTime("2025-03-05T14:22:00Z");
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(zoned->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(14, 22), Qt::UTC));
    const auto offset = Fmt::parseTime("2025-03-05T14:22:00+05:00");
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(9, 22), Qt::UTC));
    EXPECT_TRUE(Fmt::parseTime("2025-03-05T14:22:00.123Z"));
    EXPECT_FALSE(Fmt::parseTime(""));
    EXPECT_FALSE(Fmt::parseTime("yesterday"));
}

class FmtAgo : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(now); }
    void TearDown() override { Clock::reset(); }
    const QDateTime now{QDate(2025, 3, 12), QTime(12, 0)};
};

// Under a minute reads "just now", and so does any future moment. After that come whole minutes,
// hours and days, each rounded down. From seven days on, the date is shown instead.
TEST_F(FmtAgo, RelativeTime) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "just now"},
        {59, "just now"},
        {-3600, "just now"},  // a moment in the future
        {60, "1 min ago"},
        {5 * 60 + 59, "5 min ago"},
        {3600, "1 h ago"},
        {3 * 3600 + 1, "3 h ago"},
        {24 * 3600 - 1, "23 h ago"},
        {24 * 3600, "1 day ago"},
        {47 * 3600, "1 day ago"},
        {48 * 3600, "2 days ago"},
        {6 * 86400 + 23 * 3600, "6 days ago"},
        {7 * 86400, "05 Mar 2025"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Fmt::ago(now.addSecs(-seconds)), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(Fmt::ago(std::nullopt), "never");
    // 59.999 s still reads "just now", so part seconds are dropped, not rounded.
    EXPECT_EQ(Fmt::ago(now.addMSecs(-59999)), "just now");
}

}  // namespace
}  // namespace kasro
