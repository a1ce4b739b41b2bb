// Stock and batches: the move writer, batch allocation, batch lists, the inventory summary, the move
// history, write-offs, stock counts, usage of raw materials, batch numbers and the low-stock level.
#include "data/repo_stock.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/records.h"
#include "core/rounding.h"
#include "data/repo_catalogue.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

const QString kBatchStock =
    QStringLiteral("(SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves GROUP BY batch_uid)");

// The reasons whose moves keep the batch's cost of the moment: the books and supplier balances value them by it.
bool keepsCost(const QString& reason) {
    static const QSet<QString> reasons{QStringLiteral("opening"), QStringLiteral("adjust"), QStringLiteral("expired"),
                                       QStringLiteral("damaged"), QStringLiteral("return"), QStringLiteral("used")};
    return reasons.contains(reason);
}

// A batch row with its stock as "qty"; a missing batch is a not_found.
Json batchRow(Db& db, const QString& batchUid) {
    const Json row =
        db.queryOne(QStringLiteral("SELECT b.*, IFNULL((SELECT SUM(qty_delta) FROM stock_moves sm "
                                   "WHERE sm.batch_uid = b.uid), 0) AS qty FROM batches b WHERE b.uid = ?"),
                    Json::array({batchUid}));
    if (row.is_null()) throw StockRepo::_notFound(QStringLiteral("Batch not found"));
    return StockRepo::_row(row);
}

}  // namespace

// ---------------------------------------------------------------- the move writer

const QString& StockRepo::_stockOf() {
    static const QString sql = QStringLiteral(
        "CASE WHEN k.stale = 0 THEN k.cents / 100.0 ELSE (SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE "
        "sm.batch_uid = b.uid) END");
    return sql;
}

void StockRepo::_move(Txn& txn, const QString& medicineUid, const QString& batchUid, const QString& reason,
                      const QString& date, const QString& ref, double qty, const QString& srcUid) {
    const double delta = round2(qty);
    if (delta == 0) return;
    // A quantity no one could count is refused, never skipped: a skipped move would be answered as done.
    if (!std::isfinite(delta)) throw _bad(QStringLiteral("Enter a valid quantity"));
    Json row = Json::object();
    row["medicine_uid"] = medicineUid;
    row["batch_uid"] = batchUid;
    row["date"] = date;
    row["qty_delta"] = delta;
    row["reason"] = reason;
    row["ref"] = _clip(ref, 60);
    row["src_uid"] = srcUid;
    const QString uid = txn.insert(QStringLiteral("stock_moves"), row);
    if (keepsCost(reason))
        txn.db.run(QStringLiteral(
                       "INSERT OR REPLACE INTO move_costs (uid, unit_cost) SELECT ?, cost FROM batches WHERE uid = ?"),
                   Json::array({uid, batchUid}));
}

// ---------------------------------------------------------------- batch lists

