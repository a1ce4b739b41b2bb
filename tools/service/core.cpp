// The service's frame: storage, secrets, the JSON request wrapper, sign-in state and sync versions.
#include <httplib.h>
#include <sodium.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <iostream>

#include "core/perms.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/records.h"
#include "service.h"
#include "sync/sync_tables.h"

namespace kasro::service {

namespace {

// Request bodies: JSON nested deeper than this is refused before it is parsed.
constexpr int kMaxDepth = kMaxJsonDepth;
// The largest body any path takes (a whole shop's import); JSON paths cap themselves lower.
constexpr size_t kMaxPayload = 64u * 1024u * 1024u;

const char* kServiceSchema[] = {
    "CREATE TABLE IF NOT EXISTS shops(id INTEGER PRIMARY KEY AUTOINCREMENT, main_id INTEGER, name TEXT NOT NULL, "
    "owner_name TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', phone2 TEXT NOT NULL DEFAULT '', "
    "address TEXT NOT NULL DEFAULT '', currency TEXT NOT NULL DEFAULT 'Rs', receipt_note TEXT NOT NULL DEFAULT '', "
    "tax_percent REAL NOT NULL DEFAULT 0, expiry_alert_days INTEGER NOT NULL DEFAULT 60, "
    "biz_kind TEXT NOT NULL DEFAULT '', tables_on INTEGER NOT NULL DEFAULT 0, rooms_json TEXT NOT NULL DEFAULT '[]', "
    "logo TEXT NOT NULL DEFAULT '', reorder_default INTEGER NOT NULL DEFAULT 10, "
    "mode TEXT NOT NULL DEFAULT 'online', closed INTEGER NOT NULL DEFAULT 0, suspended INTEGER NOT NULL DEFAULT 0, "
    "grants_json TEXT NOT NULL DEFAULT '{\"cashier\":[\"sales\"]}', profile_updated_at INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT)",
    "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, "
    "name TEXT NOT NULL, email TEXT NOT NULL UNIQUE COLLATE NOCASE, pass_hash TEXT NOT NULL, role TEXT NOT NULL, "
    "active INTEGER NOT NULL DEFAULT 1, is_super INTEGER NOT NULL DEFAULT 0, created_at TEXT)",
    "CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL, shop_id INTEGER NOT NULL, "
    "device TEXT NOT NULL DEFAULT '', created_at TEXT, last_seen_at TEXT)",
    "CREATE TABLE IF NOT EXISTS email_codes(email TEXT NOT NULL COLLATE NOCASE, purpose TEXT NOT NULL, "
    "code_hash TEXT NOT NULL, sent_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, "
    "tries INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(email, purpose))",
    "CREATE TABLE IF NOT EXISTS support_requests(id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id INTEGER NOT NULL, "
    "user_id INTEGER, topic TEXT NOT NULL DEFAULT 'other', subject TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'open', created_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS support_messages(id INTEGER PRIMARY KEY AUTOINCREMENT, request_id INTEGER NOT NULL, "
    "from_admin INTEGER NOT NULL DEFAULT 0, author TEXT, body TEXT NOT NULL, files INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT)",
    "CREATE TABLE IF NOT EXISTS support_files(id INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER NOT NULL, "
    "name TEXT NOT NULL, data BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS cat_categories(uid TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "version INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS cat_medicines(uid TEXT PRIMARY KEY, name TEXT NOT NULL, generic TEXT, "
    "category_uid TEXT, sku TEXT, unit TEXT, price REAL NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, "
    "version INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS ix_tokens_user ON tokens(user_id)",
    "CREATE INDEX IF NOT EXISTS ix_users_shop ON users(shop_id)",
};

// Per-row versions of a shop's file, the version counter and the item photos.
const char* kShopExtras[] = {
    "CREATE TABLE IF NOT EXISTS svc_versions(tbl TEXT NOT NULL, uid TEXT NOT NULL, version INTEGER NOT NULL, "
    "deleted INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL, source_at INTEGER, PRIMARY KEY(tbl, uid))",
    "CREATE INDEX IF NOT EXISTS ix_svc_versions_version ON svc_versions(version)",
    "CREATE TABLE IF NOT EXISTS svc_counter(version INTEGER NOT NULL)",
    "INSERT INTO svc_counter(version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM svc_counter)",
    "CREATE TABLE IF NOT EXISTS item_images(kind TEXT NOT NULL, uid TEXT NOT NULL, mime TEXT NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(kind, uid))",
    // The service writes versions itself: the app's change triggers stay quiet in its files.
    "UPDATE sync_flag SET applying = 1",
};

std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
    return h.substr(prefix.size());
}

void answerError(httplib::Response& res, int status, const QString& message, const QString& code) {
    res.status = status;
    res.set_content(dumpJson(Json{{"message", message}, {"code", code}}).toStdString(), "application/json");
}

}  // namespace

ApiException fail(int status, const QString& message, const QString& code) { return {message, code, status}; }
ApiException badRequest(const QString& message) { return fail(400, message, QStringLiteral("bad_request")); }
ApiException notFound() { return fail(404, QStringLiteral("Not found."), QStringLiteral("not_found")); }
ApiException noPermission() {
    return fail(403, QStringLiteral("You do not have permission for this."), QStringLiteral("NO_PERMISSION"));
}

Json parseObject(const std::string& body, size_t cap) {
    if (body.size() > cap) throw fail(413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
    // The app's one parser of outside JSON: nesting past its limit is refused before anything is built.
    Json value = parseJson(QByteArray::fromRawData(body.data(), qsizetype(body.size())), kMaxDepth);
    if (value.is_discarded()) throw badRequest(QStringLiteral("The request is not valid JSON."));
    if (!value.is_object()) throw badRequest(QStringLiteral("The request must be a JSON object."));
    return value;
}

const Json& field(const Json& map, const char* key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

QString hashPassword(const QString& password) {
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw fail(500, QStringLiteral("The server had a problem. Please try again shortly."),
                   QStringLiteral("server_error"));
    return QString::fromLatin1(out);
}

bool checkPassword(const QString& hash, const QString& password) {
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

QString sha256Hex(const QByteArray& bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

QString randomToken() {
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
}

QString randomDigits6() { return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0')); }

QString sha1Tag(const QString& text) {
    if (text.isEmpty()) return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

Service::Service(Options options) : m_options(std::move(options)) {}
Service::~Service() = default;

void Service::log(const QString& line) {
    std::lock_guard lock(m_logLock);
    const QString text = nowText() + QLatin1Char(' ') + line;
    std::cerr << text.toStdString() << std::endl;
    QFile f(QDir(m_options.dataDir).filePath(QStringLiteral("service.log")));
    if (f.open(QIODevice::Append | QIODevice::Text)) QTextStream(&f) << text << '\n';
}

void Service::open() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    QDir().mkpath(QDir(m_options.dataDir).filePath(QStringLiteral("shops")));
    m_db.open(QDir(m_options.dataDir).filePath(QStringLiteral("service.db")));
    m_db.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    m_db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    m_db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    createSchema();
}

void Service::createSchema() {
    m_db.transaction([&] {
        for (const char* sql : kServiceSchema) m_db.exec(QString::fromLatin1(sql));
    });
}

Db& Service::shopDb(qint64 shopId) {
    auto it = m_shops.find(shopId);
    if (it != m_shops.end()) return *it->second;
    auto db = std::make_unique<Db>();
    db->open(QDir(m_options.dataDir).filePath(QStringLiteral("shops/shop-%1.db").arg(shopId)));
    db->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db->exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // A shop file follows the app's schema: made new, or brought up to it after an app update.
    AppDb::migrate(*db);
    db->transaction([&] {
        for (const char* sql : kShopExtras) db->exec(QString::fromLatin1(sql));
        Books::ensureChart(*db);
    });
    Db& out = *db;
    m_shops.emplace(shopId, std::move(db));
    return out;
}

void Service::dropShopFiles(qint64 shopId) {
    m_shops.erase(shopId);
    const QString base = QDir(m_options.dataDir).filePath(QStringLiteral("shops/shop-%1.db").arg(shopId));
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(base + QLatin1String(suffix));
}

void Service::on(const char* method, const std::string& pattern, Handler handler) {
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_lock);
        m_seen.clear();
        try {
            Json answer = handler(req, res);
            if (!m_seen.isEmpty())
                m_db.run(QStringLiteral("UPDATE tokens SET last_seen_at = ? WHERE hash = ?"),
                         Json::array({nowText(), m_seen}));
            if (res.body.empty()) res.set_content(dumpJson(answer).toStdString(), "application/json");
        } catch (const ApiException& e) {
            answerError(res, e.status, e.message, e.code);
        } catch (const std::exception& e) {
            log(QStringLiteral("error on %1 %2: %3")
                    .arg(QString::fromStdString(req.method), QString::fromStdString(req.path),
                         QString::fromUtf8(e.what())));
            answerError(res, 500, QStringLiteral("The server had a problem. Please try again shortly."),
                        QStringLiteral("server_error"));
        }
    };
    const std::string full = "/api" + pattern;
    const std::string m = method;
    if (m == "GET")
        m_server->Get(full, wrapped);
    else if (m == "POST")
        m_server->Post(full, wrapped);
    else if (m == "PUT")
        m_server->Put(full, wrapped);
    else if (m == "DELETE")
        m_server->Delete(full, wrapped);
}

bool Service::run(const std::function<void(int)>& onListening) {
    m_server = std::make_unique<httplib::Server>();
    m_server->set_payload_max_length(kMaxPayload);
    // The library's default lets a second program take the same port and share its requests: one
    // service per port, and a quick restart still binds.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 404)
            answerError(res, 404, QStringLiteral("Not found."), QStringLiteral("not_found"));
        else if (res.status == 413)
            answerError(res, 413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
        else
            answerError(res, res.status,
                        QStringLiteral("Something went wrong (error %1). Please try again.").arg(res.status),
                        QStringLiteral("http_%1").arg(res.status));
    });
    m_server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // The path only: queries and bodies may carry what the log must not hold.
        log(QStringLiteral("%1 %2 %3")
                .arg(QString::fromStdString(req.method), QString::fromStdString(req.path))
                .arg(res.status));
    });
    routes();
    const int port = m_options.port == 0
                         ? m_server->bind_to_any_port(m_options.host.toStdString())
                         : (m_server->bind_to_port(m_options.host.toStdString(), m_options.port) ? m_options.port : -1);
    if (port <= 0) return false;
    log(QStringLiteral("listening on %1:%2").arg(m_options.host).arg(port));
    onListening(port);
    return m_server->listen_after_bind();
}

void Service::stop() {
    if (m_server) m_server->stop();
}

void Service::routes() {
    // Health takes no lock: the connectivity gate keeps polling while a long import runs.
    m_server->Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok","app":"Kasro"})", "application/json");
    });
    on("GET", "/public/config", [this](const httplib::Request&, httplib::Response&) {
        Json support = Json::object();
        QFile f(QDir(m_options.dataDir).filePath(QStringLiteral("support.json")));
        if (f.open(QIODevice::ReadOnly)) {
            const Json read = parseJson(f.read(64 * 1024));
            if (read.is_object()) support = read;
        }
        return Json{{"email_verify", m_options.emailVerify}, {"support", support}};
    });
    authRoutes();
    shopRoutes();
    teamRoutes();
    branchRoutes();
    syncRoutes();
    mediaRoutes();
    booksRoutes();
    webRoutes();
}

