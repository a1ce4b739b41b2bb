#include "data/backup.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include "core/clock.h"
#include "data/api_exception.h"
#include "data/repo_reports.h"
#include "data/store.h"
#include "sync/sync_tables.h"

namespace kasro {

namespace {

ApiException backupError(const QString& message) { return {message, QStringLiteral("backup_failed"), 500}; }

}  // namespace

QString Backup::_fileName(const QString& shopName) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString name = shopName.trimmed().isEmpty() ? QStringLiteral("My shop") : shopName;
    QString slug = name.toLower().replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-'))) slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
    if (slug.isEmpty()) slug = QStringLiteral("shop");
    return QStringLiteral("kasro-") + slug + QLatin1Char('-') + RepoFrame::todayKey() + QStringLiteral(".json");
}

QString Backup::_folder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return {};
    return QDir(docs).filePath(QStringLiteral("Kasro Backups"));
}

Json Backup::_snapshot(Db& db, const Json& shop) {
    Json tables = Json::object();
    ReportsRepo::_read(db, [&] {
        for (const SyncTable& t : syncTables()) {
            QStringList cols{QStringLiteral("uid"), QStringLiteral("updated_at")};
            for (const QString& c : t.wireCols()) cols << RepoFrame::_ident(c);
            tables[toStd(t.name)] = db.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                                 .arg(cols.join(QStringLiteral(", ")), RepoFrame::_ident(t.name)));
        }
    });
    Json out = Json::object();
    out["format"] = "kasro-data";
    out["schema"] = 1;
    out["exported_at"] = toStd(Clock::now().toUTC().toString(Qt::ISODateWithMs));
    out["shop"] = shop;
    out["tables"] = std::move(tables);
    return out;
}

QByteArray Backup::_text(Db& db, const Json& shop) {
    const std::string text = _snapshot(db, shop).dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QCoro::Task<Json> Backup::snapshot(Json shop) { co_return co_await Repo::job(&Backup::_snapshot, shop); }

void Backup::_writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw backupError(QStringLiteral("Could not open ") + path + QStringLiteral(": ") + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw backupError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + why);
    }
    if (!file.commit())
        throw backupError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
}

QCoro::Task<QString> Backup::save(QString shopName, Json shop) {
    const QString folder = _folder();
    if (folder.isEmpty()) throw backupError(QStringLiteral("There is no documents folder to save the backup in"));
    if (!QDir().mkpath(folder)) throw backupError(QStringLiteral("Could not make the folder ") + folder);
    const QString path = QDir(folder).filePath(_fileName(shopName));
    // The text is made on the worker with the snapshot, so the caller's thread only writes it out.
    const QByteArray bytes = co_await Repo::job(&Backup::_text, shop);
    _writeFile(path, bytes);
    co_return path;
}

}  // namespace kasro