RepoFrame::Page StockRepo::_batchList(Db& db, const BatchQuery& query) {
    const QString today = todayKey();
    const qint64 alert = CatalogueRepo::alertDays(db);
    QString where = QStringLiteral("IFNULL(bq.qty, 0) > 0 AND IFNULL(m.item_kind, '') <> 'made'");
    Json args = Json::array();
    // The batches a narrowed list can hold, as a condition on the batches table: their stock alone is
    // summed, so a short list never reads the whole shop's moves.
    QString narrow;
    Json narrowArgs = Json::array();
    if (query.filter == QLatin1String("expiring")) {
        where += QStringLiteral(" AND b.expiry >= ? AND b.expiry <= ?");
        args.push_back(today);
        args.push_back(addDays(today, alert));
        narrow = QStringLiteral("expiry >= ? AND expiry <= ?");
        narrowArgs = args;
    } else if (query.filter == QLatin1String("expired")) {
        where += QStringLiteral(" AND IFNULL(b.expiry, '') <> '' AND b.expiry < ?");
        args.push_back(today);
        narrow = QStringLiteral("IFNULL(expiry, '') <> '' AND expiry < ?");
        narrowArgs = args;
    }
    if (query.medicine && !query.medicine->isEmpty()) {
        where += QStringLiteral(" AND b.medicine_uid = ?");
        args.push_back(*query.medicine);
        narrow = QStringLiteral("medicine_uid = ?");
        narrowArgs = Json::array({*query.medicine});
    }
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        where += QStringLiteral(" AND (") + _likeAny({"m.name", "b.batch_no"}, _contains(q), args) + QLatin1Char(')');
    }
    const QString stock = narrow.isEmpty()
                              ? kBatchStock
                              : QStringLiteral(
                                    "(SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves WHERE batch_uid "
                                    "IN (SELECT uid FROM batches WHERE %1) GROUP BY batch_uid)")
                                    .arg(narrow);
    if (!narrow.isEmpty()) {
        Json all = std::move(narrowArgs);
        for (Json& a : args) all.push_back(std::move(a));
        args = std::move(all);
    }
    const QString columns = QStringLiteral(
        "b.*, m.name AS name, IFNULL(m.icon, '') AS icon, m.image_v AS image_v, m.unit AS unit, "
        "IFNULL(m.pack_unit, '') AS pack_unit, IFNULL(m.strip_unit, '') AS strip_unit, "
        "m.pack_size AS pack_size, m.strip_size AS strip_size, s.name AS supplier, bq.qty AS qty");
    const QString joins = QStringLiteral(
        "FROM batches b JOIN medicines m ON m.uid = b.medicine_uid LEFT JOIN %1 bq ON bq.batch_uid = b.uid "
        "LEFT JOIN suppliers s ON s.uid = b.supplier_uid ");
    const QString from = joins.arg(stock) + QStringLiteral("WHERE ") + where;
    const QString sql = QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + from;
    const QString order = QStringLiteral("(IFNULL(expiry, '') = ''), expiry, name COLLATE NOCASE");
    const Sums sums{{QStringLiteral("qty"), QStringLiteral("SUM(qty)")},
                    {QStringLiteral("value"), QStringLiteral("SUM(qty * cost)")}};
    Page page;
    if (!query.count) {
        page = _pageOrdered(db, sql, order, args, false, 1000, query.limit, query.offset);
    } else {
        // A list paged on screen: its count and sums and the order of the whole list (batch row ids) are
        // kept until the data changes, so a page step reads only its own rows instead of summing every
        // batch's moves and sorting the whole list again.
        page = _whole(db, sql, args, sums);
        const Json ids = db.kept(QStringLiteral("batches-order ") + from, args, [&] {
            Json out = Json::array();
            db.each(QStringLiteral("SELECT rid FROM (SELECT b.rowid AS rid, b.expiry AS expiry, m.name AS name ") +
                        from + QStringLiteral(") ORDER BY ") + order,
                    args, [&](const Db::Row& r) { out.push_back(r.value(0)); });
            return out;
        });
        const qint64 first = std::min<qint64>(_skip(query.offset), qint64(ids.size()));
        const qint64 end = std::min<qint64>(first + _cap(query.limit, 1000), qint64(ids.size()));
        Json slice = Json::array();
        QHash<qint64, qsizetype> at;
        for (qint64 i = first; i < end; ++i) {
            at.insert(asInt(ids[size_t(i)]), qsizetype(i - first));
            slice.push_back(ids[size_t(i)]);
        }
        if (!slice.empty()) {
            // The page's batches alone, their stock from their own moves (summed as the whole list does).
            const QString pageStock = QStringLiteral(
                "(SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves WHERE batch_uid IN "
                "(SELECT uid FROM batches WHERE rowid IN (SELECT value FROM json_each(?))) GROUP BY batch_uid)");
            Json found =
                db.query(QStringLiteral("SELECT ") + columns + QStringLiteral(", b.rowid AS _rid ") +
                             joins.arg(pageStock) + QStringLiteral("WHERE b.rowid IN (SELECT value FROM json_each(?))"),
                         Json::array({slice.dump(), slice.dump()}));
            std::vector<Json> ordered(size_t(end - first));
            for (Json& row : found) {
                const qsizetype i = at.value(asInt(row["_rid"]), -1);
                row.erase("_rid");
                if (i >= 0) ordered[size_t(i)] = std::move(row);
            }
            for (Json& r : ordered)
                if (!r.is_null()) page.rows.push_back(std::move(r));
        }
    }
    // Each row becomes its batch record where it lies: a long list is neither copied nor re-parsed per
    // row, and batches sharing an expiry day share its state.
    QHash<QString, Json> stateOf;
    for (Json& b : page.rows) {
        b.erase("dirty");
        auto& fields = b.get_ref<Json::object_t&>();
        fields.reserve(fields.size() + 4);  // room for the value and the state, so adding them moves nothing
        const double qty = _n(b["qty"]);
        const double cost = _n(b["cost"]);
        b["image_v"] = asInt(b["image_v"]);
        b["pack_size"] = CatalogueRepo::packOf(b["pack_size"]);
        b["strip_size"] = CatalogueRepo::packOf(b["strip_size"]);
        b["qty"] = round2(qty);
        b["cost"] = cost;
        b["price"] = _n(b["price"]);
        b["value"] = round2(qty * cost);
        const QString stored = textOf(b["expiry"]);
        auto state = stateOf.constFind(stored);
        if (state == stateOf.cend()) {
            Json fieldsOfDay = Json::object();
            CatalogueRepo::_batchStatus(fieldsOfDay, CatalogueRepo::_expiryKey(b["expiry"]), today, alert);
            state = stateOf.insert(stored, std::move(fieldsOfDay));
        }
        for (auto it = state->begin(); it != state->end(); ++it) b[it.key()] = it.value();
    }
    return page;
}