// ---- callers and rights ----

Caller Service::auth(const httplib::Request& req) {
    const std::string token = bearer(req);
    const auto lost = [] {
        return fail(401, QStringLiteral("Your session has ended. Please sign in again."),
                    QStringLiteral("unauthorized"));
    };
    if (token.empty() || token.size() > 200) throw lost();
    const QString hash = sha256Hex(QByteArray::fromStdString(token));
    const Json row = m_db.queryOne(
        QStringLiteral("SELECT t.user_id, t.shop_id, u.shop_id AS home, u.role, u.name, u.email, u.active "
                       "FROM tokens t JOIN users u ON u.id = t.user_id "
                       "JOIN shops s ON s.id = t.shop_id WHERE t.hash = ?"),
        Json::array({hash}));
    if (row.is_null() || asInt(row["active"]) != 1) throw lost();
    // Marked as seen once the request succeeded: a refused request writes nothing.
    m_seen = hash;
    Caller c;
    c.userId = asInt(row["user_id"]);
    c.shopId = asInt(row["shop_id"]);
    c.homeShopId = asInt(row["home"]);
    c.tokenHash = hash;
    c.role = asStr(row["role"]);
    c.name = asStr(row["name"]);
    c.email = asStr(row["email"]);
    // The owner of a chain is the owner of every shop in it.
    if (c.shopId != c.homeShopId) c.role = QStringLiteral("owner");
    return c;
}

