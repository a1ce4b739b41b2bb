// Item photos, support requests and the web host's downloads.
#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

#include "core/records.h"
#include "service.h"

namespace kasro::service {

namespace {

// Cap on the JSON body of a photo upload, checked by parseObject before anything is decoded. It
// sits well above the decoded cap because base64 grows data by a third: a 3 MiB picture is about 4
// MiB encoded, so it passes here and is judged by the byte cap instead.
constexpr size_t kPhotoBodyCap = 6u * 1024u * 1024u;
// Cap on the decoded picture bytes, 3 MiB (3,145,728 bytes).
constexpr qsizetype kPhotoCap = 3 * 1024 * 1024;
// Route pattern for a record uid: 1 to 64 letters, digits, underscores or hyphens. The outer
// parentheses make it a capture group, so it becomes the last match of each route that appends it.
const char* kUid = R"(([A-Za-z0-9_-]{1,64}))";

// "m" gives medicines and every other value gives categories. The routes only let "m" or "c"
// through.
QString tableOfKind(const std::string& kind) {
    return kind == "m" ? QStringLiteral("medicines") : QStringLiteral("categories");
}

// Reads capture group i as a number. A value that does not parse, such as digits beyond qint64's
// range, answers 404 like an unknown id.
qint64 matchId(const httplib::Request& req, size_t i) {
    bool ok = false;
    const qint64 id = QString::fromStdString(req.matches[i]).toLongLong(&ok);
    if (!ok) throw notFound();
    return id;
}

// An absent field gives an empty string. Trimming makes a field of only spaces count as empty in
// the callers' length checks.
QString formText(const httplib::Request& req, const char* key) {
    return req.has_file(key) ? QString::fromStdString(req.get_file_value(key).content).trimmed() : QString();
}

// Total cap over all pictures attached to one message, 12 MiB.
constexpr size_t kSupportFilesCap = 12u * 1024u * 1024u;

// The pictures sent with a message, kept with it; answers how many there were.
int keepFiles(Db& db, qint64 messageId, const httplib::Request& req) {
    // The first pass only sums sizes, so an oversize set is refused before any row is written.
    // Parts with no filename are plain form fields such as topic or message, and both passes skip
    // them.
    size_t total = 0;
    for (const auto& [name, part] : req.files)
        if (!part.filename.empty()) total += part.content.size();
    if (total > kSupportFilesCap)
        throw fail(413, QStringLiteral("The pictures are too large."), QStringLiteral("too_large"));
    // The second pass stores each picture as base64 text under the message, with its name cut to
    // 120 characters. Both callers run this inside their transaction, so a failure here also drops
    // the message.
    int n = 0;
    for (const auto& [name, part] : req.files) {
        if (part.filename.empty()) continue;
        db.run(QStringLiteral("INSERT INTO support_files(message_id, name, data) VALUES (?, ?, ?)"),
               Json::array({messageId, QString::fromStdString(part.filename).left(120),
                            QByteArray::fromStdString(part.content).toBase64().toStdString()}));
        ++n;
    }
    // Callers write this count into the message's files column.
    return n;
}

// Fields are read with has_file and get_file_value, which only see multipart parts. Other body
// types are refused up front instead of reading as empty fields.
void needMultipart(const httplib::Request& req) {
    if (!req.is_multipart_form_data()) throw badRequest(QStringLiteral("Send the request as a multipart form."));
}

}  // namespace

void Service::mediaRoutes() {
    // Shared by both photo routes. It calls need with medicines.edit, refuses a closed branch with
    // 403, and answers 404 unless the uid exists in the table named by the kind letter. It returns
    // that table and uid.
    auto photoTarget = [this](const httplib::Request& req, const Caller& c) {
        need(c, QStringLiteral("medicines.edit"));
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        // The SQL text is built from one of two fixed table names, never from request text.
        const QString table = tableOfKind(req.matches[1]);
        const QString uid = QString::fromStdString(req.matches[2]);
        Db& shop = shopDb(c.shopId);
        if (shop.queryOne(QStringLiteral("SELECT uid FROM ") + table + QStringLiteral(" WHERE uid = ?"),
                          Json::array({uid}))
                .is_null())
            throw notFound();
        return std::pair{table, uid};
    };
    // The record's photo version moves with every change, so every photo address is new.
    auto bump = [this](Db& shop, const QString& table, const QString& uid, bool clear) {
        // One timestamp serves both updated_at and the version stamp, so the two agree.
        const qint64 now = nowMs();
        // Clearing sets image_v to 0, meaning no photo. An upload adds one, so a record at version
        // 2 moves to 3 and its photo address changes with it.
        shop.run(QStringLiteral("UPDATE ") + table +
                     (clear ? QStringLiteral(" SET image_v = 0") : QStringLiteral(" SET image_v = image_v + 1")) +
                     QStringLiteral(", updated_at = ? WHERE uid = ?"),
                 Json::array({now, uid}));
        stampVersion(shop, table, uid, now, false);
        // Reads back the new version so the route can return it.
        return asInt(shop.scalar(QStringLiteral("SELECT image_v FROM ") + table + QStringLiteral(" WHERE uid = ?"),
                                 Json::array({uid})));
    };

    // Capture groups: kind letter (1) and uid (2).
    on("PUT", std::string("/item-image/(m|c)/") + kUid,
       [this, photoTarget, bump](const httplib::Request& req, httplib::Response&) {
           const Caller c = auth(req);
           // The body's data field is a data URL.
           const Json body = parseObject(req.body, kPhotoBodyCap);
           const QString data = textField(body, "data");
           QString mime;
           // The prefix must match exactly, e.g. "data:image/png;base64,…". Any other type leaves
           // mime empty.
           for (const char* m : {"image/png", "image/jpeg"})
               if (data.startsWith(QStringLiteral("data:") + QLatin1String(m) + QStringLiteral(";base64,")))
                   mime = QLatin1String(m);
           if (mime.isEmpty()) throw badRequest(QStringLiteral("The photo must be a PNG or JPEG picture."));
           // Decodes everything after the first comma. AbortOnBase64DecodingErrors makes stray
           // characters a failure instead of skipping them.
           const auto decoded = QByteArray::fromBase64Encoding(data.mid(data.indexOf(QLatin1Char(',')) + 1).toLatin1(),
                                                               QByteArray::AbortOnBase64DecodingErrors);
           const QByteArray bytes = *decoded;
           // Checks that the bytes begin with the declared type's magic bytes, so a JPEG labelled
           // image/png is refused.
           const bool looksRight =
               mime == QLatin1String("image/png") ? bytes.startsWith("\x89PNG") : bytes.startsWith("\xFF\xD8\xFF");
           if (!decoded || bytes.isEmpty() || !looksRight)
               throw badRequest(QStringLiteral("The photo could not be read."));
           if (bytes.size() > kPhotoCap) throw badRequest(QStringLiteral("The photo is too large."));
           const auto [table, uid] = photoTarget(req, c);
           Db& shop = shopDb(c.shopId);
           // The image row and the version bump share one transaction. A new picture is never
           // stored without its address moving, and the address never moves without the picture.
           const qint64 v = shop.transaction([&] {
               shop.run(
                   QStringLiteral("INSERT OR REPLACE INTO item_images(kind, uid, mime, data) VALUES (?, ?, ?, ?)"),
                   Json::array({QString::fromStdString(req.matches[1]), uid, mime, bytes.toBase64().toStdString()}));
               return bump(shop, table, uid, false);
           });
           return Json{{"ok", true}, {"image_v", v}};
       });

    on("DELETE", std::string("/item-image/(m|c)/") + kUid,
       [this, photoTarget, bump](const httplib::Request& req, httplib::Response&) {
           const Caller c = auth(req);
           const auto [table, uid] = photoTarget(req, c);
           Db& shop = shopDb(c.shopId);
           // Removing the picture and resetting image_v commit together. The reply states 0
           // without reading it back, since a clearing bump always sets 0.
           shop.transaction([&] {
               shop.run(QStringLiteral("DELETE FROM item_images WHERE kind = ? AND uid = ?"),
                        Json::array({QString::fromStdString(req.matches[1]), uid}));
               bump(shop, table, uid, true);
           });
           return Json{{"ok", true}, {"image_v", 0}};
       });

    // Photo addresses carry their version, so the answer never changes and needs no token.
    on("GET", std::string(R"(/item-image/(\d+)/(m|c)/)") + kUid,
       [this](const httplib::Request& req, httplib::Response& res) {
           // Capture groups are shop id, kind letter and uid. No auth call is made here.
           const qint64 shopId = matchId(req, 1);
           shopRow(shopId);  // no file is made for a shop that does not exist
           const Json img = shopDb(shopId).queryOne(
               QStringLiteral("SELECT mime, data FROM item_images WHERE kind = ? AND uid = ?"),
               Json::array({QString::fromStdString(req.matches[2]), QString::fromStdString(req.matches[3])}));
           if (img.is_null()) throw notFound();
           // Turns the stored base64 back into raw bytes for the reply.
           const QByteArray bytes = QByteArray::fromBase64(asStr(img["data"]).toLatin1());
           // A year-long immutable cache fits because a changed photo gets a new version in its
           // address.
           res.set_header("Cache-Control", "public, max-age=31536000, immutable");
           res.set_content(bytes.toStdString(), asStr(img["mime"]).toStdString());
           return Json();
       });

    // The owner and managers see every request of the shop; any other member sees the ones they wrote.
    auto everyRequest = [](const Caller& c) {
        // The answer becomes a 1 or 0 fed into the SQL test "? OR user_id = ?".
        return c.role == QLatin1String("owner") || c.role == QLatin1String("manager");
    };
    on("GET", "/support/requests", [this, everyRequest](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        // With the flag at 1 the OR holds for every row of the shop; at 0 only the caller's own
        // rows match. Rows are ordered by latest activity, with ties going to the higher id.
        return db().query(
            QStringLiteral("SELECT id, subject, topic, status, created_at, updated_at FROM support_requests "
                           "WHERE shop_id = ? AND (? OR user_id = ?) ORDER BY updated_at DESC, id DESC"),
            Json::array({c.shopId, everyRequest(c) ? 1 : 0, c.userId}));
    });

    on("POST", "/support/requests", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needMultipart(req);
        QString topic = formText(req, "topic");
        const QString subject = formText(req, "subject");
        const QString message = formText(req, "message");
        // An unknown topic is not refused but stored as other.
        static const QStringList topics{"problem", "payment", "question", "feature", "other"};
        if (!topics.contains(topic)) topic = QStringLiteral("other");
        // Limits count UTF-16 code units after trimming: subject 3 to 150, first message 5 to
        // 5000.
        if (subject.size() < 3 || subject.size() > 150) throw badRequest(QStringLiteral("Write a short subject"));
        if (message.size() < 5 || message.size() > 5000) throw badRequest(QStringLiteral("Tell us a little more"));
        // The request, its first message and its pictures are written in one transaction. A
        // picture set over 12 MiB throws inside it, and nothing is kept.
        const qint64 id = db().transaction([&] {
            db().run(
                QStringLiteral("INSERT INTO support_requests(shop_id, user_id, topic, subject, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                Json::array({c.shopId, c.userId, topic, subject, nowText(), nowText()}));
            // The request id is read right after its own insert, before the message insert changes
            // lastInsertRowId.
            const qint64 rid = db().lastInsertRowId();
            db().run(QStringLiteral("INSERT INTO support_messages(request_id, author, body, created_at) "
                                    "VALUES (?, ?, ?, ?)"),
                     Json::array({rid, c.name, message, nowText()}));
            const qint64 mid = db().lastInsertRowId();
            // The count is known only after keepFiles has stored the pictures under the new
            // message id, hence the follow-up update.
            db().run(QStringLiteral("UPDATE support_messages SET files = ? WHERE id = ?"),
                     Json::array({keepFiles(db(), mid, req), mid}));
            return rid;
        });
        log(QStringLiteral("support request %1 from shop %2").arg(id).arg(c.shopId));
        return Json{{"ok", true}, {"id", id}};
    });

    // Finds a request only within the caller's shop and, for roles other than owner and manager,
    // only among the requests they wrote. Anything outside that answers 404, the same as a missing
    // id.
    auto ownRequest = [this, everyRequest](const Caller& c, qint64 id) {
        const Json r = db().queryOne(QStringLiteral("SELECT id, subject, topic, status, created_at, updated_at "
                                                    "FROM support_requests WHERE id = ? AND shop_id = ? "
                                                    "AND (? OR user_id = ?)"),
                                     Json::array({id, c.shopId, everyRequest(c) ? 1 : 0, c.userId}));
        if (r.is_null()) throw notFound();
        return r;
    };

    on("GET", R"(/support/requests/(\d+))", [this, ownRequest](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        Json r = ownRequest(c, matchId(req, 1));
        Json thread = Json::array();
        // Messages come oldest first by id.
        for (const Json& m : db().query(QStringLiteral("SELECT from_admin, author, created_at, body, files FROM "
                                                       "support_messages WHERE request_id = ? ORDER BY id"),
                                        Json::array({r["id"]}))) {
            Json msg = m;
            // Turns the stored 0/1 flag into a JSON boolean.
            msg["from_admin"] = asInt(m["from_admin"]) == 1;
            thread.push_back(msg);
        }
        r["thread"] = thread;
        return r;
    });

    on("POST", R"(/support/requests/(\d+)/messages)",
       [this, ownRequest](const httplib::Request& req, httplib::Response&) {
           const Caller c = auth(req);
           // Access is checked before the body type, so an unknown id answers 404 even for a
           // non-multipart body.
           const Json r = ownRequest(c, matchId(req, 1));
           needMultipart(req);
           const QString message = formText(req, "message");
           // Unlike a first message, a follow-up needs only one character.
           if (message.isEmpty() || message.size() > 5000) throw badRequest(QStringLiteral("Write a message"));
           db().transaction([&] {
               db().run(QStringLiteral("INSERT INTO support_messages(request_id, author, body, created_at) "
                                       "VALUES (?, ?, ?, ?)"),
                        Json::array({r["id"], c.name, message, nowText()}));
               const qint64 mid = db().lastInsertRowId();
               db().run(QStringLiteral("UPDATE support_messages SET files = ? WHERE id = ?"),
                        Json::array({keepFiles(db(), mid, req), mid}));
               // A member's follow-up sets the request back to open, whether it was answered or
               // closed.
               db().run(QStringLiteral("UPDATE support_requests SET updated_at = ?, status = 'open' WHERE id = ?"),
                        Json::array({nowText(), r["id"]}));
           });
           return Json{{"ok", true}};
       });
}

// Run from the command line. It adds a message with from_admin set to 1 and a fixed author, then
// marks the request answered. The request must exist.
void Service::answerRequest(qint64 id, const QString& text) {
    const QString body = text.trimmed();
    if (body.isEmpty() || body.size() > 5000) throw badRequest(QStringLiteral("Write a message"));
    if (db().queryOne(QStringLiteral("SELECT id FROM support_requests WHERE id = ?"), Json::array({id})).is_null())
        throw notFound();
    db().transaction([&] {
        db().run(QStringLiteral("INSERT INTO support_messages(request_id, from_admin, author, body, created_at) "
                                "VALUES (?, 1, ?, ?, ?)"),
                 Json::array({id, QStringLiteral("Kasro team"), body, nowText()}));
        db().run(QStringLiteral("UPDATE support_requests SET status = 'answered', updated_at = ? WHERE id = ?"),
                 Json::array({nowText(), id}));
    });
    log(QStringLiteral("support request %1 answered").arg(id));
}

// Marks a request closed. A later member message sets it back to open.
void Service::closeRequest(qint64 id) {
    if (db().queryOne(QStringLiteral("SELECT id FROM support_requests WHERE id = ?"), Json::array({id})).is_null())
        throw notFound();
    db().run(QStringLiteral("UPDATE support_requests SET status = 'closed', updated_at = ? WHERE id = ?"),
             Json::array({nowText(), id}));
    log(QStringLiteral("support request %1 closed").arg(id));
}

void Service::webRoutes() {
    // The update feed and its installers, from <data>/downloads/: plain file names only, sent in
    // pieces as they are read, never loaded whole.
    m_server->Get(R"(/downloads/([A-Za-z0-9][A-Za-z0-9._-]{0,127}))", [this](const httplib::Request& req,
                                                                             httplib::Response& res) {
        // The route pattern allows no slash, no leading dot and at most 128 characters.
        const QString name = QString::fromStdString(req.matches[1]);
        const QString path = QDir(QDir(m_options.dataDir).filePath(QStringLiteral("downloads"))).filePath(name);
        // A shared pointer keeps the file open for the content provider, which runs after this
        // handler returns.
        auto file = std::make_shared<QFile>(path);
        // Folders and unreadable files both get the JSON 404.
        if (!QFileInfo(*file).isFile() || !file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content(dumpJson(Json{{"message", "Not found."}, {"code", "not_found"}}).toStdString(),
                            "application/json");
            return;
        }
        // The size is taken once, up front, and sent as the content length.
        const auto size = static_cast<size_t>(file->size());
        res.set_content_provider(
            size, name.endsWith(QLatin1String(".json")) ? "application/json" : "application/octet-stream",
            [file](size_t offset, size_t length, httplib::DataSink& sink) {
                // Each call seeks to the offset it is given, then reads at most 256 KiB.
                if (!file->seek(static_cast<qint64>(offset))) return false;
                const QByteArray piece = file->read(static_cast<qint64>(std::min<size_t>(length, 256 * 1024)));
                // An empty read, such as from a file shortened after its size was taken, ends the
                // transfer as failed.
                if (piece.isEmpty()) return false;
                return sink.write(piece.constData(), static_cast<size_t>(piece.size()));
            });
    });
}

void Service::publishUpdate(const QString& file, const QString& version, qint64 build, qint64 minBuild,
                            const QString& notes) {
    // \z anchors the very end, so a trailing newline fails. The version goes into a file name:
    // "1.4.0-beta" passes, "1.4/0" does not.
    static const QRegularExpression versionRule(QStringLiteral("^[0-9A-Za-z.+-]{1,32}\\z"));
    if (!versionRule.match(version).hasMatch())
        throw ApiException(QStringLiteral("The version may hold only letters, digits and . + -"),
                           QStringLiteral("bad_request"), 400);
    if (build < 0 || minBuild < 0)
        throw ApiException(QStringLiteral("Build numbers are whole numbers from 0"), QStringLiteral("bad_request"),
                           400);
    QFile in(file);
    if (!QFileInfo(in).isFile() || !in.open(QIODevice::ReadOnly))
        throw ApiException(QStringLiteral("Cannot read ") + file, QStringLiteral("not_found"), 404);
    const QDir downloads(QDir(m_options.dataDir).filePath(QStringLiteral("downloads")));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(downloads.path()))
        throw ApiException(QStringLiteral("Cannot make ") + downloads.path(), QStringLiteral("io"), 500);
    // Publishing the same version again replaces its installer.
    const QString name = QStringLiteral("Kasro-Setup-") + version + QStringLiteral(".exe");
    // Copied through a temporary renamed into place, hashed as it is copied.
    QSaveFile out(downloads.filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        throw ApiException(QStringLiteral("Cannot write ") + out.fileName(), QStringLiteral("io"), 500);
    // The hash is fed the same pieces that are written, so it describes the copy.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(1 << 20);
        if (piece.isEmpty() || out.write(piece) != piece.size())
            throw ApiException(QStringLiteral("Cannot copy ") + file, QStringLiteral("io"), 500);
        hash.addData(piece);
        size += piece.size();
    }
    // Only commit moves the temporary into place. A throw before this point leaves any earlier
    // installer of that name as it was.
    if (!out.commit()) throw ApiException(QStringLiteral("Cannot write ") + out.fileName(), QStringLiteral("io"), 500);
    // For example, a 52,428,800-byte installer is copied in 50 pieces of 1 MiB. The feed's size is
    // 52428800, and its url is the path the downloads route serves.
    const Json feed{
        {"version", version},    {"build", build},       {"url", QString(QStringLiteral("/downloads/") + name)},
        {"notes", notes},        {"size", size},         {"sha256", QString::fromLatin1(hash.result().toHex())},
        {"min_build", minBuild}, {"platform", "windows"}};  // the installer is a Windows program
    // The feed is written only after the installer commits, so it names a file already in place.
    // It is replaced whole on each publish.
    QSaveFile feedFile(downloads.filePath(QStringLiteral("latest-windows.json")));
    if (!feedFile.open(QIODevice::WriteOnly) || feedFile.write(dumpJson(feed)) < 0 || !feedFile.commit())
        throw ApiException(QStringLiteral("Cannot write the feed"), QStringLiteral("io"), 500);
    log(QStringLiteral("update published: ") + version + QStringLiteral(" build ") + QString::number(build));
}

}  // namespace kasro::service
