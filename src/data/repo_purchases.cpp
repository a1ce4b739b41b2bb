/*
 * Records stock bought from suppliers and reads it back. createPurchase reads and limits the
 * body's lines, checks that the paying account can cover the paid amount, then inside _write hands
 * them to writePurchase. writePurchase checks every line first, then inserts the purchase, creates
 * or tops up batches, records stock moves, updates product cost and price, and adds the payment.
 * The reads list purchases page by page with dues and item texts, or return one purchase with its
 * lines. deletePurchase refuses once any added stock has been used, restores the average cost of
 * topped-up batches, then removes every row the purchase wrote.
 */
#include "data/repo_purchases.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/repo_catalogue.h"
#include "data/repo_dues.h"
#include "data/repo_products.h"
#include "data/repo_sales.h"
#include "data/repo_stock.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// Prefix that docNo joins to the purchase number to form its reference; the list rows use it too.
const QString kPurchasePrefix = QStringLiteral("P");

// Shared by the list and single reads: copies the row through _row and turns total and paid into
// numbers with _n.
Json purchaseNums(const Json& row) {
    Json out = RepoFrame::_row(row);
    out["total"] = RepoFrame::_n(row["total"]);
    out["paid"] = RepoFrame::_n(row["paid"]);
    return out;
}

// One line of a purchase body as the write uses it: read, limited and with its pack size checked.
struct PurchaseLine {
    QString medicine;
    // Kept unrounded for the amount and the stock move; the stored item quantity is its 2-decimal
    // value.
    double qty = 0;
    double cost = 0;   // as sent; the stored cost is its 4-decimal value
    double price = 0;  // as sent; 0 or less keeps the current price
    // From CatalogueRepo::_packIn; lineAmount uses it to turn quantity and cost into an amount.
    qint64 pack = 1;
    // Trimmed; when empty, a new batch takes StockRepo::nextBatchNo and a topped-up batch keeps
    // its own number.
    QString batchNo;
    QString expiry;  // the line's own expiry key, empty for none
    QString batch;   // the batch to top up, empty for a new batch
};

// Unrounded sum; each cost goes through round4 as writePurchase stores it, so the paid check in
// createPurchase sees the same total the write rounds to 2 decimals.
double lineTotal(const std::vector<PurchaseLine>& lines) {
    double sum = 0;
    for (const PurchaseLine& l : lines) sum += SalesRepo::lineAmount(l.qty, round4(l.cost), Json(l.pack));
    return sum;
}

// Steps before the store write: every pack size is checked, also on the lines then dropped, so a bad
// one fails the whole purchase; lines without a quantity are dropped.
std::vector<PurchaseLine> readPurchaseLines(const Json& body) {
    // A missing or non-array lines field gives no lines, which ends in the error at the end.
    const Json given = fieldOf(body, "lines");
    std::vector<Json> maps;
    if (given.is_array())
        for (const Json& l : given) maps.push_back(asMap(l));
    std::vector<qint64> packs;
    // packs[i] belongs to maps[i]; they are all read before any line is dropped.
    for (const Json& l : maps) packs.push_back(CatalogueRepo::_packIn(fieldOf(l, "pack_size")));
    std::vector<PurchaseLine> out;
    for (size_t i = 0; i < maps.size(); ++i) {
        const Json& l = maps[i];
        // Example: a quantity of 0.004 is above 0 but round2 gives 0, so the line is skipped.
        const double qty = RepoFrame::_n(fieldOf(l, "qty"));
        // A quantity that rounds to nothing would leave a line and a batch without stock.
        if (!(qty > 0) || !(round2(qty) > 0)) continue;
        PurchaseLine line;
        line.medicine = textOf(fieldOf(l, "medicine_uid"));
        // The quantity stored is the value _amount returns after its check.
        line.qty = RepoFrame::_amount(qty, QStringLiteral("Enter a valid quantity"));
        line.cost = RepoFrame::_n(fieldOf(l, "cost"));
        // A negative cost would make negative amounts, batch costs and stock value.
        if (line.cost < 0) throw RepoFrame::_bad(QStringLiteral("Enter a cost of 0 or more"));
        // Only the check matters here; the return value is not used.
        RepoFrame::_amount(line.cost, QStringLiteral("The cost price is too large"));
        line.price = RepoFrame::_n(fieldOf(l, "price"));
        // A price of 0 or less means "keep the current price", so only a positive one is limited.
        if (line.price > 0) RepoFrame::_amount(line.price, QStringLiteral("The selling price is too large"));
        line.pack = packs[i];
        line.batchNo = textOf(fieldOf(l, "batch_no")).trimmed();
        // Normalised key, later compared as text against todayKey; empty when the line gives none.
        line.expiry = CatalogueRepo::_expiryKey(fieldOf(l, "expiry"));
        line.batch = textOf(fieldOf(l, "batch_uid"));
        out.push_back(std::move(line));
    }
    if (out.empty()) throw RepoFrame::_bad(QStringLiteral("Add at least one product with a quantity"));
    return out;
}