Json StockRepo::batchesPage(Db& db, const BatchQuery& query) {
    const Page page = _batchList(db, query);
    return _paged(page.rows, page.total, query.count ? page.sums : Json());
}

Json StockRepo::batches(Db& db, BatchQuery query) {
    query.count = false;
    return _batchList(db, query).rows;  // the rows themselves, moved out of the read
}

Json StockRepo::inventorySummary(Db& db) {
    const QString today = todayKey();
    const qint64 alert = CatalogueRepo::alertDays(db);
    const QString until = addDays(today, alert);
    // One pass over the moves gives every batch's stock; the batch figures and each product's sellable
    // stock are added up from it, so the dashboard does not read a large shop's moves several times.
    // Rows are read by position as they come, never held as records: a large shop has tens of
    // thousands of each.
    double liveCost = 0, retail = 0, deadCost = 0;
    qint64 liveCount = 0, deadCount = 0, soon = 0;
    QHash<QString, double> sellable;  // product uid -> stock of its batches that have not expired
    QSet<QString> stocked;            // products that ever had stock moved into a batch
    db.each(QStringLiteral("SELECT b.medicine_uid, b.expiry, b.cost, b.price, bq.qty FROM batches b JOIN %1 bq ON "
                           "bq.batch_uid = b.uid")
                .arg(kBatchStock),
            Json::array(), [&](const Db::Row& b) {
                const double qty = b.number(4);
                const QString expiry = b.text(1);
                const bool live = expiry.isEmpty() || expiry >= today;
                stocked.insert(b.text(0));
                if (live) sellable[b.text(0)] += qty;
                if (!(qty > 0)) return;
                if (live) {
                    liveCost += qty * b.number(2);
                    retail += qty * b.number(3);
                    ++liveCount;
                    if (!expiry.isEmpty() && expiry <= until) ++soon;
                } else {
                    deadCost += qty * b.number(2);
                    ++deadCount;
                }
            });
    // The shop's own active products, as its product list counts them: low at or below the reorder
    // level, out at or below nothing; made items are neither.
    // "+": a pass over the table; the list-order index would look every row up on the side.
    qint64 products = 0, low = 0, out = 0, outAfterStock = 0;
    db.each(QStringLiteral("SELECT uid, item_kind, reorder_level FROM medicines m WHERE +m.active = 1 LIMIT 50000"),
            Json::array(), [&](const Db::Row& m) {
                ++products;
                if (m.text(1) == QLatin1String("made")) return;
                const double stock = round2(sellable.value(m.text(0), 0));
                if (stock <= m.number(2)) ++low;
                if (stock <= 0) ++out;
                if (stock <= 0 && stocked.contains(m.text(0))) ++outAfterStock;
            });
    Json s = Json::object();
    s["stock_value"] = round2(liveCost);
    s["retail_value"] = round2(retail);
    s["batches"] = liveCount;
    s["medicines"] = products;
    s["low"] = low;
    s["out"] = out;
    // Out of stock after having had some: what the stock alerts tell about (a product added without
    // stock has run out of nothing).
    s["out_after_stock"] = outAfterStock;
    s["expiring"] = soon;
    s["alert_days"] = alert;
    s["expired_batches"] = deadCount;
    s["expired_value"] = round2(deadCost);
    return s;
}

