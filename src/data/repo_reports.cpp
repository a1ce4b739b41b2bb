// Reports: the dashboard, the period report, rush hours, dead stock, items sold; the shared product list.
#include "data/repo_reports.h"

#include <QHash>
#include <algorithm>

#include "core/money.h"
#include "core/records.h"
#include "data/repo_catalogue.h"
#include "data/repo_sales.h"
#include "data/repo_stock.h"

namespace kasro {

namespace {

// Sales dated in [?, ?), the one filter every figure of a period starts from.
const QString kSalesIn = QStringLiteral("s.date >= ? AND s.date < ?");

// A product's packing columns as the lists show them: texts empty when none, sizes at least 1.
void putPacking(Json& out, const Json& row) {
    out["unit"] = textOf(row["unit"]);
    out["pack_unit"] = textOf(row["pack_unit"]);
    out["pack_size"] = CatalogueRepo::packOf(row["pack_size"]);
    out["strip_unit"] = textOf(row["strip_unit"]);
    out["strip_size"] = CatalogueRepo::packOf(row["strip_size"]);
}

const Json& entryKey(const Json& entry, const char* key) {
    static const Json none;
    const auto it = entry.find(key);
    return it == entry.end() ? none : *it;
}

// A uid as the shared list carries it: text or a number's text form; anything else has none.
QString catalogUid(const Json& entry) {
    const Json& v = entryKey(entry, "uid");
    if (v.is_string() || v.is_number()) return textOf(v);
    return {};
}

bool isDeleted(const Json& v) { return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0); }
bool isOff(const Json& v) { return (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0.0); }

}  // namespace

// ---------------------------------------------------------------- period figures

Json ReportsRepo::_periodTotals(Db& db, const QString& start, const QString& end) {
    const Json row = db.queryOne(
        QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(s.total), 0) AS revenue, IFNULL(SUM(s.discount), 0) AS "
                       "discount, IFNULL(SUM(s.tax), 0) AS tax, (SELECT IFNULL(SUM(si.qty * si.cost), 0) FROM sales s "
                       "JOIN sale_items si ON si.sale_uid = s.uid WHERE %1) AS cogs FROM sales s WHERE %1")
            .arg(kSalesIn),
        Json::array({start, end, start, end}));
    const qint64 invoices = asInt(row["n"]);
    const double revenue = round2(_n(row["revenue"]));
    const double tax = round2(_n(row["tax"]));
    const double cogs = round2(_n(row["cogs"]));
    const double profit = round2(revenue - tax - cogs);
    Json t = Json::object();
    t["invoices"] = invoices;
    t["revenue"] = revenue;
    t["discount"] = round2(_n(row["discount"]));
    t["tax"] = tax;
    t["cogs"] = cogs;
    t["profit"] = profit;
    t["margin"] = revenue > 0 ? Json(round2(profit / revenue * 100)) : Json();
    t["avg_bill"] = invoices > 0 ? round2(revenue / double(invoices)) : 0.0;
    return t;
}

Json ReportsRepo::_topMedicines(Db& db, const QString& start, const QString& end, qint64 limit) {
    const Json rows = db.query(
        QStringLiteral("SELECT si.medicine_uid, m.name, m.unit, m.pack_unit, m.pack_size, m.strip_unit, m.strip_size, "
                       "SUM(si.qty) AS qty, SUM(si.amount) AS revenue, SUM(si.amount - si.qty * si.cost) AS profit "
                       "FROM sales s JOIN sale_items si ON si.sale_uid = s.uid JOIN medicines m ON m.uid = "
                       "si.medicine_uid WHERE %1 GROUP BY si.medicine_uid ORDER BY revenue DESC LIMIT ?")
            .arg(kSalesIn),
        Json::array({start, end, std::max<qint64>(limit, 0)}));
    Json out = Json::array();
    for (const Json& r : rows) {
        Json m = Json::object();
        m["medicine_uid"] = r["medicine_uid"];
        m["name"] = textOf(r["name"]);
        putPacking(m, r);
        m["qty"] = round2(_n(r["qty"]));
        m["revenue"] = round2(_n(r["revenue"]));
        m["profit"] = round2(_n(r["profit"]));
        out.push_back(std::move(m));
    }
    return out;
}

// ---------------------------------------------------------------- dashboard

