// Lenient readers of records: they never fail on a missing or odd value and give a fallback instead.
#pragma once

#include <optional>

#include "core/json.h"

namespace kasro {

// The stored and printed name of a sale or quotation without a customer (a walk-in customer).
inline QString walkInName() { return QStringLiteral("Walk-in"); }
// The selling screens' words for the same customer (English; translated on screen).
inline QString walkInCustomerText() { return QStringLiteral("Walk-in customer"); }

// The copies are made without recursion, so a record nested thousands of levels deep cannot
// exhaust the stack of the thread that reads it.
Json asMap(const Json& value);   // a copy of a map, else an empty map
Json asList(const Json& value);  // copies of the map elements of a list, in order
QString asStr(const Json& value, const QString& fallback = {});
std::optional<QString> asStrOrNull(const Json& value);  // trimmed; empty gives none
Json asNum(const Json& value);                          // whole stays whole, real stays real; else 0
double asDouble(const Json& value);
qint64 asInt(const Json& value);  // truncated toward zero
bool asBool(const Json& value);

// The value under key in a map, or null when the value is no map or lacks the key. Never a copy: the
// reference lives as long as the map (a null is a static of its own).
const Json& fieldOf(const Json& map, const char* key);

// Text form of a value as the readers see it: numbers and true/false as written, maps and lists
// as JSON text (empty when nested deeper than kMaxJsonDepth).
QString textOf(const Json& value);

}  // namespace kasro