Json StockRepo::stockMovesPage(Db& db, const MoveQuery& query) {
    QString where;
    Json args = Json::array();
    const bool oneProduct = query.medicine && !query.medicine->isEmpty();
    if (oneProduct) {
        where = QStringLiteral(" WHERE sm.medicine_uid = ?");
        args.push_back(*query.medicine);
    }
    Page page =
        _page(db,
              QStringLiteral("SELECT sm.*, m.name AS name, b.batch_no AS batch_no, b.expiry AS expiry, "
                             "CASE sm.reason WHEN 'sale' THEN (SELECT s.no FROM sales s WHERE s.uid = sm.src_uid) "
                             "WHEN 'purchase' THEN (SELECT p.no FROM purchases p WHERE p.uid = sm.src_uid) "
                             "END AS doc_no "
                             "FROM stock_moves sm JOIN medicines m ON m.uid = sm.medicine_uid "
                             "LEFT JOIN batches b ON b.uid = sm.batch_uid%1 ORDER BY sm.date DESC, sm.rowid DESC")
                  .arg(where),
              args, query.count && !oneProduct, 300, query.limit, query.offset);
    if (oneProduct && query.count) {
        // Each move of the product meets its one record (uid is the key) and at most one batch: the rows are
        // the product's moves, counted in the index alone, or none when the product is gone.
        const Json whole =
            db.queryOneKept(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM medicines WHERE uid = ?) THEN "
                                           "(SELECT COUNT(*) FROM stock_moves WHERE medicine_uid = ?) ELSE 0 END AS n"),
                            Json::array({*query.medicine, *query.medicine}));
        page.total = asInt(whole["n"]);
    }
    Json rows = Json::array();
    for (const Json& r : page.rows) {
        Json m = _row(r);
        m["qty_delta"] = round2(_n(r["qty_delta"]));
        // A move keeps the reference its document had when it was written; a sale or purchase made
        // while synchronisation ran got its number later, and the move shows that number.
        const QString ref = textOf(r["ref"]);
        if (ref.endsWith(QLatin1String("-new")) && _n(r["doc_no"]) >= 1) m["ref"] = docNo(ref.chopped(4), r["doc_no"]);
        m.erase("doc_no");
        rows.push_back(std::move(m));
    }
    return _paged(rows, page.total);
}

Json StockRepo::stockMoves(Db& db, MoveQuery query) {
    query.count = false;
    return _rowsOf(stockMovesPage(db, query));
}

// ---------------------------------------------------------------- stock actions

