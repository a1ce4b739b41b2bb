// The application's version and build number, from the build value KASRO_VERSION ("1.1.3+14").
#pragma once

#include <QString>

namespace kasro {

// The part before "+" ("1.1.3").
QString appVersion();
// The part after "+" ("14"); empty without one.
QString appBuild();

}  // namespace kasro
