// The shop family: profile, low-stock level, kind of business, role grants; the team; the branches.
#include <httplib.h>

#include <QDate>

#include "core/perms.h"
#include "core/records.h"
#include "data/sync_tables.h"
#include "service.h"

namespace kasro::service {

namespace {

// Upper bound on the logo's data URL length in characters, prefix included: 512 × 1024 = 524288.
constexpr qsizetype kMaxLogo = 512 * 1024;

// The id comes from the route's first capture group; a number too large for qint64 fails to parse
// and answers 404 like an unknown id.
qint64 idOf(const httplib::Request& req) {
    bool ok = false;
    const qint64 id = QString::fromStdString(req.matches[1]).toLongLong(&ok);
    if (!ok) throw notFound();
    return id;
}

// A missing or null field gives the fallback, any other non-number a 400; whole numbers come back
// as doubles.
double numberField(const Json& body, const char* key, double fallback) {
    if (!body.contains(key) || body[key].is_null()) return fallback;
    if (!body[key].is_number()) throw badRequest(QStringLiteral("%1 must be a number.").arg(QLatin1String(key)));
    return body[key].get<double>();
}

// Every element must be a text; one wrong element refuses the whole list rather than being
// skipped.
QStringList textList(const Json& value, const char* what) {
    if (!value.is_array()) throw badRequest(QStringLiteral("%1 must be a list.").arg(QLatin1String(what)));
    QStringList out;
    for (const Json& v : value) {
        if (!v.is_string()) throw badRequest(QStringLiteral("%1 must hold texts.").arg(QLatin1String(what)));
        out << v.get<QString>();
    }
    return out;
}

}  // namespace

// Admin command: only the two modes pass, and shopRow() answers 404 for an unknown shop before
// anything is written.
void Service::setMode(qint64 shopId, const QString& mode) {
    if (mode != QLatin1String("online") && mode != QLatin1String("offline"))
        throw badRequest(QStringLiteral("The mode is online or offline."));
    shopRow(shopId);
    db().run(QStringLiteral("UPDATE shops SET mode = ? WHERE id = ?"), Json::array({mode, shopId}));
    log(QStringLiteral("shop %1 set to %2").arg(shopId).arg(mode));
}

void Service::shopRoutes() {
    on("GET", "/shop",
       [this](const httplib::Request& req, httplib::Response&) { return shopAnswer(auth(req).shopId); });

    // Partial update: only fields present in the body are written, each checked on its own, and
    // one bad field refuses the whole change before any write.
    on("PUT", "/shop", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needManager(c);
        const Json body = parseObject(req.body);
        Json s = shopRow(c.shopId);
        Json set = Json::object();
        for (const char* key :
             {"name", "owner_name", "phone", "phone2", "address", "currency", "receipt_note", "biz_kind"}) {
            if (!body.contains(key)) continue;
            const QString v = textField(body, key, false).trimmed();
            if (v.size() > 255) throw badRequest(QStringLiteral("%1 is too long.").arg(QLatin1String(key)));
            set[key] = v;
        }
        // The name rule runs only when a name was sent; the other texts only get the 255-character
        // limit.
        if (set.contains("name"))
            if (auto m = nameRule(asStr(set["name"]))) throw badRequest(*m);
        if (body.contains("tax_percent")) {
            // A null tax falls back to 0; the range is inclusive, so 0 and 100 both pass.
            const double tax = numberField(body, "tax_percent", 0);
            if (tax < 0 || tax > 100) throw badRequest(QStringLiteral("Tax must be 0 to 100."));
            set["tax_percent"] = tax;
        }
        if (body.contains("expiry_alert_days")) {
            // Out-of-range days are clamped, not refused, and the conversion cuts the fraction: 3
            // gives 7, 400 gives 365, 30.9 gives 30, and null gives 60.
            const double days = numberField(body, "expiry_alert_days", 60);
            set["expiry_alert_days"] = qint64(std::clamp(days, 7.0, 365.0));
        }
        if (body.contains("logo")) {
            // An empty text is accepted and stored, clearing the logo; anything else must be a PNG
            // or JPEG data URL within kMaxLogo characters.
            const QString logo = textField(body, "logo", false);
            if (!logo.isEmpty() && !logo.startsWith(QLatin1String("data:image/png;base64,")) &&
                !logo.startsWith(QLatin1String("data:image/jpeg;base64,")))
                throw badRequest(QStringLiteral("The logo must be a PNG or JPEG picture."));
            if (logo.size() > kMaxLogo) throw badRequest(QStringLiteral("The logo is too large."));
            set["logo"] = logo;
        }
        if (body.contains("tables_on")) set["tables_on"] = boolField(body, "tables_on", false) ? 1 : 0;
        if (body.contains("rooms")) {
            if (!body["rooms"].is_array()) throw badRequest(QStringLiteral("rooms must be a list."));
            // Only the outer shape is checked; the list is stored as its JSON text whatever its
            // elements hold.
            set["rooms_json"] = dumpJson(body["rooms"]).toStdString();
        }
        // Always set, so the column list below is never empty; even a body with no known field
        // yields a valid UPDATE that moves this stamp.
        set["profile_updated_at"] = nowMs();
        QStringList cols;
        Json args = Json::array();
        // Column names come only from the fixed keys set above, never from the request; values are
        // bound in the same order, with the shop id last for the WHERE.
        for (auto it = set.begin(); it != set.end(); ++it) {
            cols << QString::fromStdString(it.key()) + QStringLiteral(" = ?");
            args.push_back(it.value());
        }
        args.push_back(c.shopId);
        db().run(
            QStringLiteral("UPDATE shops SET ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?"),
            args);
        return shopAnswer(c.shopId);
    });