Json StockRepo::writeOffBatch(Db& db, const QString& batchUid, const QString& reason, const QString& note) {
    return _write(db, [&](Txn& txn) {
        if (reason != QLatin1String("expired") && reason != QLatin1String("damaged") &&
            reason != QLatin1String("return"))
            throw _bad(QStringLiteral("Choose a reason"));
        const Json batch = batchRow(txn.db, batchUid);
        const double stock = round2(_n(batch["qty"]));
        if (!(stock > 0)) throw _bad(QStringLiteral("Nothing left in this batch"));
        const QString ref = note.trimmed().isEmpty() ? reason : note.trimmed();
        _move(txn, textOf(batch["medicine_uid"]), batchUid, reason, toDb(), ref, -_n(batch["qty"]), batchUid);
        Json out = Json::object();
        out["ok"] = true;
        out["removed"] = stock;
        return out;
    });
}

Json StockRepo::adjustBatch(Db& db, const QString& batchUid, double counted, const QString& note) {
    return _write(db, [&](Txn& txn) {
        // A shelf never holds fewer than no units: a negative count would make the stock negative.
        if (!(counted >= 0 && counted <= kMaxAmount)) throw _bad(QStringLiteral("Enter the units on the shelf."));
        const Json batch = batchRow(txn.db, batchUid);
        const QString ref = note.trimmed().isEmpty() ? QStringLiteral("Stock count") : note.trimmed();
        _move(txn, textOf(batch["medicine_uid"]), batchUid, QStringLiteral("adjust"), toDb(), ref,
              counted - _n(batch["qty"]), batchUid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

Json StockRepo::_allocate(Txn& txn, const QString& medicineUid, const QString& name,
                          const std::optional<QString>& chosen, Taken& taken, double basePrice, double qty) {
    _amount(qty, QStringLiteral("Enter a valid quantity"));
    const QString today = todayKey();
    struct Candidate {
        QString uid;
        double cost;
        double price;
        double free;
    };
    std::vector<Candidate> candidates;
    const auto candidate = [&](const Db::Row& r) {
        QString uid = r.text(0);
        const double free = round2(r.number(3) - taken.value(uid, 0.0));
        candidates.push_back({std::move(uid), r.number(1), r.number(2), free});
    };
    // Each batch's stock is its kept figure, one row; a batch without one is summed from its moves.
    txn.db.each(QStringLiteral("SELECT uid, cost, price, qty FROM (SELECT b.uid, b.cost, b.price, b.expiry, b.rowid "
                               "AS rid, ") +
                    _stockOf() +
                    QStringLiteral(" AS qty FROM batches b LEFT JOIN batch_stock k ON k.batch_uid = b.uid WHERE "
                                   "b.medicine_uid = ? AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?)) WHERE qty > "
                                   "0 ORDER BY (IFNULL(expiry, '') = ''), expiry, rid"),
                Json::array({medicineUid, today}), candidate);
    if (chosen && !chosen->isEmpty()) {
        auto it =
            std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.uid == *chosen; });
        if (it == candidates.end()) {
            // A batch whose moves cancel out to the hundredth is no candidate above; its moves' own sum decides
            // whether it counts as chosen, to the last bit, as it always has.
            const qsizetype before = qsizetype(candidates.size());
            txn.db.each(QStringLiteral("SELECT uid, cost, price, qty FROM (SELECT b.uid, b.cost, b.price, (SELECT "
                                       "SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS qty FROM "
                                       "batches b WHERE b.uid = ? AND b.medicine_uid = ? AND (IFNULL(b.expiry, '') = "
                                       "'' OR b.expiry >= ?)) WHERE qty > 0"),
                        Json::array({*chosen, medicineUid, today}), candidate);
            if (qsizetype(candidates.size()) == before)
                throw _bad(QStringLiteral("The chosen batch of ") + name +
                           QStringLiteral(" has no stock left or has expired. Pick another batch."));
            it = candidates.end() - 1;
        }
        std::rotate(candidates.begin(), it, it + 1);
    }
    double available = 0;
    for (const Candidate& c : candidates)
        if (c.free > 0) available += c.free;
    available = round2(available);
    if (qty > available + 0.0001)
        throw _bad(QStringLiteral("Not enough stock for ") + name + QStringLiteral(": ") + _qtyText(available) +
                   QStringLiteral(" available, selling ") + _qtyText(qty) +
                   QStringLiteral(". Add stock with a purchase first."));
    Json out = Json::array();
    double remaining = qty;
    for (const Candidate& c : candidates) {
        if (!(remaining > 0.0001)) break;
        if (!(c.free > 0)) continue;
        const double take = round2(std::min(remaining, c.free));
        Json a = Json::object();
        a["batch_uid"] = c.uid;
        a["qty"] = take;
        a["cost"] = c.cost;
        a["price"] = c.price > 0 ? c.price : basePrice;
        out.push_back(std::move(a));
        taken[c.uid] = round2(taken.value(c.uid, 0.0) + take);
        remaining = round2(remaining - take);
    }
    return out;
}

Json StockRepo::useRaw(Db& db, const QString& uid, double qty, const QString& note) {
    return _write(db, [&](Txn& txn) {
        const Json product = txn.db.queryOne(
            QStringLiteral("SELECT uid, name, price, item_kind FROM medicines WHERE uid = ?"), Json::array({uid}));
        if (product.is_null()) throw _notFound(QStringLiteral("Product not found"));
        if (CatalogueRepo::_kindOf(product) != QLatin1String("raw"))
            throw _bad(
                QStringLiteral("Only a raw material can be marked as used. Set the product as a raw material first."));
        // Moves keep 2 decimals: a quantity that rounds to nothing would be answered as used yet record nothing.
        if (!(round2(qty) > 0) || !(qty <= kMaxAmount)) throw _bad(QStringLiteral("Enter how much was used"));
        Taken taken;
        Json parts;
        try {
            parts = _allocate(txn, uid, textOf(product["name"]), std::nullopt, taken, _n(product["price"]), qty);
        } catch (const ApiException& e) {
            QString message = e.message;
            throw _bad(message.replace(QStringLiteral("selling"), QStringLiteral("using")));
        }
        QString ref = _clip(note.trimmed(), 60);
        if (ref.isEmpty()) ref = QStringLiteral("Used");
        const QString now = toDb();
        for (const Json& p : parts)
            _move(txn, uid, textOf(p["batch_uid"]), QStringLiteral("used"), now, ref, -_n(p["qty"]), uid);
        Json out = Json::object();
        out["uid"] = uid;
        out["used"] = qty;
        return out;
    });
}

QString StockRepo::_qtyText(double qty) {
    const double r = round2(qty);
    // Beyond what the store keeps (infinity too) a message names the limit, never "inf" or "nan".
    if (std::isnan(r)) return QStringLiteral("0");
    if (r > kMaxAmount) return QStringLiteral("more than 1000000000");
    if (r < -kMaxAmount) return QStringLiteral("less than -1000000000");
    if (r == std::trunc(r)) return QString::number(qint64(r));
    return QString::number(r, 'f', QLocale::FloatingPointShortest);
}

// ---------------------------------------------------------------- purchase form helpers, low-stock level

Json StockRepo::purchaseBatches(Db& db, const QString& uid) {
    const QString today = todayKey();
    const Json rows =
        db.query(QStringLiteral("SELECT b.uid, b.batch_no, b.expiry, b.cost, b.price, b.received_at, "
                                "IFNULL((SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid), 0) "
                                "AS qty FROM batches b WHERE b.medicine_uid = ? "
                                "ORDER BY b.received_at DESC, b.rowid DESC LIMIT 20"),
                 Json::array({uid}));
    Json out = Json::array();
    for (const Json& r : rows) {
        const QString key = CatalogueRepo::_expiryKey(r["expiry"]);
        Json b = Json::object();
        b["uid"] = textOf(r["uid"]);
        b["batch_no"] = textOf(r["batch_no"]);
        b["expiry"] = key.isEmpty() ? Json() : Json(key);
        b["expired"] = !key.isEmpty() && key < today;
        b["qty"] = round2(_n(r["qty"]));
        b["cost"] = _n(r["cost"]);
        b["price"] = _n(r["price"]);
        b["received_at"] = r["received_at"];
        out.push_back(std::move(b));
    }
    return out;
}

QString StockRepo::nextBatchNo(Db& db, const QString& uid) {
    const Json row =
        db.queryOne(QStringLiteral("SELECT MAX(CAST(batch_no AS INTEGER)) AS n, MAX(LENGTH(batch_no)) AS w "
                                   "FROM batches WHERE medicine_uid = ? AND IFNULL(batch_no, '') <> '' "
                                   "AND batch_no NOT GLOB '*[^0-9]*' AND LENGTH(batch_no) <= 9"),
                    Json::array({uid}));
    const qint64 n = row["n"].is_null() ? 0 : asInt(row["n"]);
    const qint64 w = row["w"].is_null() ? 0 : asInt(row["w"]);
    return QStringLiteral("%1").arg(n + 1, int(std::max<qint64>(w, 3)), 10, QLatin1Char('0'));
}

Json StockRepo::reorderInfo(Db& db) {
    const qint64 level = qint64(std::trunc(reorderDefault(db)));
    const Json row = db.queryOne(
        QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(CASE WHEN reorder_level = ? THEN 1 ELSE 0 END), 0) "
                       "AS on_level FROM medicines"),
        Json::array({level}));
    const qint64 n = asInt(row["n"]);
    const qint64 on = asInt(row["on_level"]);
    Json out = Json::object();
    out["level"] = level;
    out["medicines"] = n;
    out["on_level"] = on;
    out["own_level"] = n - on;
    return out;
}

