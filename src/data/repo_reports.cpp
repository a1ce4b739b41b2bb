// Reports: the dashboard, the period report, rush hours, dead stock, items sold; the shared product list.
#include "data/repo_reports.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/days.h"
#include "core/money.h"
#include "core/records.h"
#include "data/repo_catalogue.h"
#include "data/repo_dues.h"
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

// A uid as the shared list carries it: text or a number's text form; anything else has none.
QString catalogUid(const Json& entry) {
    const Json& v = fieldOf(entry, "uid");
    if (v.is_string() || v.is_number()) return textOf(v);
    return {};
}

// Product uid -> a number from 0, in the order first seen. The walks below look a uid up for every
// sold line and move of a period, so the table is flat and a uid as short as the shop's own is kept
// in its slot: one probe reads one slot and nothing else.
class UidIndex {
public:
    static constexpr size_t kNone = size_t(-1);
    size_t find(std::string_view uid) const {
        if (m_slots.empty()) return kNone;
        const size_t h = std::hash<std::string_view>{}(uid);
        for (size_t i = h & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& s = m_slots[i];
            if (s.at == kEmpty) return kNone;
            if (s.hash == h && holds(s, uid)) return s.at;
        }
    }
    size_t add(std::string_view uid) {
        if (const size_t found = find(uid); found != kNone) return found;
        if ((m_uids.size() + 1) * 2 > m_slots.size()) grow();
        const size_t h = std::hash<std::string_view>{}(uid);
        Slot s{.hash = h, .at = uint32_t(m_uids.size()), .size = uint32_t(uid.size()), .key = {}};
        if (uid.size() <= kInline) std::memcpy(s.key, uid.data(), uid.size());
        put(s);
        m_uids.emplace_back(uid);
        return m_uids.size() - 1;
    }
    size_t size() const { return m_uids.size(); }
    const std::string& uid(size_t at) const { return m_uids[at]; }

private:
    static constexpr size_t kInline = 16;
    static constexpr uint32_t kEmpty = uint32_t(-1);
    struct Slot {
        size_t hash = 0;
        uint32_t at = kEmpty;
        uint32_t size = 0;
        char key[kInline];
    };
    bool holds(const Slot& s, std::string_view uid) const {
        if (s.size != uid.size()) return false;
        if (uid.size() <= kInline) return std::memcmp(s.key, uid.data(), uid.size()) == 0;
        return m_uids[s.at] == uid;
    }
    void put(const Slot& slot) {
        for (size_t i = slot.hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1))
            if (m_slots[i].at == kEmpty) {
                m_slots[i] = slot;
                return;
            }
    }
    void grow() {
        const std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(64, m_slots.size() * 2)));
        for (const Slot& s : old)
            if (s.at != kEmpty) put(s);
    }
    std::vector<Slot> m_slots;  // a power of two in size, at most half full
    std::vector<std::string> m_uids;
};

// The first n characters of UTF-8 text, as SQL's SUBSTR counts them.
std::string firstChars(std::string_view text, size_t n) {
    size_t end = 0;
    for (size_t chars = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars++ == n) break;
    }
    return std::string(text.substr(0, end));
}

bool isDeleted(const Json& v) { return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0); }
bool isOff(const Json& v) { return (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0.0); }

}  // namespace

// ---------------------------------------------------------------- each whole month's sales kept summed
//
// Each month's sold lines summed by product and its bills by day, derived by the first read that covers
// the month, and the months whose sums still hold ("*" while no sale of an odd date was written):
// triggers strike a month off at every write of one of its sales or sale lines, so the next read derives
// it again. The tables and triggers are made by a schema step, empty; a read that finds them not as this
// copy makes them makes them anew and derives every month again. Derived, never synced.

