// A small wrapper over the sqlite3 C API: prepared statements bound from Json, rows as Json objects.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kasro {

// An SQLite failure; the worker turns it into the store's database error for callers.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
    int code;  // the SQLite result code
};

// One connection, used by one thread at a time (the database worker). Its statements are prepared
// once per SQL text and kept while the connection is open; that cache belongs to the connection and,
// like it, is never touched by two threads at once.
class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (creating when asked) the file; ":memory:" gives a private in-memory database.
    void open(const QString& path, bool create = true);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters (DDL, PRAGMA).
    void exec(const QString& sql);
    // Runs one statement with positional (?) parameters; answers the number of changed rows.
    qint64 run(const QString& sql, const Json& params = Json::array());
    // Runs one statement and answers its rows, each a Json object in the column order of the query.
    Json query(const QString& sql, const Json& params = Json::array());
    // The first row, or null when there is none.
    Json queryOne(const QString& sql, const Json& params = Json::array());
    // The first column of the first row, or null.
    Json scalar(const QString& sql, const Json& params = Json::array());
    // queryOne for a whole-list count or sum that only the stored rows decide: the answer is kept and
    // given again until the data changes (a write on this connection or a commit on another), so paging
    // through a long list counts it once. Inside a transaction it is read afresh and not kept: that
    // write may still roll back.
    Json queryOneKept(const QString& sql, const Json& params = Json::array());
    // The same keeping for an answer worked out from several reads: `work` runs only when nothing is
    // kept under `key` and `params` since the data last changed. `work` must read only stored rows.
    Json kept(const QString& key, const Json& params, const std::function<Json()>& work);
    qint64 lastInsertRowId() const;

    // One row of each(), read by column position without building a record.
    class Row {
    public:
        Json value(int c) const;  // as query() gives it
        bool isNull(int c) const;
        // The value's text as the lenient readers see it (textOf); text columns skip the detour.
        QString text(int c) const;
        // The value as a lenient number (asDouble); numeric columns skip the detour.
        double number(int c) const;
        // The bytes of a text column, valid until the next row; nullopt when the column holds no text.
        std::optional<std::string_view> textBytes(int c) const;

    private:
        friend class Db;
        explicit Row(sqlite3_stmt* stmt) : m_stmt(stmt) {}
        sqlite3_stmt* m_stmt;
    };
    // Runs one statement and hands each row to fn, for reads too large to hold as records.
    void each(const QString& sql, const Json& params, const std::function<void(const Row&)>& fn);

    int userVersion();
    void setUserVersion(int v);

    // Runs fn inside BEGIN IMMEDIATE .. COMMIT; any exception rolls back and is passed on.
    template <class F>
    auto transaction(F&& fn) -> decltype(fn()) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                exec(QStringLiteral("COMMIT"));
            } else {
                auto result = fn();
                exec(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }
    bool inTransaction() const;

    // How many prepared statements the connection keeps; the least recently used one goes first.
    static constexpr size_t kCachedStatements = 128;
    size_t cachedStatements() const { return m_cache.size(); }

private:
    class Statement;
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
        std::uint64_t lastUse = 0;
    };
    // A prepared statement of this text that no one is running, made or taken from the cache and
    // marked in use; nullptr when the cached one is running already (the caller prepares its own).
    Prepared* acquire(const QByteArray& sql);
    void forgetStatements();
    void rollbackQuietly();
    [[noreturn]] void fail(const char* where, int rc) const;

    // What the data looked like when the kept answers were read: this connection's changed rows and
    // the file's version as other connections' commits move it.
    std::pair<std::int64_t, std::int64_t> dataStamp();

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> m_cache;
    std::uint64_t m_uses = 0;
    std::pair<std::int64_t, std::int64_t> m_keptStamp{-1, -1};
    std::unordered_map<std::string, Json> m_kept;
};

}  // namespace kasro