Json StockRepo::setReorder(Db& db, qint64 level, const QString& scope) {
    return _write(db, [&](Txn& txn) {
        if (level < 0 || level > 100000) throw _bad(QStringLiteral("Enter a level from 0 to 100000"));
        const double old = reorderDefault(txn.db);
        const qint64 changed =
            scope == QLatin1String("all")
                ? txn.db.run(QStringLiteral("UPDATE medicines SET reorder_level = ? WHERE reorder_level <> ?"),
                             Json::array({level, level}))
                : txn.db.run(
                      QStringLiteral(
                          "UPDATE medicines SET reorder_level = ? WHERE reorder_level <> ? AND reorder_level = ?"),
                      Json::array({level, level, old}));
        txn.db.run(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('reorder_default', ?)"),
                   Json::array({QString::number(level)}));
        Json out = reorderInfo(txn.db);
        out["changed"] = changed;
        return out;
    });
}

// ---------------------------------------------------------------- routes

StockRepo::BatchQuery StockRepo::BatchQuery::read(const Query& query) {
    BatchQuery q;
    q.readPage(query);
    q.filter = text(query, "filter");
    q.medicine = opt(query, "medicine");
    q.q = text(query, "q");
    return q;
}

StockRepo::MoveQuery StockRepo::MoveQuery::read(const Query& query) {
    MoveQuery q;
    q.readPage(query);
    q.medicine = opt(query, "medicine");
    return q;
}