namespace {

// The month whose range [YYYY-MM-01, next month's 01) holds the date d, read as `d` from the given rows:
// a date of the stored shape gives its own; NULL (no sale, no date) strikes nothing off; any other
// date may fall in any month's range, so it strikes off "*", the mark that every month holds.
QString monthOf(const QString& rows) {
    return QStringLiteral(
               "(SELECT CASE WHEN d IS NULL THEN NULL WHEN d GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*' AND "
               "substr(d, 6, 2) BETWEEN '01' AND '12' AND substr(d, 9, 2) <> '00' THEN substr(d, 1, 7) ELSE '*' END "
               "FROM (%1))")
        .arg(rows);
}

QString strike(const QString& rows) {
    return QStringLiteral("DELETE FROM sold_months WHERE month = %1; ").arg(monthOf(rows));
}

struct SoldMonthsSql {
    QStringList tables;
    QStringList triggerNames;
    QStringList triggers;  // as sqlite_master keeps them
};

const SoldMonthsSql& soldMonthsSql() {
    static const SoldMonthsSql sql = [] {
        SoldMonthsSql out;
        out.tables = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS sold_months(month TEXT PRIMARY KEY) WITHOUT ROWID"),
            // Columns without a type keep each sum and uid as the lines' own sums and uids give them.
            QStringLiteral("CREATE TABLE IF NOT EXISTS sold_month_items(month TEXT NOT NULL, n INTEGER NOT NULL, "
                           "medicine_uid, qty, amount, profit, cost, bills INTEGER NOT NULL, PRIMARY KEY(month, n)) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS sold_month_days(month TEXT NOT NULL, day TEXT NOT NULL, n "
                           "INTEGER NOT NULL, total, discount, tax, PRIMARY KEY(month, day)) WITHOUT ROWID"),
        };
        const QString sale = QStringLiteral("SELECT date AS d FROM sales WHERE uid = %1");
        const QString changedSale = QStringLiteral(
            "OLD.uid IS NOT NEW.uid OR OLD.date IS NOT NEW.date OR OLD.total IS NOT NEW.total OR OLD.discount IS NOT "
            "NEW.discount OR OLD.tax IS NOT NEW.tax");
        const QString changedLine = QStringLiteral(
            "OLD.sale_uid IS NOT NEW.sale_uid OR OLD.medicine_uid IS NOT NEW.medicine_uid OR OLD.qty IS NOT NEW.qty "
            "OR OLD.amount IS NOT NEW.amount OR OLD.cost IS NOT NEW.cost");
        // An insert that replaces a row of the same uid deletes it without the delete trigger.
        out.triggerNames = {QStringLiteral("trg_sales_sold_replace"),      QStringLiteral("trg_sales_sold_ins"),
                            QStringLiteral("trg_sales_sold_del"),          QStringLiteral("trg_sales_sold_upd"),
                            QStringLiteral("trg_sale_items_sold_replace"), QStringLiteral("trg_sale_items_sold_ins"),
                            QStringLiteral("trg_sale_items_sold_del"),     QStringLiteral("trg_sale_items_sold_upd")};
        out.triggers = {
            QStringLiteral("CREATE TRIGGER trg_sales_sold_replace BEFORE INSERT ON sales BEGIN %1END")
                .arg(strike(sale.arg(QStringLiteral("NEW.uid")))),
            QStringLiteral("CREATE TRIGGER trg_sales_sold_ins AFTER INSERT ON sales BEGIN %1END")
                .arg(strike(QStringLiteral("SELECT NEW.date AS d"))),
            QStringLiteral("CREATE TRIGGER trg_sales_sold_del AFTER DELETE ON sales BEGIN %1END")
                .arg(strike(QStringLiteral("SELECT OLD.date AS d"))),
            QStringLiteral(
                "CREATE TRIGGER trg_sales_sold_upd AFTER UPDATE OF uid, date, total, discount, tax ON sales WHEN %1 "
                "BEGIN %2%3END")
                .arg(changedSale, strike(QStringLiteral("SELECT OLD.date AS d")),
                     strike(QStringLiteral("SELECT NEW.date AS d"))),
            QStringLiteral("CREATE TRIGGER trg_sale_items_sold_replace BEFORE INSERT ON sale_items BEGIN %1END")
                .arg(strike(QStringLiteral("SELECT s.date AS d FROM sale_items i JOIN sales s ON s.uid = i.sale_uid "
                                           "WHERE i.uid = NEW.uid"))),
            QStringLiteral("CREATE TRIGGER trg_sale_items_sold_ins AFTER INSERT ON sale_items BEGIN %1END")
                .arg(strike(sale.arg(QStringLiteral("NEW.sale_uid")))),
            QStringLiteral("CREATE TRIGGER trg_sale_items_sold_del AFTER DELETE ON sale_items BEGIN %1END")
                .arg(strike(sale.arg(QStringLiteral("OLD.sale_uid")))),
            QStringLiteral(
                "CREATE TRIGGER trg_sale_items_sold_upd AFTER UPDATE OF sale_uid, medicine_uid, qty, amount, cost ON "
                "sale_items WHEN %1 BEGIN %2%3END")
                .arg(changedLine, strike(sale.arg(QStringLiteral("OLD.sale_uid"))),
                     strike(sale.arg(QStringLiteral("NEW.sale_uid")))),
        };
        return out;
    }();
    return sql;
}

