// The running version and build number, read from the build value KASRO_VERSION ("1.1.3+14").
#pragma once

#include <QString>

namespace kasro {

// "1.1.3": the version text before "+".
QString appVersion();
// 14: the build number after "+"; 0 when the build value has none.
qint64 appBuild();

}  // namespace kasro