Json Service::shopRow(qint64 shopId) {
    const Json row = m_db.queryOne(QStringLiteral("SELECT * FROM shops WHERE id = ?"), Json::array({shopId}));
    if (row.is_null()) throw notFound();
    return row;
}

Json Service::grants(qint64 shopId) {
    const Json g = parseJson(QByteArray::fromStdString(asStr(shopRow(shopId)["grants_json"]).toStdString()));
    return g.is_object() ? g : Json::object();
}

Json Service::roleGrants(qint64 shopId, const QString& role) {
    if (role == QLatin1String("owner")) return Json(Perms::all());
    const Json g = grants(shopId);
    const std::string key = role.toStdString();
    return g.contains(key) && g[key].is_array() ? g[key] : Json::array();
}

bool Service::can(const Caller& c, const QString& right) {
    if (c.role == QLatin1String("owner")) return true;
    const Json g = grants(c.shopId);
    return Perms::effective(c.role, Perms::grantsOf(field(g, c.role.toStdString().c_str())))
        .contains(Perms::normalize(right));
}

void Service::need(const Caller& c, const QString& right) {
    if (!can(c, right)) throw noPermission();
}
void Service::needOwner(const Caller& c) {
    if (c.role != QLatin1String("owner")) throw noPermission();
}
void Service::needManager(const Caller& c) {
    if (c.role != QLatin1String("owner") && c.role != QLatin1String("manager")) throw noPermission();
}