Json ReportsRepo::dashboard(Db& db, qint64 days) {
    if (days != 7 && days != 30 && days != 90) days = 30;
    return _read(db, [&] {
        const QString today = todayKey();
        const QString tomorrow = addDays(today, 1);
        const QString start = addDays(today, -(days - 1));
        const Json todays =
            db.queryOne(QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(s.total), 0) AS total FROM sales s WHERE %1")
                            .arg(kSalesIn),
                        Json::array({today, tomorrow}));
        // Credit: what active customers still owe, counting only balances above the settled mark.
        const Json udhaar = db.queryOne(
            QStringLiteral(
                "SELECT IFNULL(SUM(b), 0) AS owed, COUNT(*) AS n FROM (SELECT IFNULL(c.opening_balance, 0) + "
                "IFNULL((SELECT SUM(s.total) FROM sales s WHERE s.customer_uid = c.uid), 0) - "
                "IFNULL((SELECT SUM(p.amount) FROM payments p WHERE p.customer_uid = c.uid), 0) AS b "
                "FROM customers c WHERE c.active = 1) WHERE ") +
            Money::sqlOwes(QStringLiteral("b")));
        const Json byDay = db.query(QStringLiteral("SELECT SUBSTR(s.date, 1, 10) AS day, SUM(s.total) AS total, "
                                                   "COUNT(*) AS n FROM sales s WHERE %1 GROUP BY day")
                                        .arg(kSalesIn),
                                    Json::array({start, tomorrow}));
        QHash<QString, std::pair<double, qint64>> daySums;
        for (const Json& r : byDay) daySums.insert(textOf(r["day"]), {_n(r["total"]), asInt(r["n"])});
        Json series = Json::array();
        for (qint64 i = 0; i < days; ++i) {
            const QString day = addDays(start, i);
            const auto found = daySums.value(day, {0.0, 0});
            series.push_back(
                Json::object({{"day", toStd(day)}, {"total", round2(found.first)}, {"count", found.second}}));
        }
        SalesRepo::SalesQuery recent;
        recent.limit = 6;

        Json d = Json::object();
        d["today_sales"] = round2(_n(todays["total"]));
        d["today_invoices"] = asInt(todays["n"]);
        d["period_days"] = days;
        d["period"] = _periodTotals(db, start, tomorrow);
        d["previous"] = _periodTotals(db, addDays(start, -days), start);
        d["udhaar"] = round2(_n(udhaar["owed"]));
        d["udhaar_customers"] = asInt(udhaar["n"]);
        d["inventory"] = StockRepo::inventorySummary(db);
        d["top_medicines"] = _topMedicines(db, start, tomorrow, 5);
        d["series"] = std::move(series);
        d["recent"] = SalesRepo::sales(db, recent);
        return d;
    });
}

// ---------------------------------------------------------------- period report

Json ReportsRepo::report(Db& db, const QString& from, const QString& to) {
    const std::vector<QString> r = range(Json(from), Json(to));
    const QString& start = r[0];
    const QString& end = r[1];
    const Json args = Json::array({start, end});
    return _read(db, [&] {
        const Json totals = _periodTotals(db, start, end);

        Json categories = Json::array();
        for (const Json& c :
             db.query(QStringLiteral(
                          "SELECT IFNULL(c.name, 'No category') AS category, SUM(si.qty) AS qty, SUM(si.amount) "
                          "AS revenue, SUM(si.amount - si.qty * si.cost) AS profit FROM sales s JOIN sale_items "
                          "si ON si.sale_uid = s.uid LEFT JOIN medicines m ON m.uid = si.medicine_uid LEFT JOIN "
                          "categories c ON c.uid = m.category_uid WHERE %1 GROUP BY IFNULL(c.name, 'No category') "
                          "ORDER BY revenue DESC")
                          .arg(kSalesIn),
                      args))
            categories.push_back(Json::object({{"category", toStd(textOf(c["category"]))},
                                               {"qty", round2(_n(c["qty"]))},
                                               {"revenue", round2(_n(c["revenue"]))},
                                               {"profit", round2(_n(c["profit"]))}}));

        Json staff = Json::array();
        if (asInt(totals["invoices"]) > 0)
            staff.push_back(Json::object(
                {{"staff", "This device"}, {"invoices", totals["invoices"]}, {"total", totals["revenue"]}}));

        Json moneyIn = Json::array();
        for (const Json& p :
             db.query(QStringLiteral("SELECT IFNULL(method, 'cash') AS method, COUNT(*) AS n, IFNULL(SUM(amount), 0) "
                                     "AS amount FROM payments WHERE date >= ? AND date < ? GROUP BY IFNULL(method, "
                                     "'cash') ORDER BY amount DESC"),
                      args))
            moneyIn.push_back(Json::object({{"method", toStd(textOf(p["method"]))},
                                            {"count", asInt(p["n"])},
                                            {"amount", round2(_n(p["amount"]))}}));

        const Json buys = db.queryOne(
            QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(total), 0) AS total, IFNULL(SUM(paid), 0) AS paid FROM "
                           "purchases WHERE date >= ? AND date < ?"),
            args);
        const Json supplierPaid = db.scalar(
            QStringLiteral("SELECT IFNULL(SUM(amount), 0) FROM supplier_payments WHERE date >= ? AND date < ?"), args);

        Json byDay = Json::array();
        for (const Json& d : db.query(QStringLiteral("SELECT SUBSTR(s.date, 1, 10) AS day, COUNT(*) AS n, SUM(s.total) "
                                                     "AS total FROM sales s WHERE %1 GROUP BY day ORDER BY day")
                                          .arg(kSalesIn),
                                      args))
            byDay.push_back(Json::object(
                {{"day", toStd(textOf(d["day"]))}, {"count", asInt(d["n"])}, {"total", round2(_n(d["total"]))}}));

        Json out = Json::object();
        out["from"] = start;
        out["to"] = end;
        out["totals"] = totals;
        out["top_medicines"] = _topMedicines(db, start, end, 15);
        out["categories"] = std::move(categories);
        out["staff"] = std::move(staff);
        out["money_in"] = std::move(moneyIn);
        out["purchases"] = Json::object({{"count", asInt(buys["n"])},
                                         {"total", round2(_n(buys["total"]))},
                                         {"paid_at_purchase", round2(_n(buys["paid"]))}});
        out["supplier_paid"] = round2(_n(supplierPaid));
        out["by_day"] = std::move(byDay);
        out["stock"] = StockRepo::inventorySummary(db);
        return out;
    });
}

