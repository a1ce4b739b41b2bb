/*
 * Checks the Days helpers that work on "YYYY-MM-DD" day keys and timestamp text, plus
 * wholePackSize from rounding.h. The shape checks look only at the text. normalise turns a typed
 * date into "YYYY-MM-DD hh:mm:ss". addDays, addMonths and between roll out-of-range fields over
 * like a calendar, while toDate refuses to roll. Each table case streams its input into the
 * failure message.
 */
#include "core/days.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/rounding.h"

namespace kasro {
namespace {

// isKey accepts only the bare ten-character shape, while keyOf takes the leading key out of a
// longer text. hasStamp needs seconds, so a time given only to the minute is no stamp.
TEST(Days, ShapesOfKeysAndStamps) {
    struct Case {
        QString text;
        bool key;                   // isKey
        std::optional<QString> of;  // keyOf
        bool stamp;                 // hasStamp
    } cases[] = {
        {"2024-03-05", true, "2024-03-05", false},
        {"2024-02-30", true, "2024-02-30", false},  // the shape only
        {"2024-03-05 10:20:30.5Z", false, "2024-03-05", true},
        {"2024-03-05 10:20", false, "2024-03-05", false},
        {"2024-3-05", false, std::nullopt, false},
        {"05/03/2024", false, std::nullopt, false},
        {"", false, std::nullopt, false},
        // Digits of other scripts are no day key: keys compare as ASCII text in SQL.
        {QString::fromUtf8("\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-03-05"), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Days::isKey(c.text), c.key) << c.text.toStdString();
        EXPECT_EQ(Days::keyOf(c.text), c.of) << c.text.toStdString();
        EXPECT_EQ(Days::hasStamp(c.text), c.stamp) << c.text.toStdString();
    }
}

// A date alone takes the given current time, a time given to the minute gains ":00", the T becomes
// a space, and fractions and Z are dropped; any other shape is refused.
TEST(Days, NormaliseATypedDate) {
    const QString now = QStringLiteral("08:09:10");
    EXPECT_EQ(Days::normalise(" 2024-03-05 ", now).value_or("none"), "2024-03-05 08:09:10");
    EXPECT_EQ(Days::normalise("2024-03-05T10:20", now).value_or("none"), "2024-03-05 10:20:00");
    EXPECT_EQ(Days::normalise("2024-03-05 10:20:30.123Z", now).value_or("none"), "2024-03-05 10:20:30");
    EXPECT_FALSE(Days::normalise("2024-03-05 10:2", now));
    EXPECT_FALSE(Days::normalise("2024-03-05 10:20 pm", now));
    EXPECT_FALSE(Days::normalise("05/03/2024", now));
}

// 2024-01-31 plus one month is 2024-02-31, two days past February 29, hence 2024-03-02. In 2023 it
// is three days past, hence 03-03. 2024-03-31 minus one month reaches the same 2024-02-31.
TEST(Days, AddDaysAndMonthsRollOver) {
    struct Case {
        const char* day;
        qint64 days;
        qint64 months;
        const char* out;
    } cases[] = {
        {"2023-02-28", 1, 0, "2023-03-01"},  {"2024-03-01", -1, 0, "2024-02-29"}, {"2024-01-31", 30, 0, "2024-03-01"},
        {"2024-13-01", 0, 0, "2025-01-01"},  {"2024-03-00", 0, 0, "2024-02-29"},  {"2024-00-10", 0, 0, "2023-12-10"},
        {"2024-12-31", 1, 0, "2025-01-01"},  {"2024-01-31", 0, 1, "2024-03-02"},  {"2023-01-31", 0, 1, "2023-03-03"},
        {"2024-11-15", 0, 2, "2025-01-15"},  {"2024-03-31", 0, -1, "2024-03-02"}, {"2024-01-15", 0, -13, "2022-12-15"},
        {"2024-02-29", 0, 12, "2025-03-01"},
    };
    for (const Case& c : cases) {
        // A nonzero months field sends the case to addMonths, so no case exercises both additions
        // at once.
        const QString out = c.months ? Days::addMonths(c.day, c.months) : Days::addDays(c.day, c.days);
        EXPECT_EQ(out, c.out) << c.day << " " << c.days << " " << c.months;
    }
    // A text that is no calendar day even rolled over comes back as it was.
    EXPECT_EQ(Days::addDays("0000-01-01", 3), "0000-01-01");
}

TEST(Days, DaysBetweenCountsCalendarDays) {
    EXPECT_EQ(Days::between("2024-06-01", "2024-06-01"), 0);
    // 2024 is a leap year, so February holds 29 days.
    EXPECT_EQ(Days::between("2024-02-01", "2024-03-01"), 29);
    EXPECT_EQ(Days::between("2024-06-10", "2024-06-01"), -9);
    EXPECT_EQ(Days::between("2024-02-28", "2024-02-30"), 2);  // 2024-02-30 rolls over to March 1
    // A day that cannot be read gives no count at all.
    EXPECT_FALSE(Days::between("2024-06-01", "0000-01-01"));
}

TEST(Days, CalendarDaysAndKeys) {
    // The time after the key is ignored.
    EXPECT_EQ(Days::toDate("2024-02-29 10:00:00"), QDate(2024, 2, 29));
    EXPECT_FALSE(Days::toDate("2023-02-29"));  // no rolling over here
    EXPECT_FALSE(Days::toDate("2024-2-29"));
    // Years below 1000 are padded to four digits, so keys still compare correctly as text.
    EXPECT_EQ(Days::key(QDate(987, 3, 5)), "0987-03-05");
    EXPECT_EQ(Days::pad2(7), "07");
    EXPECT_EQ(Days::pad2(12), "12");
}

// 12.7 is truncated to 12. Anything below 1, including 0.9, negatives, -inf and NaN, gives 1, and
// large values up to +inf are capped at 1e15.
TEST(PackSize, OneWholeRule) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        qint64 out;
    } cases[] = {{12.7, 12},          {1, 1},   {0.9, 1}, {0, 1}, {-5, 1}, {std::nan(""), 1}, {1e20, qint64(1e15)},
                 {inf, qint64(1e15)}, {-inf, 1}};
    for (const auto& c : cases) EXPECT_EQ(wholePackSize(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kasro
