/*
 * Runs SQL on one sqlite3 connection and turns rows into Json. Every query method follows the same
 * steps: check the connection is open, build a Statement, bind the Json parameters, then step it.
 * Statement takes a prepared statement from acquire(). If that cached statement is already
 * running, Statement prepares a throwaway copy instead. On destruction it either returns the
 * cached statement to the pool or finalizes the throwaway. The cache holds at most
 * kCachedStatements idle entries, keyed by SQL text, and evicts the least recently used idle one.
 * kept() stores answers until dataStamp() shows the data changed.
 */
#include "data/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "core/records.h"

namespace kasro {

// Lives only for one call. Its destructor is what frees the statement for the next user, so an
// exception thrown mid-step still releases it.
class Db::Statement {
public:
    Statement(Db& db, const QString& sql) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        // nullptr here means the cached statement of this text is running now, for example while a
        // caller is inside each().
        m_cached = db.acquire(text);
        if (m_cached) {
            m_stmt = m_cached->stmt;
            return;
        }
        // The cached statement of this text is running (a statement that runs another of its kind):
        // this one is made for the occasion.
        const int rc = sqlite3_prepare_v2(db.m_db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) db.fail("prepare", rc);
    }
    ~Statement() {
        if (!m_cached) {
            sqlite3_finalize(m_stmt);
            return;
        }
        // Reset at once: a statement left part-way holds its read transaction open.
        sqlite3_reset(m_stmt);
        // Clearing bindings means any parameter the next caller leaves unbound reads as NULL
        // instead of this call's old value.
        sqlite3_clear_bindings(m_stmt);
        // Lets acquire() hand the statement out again. It is also what makes it eligible for
        // eviction.
        m_cached->inUse = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A null params value binds nothing. SQLite counts parameters from 1, so [5, "a"] binds ?1 = 5
    // and ?2 = "a".
    void bind(const Json& params) {
        if (params.is_null()) return;
        if (!params.is_array()) throw DbError("parameters must be a list", SQLITE_MISUSE);
        int i = 1;
        for (const auto& p : params) bindOne(i++, p);
    }

    // Steps once; true while a row is ready.
    bool step() {
        // fail() is [[noreturn]], so any code other than ROW or DONE throws and no return
        // statement is needed after it.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        m_db.fail("step", rc);
    }

    sqlite3_stmt* handle() const { return m_stmt; }

    // Column names are read once per Statement. When every name is distinct, fields are appended
    // straight into the ordered map's storage. When a name repeats, as with "SELECT a.id, b.id",
    // indexing puts both values under one "id" key: b's value wins, and the key stays at a's
    // position.
    Json row() {
        if (!m_named) nameColumns();
        Json r = Json::object();
        if (m_unique) {
            // Names known to differ: each column is appended without looking the others up.
            auto& fields = r.get_ref<Json::object_t&>();
            fields.reserve(m_names.size());
            for (size_t c = 0; c < m_names.size(); ++c) fields.emplace_back(m_names[c], column(int(c)));
        } else {
            for (size_t c = 0; c < m_names.size(); ++c) r[m_names[c]] = column(int(c));
        }
        return r;
    }

    Json column(int c) const { return columnOf(m_stmt, c); }

    // Text is copied by its byte count, so embedded NUL bytes survive. SQL NULL falls to the
    // default branch and gives a null Json.
    static Json columnOf(sqlite3_stmt* stmt, int c) {
        switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                return Json(qint64(sqlite3_column_int64(stmt, c)));
            case SQLITE_FLOAT:
                return Json(sqlite3_column_double(stmt, c));
            case SQLITE_TEXT: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                return Json(std::string(t, size_t(sqlite3_column_bytes(stmt, c))));
            }
            case SQLITE_BLOB: {
                const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                // A zero-length blob may come back as a null pointer, so an empty buffer stands in
                // for it.
                return Json(std::string(b ? b : "", size_t(sqlite3_column_bytes(stmt, c))));
            }
            default:
                return Json();
        }
    }

