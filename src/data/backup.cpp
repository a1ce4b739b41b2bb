/*
 * Builds a backup of the shop as one compact JSON document: a head of format, schema, export time
 * and shop profile, then every synchronised table's rows under "tables". _snapshot builds the
 * whole object in memory, while _writeText streams the same text to a device one page of rows at a
 * time. Both start from backupHead, so their leading keys agree. save picks the documents-folder
 * path and a dated file name, then runs _saveTo on the worker through Repo::job, which writes via
 * a QSaveFile so the target only changes on commit.
 */
#include "data/backup.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <limits>

#include "core/clock.h"
#include "data/api_exception.h"
#include "data/repo_reports.h"
#include "data/store.h"
#include "data/sync_tables.h"

namespace kasro {

namespace {

// Every failure here surfaces as this one error kind, code "backup_failed" with status 500.
ApiException backupError(const QString& message) { return {message, QStringLiteral("backup_failed"), 500}; }

}  // namespace

QString Backup::_fileName(const QString& shopName) {
    // Runs after toLower, so it catches every character other than lowercase ASCII letters and
    // digits, accented letters included.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // A blank name gives "my-shop". A padded name is not trimmed here; its outer spaces become
    // dashes and are stripped below.
    QString name = shopName.trimmed().isEmpty() ? QStringLiteral("My shop") : shopName;
    // Example: "Al Noor Store!" becomes "al-noor-store-", and the trailing dash is then chopped.
    QString slug = name.toLower().replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-'))) slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
    // A name made only of symbols, such as "***", leaves nothing after stripping, so the slug
    // falls back to "shop".
    if (slug.isEmpty()) slug = QStringLiteral("shop");
    return QStringLiteral("kasro-") + slug + QLatin1Char('-') + RepoFrame::todayKey() + QStringLiteral(".json");
}

QString Backup::_folder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Empty means there is no documents location; save turns that into an error instead of writing
    // a relative path.
    if (docs.isEmpty()) return {};
    return QDir(docs).filePath(QStringLiteral("Kasro Backups"));
}

namespace {

// The file's leading keys, in their order.
Json backupHead(const Json& shop) {
    Json out = Json::object();
    out["format"] = "kasro-data";
    out["schema"] = 1;
    out["exported_at"] = toStd(Clock::now().toUTC().toString(Qt::ISODateWithMs));
    out["shop"] = shop;
    return out;
}

// The columns of a synchronised table as the file carries them.
QString backupColumns(const SyncTable& t) {
    QStringList cols{QStringLiteral("uid"), QStringLiteral("updated_at")};
    for (const QString& c : t.wireCols()) cols << RepoFrame::_ident(c);
    return cols.join(QStringLiteral(", "));
}

// Compact output with invalid UTF-8 replaced, so a bad byte in a record cannot abort the whole
// backup.
std::string backupText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Json Backup::_snapshot(Db& db, const Json& shop) {
    Json out = backupHead(shop);
    Json tables = Json::object();
    // All tables are queried inside one read, so they reflect the same committed state.
    ReportsRepo::_read(db, [&] {
        for (const SyncTable& t : syncTables())
            tables[toStd(t.name)] = db.query(
                QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(backupColumns(t), RepoFrame::_ident(t.name)));
    });
    out["tables"] = std::move(tables);
    return out;
}

void Backup::_writeText(Db& db, const Json& shop, QIODevice& out) {
    const auto put = [&out](const std::string& text) {
        if (out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw backupError(QStringLiteral("Could not write the backup file: ") + out.errorString());
    };
    std::string head = backupText(backupHead(shop));
    // A compact dump of a non-empty object always ends in '}', so dropping it leaves the head open
    // for the tables key.
    head.pop_back();  // the closing brace: the tables follow
    put(head + ",\"tables\":{");
    constexpr qint64 kPageRows = 2000;
    ReportsRepo::_read(db, [&] {
        bool firstTable = true;
        for (const SyncTable& t : syncTables()) {
            // The separator is written on its own: prepending it to a built string copies that string
            // again, and GCC 12 reports a false overlap (-Wrestrict) for that prepend.
            if (!firstTable) put(",");
            put(backupText(Json(toStd(t.name))) + ":[");
            firstTable = false;
            // Pages in storage order: each page starts after the last rowid of the one before.
            const QString sql = QStringLiteral(
                                    "SELECT %1, rowid AS backup_rowid_ FROM %2 WHERE rowid > ? "
                                    "ORDER BY rowid LIMIT ?")
                                    .arg(backupColumns(t), RepoFrame::_ident(t.name));
            // Starts below any possible rowid, so the first page begins at the table's lowest row,
            // negative rowids included.
            qint64 after = std::numeric_limits<qint64>::min();
            bool firstRow = true;
            for (;;) {
                Json rows = db.query(sql, Json::array({after, kPageRows}));
                for (Json& row : rows) {
                    // The helper column carries the paging position and is then removed, so each
                    // row has exactly _snapshot's columns.
                    after = row["backup_rowid_"].get<qint64>();
                    row.erase("backup_rowid_");
                    if (!firstRow) put(",");
                    put(backupText(row));
                    firstRow = false;
                }
                // A short page is the last one. A table of exactly 2000 rows costs one extra,
                // empty query.
                if (qint64(rows.size()) < kPageRows) break;
            }
            put("]");
        }
    });
    // Closes the tables object and then the outer document.
    put("}}");
}

QByteArray Backup::_text(Db& db, const Json& shop) {
    QByteArray text;
    QBuffer buffer(&text);
    // The buffer grows the byte array as _writeText writes, so the whole text ends up in memory.
    buffer.open(QIODevice::WriteOnly);
    _writeText(db, shop, buffer);
    return text;
}

QCoro::Task<Json> Backup::snapshot(Json shop) { co_return co_await Repo::job(&Backup::_snapshot, shop); }

QString Backup::_saveTo(Db& db, const QString& path, const Json& shop) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw backupError(QStringLiteral("Could not open ") + path + QStringLiteral(": ") + file.errorString());
    try {
        _writeText(db, shop, file);
    } catch (...) {
        file.cancelWriting();  // the temporary goes, the earlier file stays
        throw;
    }
    // Commit renames the temporary over the target; a failure here still leaves the earlier file
    // in place.
    if (!file.commit())
        throw backupError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    return path;
}

QCoro::Task<QString> Backup::save(QString shopName, Json shop) {
    const QString folder = _folder();
    if (folder.isEmpty()) throw backupError(QStringLiteral("There is no documents folder to save the backup in"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) throw backupError(QStringLiteral("Could not make the folder ") + folder);
    const QString path = QDir(folder).filePath(_fileName(shopName));
    // Written on the worker inside the snapshot's read, a page of rows at a time, so a large shop's
    // records are never all held in memory.
    co_return co_await Repo::job(&Backup::_saveTo, path, shop);
}

}  // namespace kasro
