/*
 * Turns stored values into display text: grouped numbers and money, compact amounts, quantities
 * spread over pack levels, dates and relative times. Every decimal output goes through
 * fixedDigits, which prints 40 extra places with snprintf and rounds half up by hand, so 0.125 at
 * two places becomes 0.13. Pack levels are built from a product's or line's pack and strip fields
 * and run from the largest to the single unit; levelsQty, levelLine and packingText all rely on
 * that order. Dates are parsed through Days, and times are read as ISO text and measured against
 * Clock::now.
 */
#include "core/fmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/clock.h"
#include "core/days.h"
#include "core/records.h"
#include "core/rounding.h"

namespace kasro {

namespace {

// Exact decimal digits of |v| rounded half up at `decimals` places, without grouping ("1235.00").
// printf is exact but rounds ties to even, so it writes extra digits and the rounding is ours.
QByteArray fixedDigits(double v, int decimals) {
    const double a = std::fabs(v);
    // Infinity and NaN print as zero with the requested places; the callers add any sign.
    if (!std::isfinite(a)) return decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
    // 40 extra places are far more than the distance of any double from a decimal tie needs.
    char stack[400];
    QByteArray heap;
    // needed is the full length without the terminator; very large values, such as 1e300, exceed
    // the stack buffer and are printed again into the heap array.
    const int needed = std::snprintf(stack, sizeof stack, "%.*f", decimals + 40, a);
    const char* text = stack;
    if (needed >= int(sizeof stack)) {
        heap.resize(needed + 1);
        std::snprintf(heap.data(), size_t(needed) + 1, "%.*f", decimals + 40, a);
        text = heap.constData();
    }
    QByteArray s(text, needed);
    const qsizetype dot = s.indexOf('.');
    // The first dropped digit decides, and it is taken from the exact binary value. 2.675 is
    // stored as 2.67499..., so that digit is 4 and the text stays "2.67".
    const bool roundUp = s.at(dot + 1 + decimals) >= '5';
    s.truncate(decimals > 0 ? dot + 1 + decimals : dot);
    if (roundUp) {
        // Carry from the last digit leftwards, skipping the point.
        qsizetype i = s.size() - 1;
        for (; i >= 0; --i) {
            if (s[i] == '.') continue;
            if (s[i] == '9') {
                s[i] = '0';
            } else {
                s[i] = char(s[i] + 1);
                break;
            }
        }
        // A carry through all nines needs a new leading digit: 99.995 at two places becomes
        // "00.00" and then "100.00".
        if (i < 0) s.prepend('1');
    }
    return s;
}

bool allZero(const QByteArray& digits) {
    for (char c : digits)
        if (c != '0' && c != '.') return false;
    return true;
}

// Ungrouped, signed, half up; no sign when every digit is zero.
QString fixedText(double v, int places) {
    const QByteArray digits = fixedDigits(v, places);
    const QString body = QString::fromLatin1(digits);
    // -0.001 at two places is "0.00", so no minus sign is added.
    return v < 0 && !allZero(digits) ? QLatin1Char('-') + body : body;
}

// Trailing zeros after a point go, then a bare point.
QString trimmed(QString s) {
    if (!s.contains(QLatin1Char('.'))) return s;
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

// A whole-valued double as integer text; the range guard keeps the cast defined.
QString wholeText(double r) {
    // Beyond the qint64 range the cast would be undefined, so such values go through the digit
    // printer.
    if (r >= 9.2e18 || r <= -9.2e18) return fixedText(r, 0);
    return QString::number(qint64(r));
}

// True when the field is present with a non-null value.
bool holds(const Json& map, const char* key) { return !fieldOf(map, key).is_null(); }

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

qint64 clampedWhole(double d) {
    if (!std::isfinite(d)) return 0;
    // NaN and infinities become 0; values past the ends are clamped to qint64's limits.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

}  // namespace

// A size of 0 or 1 shows the name alone ("Unit"); otherwise "Box of 10".
QString PackLevel::label() const { return _size < 2 ? _name : _name + QStringLiteral(" of ") + QString::number(_size); }

QString Fmt::number(double v, std::optional<int> decimals) {
    if (!std::isfinite(v)) v = 0;
    int places = 0;
    if (decimals) {
        places = std::clamp(*decimals, 0, 20);
    } else {
        const double f = v - std::trunc(v);
        // With no places given, two are kept only when the fraction is at least 0.005: 1234.5
        // prints "1,234.50" and 7.002 prints "7".
        places = (f != 0 && std::fabs(f) >= 0.005) ? 2 : 0;
    }
    const QByteArray digits = fixedDigits(v, places);
    const qsizetype dot = digits.indexOf('.');
    const QByteArray whole = dot < 0 ? digits : digits.left(dot);

    QString out;
    out.reserve(digits.size() + whole.size() / 3 + 1);
    // A value that rounds to nothing but zeros has no sign: "-0" would read as a debt of nothing.
    if (v < 0 && !allZero(digits)) out += QLatin1Char('-');
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes before each group of three digits, counted from the right: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += QLatin1Char(whole[i]);
    }
    if (dot >= 0) out += QLatin1String(digits.mid(dot));
    return out;
}

QString Fmt::money(const Json& v, const QString& currency) { return currency + QLatin1Char(' ') + number(asDouble(v)); }

QString Fmt::moneyWhole(const Json& v, const QString& currency) {
    return currency + QLatin1Char(' ') + number(asDouble(v), 0);
}

QString Fmt::compact(double v) {
    if (!std::isfinite(v)) v = 0;
    const double a = std::fabs(v);
    QString body;
    // The thresholds test the absolute value; one place is kept and trimmed, half up. 1,500,000
    // gives "1.5M" and 1,250 gives "1.3k".
    if (a >= 1'000'000) {
        body = trimmed(fixedText(a / 1'000'000, 1)) + QLatin1Char('M');
    } else if (a >= 1'000) {
        body = trimmed(fixedText(a / 1'000, 1)) + QLatin1Char('k');
    } else {
        // Below 10 a fraction keeps one place (2.5 gives "2.5"); from 10 to 999 it rounds to a
        // whole number (12.5 gives "13").
        const bool oneDecimal = a < 10 && a != std::trunc(a);
        body = trimmed(fixedText(a, oneDecimal ? 1 : 0));
    }
    // No minus sign when the value rounds to "0".
    return v < 0 && body != QLatin1String("0") ? QLatin1Char('-') + body : body;
}

QString Fmt::qty(const Json& v) {
    const double x = asDouble(v);
    const double r = std::round(x);
    // A value within 0.0001 of a whole number prints as that integer, and -0 prints as 0.
    // Otherwise two places are kept and trimmed: 1.5 gives "1.5".
    if (std::fabs(x - r) < 0.0001) return wholeText(r == 0 ? 0.0 : r);
    return trimmed(fixedText(x, 2));
}

std::optional<double> Fmt::change(double now, double before) {
    if (before == 0) return std::nullopt;
    // A percent; there is none from a base of zero. From 120 to 150 it gives 25.
    return (now - before) / before * 100;
}

qint64 Fmt::packSize(const Json& v) { return wholePackSize(asDouble(v)); }

QString Fmt::packName(const Json& v) {
    const QString s = asStr(v).trimmed();
    return s.isEmpty() ? QStringLiteral("Box") : s;
}

QString Fmt::stripName(const Json& v) {
    const QString s = asStr(v).trimmed();
    return s.isEmpty() ? QStringLiteral("Strip") : s;
}

QString Fmt::unitName(const Json& v) {
    const QString s = asStr(v).trimmed();
    return s.isEmpty() ? QStringLiteral("Unit") : s;
}

PackLevels Fmt::levels(const Json& unit, const Json& packSizeValue, const Json& packNameValue,
                       const Json& stripSizeValue, const Json& stripNameValue) {
    // The order is pack (size above 1), then strip (above 1 and not the same as pack), then unit,
    // which is always last. Pack 100 and strip 10 give Box of 100, Strip of 10, Unit; strip equal
    // to pack gives only pack and unit.
    const qint64 pack = packSize(packSizeValue);
    const qint64 strip = packSize(stripSizeValue);
    PackLevels out;
    if (pack > 1) out.append(PackLevel(QStringLiteral("pack"), packName(packNameValue), pack));
    if (strip > 1 && strip != pack) out.append(PackLevel(QStringLiteral("strip"), stripName(stripNameValue), strip));
    out.append(PackLevel(QStringLiteral("unit"), unitName(unit), 1));
    return out;
}

PackLevels Fmt::levelsOf(const Json& product) {
    return levels(fieldOf(product, "unit"), fieldOf(product, "pack_size"), fieldOf(product, "pack_unit"),
                  fieldOf(product, "strip_size"), fieldOf(product, "strip_unit"));
}

PackLevels Fmt::itemLevels(const Json& line) {
    // A line's med_pack_size wins over pack_size when it is present.
    const Json pack = holds(line, "med_pack_size") ? fieldOf(line, "med_pack_size") : fieldOf(line, "pack_size");
    return levels(fieldOf(line, "unit"), pack, fieldOf(line, "pack_unit"), fieldOf(line, "strip_size"),
                  fieldOf(line, "strip_unit"));
}

bool Fmt::hasLevels(const Json& product) { return levelsOf(product).size() > 1; }

PackLevel Fmt::startLevel(const Json& product, const QString& fieldName) {
    const PackLevels all = levelsOf(product);
    const QString wanted = asStr(fieldOf(product, fieldName.toUtf8().constData()));
    // A stored kind ("pack", "strip" or "unit") chooses its level directly.
    for (const auto& l : all)
        if (l.kind() == wanted) return l;
    auto hasKind = [&](const QString& kind) {
        return std::any_of(all.begin(), all.end(), [&](const PackLevel& l) { return l.kind() == kind; });
    };
    const QString pack = QStringLiteral("pack"), strip = QStringLiteral("strip"), unit = QStringLiteral("unit");
    // Bought by the box and sold by the strip unless the product says otherwise.
    QString kind;
    // With no stored kind, buy_unit falls back to pack, then strip, then unit; every other field
    // falls back to strip, then unit.
    if (fieldName == QLatin1String("buy_unit"))
        kind = hasKind(pack) ? pack : hasKind(strip) ? strip : unit;
    else
        kind = hasKind(strip) ? strip : unit;
    for (const auto& l : all)
        if (l.kind() == kind) return l;
    return all.last();
}

PackLevel Fmt::levelOfSize(const PackLevels& levels, qint64 size) {
    for (const auto& l : levels)
        if (l.size() == size) return l;
    // With no levels at all, a plain Unit of size 1 is made.
    return levels.isEmpty() ? PackLevel(QStringLiteral("unit"), QStringLiteral("Unit"), 1) : levels.last();
}

QString Fmt::levelsQty(const Json& countValue, const PackLevels& levels) {
    const QString unit = levels.isEmpty() ? QStringLiteral("Unit") : levels.last().name();
    double count = asDouble(countValue);
    // A single level, or a count that is not positive (NaN too), prints as a plain quantity.
    if (levels.size() < 2 || !(count > 0)) return qty(count) + QLatin1Char(' ') + unit;
    QStringList parts;
    for (const auto& l : levels) {
        if (l.size() > 1) {
            // The nudge keeps 99.99999999999 of a box of 100 from reading as 0 boxes.
            const double n = std::floor(count / double(l.size()) + 0.000000001);
            if (n > 0) {
                parts << wholeText(n) + QLatin1Char(' ') + l.name();
                count -= n * double(l.size());
            }
        } else if (std::fabs(count) > 0.0001) {
            parts << qty(count) + QLatin1Char(' ') + l.name();
        }
    }
    if (parts.isEmpty()) return QStringLiteral("0 ") + unit;
    return parts.join(QStringLiteral(" + "));
}

QString Fmt::stockOf(const Json& product, const QString& fieldName) {
    return levelsQty(fieldOf(product, fieldName.toUtf8().constData()), levelsOf(product));
}

LevelLine Fmt::levelLine(const Json& qtyValue, const Json& priceValue, const PackLevels& levels, qint64 packSize) {
    const double q = asDouble(qtyValue);
    const double p = asDouble(priceValue);
    const QString unit = levels.isEmpty() ? QStringLiteral("Unit") : levels.last().name();
    // A quantity that is a whole multiple of packSize, with a level of that size, is shown in
    // packs with the price scaled: qty 200, packSize 100 and price 1.5 give "2 Box" at 150 after
    // round2. Otherwise the unit name, the spread quantity text and the price as given are used.
    if (packSize > 1 && q > 0) {
        const double packs = q / double(packSize);
        const double k = std::round(packs);
        if (std::fabs(packs - k) < 0.0001) {
            const PackLevel level = levelOfSize(levels, packSize);
            if (level.size() == packSize)
                return {level.name(), wholeText(k) + QLatin1Char(' ') + level.name(), round2(p * double(packSize))};
        }
    }
    return {unit, levelsQty(q, levels), p};
}

LevelLine Fmt::itemLine(const Json& line, const QString& priceKey) {
    return levelLine(fieldOf(line, "qty"), fieldOf(line, priceKey.toUtf8().constData()), itemLevels(line),
                     packSize(fieldOf(line, "pack_size")));
}

QString Fmt::packingText(const PackLevels& levels) {
    if (levels.size() < 2) return {};
    const PackLevel& first = levels.first();
    QString out = QStringLiteral("1 ") + first.name();
    for (qsizetype i = 1; i < levels.size(); ++i) {
        const qint64 size = levels[i].size() > 0 ? levels[i].size() : 1;
        // Each later level is counted in the first level's size with integer division: Box 100,
        // Strip 10 and Unit give "1 Box = 10 Strip = 100 Unit".
        out += QStringLiteral(" = ") + QString::number(first.size() / size) + QLatin1Char(' ') + levels[i].name();
    }
    return out;
}

QString Fmt::packLabel(const Json& product) { return packingText(levelsOf(product)); }

QString Fmt::priceRange(const Json& product, const QString& currency) {
    const double low =
        asDouble(holds(product, "price_min") ? fieldOf(product, "price_min") : fieldOf(product, "price"));
    const double high =
        asDouble(holds(product, "price_max") ? fieldOf(product, "price_max") : fieldOf(product, "price"));
    // Shown as a range only when the ends differ by half a cent or more; the currency goes before
    // the low end only.
    if (std::fabs(high - low) >= 0.005) return money(low, currency) + QStringLiteral(" to ") + number(high);
    return money(low, currency);
}

QString Fmt::packPrice(const Json& product, const QString& currency) {
    const PackLevels all = levelsOf(product);
    if (all.size() < 2) return priceRange(product, currency);
    // The selling level is strip or unit by default; when it is the unit, the largest level is
    // priced instead. The per-unit price, taken from next_price when present, is multiplied by
    // that level's size.
    PackLevel level = startLevel(product, QStringLiteral("sell_unit"));
    if (level.size() < 2) level = all.first();
    const double base =
        asDouble(holds(product, "next_price") ? fieldOf(product, "next_price") : fieldOf(product, "price"));
    return money(base * double(level.size()), currency) + QStringLiteral(" per ") + level.name() +
           QStringLiteral(", ") + priceRange(product, currency) + QStringLiteral(" per ") + all.last().name();
}

qint64 Fmt::switchCount(qint64 size, double count) {
    if (!(count > 0)) return 0;
    // The count is given in units: size 10 and count 30 give 3 exactly, count 25 gives floor 2,
    // and count 5 gives 1 because any part of a level counts as one. A count that is not positive
    // gives 0; a size of 0 or less is read as 1.
    const double x = count / double(size > 0 ? size : 1);
    const double whole = std::round(x);
    if (std::fabs(x - whole) < 0.000000001) return clampedWhole(whole);
    return std::max<qint64>(clampedWhole(std::floor(x)), 1);
}

std::optional<QDate> Fmt::parse(const QString& text) { return Days::toDate(text); }

QString Fmt::date(const QString& text) {
    const auto day = parse(text);
    if (!day) return QStringLiteral("-");
    // parse only returns valid dates, so the month is 1 to 12: "2024-03-05 ..." prints "05 Mar
    // 2024".
    return Days::pad2(day->day()) + QLatin1Char(' ') + QLatin1String(kMonths[day->month() - 1]) + QLatin1Char(' ') +
           QString::number(day->year());
}

QString Fmt::shortDate(const QString& text) {
    const auto day = parse(text);
    if (!day) return QStringLiteral("-");
    return Days::pad2(day->day()) + QLatin1Char(' ') + QLatin1String(kMonths[day->month() - 1]);
}

QString Fmt::weekday(const QString& text) {
    const auto day = parse(text);
    if (!day) return {};
    // Qt numbers the days from Monday as 1, so this matches the table's order.
    return QLatin1String(kWeekdays[day->dayOfWeek() - 1]);
}

QString Fmt::ymd(const QDate& day) { return Days::key(day); }

QString Fmt::ymd(const QDateTime& moment) { return ymd(moment.date()); }

std::optional<QDateTime> Fmt::parseTime(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QString t = text;
    // Only the first blank is replaced, so "2024-03-05 14:20:00" reads as ISO; text that already
    // has a T is left alone.
    if (!t.contains(QLatin1Char('T'))) {
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        if (blank >= 0) t[blank] = QLatin1Char('T');
    }
    const QDateTime read = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!read.isValid()) return std::nullopt;
    // A stamp with a zone or Z is moved to local time; one without a zone is already local.
    return read.timeSpec() == Qt::LocalTime ? read : read.toLocalTime();
}

QString Fmt::ago(const std::optional<QDateTime>& moment) {
    if (!moment || !moment->isValid()) return QStringLiteral("never");
    // The division truncates toward zero, so 59.9 s reads as 59 s. A moment in the future gives a
    // negative count and also reads "just now".
    const qint64 seconds = moment->msecsTo(Clock::now()) / 1000;  // toward zero
    if (seconds < 60) return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min ago");
    const qint64 hours = minutes / 60;
    if (hours < 24) return QString::number(hours) + QStringLiteral(" h ago");
    const qint64 days = hours / 24;
    if (days == 1) return QStringLiteral("1 day ago");
    // 30 hours is "1 day ago" and 6 days is "6 days ago".
    if (days < 7) return QString::number(days) + QStringLiteral(" days ago");
    // From 7 days on, the moment's own date is shown, such as "05 Mar 2024".
    return date(ymd(*moment));
}

}  // namespace kasro
