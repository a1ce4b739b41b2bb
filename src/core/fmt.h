// Text forms of numbers, money, quantities, dates and times, and a product's pack levels.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "data/json.h"

namespace kasro {

// One packing level of a product: a box, a strip or the base unit itself.
class PackLevel {
public:
    PackLevel(QString kind, QString name, qint64 size) : _kind(std::move(kind)), _name(std::move(name)), _size(size) {}

    const QString& kind() const { return _kind; }  // "pack", "strip" or "unit"
    const QString& name() const { return _name; }
    qint64 size() const { return _size; }          // base units in one of this level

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
};

}  // namespace kasro
