// The sync family: push and pull of the shop's synchronised tables, the full import, the shared catalogue.
#include <httplib.h>
#include <sodium.h>

#include <QFile>

#include "data/records.h"
#include "service.h"
#include "sync/sync_tables.h"

namespace kasro::service {

namespace {

// Bodies of a push and of a whole shop's import may be large; other JSON paths keep the small cap.
constexpr size_t kPushCap = 16u * 1024u * 1024u;
constexpr size_t kImportCap = 60u * 1024u * 1024u;

struct TableRights {
    const char* table;
    std::vector<const char*> areas;  // any of them lets a row in; none: every member of the shop
};

// Which area a row of each table belongs to; a deletion needs that area's delete action.
const std::vector<TableRights>& tableRights() {
    static const std::vector<TableRights> list{
        {"categories", {"medicines"}},
        {"medicines", {"medicines"}},
        {"suppliers", {"suppliers"}},
        {"customers", {"customers", "sales"}},
        {"purchases", {"purchases"}},
        {"batches", {}},
        {"purchase_items", {"purchases"}},
        {"supplier_payments", {"suppliers", "purchases"}},
        {"sales", {"sales"}},
        {"sale_items", {"sales"}},
        {"payments", {"customers", "sales"}},
        {"quotations", {"quotations", "sales"}},
        {"quotation_items", {"quotations", "sales"}},
        {"stock_moves", {}},
    };
    return list;
}

bool mayWrite(Service& svc, const Caller& c, const QString& table, bool deletion) {
    for (const TableRights& tr : tableRights()) {
        if (table != QLatin1String(tr.table)) continue;
        if (tr.areas.empty()) return true;
        for (const char* area : tr.areas) {
            const QString right = QString::fromLatin1(area) + (deletion ? QStringLiteral(".delete") : QString());
            if (svc.can(c, right)) return true;
        }
        return false;
    }
    return false;
}

bool isDeleted(const Json& row) {
    const Json& d = row.contains("deleted") ? row["deleted"] : Json();
    return d == Json(true) || (d.is_number() && d.get<double>() == 1);
}

// Every row of a changes map is checked before anything is written: one bad row refuses the request.
void checkChanges(const Json& changes) {
    if (!changes.is_object()) throw badRequest(QStringLiteral("changes must be a map of tables."));
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const SyncTable* t = syncTable(QString::fromStdString(it.key()));
        if (!t) continue;
        if (!it.value().is_array()) throw badRequest(QStringLiteral("The rows of %1 must be a list.").arg(t->name));
        for (const Json& row : it.value()) {
            if (!row.is_object()) throw badRequest(QStringLiteral("A row of %1 is not a map.").arg(t->name));
            if (!row.contains("uid") || !row["uid"].is_string() || row["uid"].get_ref<const std::string&>().empty() ||
                row["uid"].get_ref<const std::string&>().size() > 64)
                throw badRequest(QStringLiteral("A row of %1 has no uid.").arg(t->name));
            if (row.contains("updated_at") && !row["updated_at"].is_number())
                throw badRequest(QStringLiteral("updated_at of a row of %1 must be a number.").arg(t->name));
            for (const QString& col : t->wireCols()) {
                const std::string key = col.toStdString();
                if (row.contains(key) && (row[key].is_object() || row[key].is_array()))
                    throw badRequest(QStringLiteral("%1 of a row of %2 must be a plain value.").arg(col, t->name));
            }
        }
    }
}

enum class Outcome { Applied, Same, Older };

// Newer wins per row: `at` is the row's time in service time, `source` the time as the device sent it.
Outcome applyRow(Service& svc, Db& shop, const SyncTable& t, const Json& row, qint64 at, qint64 source,
                 bool allowDelete) {
    const QString uid = row["uid"].get<QString>();
    const bool deletion = isDeleted(row);
    const Json v = shop.queryOne(QStringLiteral("SELECT deleted, updated_at, source_at FROM svc_versions "
                                                "WHERE tbl = ? AND uid = ?"),
                                 Json::array({t.name, uid}));
    if (!v.is_null()) {
        if (!v["source_at"].is_null() && asInt(v["source_at"]) == source && (asInt(v["deleted"]) == 1) == deletion)
            return Outcome::Same;
        if (at < asInt(v["updated_at"])) return Outcome::Older;
    }
    if (deletion) {
        if (!allowDelete) return Outcome::Same;
        shop.run(QStringLiteral("DELETE FROM ") + t.name + QStringLiteral(" WHERE uid = ?"), Json::array({uid}));
        svc.stampVersion(shop, t.name, uid, at, true, source);
        return Outcome::Applied;
    }
    const Json existing =
        shop.queryOne(QStringLiteral("SELECT ") + (t.hasPrefix() ? QStringLiteral("no") : QStringLiteral("uid")) +
                          QStringLiteral(" AS k FROM ") + t.name + QStringLiteral(" WHERE uid = ?"),
                      Json::array({uid}));
    QStringList cols;
    Json args = Json::array();
    for (const QString& col : t.cols) {
        const std::string key = col.toStdString();
        if (!row.contains(key)) continue;
        const Json& value = row[key];
        cols << col;
        args.push_back(value.is_boolean() ? Json(value.get<bool>() ? 1 : 0) : value);
    }
    if (t.hasPrefix()) {
        // A document pushed without its number is numbered once, here; a number it already has stays.
        Json no = row.contains("no") && row["no"].is_number_integer() ? row["no"] : Json();
        if (no.is_null() && !existing.is_null() && !existing["k"].is_null()) no = existing["k"];
        if (no.is_null()) no = asInt(shop.scalar(QStringLiteral("SELECT COALESCE(MAX(no), 0) + 1 FROM ") + t.name));
        cols << QStringLiteral("no");
        args.push_back(no);
    }
    cols << QStringLiteral("updated_at") << QStringLiteral("dirty");
    args.push_back(at);
    args.push_back(0);
    if (existing.is_null()) {
        cols.prepend(QStringLiteral("uid"));
        args.insert(args.begin(), uid);
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        shop.run(QStringLiteral("INSERT INTO ") + t.name + QLatin1Char('(') + cols.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                 args);
    } else {
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
        args.push_back(uid);
        shop.run(QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                     QStringLiteral(" WHERE uid = ?"),
                 args);
    }
    svc.stampVersion(shop, t.name, uid, at, false, source);
    return Outcome::Applied;
}

// The shop profile a device sends; applied when newer than the service's.
void applyProfile(Service& svc, qint64 shopId, const Json& p, qint64 at) {
    if (!p.is_object()) throw badRequest(QStringLiteral("profile must be a map."));
    if (at <= asInt(svc.shopRow(shopId)["profile_updated_at"])) return;
    Json rooms = p.contains("rooms") && field(p, "rooms").is_array() ? field(p, "rooms") : Json::array();
    const QString currency = asStr(field(p, "currency")).trimmed();
    svc.db().run(QStringLiteral("UPDATE shops SET name = ?, owner_name = ?, phone = ?, address = ?, currency = ?, "
                                "receipt_note = ?, tax_percent = ?, expiry_alert_days = ?, phone2 = ?, biz_kind = ?, "
                                "tables_on = ?, rooms_json = ?, profile_updated_at = ? WHERE id = ?"),
                 Json::array({asStr(field(p, "name")).left(255), asStr(field(p, "owner_name")).left(255),
                              asStr(field(p, "phone")).left(255), asStr(field(p, "address")).left(255),
                              currency.isEmpty() ? QStringLiteral("Rs") : currency.left(20),
                              asStr(field(p, "receipt_note")).left(255), asDouble(field(p, "tax_percent")),
                              std::clamp<qint64>(
                                  p.contains("expiry_alert_days") ? asInt(field(p, "expiry_alert_days")) : 60, 7, 365),
                              asStr(field(p, "phone2")).left(255), asStr(field(p, "biz_kind")).left(40),
                              asBool(field(p, "tables_on")) ? 1 : 0, dumpJson(rooms).toStdString(), at, shopId}));
}

qint64 queryInt(const httplib::Request& req, const char* key, qint64 fallback) {
    if (!req.has_param(key)) return fallback;
    bool ok = false;
    const qint64 v = QString::fromStdString(req.get_param_value(key)).toLongLong(&ok);
    if (!ok) throw badRequest(QStringLiteral("%1 must be a whole number.").arg(QLatin1String(key)));
    return v;
}

QString newUid() {
    unsigned char b[8];
    randombytes_buf(b, sizeof b);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex());
}

}  // namespace