// What was paid now: never below 0 nor above the total.
double paidOf(const Json& body, double total) {
    // Example: total 100 and paid 150 gives 100; paid -5 gives 0; a total below 0 counts as 0, so
    // nothing is paid.
    const double paid = RepoFrame::_n(fieldOf(body, "paid"));
    return paid > 0 ? std::min(paid, std::max(total, 0.0)) : 0.0;
}

// Runs in two passes over the lines: the first only checks and collects, so its errors come before
// the purchase row or any batch is inserted; the second does the writes.
Json writePurchase(Txn& txn, const Json& body, const std::vector<PurchaseLine>& lines, const QString& date,
                   const QString& today) {
    // Supplier: an archived one may still be named.
    const QString supplier = textOf(fieldOf(body, "supplier_uid"));
    // Checks only that the uid exists; no archived flag is tested.
    if (!supplier.isEmpty() &&
        txn.db.scalar(QStringLiteral("SELECT 1 FROM suppliers WHERE uid = ?"), Json::array({supplier})).is_null())
        throw RepoFrame::_notFound(QStringLiteral("Supplier not found"));

    // Every line is checked before anything is written; products and batches are read once and kept as
    // running copies that later lines of the same product or batch see.
    QHash<QString, Json> products;
    QHash<QString, Json> batches;
    std::vector<QString> expiries;  // the expiry each line gives its batch
    for (const PurchaseLine& l : lines) {
        if (!products.contains(l.medicine)) {
            // Null means the product is neither the shop's own nor a shared one it can take over.
            const Json product = ProductsRepo::_shopMedicine(txn, l.medicine);
            if (product.is_null()) throw RepoFrame::_bad(QStringLiteral("One of the products was not found"));
            products.insert(l.medicine, product);
        }
        const Json& product = products[l.medicine];
        const QString name = textOf(product["name"]);
        // Products of kind "made" hold no stock, so a purchase of one is refused outright.
        if (CatalogueRepo::_kindOf(product) == QLatin1String("made"))
            throw RepoFrame::_bad(
                name + QStringLiteral(" is made to order and keeps no stock. Buy its raw materials instead."));
        QString expiry = l.expiry;
        if (!l.batch.isEmpty()) {
            if (!batches.contains(l.batch)) {
                // Reads the batch with its current quantity, summed from every stock move on it.
                const Json b = txn.db.queryOne(
                    QStringLiteral("SELECT b.*, IFNULL((SELECT SUM(sm.qty_delta) FROM stock_moves sm "
                                   "WHERE sm.batch_uid = b.uid), 0) AS qty FROM batches b WHERE b.uid = ?"),
                    Json::array({l.batch}));
                // A batch of another product is treated as not found, so stock cannot land on the
                // wrong product.
                if (b.is_null() || textOf(b["medicine_uid"]) != l.medicine)
                    throw RepoFrame::_bad(QStringLiteral("The previous batch of ") + name +
                                          QStringLiteral(" was not found. Pick it again or start a new batch."));
                batches.insert(l.batch, b);
            }
            Json& b = batches[l.batch];
            // A line without its own expiry keeps the batch's expiry.
            if (expiry.isEmpty()) expiry = CatalogueRepo::_expiryKey(b["expiry"]);
            // A later line on the same batch checks the expiry this line will give it.
            b["expiry"] = expiry;
        }
        // Expiry equal to today is still accepted; only an earlier key is refused.
        if (!expiry.isEmpty() && expiry < today)
            throw RepoFrame::_bad(QStringLiteral("Cannot receive expired stock: ") + name +
                                  QStringLiteral(" expired on ") + expiry);
        // expiries[i] goes with lines[i] in the write pass.
        expiries.push_back(expiry);
    }

    const double total = round2(lineTotal(lines));
    const double paid = round2(paidOf(body, total));

    // nextNo may give no number; then no stays null, docNo gets a null value and the invoice is
    // not defaulted to ref.
    const std::optional<qint64> no = txn.nextNo(QStringLiteral("purchases"));
    const Json noValue = no ? Json(*no) : Json();
    const QString ref = RepoFrame::docNo(kPurchasePrefix, noValue);
    const QString now = RepoFrame::toDb();
    QString invoice = textOf(fieldOf(body, "invoice_no")).trimmed();
    if (invoice.isEmpty() && no) invoice = ref;
    Json row = Json::object();
    row["no"] = noValue;
    row["supplier_uid"] = supplier.isEmpty() ? Json() : Json(supplier);
    row["invoice_no"] = invoice;
    row["date"] = date;
    row["total"] = total;
    row["paid"] = paid;
    row["note"] = textOf(fieldOf(body, "note"));
    row["created_at"] = now;
    const QString purchaseUid = txn.insert(QStringLiteral("purchases"), row);

    // Only an explicit false turns price updates off; a missing field leaves them on.
    const bool updatePrices = fieldOf(body, "update_prices") != Json(false);
    for (size_t i = 0; i < lines.size(); ++i) {
        const PurchaseLine& l = lines[i];
        Json& product = products[l.medicine];
        const double cost = round4(l.cost);
        const double linePrice = l.price > 0 ? round4(l.price) : 0;
        QString batchUid = l.batch;
        double price = linePrice;
        if (batchUid.isEmpty()) {
            // A new batch with no line price takes the product's current price.
            if (!(price > 0)) price = RepoFrame::_n(product["price"]);
            Json b = Json::object();
            b["medicine_uid"] = l.medicine;
            b["supplier_uid"] = row["supplier_uid"];
            b["purchase_uid"] = purchaseUid;
            b["batch_no"] = l.batchNo.isEmpty() ? StockRepo::nextBatchNo(txn.db, l.medicine) : l.batchNo;
            b["expiry"] = expiries[i];
            b["cost"] = cost;
            b["price"] = price;
            b["received_at"] = date;
            batchUid = txn.insert(QStringLiteral("batches"), b);
        } else {
            Json& b = batches[batchUid];
            // A top-up with no line price keeps the batch's price, or the product's when the batch
            // has none.
            if (!(price > 0))
                price = RepoFrame::_n(b["price"]) > 0 ? RepoFrame::_n(b["price"]) : RepoFrame::_n(product["price"]);
            // Negative stock counts as 0 so it cannot drag the average cost down.
            const double old = std::max(RepoFrame::_n(b["qty"]), 0.0);
            const double fresh = old + l.qty;
            // Weighted average of old and new units. Example: 10 units at 2.0 plus 5 at 3.0 gives
            // (20 + 15) / 15 = 2.3333.
            const double average = fresh > 0 ? round4((old * RepoFrame::_n(b["cost"]) + l.qty * l.cost) / fresh) : cost;
            Json changes = Json::object();
            changes["cost"] = average;
            changes["price"] = price;
            changes["expiry"] = expiries[i];
            changes["batch_no"] = l.batchNo.isEmpty() ? textOf(b["batch_no"]) : l.batchNo;
            txn.update(QStringLiteral("batches"), batchUid, changes);
            // The running copy takes the new cost, price, expiry and quantity, so a later line on
            // the same batch averages against them.
            for (auto it = changes.begin(); it != changes.end(); ++it) b[it.key()] = it.value();
            b["qty"] = fresh;
        }

        Json item = Json::object();
        item["purchase_uid"] = purchaseUid;
        item["medicine_uid"] = l.medicine;
        item["batch_uid"] = batchUid;
        item["qty"] = round2(l.qty);
        item["cost"] = cost;
        item["price"] = price;
        // Uses the unrounded quantity, as lineTotal does, so the item amounts add up to the
        // purchase total before rounding.
        item["amount"] = SalesRepo::lineAmount(l.qty, cost, Json(l.pack));
        item["pack_size"] = l.pack;
        txn.insert(QStringLiteral("purchase_items"), item);

        // The "purchase" reason with this purchase's uid as source is what deletePurchase uses to
        // tell its own moves apart.
        StockRepo::_move(txn, l.medicine, batchUid, QStringLiteral("purchase"), date, ref, l.qty, purchaseUid);

        // The cost follows the last purchase; the price only while the shop lets purchases set it.
        Json changes = Json::object();
        // A zero cost never overwrites the product's cost; comparing with the running copy stops
        // repeated lines from writing the same value twice.
        if (cost > 0 && cost != RepoFrame::_n(product["cost"])) changes["cost"] = cost;
        if (updatePrices && linePrice > 0 && linePrice != RepoFrame::_n(product["price"])) changes["price"] = linePrice;
        if (!changes.empty()) {
            txn.update(QStringLiteral("medicines"), l.medicine, changes);
            // Keeps the running product in step for later lines of the same product.
            for (auto it = changes.begin(); it != changes.end(); ++it) product[it.key()] = it.value();
        }
    }

    // A payment row is written only for a positive paid amount; Books::moneyAccount picks the
    // account from account_code.
    if (paid > 0) {
        const QString account = Books::moneyAccount(txn, fieldOf(body, "account_code"));
        QString method = textOf(fieldOf(body, "method"));
        // A blank method is stored as "cash".
        if (method.isEmpty()) method = QStringLiteral("cash");
        Json pay = Json::object();
        pay["supplier_uid"] = row["supplier_uid"];
        pay["purchase_uid"] = purchaseUid;
        pay["date"] = date;
        pay["amount"] = paid;
        pay["method"] = method;
        pay["note"] = "";
        pay["created_at"] = now;
        pay["account_code"] = account;
        txn.insert(QStringLiteral("supplier_payments"), pay);
    }

    // Returns the new uid and the reference built from the prefix and number.
    Json out = Json::object();
    out["uid"] = purchaseUid;
    out["no"] = ref;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the money check

void PurchasesRepo::_paidFrom(Db& db, const Json& accountCode, const Json& method, double amount) {
    // A blank account code falls back to the account Books::moneyCode gives for the payment
    // method.
    QString account = textOf(accountCode).trimmed();
    if (account.isEmpty()) account = Books::moneyCode(method);
    // Books::needFunds gets the amount rounded to 2 decimals, the same rounding writePurchase
    // applies to paid.
    Books::needFunds(db, account, round2(amount));
}

// ---------------------------------------------------------------- saving a purchase

Json PurchasesRepo::createPurchase(Db& db, const Json& body) {
    // A date that normDate cannot read becomes the current toDb() value; today is the key the
    // expiry check compares against.
    const QString date = normDate(fieldOf(body, "date")).value_or(toDb());
    const QString today = todayKey();
    const std::vector<PurchaseLine> lines = readPurchaseLines(body);
    // The check and the write run in one worker job, so no other payment can spend the money in between.
    _paidFrom(db, fieldOf(body, "account_code"), fieldOf(body, "method"), paidOf(body, lineTotal(lines)));
    return _write(db, [&](Txn& txn) { return writePurchase(txn, body, lines, date, today); });
}

// ---------------------------------------------------------------- reads

Json PurchasesRepo::_purItemsText(Db& db, const QStringList& purchaseUids) {
    // order holds the purchase uids in the order their first item was seen, and the output object
    // is filled in that order.
    QStringList order;
    const QHash<QString, QString> texts = _purItemsTexts(db, purchaseUids, &order);
    Json out = Json::object();
    for (const QString& uid : order) out[toStd(uid)] = texts.value(uid);
    return out;
}

QHash<QString, QString> PurchasesRepo::_purItemsTexts(Db& db, const QStringList& purchaseUids, QStringList* order) {
    // Gathered in a hash: a supplier's ledger asks for thousands of purchases at once.
    QHash<QString, QString> out;
    out.reserve(purchaseUids.size());
    // Uids go in groups of 500, so each IN list has at most 500 placeholders.
    for (qsizetype i = 0; i < purchaseUids.size(); i += 500) {
        const QStringList group = purchaseUids.mid(i, 500);
        Json args = Json::array();
        for (const QString& u : group) args.push_back(u);
        // Rows come sorted by product name, ignoring case, then by insertion, so each purchase's
        // text lists its items alphabetically.
        db.each(QStringLiteral("SELECT pi.purchase_uid AS purchase_uid, m.name AS name, pi.qty AS qty "
                               "FROM purchase_items pi JOIN medicines m ON m.uid = pi.medicine_uid "
                               "WHERE pi.purchase_uid IN (%1) ORDER BY m.name COLLATE NOCASE, pi.rowid")
                    .arg(DuesRepo::_inMarks(group.size())),
                args, [&](const Db::Row& r) {
                    const QString key = r.text(0);
                    // One piece per item: the quantity text, " x ", then the product name.
                    const QString piece = StockRepo::_qtyText(r.number(2)) + QStringLiteral(" x ") + r.text(1);
                    const auto at = out.find(key);
                    if (at == out.end()) {
                        // order is filled only when the caller passes a list.
                        if (order) *order << key;
                        out.insert(key, piece);
                    } else {
                        *at += QStringLiteral(", ") + piece;
                    }
                });
    }
    return out;
}

Json PurchasesRepo::purchasesPage(Db& db, const PurchaseQuery& query) {
    // range returns the lower and upper bounds; the upper one is exclusive in the filter.
    const std::vector<QString> span = range(Json(query.from), Json(query.to));
    QString where = QStringLiteral("p.date >= ? AND p.date < ?");
    Json args = Json::array({span[0], span[1]});
    if (!query.supplier.isEmpty()) {
        where += QStringLiteral(" AND p.supplier_uid = ?");
        args.push_back(query.supplier);
    }
    // A search text matches the invoice number or the supplier name, using _likeAny with
    // _contains.
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        where += QStringLiteral(" AND (") + _likeAny({"p.invoice_no", "s.name"}, _contains(q), args) + QLatin1Char(')');
    }
    const QString from =
        QStringLiteral(" FROM purchases p LEFT JOIN suppliers s ON s.uid = p.supplier_uid WHERE ") + where;

    // Newest first; rowid breaks ties between purchases on the same date.
    Page page = _page(db,
                      QStringLiteral("SELECT p.*, s.name AS supplier_name, (SELECT COUNT(*) FROM purchase_items pi "
                                     "WHERE pi.purchase_uid = p.uid) AS items") +
                          from + QStringLiteral(" ORDER BY p.date DESC, p.rowid DESC"),
                      args, false, 500, query.limit, query.offset);

    Json sum;
    // The count and the total and paid sums over the whole filter are worked out only when the
    // query asks for a count.
    if (query.count) {
        const DuesRepo::ListFigures whole = DuesRepo::_listFigures(db, QStringLiteral("purchase"), from, args,
                                                                   {{"total", "p.total"}, {"paid", "p.paid"}});
        page.total = whole.n;
        sum = whole.sums;
    }
    // _dueRows adds due figures and item texts (through _purItemsText) to each row that
    // purchaseNums shapes.
    const Json rows = DuesRepo::_dueRows(
        db, QStringLiteral("purchase"), page.rows, kPurchasePrefix, &_purItemsText, [](const Json& r) {
            Json row = purchaseNums(r);
            // A purchase without a supplier keeps a null name.
            row["supplier_name"] = r["supplier_name"].is_null() ? Json() : Json(textOf(r["supplier_name"]));
            return row;
        });
    return _paged(rows, page.total, sum);
}

