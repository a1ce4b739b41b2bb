/*
 * Splits the compiled-in build value at "+": the text before it is the version, the number after
 * it is the build.
 */
#include "core/app_version.h"

namespace kasro {

namespace {
QString buildValue() { return QStringLiteral(KASRO_VERSION); }
}  // namespace

QString appVersion() { return buildValue().section(QLatin1Char('+'), 0, 0); }

qint64 appBuild() {
    bool ok = false;
    const qint64 n = buildValue().section(QLatin1Char('+'), 1, 1).toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace kasro