// ---------------------------------------------------------------- rush hours

Json ReportsRepo::peakHours(Db& db, const QString& from, const QString& to) {
    const std::vector<QString> r = range(Json(from), Json(to));
    // The hour the sale was written, so a back-dated sale counts when it was rung up.
    const Json groups = db.query(
        QStringLiteral("SELECT CAST(strftime('%H', IFNULL(NULLIF(s.created_at, ''), s.date)) AS INTEGER) AS h, "
                       "COUNT(*) AS n, SUM(s.total) AS total FROM sales s WHERE %1 GROUP BY h")
            .arg(kSalesIn),
        Json::array({r[0], r[1]}));
    qint64 bills[24] = {};
    double totals[24] = {};
    for (const Json& g : groups) {
        if (!g["h"].is_number_integer()) continue;  // a date without a readable hour
        const qint64 h = g["h"].get<qint64>();
        if (h < 0 || h > 23) continue;
        bills[h] = asInt(g["n"]);
        totals[h] = _n(g["total"]);
    }
    Json out = Json::array();
    for (int h = 0; h < 24; ++h)
        out.push_back(Json::object({{"hour", h}, {"bills", bills[h]}, {"total", round2(totals[h])}}));
    return out;
}

// ---------------------------------------------------------------- dead stock

Json ReportsRepo::deadStock(Db& db, std::optional<qint64> days) {
    const qint64 d = std::clamp<qint64>(days.value_or(60), 7, 730);
    const QString today = todayKey();
    const QString cutoff = addDays(today, -d);
    // A product sold on the cutoff day or later is not dead, so the recent sales rule most products out
    // first; only the rest have their stock and last sale worked out. "+": a pass over the table, not
    // the list-order index, which would look every row up on the side.
    const QString live = QStringLiteral("(IFNULL(b.expiry, '') = '' OR b.expiry >= ?1)");
    const Json rows = db.query(
        QStringLiteral(
            "SELECT z.*, (SELECT MAX(s.date) FROM sale_items si JOIN sales s ON s.uid = si.sale_uid "
            "WHERE si.medicine_uid = z.uid) AS last_sale FROM (SELECT * FROM (SELECT m.uid, m.name, m.icon, "
            "m.image_v, c.name AS category, m.unit, m.pack_unit, m.pack_size, m.strip_unit, m.strip_size, "
            "(SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
            "WHERE b.medicine_uid = m.uid AND %1) AS stock, "
            "(SELECT SUM(sm.qty_delta * b.cost) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
            "WHERE b.medicine_uid = m.uid AND %1) AS value "
            "FROM medicines m LEFT JOIN categories c ON c.uid = m.category_uid "
            "WHERE +m.active = 1 AND IFNULL(m.item_kind, '') = '' AND m.uid NOT IN (SELECT si.medicine_uid FROM "
            "sales s JOIN sale_items si ON si.sale_uid = s.uid WHERE s.date >= ?2 AND si.medicine_uid IS NOT NULL)) "
            "WHERE stock > 0.0001 ORDER BY value DESC, name COLLATE NOCASE LIMIT 500) z "
            "ORDER BY z.value DESC, z.name COLLATE NOCASE")
            .arg(live),
        Json::array({today, cutoff}));
    Json list = Json::array();
    for (const Json& r : rows) {
        Json m = Json::object();
        m["uid"] = r["uid"];
        m["name"] = textOf(r["name"]);
        m["icon"] = textOf(r["icon"]);
        m["image_v"] = asInt(r["image_v"]);
        m["category"] = textOf(r["category"]);
        putPacking(m, r);
        m["stock"] = round2(_n(r["stock"]));
        m["value"] = round2(_n(r["value"]));
        m["last_sale"] = r["last_sale"].is_null() ? Json() : Json(textOf(r["last_sale"]).left(10));
        list.push_back(std::move(m));
    }
    return Json::object({{"days", d}, {"rows", std::move(list)}});
}

