// The service's frame: storage, secrets, the JSON request wrapper, sign-in state and sync versions.
#include <httplib.h>
#include <sodium.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "core/perms.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/parse_json.h"
#include "data/sync_tables.h"
#include "service.h"

namespace kasro::service {

namespace {

// Request bodies: JSON nested deeper than this is refused before it is parsed.
constexpr int kMaxDepth = kMaxJsonDepth;
// The largest body any path takes (a whole shop's import); JSON paths cap themselves lower.
constexpr size_t kMaxPayload = 64u * 1024u * 1024u;

// Statements run at each start inside one transaction; every one is IF NOT EXISTS, so running them
// again changes nothing. Users' emails are unique regardless of case, and email_codes keeps at
// most one code per email and purpose.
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
    // Who first wrote a document, for the rows of it that arrive in a later request.
    "CREATE TABLE IF NOT EXISTS svc_writers(tbl TEXT NOT NULL, uid TEXT NOT NULL, user_id INTEGER NOT NULL, "
    "PRIMARY KEY(tbl, uid))",
    "CREATE TABLE IF NOT EXISTS svc_counter(version INTEGER NOT NULL)",
    "INSERT INTO svc_counter(version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM svc_counter)",
    "CREATE TABLE IF NOT EXISTS item_images(kind TEXT NOT NULL, uid TEXT NOT NULL, mime TEXT NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(kind, uid))",
    // The service writes versions itself: the app's change triggers stay quiet in its files.
    "UPDATE sync_flag SET applying = 1",
};

// Returns the text after an exact, case-sensitive "Bearer " prefix, or an empty text. For example
// "Bearer abc" gives "abc", while "Bearer " and "bearer abc" both give "".
std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
    return h.substr(prefix.size());
}

// Sets the status and replaces any body already present with the JSON pair of message and code.
void answerError(httplib::Response& res, int status, const QString& message, const QString& code) {
    res.status = status;
    res.set_content(dumpJson(Json{{"message", message}, {"code", code}}).toStdString(), "application/json");
}

}  // namespace

// These build the exception; the on and onBody wrappers catch it and turn it into the JSON error
// answer.
ApiException fail(int status, const QString& message, const QString& code) { return {message, code, status}; }
ApiException badRequest(const QString& message) { return fail(400, message, QStringLiteral("bad_request")); }
ApiException notFound() { return fail(404, QStringLiteral("Not found."), QStringLiteral("not_found")); }
ApiException noPermission() {
    return fail(403, QStringLiteral("You do not have permission for this."), QStringLiteral("NO_PERMISSION"));
}