Json PurchasesRepo::purchases(Db& db, PurchaseQuery query) {
    // The plain list skips the count and sums and returns only the rows.
    query.count = false;
    return _rowsOf(purchasesPage(db, query));
}

Json PurchasesRepo::purchase(Db& db, const QString& uid) {
    const Json found =
        db.queryOne(QStringLiteral("SELECT p.*, s.name AS supplier_name, s.phone AS supplier_phone FROM purchases p "
                                   "LEFT JOIN suppliers s ON s.uid = p.supplier_uid WHERE p.uid = ?"),
                    Json::array({uid}));
    if (found.is_null()) throw _notFound(QStringLiteral("Purchase not found"));
    Json doc = purchaseNums(found);
    // Example: total 100 and paid 40 gives a bill due of 60; this is also the fallback when
    // _fifoDues has no figure for this uid.
    const double billDue = round2(_n(doc["total"]) - _n(doc["paid"]));
    const QHash<QString, double> dues =
        DuesRepo::_fifoDues(db, QStringLiteral("purchase"), {DuesRepo::_dueDoc(QStringLiteral("purchase"), found)});
    doc["ref"] = docNo(kPurchasePrefix, found["no"]);
    doc["due"] = dues.value(uid, billDue);
    doc["bill_due"] = billDue;

    const Json lines = db.query(
        QStringLiteral("SELECT pi.*, m.name AS name, m.icon AS icon, m.image_v AS image_v, m.unit AS unit, "
                       "m.pack_unit AS pack_unit, m.strip_unit AS strip_unit, m.strip_size AS strip_size, "
                       "m.pack_size AS med_pack_size, b.batch_no AS batch_no, b.expiry AS expiry "
                       "FROM purchase_items pi JOIN medicines m ON m.uid = pi.medicine_uid "
                       "LEFT JOIN batches b ON b.uid = pi.batch_uid WHERE pi.purchase_uid = ? ORDER BY pi.rowid"),
        Json::array({uid}));
    Json items = Json::array();
    for (const Json& r : lines) {
        Json it = _row(r);
        it["qty"] = round2(_n(r["qty"]));
        // CatalogueRepo::packOf turns the stored pack sizes into usable numbers; the product's own
        // pack size is sent as med_pack_size.
        it["pack_size"] = CatalogueRepo::packOf(r["pack_size"]);
        it["cost"] = _n(r["cost"]);
        it["price"] = _n(r["price"]);
        it["amount"] = _n(r["amount"]);
        for (const char* key : {"icon", "unit", "pack_unit", "strip_unit"}) it[key] = textOf(r[key]);
        it["strip_size"] = CatalogueRepo::packOf(r["strip_size"]);
        it["med_pack_size"] = CatalogueRepo::packOf(r["med_pack_size"]);
        items.push_back(std::move(it));
    }
    doc["items"] = std::move(items);
    return doc;
}