// Whether the tables are in the file and the triggers exactly as this copy makes them: while one is
// missing or altered, writes may have gone by unnoted.
bool soldMonthsTracked(Db& db) {
    const SoldMonthsSql& sql = soldMonthsSql();
    QHash<QString, QString> want;
    for (qsizetype i = 0; i < sql.triggers.size(); ++i) want.insert(sql.triggerNames[i], sql.triggers[i]);
    qsizetype triggers = 0, tables = 0;
    bool same = true;
    db.each(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE (type = 'trigger' AND name LIKE "
                           "'trg\\_sale%\\_sold\\_%' ESCAPE '\\') OR (type = 'table' AND name IN ('sold_months', "
                           "'sold_month_items', 'sold_month_days'))"),
            Json::array(), [&](const Db::Row& r) {
                if (r.text(0) == QLatin1String("table")) {
                    ++tables;
                    return;
                }
                ++triggers;
                if (want.value(r.text(1)) != r.text(2)) same = false;
            });
    return same && triggers == want.size() && tables == 3;
}

}  // namespace

QStringList ReportsRepo::soldMonthsSchema() {
    QStringList out;
    for (const QString& name : soldMonthsSql().triggerNames) out << QStringLiteral("DROP TRIGGER IF EXISTS ") + name;
    for (const char* table : {"sold_months", "sold_month_items", "sold_month_days"})
        out << QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table);
    return out + soldMonthsSql().tables + soldMonthsSql().triggers;
}

namespace {

QString monthKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

// Derives the sums of one month from its sales and lines, in place of what was kept for it.
void deriveMonth(Db& db, const QString& month, const QString& from, const QString& to) {
    const Json args = Json::array({month, from, to});
    db.run(QStringLiteral("DELETE FROM sold_month_items WHERE month = ?"), Json::array({month}));
    db.run(QStringLiteral("DELETE FROM sold_month_days WHERE month = ?"), Json::array({month}));
    db.run(QStringLiteral(
               "INSERT INTO sold_month_items(month, n, medicine_uid, qty, amount, profit, cost, bills) SELECT ?1, "
               "row_number() OVER (), * FROM (SELECT si.medicine_uid, SUM(si.qty), SUM(si.amount), SUM(si.amount - "
               "si.qty * si.cost), SUM(si.qty * si.cost), COUNT(DISTINCT s.rowid) FROM sales s JOIN sale_items si ON "
               "si.sale_uid = s.uid WHERE s.date >= ?2 AND s.date < ?3 GROUP BY si.medicine_uid)"),
           args);
    db.run(QStringLiteral("INSERT INTO sold_month_days(month, day, n, total, discount, tax) SELECT ?1, SUBSTR(date, 1, "
                          "10), COUNT(*), SUM(total), SUM(discount), SUM(tax) FROM sales WHERE date >= ?2 AND date < "
                          "?3 GROUP BY 2"),
           args);
    db.run(QStringLiteral("INSERT INTO sold_months(month) VALUES (?)"), Json::array({month}));
}

// The whole calendar months inside [start, end): their keys ("YYYY-MM", first and last) and the days they
// cover, [from, to).
struct MonthSpan {
    QString first;
    QString last;
    QString from;
    QString to;
};

// The whole months of [start, end) with their sums derived where they do not hold; none when the period
// holds no whole month or the sums cannot be made (then the lines are read instead).
std::optional<MonthSpan> soldMonths(Db& db, const QString& start, const QString& end) {
    const QDate s = QDate::fromString(start, QStringLiteral("yyyy-MM-dd"));
    const QDate e = QDate::fromString(end, QStringLiteral("yyyy-MM-dd"));
    if (!s.isValid() || !e.isValid() || s.year() < 1000 || e.year() > 9998) return std::nullopt;
    const QDate first = s.day() == 1 ? s : QDate(s.year(), s.month(), 1).addMonths(1);
    // Months of [first, e) in order, each with the day after it; an open end reads the lines, as
    // centuries of empty months are not worth keeping.
    std::vector<QDate> months;
    for (QDate m = first; m.addMonths(1) <= e && months.size() <= 1200; m = m.addMonths(1)) months.push_back(m);
    if (months.empty() || months.size() > 1200) return std::nullopt;
    MonthSpan span{monthKey(months.front()), monthKey(months.back()), Days::key(months.front()),
                   Days::key(months.back().addMonths(1))};
    try {
        // A savepoint, so that a failure takes back these writes only, inside a read or a write alike.
        db.exec(QStringLiteral("SAVEPOINT sold_months"));
        try {
            if (!soldMonthsTracked(db)) {
                // Dropped or altered by another program: made anew and derived again.
                for (const QString& sql : ReportsRepo::soldMonthsSchema()) db.exec(sql);
            }
            if (db.queryOne(QStringLiteral("SELECT 1 FROM sold_months WHERE month = '*'")).is_null()) {
                // A sale of an odd date was written (or nothing is kept yet): every month is derived anew.
                db.run(QStringLiteral("DELETE FROM sold_months"));
                db.run(QStringLiteral("DELETE FROM sold_month_items"));
                db.run(QStringLiteral("DELETE FROM sold_month_days"));
                db.run(QStringLiteral("INSERT INTO sold_months(month) VALUES ('*')"));
            }
            QSet<QString> held;
            db.each(QStringLiteral("SELECT month FROM sold_months WHERE month >= ? AND month <= ?"),
                    Json::array({span.first, span.last}), [&](const Db::Row& r) { held.insert(r.text(0)); });
            for (const QDate& m : months) {
                const QString key = monthKey(m);
                if (!held.contains(key)) deriveMonth(db, key, Days::key(m), Days::key(m.addMonths(1)));
            }
            db.exec(QStringLiteral("RELEASE sold_months"));
        } catch (...) {
            try {
                db.exec(QStringLiteral("ROLLBACK TO sold_months"));
                db.exec(QStringLiteral("RELEASE sold_months"));
            } catch (...) {  // a failure that ended the whole transaction took the savepoint with it
            }
            throw;
        }
    } catch (const std::exception&) {
        // A file that cannot take the sums now (read-only, busy, without the tables) is read line by line.
        return std::nullopt;
    }
    return span;
}

}  // namespace

