/*
 * Builds the two range value types from today's date read through DateRangeChoice::_today, so each
 * factory call dates itself afresh. Custom ranges take their label and dates from day-grid keys
 * and carry the grid's anchor and view. DayRange's All has no dates at all, while
 * DateRangeChoice's All spans 1 January 2000 to today but reports empty ymd strings.
 */
#include "widgets/day_range.h"

#include "core/clock.h"
#include "core/fmt.h"
#include "widgets/day_grid.h"

namespace kasro {

// Steps back dayOfWeek - 1 days: Wednesday 2024-03-13 has weekday 3 and gives Monday 2024-03-11.
QDate DayRanges::weekStart(const QDate& today) { return today.addDays(-(today.dayOfWeek() - 1)); }

QDate DayRanges::monthStart(const QDate& today) { return QDate(today.year(), today.month(), 1); }

QString DayRanges::customLabel(const QString& fromKey, const QString& toKey) { return DayGrid::label(fromKey, toKey); }

QDate DayRanges::dateOfKey(const QString& key) { return DayGrid::dateOf(key); }

// A missing or invalid date gives an empty string.
QString DayRanges::ymdOf(const std::optional<QDate>& day) { return day && day->isValid() ? Fmt::ymd(*day) : QString(); }

// ---- DayRange

DayRange DayRange::today() {
    const QDate d = DateRangeChoice::_today();
    return {QStringLiteral("Today"), d, d, std::nullopt, std::nullopt};
}

DayRange DayRange::thisWeek() {
    const QDate d = DateRangeChoice::_today();
    return {QStringLiteral("This week"), DayRanges::weekStart(d), d, std::nullopt, std::nullopt};
}

DayRange DayRange::thisMonth() {
    const QDate d = DateRangeChoice::_today();
    return {QStringLiteral("This month"), DayRanges::monthStart(d), d, std::nullopt, std::nullopt};
}

DayRange DayRange::all() { return {QStringLiteral("All"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }

// The anchor and view are kept so the day grid can resume an unfinished range on the same month.
DayRange DayRange::custom(const QString& fromKey, const QString& toKey, std::optional<QString> anchor,
                          std::optional<QString> view) {
    return {DayRanges::customLabel(fromKey, toKey), DayRanges::dateOfKey(fromKey), DayRanges::dateOfKey(toKey),
            std::move(anchor), std::move(view)};
}

QList<DayRange> DayRange::presets() { return {today(), thisWeek(), thisMonth(), all()}; }

// ---- DateRangeChoice

QDate DateRangeChoice::_today() { return Clock::today(); }

DateRangeChoice DateRangeChoice::today() {
    const QDate d = _today();
    return {QStringLiteral("Today"), d, d, false, std::nullopt, std::nullopt};
}

DateRangeChoice DateRangeChoice::thisWeek() {
    const QDate d = _today();
    return {QStringLiteral("This week"), DayRanges::weekStart(d), d, false, std::nullopt, std::nullopt};
}

DateRangeChoice DateRangeChoice::thisMonth() {
    const QDate d = _today();
    return {QStringLiteral("This month"), DayRanges::monthStart(d), d, false, std::nullopt, std::nullopt};
}

DateRangeChoice DateRangeChoice::allTime() {
    // isAllTime marks this period, so fromYmd and toYmd return empty even though both dates are
    // set.
    return {QStringLiteral("All"), QDate(2000, 1, 1), _today(), true, std::nullopt, std::nullopt};
}

DateRangeChoice DateRangeChoice::custom(const QString& fromKey, const QString& toKey, std::optional<QString> anchor,
                                        std::optional<QString> view) {
    return {DayRanges::customLabel(fromKey, toKey),
            DayRanges::dateOfKey(fromKey),
            DayRanges::dateOfKey(toKey),
            false,
            std::move(anchor),
            std::move(view)};
}

// Each call builds fresh values dated from the current clock.
QList<DateRangeChoice> DateRangeChoice::standard() { return {today(), thisWeek(), thisMonth(), allTime()}; }

// All time yields an empty string so the period is sent without dates.
QString DateRangeChoice::fromYmd() const { return isAllTime ? QString() : DayRanges::ymdOf(from); }

QString DateRangeChoice::toYmd() const { return isAllTime ? QString() : DayRanges::ymdOf(to); }

}  // namespace kasro