void Service::syncRoutes() {
    on("POST", "/sync/push", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const Json body = parseObject(req.body, kPushCap);
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        const qint64 now = nowMs();
        if (body.contains("client_now") && !body["client_now"].is_number())
            throw badRequest(QStringLiteral("client_now must be a number."));
        // Device times become service times through the device's own clock at sending.
        const qint64 offset = body.contains("client_now") ? now - asInt(body["client_now"]) : 0;
        const Json changes = body.contains("changes") ? body["changes"] : Json::object();
        checkChanges(changes);
        const bool withProfile = body.contains("profile") && !body["profile"].is_null();
        if (withProfile && !body["profile"].is_object()) throw badRequest(QStringLiteral("profile must be a map."));
        Db& shop = shopDb(c.shopId);
        Json rejected = Json::array();
        m_db.transaction([&] {
            shop.transaction([&] {
                for (const SyncTable& t : syncTables()) {
                    const std::string key = t.name.toStdString();
                    if (!changes.contains(key)) continue;
                    for (const Json& row : changes[key]) {
                        const qint64 source = asInt(field(row, "updated_at"));
                        const QString uid = row["uid"].get<QString>();
                        Outcome o = Outcome::Older;
                        if (mayWrite(*this, c, t.name, isDeleted(row)))
                            o = applyRow(*this, shop, t, row, source + offset, source, true);
                        if (o == Outcome::Older) {
                            Json entry{{"table", t.name}, {"uid", uid}};
                            const Json current = rowForPull(shop, t.name, uid);
                            if (!current.is_null()) entry["row"] = current;
                            rejected.push_back(entry);
                        }
                    }
                }
            });
            // A cashier's profile is ignored: only an owner or a manager changes the shop's profile.
            if (withProfile && (c.role == QLatin1String("owner") || c.role == QLatin1String("manager")))
                applyProfile(*this, c.shopId, body["profile"], asInt(field(body["profile"], "updated_at")) + offset);
        });
        return Json{{"ok", true}, {"rejected", rejected}, {"server_time", nowMs()}};
    });

    on("GET", "/sync/pull", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const qint64 since = std::max<qint64>(0, queryInt(req, "since", 0));
        const qint64 limit = std::clamp<qint64>(queryInt(req, "limit", 500), 1, 2000);
        Db& shop = shopDb(c.shopId);
        const Json rows = shop.query(QStringLiteral("SELECT tbl, uid, version FROM svc_versions WHERE version > ? "
                                                    "ORDER BY version LIMIT ?"),
                                     Json::array({since, limit + 1}));
        const bool more = qint64(rows.size()) > limit;
        Json changes = Json::object();
        qint64 version = std::min<qint64>(since, asInt(shop.scalar(QStringLiteral("SELECT version FROM svc_counter"))));
        for (qint64 i = 0; i < std::min<qint64>(limit, qint64(rows.size())); ++i) {
            const Json& r = rows[size_t(i)];
            const Json row = rowForPull(shop, asStr(field(r, "tbl")), asStr(field(r, "uid")));
            version = asInt(field(r, "version"));
            if (row.is_null()) continue;
            changes[asStr(field(r, "tbl")).toStdString()].push_back(row);
        }
        const Json s = shopAnswer(c.shopId);
        Json shopState = Json::object();
        for (const char* key :
             {"reorder_default", "logo_tag", "profile_updated_at", "name", "owner_name", "phone", "address", "currency",
              "receipt_note", "tax_percent", "expiry_alert_days", "phone2", "biz_kind", "tables_on", "rooms"})
            shopState[key] = s[key];
        return Json{
            {"version", version}, {"changes", changes}, {"more", more}, {"shop", shopState}, {"server_time", nowMs()}};
    });

    on("POST", "/sync/import", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needManager(c);
        const Json body = parseObject(req.body, kImportCap);
        if (asInt(shopRow(c.shopId)["closed"]) == 1)
            throw fail(403, QStringLiteral("This branch is closed: you can view its records, not change them."),
                       QStringLiteral("BRANCH_CLOSED"));
        if (!body.contains("data") || !body["data"].is_object())
            throw badRequest(QStringLiteral("data must be a map."));
        const Json& data = body["data"];
        const Json tables = data.contains("tables") ? data["tables"] : Json::object();
        checkChanges(tables);
        if (data.contains("shop") && !data["shop"].is_null() && !data["shop"].is_object())
            throw badRequest(QStringLiteral("shop must be a map."));
        Db& shop = shopDb(c.shopId);
        qint64 imported = 0;
        m_db.transaction([&] {
            shop.transaction([&] {
                for (const SyncTable& t : syncTables()) {
                    const std::string key = t.name.toStdString();
                    if (!tables.contains(key)) continue;
                    // The import adds and updates; it never removes anything the service holds.
                    for (const Json& row : tables[key]) {
                        if (isDeleted(row)) continue;
                        const qint64 at = asInt(field(row, "updated_at"));
                        if (applyRow(*this, shop, t, row, at, at, false) == Outcome::Applied) ++imported;
                    }
                }
            });
            if (data.contains("shop") && data["shop"].is_object())
                applyProfile(*this, c.shopId, data["shop"], asInt(field(data["shop"], "profile_updated_at")));
        });
        return Json{{"ok", true}, {"imported", imported}, {"server_time", nowMs()}};
    });

    on("GET", "/catalog/pull", [this](const httplib::Request& req, httplib::Response&) {
        auth(req);
        const qint64 since = std::max<qint64>(0, queryInt(req, "since", 0));
        const qint64 limit = std::clamp<qint64>(queryInt(req, "limit", 500), 1, 2000);
        const Json rows = m_db.query(
            QStringLiteral("SELECT 'c' AS k, uid, version FROM cat_categories WHERE version > ? UNION ALL "
                           "SELECT 'm', uid, version FROM cat_medicines WHERE version > ? ORDER BY version LIMIT ?"),
            Json::array({since, since, limit + 1}));
        Json categories = Json::array(), medicines = Json::array();
        qint64 cursor = since;
        for (qint64 i = 0; i < std::min<qint64>(limit, qint64(rows.size())); ++i) {
            const Json& r = rows[size_t(i)];
            cursor = asInt(field(r, "version"));
            if (asStr(field(r, "k")) == QLatin1String("c")) {
                Json row =
                    m_db.queryOne(QStringLiteral("SELECT uid, name, version, updated_at, deleted FROM cat_categories "
                                                 "WHERE uid = ?"),
                                  Json::array({field(r, "uid")}));
                categories.push_back(row);
            } else {
                Json row =
                    m_db.queryOne(QStringLiteral("SELECT uid, name, generic, category_uid, sku, unit, price, active, "
                                                 "version, updated_at, deleted FROM cat_medicines WHERE uid = ?"),
                                  Json::array({field(r, "uid")}));
                medicines.push_back(row);
            }
        }
        return Json{{"categories", categories},
                    {"medicines", medicines},
                    {"cursor", cursor},
                    {"more", qint64(rows.size()) > limit}};
    });
}

