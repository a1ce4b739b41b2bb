/*
 * Reads the halls and tables a sale can be taken to from the session's stored rooms, and turns
 * order-type codes into labels. saleHalls takes the session's parsed rooms and keeps only halls
 * for which hallTables yields at least one name, so hallTables alone decides whether a hall is
 * offered.
 */
#include "app_state/halls.h"

#include <QStringList>

#include "app_state/session.h"
#include "core/records.h"

namespace kasro {

QStringList hallTables(const Json& hall) {
    QStringList out;
    if (!hall.is_object() || !hall.contains("tables") || !hall["tables"].is_array()) return out;
    for (const Json& entry : hall["tables"]) {
        // An entry is either an object whose "name" is read, or a bare value taken as the name
        // itself; an object without "name" becomes null and is skipped.
        const Json name = entry.is_object() ? (entry.contains("name") ? entry["name"] : Json()) : entry;
        const QString text = name.is_null() ? QString() : textOf(name);
        if (!text.isEmpty()) out << text;
    }
    return out;
}

Json saleHalls() {
    Json out = Json::array();
    if (!Session::instance().tablesOn()) return out;
    const Json rooms = Session::instance().rooms();
    if (!rooms.is_array()) return out;
    for (const Json& hall : rooms)
        if (hall.is_object() && !hallTables(hall).isEmpty()) out.push_back(hall);
    return out;
}

bool orderTakesTable(const QString& type) {
    return type != QLatin1String("takeaway") && type != QLatin1String("delivery");
}

QString orderTypeLabel(const Json& type) {
    if (!type.is_string()) return {};
    const QString code = toQString(type.get<std::string>());
    if (code == QLatin1String("dine_in")) return QStringLiteral("Dine in");
    if (code == QLatin1String("takeaway")) return QStringLiteral("Takeaway");
    if (code == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return {};
}

}  // namespace kasro