// ---------------------------------------------------------------- deletion

Json PurchasesRepo::deletePurchase(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        if (txn.db.scalar(QStringLiteral("SELECT 1 FROM purchases WHERE uid = ?"), Json::array({uid})).is_null())
            throw _notFound(QStringLiteral("Purchase not found"));
        const QString used =
            QStringLiteral("Some of this stock has already been sold or adjusted, so the purchase cannot be deleted");
        // The purchase's own moves are its "purchase" moves; anything else on its batches used the stock.
        const QString foreign = QStringLiteral("NOT (sm.reason = 'purchase' AND sm.src_uid = ?)");
        // A batch this purchase created with any other move means some of its stock was sold or
        // adjusted.
        if (!txn.db
                 .scalar(QStringLiteral("SELECT 1 FROM stock_moves sm JOIN batches b ON b.uid = sm.batch_uid "
                                        "WHERE b.purchase_uid = ? AND ") +
                             foreign + QStringLiteral(" LIMIT 1"),
                         Json::array({uid, uid}))
                 .is_null())
            throw _bad(used);

        // Batches this purchase topped up: what it added, what they hold now and what its lines cost.
        const Json topped = txn.db.query(
            QStringLiteral("SELECT pi.batch_uid AS uid, SUM(pi.qty) AS added, SUM(pi.qty * pi.cost) AS value, "
                           "b.cost AS cost, IFNULL((SELECT SUM(sm.qty_delta) FROM stock_moves sm "
                           "WHERE sm.batch_uid = pi.batch_uid), 0) AS stock FROM purchase_items pi "
                           "JOIN batches b ON b.uid = pi.batch_uid WHERE pi.purchase_uid = ? "
                           "AND IFNULL(b.purchase_uid, '') <> ? GROUP BY pi.batch_uid ORDER BY MIN(pi.rowid)"),
            Json::array({uid, uid}));
        // Stock below what was added, within a 0.0001 tolerance, means some of the added units
        // were used.
        for (const Json& b : topped)
            if (_n(b["stock"]) < _n(b["added"]) - 0.0001) throw _bad(used);
        for (const Json& b : topped) {
            // Any other move after this purchase's first move on the batch also blocks, even when
            // the stock has since come back to the same level.
            const Json moved = txn.db.scalar(
                QStringLiteral("SELECT 1 FROM stock_moves sm WHERE sm.batch_uid = ? AND ") + foreign +
                    QStringLiteral(" AND sm.rowid > (SELECT MIN(rowid) FROM stock_moves WHERE batch_uid = ? "
                                   "AND reason = 'purchase' AND src_uid = ?) LIMIT 1"),
                Json::array({b["uid"], uid, b["uid"], uid}));
            if (!moved.is_null())
                throw _bad(QStringLiteral(
                    "Stock has left this batch since these units were added, so the purchase cannot be deleted"));
        }
        // The batches' average cost goes back to what it was before these units came in.
        for (const Json& b : topped) {
            // Example: cost 2.3333, stock 15, added 5 worth 15 leaves 10 units, and (35 - 15) / 10
            // gives 2.0 as the cost before.
            const double stock = _n(b["stock"]);
            const double remaining = round2(stock - _n(b["added"]));
            // A batch left with no stock keeps its cost.
            if (!(remaining > 0.0001)) continue;
            const double cost = _n(b["cost"]);
            const double before = round4((cost * stock - _n(b["value"])) / remaining);
            // The cost is written back only when it changes and does not come out negative.
            if (before < 0 || !(std::fabs(before - cost) > 0.00001)) continue;
            Json changes = Json::object();
            changes["cost"] = before;
            txn.update(QStringLiteral("batches"), textOf(b["uid"]), changes);
        }

        // Its stock moves, the batches it created, its items, its payments and then its own row
        // are removed; topped-up batches stay with their restored cost.
        txn.removeWhere(QStringLiteral("stock_moves"), QStringLiteral("src_uid"), uid);
        txn.removeWhere(QStringLiteral("batches"), QStringLiteral("purchase_uid"), uid);
        txn.removeWhere(QStringLiteral("purchase_items"), QStringLiteral("purchase_uid"), uid);
        txn.removeWhere(QStringLiteral("supplier_payments"), QStringLiteral("purchase_uid"), uid);
        txn.remove(QStringLiteral("purchases"), uid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

// ---------------------------------------------------------------- routes

PurchasesRepo::PurchaseQuery PurchasesRepo::PurchaseQuery::read(const Query& query) {
    PurchaseQuery q;
    // readPage fills the paging fields; the rest are text filters, empty when absent.
    q.readPage(query);
    q.from = text(query, "from");
    q.to = text(query, "to");
    q.supplier = text(query, "supplier");
    q.q = text(query, "q");
    return q;
}

// clang-format off
std::vector<Route> PurchasesRepo::routes() {
    // Reads need the "purchases" rule; adding and deleting use the add and del rules WriteRules
    // gives for purchases. Each handler runs its method through job.
    return {
        {"GET", "purchases/{id}", {{"purchases"}}, false, [](Call c) { return job(&PurchasesRepo::purchase, c.at(1)); }},
        {"GET", "purchases, paged", {{"purchases"}}, false,
            [](Call c) { return job(&PurchasesRepo::purchasesPage, PurchaseQuery::read(c.query)); }},
        {"GET", "purchases", {{"purchases"}}, false,
            [](Call c) { return job(&PurchasesRepo::purchases, PurchaseQuery::read(c.query)); }},
        {"POST", "purchases", WriteRules::of(QStringLiteral("purchases")).add, false, [](Call c) { return job(&PurchasesRepo::createPurchase, c.body); }},
        {"DELETE", "purchases/{id}", WriteRules::of(QStringLiteral("purchases")).del, false,
            [](Call c) { return job(&PurchasesRepo::deletePurchase, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
