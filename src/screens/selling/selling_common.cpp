/*
 * Reads the time of a stored date-time from fixed text positions.
 */
#include "screens/selling/selling_common.h"

#include "core/records.h"

namespace kasro {

QString timeOf(const Json& value) {
    const QString text = asStr(value);
    return text.size() < 16 ? QString() : text.mid(11, 5);
}

}  // namespace kasro
