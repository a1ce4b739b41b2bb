// Lenient readers of records: they never fail on a missing or odd value and give a fallback instead.
#pragma once

#include <optional>

#include "data/json.h"

namespace kasro {

Json asMap(const Json& value);   // a copy of a map, else an empty map
Json asList(const Json& value);  // the map elements of a list, in order
QString asStr(const Json& value, const QString& fallback = {});
std::optional<QString> asStrOrNull(const Json& value);  // trimmed; empty gives none
Json asNum(const Json& value);                          // whole stays whole, real stays real; else 0
double asDouble(const Json& value);
qint64 asInt(const Json& value);  // truncated toward zero
bool asBool(const Json& value);

// Text form of a value as the readers see it: numbers and true/false as written.
QString textOf(const Json& value);

}  // namespace kasro
