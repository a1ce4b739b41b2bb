// The words a shop's kind of business uses for what it sells.
#pragma once

#include <QString>

namespace kasro {

// Only a pharmacy sells medicines; every other kind (and a kind not set) sells products.
inline bool kindSellsMedicines(const QString& kind) { return kind == QLatin1String("pharmacy"); }

}  // namespace kasro