private:
    // Booleans are bound as 0 or 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which matters
    // because the dumped string in the last branch is destroyed when its block ends.
    void bindOne(int i, const Json& p) {
        int rc = SQLITE_OK;
        if (p.is_null())
            rc = sqlite3_bind_null(m_stmt, i);
        else if (p.is_boolean())
            rc = sqlite3_bind_int(m_stmt, i, p.get<bool>() ? 1 : 0);
        else if (p.is_number_integer())
            rc = sqlite3_bind_int64(m_stmt, i, p.get<qint64>());
        else if (p.is_number_unsigned())
            rc = sqlite3_bind_int64(m_stmt, i, qint64(p.get<quint64>()));
        else if (p.is_number_float())
            rc = sqlite3_bind_double(m_stmt, i, p.get<double>());
        else if (p.is_string()) {
            const auto& s = p.get_ref<const std::string&>();
            rc = sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
        } else {
            // Lists and maps are kept as their JSON text.
            const std::string s = p.dump(-1, ' ', false, Json::error_handler_t::replace);
            rc = sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) m_db.fail("bind", rc);
    }

    // The columns are named after the first step, which prepares the statement anew when the schema
    // changed since it was cached.
    void nameColumns() {
        const int n = sqlite3_column_count(m_stmt);
        m_names.clear();
        m_names.reserve(size_t(n));
        for (int c = 0; c < n; ++c) m_names.emplace_back(sqlite3_column_name(m_stmt, c));
        // Sorting a copy puts equal names next to each other, so one adjacent_find pass detects
        // duplicates without changing the column order.
        std::vector<std::string> sorted = m_names;
        std::sort(sorted.begin(), sorted.end());
        m_unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
        m_named = true;
    }

    Db& m_db;
    Prepared* m_cached = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<std::string> m_names;
    bool m_named = false;
    bool m_unique = false;
};

// The SQL bytes are the key. Each hand-out stamps lastUse from the ever-growing m_uses counter,
// and eviction orders entries by that stamp.
Db::Prepared* Db::acquire(const QByteArray& sql) {
    const std::string key(sql.constData(), size_t(sql.size()));
    const auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        Prepared& p = *found->second;
        if (p.inUse) return nullptr;
        p.inUse = true;
        p.lastUse = ++m_uses;
        return &p;
    }
    auto p = std::make_unique<Prepared>();
    const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &p->stmt, nullptr);
    // On a prepare failure nothing enters the cache, and fail() throws.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(p->stmt);
        fail("prepare", rc);
    }
    // Only idle entries may be evicted. If all 128 are in use, none is removed and the cache grows
    // past the limit.
    if (m_cache.size() >= kCachedStatements) {
        auto oldest = m_cache.end();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (!it->second->inUse && (oldest == m_cache.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        if (oldest != m_cache.end()) {
            sqlite3_finalize(oldest->second->stmt);
            m_cache.erase(oldest);
        }
    }
    p->inUse = true;
    p->lastUse = ++m_uses;
    // The pointer stays valid while the map rehashes, because the Prepared object lives on the
    // heap behind its unique_ptr.
    Prepared* out = p.get();
    m_cache.emplace(key, std::move(p));
    return out;
}

// Must run before the handle is closed, so that no statement outlives its connection.
void Db::forgetStatements() {
    for (auto& [sql, p] : m_cache) sqlite3_finalize(p->stmt);
    m_cache.clear();
}

Db::~Db() { close(); }

void Db::open(const QString& path, bool create) {
    // Reopening first drops the old connection's statements and kept answers.
    close();
    // NOMUTEX turns off SQLite's own locking of this connection. That relies on the
    // one-thread-at-a-time use described for Db.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &m_db, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails. The message is read from that
    // handle before it is closed.
    if (rc != SQLITE_OK) {
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DbError("open: " + msg, rc);
    }
    // With extended result codes on, DbError::code carries the detailed code, not just the primary
    // one.
    sqlite3_extended_result_codes(m_db, 1);
    // A plan never depends on the values bound: otherwise a statement with a bound LIKE pattern is
    // compiled again on every new binding, and the statement cache saves nothing for searches.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
}

void Db::close() {
    forgetStatements();
    m_kept.clear();
    // {-1, -1} never matches a real stamp, so the first kept() call after reopening starts from an
    // empty store.
    m_keptStamp = {-1, -1};
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Db::fail(const char* where, int rc) const {
    std::string msg = std::string(where) + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    throw DbError(msg, rc);
}

// sqlite3_exec runs every statement in the text, one after another. Its error text is allocated by
// SQLite, which is why it is released with sqlite3_free.
void Db::exec(const QString& sql) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    char* err = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError("exec: " + msg, rc);
    }
}

