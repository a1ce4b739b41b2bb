/*
 * Checks an assets folder against its manifest before start and returns the first problem found as
 * one readable line, or an empty text when every listed asset is present. The checks run in order:
 * the folder exists, manifest.json opens, it parses to an object with a "files" array, and then
 * each entry is checked in list order. Checking stops at the first failure, so later problems go
 * unreported.
 */
#include "app/asset_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kasro {

QString checkAssets(const QString& assetsDir) {
    const QDir dir(assetsDir);
    if (!dir.exists())
        return QStringLiteral("the assets folder %1 is missing").arg(QDir::toNativeSeparators(assetsDir));

    const QString manifestPath = dir.filePath(QStringLiteral("manifest.json"));
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly))
        return QStringLiteral("the asset list %1 is missing").arg(QDir::toNativeSeparators(manifestPath));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(manifest.readAll(), &parseError);
    const QJsonValue files = doc.object().value(QStringLiteral("files"));
    // A document that is valid JSON but not an object gives an empty object, so "files" is
    // undefined and is also reported here as damaged.
    if (parseError.error != QJsonParseError::NoError || !files.isArray())
        return QStringLiteral("the asset list %1 is damaged").arg(QDir::toNativeSeparators(manifestPath));

    for (const QJsonValue& entry : files.toArray()) {
        // An entry that is not a string gives an empty name, which the next check rejects as
        // damage.
        const QString name = entry.toString();
        // Only plain relative names: the list must not point outside the folder.
        const QString clean = QDir::cleanPath(name);
        if (name.isEmpty() || QDir::isAbsolutePath(name) || clean.startsWith(QStringLiteral("..")))
            return QStringLiteral("the asset list %1 is damaged").arg(QDir::toNativeSeparators(manifestPath));
        const QFileInfo info(dir.filePath(clean));
        // A zero-byte file counts as missing, and so does a directory with the listed name.
        if (!info.isFile() || info.size() == 0)
            return QStringLiteral("the asset %1 is missing").arg(QDir::toNativeSeparators(info.filePath()));
    }
    return {};
}

}  // namespace kasro
