#include "data/repo.h"

#include <QCoreApplication>
#include <QDate>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/records.h"
#include "sync/sync_service.h"
#include "sync/sync_tables.h"

namespace kasro {

namespace {

// The hooks are replaced once at start-up on the UI thread and asked from the worker.
QMutex& hookMutex() {
    static QMutex m;
    return m;
}
Repo::WriteBlock& writeBlockHook() {
    static Repo::WriteBlock hook;
    return hook;
}
std::function<void()>& onChangeHook() {
    static std::function<void()> hook;
    return hook;
}
std::atomic<qint64> s_changes{0};

const QRegularExpression& dayRe() {
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re;
}

QString fullColumns(const Json& values, QStringList& names, Json& params) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << Repo::_ident(toQString(it.key()));
        params.push_back(it.value());
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

// ---------------------------------------------------------------- Txn

QString Txn::insert(const QString& table, const Json& values) {
    if (!values.is_object()) throw Repo::_bad(QStringLiteral("Nothing to save"));
    const auto given = values.find("uid");
    QString uid = given != values.end() ? textOf(*given) : QString();
    if (uid.isEmpty()) uid = Repo::newUid();
    Json row = values;
    row["uid"] = uid;
    QStringList names;
    Json params = Json::array();
    const QString columns = fullColumns(row, names, params);
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(Repo::_ident(table), columns, marks.join(QStringLiteral(", "))),
           params);
    return uid;
}

void Txn::update(const QString& table, const QString& uid, const Json& values) {
    if (!values.is_object() || values.empty()) return;
    QStringList sets;
    Json params = Json::array();
    for (auto it = values.begin(); it != values.end(); ++it) {
        sets << Repo::_ident(toQString(it.key())) + QStringLiteral(" = ?");
        params.push_back(it.value());
    }
    params.push_back(uid);
    db.run(QStringLiteral("UPDATE %1 SET %2 WHERE uid = ?").arg(Repo::_ident(table), sets.join(QStringLiteral(", "))),
           params);
}

qint64 Txn::remove(const QString& table, const QString& uid) {
    return db.run(QStringLiteral("DELETE FROM %1 WHERE uid = ?").arg(Repo::_ident(table)), Json::array({uid}));
}

qint64 Txn::removeWhere(const QString& table, const QString& column, const Json& value) {
    return db.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(Repo::_ident(table), Repo::_ident(column)),
                  Json::array({value}));
}

