// The one parser of JSON text from outside.
#pragma once

#include <QByteArray>

#include "core/json.h"

namespace kasro {

// Parses JSON text that came from outside: service answers, request bodies, stored JSON texts.
// Text that is not JSON gives a discarded value (is_discarded()) instead of throwing. Maps and lists
// nested deeper than maxDepth are refused before anything is built, with a bad_request ApiException:
// every later step over a record (copies, comparisons, writing it out) recurses once per level.
Json parseJson(const QByteArray& text, int maxDepth = kMaxJsonDepth);

}  // namespace kasro