namespace stock_routes {

// The text form of a body key, "" when missing.
QString bodyText(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() ? QString() : textOf(*it);
}
// A count from the body: the number itself, else its text read as a number; none when neither.
std::optional<double> bodyCount(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null() || it->is_boolean()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    bool read = false;
    const double n = textOf(*it).trimmed().toDouble(&read);
    if (!read) return std::nullopt;
    return n;
}
double usedQty(const Json& body) { return bodyCount(body, "qty").value_or(0); }
// A shelf count must be given: read as 0 it would empty the batch.
double shelfCount(const Json& body) {
    const std::optional<double> n = bodyCount(body, "qty");
    if (!n || !std::isfinite(*n)) throw RepoFrame::_bad(QStringLiteral("Enter the units on the shelf."));
    return *n;
}
QString writeOffReason(const Json& body) {
    const auto it = body.find("reason");
    if (it == body.end() || it->is_null()) return QStringLiteral("expired");
    return textOf(*it);
}

QCoro::Task<Json> nextBatch(Call c) {
    const QString no = co_await StockRepo::job(&StockRepo::nextBatchNo, c.at(1));
    Json out = Json::object();
    out["batch_no"] = no;
    co_return out;
}

// The level every product starts with, and whether it reaches the products on the old level ("default")
// or all of them ("all"); the store refuses a level outside its range.
QCoro::Task<Json> putReorder(Call c) {
    const std::optional<double> given = bodyCount(c.body, "level");
    if (!given || !std::isfinite(*given) || *given < 0 || *given > 100000)
        throw RepoFrame::_bad(QStringLiteral("Enter a level from 0 to 100000"));
    auto set = StockRepo::job(&StockRepo::setReorder, qint64(*given), bodyText(c.body, "scope"));
    co_return co_await std::move(set);
}

// {"days"}: how many days before its expiry a batch counts as near expiry.
QCoro::Task<Json> expiryDays(Call) {
    auto read = StockRepo::job(&CatalogueRepo::alertDays);
    const qint64 days = co_await std::move(read);
    Json out = Json::object();
    out["days"] = days;
    co_return out;
}

const QStringList kBatchRights{QStringLiteral("purchases.add"), QStringLiteral("inventory")};

}  // namespace stock_routes