Json parseObject(const std::string& body, size_t cap) {
    // The size is checked on the raw bytes before any parsing, so an oversized body costs nothing
    // to refuse.
    if (body.size() > cap) throw fail(413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
    // The app's one parser of outside JSON: nesting past its limit is refused before anything is built.
    Json value = parseJson(QByteArray::fromRawData(body.data(), qsizetype(body.size())), kMaxDepth);
    // A discarded value marks a failed parse; a valid array or number is still refused by the next
    // check.
    if (value.is_discarded()) throw badRequest(QStringLiteral("The request is not valid JSON."));
    if (!value.is_object()) throw badRequest(QStringLiteral("The request must be a JSON object."));
    return value;
}

// The stored text produced by libsodium carries its own salt and cost settings, so checkPassword
// needs nothing else. Any failure here, such as running short of memory, answers 500.
QString hashPassword(const QString& password) {
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw fail(500, QStringLiteral("The server had a problem. Please try again shortly."),
                   QStringLiteral("server_error"));
    return QString::fromLatin1(out);
}

// Returns false for a wrong password and equally for a stored hash that is malformed.
bool checkPassword(const QString& hash, const QString& password) {
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

// Gives 64 lowercase hex characters. Tokens are stored only in this form, so the raw token never
// reaches the service file.
QString sha256Hex(const QByteArray& bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// 32 random bytes become 64 hex characters, well under the 200-character limit that auth enforces.
QString randomToken() {
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
}

// A uniform draw from 0 to 999999, padded to six digits: 42 becomes "000042".
QString randomDigits6() { return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0')); }

// Returns the first 12 hex characters of the SHA-1 of the UTF-8 text, so the tag changes whenever
// the text does. An empty text gives an empty tag.
QString sha1Tag(const QString& text) {
    if (text.isEmpty()) return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
// Local time to the second, in a form that sorts as text.
QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

Service::Service(Options options) : m_options(std::move(options)) {}
Service::~Service() = default;

// The lock keeps the stderr line and the file line of each entry together. The file is reopened
// for every line; if it cannot be opened, the line goes to stderr only.
void Service::log(const QString& line) {
    std::lock_guard lock(m_logLock);
    const QString text = nowText() + QLatin1Char(' ') + line;
    std::cerr << text.toStdString() << std::endl;
    QFile f(QDir(m_options.dataDir).filePath(QStringLiteral("service.log")));
    if (f.open(QIODevice::Append | QIODevice::Text)) QTextStream(&f) << text << '\n';
}

namespace {

// ---- the state of the request under way on this thread ----
struct RequestScope {
    QString seen;                                           // the token of the request, marked as seen when it succeeds
    std::map<qint64, std::unique_lock<std::mutex>> chains;  // chain locks held, by main shop id
    // Holds the books lock while it is owned; it is empty otherwise.
    std::unique_lock<std::mutex> books;
    QString spool;  // the file a spooled body was written to
};
// Each worker thread serves one request at a time, so this per-thread state is the state of its
// current request. clearRequest empties it at the start and at the end of every request.
thread_local RequestScope t_request;

// ---- connections: deadlines for slow clients, a cap, refusals answered at once ----

// Headers must arrive within this long of a request's first byte; bodies at no less than kMinBodyRate.
constexpr int kHeaderSeconds = 5;
constexpr size_t kMinBodyRate = 64u * 1024u;  // bytes a second
constexpr int kIdleSeconds = 5;               // a kept-alive connection waits this long for its next request
constexpr int kIoSeconds = 5;                 // any single read or write
constexpr size_t kKeepAliveMax = 100;
// The size of the thread pool; it is larger than the connection cap so that there are threads left
// to send refusals.
constexpr int kWorkers = 128;
constexpr int kMaxConnections = 96;  // beyond it a connection is answered 503 at once (workers > cap)
constexpr int kMaxPerAddress = 32;   // one client address holds no more, so it cannot take every slot

// Monotonic milliseconds, so a deadline holds even if the wall clock is changed.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifndef _WIN32
// One client connection: reads wait no longer than the phase's deadline allows.
class ConnStream : public httplib::Stream {
public:
    // Wraps the raw socket with its own 16 KiB read buffer. A deadline of zero means none is set;
    // then only the per-read limit applies.
    explicit ConnStream(int fd) : m_fd(fd) {}

    void startRequest() { m_deadline = steadyMs() + kHeaderSeconds * 1000; }
    // Allows 5 s plus one second for each whole 64 KiB declared. A 1 MiB body gets 5 + 16 = 21 s,
    // and a 100 KB body gets 5 + 1 = 6 s, because the division rounds down.
    void startBody(size_t length) { m_deadline = steadyMs() + 5000 + qint64(length / kMinBodyRate) * 1000; }
    // Once the body is in, reads fall back to the plain per-read limit.
    void bodyRead() { m_deadline = 0; }
    // Set when a body is refused unread: it ends the keep-alive loop and starts the drain before
    // the close.
    bool refused = false;

    // Already-buffered bytes make the stream readable without a poll.
    bool is_readable() const override { return m_pos < m_end || waitFor(POLLIN, readWaitMs()); }
    bool is_writable() const override { return waitFor(POLLOUT, kIoSeconds * 1000); }
    // With an empty buffer, a request at least as large as the buffer is received straight into
    // the caller's memory; a smaller one fills the buffer and is then served from it. A timeout
    // returns -1, and a peer close returns 0.
    ssize_t read(char* ptr, size_t size) override {
        if (m_pos == m_end) {
            if (size >= sizeof m_buf) {
                if (!waitFor(POLLIN, readWaitMs())) return -1;
                return ::recv(m_fd, ptr, size, 0);
            }
            if (!waitFor(POLLIN, readWaitMs())) return -1;
            const ssize_t n = ::recv(m_fd, m_buf, sizeof m_buf, 0);
            // An error or a close passes through and leaves the buffer empty, so the next call
            // waits on the socket again.
            if (n <= 0) return n;
            m_pos = 0;
            m_end = size_t(n);
        }
        const size_t n = std::min(size, m_end - m_pos);
        memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }
    // Waits up to 5 s to be writable. MSG_NOSIGNAL makes a closed peer give an error instead of
    // SIGPIPE; the send may write only part of the data and returns the count written.
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_fd; }

    // Lets the connection loop start a pipelined request at once, without the idle wait.
    bool buffered() const { return m_pos < m_end; }
    bool waitFor(short events, int ms) const {
        // A deadline already passed gives zero or less, so the read fails at once. An interrupted
        // poll is retried.
        if (ms <= 0) return false;
        pollfd p{m_fd, events, 0};
        int r;
        do r = ::poll(&p, 1, ms);
        while (r < 0 && errno == EINTR);
        return r > 0;
    }

private:
    // The smaller of 5 s and the time left before the deadline: with 1200 ms left it gives 1200.
    int readWaitMs() const {
        int ms = kIoSeconds * 1000;
        if (m_deadline > 0) ms = int(std::min<qint64>(ms, m_deadline - steadyMs()));
        return ms;
    }
    // If the lookup fails, ip and port are left untouched. A family other than IPv4 or IPv6 gives
    // an empty ip and leaves the port as it was.
    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int r = remote ? getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &len)
                             : getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        if (r != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            port = ntohs(in->sin6_port);
        }
        ip = text;
    }

    int m_fd;
    qint64 m_deadline = 0;
    char m_buf[16 * 1024];
    size_t m_pos = 0, m_end = 0;
};
// Set only while a connection's request loop runs on this thread, so the pre-routing hook and the
// body wrappers can move its deadlines. It is null otherwise.
thread_local ConnStream* t_conn = nullptr;
#endif

// The library's server with this service's handling of each connection.
class HttpServer : public httplib::Server {
public:
    HttpServer() {
        // The server runs every connection on a pool of kWorkers threads.
        new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    }

private:
#ifndef _WIN32
    // Each connection is counted per address first and then overall. The 33rd open connection from
    // one address is refused without touching the overall count, and the 97th overall is refused
    // too. Count lowers the overall count on every exit only if it was raised.
    bool process_and_close_socket(socket_t sock) override {
        ConnStream strm(sock);
        std::string address;
        int port = 0;
        strm.get_remote_ip_and_port(address, port);
        // A client past its own share is refused before it counts against everyone's.
        const PerAddress mine(*this, address);
        const bool mineFull = mine.count > kMaxPerAddress;
        const int open = mineFull ? 0 : ++m_open;
        struct Count {
            std::atomic<int>& n;
            bool counted;
            ~Count() {
                if (counted) --n;
            }
        } count{m_open, !mineFull};
        if (mineFull || open > kMaxConnections) {
            // The busy answer is built once and sent raw, without reading the request at all.
            static const std::string busy = [] {
                const std::string body =
                    R"({"message":"The service is busy. Please try again shortly.","code":"server_busy"})";
                return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
                       "Retry-After: 5\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
            }();
            (void)::send(sock, busy.data(), busy.size(), MSG_NOSIGNAL);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            // The socket is already closed here, so nothing more is done with it.
            return false;
        }
        t_conn = &strm;
        bool ret = true;
        // At most kKeepAliveMax requests are served per connection; the last of them is told to
        // close the connection.
        for (size_t n = kKeepAliveMax; n > 0; --n) {
            // The idle wait applies only when no bytes of a next request are already buffered.
            if (!strm.buffered() && !strm.waitFor(POLLIN, kIdleSeconds * 1000)) break;
            strm.startRequest();
            bool closed = false;
            ret = process_request(strm, n == 1, closed, nullptr);
            // A refused body was left unread, so its bytes would be taken for the next request;
            // the loop stops instead.
            if (!ret || closed || strm.refused) break;
        }
        t_conn = nullptr;
        ::shutdown(sock, SHUT_WR);
        if (strm.refused) {
            // A body refused unread: a short lingering drain lets the client read the answer before the close.
            char buf[16 * 1024];
            // The drain is bounded by 1 s and 1 MiB. Closing a socket with unread data can make
            // the kernel reset the connection, which may discard the answer before the client
            // reads it.
            const qint64 until = steadyMs() + 1000;
            size_t drained = 0;
            while (drained < 1024u * 1024u) {
                const qint64 left = until - steadyMs();
                if (left <= 0 || !strm.waitFor(POLLIN, int(left))) break;
                const ssize_t r = ::recv(sock, buf, sizeof buf, 0);
                if (r <= 0) break;
                drained += size_t(r);
            }
        }
        ::close(sock);
        return ret;
    }
    // The connections open from one client address, counted while this one is open.
    struct PerAddress {
        // count includes this connection. The destructor erases the entry at zero, so the map
        // holds only addresses with connections open.
        PerAddress(HttpServer& server, std::string address) : s(server), key(std::move(address)) {
            std::lock_guard guard(s.m_addressLock);
            count = ++s.m_byAddress[key];
        }
        ~PerAddress() {
            std::lock_guard guard(s.m_addressLock);
            const auto it = s.m_byAddress.find(key);
            if (it != s.m_byAddress.end() && --it->second <= 0) s.m_byAddress.erase(it);
        }
        PerAddress(const PerAddress&) = delete;
        PerAddress& operator=(const PerAddress&) = delete;
        HttpServer& s;
        std::string key;
        int count = 0;
    };
#endif
    // Atomic because many worker threads change it; m_byAddress is guarded by m_addressLock
    // instead.
    std::atomic<int> m_open{0};
    std::mutex m_addressLock;
    std::map<std::string, int> m_byAddress;
};

// The largest body each path takes, decided on its declared length before any of it is read.
size_t capFor(const std::string& path) {
    // Exact paths and path prefixes are matched, and the first match wins. An item image may carry
    // 6 MiB plus 4096 bytes; any other path falls to kBodyCap.
    if (path == "/api/sync/push") return 16u * 1024u * 1024u;
    if (path == "/api/sync/import") return 60u * 1024u * 1024u;
    if (path.rfind("/api/item-image/", 0) == 0) return 6u * 1024u * 1024u + 4096u;
    if (path.rfind("/api/support/", 0) == 0) return 13u * 1024u * 1024u;
    return kBodyCap;
}
// These two paths are the only ones that accept a chunked body.
bool streamsBody(const std::string& path) { return path == "/api/sync/push" || path == "/api/sync/import"; }

// The shared service-file connection of the admin commands, and of each server thread its own.
struct ThreadDb {
    // The thread's connection is reopened when it belongs to another Service object.
    const Service* owner = nullptr;
    std::unique_ptr<Db> db;
};
thread_local ThreadDb t_db;

}  // namespace

// Opened lazily, once per thread. The 15 s busy timeout makes a writer wait on another thread's
// write instead of failing at once.
Db& Service::db() {
    if (!t_db.db || t_db.owner != this) {
        auto db = std::make_unique<Db>();
        db->open(QDir(m_options.dataDir).filePath(QStringLiteral("service.db")));
        db->exec(QStringLiteral("PRAGMA busy_timeout = 15000"));
        db->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        t_db.db = std::move(db);
        t_db.owner = this;
    }
    return *t_db.db;
}

void Service::open() {
    // libsodium must be started before any hashing or random draw; a value below zero means it
    // could not start.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    QDir().mkpath(QDir(m_options.dataDir).filePath(QStringLiteral("shops")));
    // WAL mode is stored in the file itself, so setting it once here covers every per-thread
    // connection.
    db().exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    createSchema();
}

void Service::createSchema() {
    db().transaction([&] {
        for (const char* sql : kServiceSchema) db().exec(QString::fromLatin1(sql));
        // What a token's device was last given by the pull (added to files made before it was kept).
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('tokens') WHERE name = 'pull_scope'")) ==
            Json(0))
            db().exec(QStringLiteral("ALTER TABLE tokens ADD COLUMN pull_scope TEXT"));
    });
}

// A branch maps to its main_id, and a main shop maps to itself. An unknown id also maps to itself,
// because the scalar is null: branch 7 with main_id 3 gives 3.
qint64 Service::chainOf(qint64 shopId) {
    const Json main = db().scalar(QStringLiteral("SELECT main_id FROM shops WHERE id = ?"), Json::array({shopId}));
    return main.is_null() ? shopId : asInt(main);
}

// Slots are created under m_shopsLock and never removed here; the reference outlives the guard
// because map nodes stay where they are.
Service::ShopFile& Service::shopFile(qint64 shopId) {
    std::lock_guard guard(m_shopsLock);
    auto& slot = m_shops[shopId];
    if (!slot) slot = std::make_unique<ShopFile>();
    return *slot;
}

// Every shop of a chain shares the main shop's mutex, taken at most once per request; a second
// call for any shop of the same chain does nothing. It is held until clearRequest.
void Service::lockShop(qint64 shopId) {
    const qint64 chain = chainOf(shopId);
    if (t_request.chains.count(chain)) return;
    t_request.chains.emplace(chain, std::unique_lock<std::mutex>(shopFile(chain).lock));
}

// A single mutex serves every shop's books; the call does nothing if this thread already holds it.
void Service::lockBooks() {
    if (!t_request.books.owns_lock()) t_request.books = std::unique_lock<std::mutex>(m_booksLock);
}

// The books lock is released before the chain locks, the reverse of the order in which they are
// taken.
void Service::clearRequest() {
    t_request.books = {};
    t_request.chains.clear();
    t_request.seen.clear();
    t_request.spool.clear();
}

// Empty unless the current body was spooled to a file.
QString Service::spoolPath() { return t_request.spool; }

// The chain lock is taken before the cached connection is checked, so a file is opened and
// migrated by one request at a time. The cache is kept per shop id, while the lock guarding it is
// the chain's.
Db& Service::shopDb(qint64 shopId) {
    lockShop(shopId);
    ShopFile& file = shopFile(shopId);
    if (file.db) return *file.db;
    auto db = std::make_unique<Db>();
    db->open(QDir(m_options.dataDir).filePath(QStringLiteral("shops/shop-%1.db").arg(shopId)));
    db->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db->exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // A shop file follows the app's schema: made new, or brought up to it after an app update.
    AppDb::migrate(*db);
    // Taken after the chain lock, keeping the chain-then-books order, because ensureChart runs
    // under the books lock as the other Books calls do.
    lockBooks();
    db->transaction([&] {
        for (const char* sql : kShopExtras) db->exec(QString::fromLatin1(sql));
        Books::ensureChart(*db);
    });
    // The connection is kept only after the migration and the extras succeed. If either throws,
    // file.db stays empty and the next call tries again.
    file.db = std::move(db);
    return *file.db;
}

// The cached connection is closed before the main, WAL and shm files are removed, under the chain
// lock.
void Service::dropShopFiles(qint64 shopId) {
    lockShop(shopId);
    shopFile(shopId).db.reset();
    const QString base = QDir(m_options.dataDir).filePath(QStringLiteral("shops/shop-%1.db").arg(shopId));
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(base + QLatin1String(suffix));
}

// last_seen_at is written only after the handler returns; a throwing handler skips it. The token
// hash to mark is the one auth stored.
Json Service::answer(const httplib::Request& req, httplib::Response& res, const Handler& handler) {
    Json out = handler(req, res);
    if (!t_request.seen.isEmpty())
        db().run(QStringLiteral("UPDATE tokens SET last_seen_at = ? WHERE hash = ?"),
                 Json::array({nowText(), t_request.seen}));
    return out;
}

void Service::on(const char* method, const std::string& pattern, Handler handler) {
    // Request state is cleared before the handler and again after it, so locks are released
    // whatever the outcome. A handler that writes its own body keeps it; otherwise its return
    // value becomes the JSON body. Errors that are not ApiException are logged and answered as a
    // bare 500.
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        clearRequest();
#ifndef _WIN32
        if (t_conn) t_conn->bodyRead();
#endif
        try {
            Json answer = this->answer(req, res, handler);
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
        clearRequest();
    };
    // Every route is served under the /api prefix.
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

void Service::onBody(const std::string& pattern, size_t cap, bool spool, Handler handler) {
    // The body is read as it arrives: into a spool file when spool is set, otherwise into a copy
    // of the request. got counts every byte, chunked or not, and reading stops as soon as the cap
    // is passed.
    auto wrapped = [this, cap, spool, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                                    const httplib::ContentReader& reader) {
        clearRequest();
        httplib::Request full = req;
        std::unique_ptr<QFile> file;
        bool tooLarge = false;
        size_t got = 0;
        try {
            if (spool) {
                const QString dir = QDir(m_options.dataDir).filePath(QStringLiteral("spool"));
                QDir().mkpath(dir);
                file = std::make_unique<QFile>(
                    QDir(dir).filePath(QStringLiteral("body-%1-%2").arg(nowMs()).arg(randomToken().left(12))));
                if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw std::runtime_error("the spool file could not be made");
                t_request.spool = file->fileName();
            }
            const bool ok = reader([&](const char* data, size_t len) {
                got += len;
                if (got > cap) {
                    tooLarge = true;
                    return false;
                }
                // A short write returns false, so the reader fails and the request is answered
                // 400.
                if (file) return file->write(data, qint64(len)) == qint64(len);
                full.body.append(data, len);
                return true;
            });
#ifndef _WIN32
            if (t_conn) t_conn->bodyRead();
#endif
            if (file) file->close();
            const QString spoolName = file ? file->fileName() : QString();
            if (tooLarge) {
#ifndef _WIN32
                if (t_conn) t_conn->refused = true;
#endif
                throw fail(413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
            }
            if (!ok) throw badRequest(QStringLiteral("The request body could not be read."));
            const std::string spoolKeep = spoolName.toStdString();
            Json answer = this->answer(full, res, handler);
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
        // The spool file is removed on every path once the handler is done, so a handler can use
        // it only during its own request.
        if (file) QFile::remove(file->fileName());
        clearRequest();
    };
    m_server->Post("/api" + pattern, wrapped);
}

void Service::prepare() {
    // on and onBody register their routes on this server, so this must run before either of them.
    m_server = std::make_unique<HttpServer>();
    // Paths whose bodies are not streamed are refused on their declared length before this applies.
    m_server->set_payload_max_length(kMaxPayload);
    m_server->set_read_timeout(kIoSeconds, 0);
    m_server->set_write_timeout(kIoSeconds, 0);
    m_server->set_keep_alive_timeout(kIdleSeconds);
    m_server->set_keep_alive_max_count(kKeepAliveMax);
    // The library's default lets a second program take the same port and share its requests: one
    // service per port, and a quick restart still binds.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        // On POSIX this lets the port be bound again while old connections linger in TIME_WAIT; on
        // Windows the exclusive option keeps any other socket off the port.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    // Bodies: refused on their declared length before a byte is read; a chunked body only where it is
    // read as it arrives (and stopped at the cap there).
    m_server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // A request with neither a length nor chunking has no body and passes on. Chunking to a
        // path that does not stream is answered 411. A length that is empty, not purely digits,
        // out of range or above the cap is answered 413, all before any of the body is read.
        const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        const bool hasLength = req.has_header("Content-Length");
        if (!chunked && !hasLength) return httplib::Server::HandlerResponse::Unhandled;
        const size_t cap = capFor(req.path);
        bool refuse = false;
        int status = 413;
        if (chunked && !streamsBody(req.path)) {
            refuse = true;
            status = 411;
        } else if (hasLength) {
            const std::string text = req.get_header_value("Content-Length");
            errno = 0;
            char* end = nullptr;
            const unsigned long long len = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno == ERANGE || len > cap)
                refuse = true;
#ifndef _WIN32
            else if (t_conn)
                t_conn->startBody(size_t(len));
#endif
        }
#ifndef _WIN32
        // A chunked body has no declared length, so its deadline is sized for the whole cap: 16
        // MiB gives 5 + 256 = 261 s.
        if (!refuse && chunked && t_conn) t_conn->startBody(cap);
#endif
        if (!refuse) return httplib::Server::HandlerResponse::Unhandled;
#ifndef _WIN32
        if (t_conn) t_conn->refused = true;
#endif
        // The refused flag makes the connection loop drain and close after this answer.
        res.set_header("Connection", "close");
        if (status == 411)
            answerError(res, 411, QStringLiteral("Send the request with its length."),
                        QStringLiteral("length_required"));
        else
            answerError(res, 413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Bodies already set, such as the JSON errors above, are left as they are; other library
        // errors get a JSON body, for example code "http_405".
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
}

bool Service::listen(const std::function<void(int)>& onListening) {
    // Port 0 asks for any free port. The bound port is known before the spool is cleared, so a
    // second run that fails to bind leaves the running service's spool files alone.
    const int port = m_options.port == 0
                         ? m_server->bind_to_any_port(m_options.host.toStdString())
                         : (m_server->bind_to_port(m_options.host.toStdString(), m_options.port) ? m_options.port : -1);
    if (port <= 0) return false;
    // Bodies spooled by a run that was stopped halfway are of no use to anyone (the port is this run's now).
    QDir(QDir(m_options.dataDir).filePath(QStringLiteral("spool"))).removeRecursively();
    log(QStringLiteral("listening on %1:%2").arg(m_options.host).arg(port));
    onListening(port);
    // Blocks serving requests until stop is called.
    return m_server->listen_after_bind();
}

void Service::stop() {
    if (m_server) m_server->stop();
}

// ---- callers and rights ----

Caller Service::auth(const httplib::Request& req) {
    const std::string token = bearer(req);
    const auto lost = [] {
        return fail(401, QStringLiteral("Your session has ended. Please sign in again."),
                    QStringLiteral("unauthorized"));
    };
    // Overlong tokens are refused before they are hashed. Every failure below gives the same 401,
    // so the answer never tells which check failed.
    if (token.empty() || token.size() > 200) throw lost();
    const QString hash = sha256Hex(QByteArray::fromStdString(token));
    // The join on shops means a token whose shop row is gone finds nothing and is refused.
    const Json row = db().queryOne(
        QStringLiteral("SELECT t.user_id, t.shop_id, u.shop_id AS home, u.role, u.name, u.email, u.active "
                       "FROM tokens t JOIN users u ON u.id = t.user_id "
                       "JOIN shops s ON s.id = t.shop_id WHERE t.hash = ?"),
        Json::array({hash}));
    if (row.is_null() || asInt(row["active"]) != 1) throw lost();
    // Marked as seen once the request succeeded: a refused request writes nothing.
    t_request.seen = hash;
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
    // The caller's shop (its whole chain) is this request's until it ends: one shop at a time, as before,
    // while other shops go on.
    lockShop(c.shopId);
    return c;
}

Json Service::shopRow(qint64 shopId) {
    const Json row = db().queryOne(QStringLiteral("SELECT * FROM shops WHERE id = ?"), Json::array({shopId}));
    // Throws 404 when the shop has no row.
    if (row.is_null()) throw notFound();
    return row;
}

// A malformed or non-object grants text becomes an empty object, so non-owner roles then get no
// grants from the shop.
Json Service::grants(qint64 shopId) {
    const Json g = parseJson(QByteArray::fromStdString(asStr(shopRow(shopId)["grants_json"]).toStdString()));
    return g.is_object() ? g : Json::object();
}

// The owner gets every right from Perms::all(); any other role gets its own array, or an empty
// one.
Json Service::roleGrants(qint64 shopId, const QString& role) {
    if (role == QLatin1String("owner")) return Json(Perms::all());
    const Json g = grants(shopId);
    const std::string key = role.toStdString();
    return g.contains(key) && g[key].is_array() ? g[key] : Json::array();
}

// The owner passes any right. For others the right is normalized and looked up among what
// Perms::effective makes of the role and the shop's grants for it.
bool Service::can(const Caller& c, const QString& right) {
    if (c.role == QLatin1String("owner")) return true;
    const Json g = grants(c.shopId);
    return Perms::effective(c.role, Perms::grantsOf(fieldOf(g, c.role.toStdString().c_str())))
        .contains(Perms::normalize(right));
}

// The owner is answered with the single wildcard "*" instead of a list of rights.
QSet<QString> Service::rightsOf(const Caller& c) {
    if (c.role == QLatin1String("owner")) return {QStringLiteral("*")};
    const Json g = grants(c.shopId);
    const QStringList names = Perms::effective(c.role, Perms::grantsOf(fieldOf(g, c.role.toStdString().c_str())));
    return QSet<QString>(names.begin(), names.end());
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

// An unreadable rooms_json becomes an empty array, and tables_on is answered as a boolean.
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

// acting is true when the caller works in a shop other than its home shop. main_id is 0 for a shop
// that is not a branch; for a branch, a missing main row throws 404.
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

// Only the token's hash is stored, so the raw token returned here cannot be read back later. The
// device text is cut to 120 characters.
QString Service::issueToken(qint64 userId, qint64 shopId, const QString& device) {
    const QString token = randomToken();
    db().run(QStringLiteral("INSERT INTO tokens(hash, user_id, shop_id, device, created_at, last_seen_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             Json::array({sha256Hex(token.toLatin1()), userId, shopId, device.left(120), nowText(), nowText()}));
    return token;
}

// Deletes every token of the user except the one whose hash is keepHash.
void Service::revokeUser(qint64 userId, const QString& keepHash) {
    db().run(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND hash <> ?"), Json::array({userId, keepHash}));
}

// ---- versions of a shop's rows ----

qint64 Service::nextVersion(Db& shop) {
    // The single counter row comes from kShopExtras. Each call raises it by one and reads it back
    // on the same connection: 41 becomes 42.
    shop.run(QStringLiteral("UPDATE svc_counter SET version = version + 1"));
    return asInt(shop.scalar(QStringLiteral("SELECT version FROM svc_counter")));
}

// INSERT OR REPLACE keeps one row per table and uid, holding its latest version, so a pull sees
// each record once. A missing sourceAt is stored as null.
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
    // An unknown table, or a record with no version row, answers null.
    if (!t || v.is_null()) return Json();
    // A deleted record answers only its uid, updated_at and the deleted mark, with none of its
    // data.
    if (asInt(v["deleted"]) == 1) return Json{{"uid", uid}, {"updated_at", asInt(v["updated_at"])}, {"deleted", 1}};
    // The column list and the table name come from the sync table's definition, not from the
    // request.
    Json row = shop.queryOne(QStringLiteral("SELECT uid, updated_at, ") + t->wireCols().join(QStringLiteral(", ")) +
                                 QStringLiteral(" FROM ") + t->name + QStringLiteral(" WHERE uid = ?"),
                             Json::array({uid}));
    // A version row whose record is gone from the table also answers null.
    if (row.is_null()) return Json();
    row["deleted"] = 0;
    return row;
}

}  // namespace kasro::service
