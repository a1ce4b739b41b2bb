/*
 * Checks the shape of day keys and date stamps one character at a time, and does day and month
 * arithmetic that rolls out-of-range parts over. partsOf reads year, month and day from fixed
 * positions. rolled() moves extra months into the year, then adds the days as a Julian-day offset
 * from the 1st of that month, and key() writes the result back as text. The public arithmetic
 * hands back the input unchanged, or none, when QDate cannot represent the result.
 */
#include "core/days.h"

#include <QStringView>

namespace kasro {

namespace {

// The caller must make sure from + count is within the text; the shape checks test the size first
// and rely on && stopping early.
bool digitsAt(const QString& text, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// Checks only ASCII digits and dashes in place; the digit values are not checked, so "2024-13-45"
// passes.
bool keyShape(const QString& text) {
    return text.size() >= 10 && digitsAt(text, 0, 4) && text[4] == u'-' && digitsAt(text, 5, 2) && text[7] == u'-' &&
           digitsAt(text, 8, 2);
}

// " HH:MM" after a day key, at position 10.
bool minutesShape(const QString& text) {
    return text.size() >= 16 && keyShape(text) && text[10] == u' ' && digitsAt(text, 11, 2) && text[13] == u':' &&
           digitsAt(text, 14, 2);
}

// The rolled-over calendar day of year y, month m, day d; none outside QDate's calendar.
std::optional<QDate> rolled(qint64 y, qint64 m, qint64 d) {
    const qint64 m0 = m - 1;
    // This is floor division of m0 by 12 for negative values too. Month 0: m0 = -1, so yy = y - 1
    // and mm = 12, December of the year before. Month 13: m0 = 12, so yy = y + 1 and mm = 1.
    const qint64 yy = y + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    const qint64 mm = m0 - (yy - y) * 12 + 1;
    const QDate first(int(yy), int(mm), 1);
    if (!first.isValid()) return std::nullopt;
    // Day d is d - 1 days after the 1st. Day 0 lands on the last day of the month before. For
    // 2024-01-31 plus one month, rolled(2024, 2, 31) gives Feb 1 + 30 days, which is 2024-03-02.
    const QDate result = QDate::fromJulianDay(first.toJulianDay() + (d - 1));
    if (!result.isValid()) return std::nullopt;
    return result;
}

struct Parts {
    qint64 y, m, d;
};

// Year, month and day read from their places; a part that is not a number reads as 0.
Parts partsOf(const QString& day) {
    return {day.mid(0, 4).toLongLong(), day.mid(5, 2).toLongLong(), day.mid(8, 2).toLongLong()};
}

}  // namespace

bool Days::isKey(const QString& text) { return text.size() == 10 && keyShape(text); }

std::optional<QString> Days::keyOf(const QString& text) {
    if (!keyShape(text)) return std::nullopt;
    return text.left(10);
}

bool Days::hasStamp(const QString& text) {
    return text.size() >= 19 && minutesShape(text) && text[16] == u':' && digitsAt(text, 17, 2);
}

std::optional<QString> Days::normalise(const QString& text, const QString& timeOfDay) {
    QString s = text.trimmed();
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    // Only the first T is replaced: "2024-05-01T10:30" becomes "2024-05-01 10:30".
    if (t >= 0) s[t] = QLatin1Char(' ');
    if (isKey(s)) return s + QLatin1Char(' ') + timeOfDay;
    // Exactly 16 characters means minutes without seconds. A longer stamp is cut to 19 characters,
    // which drops fractions and any zone.
    if (s.size() == 16 && minutesShape(s)) return s + QStringLiteral(":00");
    if (hasStamp(s)) return s.left(19);
    return std::nullopt;
}

QString Days::addDays(const QString& day, qint64 n) {
    const Parts p = partsOf(day);
    const std::optional<QDate> result = rolled(p.y, p.m, p.d + n);
    return result ? key(*result) : day;
}

QString Days::addMonths(const QString& day, qint64 n) {
    const Parts p = partsOf(day);
    const std::optional<QDate> result = rolled(p.y, p.m + n, p.d);
    return result ? key(*result) : day;
}

std::optional<qint64> Days::between(const QString& from, const QString& to) {
    // A zero-day add rolls the text over into a real key first, so "2024-01-32" counts as
    // 2024-02-01. toDate then rejects a result that is still not in key shape.
    const std::optional<QDate> a = toDate(addDays(from, 0));
    const std::optional<QDate> b = toDate(addDays(to, 0));
    if (!a || !b) return std::nullopt;
    return b->toJulianDay() - a->toJulianDay();
}

std::optional<QDate> Days::toDate(const QString& text) {
    if (!keyShape(text)) return std::nullopt;
    // No rolling here: QDate refuses 2024-02-30, so the answer is none.
    const QDate day(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

QString Days::key(const QDate& day) {
    // The year is zero-padded to four digits, so year 987 is written "0987".
    return QStringLiteral("%1-%2-%3").arg(day.year(), 4, 10, QLatin1Char('0')).arg(pad2(day.month()), pad2(day.day()));
}

QString Days::pad2(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace kasro