int Service::loadCatalog(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw badRequest(QStringLiteral("Cannot read %1.").arg(file));
    const Json doc = parseObject(f.readAll().toStdString(), kImportCap);
    int count = 0;
    m_db.transaction([&] {
        qint64 version =
            asInt(m_db.scalar(QStringLiteral("SELECT MAX(v) FROM (SELECT MAX(version) AS v FROM cat_categories "
                                             "UNION ALL SELECT MAX(version) FROM cat_medicines)")));
        const qint64 now = nowMs();
        for (const char* list : {"categories", "medicines"}) {
            if (!doc.contains(list)) continue;
            if (!doc[list].is_array()) throw badRequest(QStringLiteral("%1 must be a list.").arg(QLatin1String(list)));
            for (const Json& r : doc[list]) {
                if (!r.is_object() || asStr(field(r, "name")).trimmed().isEmpty())
                    throw badRequest(QStringLiteral("Every %1 entry needs a name.").arg(QLatin1String(list)));
                const QString uid = asStr(field(r, "uid")).isEmpty() ? newUid() : asStr(field(r, "uid"));
                const int deleted = asBool(field(r, "deleted")) ? 1 : 0;
                if (QLatin1String(list) == QLatin1String("categories"))
                    m_db.run(
                        QStringLiteral("INSERT OR REPLACE INTO cat_categories(uid, name, version, updated_at, deleted) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        Json::array({uid, asStr(field(r, "name")).trimmed(), ++version, now, deleted}));
                else
                    m_db.run(
                        QStringLiteral("INSERT OR REPLACE INTO cat_medicines(uid, name, generic, category_uid, sku, "
                                       "unit, price, active, version, updated_at, deleted) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        Json::array({uid, asStr(field(r, "name")).trimmed(),
                                     asStrOrNull(field(r, "generic")).value_or(QString()),
                                     asStrOrNull(field(r, "category_uid")).value_or(QString()),
                                     asStrOrNull(field(r, "sku")).value_or(QString()),
                                     asStrOrNull(field(r, "unit")).value_or(QString()), asDouble(field(r, "price")),
                                     r.contains("active") ? (asBool(field(r, "active")) ? 1 : 0) : 1, ++version, now,
                                     deleted}));
                ++count;
            }
        }
    });
    log(QStringLiteral("shared catalogue: %1 rows loaded from %2").arg(count).arg(file));
    return count;
}

}  // namespace kasro::service
