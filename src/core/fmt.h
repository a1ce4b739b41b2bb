// Text forms of numbers, money, quantities, dates and times, and a product's pack levels.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/json_fwd.h"

namespace kasro {

// One packing level of a product: a box, a strip or the base unit itself.
class PackLevel {
public:
    PackLevel(QString kind, QString name, qint64 size) : _kind(std::move(kind)), _name(std::move(name)), _size(size) {}

    const QString& kind() const { return _kind; }  // "pack", "strip" or "unit"
    const QString& name() const { return _name; }
    qint64 size() const { return _size; }  // base units in one of this level

    // "Box of 100", or the bare name for the unit level.
    QString label() const;

    bool operator==(const PackLevel&) const = default;

private:
    QString _kind;
    QString _name;
    qint64 _size;
};

using PackLevels = QList<PackLevel>;

// How a document line reads in levels: "2 Box" at the box rate, or the unit split.
struct LevelLine {
    QString unitName;
    QString qtyText;
    double rate = 0;
};

// Every screen, receipt and report formats through here so that a value reads the same everywhere.
// Stateless; the words it writes are fixed English and callers translate them when they must.
class Fmt {
public:
    Fmt() = delete;

    // Grouped number: "1,234.50"; two decimals only when the fraction shows at two places.
    static QString number(double v, std::optional<int> decimals = std::nullopt);
    // "Rs 1,234.50"; v may be a number or numeric text (anything else counts as 0).
    static QString money(const Json& v, const QString& currency);
    // "Rs 1,235": no decimals.
    static QString moneyWhole(const Json& v, const QString& currency);
    // Short chart number: "1.2M", "1.5k", "7.2".
    static QString compact(double v);
    // Quantity: a whole number when within 0.0001 of one, else up to two decimals ("2.5").
    static QString qty(const Json& v);
    // Percentage change from before to now; none when before is 0.
    static std::optional<double> change(double now, double before);

    // A pack or strip size: the whole part of the value, at least 1.
    static qint64 packSize(const Json& v);
    static QString packName(const Json& v);   // trimmed, else "Box"
    static QString stripName(const Json& v);  // trimmed, else "Strip"
    static QString unitName(const Json& v);   // trimmed, else "Unit"

    // Levels from the largest to the unit; the unit level is always present and last.
    static PackLevels levels(const Json& unit, const Json& packSize, const Json& packName, const Json& stripSize,
                             const Json& stripName);
    static PackLevels levelsOf(const Json& product);
    // As levelsOf, with the product's current pack size (med_pack_size) preferred on a document line.
    static PackLevels itemLevels(const Json& line);
    static bool hasLevels(const Json& product);
    // The level a product is sold in (field "sell_unit") or bought in ("buy_unit").
    static PackLevel startLevel(const Json& product, const QString& field);
    // The first level of that size, else the last level.
    static PackLevel levelOfSize(const PackLevels& levels, qint64 size);
    // A count of base units spread over the levels: "2 Box + 5 Strip + 5 Tablet".
    static QString levelsQty(const Json& count, const PackLevels& levels);
    static QString stockOf(const Json& product, const QString& field = QStringLiteral("stock"));
    // A line in whole packs reads in packs at the pack rate; any other line in base units.
    static LevelLine levelLine(const Json& qty, const Json& price, const PackLevels& levels, qint64 packSize);
    static LevelLine itemLine(const Json& line, const QString& priceKey = QStringLiteral("price"));
    // "1 Box = 10 Strip = 100 Tablet"; empty with a single level.
    static QString packingText(const PackLevels& levels);
    static QString packLabel(const Json& product);
    // "Rs 90 to 120.50", or one price when the lowest and highest agree.
    static QString priceRange(const Json& product, const QString& currency);
    // "Rs 500 per Box, Rs 5 per Tablet".
    static QString packPrice(const Json& product, const QString& currency);
    // A count of base units in levels of that size: whole when exact, else rounded down but at least 1.
    static qint64 switchCount(qint64 size, double count);

    // The leading 'YYYY-MM-DD' of a text as a local date; none when missing or unreadable.
    static std::optional<QDate> parse(const QString& text);
    static QString date(const QString& text);       // "05 Mar 2025", "-" when unreadable
    static QString shortDate(const QString& text);  // "05 Mar", "-" when unreadable
    static QString weekday(const QString& text);    // "Mon" .. "Sun", empty when unreadable
    static QString ymd(const QDateTime& moment);    // "2025-03-05" from its own calendar fields
    static QString ymd(const QDate& day);
    // An ISO 8601 date-time (a blank may stand for the "T") in local time; none when unreadable.
    static std::optional<QDateTime> parseTime(const QString& text);
    // "just now", "5 min ago", "3 h ago", "2 days ago", else the date; "never" without a moment.
    static QString ago(const std::optional<QDateTime>& moment);
};

}  // namespace kasro