// clang-format off
std::vector<Route> StockRepo::routes() {
    using namespace stock_routes;
    const QStringList inventory{QStringLiteral("inventory")};
    return {
        {"GET", "medicines/{id}/next-batch", {kBatchRights}, false, &nextBatch},
        {"GET", "medicines/{id}/batches", {kBatchRights}, true,
            [](Call c) { return job(&StockRepo::purchaseBatches, c.at(1)); }},
        {"GET", "inventory/summary", {inventory}, true, [](Call) { return job(&StockRepo::inventorySummary); }},
        {"GET", "inventory/batches, paged", {inventory}, true,
            [](Call c) { return job(&StockRepo::batchesPage, BatchQuery::read(c.query)); }},
        {"GET", "inventory/batches", {inventory}, true,
            [](Call c) { return job(&StockRepo::batches, BatchQuery::read(c.query)); }},
        {"GET", "inventory/moves, paged", {inventory}, false,
            [](Call c) { return job(&StockRepo::stockMovesPage, MoveQuery::read(c.query)); }},
        {"GET", "inventory/moves", {inventory}, false,
            [](Call c) { return job(&StockRepo::stockMoves, MoveQuery::read(c.query)); }},
        {"GET", "inventory/reorder", {}, false, [](Call) { return job(&StockRepo::reorderInfo); }},
        {"GET", "inventory/expiry-days", {inventory}, false, &expiryDays},
        {"GET", "inventory", {inventory}, false, &routeMissing},
        {"POST", "medicines/{id}/use", WriteRules::of(QStringLiteral("stock_moves")).add, false, [](Call c) {
            return job(&StockRepo::useRaw, c.at(1), usedQty(c.body), bodyText(c.body, "note")); }},
        {"POST", "inventory/batches/{id}/adjust", WriteRules::of(QStringLiteral("stock_moves")).add, false, [](Call c) {
            return job(&StockRepo::adjustBatch, c.at(2), shelfCount(c.body), bodyText(c.body, "note")); }},
        {"POST", "inventory/batches/{id}/write-off", WriteRules::of(QStringLiteral("stock_moves")).add, false, [](Call c) {
            return job(&StockRepo::writeOffBatch, c.at(2), writeOffReason(c.body), bodyText(c.body, "note")); }},
        {"POST", "inventory", {{"inventory.edit"}}, false, &routeMissing},
        {"PUT", "inventory/reorder", {{"medicines.edit"}}, false, &putReorder},
    };
}
// clang-format on

}  // namespace kasro