    // Sets the default reorder level and moves medicines to it. With scope all, every medicine not
    // already at the level changes; with an empty or default scope, only those still at the old
    // default do. With old 10 and new 20, the tens move and a medicine at 5 stays. When old equals
    // new, the default query matches nothing.
    on("PUT", "/shop/reorder", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needManager(c);
        const Json body = parseObject(req.body);
        // is_number_integer refuses 5.5 and texts, so the level is whole before the range check.
        if (!body.contains("level") || !body["level"].is_number_integer())
            throw badRequest(QStringLiteral("level must be a whole number."));
        const qint64 level = body["level"].get<qint64>();
        if (level < 0 || level > 100000) throw badRequest(QStringLiteral("The level must be 0 to 100000."));
        const QString scope = textField(body, "scope", false);
        if (!scope.isEmpty() && scope != QLatin1String("default") && scope != QLatin1String("all"))
            throw badRequest(QStringLiteral("scope is default or all."));
        // Read before the update below; read after it, this would give the new level and the
        // default scope would match nothing.
        const qint64 old = asInt(shopRow(c.shopId)["reorder_default"]);
        Db& shop = shopDb(c.shopId);
        // The shop-file work runs inside the service-file transaction, and its row count becomes
        // the result of both.
        const qint64 changed = db().transaction([&] {
            db().run(QStringLiteral("UPDATE shops SET reorder_default = ? WHERE id = ?"),
                     Json::array({level, c.shopId}));
            return shop.transaction([&] {
                const Json rows = scope == QLatin1String("all")
                                      ? shop.query(QStringLiteral("SELECT uid FROM medicines WHERE reorder_level <> ?"),
                                                   Json::array({level}))
                                      : shop.query(QStringLiteral("SELECT uid FROM medicines WHERE reorder_level = ? "
                                                                  "AND reorder_level <> ?"),
                                                   Json::array({old, level}));
                // One timestamp for the whole batch: each changed medicine gets the same
                // updated_at and version stamp.
                const qint64 now = nowMs();
                for (const Json& r : rows) {
                    shop.run(QStringLiteral("UPDATE medicines SET reorder_level = ?, updated_at = ? WHERE uid = ?"),
                             Json::array({level, now, r["uid"]}));
                    stampVersion(shop, QStringLiteral("medicines"), asStr(r["uid"]), now, false);
                }
                return qint64(rows.size());
            });
        });
        return Json{{"ok", true}, {"changed", changed}, {"level", level}};
    });

    // Any text of up to 40 characters is accepted, the empty text included; the profile stamp
    // moves with it.
    on("PUT", "/shop/kind", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needManager(c);
        const Json body = parseObject(req.body);
        const QString kind = textField(body, "biz_kind", false).trimmed();
        if (kind.size() > 40) throw badRequest(QStringLiteral("Unknown kind of business."));
        db().run(QStringLiteral("UPDATE shops SET biz_kind = ?, profile_updated_at = ? WHERE id = ?"),
                 Json::array({kind, nowMs(), c.shopId}));
        return Json{{"ok", true}, {"biz_kind", kind}};
    });

    // Builds the answer of both permissions routes: each role's effective rights from the stored
    // grants, plus the areas and extras with their labels.
    auto permissionsAnswer = [this](qint64 shopId) {
        const Json g = grants(shopId);
        // A role whose grants lack a list, or hold something other than a list, is passed on as
        // nullopt, not as an empty list; elements are read through textOf whatever their type.
        auto listOf = [&](const char* role) -> std::optional<QStringList> {
            if (!g.contains(role) || !g[role].is_array()) return std::nullopt;
            QStringList out;
            for (const Json& v : g[role]) out << textOf(v);
            return out;
        };
        Json modules = Json::array();
        for (const auto& a : Perms::areas()) modules.push_back({{"key", a.name}, {"label", a.label}});
        Json extras = Json::array();
        for (const auto& e : Perms::extras()) extras.push_back({{"key", e.name}, {"label", e.label}});
        return Json{{"roles",
                     {{"manager", Perms::effective(QStringLiteral("manager"), listOf("manager"))},
                      {"cashier", Perms::effective(QStringLiteral("cashier"), listOf("cashier"))}}},
                    {"modules", modules},
                    {"extras", extras}};
    };

    // The roles page is the owner's and the managers' (read-only for them); other members get their own rights
    // with their account.
    on("GET", "/shop/permissions", [this, permissionsAnswer](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needManager(c);
        return permissionsAnswer(c.shopId);
    });

    // Only roles present in the body are replaced; the other keeps its stored list. Each list goes
    // through textList (400 on a non-list or non-text) and Perms::clean, then the whole grants
    // object is written back and the answer is recomputed from it.
    on("PUT", "/shop/permissions", [this, permissionsAnswer](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        const Json body = parseObject(req.body);
        if (!body.contains("roles") || !body["roles"].is_object())
            throw badRequest(QStringLiteral("roles must be a map."));
        Json g = grants(c.shopId);
        for (const char* role : {"manager", "cashier"})
            if (body["roles"].contains(role)) g[role] = Perms::clean(textList(body["roles"][role], role));
        db().run(QStringLiteral("UPDATE shops SET grants_json = ? WHERE id = ?"),
                 Json::array({dumpJson(g).toStdString(), c.shopId}));
        return permissionsAnswer(c.shopId);
    });
}

