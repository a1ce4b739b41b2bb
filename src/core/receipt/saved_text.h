// The message that tells a document was saved, with its number once the number is known.
#pragma once

#include <QString>

#include "core/json.h"
#include "core/receipt/receipt.h"
#include "core/tr.h"

namespace kasro {

// Translated: withNumber with "{no}" filled in, or withoutNumber while the number is still to come from
// synchronisation ("S-new") or none was given.
inline QString savedText(const QString& withNumber, const QString& withoutNumber, const QString& number) {
    const QString no = number.trimmed();
    if (no.isEmpty() || Receipt::waitsForNumber(no)) return kasro::tr(withoutNumber);
    return kasro::tr(withNumber, Json{{"no", no.toStdString()}});
}

}  // namespace kasro
