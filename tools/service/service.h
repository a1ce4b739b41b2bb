// The local Kasro service: storage, secrets, the request frame and the route families.
#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/json.h"
#include "data/api_exception.h"
#include "data/db.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kasro::service {

// Where the service keeps its files and what it tells the app.
struct Options {
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    bool emailVerify = true;
};

// The signed-in caller of one request.
struct Caller {
    qint64 userId = 0;
    qint64 homeShopId = 0;  // the shop the login belongs to
    qint64 shopId = 0;      // the shop the token currently works in (a branch entered by its owner)
    QString tokenHash;
    QString role;
    QString name;
    QString email;
};

// An error answer: {"message", "code"} with the status.
ApiException fail(int status, const QString& message, const QString& code);
ApiException badRequest(const QString& message);
ApiException notFound();
ApiException noPermission();

// The body of a request as a JSON object: size-capped, nesting-limited; anything else is a 400.
constexpr size_t kBodyCap = 1024u * 1024u;
Json parseObject(const std::string& body, size_t cap = kBodyCap);
// Field readers that refuse a wrong type with a 400 naming the field.
QString textField(const Json& body, const char* key, bool required = true);
bool boolField(const Json& body, const char* key, bool fallback);
// Sign-up and staff field rules; each answers the message, or nothing.
std::optional<QString> emailRule(const QString& text);
std::optional<QString> passwordRule(const QString& text);
std::optional<QString> nameRule(const QString& text);

// Secrets (libsodium).
QString hashPassword(const QString& password);
bool checkPassword(const QString& hash, const QString& password);
QString sha256Hex(const QByteArray& bytes);
QString randomToken();  // 32 random bytes as 64 hex digits
QString randomDigits6();
QString sha1Tag(const QString& text);  // first 12 hex digits of the SHA-1

qint64 nowMs();
QString nowText();  // local time, YYYY-MM-DD HH:MM:SS

class Service {
public:
    explicit Service(Options options);
    ~Service();

    // Opens the service file; throws on failure.
    void open();
    // Binds and answers requests until stop(); onListening gets the bound port first.
    bool run(const std::function<void(int)>& onListening);
    void stop();

    // Admin commands.
    void setMode(qint64 shopId, const QString& mode);
    int loadCatalog(const QString& file);
    // Admin: copies the installer into downloads/ and writes latest-windows.json naming it with a
    // relative url, its size and its SHA-256. Fails with ApiException on a bad version or file.
    void publishUpdate(const QString& file, const QString& version, qint64 build, qint64 minBuild,
                       const QString& notes);
    // Admin: the support team's reply on a request (status "answered"), and closing a request.
    void answerRequest(qint64 id, const QString& text);
    void closeRequest(qint64 id);

    void log(const QString& line);

    // ---- used by the route families ----
    // The service file through this thread's own connection (SQLite settles writers among them).
    Db& db();
    // The shop's own file in the app's schema, opened (and created) on first use. The first use in a
    // request takes the lock of the shop's chain (the main shop and its branches) until the request ends:
    // one shop's work never waits for another's.
    Db& shopDb(qint64 shopId);
    // Takes the chain lock of the shop for the rest of the request (auth() does it for the caller's shop).
    void lockShop(qint64 shopId);
    // One thread at a time in the app's books code (its line cache is process-wide).
    void lockBooks();
    void dropShopFiles(qint64 shopId);
    const Options& options() const { return m_options; }

    Caller auth(const httplib::Request& req);
    Json shopRow(qint64 shopId);  // the shops row, or 404
    // The rights of the caller in its current shop.
    bool can(const Caller& c, const QString& right);
    // Every right the caller holds ("*" for the owner, who holds every right there is or will be).
    QSet<QString> rightsOf(const Caller& c);
    void need(const Caller& c, const QString& right);
    void needOwner(const Caller& c);
    void needManager(const Caller& c);
    Json grants(qint64 shopId);                           // {"manager": [...]?, "cashier": [...]}
    Json roleGrants(qint64 shopId, const QString& role);  // the user map's perms
    // The sign-in, me and enter answer (token added by the caller).
    Json accountAnswer(const Caller& c);
    Json shopAnswer(qint64 shopId);
    // A new token for the user in the shop; answers the token itself (only its hash is kept).
    QString issueToken(qint64 userId, qint64 shopId, const QString& device);
    void revokeUser(qint64 userId, const QString& keepHash = {});

    // Sync helpers on a shop file.
    qint64 nextVersion(Db& shop);
    void stampVersion(Db& shop, const QString& table, const QString& uid, qint64 updatedAt, bool deleted,
                      std::optional<qint64> sourceAt = std::nullopt);
    Json rowForPull(Db& shop, const QString& table, const QString& uid);

private:
    // run() in three steps: the server and its connection rules, the routes, then bind and listen.
    void prepare();
    bool listen(const std::function<void(int)>& onListening);
    void routes();
    void authRoutes();
    void shopRoutes();
    void teamRoutes();
    void branchRoutes();
    void syncRoutes();
    void mediaRoutes();
    void booksRoutes();
    void webRoutes();
    void createSchema();

    using Handler = std::function<Json(const httplib::Request&, httplib::Response&)>;
    // Registers a JSON route under /api: one writer at a time, errors as {"message", "code"}.
    void on(const char* method, const std::string& pattern, Handler handler);
    // A POST route whose body is read here as it arrives, refused once it passes cap (chunked bodies
    // too); with spool the body goes to a file in the data folder (spoolPath()) instead of memory.
    void onBody(const std::string& pattern, size_t cap, bool spool, Handler handler);
    Json answer(const httplib::Request& req, httplib::Response& res, const Handler& handler);
    static QString spoolPath();
    void clearRequest();
    qint64 chainOf(qint64 shopId);

    struct ShopFile {
        std::mutex lock;  // the chain lock when this shop is a chain's main shop
        std::unique_ptr<Db> db;
    };
    ShopFile& shopFile(qint64 shopId);

    Options m_options;
    std::mutex m_shopsLock;  // guards the map itself, never held while waiting for a shop
    std::map<qint64, std::unique_ptr<ShopFile>> m_shops;
    std::mutex m_booksLock;
    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_logLock;
};

}  // namespace kasro::service