void Service::teamRoutes() {
    // Owner only. The sort puts the owner first, since u.role <> 'owner' is 0 for the owner, then
    // the others by name ignoring case.
    on("GET", "/team", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        const Json rows = db().query(
            QStringLiteral("SELECT u.id, u.name, u.email, u.role, u.active, "
                           "(SELECT COUNT(*) FROM tokens t WHERE t.user_id = u.id) AS devices, "
                           "(SELECT MAX(last_seen_at) FROM tokens t WHERE t.user_id = u.id) AS last_seen_at "
                           "FROM users u WHERE u.shop_id = ? ORDER BY u.role <> 'owner', u.name COLLATE NOCASE"),
            Json::array({c.shopId}));
        Json users = Json::array();
        // A member with no tokens has no MAX, so last_seen_at is null in SQL and an empty text in
        // the answer, with devices 0.
        for (const Json& r : rows)
            users.push_back({{"id", r["id"]},
                             {"name", r["name"]},
                             {"email", r["email"]},
                             {"role", r["role"]},
                             {"active", asInt(r["active"]) == 1},
                             {"me", asInt(r["id"]) == c.userId},
                             {"last_seen_at", r["last_seen_at"].is_null() ? Json("") : r["last_seen_at"]},
                             {"devices", asInt(r["devices"])}});
        return Json{{"users", users}};
    });

    // Only manager and cashier can be assigned here; owner is refused.
    auto roleOf = [](const Json& body) {
        const QString role = textField(body, "role");
        if (role != QLatin1String("manager") && role != QLatin1String("cashier"))
            throw badRequest(QStringLiteral("The role is manager or cashier."));
        return role;
    };
    // Emails are unique across every shop, since the query has no shop filter. exceptId leaves out
    // the member being edited, so keeping one's own email passes; a clash answers 409 EMAIL_TAKEN.
    auto taken = [this](const QString& email, qint64 exceptId) {
        if (!db().queryOne(QStringLiteral("SELECT id FROM users WHERE email = ? AND id <> ?"),
                           Json::array({email, exceptId}))
                 .is_null())
            throw fail(409, QStringLiteral("This email already has an account."), QStringLiteral("EMAIL_TAKEN"));
    };

    // Owner only. The name is simplified (ends trimmed, inner whitespace runs made one space) and
    // the email trimmed before the three rules and the duplicate check. The member joins the
    // caller's current shop and starts active unless told otherwise.
    on("POST", "/team", [this, roleOf, taken](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        const Json body = parseObject(req.body);
        const QString name = textField(body, "name").simplified();
        const QString email = textField(body, "email").trimmed();
        const QString role = roleOf(body);
        const bool active = boolField(body, "active", true);
        const QString password = textField(body, "password");
        if (auto m = nameRule(name)) throw badRequest(*m);
        if (auto m = emailRule(email)) throw badRequest(*m);
        if (auto m = passwordRule(password)) throw badRequest(*m);
        taken(email, 0);
        db().run(QStringLiteral("INSERT INTO users(shop_id, name, email, pass_hash, role, active, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 Json::array({c.shopId, name, email, hashPassword(password), role, active ? 1 : 0, nowText()}));
        return Json{{"ok", true}, {"id", db().lastInsertRowId()}};
    });

    // The member is looked up within the caller's shop, so an id from another shop answers 404
    // like a missing one.
    on("PUT", R"(/team/(\d+))", [this, roleOf, taken](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        const qint64 id = idOf(req);
        const Json u = db().queryOne(QStringLiteral("SELECT * FROM users WHERE id = ? AND shop_id = ?"),
                                     Json::array({id, c.shopId}));
        if (u.is_null()) throw notFound();
        const Json body = parseObject(req.body);
        // Name and email are required on every edit. For the owner, role and active stay as stored
        // and a role other than owner is a 400; for others the role is required and active
        // defaults to its stored value.
        const bool isOwner = asStr(u["role"]) == QLatin1String("owner");
        const QString name = textField(body, "name").simplified();
        const QString email = textField(body, "email").trimmed();
        QString role = asStr(u["role"]);
        bool active = asInt(u["active"]) == 1;
        if (!isOwner) {
            role = roleOf(body);
            active = boolField(body, "active", active);
        } else if (body.contains("role") && textField(body, "role") != QLatin1String("owner")) {
            throw badRequest(QStringLiteral("The owner's role cannot change."));
        }
        // An empty password keeps the stored hash; a non-empty one must pass the rule and is
        // hashed anew.
        const QString password = textField(body, "password", false);
        if (auto m = nameRule(name)) throw badRequest(*m);
        if (auto m = emailRule(email)) throw badRequest(*m);
        if (!password.isEmpty())
            if (auto m = passwordRule(password)) throw badRequest(*m);
        taken(email, id);
        const QString hash = password.isEmpty() ? asStr(u["pass_hash"]) : hashPassword(password);
        // The update and any revocation share one transaction. When the owner edits their own row,
        // the current token hash is kept so this session survives.
        db().transaction([&] {
            db().run(QStringLiteral(
                         "UPDATE users SET name = ?, email = ?, role = ?, active = ?, pass_hash = ? WHERE id = ?"),
                     Json::array({name, email, role, active ? 1 : 0, hash, id}));
            // A new role, a new password or a switched-off login ends the person's sessions elsewhere.
            if (role != asStr(u["role"]) || !password.isEmpty() || !active)
                revokeUser(id, id == c.userId ? c.tokenHash : QString());
        });
        return Json{{"ok", true}};
    });

    // Owner only. The owner row is refused, and the member's tokens are deleted before the user
    // row in one transaction.
    on("DELETE", R"(/team/(\d+))", [this](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        needOwner(c);
        const qint64 id = idOf(req);
        const Json u = db().queryOne(QStringLiteral("SELECT role FROM users WHERE id = ? AND shop_id = ?"),
                                     Json::array({id, c.shopId}));
        if (u.is_null()) throw notFound();
        if (asStr(u["role"]) == QLatin1String("owner"))
            throw badRequest(QStringLiteral("The owner cannot be removed from the team."));
        db().transaction([&] {
            db().run(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), Json::array({id}));
            db().run(QStringLiteral("DELETE FROM users WHERE id = ?"), Json::array({id}));
        });
        return Json{{"ok", true}};
    });
}