// ---------------------------------------------------------------- period figures

Json ReportsRepo::_totalsOf(const Bills& bills, double cogs) {
    const double revenue = round2(bills.revenue);
    const double tax = round2(bills.tax);
    const double cost = round2(cogs);
    const double profit = round2(revenue - tax - cost);
    Json t = Json::object();
    t["invoices"] = bills.n;
    t["revenue"] = revenue;
    t["discount"] = round2(bills.discount);
    t["tax"] = tax;
    t["cogs"] = cost;
    t["profit"] = profit;
    t["margin"] = revenue > 0 ? Json(round2(profit / revenue * 100)) : Json();
    t["avg_bill"] = bills.n > 0 ? round2(revenue / double(bills.n)) : 0.0;
    return t;
}

Json ReportsRepo::_periodTotals(Db& db, const QString& start, const QString& end) {
    const Json row = db.queryOne(QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(s.total), 0) AS revenue, "
                                                "IFNULL(SUM(s.discount), 0) AS discount, IFNULL(SUM(s.tax), 0) AS tax, "
                                                "(SELECT IFNULL(SUM(si.qty * si.cost), 0) FROM sales s JOIN sale_items "
                                                "si ON si.sale_uid = s.uid WHERE %1) AS cogs FROM sales s WHERE %1")
                                     .arg(kSalesIn),
                                 Json::array({start, end, start, end}));
    return _totalsOf(
        {.n = asInt(row["n"]), .revenue = _n(row["revenue"]), .discount = _n(row["discount"]), .tax = _n(row["tax"])},
        _n(row["cogs"]));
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

