// The pull of a sync pass: the service's changes page by page into the synchronised tables, the shop's
// profile, logo and low-stock default, and the service clock.
#include <exception>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/store.h"
#include "data/sync_tables.h"
#include "sync/sync_service.h"

namespace kasro {

namespace {

constexpr int kPullPages = 500;

bool rowDeleted(const Json& row) {
    const Json d = row.value("deleted", Json());
    return d == Json(true) || (d.is_number() && d.get<double>() == 1);
}

// The page's rows in one transaction with the change triggers silenced inside it, so a store write
// queued meanwhile runs before or after this job and is stamped as usual. Worker only.
void applyPullPage(Db& db, const Json& changes, qint64 clockOffset) {
    db.transaction([&] {
        SyncService::_setFlag(db, 1);
        for (const SyncTable& t : syncTables()) {
            const auto found = changes.find(toStd(t.name));
            if (found == changes.end() || found->is_null()) continue;
            if (!found->is_array()) throw SyncService::_badAnswer(changes);
            for (const Json& element : *found)
                SyncService::_applyRow(db, t, element.is_object() ? element : Json::object(), clockOffset);
        }
        SyncService::_setFlag(db, 0);
    });
}

}  // namespace

ApiException SyncService::_badAnswer(const Json& answer) {
    if (answer.is_null()) return ApiException::offline();
    ApiException e(QStringLiteral("The server had a problem. Please try again shortly."), QStringLiteral("bad_answer"),
                   502);
    e.answeredJson = true;
    return e;
}

qint64 SyncService::_settingNumber(const QString& key) {
    bool ok = false;
    const qint64 v = _setting(key).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void SyncService::_applyRow(Db& db, const SyncTable& table, const Json& row, qint64 clockOffset, bool force) {
    const QString uid = asStr(row.value("uid", Json()));
    if (uid.isEmpty()) return;
    const qint64 at = asInt(row.value("updated_at", Json()));
    const Json local =
        db.queryOne(QStringLiteral("SELECT dirty, updated_at FROM ") + table.name + QStringLiteral(" WHERE uid = ?"),
                    Json::array({uid}));

    if (rowDeleted(row)) {
        // The service's deletion wins even over unsent local changes.
        if (!local.is_null())
            db.run(QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE uid = ?"), Json::array({uid}));
        db.run(QStringLiteral("DELETE FROM sync_tombstones WHERE tbl = ? AND uid = ?"), Json::array({table.name, uid}));
        if (table.name == QLatin1String("medicines") || table.name == QLatin1String("categories"))
            db.run(QStringLiteral("INSERT OR IGNORE INTO catalog_hidden(tbl, uid) VALUES (?, ?)"),
                   Json::array({table.name, uid}));
        return;
    }

    if (!force && !local.is_null() && asInt(local["dirty"]) == 1) {
        qint64 mine = asInt(local["updated_at"]);
        if (mine > 1) mine += clockOffset;  // device time as service time
        if (at < mine) return;              // the newer local change stays and is pushed later
    }

    QStringList cols;
    Json args = Json::array();
    for (const QString& col : table.wireCols()) {
        const auto found = row.find(toStd(col));
        if (found == row.end()) continue;
        cols << col;
        args.push_back(found->is_boolean() ? Json(found->get<bool>() ? 1 : 0) : *found);
    }
    cols << QStringLiteral("updated_at") << QStringLiteral("dirty");
    args.push_back(at);
    args.push_back(0);
    if (!local.is_null()) {
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
        args.push_back(uid);
        db.run(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE uid = ?"),
               args);
        return;
    }
    cols.prepend(QStringLiteral("uid"));
    args.insert(args.begin(), Json(uid));
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    db.run(QStringLiteral("INSERT OR REPLACE INTO ") + table.name + QLatin1Char('(') + cols.join(QStringLiteral(", ")) +
               QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
           args);
}

QCoro::Task<> SyncService::_pull() {
    ApiClient& api = ApiClient::instance();
    qint64 since = _settingNumber(QStringLiteral("sync_cursor"));
    bool applied = false;
    std::exception_ptr failure;
    try {
        for (int page = 0; page < kPullPages; ++page) {
            _checkLive();
            const ApiClient::Query query{{QStringLiteral("since"), QString::number(since)},
                                         {QStringLiteral("limit"), QStringLiteral("2000")}};
            auto request = api.remoteGet(QStringLiteral("/sync/pull"), query);
            Json answer = co_await std::move(request);
            if (!answer.is_object() || !answer.contains("version")) throw _badAnswer(answer);
            _checkLive();

            // The page's rows leave the answer for the worker rather than being copied on this thread.
            Json changes;
            if (const auto found = answer.find("changes"); found != answer.end()) changes = std::move(*found);
            if (changes.is_object() && !changes.empty()) {
                auto apply = Repo::call([changes = std::move(changes), offset = m_clockOffset](Db& db) {
                    applyPullPage(db, changes, offset);
                });
                co_await std::move(apply);
                applied = true;
            }
            // Saved only after the page's rows are committed: an interrupted pull resumes at this page.
            const qint64 version = asInt(answer["version"]);
            auto save =
                Session::instance().saveSettings(oneSetting(QStringLiteral("sync_cursor"), QString::number(version)));
            co_await std::move(save);
            auto shop = _applyShop(answer);
            co_await std::move(shop);
            _saveShopState(answer);
            if (answer.value("more", Json()) != Json(true)) break;
            since = version;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Pages committed before a failure are data like any other: lists reload and the books' cache,
    // kept by the change counter, is built again.
    if (applied) Repo::notifyChanged();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SyncService::_applyShop(Json answer) {
    const Json shop = asMap(answer.value("shop", Json()));
    if (shop.empty()) co_return;
    Session::Settings out;
    if (shop.contains("reorder_default")) {
        const QString level = asStrOrNull(shop["reorder_default"]).value_or(QString());
        if (level != _setting(QStringLiteral("reorder_default"))) out.insert(QStringLiteral("reorder_default"), level);
    }
    if (shop.contains("logo_tag")) {
        const QString tag = asStr(shop["logo_tag"]);
        if (tag != _setting(QStringLiteral("logo_tag"))) startDetached(_fetchLogo(tag));
    }
    const qint64 profileAt = asInt(shop.value("profile_updated_at", Json()));
    const qint64 mine = _settingNumber(QStringLiteral("profile_at"));
    // Both sides in service time: the local stamp is this device's clock.
    if (profileAt > mine + m_clockOffset) {
        // Kept in this device's time like every local stamp, so that an edit made here after this
        // profile arrived is later than it and goes out, however far this clock is behind.
        const QString stamp = QString::number(profileAt - m_clockOffset);
        const auto text = [&shop](const char* key, const QString& fallback = {}) {
            return asStr(shop.value(key, Json()), fallback);
        };
        const Json rooms = shop.value("rooms", Json());
        out.insert(QStringLiteral("shop_name"), text("name"));
        out.insert(QStringLiteral("owner_name"), text("owner_name"));
        out.insert(QStringLiteral("phone"), text("phone"));
        out.insert(QStringLiteral("address"), text("address"));
        out.insert(QStringLiteral("currency"), text("currency", QStringLiteral("Rs")));
        out.insert(QStringLiteral("receipt_note"), text("receipt_note"));
        out.insert(QStringLiteral("tax_percent"), text("tax_percent", QStringLiteral("0")));
        out.insert(QStringLiteral("expiry_alert_days"), text("expiry_alert_days", QStringLiteral("60")));
        out.insert(QStringLiteral("phone2"), text("phone2"));
        out.insert(QStringLiteral("biz_kind"), text("biz_kind"));
        out.insert(QStringLiteral("tables_on"),
                   asBool(shop.value("tables_on", Json())) ? QStringLiteral("1") : QStringLiteral("0"));
        out.insert(QStringLiteral("rooms_json"),
                   rooms.is_array() ? QString::fromUtf8(dumpJson(rooms)) : QStringLiteral("[]"));
        // The profile just received is not pushed back.
        out.insert(QStringLiteral("profile_at"), stamp);
        out.insert(QStringLiteral("profile_pushed"), stamp);
    }
    if (out.isEmpty()) co_return;
    auto save = Session::instance().saveSettings(std::move(out));
    co_await std::move(save);
}

void SyncService::_saveShopState(const Json& answer) {
    const Json time = answer.is_object() ? answer.value("server_time", Json()) : Json();
    if (time.is_number()) m_clockOffset = asInt(time) - _now().toMSecsSinceEpoch();
}

QCoro::Task<> SyncService::_fetchLogo(QString tag) {
    try {
        auto request = ApiClient::instance().remoteGet(QStringLiteral("/shop"));
        const Json shop = co_await std::move(request);
        // Only the service's own answer may empty the logo: a portal's page would erase it and, with
        // the tag kept, it would never be fetched again.
        if (!shop.is_object()) throw _badAnswer(shop);
        Session::Settings logo;
        logo.insert(QStringLiteral("logo"), asStr(shop.value("logo", Json())));
        logo.insert(QStringLiteral("logo_tag"), tag);
        auto save = Session::instance().saveSettings(std::move(logo));
        co_await std::move(save);
        DataBus::instance().bump();
    } catch (...) {
        // The tag stays as it was, so the next pull tries again.
    }
}

}  // namespace kasro
