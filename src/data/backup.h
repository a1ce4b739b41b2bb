// The backup file: every synchronised record of the shop and its profile, written as one JSON file into
// "Kasro Backups" in the user's documents folder.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QString>

#include "core/json.h"
#include "data/db.h"

namespace kasro {

class Backup {
public:
    Backup() = delete;

    // The shop's name and profile come from the session; the caller hands them in as values, since the
    // data layer does not reach up to it.
    // Builds the snapshot, writes the file and answers its full path. Any failure reaches the caller as
    // an ApiException; a failed write leaves an earlier file of the same day as it was.
    static QCoro::Task<QString> save(QString shopName, Json shop);
    // The content object of the file.
    static QCoro::Task<Json> snapshot(Json shop);

    // "kasro-" + the name's slug + "-" + today's day key + ".json".
    static QString _fileName(const QString& shopName);
    // The folder the files go to: "Kasro Backups" in the documents folder; empty when there is none.
    static QString _folder();
    // Worker only: the snapshot, its 14 tables read inside one read transaction so they agree.
    static Json _snapshot(Db& db, const Json& shop);
    // Worker only: the snapshot's compact JSON text, the same as _snapshot's, written to out a page of rows
    // at a time inside one read transaction.
    static void _writeText(Db& db, const Json& shop, QIODevice& out);
    static QByteArray _text(Db& db, const Json& shop);
    // Worker only: writes the file through a temporary renamed over the target, so a failed write never
    // leaves a partial file nor spoils the one already there. Answers the path.
    static QString _saveTo(Db& db, const QString& path, const Json& shop);
};

}  // namespace kasro