// ---------------------------------------------------------------- items sold

Json ReportsRepo::salesItems(Db& db, const ItemsQuery& query) {
    const std::vector<QString> r = range(Json(query.from), Json(query.to));
    const QString& start = r[0];
    const QString& end = r[1];
    Json args = Json::array({start, start, end, end, start, end});
    QString where;
    if (!query.category.isEmpty()) {
        where += QStringLiteral(" AND m.category_uid = ?");
        args.push_back(query.category);
    }
    if (!query.medicine.isEmpty()) {
        where += QStringLiteral(" AND m.uid = ?");
        args.push_back(query.medicine);
    }
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        where += QStringLiteral(" AND (m.name LIKE ? ESCAPE '\\' OR m.generic LIKE ? ESCAPE '\\')");
        args.push_back(_contains(q));
        args.push_back(_contains(q));
    }
    const QString kept = query.all ? QStringLiteral("(sold > 0 OR opening <> 0 OR added > 0 OR closing <> 0)")
                                   : QStringLiteral("sold > 0");
    // Every move counts towards opening and closing, expired batches too; stock coming back from a
    // deleted sale is not new stock, so it raises closing but not added.
    const QString sql = QStringLiteral(
                            "SELECT * FROM (SELECT m.uid, m.name, m.generic, m.icon, m.image_v, c.name AS category, "
                            "m.unit, m.pack_unit, m.pack_size, m.strip_unit, m.strip_size, "
                            "IFNULL(mv.opening, 0) AS opening, IFNULL(mv.added, 0) AS added, "
                            "IFNULL(sd.sold, 0) AS sold, IFNULL(sd.amount, 0) AS amount, IFNULL(sd.bills, 0) AS bills, "
                            "IFNULL(mv.closing, 0) AS closing FROM medicines m "
                            "LEFT JOIN categories c ON c.uid = m.category_uid "
                            "LEFT JOIN (SELECT medicine_uid, "
                            "SUM(CASE WHEN date < ? THEN qty_delta ELSE 0 END) AS opening, "
                            "SUM(CASE WHEN date >= ? AND date < ? AND qty_delta > 0 AND IFNULL(reason, '') <> "
                            "'sale_del' THEN qty_delta ELSE 0 END) AS added, "
                            "SUM(CASE WHEN date < ? THEN qty_delta ELSE 0 END) AS closing "
                            "FROM stock_moves GROUP BY medicine_uid) mv ON mv.medicine_uid = m.uid "
                            "LEFT JOIN (SELECT si.medicine_uid, SUM(si.qty) AS sold, SUM(si.amount) AS amount, "
                            "COUNT(DISTINCT s.uid) AS bills FROM sales s JOIN sale_items si ON si.sale_uid = s.uid "
                            "WHERE %1 GROUP BY si.medicine_uid) sd ON sd.medicine_uid = m.uid WHERE 1 = 1%2) "
                            "WHERE %3 ORDER BY sold DESC, name COLLATE NOCASE LIMIT 3000")
                            .arg(kSalesIn, where, kept);
    Json out = Json::array();
    for (const Json& row : db.query(sql, args)) {
        Json m = Json::object();
        m["uid"] = row["uid"];
        m["name"] = textOf(row["name"]);
        m["generic"] = textOf(row["generic"]);
        m["icon"] = textOf(row["icon"]);
        m["image_v"] = asInt(row["image_v"]);
        m["category"] = textOf(row["category"]);
        putPacking(m, row);
        m["opening"] = round2(_n(row["opening"]));
        m["added"] = round2(_n(row["added"]));
        m["sold"] = round2(_n(row["sold"]));
        m["amount"] = round2(_n(row["amount"]));
        m["bills"] = asInt(row["bills"]);
        m["closing"] = round2(_n(row["closing"]));
        out.push_back(std::move(m));
    }
    return out;
}

