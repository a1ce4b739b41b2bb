// The stock screens' texts: typed numbers, quantities, rates, days, expiry labels, move reasons.
#include "core/stock_text.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace kasro {
namespace {

// Rates keep up to four decimals, drop trailing zeros and round half away from zero: 2.00005 gives
// 2.0001, and -0.00001 gives "0" with no minus sign.
TEST(StockText, RatesRoundHalfAwayAtFourPlacesAsWritten) {
    const std::vector<std::pair<double, QString>> cases = {
        {100, "100"},    {0.1, "0.1"}, {2.00005, "2.0001"},   {0.33335, "0.3334"}, {12.5, "12.5"},
        {12, "12"},      {0, "0"},     {-2.00005, "-2.0001"}, {0.00004, "0"},      {1234.56789, "1234.5679"},
        {-0.00001, "0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(rateText(v), text) << v;
}

// The second argument blanks a value that reads as exactly zero; text is parsed as a number, and
// anything unreadable, including null, reads as 0.
TEST(StockText, NumTextReadsAnyValueLeniently) {
    EXPECT_EQ(numText(Json(0), true), "");
    EXPECT_EQ(numText(Json(0)), "0");
    EXPECT_EQ(numText(Json("3.50")), "3.5");
    EXPECT_EQ(numText(Json(2.0)), "2");
    EXPECT_EQ(numText(Json(nullptr)), "0");
    EXPECT_EQ(numText(Json("abc"), true), "");   // unreadable is 0
    EXPECT_EQ(numText(Json(0.004), true), "0");  // not exactly 0: shown, as its quantity text
}

// Only an optional single minus, digits and at most one point are read, with blanks around them
// allowed; exponents, hex, grouping commas, inf, nan and other forms give 0.
TEST(StockText, NumOfReadsPlainDecimalNotationOnly) {
    const std::vector<std::pair<QString, double>> cases = {
        {"", 0},    {".", 0},   {"-", 0},       {"1.2.3", 0}, {"1e3", 0}, {"inf", 0},       {"nan", 0},  {"1-2", 0},
        {"--1", 0}, {"12", 12}, {" 3.5 ", 3.5}, {".5", 0.5},  {"5.", 5},  {"-2.25", -2.25}, {"0x10", 0}, {"1,000", 0},
    };
    for (const auto& [text, v] : cases) EXPECT_DOUBLE_EQ(numOf(text), v) << text.toStdString();
}

// Days take the date part of a timestamp, and null, blank or unparsable text shows a dash. A
// missing days-left value stays empty, while unreadable text counts as 0 days and so labels as
// expiring today.
TEST(StockText, DaysAndExpiryLabels) {
    EXPECT_EQ(dayText(Json("2025-03-05 10:00:00")), "05 Mar 2025");
    EXPECT_EQ(dayText(Json(nullptr)), "-");
    EXPECT_EQ(dayText(Json("  ")), "-");
    EXPECT_EQ(dayText(Json("soon")), "-");

    EXPECT_EQ(daysLeftOf(Json(nullptr)), std::nullopt);
    EXPECT_EQ(daysLeftOf(Json("12")), 12);
    EXPECT_EQ(daysLeftOf(Json("x")), 0);
    EXPECT_EQ(daysLeftOf(Json(-3)), -3);

    EXPECT_EQ(expiryLabel(std::nullopt), "No expiry");
    EXPECT_EQ(expiryLabel(-1), "Expired");
    EXPECT_EQ(expiryLabel(0), "Expires today");
    EXPECT_EQ(expiryLabel(1), "1d left");
    EXPECT_EQ(expiryLabel(12), "12d left");
}

// The eight known reasons map to labels; any other reason, including an empty one, is shown
// exactly as stored.
TEST(StockText, MoveReasonsHaveTheirEightLabelsAndOthersShowAsStored) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"opening", "Opening stock"},
        {"purchase", "Purchase"},
        {"sale", "Sale"},
        {"sale_del", "Sale deleted"},
        {"adjust", "Stock count"},
        {"expired", "Expired"},
        {"damaged", "Damaged"},
        {"return", "Returned"},
        {"used", "used"},
        {"", ""},
    };
    for (const auto& [reason, label] : cases) EXPECT_EQ(moveReasonLabel(reason), label) << reason.toStdString();
}

}  // namespace
}  // namespace kasro