void Service::branchRoutes() {
    // The main shop of the caller's chain; branches need an online shop and its owner.
    auto mainOf = [this](const Caller& c) {
        needOwner(c);
        const Json s = shopRow(c.shopId);
        // A null main_id marks the main shop itself; otherwise main_id points to it, so an owner
        // inside branch 7 of main 3 gets 3.
        const qint64 mainId = s["main_id"].is_null() ? c.shopId : asInt(s["main_id"]);
        if (asStr(shopRow(mainId)["mode"]) != QLatin1String("online"))
            throw fail(400, QStringLiteral("Branches need an Online plan."), QStringLiteral("OFFLINE_SHOP"));
        return mainId;
    };
    // Finds the shop only if it is the main itself or one of its branches; a shop of another chain
    // answers 404 like a missing one.
    auto inChain = [this](qint64 mainId, qint64 id) {
        const Json s = db().queryOne(QStringLiteral("SELECT * FROM shops WHERE id = ? AND (id = ? OR main_id = ?)"),
                                     Json::array({id, mainId, mainId}));
        if (s.is_null()) throw notFound();
        return s;
    };
    // One row of the branches list: flags and contacts from the shops row, sale figures and active
    // product count from the shop's own file (created on first use by shopDb()), and staff,
    // everyone but the owner, from the service file.
    auto record = [this](const Json& s) {
        const qint64 id = asInt(s["id"]);
        Db& shop = shopDb(id);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // First day of the month from the text date: left(8) keeps "yyyy-MM-" and "01" is
        // appended; both bounds compare as text against sales.date.
        const QString month = today.left(8) + QStringLiteral("01");
        // Each figure reads only its own days through the date index: a chain of long-running shops
        // answers without scanning every sale they ever made.
        const Json d = shop.queryOne(
            QStringLiteral("SELECT (SELECT COALESCE(SUM(total), 0) FROM sales WHERE date >= ?) AS st, "
                           "(SELECT COUNT(*) FROM sales WHERE date >= ?) AS bt, "
                           "(SELECT COALESCE(SUM(total), 0) FROM sales WHERE date >= ?) AS sm, "
                           "(SELECT COUNT(*) FROM sales WHERE date >= ?) AS bm, (SELECT MAX(date) FROM sales) AS last"),
            Json::array({today, today, month, month}));
        return Json{{"id", id},
                    {"name", s["name"]},
                    {"main", s["main_id"].is_null()},
                    {"closed", asInt(s["closed"]) == 1},
                    {"suspended", asInt(s["suspended"]) == 1},
                    {"address", s["address"]},
                    {"phone", s["phone"]},
                    {"phone2", s["phone2"]},
                    {"last_sale_at", d["last"]},
                    {"sales_today", asDouble(d["st"])},
                    {"bills_today", asInt(d["bt"])},
                    {"sales_month", asDouble(d["sm"])},
                    {"bills_month", asInt(d["bm"])},
                    {"products", asInt(shop.scalar(QStringLiteral("SELECT COUNT(*) FROM medicines WHERE active = 1")))},
                    {"staff", asInt(db().scalar(
                                  QStringLiteral("SELECT COUNT(*) FROM users WHERE shop_id = ? AND role <> 'owner'"),
                                  Json::array({id})))}};
    };
    // Checks the editable branch fields: a required, simplified name that passes nameRule, and
    // three optional trimmed texts of at most 255 characters. All four are always present, so the
    // PUT below rewrites every one of them.
    auto branchFields = [](const Json& body) {
        Json f = Json::object();
        f["name"] = textField(body, "name").simplified();
        if (auto m = nameRule(asStr(f["name"]))) throw badRequest(*m);
        for (const char* key : {"address", "phone", "phone2"}) {
            const QString v = textField(body, key, false).trimmed();
            if (v.size() > 255) throw badRequest(QStringLiteral("%1 is too long.").arg(QLatin1String(key)));
            f[key] = v;
        }
        return f;
    };

    // Answers the main shop's record, every branch in id order, and current_id, the shop the
    // caller's token works in now.
    on("GET", "/branches", [this, mainOf, record](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const qint64 mainId = mainOf(c);
        Json branches = Json::array();
        for (const Json& b :
             db().query(QStringLiteral("SELECT * FROM shops WHERE main_id = ? ORDER BY id"), Json::array({mainId})))
            branches.push_back(record(b));
        return Json{{"main", record(shopRow(mainId))}, {"branches", branches}, {"current_id", c.shopId}};
    });

    // Creates a branch: its shops row takes the given name and contacts, copies owner name,
    // currency, receipt note, tax, expiry days, kind, reorder default and grants from the main,
    // and has its mode fixed to online.
    on("POST", "/branches", [this, mainOf, branchFields](const httplib::Request& req, httplib::Response&) {
        const Caller c = auth(req);
        const qint64 mainId = mainOf(c);
        const Json body = parseObject(req.body);
        const Json f = branchFields(body);
        // Without copy_products the new branch starts with an empty catalogue.
        const bool copy = boolField(body, "copy_products", false);
        const Json main = shopRow(mainId);
        Db& from = shopDb(mainId);
        const qint64 id = db().transaction([&] {
            db().run(
                QStringLiteral("INSERT INTO shops(main_id, name, owner_name, phone, phone2, address, currency, "
                               "receipt_note, tax_percent, expiry_alert_days, biz_kind, reorder_default, mode, "
                               "grants_json, profile_updated_at, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'online', ?, ?, ?)"),
                Json::array({mainId, f["name"], main["owner_name"], f["phone"], f["phone2"], f["address"],
                             main["currency"], main["receipt_note"], main["tax_percent"], main["expiry_alert_days"],
                             main["biz_kind"], main["reorder_default"], main["grants_json"], nowMs(), nowText()}));
            // Read at once, right after the insert that produced it.
            const qint64 newId = db().lastInsertRowId();
            Db& to = shopDb(newId);
            if (copy) {
                to.transaction([&] {
                    const qint64 now = nowMs();
                    // Categories are copied before medicines, active rows only; each keeps its uid
                    // and sync columns, with updated_at set to now and dirty to 0.
                    for (const char* table : {"categories", "medicines"}) {
                        const SyncTable* t = syncTable(QString::fromLatin1(table));
                        const QString cols = QStringLiteral("uid, ") + t->cols.join(QStringLiteral(", "));
                        for (const Json& r : from.query(QStringLiteral("SELECT ") + cols + QStringLiteral(" FROM ") +
                                                        t->name + QStringLiteral(" WHERE active = 1"))) {
                            // One placeholder per value the row holds, then one more for
                            // updated_at.
                            Json args = Json::array();
                            QStringList marks;
                            for (auto it = r.begin(); it != r.end(); ++it) {
                                args.push_back(it.value());
                                marks << QStringLiteral("?");
                            }
                            args.push_back(now);
                            to.run(QStringLiteral("INSERT INTO ") + t->name + QLatin1Char('(') + cols +
                                       QStringLiteral(", updated_at, dirty) VALUES (") +
                                       marks.join(QStringLiteral(", ")) + QStringLiteral(", ?, 0)"),
                                   args);
                            // A branch starts without photos of its own.
                            to.run(
                                QStringLiteral("UPDATE ") + t->name + QStringLiteral(" SET image_v = 0 WHERE uid = ?"),
                                Json::array({r["uid"]}));
                            // Each copied row is stamped for sync with the same timestamp.
                            stampVersion(to, t->name, asStr(r["uid"]), now, false);
                        }
                    }
                });
            }
            return newId;
        });
        return Json{{"ok", true}, {"id", id}};
    });

    // Edits the name and contacts of any shop in the chain, the main included, since inChain
    // accepts the main's own id.
    on("PUT", R"(/branches/(\d+))",
       [this, mainOf, inChain, branchFields](const httplib::Request& req, httplib::Response&) {
           const Caller c = auth(req);
           const qint64 id = idOf(req);
           inChain(mainOf(c), id);
           const Json f = branchFields(parseObject(req.body));
           db().run(
               QStringLiteral("UPDATE shops SET name = ?, address = ?, phone = ?, phone2 = ?, profile_updated_at = ? "
                              "WHERE id = ?"),
               Json::array({f["name"], f["address"], f["phone"], f["phone2"], nowMs(), id}));
           return Json{{"ok", true}};
       });

    // Registers two routes from one body: close stores 1 and reopen stores 0. The value is copied
    // into a plain int because a lambda cannot capture a structured binding before C++20.
    for (const auto& [action, closed] : {std::pair{"close", 1}, std::pair{"reopen", 0}}) {
        const int value = closed;
        on("POST", std::string(R"(/branches/(\d+)/)") + action,
           [this, mainOf, inChain, value](const httplib::Request& req, httplib::Response&) {
               const Caller c = auth(req);
               const qint64 id = idOf(req);
               const Json s = inChain(mainOf(c), id);
               // The main shop is refused for both actions, reopen included.
               if (s["main_id"].is_null()) throw badRequest(QStringLiteral("The main shop cannot be closed."));
               db().run(QStringLiteral("UPDATE shops SET closed = ? WHERE id = ?"), Json::array({value, id}));
               return Json{{"ok", true}};
           });
    }

    // Moves the caller's token to another shop of the chain or back home. Going home is open to
    // any role. Any other shop needs the role stored in users to be owner, and the shop must
    // belong to the chain whose main is the caller's home shop.
    on("POST", R"(/branches/(\d+)/enter)", [this, inChain](const httplib::Request& req, httplib::Response&) {
        Caller c = auth(req);
        const qint64 id = idOf(req);
        const Json u = db().queryOne(QStringLiteral("SELECT role FROM users WHERE id = ?"), Json::array({c.userId}));
        if (id != c.homeShopId) {
            // Only the owner of the main shop moves between the shops of its chain.
            if (asStr(u["role"]) != QLatin1String("owner")) throw noPermission();
            inChain(c.homeShopId, id);
        }
        // The shop lives on the token row, so later requests with this token work in the new shop.
        db().run(QStringLiteral("UPDATE tokens SET shop_id = ? WHERE hash = ?"), Json::array({id, c.tokenHash}));
        c.shopId = id;
        // Inside a branch the caller counts as its owner; at home the stored role comes back, so a
        // cashier stays a cashier.
        c.role = id == c.homeShopId ? asStr(u["role"]) : QStringLiteral("owner");
        return accountAnswer(c);
    });
}

}  // namespace kasro::service
