/*
 * Holds two fixed tables and answers lookups over them: the business kinds with their picker
 * labels, and each feature name with the kinds that have it. Both tables are function-local
 * statics, built once on the first call and then shared by reference. kindHasFeature and
 * bizKindLabel walk these tables one entry at a time. An empty kind means not set and keeps every
 * feature on, a feature missing from the table stays on, and a kind code missing from the table is
 * shown as its own label.
 */
#include "core/biz_kinds.h"

namespace kasro {

const std::vector<std::pair<QString, QString>>& bizKinds() {
    // The codes here are the same strings the feature lists below hold, so a renamed code must be
    // renamed there too or it loses those features.
    static const std::vector<std::pair<QString, QString>> kinds{
        {QStringLiteral("general"), QStringLiteral("General store")},
        {QStringLiteral("grocery"), QStringLiteral("Grocery and marts")},
        {QStringLiteral("restaurant"), QStringLiteral("Restaurants and cafes")},
        {QStringLiteral("coffee"), QStringLiteral("Coffee and tea shops")},
        {QStringLiteral("bakery"), QStringLiteral("Bakery and sweets")},
        {QStringLiteral("produce"), QStringLiteral("Fruit and vegetables")},
        {QStringLiteral("meat"), QStringLiteral("Meat and BBQ")},
        {QStringLiteral("pharmacy"), QStringLiteral("Pharmacy and clinics")},
        {QStringLiteral("electronics"), QStringLiteral("Electronics and mobiles")},
        {QStringLiteral("retail"), QStringLiteral("Fashion and retail")},
        {QStringLiteral("garments"), QStringLiteral("Garments and cloth")},
        {QStringLiteral("cosmetics"), QStringLiteral("Cosmetics and gifts")},
        {QStringLiteral("salon"), QStringLiteral("Salon and beauty")},
        {QStringLiteral("hardware"), QStringLiteral("Hardware and tools")},
        {QStringLiteral("jewellery"), QStringLiteral("Jewellery and watches")},
        {QStringLiteral("stationery"), QStringLiteral("Books and stationery")},
        {QStringLiteral("auto"), QStringLiteral("Auto parts and garage")},
        {QStringLiteral("toys"), QStringLiteral("Toys and kids")},
        {QStringLiteral("wholesale"), QStringLiteral("Wholesale and distribution")},
    };
    return kinds;
}

const std::vector<std::pair<QString, QStringList>>& kindFeatures() {
    // A kind left out of a feature's list has that feature off: "salon" is in none of these five
    // lists, so kindHasFeature("salon", "expiry") is false.
    static const std::vector<std::pair<QString, QStringList>> features{
        {QStringLiteral("expiry"),
         {QStringLiteral("general"), QStringLiteral("grocery"), QStringLiteral("restaurant"), QStringLiteral("coffee"),
          QStringLiteral("bakery"), QStringLiteral("produce"), QStringLiteral("meat"), QStringLiteral("pharmacy"),
          QStringLiteral("cosmetics"), QStringLiteral("wholesale")}},
        {QStringLiteral("kitchen"),
         {QStringLiteral("restaurant"), QStringLiteral("coffee"), QStringLiteral("bakery"), QStringLiteral("meat")}},
        {QStringLiteral("serial"),
         {QStringLiteral("electronics"), QStringLiteral("auto"), QStringLiteral("hardware"),
          QStringLiteral("jewellery")}},
        {QStringLiteral("variants"),
         {QStringLiteral("garments"), QStringLiteral("retail"), QStringLiteral("cosmetics"), QStringLiteral("toys"),
          QStringLiteral("jewellery")}},
        {QStringLiteral("weight"),
         {QStringLiteral("general"), QStringLiteral("grocery"), QStringLiteral("produce"), QStringLiteral("meat"),
          QStringLiteral("bakery"), QStringLiteral("wholesale")}},
    };
    return features;
}

bool kindHasFeature(const QString& kind, const QString& feature) {
    // No kind picked yet, so nothing is hidden.
    if (kind.isEmpty()) return true;
    // The first entry with this feature name decides, with an exact, case-sensitive match on the
    // kind: ("meat", "kitchen") gives true and ("grocery", "kitchen") gives false.
    for (const auto& [name, kinds] : kindFeatures())
        if (name == feature) return kinds.contains(kind);
    return true;  // a feature this table does not know is never switched off
}

QString bizKindLabel(const QString& kind) {
    if (kind.isEmpty()) return QStringLiteral("Not set: show everything");
    for (const auto& [code, label] : bizKinds())
        if (code == kind) return label;
    // A code missing from the picker table is shown as it is, so the screen still shows something.
    return kind;
}

}  // namespace kasro
