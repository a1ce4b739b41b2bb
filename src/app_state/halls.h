// Halls and tables offered for selling, and the order types of a restaurant bill.
#pragma once

#include <QString>
#include <QStringList>

#include "core/json.h"

namespace kasro {

// The halls of the shop that have at least one table, while tables are on; an empty list otherwise.
Json saleHalls();
// The table names of one hall, in stored order, empty names skipped.
QStringList hallTables(const Json& hall);
// Every order type takes a table except "takeaway" and "delivery".
bool orderTakesTable(const QString& type);
// The English label of an order-type code; empty for any other value.
QString orderTypeLabel(const Json& type);

}  // namespace kasro
