// Periods of whole local days chosen by the range chips: DayRange (the stock and purchase lists)
// and DateRangeChoice (sales history, reports, accounts). Both are plain values over one piece of
// range arithmetic (DayRanges); each keeps its own All. Custom ranges are labelled by the day grid.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace kasro {

// The range arithmetic both families share. "Today" is DateRangeChoice::_today().
class DayRanges {
public:
    DayRanges() = delete;
    // The Monday of today's week (weekday 1 for Monday to 7 for Sunday).
    static QDate weekStart(const QDate& today);
    // The 1st of today's month.
    static QDate monthStart(const QDate& today);
    // DayGrid::label of the two keys (one day, or "01 Mar to 05 Mar"); no year.
    static QString customLabel(const QString& fromKey, const QString& toKey);
    // DayGrid::dateOf of a key.
    static QDate dateOfKey(const QString& key);
    // Fmt::ymd of a date, "" for none.
    static QString ymdOf(const std::optional<QDate>& day);
};

// One choice of dates for a list filter: a preset (dated when made), All (no dates) or a custom
// range of the day grid.
struct DayRange {
    QString label;  // a preset's English name, or the day grid's label of a custom range
    std::optional<QDate> from;
    std::optional<QDate> to;
    std::optional<QString> anchor;  // day key of the first tap of an unfinished custom range
    std::optional<QString> view;    // the month the day grid shows, "yyyy-MM"

    static DayRange today();
    static DayRange thisWeek();
    static DayRange thisMonth();
    static DayRange all();
    static DayRange custom(const QString& fromKey, const QString& toKey, std::optional<QString> anchor = std::nullopt,
                           std::optional<QString> view = std::nullopt);
    // Today, This week, This month, All.
    static QList<DayRange> presets();

    bool hasDates() const { return from.has_value() && to.has_value(); }
    QString fromYmd() const { return DayRanges::ymdOf(from); }
    QString toYmd() const { return DayRanges::ymdOf(to); }
};

// A period of whole days for the history screens; the same choice when the labels agree.
struct DateRangeChoice {
    QString label;
    QDate from;
    QDate to;
    bool isAllTime = false;
    std::optional<QString> anchor;
    std::optional<QString> view;

    // Today's local date, read afresh from the clock at every call.
    static QDate _today();
    static DateRangeChoice today();
    static DateRangeChoice thisWeek();
    static DateRangeChoice thisMonth();
    // "All": from 1 January 2000 to today, sent without dates.
    static DateRangeChoice allTime();
    static DateRangeChoice custom(const QString& fromKey, const QString& toKey,
                                  std::optional<QString> anchor = std::nullopt,
                                  std::optional<QString> view = std::nullopt);
    // A new list of the four standard periods: Today, This week, This month, All.
    static QList<DateRangeChoice> standard();

    QString fromYmd() const;
    QString toYmd() const;
    bool operator==(const DateRangeChoice& other) const { return label == other.label; }
};

}  // namespace kasro