std::optional<qint64> Txn::nextNo(const QString& table) {
    // While the service numbers documents, new ones wait for its number.
    if (SyncService::serviceNumbering.load()) return std::nullopt;
    const Json n = db.scalar(QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 AS n FROM %1").arg(Repo::_ident(table)));
    return asInt(n);
}

// ---------------------------------------------------------------- database and async face

Repo& Repo::instance() {
    static Repo* repo = new Repo;  // lives for the process
    return *repo;
}

AppDb& Repo::db() { return m_db ? *m_db : AppDb::instance(); }

void Repo::useDb(AppDb* db) {
    m_db = db;
    Books::resetCache();
}

// The faces hand back the worker's task itself rather than awaiting it in a coroutine of their own:
// fewer frames, and no captured value lives in a co_await temporary.
QCoro::Task<Json> Repo::getSettings() {
    return call([](Db& c) { return getSettings(c); });
}

QCoro::Task<> Repo::saveSettings(Json map) {
    return call([map = std::move(map)](Db& c) { saveSettings(c, map); });
}

QCoro::Task<Json> Repo::shopInfo() {
    return call([](Db& c) { return shopInfo(c); });
}

QCoro::Task<Json> Repo::moneyAccounts() {
    return call([](Db& c) { return moneyAccounts(c); });
}

QCoro::Task<Json> Repo::counts() {
    return call([](Db& c) { return counts(c); });
}

// ---------------------------------------------------------------- hooks

void Repo::setWriteBlock(WriteBlock hook) {
    QMutexLocker lock(&hookMutex());
    writeBlockHook() = std::move(hook);
}

std::optional<QString> Repo::writeBlock() {
    WriteBlock hook;
    {
        QMutexLocker lock(&hookMutex());
        hook = writeBlockHook();
    }
    if (!hook) return std::nullopt;
    return hook();
}

void Repo::setOnChange(std::function<void()> hook) {
    QMutexLocker lock(&hookMutex());
    onChangeHook() = std::move(hook);
}

qint64 Repo::changeCounter() { return s_changes.load(); }

void Repo::notifyChanged() {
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

QString Repo::newUid() {
    QString out;
    out.reserve(16);
    for (int i = 0; i < 8; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

QString Repo::docNo(const QString& prefix, const Json& no) {
    qint64 n = 0;
    if (no.is_number()) {
        n = asInt(no);  // the whole part
    } else if (!no.is_null()) {
        bool ok = false;
        n = textOf(no).trimmed().toLongLong(&ok);
        if (!ok) n = 0;
    }
    if (n < 1) return prefix + QStringLiteral("-new");
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString Repo::toDb() {
    const QDateTime now = Clock::now();
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(_pad(d.month()), _pad(d.day()), _pad(t.hour()), _pad(t.minute()), _pad(t.second()));
}

QString Repo::todayKey() { return toDb().left(10); }

bool Repo::isDayKey(const QString& text) { return dayRe().match(text).hasMatch(); }

std::optional<QString> Repo::normDate(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    QString s = textOf(value).trimmed();
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    if (t >= 0) s[t] = QLatin1Char(' ');
    static const QRegularExpression minutes(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
    static const QRegularExpression seconds(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    if (isDayKey(s)) return s + QLatin1Char(' ') + toDb().mid(11);
    if (minutes.match(s).hasMatch()) return s + QStringLiteral(":00");
    if (seconds.match(s).hasMatch()) return s.left(19);
    return std::nullopt;
}

std::vector<QString> Repo::range(const Json& from, const Json& to) {
    const QString f = from.is_string() ? textOf(from) : QString();
    const QString t = to.is_string() ? textOf(to) : QString();
    return {isDayKey(f) ? f : QStringLiteral("0000-00-00"), isDayKey(t) ? addDays(t, 1) : QStringLiteral("9999-12-31")};
}

QString Repo::addDays(const QString& day, qint64 n) {
    // Month and day roll over like a calendar does (month 13 is next January, day 0 the last of the
    // month before); QDate alone would refuse such values.
    const qint64 y = day.mid(0, 4).toLongLong();
    const qint64 m = day.mid(5, 2).toLongLong();
    const qint64 d = day.mid(8, 2).toLongLong();
    const qint64 m0 = m - 1;
    const qint64 yy = y + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    const qint64 mm = m0 - (yy - y) * 12 + 1;
    const QDate first(int(yy), int(mm), 1);
    if (!first.isValid()) return day;
    const QDate result = QDate::fromJulianDay(first.toJulianDay() + (d - 1) + n);
    if (!result.isValid()) return day;
    return QStringLiteral("%1-%2-%3")
        .arg(result.year(), 4, 10, QLatin1Char('0'))
        .arg(_pad(result.month()), _pad(result.day()));
}

double Repo::round2(double x) { return kasro::round2(x); }

double Repo::_n(const Json& value) { return asDouble(value); }

QString Repo::_clip(const QString& text, qsizetype n) { return text.size() <= n ? text : text.left(n); }

QString Repo::_pad(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString Repo::_ident(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch()) throw DbError("not a plain table or column name: " + name.toStdString(), 1);
    return name;
}

// ---------------------------------------------------------------- paged lists

qint64 Repo::_cap(std::optional<qint64> limit, qint64 defaultLimit) {
    return std::clamp<qint64>(limit.value_or(defaultLimit), 1, 50000);
}

qint64 Repo::_skip(std::optional<qint64> offset) { return std::max<qint64>(offset.value_or(0), 0); }

Repo::Page Repo::_page(Db& db, const QString& sql, const Json& args, bool count, qint64 defaultLimit,
                       std::optional<qint64> limit, std::optional<qint64> offset, const Sums& sums) {
    Page page;
    page.rows =
        db.query(sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(_cap(limit, defaultLimit)).arg(_skip(offset)), args);
    if (!count) {
        page.total = qint64(page.rows.size());
        return page;
    }
    QStringList columns{QStringLiteral("COUNT(*) AS n")};
    for (const auto& [name, expression] : sums)
        columns << QStringLiteral("IFNULL(%1, 0) AS %2").arg(expression, _ident(name));
    const Json whole =
        db.queryOne(QStringLiteral("SELECT %1 FROM (%2) z").arg(columns.join(QStringLiteral(", ")), sql), args);
    page.total = asInt(Json(std::trunc(_n(whole.value("n", Json())))));
    for (const auto& [name, expression] : sums) {
        const std::string key = toStd(name);
        page.sums[key] = round2(_n(whole.value(key, Json())));
    }
    return page;
}

Json Repo::_paged(const Json& rows, qint64 total, const Json& sum) {
    Json out = Json::object();
    out["rows"] = rows;
    out["total"] = total;
    if (sum.is_object() && !sum.empty()) out["sum"] = sum;
    return out;
}

Json Repo::_rowsOf(const Json& answer) { return asList(answer.is_object() ? answer.value("rows", Json()) : Json()); }

Json Repo::_row(const Json& record) {
    Json out = asMap(record);
    out.erase("dirty");
    return out;
}

// ---------------------------------------------------------------- settings and shop

Json Repo::getSettings(Db& db) {
    Json out = Json::object();
    for (const Json& row : db.query(QStringLiteral("SELECT key, value FROM settings")))
        out[toStd(textOf(row["key"]))] = textOf(row["value"]);
    return out;
}

void Repo::saveSettings(Db& db, const Json& map) {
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

Json Repo::shopInfo(Db& db) {
    const Json s = getSettings(db);
    auto text = [&](const char* key) { return textOf(s.value(key, Json())); };
    const QString currency = text("currency");
    Json out = Json::object();
    out["name"] = text("shop_name");
    out["address"] = text("address");
    out["phone"] = text("phone");
    out["currency"] = currency.isEmpty() ? QStringLiteral("Rs") : currency;
    out["receipt_note"] = text("receipt_note");
    return out;
}

double Repo::reorderDefault(Db& db) {
    const Json row = db.queryOne(QStringLiteral("SELECT value FROM settings WHERE key = 'reorder_default'"));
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

double Repo::_taxPercent(Db& db) {
    const Json row = db.queryOne(QStringLiteral("SELECT value FROM settings WHERE key = 'tax_percent'"));
    return row.is_null() ? 0 : _n(row["value"]);
}

// ---------------------------------------------------------------- money accounts, counts, hidden rows

Json Repo::moneyAccounts(Db& db) {
    Books::ensureChart(db);
    const Json rows = db.query(QStringLiteral(
        "SELECT id, code, name, money_kind FROM acc_accounts WHERE is_money = 1 AND status = 1 ORDER BY code"));
    QHash<QString, double> balances;
    for (const Json& a : Books::chart(db)) balances.insert(textOf(a["code"]), _n(a["balance"]));
    Json out = Json::array();
    for (const Json& r : rows) {
        const QString code = textOf(r["code"]);
        Json m = Json::object();
        m["id"] = r["id"];
        m["code"] = code;
        m["name"] = r["name"];
        m["kind"] = Books::moneyKind(code, textOf(r["money_kind"]));
        m["balance"] = balances.value(code, 0.0);
        out.push_back(std::move(m));
    }
    return out;
}

QString Repo::moneyAccount(Txn& txn, const Json& code) { return moneyAccount(txn.db, code); }

QString Repo::moneyAccount(Db& db, const Json& code) {
    const QString c = textOf(code).trimmed();
    if (c.isEmpty()) return {};  // no account chosen: the caller uses its default
    Books::ensureChart(db);
    const Json found =
        db.scalar(QStringLiteral("SELECT code FROM acc_accounts WHERE code = ? AND is_money = 1 AND status = 1"),
                  Json::array({c}));
    if (found.is_null()) throw _bad(QStringLiteral("Choose a cash, bank or wallet account from the chart of accounts"));
    return textOf(found);
}

Json Repo::counts(Db& db) {
    Json out = Json::object();
    for (const SyncTable& table : syncTables()) {
        const Json n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(_ident(table.name)));
        out[toStd(table.name)] = n.is_null() ? 0 : asInt(n);
    }
    return out;
}

void Repo::_hide(Txn& txn, const QString& table, const QString& uid) {
    txn.db.run(QStringLiteral("INSERT OR IGNORE INTO catalog_hidden(tbl, uid) VALUES (?, ?)"),
               Json::array({table, uid}));
}

// ---------------------------------------------------------------- errors

ApiException Repo::_bad(const QString& message) { return {message, QStringLiteral("bad_request"), 400}; }
ApiException Repo::_notFound(const QString& message) { return {message, QStringLiteral("not_found"), 404}; }
ApiException Repo::_conflict(const QString& message) { return {message, QStringLiteral("conflict"), 409}; }
ApiException Repo::_noRight(const QString& action) {
    return {QStringLiteral("The shop owner has not let you ") + action +
                QStringLiteral(". Ask them to turn it on under Roles & permissions."),
            QStringLiteral("NO_PERMISSION"), 403};
}

}  // namespace kasro