Json ReportsRepo::_bestOf(Db& db, const SoldWalk& sold, qint64 limit) {
    Json out = Json::array();
    for (const SoldWalk::Figures& f : sold.products) {
        if (qint64(out.size()) >= limit) break;
        // Lines of a product no longer in the shop are not among the best sellers.
        const Json r = db.queryOne(QStringLiteral("SELECT name, unit, pack_unit, pack_size, strip_unit, strip_size "
                                                  "FROM medicines WHERE uid = ?"),
                                   Json::array({f.key}));
        if (r.is_null()) continue;
        Json m = Json::object();
        m["medicine_uid"] = f.key;
        m["name"] = textOf(r["name"]);
        putPacking(m, r);
        m["qty"] = round2(f.qty);
        m["revenue"] = round2(f.revenue);
        m["profit"] = round2(f.profit);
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
        // Credit: what active customers still owe, counting only balances above the settled mark. A
        // customer's kept figures stand for its sales and payments unless stale (or not kept at all).
        const QString fresh = QStringLiteral(
            "IFNULL(c.opening_balance, 0) + IFNULL((SELECT SUM(s.total) FROM sales s WHERE s.customer_uid = c.uid), "
            "0) - IFNULL((SELECT SUM(p.amount) FROM payments p WHERE p.customer_uid = c.uid), 0)");
        const QString balance =
            DuesRepo::_saleSumsTracked(db)
                ? QStringLiteral(
                      "CASE WHEN k.stale = 0 THEN IFNULL(c.opening_balance, 0) + IFNULL(k.spent, 0) - "
                      "IFNULL(k.paid, 0) ELSE %1 END")
                      .arg(fresh)
                : fresh;
        const Json udhaar =
            db.queryOne(QStringLiteral("SELECT IFNULL(SUM(b), 0) AS owed, COUNT(*) AS n FROM (SELECT %1 AS b FROM "
                                       "customers c LEFT JOIN customer_sums k ON k.customer_uid = c.uid WHERE "
                                       "c.active = 1) WHERE ")
                            .arg(balance) +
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

ReportsRepo::SoldWalk ReportsRepo::_soldWalk(Db& db, const QString& start, const QString& end) {
    // Each product's and each category's figures are added up here in one pass over the period's sold
    // lines, where grouping them in SQL sorted every line twice and looked each line's product up twice.
    // A missing figure is left out of its sum, as SQL's SUM leaves it out.
    struct Line {
        std::optional<double> qty;
        std::optional<double> amount;
        std::optional<double> profit;
    };
    struct Group {
        double qty = 0;
        double revenue = 0;
        double profit = 0;
        void add(const Line& l) {
            if (l.qty) qty += *l.qty;
            if (l.amount) revenue += *l.amount;
            if (l.profit) profit += *l.profit;
        }
    };
    struct Product {
        Group figures;
        size_t category = 0;
    };
    UidIndex uids;
    std::vector<Product> products;             // by the uid's number
    std::map<std::string, size_t> categoryAt;  // name -> index; names in byte order, as SQL groups them
    std::vector<Group> categories;
    const auto categoryIndex = [&](const std::string& name) {
        const auto [at, added] = categoryAt.emplace(name, categories.size());
        if (added) categories.emplace_back();
        return at->second;
    };
    const QString noCategory = QStringLiteral("No category");
    // A product no longer in the shop, or without a category, counts under "No category". The first
    // few products are looked up one by one; past them every product's category is read at once.
    std::optional<std::unordered_map<std::string, std::string>> allCategories;
    qint64 lookedUp = 0;
    const auto categoryOf = [&](const std::string& uid) {
        const QString sql = QStringLiteral(
            "SELECT m.uid, IFNULL(c.name, ?) AS category FROM medicines m LEFT JOIN categories c "
            "ON c.uid = m.category_uid");
        if (!allCategories && ++lookedUp > 64) {
            allCategories.emplace();
            db.each(sql, Json::array({noCategory}), [&](const Db::Row& r) {
                if (const std::optional<std::string_view> key = r.textBytes(0))
                    allCategories->emplace(std::string(*key), toStd(r.text(1)));
            });
        }
        if (allCategories) {
            const auto found = allCategories->find(uid);
            return found == allCategories->end() ? toStd(noCategory) : found->second;
        }
        const Json c = db.queryOne(sql + QStringLiteral(" WHERE m.uid = ?"),
                                   Json::array({noCategory, QString::fromStdString(uid)}));
        return toStd(c.is_null() ? noCategory : textOf(c["category"]));
    };
    SoldWalk out;
    // The bills are added up here too, each once, from its first row: a sale without lines has one row,
    // with no line. Each day's key is the date's first ten characters, as SUBSTR gives them.
    std::map<std::string, SoldWalk::Day> days;
    SoldWalk::Day* day = nullptr;
    std::string dayKey;
    std::optional<double> lastSale;
    const auto addBill = [&](const Db::Row& r) {
        ++out.bills.n;
        if (!r.isNull(6)) out.bills.revenue += r.number(6);
        if (!r.isNull(7)) out.bills.discount += r.number(7);
        if (!r.isNull(8)) out.bills.tax += r.number(8);
        const std::optional<std::string_view> date = r.textBytes(5);
        const std::string key = date ? firstChars(*date, 10) : toStd(r.text(5).left(10));
        if (!day || key != dayKey) {
            dayKey = key;
            day = &days[key];
        }
        ++day->bills;
        if (!r.isNull(6)) day->total += r.number(6);
    };
    // One line, or one product's kept sums, under its product and its product's category.
    const auto addLine = [&](const Db::Row& r, const Line& l) {
        if (r.isNull(0)) {
            categories[categoryIndex(toStd(noCategory))].add(l);
            return;
        }
        const std::optional<std::string_view> bytes = r.textBytes(0);
        const std::string other = bytes ? std::string() : toStd(r.text(0));
        const std::string_view uid = bytes ? *bytes : std::string_view(other);
        size_t at = uids.find(uid);
        if (at == UidIndex::kNone) {
            at = uids.add(uid);
            products.push_back({.figures = {}, .category = categoryIndex(categoryOf(uids.uid(at)))});
        }
        Product& p = products[at];
        p.figures.add(l);
        categories[p.category].add(l);
    };
    // The sales dated in [from, to) line by line.
    const auto walk = [&](const QString& from, const QString& to) {
        lastSale.reset();
        db.each(QStringLiteral("SELECT si.medicine_uid, si.qty, si.amount, si.cost, s.rowid, s.date, s.total, "
                               "s.discount, s.tax, si.rowid FROM sales s LEFT JOIN sale_items si ON si.sale_uid = "
                               "s.uid WHERE %1")
                    .arg(kSalesIn),
                Json::array({from, to}), [&](const Db::Row& r) {
                    const double sale = r.number(4);
                    if (lastSale != sale) {
                        lastSale = sale;
                        addBill(r);
                    }
                    if (r.isNull(9)) return;  // a sale without lines
                    Line l;
                    if (!r.isNull(1)) l.qty = r.number(1);
                    if (!r.isNull(2)) l.amount = r.number(2);
                    if (l.qty && !r.isNull(3)) {
                        const double lineCost = *l.qty * r.number(3);
                        out.cost += lineCost;
                        if (l.amount) l.profit = *l.amount - lineCost;
                    }
                    addLine(r, l);
                });
    };
    // The whole months inside the period from their kept sums (a missing figure left out, as above), the
    // days before and after them line by line.
    const std::optional<MonthSpan> span = soldMonths(db, start, end);
    if (!span) {
        walk(start, end);
    } else {
        if (start < span->from) walk(start, span->from);
        const Json months = Json::array({span->first, span->last});
        db.each(QStringLiteral("SELECT day, n, total, discount, tax FROM sold_month_days WHERE month >= ? AND month "
                               "<= ?"),
                months, [&](const Db::Row& r) {
                    const qint64 n = asInt(r.value(1));
                    out.bills.n += n;
                    if (!r.isNull(2)) out.bills.revenue += r.number(2);
                    if (!r.isNull(3)) out.bills.discount += r.number(3);
                    if (!r.isNull(4)) out.bills.tax += r.number(4);
                    SoldWalk::Day& d = days[toStd(r.text(0))];
                    d.bills += n;
                    if (!r.isNull(2)) d.total += r.number(2);
                });
        db.each(QStringLiteral("SELECT medicine_uid, qty, amount, profit, cost FROM sold_month_items WHERE month >= ? "
                               "AND month <= ?"),
                months, [&](const Db::Row& r) {
                    Line l;
                    if (!r.isNull(1)) l.qty = r.number(1);
                    if (!r.isNull(2)) l.amount = r.number(2);
                    if (!r.isNull(3)) l.profit = r.number(3);
                    if (!r.isNull(4)) out.cost += r.number(4);
                    addLine(r, l);
                });
        if (span->to < end) walk(span->to, end);
    }
    // Best first; equal revenues come in the order the lists have always shown them: the later product
    // uid or category name first.
    std::map<std::string_view, const Group*, std::greater<>> byUid;
    for (size_t i = 0; i < products.size(); ++i) byUid.emplace(uids.uid(i), &products[i].figures);
    for (const auto& [uid, g] : byUid)
        out.products.push_back({QString::fromUtf8(uid.data(), qsizetype(uid.size())), g->qty, g->revenue, g->profit});
    for (auto it = categoryAt.rbegin(); it != categoryAt.rend(); ++it) {
        const Group& g = categories[it->second];
        out.categories.push_back({QString::fromStdString(it->first), g.qty, g.revenue, g.profit});
    }
    for (auto& [key, d] : days) {
        d.day = QString::fromStdString(key);
        out.days.push_back(std::move(d));
    }
    // Revenues equal to the cent are equal: sums of the same lines added in another order (kept month sums
    // beside the lines of the days around them) may differ in their last bits.
    const auto best = [](const SoldWalk::Figures& a, const SoldWalk::Figures& b) {
        return round2(a.revenue) > round2(b.revenue);
    };
    std::stable_sort(out.products.begin(), out.products.end(), best);
    std::stable_sort(out.categories.begin(), out.categories.end(), best);
    return out;
}

Json ReportsRepo::report(Db& db, const QString& from, const QString& to) {
    const std::vector<QString> r = range(Json(from), Json(to));
    const QString& start = r[0];
    const QString& end = r[1];
    const Json args = Json::array({start, end});
    return _read(db, [&] {
        const SoldWalk sold = _soldWalk(db, start, end);
        const Json totals = _totalsOf(sold.bills, sold.cost);

        Json categories = Json::array();
        for (const SoldWalk::Figures& c : sold.categories)
            categories.push_back(Json::object({{"category", toStd(c.key)},
                                               {"qty", round2(c.qty)},
                                               {"revenue", round2(c.revenue)},
                                               {"profit", round2(c.profit)}}));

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
        for (const SoldWalk::Day& d : sold.days)
            byDay.push_back(Json::object({{"day", toStd(d.day)}, {"count", d.bills}, {"total", round2(d.total)}}));

        Json out = Json::object();
        out["from"] = start;
        out["to"] = end;
        out["totals"] = totals;
        out["top_medicines"] = _bestOf(db, sold, 15);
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

namespace {

// SQLite's NOCASE order: ASCII letters folded, then the shorter text first.
int compareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
        const int d = fold((unsigned char)a[i]) - fold((unsigned char)b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A date column against a day key, as SQL compares them: a number is below any text, NULL below nothing.
bool dateBefore(const Db::Row& r, int c, const std::string& key) {
    if (r.isNull(c)) return false;
    const std::optional<std::string_view> t = r.textBytes(c);
    if (!t) return true;
    return *t < std::string_view(key);
}

}  // namespace

Json ReportsRepo::salesItems(Db& db, const ItemsQuery& query) {
    const std::vector<QString> r = range(Json(query.from), Json(query.to));
    const std::string start = toStd(r[0]);
    const std::string end = toStd(r[1]);
    // The products asked about, with their names: the filters are the only SQL left; the figures are
    // added up below in one pass over the period's sold lines and one over the moves, where grouping
    // them in SQL looked every move up in the table in product order.
    Json args = Json::array();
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
        where += QStringLiteral(" AND (") + _likeAny({"m.name", "m.generic"}, _contains(q), args) + QLatin1Char(')');
    }
    struct Figures {
        double opening = 0, added = 0, closing = 0, sold = 0, amount = 0;
        qint64 bills = 0;
        qint64 lastSale = -1;
    };
    UidIndex uids;
    std::vector<Figures> figures;  // by the uid's number
    const auto at = [&](std::string_view uid) -> Figures& {
        const size_t i = uids.add(uid);
        if (i == figures.size()) figures.emplace_back();
        return figures[i];
    };
    // The period's sold lines first: unless every product is asked for, only the products sold are listed,
    // and the moves of the others are passed over.
    const auto walk = [&](const QString& from, const QString& to) {
        db.each(QStringLiteral("SELECT si.medicine_uid, s.rowid, si.qty, si.amount FROM sales s CROSS JOIN "
                               "sale_items si ON si.sale_uid = s.uid WHERE %1")
                    .arg(kSalesIn),
                Json::array({from, to}), [&](const Db::Row& row) {
                    const std::optional<std::string_view> uid = row.textBytes(0);
                    if (!uid) return;
                    Figures& f = at(*uid);
                    f.sold += row.number(2);  // a missing figure adds nothing, as in SUM
                    f.amount += row.number(3);
                    // A sale's lines are read together, so a product's bills are counted once each.
                    const qint64 sale = row.value(1).get<qint64>();
                    if (f.lastSale != sale) {
                        f.lastSale = sale;
                        ++f.bills;
                    }
                });
    };
    // Whole months from their kept sums: a sale lies in one month, so the bills add up.
    const std::optional<MonthSpan> span = soldMonths(db, r[0], r[1]);
    if (!span) {
        walk(r[0], r[1]);
    } else {
        if (r[0] < span->from) walk(r[0], span->from);
        db.each(QStringLiteral("SELECT medicine_uid, qty, amount, bills FROM sold_month_items WHERE month >= ? AND "
                               "month <= ?"),
                Json::array({span->first, span->last}), [&](const Db::Row& row) {
                    const std::optional<std::string_view> uid = row.textBytes(0);
                    if (!uid) return;
                    Figures& f = at(*uid);
                    f.sold += row.number(1);
                    f.amount += row.number(2);
                    f.bills += asInt(row.value(3));
                });
        if (span->to < r[1]) walk(span->to, r[1]);
    }

    // Every move counts towards opening and closing, expired batches too; stock coming back from a
    // deleted sale is not new stock, so it raises closing but not added. A move without a quantity
    // adds nothing.
    db.each(QStringLiteral("SELECT medicine_uid, date, qty_delta, reason FROM stock_moves"), Json::array(),
            [&](const Db::Row& row) {
                const std::optional<std::string_view> uid = row.textBytes(0);
                if (!uid) return;
                if (row.isNull(2)) return;
                const size_t i = query.all ? uids.add(*uid) : uids.find(*uid);
                if (i == UidIndex::kNone) return;
                if (i == figures.size()) figures.emplace_back();
                Figures& f = figures[i];
                const double delta = row.number(2);
                const bool beforeStart = dateBefore(row, 1, start);
                const bool beforeEnd = dateBefore(row, 1, end);
                if (beforeStart) f.opening += delta;
                if (beforeEnd) f.closing += delta;
                if (!beforeStart && beforeEnd && delta > 0) {
                    const std::optional<std::string_view> reason = row.textBytes(3);
                    if (!reason || *reason != "sale_del") f.added += delta;
                }
            });
    struct Listed {
        Json row;
        std::string name;
        double sold = 0;
    };
    std::vector<Listed> listed;
    const Figures none;
    db.each(QStringLiteral("SELECT m.uid, m.name, m.generic, m.icon, m.image_v, c.name AS category, m.unit, "
                           "m.pack_unit, m.pack_size, m.strip_unit, m.strip_size FROM medicines m LEFT JOIN categories "
                           "c ON c.uid = m.category_uid WHERE 1 = 1") +
                where,
            args, [&](const Db::Row& row) {
                const std::optional<std::string_view> uid = row.textBytes(0);
                const size_t found = uid ? uids.find(*uid) : UidIndex::kNone;
                const Figures& f = found == UidIndex::kNone ? none : figures[found];
                const double sold = f.sold;
                const double opening = f.opening;
                const double added = f.added;
                const double closing = f.closing;
                const bool kept = query.all ? (sold > 0 || opening != 0 || added > 0 || closing != 0) : sold > 0;
                if (!kept) return;
                Json m = Json::object();
                m["uid"] = row.value(0);
                m["name"] = row.text(1);
                m["generic"] = row.text(2);
                m["icon"] = row.text(3);
                m["image_v"] = asInt(row.value(4));
                m["category"] = row.text(5);
                Json packing = Json::object({{"unit", row.value(6)},
                                             {"pack_unit", row.value(7)},
                                             {"pack_size", row.value(8)},
                                             {"strip_unit", row.value(9)},
                                             {"strip_size", row.value(10)}});
                putPacking(m, packing);
                m["opening"] = round2(opening);
                m["added"] = round2(added);
                m["sold"] = round2(sold);
                m["amount"] = round2(f.amount);
                m["bills"] = f.bills;
                m["closing"] = round2(closing);
                listed.push_back({std::move(m), row.isNull(1) ? std::string() : toStd(row.text(1)), sold});
            });
    // Most sold first, then by name; equal ones come later-read first, as the list has always shown them.
    // Quantities equal to two places are equal, however their lines were added up.
    std::reverse(listed.begin(), listed.end());
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (round2(a.sold) != round2(b.sold)) return round2(a.sold) > round2(b.sold);
        return compareNoCase(a.name, b.name) < 0;
    });
    Json out = Json::array();
    for (size_t i = 0; i < listed.size() && i < 3000; ++i) out.push_back(std::move(listed[i].row));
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
            if (isDeleted(fieldOf(*e, "deleted"))) {
                db.run(QStringLiteral("DELETE FROM catalog_categories WHERE uid = ?"), Json::array({uid}));
                continue;
            }
            db.run(QStringLiteral("INSERT OR REPLACE INTO catalog_categories(uid, name, version, updated_at) "
                                  "VALUES (?, ?, ?, ?)"),
                   Json::array({uid, textOf(fieldOf(*e, "name")), asInt(fieldOf(*e, "version")),
                                asInt(fieldOf(*e, "updated_at"))}));
        }
        for (const Json* e : entries(medicines)) {
            const QString uid = catalogUid(*e);
            if (uid.isEmpty()) continue;
            if (isDeleted(fieldOf(*e, "deleted"))) {
                db.run(QStringLiteral("DELETE FROM catalog_medicines WHERE uid = ?"), Json::array({uid}));
                continue;
            }
            const QString category = textOf(fieldOf(*e, "category_uid"));
            const QString unit = textOf(fieldOf(*e, "unit"));
            db.run(QStringLiteral("INSERT OR REPLACE INTO catalog_medicines(uid, name, generic, category_uid, sku, "
                                  "unit, price, active, version, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   Json::array({uid, textOf(fieldOf(*e, "name")), textOf(fieldOf(*e, "generic")),
                                category.isEmpty() ? Json() : Json(category), textOf(fieldOf(*e, "sku")),
                                unit.isEmpty() ? QStringLiteral("Unit") : unit, asDouble(fieldOf(*e, "price")),
                                isOff(fieldOf(*e, "active")) ? 0 : 1, asInt(fieldOf(*e, "version")),
                                asInt(fieldOf(*e, "updated_at"))}));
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
        // How many rows each synchronised table holds, for the data page.
        {"GET", "dashboard/counts", {}, false, [](Call) { return job(&RepoFrame::counts); }},
        {"GET", "reports/dead-stock", {reports}, true, [](Call c) { return job(&ReportsRepo::deadStock, c.num("days")); }},
        {"GET", "reports/peak-hours", {reports}, false,
            [](Call c) { return job(&ReportsRepo::peakHours, c.text("from"), c.text("to")); }},
        {"GET", "reports", {reports}, true, [](Call c) { return job(&ReportsRepo::report, c.text("from"), c.text("to")); }},
        {"GET", "sales-items", {{"sales"}}, false, [](Call c) { return job(&ReportsRepo::salesItems, ItemsQuery::read(c.query)); }},
    };
}
// clang-format on

}  // namespace kasro