// Rows are stepped through and discarded. The count returned is sqlite3_changes64, which reports
// the most recently completed INSERT, UPDATE or DELETE.
qint64 Db::run(const QString& sql, const Json& params) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    Statement st(*this, sql);
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes64(m_db);
}

Json Db::query(const QString& sql, const Json& params) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    Statement st(*this, sql);
    st.bind(params);
    Json rows = Json::array();
    while (st.step()) rows.push_back(st.row());
    return rows;
}

// Stops after the first row. The Statement destructor resets the statement, so no read transaction
// is left open.
Json Db::queryOne(const QString& sql, const Json& params) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    Statement st(*this, sql);
    st.bind(params);
    return st.step() ? st.row() : Json();
}

Json Db::scalar(const QString& sql, const Json& params) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    Statement st(*this, sql);
    st.bind(params);
    return st.step() ? st.column(0) : Json();
}

std::pair<std::int64_t, std::int64_t> Db::dataStamp() {
    return {sqlite3_total_changes64(m_db), asInt(scalar(QStringLiteral("PRAGMA data_version")))};
}

Json Db::queryOneKept(const QString& sql, const Json& params) {
    return kept(sql, params, [&] { return queryOne(sql, params); });
}

// The stored answer is keyed by key, a 0x1F separator, then the dumped params. Example: key
// "SELECT count(*) FROM sales" with params [] becomes "SELECT count(*) FROM sales\x1f[]". Any
// change in the stamp empties the whole store before the lookup.
Json Db::kept(const QString& key, const Json& params, const std::function<Json()>& work) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    if (inTransaction()) return work();
    const auto stamp = dataStamp();
    if (stamp != m_keptStamp) {
        m_kept.clear();
        m_keptStamp = stamp;
    }
    std::string whole = key.toStdString();
    whole += '\x1f';
    whole += params.dump();
    if (const auto it = m_kept.find(whole); it != m_kept.end()) return it->second;
    Json answer = work();
    // A handful of lists are paged at a time; past that the oldest answers are simply read again.
    if (m_kept.size() >= 64) m_kept.clear();
    m_kept.emplace(std::move(whole), answer);
    return answer;
}

void Db::each(const QString& sql, const Json& params, const std::function<void(const Row&)>& fn) {
    if (!m_db) throw DbError("database is not open", SQLITE_MISUSE);
    Statement st(*this, sql);
    st.bind(params);
    // Row only wraps the statement handle, so its values are valid only inside fn, for the current
    // step.
    const Row row(st.handle());
    while (st.step()) fn(row);
}

Json Db::Row::value(int c) const { return Statement::columnOf(m_stmt, c); }

bool Db::Row::isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }

// Non-text columns are converted through value() and textOf. Text columns are decoded from their
// bytes directly.
QString Db::Row::text(int c) const {
    if (sqlite3_column_type(m_stmt, c) != SQLITE_TEXT) return textOf(value(c));
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, c));
}

std::optional<std::string_view> Db::Row::textBytes(int c) const {
    if (sqlite3_column_type(m_stmt, c) != SQLITE_TEXT) return std::nullopt;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    return std::string_view(t ? t : "", size_t(sqlite3_column_bytes(m_stmt, c)));
}

// SQL NULL reads as 0. Text and blob columns go through asDouble.
double Db::Row::number(int c) const {
    switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_INTEGER:
            return double(sqlite3_column_int64(m_stmt, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, c);
        case SQLITE_NULL:
            return 0;
        default:
            return asDouble(value(c));
    }
}

// Gives 0 when no connection is open, instead of calling SQLite with a null handle.
qint64 Db::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int Db::userVersion() { return int(scalar(QStringLiteral("PRAGMA user_version")).get<qint64>()); }

void Db::setUserVersion(int v) { exec(QStringLiteral("PRAGMA user_version = %1").arg(v)); }

// SQLite leaves autocommit mode while a transaction is open, so autocommit being off means one is
// running.
bool Db::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

void Db::rollbackQuietly() {
    // The rollback result is ignored, so the exception that transaction() rethrows is the one the
    // caller sees.
    if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace kasro
