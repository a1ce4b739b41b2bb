/*
 * Implements the store frame. Txn builds INSERT, UPDATE and DELETE statements from maps of
 * columns. RepoFrame picks the database, keeps the write-gate and change hooks behind one mutex,
 * and supplies ids, document numbers, date texts, paged and summed queries, LIKE patterns,
 * settings and the store's errors. Table and column names enter SQL text only after _ident passes
 * them, while values travel as bound parameters. A write asks writeBlock on the worker, runs its
 * body in one transaction, then calls notifyChanged, which raises the counter and queues the
 * change hook onto the UI thread.
 */
#include "data/repo.h"

#include <QCoreApplication>
#include <QDate>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStringList>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/days.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/sync_tables.h"

namespace kasro {

namespace {

// The hooks are replaced once at start-up on the UI thread and asked from the worker.
QMutex& hookMutex() {
    // Function-local statics are built on first use, so the mutex and hooks exist whichever thread
    // asks first.
    static QMutex m;
    return m;
}
RepoFrame::WriteBlock& writeBlockHook() {
    static RepoFrame::WriteBlock hook;
    return hook;
}
std::function<void()>& onChangeHook() {
    static std::function<void()> hook;
    return hook;
}
// Counts committed changes since start; atomic because it is raised on the worker and read from
// any thread.
std::atomic<qint64> s_changes{0};

// Each key goes into names as a checked column name and its value into params in the same order,
// so the n-th placeholder binds the n-th column; the answer is the names joined with commas.
QString fullColumns(const Json& values, QStringList& names, Json& params) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << RepoFrame::_ident(toQString(it.key()));
        params.push_back(it.value());
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

// ---------------------------------------------------------------- Txn

QString Txn::insert(const QString& table, const Json& values) {
    if (!values.is_object()) throw RepoFrame::_bad(QStringLiteral("Nothing to save"));
    const auto given = values.find("uid");
    // A uid given as a number is kept as its text; a missing or empty one makes a new uid.
    QString uid = given != values.end() ? textOf(*given) : QString();
    if (uid.isEmpty()) uid = RepoFrame::newUid();
    // The uid is set on a copy, so the caller's map stays unchanged.
    Json row = values;
    row["uid"] = uid;
    QStringList names;
    Json params = Json::array();
    const QString columns = fullColumns(row, names, params);
    QStringList marks;
    // One placeholder per column: {uid, name, price} gives "?, ?, ?".
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(RepoFrame::_ident(table), columns, marks.join(QStringLiteral(", "))),
           params);
    return uid;
}

void Txn::update(const QString& table, const QString& uid, const Json& values) {
    // A non-map or empty map returns early, since a SET with no columns would not be valid SQL.
    if (!values.is_object() || values.empty()) return;
    QStringList sets;
    Json params = Json::array();
    for (auto it = values.begin(); it != values.end(); ++it) {
        sets << RepoFrame::_ident(toQString(it.key())) + QStringLiteral(" = ?");
        params.push_back(it.value());
    }
    // The uid goes last because the WHERE placeholder comes after every SET one.
    params.push_back(uid);
    db.run(
        QStringLiteral("UPDATE %1 SET %2 WHERE uid = ?").arg(RepoFrame::_ident(table), sets.join(QStringLiteral(", "))),
        params);
}

qint64 Txn::remove(const QString& table, const QString& uid) {
    return db.run(QStringLiteral("DELETE FROM %1 WHERE uid = ?").arg(RepoFrame::_ident(table)), Json::array({uid}));
}

qint64 Txn::removeWhere(const QString& table, const QString& column, const Json& value) {
    return db.run(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(RepoFrame::_ident(table), RepoFrame::_ident(column)),
        Json::array({value}));
}

std::optional<qint64> Txn::nextNo(const QString& table) {
    // While the service numbers documents, new ones wait for its number.
    if (RepoFrame::serviceNumbers && RepoFrame::serviceNumbers()) return std::nullopt;
    // One past the largest number, and 1 for an empty table through IFNULL: a largest of 41 gives
    // 42.
    const Json n =
        db.scalar(QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 AS n FROM %1").arg(RepoFrame::_ident(table)));
    return asInt(n);
}

// ---------------------------------------------------------------- the database

std::function<bool()> RepoFrame::serviceNumbers;

namespace {
std::atomic<AppDb*> s_db{nullptr};  // set by tests before any job runs; read on any thread
}  // namespace

AppDb& RepoFrame::db() {
    AppDb* set = s_db.load();
    return set ? *set : AppDb::instance();
}

void RepoFrame::useDb(AppDb* db) {
    s_db = db;
    // Dropping the cache keeps figures read from the previous database from being answered for the
    // new one.
    Books::resetCache();
}

// ---------------------------------------------------------------- hooks

void RepoFrame::setWriteBlock(WriteBlock hook) {
    QMutexLocker lock(&hookMutex());
    writeBlockHook() = std::move(hook);
}

std::optional<QString> RepoFrame::writeBlock() {
    WriteBlock hook;
    {
        QMutexLocker lock(&hookMutex());
        // The hook is copied under the lock and called after it is released, so a slow hook never
        // holds the mutex, and a hook calling setWriteBlock cannot deadlock.
        hook = writeBlockHook();
    }
    if (!hook) return std::nullopt;
    return hook();
}

void RepoFrame::setOnChange(std::function<void()> hook) {
    QMutexLocker lock(&hookMutex());
    onChangeHook() = std::move(hook);
}

qint64 RepoFrame::changeCounter() { return s_changes.load(); }

void RepoFrame::notifyChanged() {
    // The counter is raised before delivery, so any thread sees the change before the queued hook
    // runs.
    ++s_changes;
    auto deliver = [] {
        std::function<void()> hook;
        {
            QMutexLocker lock(&hookMutex());
            hook = onChangeHook();
        }
        if (hook) hook();
    };
    // Listeners are UI objects: the hook always runs on the UI thread, after the commit.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
    else
        deliver();
}

// ---------------------------------------------------------------- ids, numbers, dates

QString RepoFrame::newUid() {
    QString out;
    out.reserve(16);
    // Eight random bytes from the system generator, each written as two lowercase hex digits, make
    // 16 characters; a byte of 10 becomes "0a".
    for (int i = 0; i < 8; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

QString RepoFrame::docNo(const QString& prefix, const Json& no) {
    qint64 n = 0;
    if (no.is_number()) {
        // A float such as 12.7 gives 12.
        n = asInt(no);  // the whole part
    } else if (!no.is_null()) {
        bool ok = false;
        // " 42 " gives 42; "4.5" fails toLongLong and becomes 0.
        n = textOf(no).trimmed().toLongLong(&ok);
        if (!ok) n = 0;
    }
    // docNo("INV", 7) gives "INV-00007"; 123456 gives "INV-123456" since 5 is only the least
    // width. Zero, negative, null or unreadable numbers give "INV-new".
    if (n < 1) return prefix + QStringLiteral("-new");
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString RepoFrame::toDb() {
    const QDateTime now = Clock::now();
    const QDate d = now.date();
    const QTime t = now.time();
    // Year, then month, day, hour, minute and second each padded to two digits, as "YYYY-MM-DD
    // HH:MM:SS" from Clock's time.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(_pad(d.month()), _pad(d.day()), _pad(t.hour()), _pad(t.minute()), _pad(t.second()));
}

// The first ten characters are the day part of toDb.
QString RepoFrame::todayKey() { return toDb().left(10); }

bool RepoFrame::isDayKey(const QString& text) { return Days::isKey(text); }

std::optional<QString> RepoFrame::normDate(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    // The time part of the current toDb text (from index 11) is handed to Days::normalise with the
    // value's text.
    return Days::normalise(textOf(value), toDb().mid(11));
}

std::vector<QString> RepoFrame::range(const Json& from, const Json& to) {
    const QString f = from.is_string() ? textOf(from) : QString();
    const QString t = to.is_string() ? textOf(to) : QString();
    // A missing or malformed bound falls back to a wide bound; a valid `to` is moved one day on.
    return {isDayKey(f) ? f : QStringLiteral("0000-00-00"), isDayKey(t) ? addDays(t, 1) : QStringLiteral("9999-12-31")};
}

QString RepoFrame::addDays(const QString& day, qint64 n) { return Days::addDays(day, n); }

double RepoFrame::round2(double x) { return kasro::round2(x); }

double RepoFrame::_n(const Json& value) { return asDouble(value); }

double RepoFrame::_amount(double x, const QString& message) {
    // 2e9 is refused; exactly -1e9 passes.
    if (!(std::fabs(x) <= kMaxAmount)) throw _bad(message);  // NaN fails the test too
    return x;
}

QString RepoFrame::_clip(const QString& text, qsizetype n) { return text.size() <= n ? text : text.left(n); }

QString RepoFrame::_pad(qint64 n) { return Days::pad2(n); }

QString RepoFrame::_ident(const QString& name) {
    // Asked for every column of every write: a plain walk over the letters, no pattern matcher.
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    // The first character must be a letter or underscore, the rest letters, digits or underscores:
    // "sale_items" passes, "2x" and "a b" throw.
    bool plain = !name.isEmpty() && letter(name.front().unicode());
    for (qsizetype i = 1; plain && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        plain = letter(c) || (c >= u'0' && c <= u'9');
    }
    if (!plain) throw DbError("not a plain table or column name: " + name.toStdString(), 1);
    return name;
}

// ---------------------------------------------------------------- paged lists

qint64 RepoFrame::_cap(std::optional<qint64> limit, qint64 defaultLimit) {
    // No limit takes the default; 0 becomes 1 and 100000 becomes 50000.
    return std::clamp<qint64>(limit.value_or(defaultLimit), 1, 50000);
}

// A negative offset reads as 0.
qint64 RepoFrame::_skip(std::optional<qint64> offset) { return std::max<qint64>(offset.value_or(0), 0); }

RepoFrame::Page RepoFrame::_page(Db& db, const QString& sql, const Json& args, bool count, qint64 defaultLimit,
                                 std::optional<qint64> limit, std::optional<qint64> offset, const Sums& sums) {
    Page page;
    page.rows =
        db.query(sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(_cap(limit, defaultLimit)).arg(_skip(offset)), args);
    // Without count, total is only the number of rows on this page, not of the whole list.
    if (!count) {
        page.total = qint64(page.rows.size());
        return page;
    }
    // The count and sums wrap the same statement as a subquery with the same args, so they cover
    // exactly the filtered rows; IFNULL makes a sum over no rows 0.
    QStringList columns{QStringLiteral("COUNT(*) AS n")};
    for (const auto& [name, expression] : sums)
        columns << QStringLiteral("IFNULL(%1, 0) AS %2").arg(expression, _ident(name));
    const Json whole =
        db.queryOneKept(QStringLiteral("SELECT %1 FROM (%2) z").arg(columns.join(QStringLiteral(", ")), sql), args);
    page.total = asInt(Json(std::trunc(_n(whole.value("n", Json())))));
    for (const auto& [name, expression] : sums) {
        const std::string key = toStd(name);
        page.sums[key] = round2(_n(whole.value(key, Json())));
    }
    return page;
}

RepoFrame::Page RepoFrame::_pageOrdered(Db& db, const QString& sql, const QString& orderBy, const Json& args,
                                        bool count, qint64 defaultLimit, std::optional<qint64> limit,
                                        std::optional<qint64> offset, const Sums& sums) {
    // The page is read with count false so only _whole counts, on the statement without ORDER BY.
    Page page = _page(db, QStringLiteral("SELECT * FROM (%1) ORDER BY %2").arg(sql, orderBy), args, false, defaultLimit,
                      limit, offset);
    if (!count) return page;
    Page whole = _whole(db, sql, args, sums);
    page.total = whole.total;
    page.sums = std::move(whole.sums);
    return page;
}

RepoFrame::Page RepoFrame::_whole(Db& db, const QString& sql, const Json& args, const Sums& sums) {
    QStringList columns{QStringLiteral("COUNT(*) AS n")};
    for (const auto& [name, expression] : sums)
        columns << QStringLiteral("IFNULL(%1, 0) AS %2").arg(expression, _ident(name));
    const Json whole =
        db.queryOneKept(QStringLiteral("SELECT %1 FROM (%2) z").arg(columns.join(QStringLiteral(", ")), sql), args);
    Page page;
    page.total = asInt(whole.value("n", Json()));
    for (const auto& [name, expression] : sums) page.sums[toStd(name)] = round2(_n(whole.value(toStd(name), Json())));
    return page;
}

Json RepoFrame::_paged(const Json& rows, qint64 total, const Json& sum) {
    Json out = Json::object();
    out["rows"] = rows;
    out["total"] = total;
    // "sum" is added only when there are sums, so a list without them answers rows and total
    // alone.
    if (sum.is_object() && !sum.empty()) out["sum"] = sum;
    return out;
}

Json RepoFrame::_rowsOf(const Json& answer) {
    // A non-map answer gives an empty list, and asList drops any row that is not a map.
    return asList(answer.is_object() ? answer.value("rows", Json()) : Json());
}

Json RepoFrame::_row(const Json& record) {
    Json out = asMap(record);
    // The "dirty" key is removed from the copy.
    out.erase("dirty");
    return out;
}

// ---------------------------------------------------------------- search patterns

QString RepoFrame::_contains(const QString& text) {
    qsizetype keep = std::min(text.size(), kSearchLength);
    // Only the first kSearchLength characters are sought; when the cut would end on a high
    // surrogate, one character fewer is kept so no half pair remains.
    if (keep > 0 && keep < text.size() && text[keep - 1].isHighSurrogate()) --keep;  // never half a character
    QString escaped = text.left(keep);
    // Backslashes are escaped first; otherwise the backslashes added before % and _ would be
    // doubled too.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    // "50%" gives "%50\%%".
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString RepoFrame::_likeAny(std::initializer_list<const char*> columns, const QString& like, Json& args) {
    QString sql;
    for (const char* column : columns) {
        if (!sql.isEmpty()) sql += QStringLiteral(" OR ");
        sql += QLatin1String(column) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        args.push_back(like);
    }
    return sql;
}

// ---------------------------------------------------------------- settings and shop

Json RepoFrame::getSettings(Db& db) {
    Json out = Json::object();
    for (const Json& row : db.query(QStringLiteral("SELECT key, value FROM settings")))
        out[toStd(textOf(row["key"]))] = textOf(row["value"]);
    return out;
}

void RepoFrame::saveSettings(Db& db, const Json& map) {
    if (!map.is_object() || map.empty()) return;
    auto writeAll = [&] {
        for (auto it = map.begin(); it != map.end(); ++it)
            db.run(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                   Json::array({it.key(), textOf(it.value())}));
    };
    // One batch: every pair is kept, or none.
    if (db.inTransaction())
        writeAll();
    else
        db.transaction(writeAll);
}

Json RepoFrame::shopInfo(Db& db) {
    const Json s = getSettings(db);
    auto text = [&](const char* key) { return textOf(s.value(key, Json())); };
    const QString currency = text("currency");
    Json out = Json::object();
    out["name"] = text("shop_name");
    out["address"] = text("address");
    out["phone"] = text("phone");
    // An empty currency setting answers "Rs".
    out["currency"] = currency.isEmpty() ? QStringLiteral("Rs") : currency;
    out["receipt_note"] = text("receipt_note");
    return out;
}

double RepoFrame::reorderDefault(Db& db) {
    const Json row = db.queryOne(QStringLiteral("SELECT value FROM settings WHERE key = 'reorder_default'"));
    // No row, an unreadable text or a non-finite value gives 10; a negative value gives 0.
    if (row.is_null()) return 10;
    const Json v = row["value"];
    double value = 0;
    if (v.is_number()) {
        value = v.get<double>();
    } else {
        bool ok = false;
        value = textOf(v).trimmed().toDouble(&ok);
        if (!ok) return 10;
    }
    if (!std::isfinite(value)) return 10;
    return value < 0 ? 0 : value;
}

double RepoFrame::_taxPercent(Db& db) {
    const Json row = db.queryOne(QStringLiteral("SELECT value FROM settings WHERE key = 'tax_percent'"));
    return row.is_null() ? 0 : _n(row["value"]);
}

// ---------------------------------------------------------------- counts, hidden rows

Json RepoFrame::counts(Db& db) {
    Json out = Json::object();
    for (const SyncTable& table : syncTables()) {
        const Json n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(_ident(table.name)));
        // A null count reads as 0.
        out[toStd(table.name)] = n.is_null() ? 0 : asInt(n);
    }
    return out;
}

void RepoFrame::_hide(Txn& txn, const QString& table, const QString& uid) {
    // OR IGNORE skips a row that breaks a table constraint instead of failing the transaction.
    txn.db.run(QStringLiteral("INSERT OR IGNORE INTO catalog_hidden(tbl, uid) VALUES (?, ?)"),
               Json::array({table, uid}));
}

// ---------------------------------------------------------------- errors

ApiException RepoFrame::_bad(const QString& message) { return {message, QStringLiteral("bad_request"), 400}; }
ApiException RepoFrame::_notFound(const QString& message) { return {message, QStringLiteral("not_found"), 404}; }
ApiException RepoFrame::_conflict(const QString& message) { return {message, QStringLiteral("conflict"), 409}; }
// A 403 with NO_PERMISSION; `action` completes the sentence, as in "give discounts".
ApiException RepoFrame::_noRight(const QString& action) {
    return {QStringLiteral("The shop owner has not let you ") + action +
                QStringLiteral(". Ask them to turn it on under Roles & permissions."),
            QStringLiteral("NO_PERMISSION"), 403};
}

}  // namespace kasro
