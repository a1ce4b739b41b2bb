// Day keys ("YYYY-MM-DD") and date texts ("YYYY-MM-DD HH:MM:SS") as the store keeps them: the shape
// tests, the normal form of a date someone typed, and a calendar that rolls an out-of-range day or
// month over (day 0 is the last of the month before, month 13 next January) where QDate refuses it.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace kasro {

class Days {
public:
    Days() = delete;

    // Exactly YYYY-MM-DD in ASCII digits; the shape only, so 2024-02-30 passes.
    static bool isKey(const QString& text);
    // The first 10 characters of the text when they are a day key.
    static std::optional<QString> keyOf(const QString& text);
    // The text starts with YYYY-MM-DD HH:MM:SS.
    static bool hasStamp(const QString& text);

    // A typed date as a stored date text: trimmed, its first "T" read as a blank; a bare day gets
    // timeOfDay ("HH:MM:SS"), a time without seconds ":00", a longer stamp is cut to its seconds.
    // Anything else is none.
    static std::optional<QString> normalise(const QString& text, const QString& timeOfDay);

    // The day key n days after day (before when n < 0), day and month rolled over first. A text that
    // is no calendar day even then comes back unchanged.
    static QString addDays(const QString& day, qint64 n);
    // The same month day n months on, rolled over: 2024-01-31 plus one month is 2024-03-02.
    static QString addMonths(const QString& day, qint64 n);
    // Calendar days from `from` to `to`, both rolled over first; none when either is no day.
    static std::optional<qint64> between(const QString& from, const QString& to);

    // The calendar day of the text's leading day key, without rolling over; none when there is none.
    static std::optional<QDate> toDate(const QString& text);
    // The day key of a calendar day.
    static QString key(const QDate& day);
    // n with a leading zero below 10.
    static QString pad2(qint64 n);
};

}  // namespace kasro
