// One prepared statement run by hand on the shop's connection: the bare SQL the store is measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "data/db.h"

namespace kasro::test {

// Prepares sql once on the connection's raw handle and throws runtime_error with SQLite's message
// if that fails. The statement is finalized when the Bare goes away.
class Bare {
public:
    Bare(Db& db, const QString& sql) : m_db(db.handle()) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    ~Bare() { sqlite3_finalize(m_stmt); }
    Bare& bind(int i, const QString& v) {
        const QByteArray a = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since a is freed on return.
        sqlite3_bind_text(m_stmt, i, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Bare& bind(int i, double v) {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    Bare& bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // Steps to the end reading every column; answers the rows.
    int run() {
        int rows = 0;
        int rc = 0;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
            ++rows;
        }
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rows;
    }
    // Answers the first column of the first row, or 0 when there is no row. Unlike run, it keeps
    // the bindings.
    qint64 first() {
        qint64 v = sqlite3_step(m_stmt) == SQLITE_ROW ? sqlite3_column_int64(m_stmt, 0) : 0;
        sqlite3_reset(m_stmt);
        return v;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace kasro::test
