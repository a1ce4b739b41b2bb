// The push of a sync pass: unsent rows, tombstones and a newer shop profile go to the service in
// bounded requests, and exactly what was sent is marked clean afterwards.
#include <algorithm>

#include "app_state/session.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/store.h"
#include "data/sync_tables.h"
#include "sync/sync_service.h"

namespace kasro {

namespace {

constexpr int kPushRequests = 200;
constexpr qint64 kPushBudget = 800;

}  // namespace

Json SyncService::_pushBatch(Db& db, bool withRows) {
    Json changes = Json::object();
    qint64 budget = kPushBudget;
    for (const SyncTable& t : syncTables()) {
        if (!withRows || budget <= 0) break;
        const Json rows =
            db.query(QStringLiteral("SELECT uid, updated_at, ") + t.wireCols().join(QStringLiteral(", ")) +
                         QStringLiteral(" FROM ") + t.name + QStringLiteral(" WHERE dirty = 1 ORDER BY rowid LIMIT ?"),
                     Json::array({budget}));
        if (rows.empty()) continue;
        Json list = Json::array();
        for (Json row : rows) {
            row["deleted"] = 0;
            list.push_back(std::move(row));
        }
        changes[toStd(t.name)] = std::move(list);
        budget -= qint64(rows.size());
    }
    const Json stones =
        db.query(QStringLiteral("SELECT tbl, uid, deleted_at FROM sync_tombstones ORDER BY rowid LIMIT ?"),
                 Json::array({std::max<qint64>(budget, 0)}));
    for (const Json& stone : stones) {
        Json row = Json::object();
        row["uid"] = stone["uid"];
        row["updated_at"] = stone["deleted_at"];
        row["deleted"] = 1;
        const std::string table = asStr(stone["tbl"]).toStdString();
        if (!changes.contains(table)) changes[table] = Json::array();
        changes[table].push_back(std::move(row));
    }
    return changes;
}

// In one transaction with the change triggers silenced inside it: a store write queued meanwhile runs
// before or after this job, never inside the silent window.
bool SyncService::_markPushed(Db& db, const Json& changes, const Json& rejected) {
    bool replaced = false;
    db.transaction([&] {
        SyncService::_setFlag(db, 1);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const QString table = toQString(it.key());
            const SyncTable* t = syncTable(table);
            for (const Json& row : it.value()) {
                if (asInt(row["deleted"]) == 1) {
                    // A tombstone renewed after it was read keeps its newer time and stays.
                    db.run(QStringLiteral("DELETE FROM sync_tombstones WHERE tbl = ? AND uid = ? AND deleted_at = ?"),
                           Json::array({table, row["uid"], row["updated_at"]}));
                } else if (t) {
                    // A row changed again after it was read keeps its mark and goes with a later request.
                    db.run(QStringLiteral("UPDATE ") + t->name +
                               QStringLiteral(" SET dirty = 0 WHERE uid = ? AND updated_at = ?"),
                           Json::array({row["uid"], row["updated_at"]}));
                }
            }
        }
        for (const Json& item : rejected) {
            const Json entry = asMap(item);
            const SyncTable* t = syncTable(asStr(entry.value("table", Json())));
            if (!t) continue;
            const Json row = entry.value("row", Json());
            if (!row.is_null() && !asStr(asMap(row).value("uid", Json())).isEmpty()) {
                SyncService::_applyRow(db, *t, asMap(row), 0, true);
                replaced = true;
            } else {
                // Refused without a replacement: dropped from the pending changes, content kept.
                db.run(QStringLiteral("UPDATE ") + t->name + QStringLiteral(" SET dirty = 0 WHERE uid = ?"),
                       Json::array({asStr(entry.value("uid", Json()))}));
            }
        }
        SyncService::_setFlag(db, 0);
    });
    return replaced;
}

Json SyncService::_profile() {
    const Session& s = Session::instance();
    const auto text = [&s](const char* key) { return s.setting(QString::fromLatin1(key)); };
    Json p = Json::object();
    p["name"] = text("shop_name");
    p["owner_name"] = text("owner_name");
    p["phone"] = text("phone");
    p["address"] = text("address");
    p["currency"] = s.currency();
    p["receipt_note"] = text("receipt_note");
    p["tax_percent"] = s.taxPercent();
    p["expiry_alert_days"] = s.expiryAlertDays();
    p["phone2"] = text("phone2");
    p["biz_kind"] = text("biz_kind");
    p["tables_on"] = text("tables_on") == QLatin1String("1");
    p["rooms"] = s.rooms();
    return p;
}

QCoro::Task<> SyncService::_push() {
    ApiClient& api = ApiClient::instance();
    for (int request = 0; request < kPushRequests; ++request) {
        _checkLive();
        auto read = Repo::call([](Db& db) { return _pushBatch(db, true); });
        Json changes = co_await std::move(read);
        const qint64 profileAt = _settingNumber(QStringLiteral("profile_at"));
        const bool withProfile =
            profileAt > _settingNumber(QStringLiteral("profile_pushed")) && Session::instance().isManager();
        if (changes.empty() && !withProfile) co_return;

        Json body = Json::object();
        body["client_now"] = _now().toMSecsSinceEpoch();
        body["changes"] = changes;
        if (withProfile) {
            Json profile = _profile();
            profile["updated_at"] = profileAt;
            body["profile"] = std::move(profile);
        }
        auto send = api.remotePost(QStringLiteral("/sync/push"), std::move(body));
        const Json answer = co_await std::move(send);
        if (!answer.is_object() || answer.value("ok", Json()) != Json(true)) throw _badAnswer(answer);
        _checkLive();

        const Json found = answer.value("rejected", Json());
        const Json rejected = found.is_array() ? found : Json::array();
        auto mark =
            Repo::call([changes = std::move(changes), rejected](Db& db) { return _markPushed(db, changes, rejected); });
        // Rows the service replaced are new data here: lists and the books' cache must see them.
        if (co_await std::move(mark)) Repo::notifyChanged();
        if (withProfile) {
            auto save = Session::instance().saveSettings(
                oneSetting(QStringLiteral("profile_pushed"), QString::number(profileAt)));
            co_await std::move(save);
        }
        _saveShopState(answer);
    }
}

}  // namespace kasro