// ---------------------------------------------------------------- shared product list

void ReportsRepo::applyCatalog(Db& db, const Json& categories, const Json& medicines) {
    const auto entries = [](const Json& list) {
        std::vector<const Json*> out;
        if (list.is_array())
            for (const Json& e : list)
                if (e.is_object()) out.push_back(&e);  // an entry of another shape is skipped
        return out;
    };
    db.transaction([&] {
        for (const Json* e : entries(categories)) {
            const QString uid = catalogUid(*e);
            if (uid.isEmpty()) continue;
            if (isDeleted(entryKey(*e, "deleted"))) {
                db.run(QStringLiteral("DELETE FROM catalog_categories WHERE uid = ?"), Json::array({uid}));
                continue;
            }
            db.run(QStringLiteral("INSERT OR REPLACE INTO catalog_categories(uid, name, version, updated_at) "
                                  "VALUES (?, ?, ?, ?)"),
                   Json::array({uid, textOf(entryKey(*e, "name")), asInt(entryKey(*e, "version")),
                                asInt(entryKey(*e, "updated_at"))}));
        }
        for (const Json* e : entries(medicines)) {
            const QString uid = catalogUid(*e);
            if (uid.isEmpty()) continue;
            if (isDeleted(entryKey(*e, "deleted"))) {
                db.run(QStringLiteral("DELETE FROM catalog_medicines WHERE uid = ?"), Json::array({uid}));
                continue;
            }
            const QString category = textOf(entryKey(*e, "category_uid"));
            const QString unit = textOf(entryKey(*e, "unit"));
            db.run(QStringLiteral("INSERT OR REPLACE INTO catalog_medicines(uid, name, generic, category_uid, sku, "
                                  "unit, price, active, version, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   Json::array({uid, textOf(entryKey(*e, "name")), textOf(entryKey(*e, "generic")),
                                category.isEmpty() ? Json() : Json(category), textOf(entryKey(*e, "sku")),
                                unit.isEmpty() ? QStringLiteral("Unit") : unit, asDouble(entryKey(*e, "price")),
                                isOff(entryKey(*e, "active")) ? 0 : 1, asInt(entryKey(*e, "version")),
                                asInt(entryKey(*e, "updated_at"))}));
        }
    });
}

// ---------------------------------------------------------------- routes

ReportsRepo::ItemsQuery ReportsRepo::ItemsQuery::read(const Query& query) {
    ItemsQuery q;
    q.all = PageQuery::text(query, "filter") == QLatin1String("all");
    q.category = PageQuery::text(query, "category");
    q.from = PageQuery::text(query, "from");
    q.medicine = PageQuery::text(query, "medicine");
    q.q = PageQuery::text(query, "q");
    q.to = PageQuery::text(query, "to");
    return q;
}

namespace report_routes {

// The dashboard covers 7, 30 or 90 days; anything else reads as 30.
qint64 dashboardDays(const Call& c) {
    const qint64 days = c.num("days").value_or(30);
    return days == 7 || days == 30 || days == 90 ? days : 30;
}

}  // namespace report_routes

// clang-format off
std::vector<Route> ReportsRepo::routes() {
    using report_routes::dashboardDays;
    const QStringList reports{QStringLiteral("reports")};
    return {
        {"GET", "dashboard", {}, true, [](Call c) { return job(&ReportsRepo::dashboard, dashboardDays(c)); }},
        {"GET", "reports/dead-stock", {reports}, true, [](Call c) { return job(&ReportsRepo::deadStock, c.num("days")); }},
        {"GET", "reports/peak-hours", {reports}, false,
            [](Call c) { return job(&ReportsRepo::peakHours, c.text("from"), c.text("to")); }},
        {"GET", "reports", {reports}, true, [](Call c) { return job(&ReportsRepo::report, c.text("from"), c.text("to")); }},
        {"GET", "sales-items", {{"sales"}}, false, [](Call c) { return job(&ReportsRepo::salesItems, ItemsQuery::read(c.query)); }},
    };
}
// clang-format on

}  // namespace kasro