Json Service::shopAnswer(qint64 shopId) {
    const Json s = shopRow(shopId);
    Json rooms = parseJson(QByteArray::fromStdString(asStr(s["rooms_json"]).toStdString()));
    if (!rooms.is_array()) rooms = Json::array();
    const QString logo = asStr(s["logo"]);
    return Json{{"id", asInt(s["id"])},
                {"name", s["name"]},
                {"owner_name", s["owner_name"]},
                {"phone", s["phone"]},
                {"phone2", s["phone2"]},
                {"address", s["address"]},
                {"currency", s["currency"]},
                {"receipt_note", s["receipt_note"]},
                {"tax_percent", asDouble(s["tax_percent"])},
                {"expiry_alert_days", asInt(s["expiry_alert_days"])},
                {"biz_kind", s["biz_kind"]},
                {"tables_on", asInt(s["tables_on"]) == 1},
                {"rooms", rooms},
                {"logo", logo},
                {"logo_tag", sha1Tag(logo)},
                {"reorder_default", asInt(s["reorder_default"])},
                {"mode", s["mode"]},
                {"profile_updated_at", asInt(s["profile_updated_at"])}};
}

Json Service::accountAnswer(const Caller& c) {
    const Json s = shopRow(c.shopId);
    const bool isBranch = !s["main_id"].is_null();
    const qint64 mainId = isBranch ? asInt(s["main_id"]) : 0;
    const QString mainName = isBranch ? asStr(shopRow(mainId)["name"]) : QString();
    return Json{{"user",
                 {{"id", c.userId},
                  {"name", c.name},
                  {"email", c.email},
                  {"role", c.role},
                  {"perms", roleGrants(c.shopId, c.role)}}},
                {"shop", shopAnswer(c.shopId)},
                {"branch",
                 {{"is_branch", isBranch},
                  {"closed", asInt(s["closed"]) == 1},
                  {"acting", c.shopId != c.homeShopId},
                  {"main_id", mainId},
                  {"main_name", mainName}}}};
}

QString Service::issueToken(qint64 userId, qint64 shopId, const QString& device) {
    const QString token = randomToken();
    m_db.run(QStringLiteral("INSERT INTO tokens(hash, user_id, shop_id, device, created_at, last_seen_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             Json::array({sha256Hex(token.toLatin1()), userId, shopId, device.left(120), nowText(), nowText()}));
    return token;
}

void Service::revokeUser(qint64 userId, const QString& keepHash) {
    m_db.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND hash <> ?"), Json::array({userId, keepHash}));
}

// ---- versions of a shop's rows ----

qint64 Service::nextVersion(Db& shop) {
    shop.run(QStringLiteral("UPDATE svc_counter SET version = version + 1"));
    return asInt(shop.scalar(QStringLiteral("SELECT version FROM svc_counter")));
}

void Service::stampVersion(Db& shop, const QString& table, const QString& uid, qint64 updatedAt, bool deleted,
                           std::optional<qint64> sourceAt) {
    const qint64 v = nextVersion(shop);
    shop.run(QStringLiteral("INSERT OR REPLACE INTO svc_versions(tbl, uid, version, deleted, updated_at, source_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             Json::array({table, uid, v, deleted ? 1 : 0, updatedAt, sourceAt ? Json(*sourceAt) : Json()}));
}

Json Service::rowForPull(Db& shop, const QString& table, const QString& uid) {
    const SyncTable* t = syncTable(table);
    const Json v =
        shop.queryOne(QStringLiteral("SELECT deleted, updated_at FROM svc_versions WHERE tbl = ? AND uid = ?"),
                      Json::array({table, uid}));
    if (!t || v.is_null()) return Json();
    if (asInt(v["deleted"]) == 1) return Json{{"uid", uid}, {"updated_at", asInt(v["updated_at"])}, {"deleted", 1}};
    Json row = shop.queryOne(QStringLiteral("SELECT uid, updated_at, ") + t->wireCols().join(QStringLiteral(", ")) +
                                 QStringLiteral(" FROM ") + t->name + QStringLiteral(" WHERE uid = ?"),
                             Json::array({uid}));
    if (row.is_null()) return Json();
    row["deleted"] = 0;
    return row;
}

}  // namespace kasro::service
