#include "core/app_version.h"

namespace kasro {

QString appVersion() { return QStringLiteral(KASRO_VERSION).section(QLatin1Char('+'), 0, 0); }

QString appBuild() {
    const QString full = QStringLiteral(KASRO_VERSION);
    return full.contains(QLatin1Char('+')) ? full.section(QLatin1Char('+'), 1) : QString();
}

}  // namespace kasro
