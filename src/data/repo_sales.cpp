/*
 * Records sales, works out their bill figures, reads them back as pages or as one full bill,
 * deletes them, and lists their routes. A sale is written in one transaction: `_saleIn` first
 * answers a retry of a stored uid, then resolves the customer, cleans and merges the lines
 * (`_cleanLines`), splits each stocked line over batches through `StockRepo::_allocate` with one
 * shared `Taken`, prices the bill with `totals`, checks the paid amount and the udhaar rules, and
 * then inserts the sale, its items, their stock moves and any payment. `sale` rebuilds one bill by
 * grouping its stored item rows by product and price and adding the extras, the dues and the
 * customer's balance. `deleteSale` reverses the sale's stock moves before it removes its rows.
 */
#include "data/repo_sales.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/days.h"
#include "core/money.h"
#include "core/record_views.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/parse_json.h"
#include "data/repo_catalogue.h"
#include "data/repo_dues.h"
#include "data/repo_products.h"
#include "data/repo_stock.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// The letter that `docNo` puts before each sale number, both in replies and in the stock moves'
// reference.
const QString kSalePrefix = QStringLiteral("S");

// The answer to a sale write. `duplicate` is true only when a retry found the sale already stored.
Json saleReply(const QString& uid, const Json& no, bool duplicate) {
    Json out = Json::object();
    out["uid"] = uid;
    out["no"] = RepoFrame::docNo(kSalePrefix, no);
    out["duplicate"] = duplicate;
    return out;
}

// The product's fields a bill line takes (name and price): the shop's own row read narrowly, else the
// shared product taken over into the shop.
Json lineProduct(Txn& txn, const QString& uid) {
    // An empty uid gives null, which `_cleanLines` reports as a product that was not found.
    if (uid.isEmpty()) return Json();
    const Json own =
        txn.db.queryOne(QStringLiteral("SELECT name, price FROM medicines WHERE uid = ?"), Json::array({uid}));
    if (!own.is_null()) return own;
    return ProductsRepo::_shopMedicine(txn, uid);
}

// A price as it separates merged lines and grouped items: prices are kept to 4 decimals.
QString priceKey(double price) { return QString::number(round4(price), 'f', 4); }

}  // namespace

// ---------------------------------------------------------------- bill figures

double SalesRepo::lineAmount(double qty, double price, const Json& packSize) {
    // When the quantity is a whole number of packs, the pack price is rounded first and then
    // multiplied. For example, price 0.1234, pack 10 and qty 20 give 2 packs of round2(1.234) =
    // 1.23, which is 2.46. Counting loose units would give round2(2.468) = 2.47.
    const qint64 pack = CatalogueRepo::packOf(packSize);
    if (pack > 1) {
        const double packs = qty / double(pack);
        // The 1e-9 tolerance lets a quantity such as 20.0000000001 still count as whole packs.
        if (std::fabs(packs - std::round(packs)) < 1e-9)
            return round2(std::round(packs) * round2(price * double(pack)));
    }
    // Used for loose units, for a pack of 1 or none, and for quantities that are not whole packs.
    return round2(qty * price);
}

// Adds up the lines' amounts, takes off the discount and puts tax on the rest. For example, a
// subtotal of 200 with a 10 percent discount and 5 percent tax gives discount 20, tax round2(5 ×
// 180 / 100) = 9 and total 189. A tax percent that is not finite counts as 0.
Json SalesRepo::totals(const Json& lines, const QString& discountType, double discount, double taxPercent) {
    double subtotal = 0;
    // Anything other than an array gives a subtotal of 0.
    if (lines.is_array())
        for (const Json& l : lines)
            subtotal += lineAmount(_n(fieldOf(l, "qty")), _n(fieldOf(l, "price")), fieldOf(l, "pack_size"));
    subtotal = round2(subtotal);
    // A negative discount would raise the bill above the list prices; it counts as none.
    double d = std::isfinite(discount) && discount > 0 ? discount : 0;
    // A percent discount is capped at 100 before it is turned into an amount.
    if (discountType == QLatin1String("percent")) d = subtotal * std::min(d, 100.0) / 100;
    // Neither kind of discount can go above the subtotal, so the taxed base is never negative.
    d = round2(std::min(d, subtotal));
    const double tax = round2((std::isfinite(taxPercent) ? taxPercent : 0) * (subtotal - d) / 100);
    Json out = Json::object();
    out["subtotal"] = subtotal;
    out["discount"] = d;
    out["tax"] = tax;
    out["total"] = round2(subtotal - d + tax);
    return out;
}

// ---------------------------------------------------------------- lines and extras

SalesRepo::BillCustomer SalesRepo::_billCustomer(Txn& txn, const QString& customerUid, QString name, QString phone) {
    // Name and phone typed on the bill win over the saved customer's. The saved values only fill
    // what was left empty. A uid that matches no customer fails the write. With no uid, the given
    // values come back unchanged.
    if (!customerUid.isEmpty()) {
        const Json c = txn.db.queryOne(QStringLiteral("SELECT name, phone FROM customers WHERE uid = ?"),
                                       Json::array({customerUid}));
        if (c.is_null()) throw _notFound(QStringLiteral("Customer not found"));
        if (name.isEmpty()) name = textOf(c["name"]);
        if (phone.isEmpty()) phone = textOf(c["phone"]);
    }
    return {std::move(name), std::move(phone)};
}

// Turns the posted lines into bill lines. Each line gets a checked quantity, its product's name
// and base price, and a price that is either the one given or -1, meaning not given. Lines with
// the same product, batch, price and pack are merged by adding up their quantities. Quotations
// fill a missing price from the sellable batches. Sales leave -1, and `_saleIn` resolves it per
// batch.
Json SalesRepo::_cleanLines(Txn& txn, const Json& lines, bool quotation) {
    Json out = Json::array();
    QHash<QString, size_t> merged;
    // Read lazily, at most once per call, and only when a quotation line has no price.
    std::optional<Json> sellable;  // quotations: every product's sellable batches, read once
    if (lines.is_array()) {
        for (const Json& line : lines) {
            const BillLine in(line);
            const double qty = _n(in.qty());
            // A quantity that rounds to nothing would be stored as an empty line.
            if (!(qty > 0) || !(round2(qty) > 0)) continue;
            _amount(qty, QStringLiteral("Enter a valid quantity"));
            const qint64 pack = CatalogueRepo::_packIn(in.packSize());
            const QString uid = textOf(in.medicineUid());
            const Json product = lineProduct(txn, uid);
            if (product.is_null()) throw _bad(QStringLiteral("One of the products was not found"));
            const double base = _n(product["price"]);
            // -1 stays when no price is given and when the given price is negative.
            double price = -1;
            const Json& given = in.price();
            if (!given.is_null()) {
                const double p = _n(given);
                if (p >= 0) price = round4(_amount(p, QStringLiteral("The selling price is too large")));
            }
            const QString batch = textOf(in.batchUid());
            // Only the first batch that matches is looked at: the named batch if there is one,
            // otherwise the first in the list. If that batch's price is not positive, the
            // product's base price stands.
            if (quotation && price < 0) {
                if (!sellable) sellable = CatalogueRepo::_sellBatches(txn.db);
                const Json list = fieldOf(*sellable, toStd(uid).c_str());
                price = base;
                if (list.is_array())
                    for (const Json& b : list) {
                        if (!batch.isEmpty() && textOf(b["uid"]) != batch) continue;
                        if (_n(b["price"]) > 0) price = _n(b["price"]);
                        break;
                    }
            }
            // The price key rounds to 4 decimals, so prices 1.00001 and 1.0 fall on the same line.
            // Unpriced lines (-1) merge with each other too.
            const QString key = uid + QLatin1Char('\n') + batch + QLatin1Char('\n') + priceKey(price) +
                                QLatin1Char('\n') + QString::number(pack);
            const auto at = merged.find(key);
            if (at != merged.end()) {
                Json& c = out[*at];
                c["qty"] = round2(_n(c["qty"]) + qty);
                continue;
            }
            Json c = Json::object();
            c["medicine_uid"] = uid;
            c["qty"] = round2(qty);
            c["price"] = price;
            c["batch_uid"] = batch.isEmpty() ? Json() : Json(batch);
            c["name"] = textOf(product["name"]);
            c["base"] = base;
            c["pack_size"] = pack;
            // The index is taken before the push, so it points at this new line.
            merged.insert(key, out.size());
            out.push_back(std::move(c));
        }
    }
    // This is reached both when no lines were sent and when every line was skipped for its
    // quantity.
    if (out.empty()) throw _bad(QStringLiteral("Add at least one product"));
    return out;
}

// Keeps a note and serials per product, only for products still on the cleaned bill, plus the
// order type when it is one of the three known kinds. Notes are trimmed and clipped to 200
// characters. Serials are trimmed, clipped to 40, made unique, stripped of empties and capped at
// 100. The result is stored as JSON text, or null when there is nothing to keep. `_extrasOf` reads
// it back.
Json SalesRepo::_saleExtrasJson(const Json& body, const Json& cleaned) {
    QSet<QString> products;
    for (const Json& l : cleaned) products.insert(textOf(l["medicine_uid"]));
    Json lines = Json::object();
    const SaleBody in(body);
    const Json& extras = in.extras();
    if (extras.is_array()) {
        for (const Json& e : extras) {
            if (!e.is_object()) continue;
            const QString uid = textOf(e.value("medicine_uid", Json()));
            if (!products.contains(uid)) continue;
            const QString note = _clip(textOf(e.value("note", Json())).trimmed(), 200);
            Json serials = Json::array();
            QSet<QString> seen;
            const Json given = e.value("serials", Json());
            if (given.is_array())
                for (const Json& s : given) {
                    // The cap counts serials that were kept, not serials that were sent.
                    if (serials.size() >= 100) break;
                    const QString serial = _clip(textOf(s).trimmed(), 40);
                    if (serial.isEmpty() || seen.contains(serial)) continue;
                    seen.insert(serial);
                    serials.push_back(serial);
                }
            if (note.isEmpty() && serials.empty()) continue;
            Json entry = Json::object();
            entry["note"] = note;
            entry["serials"] = std::move(serials);
            // A later entry for the same product replaces an earlier one.
            lines[toStd(uid)] = std::move(entry);
        }
    }
    const QString type = textOf(in.orderType());
    const bool known =
        type == QLatin1String("dine_in") || type == QLatin1String("takeaway") || type == QLatin1String("delivery");
    // A null value is stored rather than an empty object, so sales without extras carry nothing.
    if (!known && lines.empty()) return Json();
    Json out = Json::object();
    out["order_type"] = known ? type : QString();
    out["lines"] = std::move(lines);
    return QString::fromUtf8(dumpJson(out));
}

// ---------------------------------------------------------------- saving a sale

Json SalesRepo::createSale(Db& db, const Json& body, const SaleRights& rights) {
    // The whole sale, including stock, items and payment, is written inside one `_write`
    // transaction.
    return _write(db, [&](Txn& txn) { return _saleIn(txn, body, rights); });
}

Json SalesRepo::saveSale(Db& db, const Json& body, const SaleRights& rights) {
    // The full bill is read only after `createSale` has returned, that is, after the write has
    // finished.
    Json out = createSale(db, body, rights);
    const SaleSavedOut saved(out);
    try {
        saved.sale() = sale(db, textOf(saved.uid()));
    } catch (const ApiException&) {
        // The sale is stored: its answer still says so, and the caller makes do without the detail.
    }
    return out;
}

// Checks the durable `sale_tombstones` list first, then the unsent `sync_tombstones` rows for the
// sales table. A `DbError` from the first query falls through to the second.
bool SalesRepo::_saleDeleted(Db& db, const QString& uid) {
    try {
        if (!db.queryOne(QStringLiteral("SELECT 1 FROM sale_tombstones WHERE uid = ?"), Json::array({uid})).is_null())
            return true;
    } catch (const DbError&) {
        // A file opened without the durable list (never through AppDb) still has its unsent tombstones.
    }
    return !db.queryOne(QStringLiteral("SELECT 1 FROM sync_tombstones WHERE tbl = 'sales' AND uid = ?"),
                        Json::array({uid}))
                .is_null();
}

// The retry check comes first, so a repeated post never allocates stock or records a payment
// twice.
Json SalesRepo::_saleIn(Txn& txn, const Json& body, const SaleRights& rights) {
    const SaleBody in(body);
    // A retry of a stored sale answers the first one and checks nothing else.
    const QString givenUid = textOf(in.uid());
    if (!givenUid.isEmpty()) {
        const Json found =
            txn.db.queryOne(QStringLiteral("SELECT uid, no FROM sales WHERE uid = ?"), Json::array({givenUid}));
        if (!found.is_null()) return saleReply(textOf(found["uid"]), found["no"], true);
        // A sale deleted here, or pulled as deleted, stays deleted: a late retry does not bring it back.
        if (_saleDeleted(txn.db, givenUid)) throw _conflict(QStringLiteral("This sale was deleted."));
    }

    // A date that `normDate` rejects, or no date at all, means now.
    const QString date = normDate(in.date()).value_or(toDb());

    const QString customerUid = textOf(in.customerUid());
    const auto [name, phone] =
        _billCustomer(txn, customerUid, textOf(in.customerName()).trimmed(), textOf(in.customerPhone()).trimmed());

    const double discount = _n(in.discount());
    // Only a positive discount needs the right. This is checked before any line is cleaned or any
    // stock is taken.
    if (!rights.discount && discount > 0) throw _noRight(QStringLiteral("give a discount"));

    const Json cleaned = _cleanLines(txn, in.lines(), false);

    StockRepo::Taken taken;  // shared by every line: a later line sees what earlier ones left
    Json rows = Json::array();
    auto addRow = [&](const QString& medicine, const Json& batch, double qty, double cost, double price, qint64 pack) {
        Json r = Json::object();
        r["medicine_uid"] = medicine;
        r["batch_uid"] = batch;
        r["qty"] = qty;
        r["cost"] = cost;
        r["price"] = round4(price);
        r["pack_size"] = pack;
        rows.push_back(std::move(r));
    };
    for (const Json& line : cleaned) {
        const QString medicine = textOf(line["medicine_uid"]);
        const QString productName = textOf(line["name"]);
        const double base = _n(line["base"]);
        const double price = _n(line["price"]);
        // False when `_cleanLines` left -1. Each row then takes the base price or its batch's
        // price.
        const bool priced = price >= 0;
        const double qty = _n(line["qty"]);
        const qint64 pack = CatalogueRepo::packOf(line["pack_size"]);
        const Json kindRow = txn.db.queryOne(QStringLiteral("SELECT item_kind, cost FROM medicines WHERE uid = ?"),
                                             Json::array({medicine}));
        const QString kind = CatalogueRepo::_kindOf(kindRow);
        // Raw materials are refused outright, even when they have stock.
        if (kind == QLatin1String("raw"))
            throw _bad(productName + QStringLiteral(" is a raw material. It is used up, not sold."));
        // Made products take no batch and no stock move. Their cost is the product's stored cost,
        // never below 0. Without the price right, a given price must equal the base price.
        if (kind == QLatin1String("made")) {
            if (!rights.price && priced && !Money::same(price, base))
                throw _noRight(QStringLiteral("change the selling price"));
            const double cost = std::max(0.0, round4(_n(fieldOf(kindRow, "cost"))));
            addRow(medicine, Json(), qty, cost, priced ? price : base, pack);
            continue;
        }
        const Json batch = line["batch_uid"];
        // Splits the quantity over batches. Each part carries its own batch, quantity, cost and
        // price. Without the price right, a given price must match every part's batch price, not
        // just the first.
        const Json parts = StockRepo::_allocate(txn, medicine, productName,
                                                batch.is_null() ? std::nullopt : std::optional<QString>(textOf(batch)),
                                                taken, base, qty);
        for (const Json& a : parts) {
            const double batchPrice = _n(a["price"]);
            if (!rights.price && priced && !Money::same(price, batchPrice))
                throw _noRight(QStringLiteral("change the selling price"));
            addRow(medicine, a["batch_uid"], _n(a["qty"]), _n(a["cost"]), priced ? price : batchPrice, pack);
        }
    }

    QString discountType = textOf(in.discountType());
    if (discountType.isEmpty()) discountType = QStringLiteral("amount");
    // Totals run over the split rows, so each batch part is priced on its own with `lineAmount`.
    // The tax percent comes from the shop's setting.
    const Json figures = totals(rows, discountType, discount, _taxPercent(txn.db));
    const double total = _n(figures["total"]);

    // Paid in full unless told; never above the total, and a negative amount pays nothing.
    const Json givenPaid = in.paid();
    // For example, with a total of 150, a paid amount of 200 becomes 150 and -5 becomes 0. A
    // negative total caps the paid amount at 0. No paid amount means the whole total is paid.
    const double paid =
        round2(givenPaid.is_null() ? total : std::min(std::max(_n(givenPaid), 0.0), std::max(total, 0.0)));

    // Leaving a due needs a saved customer, a phone on the bill (typed or taken from the customer)
    // and the udhaar right.
    if (Money::leavesDue(paid, total)) {
        if (customerUid.isEmpty()) throw _bad(QStringLiteral("To give udhaar (unpaid amount), pick a saved customer"));
        if (phone.isEmpty()) throw _bad(QStringLiteral("Add the customer's phone number to give udhaar"));
        if (!rights.udhaar) throw _noRight(QStringLiteral("sell on udhaar"));
    }

    // `nextNo` may give no number. The sale's `no` is then stored as null, and `docNo` gets null
    // as well.
    const std::optional<qint64> no = txn.nextNo(QStringLiteral("sales"));
    const Json noValue = no ? Json(*no) : Json();
    const QString ref = docNo(kSalePrefix, noValue);
    const QString now = toDb();
    Json sale = Json::object();
    // A given uid is kept so a later retry finds this row. Otherwise the uid comes from
    // `txn.insert`.
    if (!givenUid.isEmpty()) sale["uid"] = givenUid;
    sale["no"] = noValue;
    sale["customer_uid"] = customerUid.isEmpty() ? Json() : Json(customerUid);
    sale["customer_name"] = name;
    sale["customer_phone"] = phone;
    sale["date"] = date;
    sale["subtotal"] = figures["subtotal"];
    sale["discount"] = figures["discount"];
    sale["tax"] = figures["tax"];
    sale["total"] = figures["total"];
    sale["paid"] = paid;
    sale["note"] = textOf(in.note());
    sale["created_at"] = now;
    sale["room_name"] = _clip(textOf(in.roomName()).trimmed(), 60);
    sale["table_name"] = _clip(textOf(in.tableName()).trimmed(), 30);
    // Extras come from the raw body but are filtered against the cleaned lines.
    sale["extras_json"] = _saleExtrasJson(body, cleaned);
    const QString saleUid = txn.insert(QStringLiteral("sales"), sale);

    for (const Json& r : rows) {
        const double qty = _n(r["qty"]);
        const double price = _n(r["price"]);
        Json item = Json::object();
        item["sale_uid"] = saleUid;
        item["medicine_uid"] = r["medicine_uid"];
        item["batch_uid"] = r["batch_uid"];
        item["qty"] = qty;
        item["price"] = price;
        item["cost"] = r["cost"];
        // Each row's amount uses the same `lineAmount` that `totals` summed, so the items add up
        // to the subtotal.
        item["amount"] = lineAmount(qty, price, r["pack_size"]);
        item["pack_size"] = r["pack_size"];
        txn.insert(QStringLiteral("sale_items"), item);
        // Only batch rows move stock. The move is negative, has reason 'sale' and carries the sale
        // uid as its source. `deleteSale` finds the moves by exactly these values.
        if (!r["batch_uid"].is_null())
            StockRepo::_move(txn, textOf(r["medicine_uid"]), textOf(r["batch_uid"]), QStringLiteral("sale"), date, ref,
                             -qty, saleUid);
    }

    // A payment row is written only when something was paid. Its method defaults to cash, and its
    // account comes from `Books::moneyAccount` with the posted account code.
    if (paid > 0) {
        const std::optional<qint64> payNo = txn.nextNo(QStringLiteral("payments"));
        const QString account = Books::moneyAccount(txn, in.accountCode());
        QString method = textOf(in.method());
        if (method.isEmpty()) method = QStringLiteral("cash");
        Json pay = Json::object();
        pay["no"] = payNo ? Json(*payNo) : Json();
        pay["customer_uid"] = sale["customer_uid"];
        pay["sale_uid"] = saleUid;
        pay["date"] = date;
        pay["amount"] = paid;
        pay["method"] = method;
        pay["note"] = "";
        pay["created_at"] = now;
        pay["account_code"] = account;
        txn.insert(QStringLiteral("payments"), pay);
    }
    return saleReply(saleUid, noValue, false);
}

// ---------------------------------------------------------------- reads

Json SalesRepo::_saleNums(const Json& row) {
    // Turns the money fields that are present into numbers. A row that is not an object is
    // returned unchanged.
    Json out = row;
    if (!out.is_object()) return out;
    for (const char* key : {"subtotal", "discount", "tax", "total", "paid"})
        if (out.contains(key)) out[key] = _n(out[key]);
    return out;
}

// Always returns an object with `order_type` and `lines`. Stored text that is missing, unparsable
// or of the wrong shape gives the empty defaults.
Json SalesRepo::_extrasOf(const Json& stored) {
    Json out = Json::object();
    out["order_type"] = "";
    out["lines"] = Json::object();
    if (!stored.is_string()) return out;
    const Json parsed = parseJson(QByteArray::fromStdString(stored.get<std::string>()));
    if (!parsed.is_object()) return out;
    const Json type = parsed.value("order_type", Json());
    if (type.is_string()) out["order_type"] = type;
    const Json lines = parsed.value("lines", Json());
    if (lines.is_object()) out["lines"] = lines;
    return out;
}

QString SalesRepo::_addMonths(const QString& date, qint64 months) {
    // Only a real calendar day moves; the month's end rolls over into the next month.
    const QString day = date.left(10);
    // A value whose first 10 characters are not a calendar day comes back unchanged, time part
    // included. A valid day comes back as a day only.
    if (!Days::toDate(day)) return date;
    return Days::addMonths(day, months);
}

// An object keyed by sale uid, in the order each sale was first met in the name-sorted rows. Sales
// with no joined item rows are left out.
Json SalesRepo::_itemsText(Db& db, const QStringList& saleUids) {
    QStringList order;
    const QHash<QString, QString> texts = _itemsTexts(db, saleUids, &order);
    Json out = Json::object();
    for (const QString& uid : order) out[toStd(uid)] = texts.value(uid);
    return out;
}

QHash<QString, QString> SalesRepo::_itemsTexts(Db& db, const QStringList& saleUids, QStringList* order) {
    QHash<QString, QString> out;
    // Uids are sent in groups of 500, which keeps each `IN` list bounded.
    for (qsizetype i = 0; i < saleUids.size(); i += 500) {
        const QStringList group = saleUids.mid(i, 500);
        Json args = Json::array();
        for (const QString& u : group) args.push_back(u);
        // Read row by row: a long ledger has tens of thousands of these.
        db.each(QStringLiteral("SELECT si.sale_uid AS sale_uid, m.name AS name, SUM(si.qty) AS qty FROM sale_items si "
                               "JOIN medicines m ON m.uid = si.medicine_uid WHERE si.sale_uid IN (%1) "
                               "GROUP BY si.sale_uid, si.medicine_uid, m.name ORDER BY m.name COLLATE NOCASE")
                    .arg(DuesRepo::_inMarks(group.size())),
                args, [&](const Db::Row& r) {
                    const QString key = r.text(0);
                    // Each product becomes a piece such as "2 x A". Pieces for the same sale are
                    // joined with ", " in name order, within each group of 500.
                    const QString piece = StockRepo::_qtyText(r.number(2)) + QStringLiteral(" x ") + r.text(1);
                    QString& text = out[key];
                    if (text.isEmpty()) {
                        if (order) *order << key;
                        text = piece;
                    } else {
                        text += QStringLiteral(", ") + piece;
                    }
                });
    }
    return out;
}

namespace {

// A bill with no customer name, neither typed nor saved, shows `walkInName()`.
QString customerShown(const Json& row) {
    const QString shown = textOf(row.value("customer", Json()));
    return shown.isEmpty() ? walkInName() : shown;
}

}  // namespace

// One page of sales in the date range from `range`, optionally searched and limited to one
// customer. When `count` is set, it also gives the filtered number of sales and their sums.
Json SalesRepo::salesPage(Db& db, const SalesQuery& query) {
    const std::vector<QString> span = range(Json(query.from), Json(query.to));
    QString where = QStringLiteral("s.date >= ? AND s.date < ?");
    Json args = Json::array({span[0], span[1]});
    const QString q = query.q.trimmed();
    // The search matches the bill's name or phone, any saved customer whose name holds the text,
    // or the sale number made from the text's ASCII digits. For example, "S-12" also matches sale
    // number 12.
    if (!q.isEmpty()) {
        QString digits;
        for (const QChar ch : q)
            if (ch.isDigit() && ch.unicode() < 128) digits += ch;
        bool ok = false;
        qint64 number = digits.toLongLong(&ok);
        // Text with no digits, or digits too long for `toLongLong`, sends -1 as the number.
        if (digits.isEmpty() || !ok) number = -1;
        const QString like = _contains(q);
        // The saved customer's name is matched through the few customers whose name holds the text,
        // not a look-up of every sale's customer.
        const QString onBill = _likeAny({"s.customer_name", "s.customer_phone"}, like, args);
        const QString saved = _likeAny({"name"}, like, args);
        // The arguments are pushed in placeholder order: bill fields, then saved names, then the
        // number. Reordering these calls would shift every binding.
        args.push_back(number);
        where += QStringLiteral(" AND (") + onBill +
                 QStringLiteral(" OR s.customer_uid IN (SELECT uid FROM customers WHERE ") + saved +
                 QStringLiteral(") OR s.no = ?)");
    }
    if (!query.customer.isEmpty()) {
        where += QStringLiteral(" AND s.customer_uid = ?");
        args.push_back(query.customer);
    }
    const QString from = QStringLiteral(" FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid WHERE ") + where;
    // The whole-list reads need no customer: the filter names the sales alone.
    const QString wholeFrom = QStringLiteral(" FROM sales s WHERE ") + where;

    // Newest date first. Sales on the same date come newest row first.
    Page page =
        _page(db,
              QStringLiteral(
                  "SELECT s.*, IFNULL(NULLIF(s.customer_name, ''), c.name) AS customer, "
                  "(SELECT COUNT(DISTINCT si.medicine_uid) FROM sale_items si WHERE si.sale_uid = s.uid) AS items") +
                  from + QStringLiteral(" ORDER BY s.date DESC, s.rowid DESC"),
              args, false, 500, query.limit, query.offset);

    Json sum;
    // `sales` clears `count`, so this part runs only for the paged route.
    if (query.count) {
        // Unsearched and for every customer, the list may hold every sale: its due is the kept one then.
        const bool everyone = q.isEmpty() && query.customer.isEmpty();
        const DuesRepo::ListFigures whole = DuesRepo::_listFigures(
            db, QStringLiteral("sale"), wholeFrom, args, {{"total", "s.total"}, {"discount", "s.discount"}},
            everyone ? DuesRepo::KeptDue([&db, &span] { return DuesRepo::_keptSaleDue(db, span[0], span[1]); })
                     : DuesRepo::KeptDue());
        page.total = whole.n;
        sum = whole.sums;
    }
    Json rows = DuesRepo::_dueRows(db, QStringLiteral("sale"), page.rows, kSalePrefix, &_itemsText, [](const Json& r) {
        Json row = _saleNums(_row(r));
        row["customer"] = customerShown(r);
        return row;
    });
    // Every row gets a null `staff`.
    for (Json& row : rows) row["staff"] = Json();
    return _paged(rows, page.total, sum);
}

// The same query as `salesPage` without the counting, returning only the rows.
Json SalesRepo::sales(Db& db, SalesQuery query) {
    query.count = false;
    return _rowsOf(salesPage(db, query));
}

Json SalesRepo::sale(Db& db, const QString& uid) {
    const Json found = db.queryOne(
        QStringLiteral("SELECT s.*, IFNULL(NULLIF(s.customer_name, ''), c.name) AS customer, "
                       "c.address AS customer_address FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid "
                       "WHERE s.uid = ?"),
        Json::array({uid}));
    if (found.is_null()) throw _notFound(QStringLiteral("Sale not found"));
    Json doc = _saleNums(_row(found));
    doc["customer"] = customerShown(found);
    const QString customerUid = textOf(found["customer_uid"]);
    // The bill's own unpaid part, before any of the customer's payments are applied across bills.
    const double billDue = round2(_n(doc["total"]) - _n(doc["paid"]));

    // Items grouped by product and price, in the order their first row was written.
    const Json itemRows = db.query(
        QStringLiteral("SELECT si.medicine_uid, si.price, si.qty, si.amount, si.pack_size, m.name, m.name_ur, "
                       "m.warranty_months, m.icon, m.image_v, m.unit, m.pack_unit, m.strip_unit, m.strip_size, "
                       "m.pack_size AS med_pack_size, b.batch_no, b.expiry FROM sale_items si "
                       "JOIN medicines m ON m.uid = si.medicine_uid LEFT JOIN batches b ON b.uid = si.batch_uid "
                       "WHERE si.sale_uid = ? ORDER BY si.rowid"),
        Json::array({uid}));
    Json items = Json::array();
    // Items group by product and 4-decimal price. The group takes the largest pack size, every
    // distinct batch number and the earliest expiry key by text order.
    QHash<QString, size_t> groups;
    std::vector<QStringList> batchNos;
    for (const Json& r : itemRows) {
        const double price = _n(r["price"]);
        const QString key = textOf(r["medicine_uid"]) + QLatin1Char('\n') + priceKey(price);
        auto at = groups.find(key);
        if (at == groups.end()) {
            Json it = Json::object();
            it["medicine_uid"] = textOf(r["medicine_uid"]);
            it["name"] = textOf(r["name"]);
            it["name_ur"] = textOf(r["name_ur"]);
            it["warranty_months"] = asInt(r["warranty_months"]);
            it["icon"] = textOf(r["icon"]);
            it["image_v"] = asInt(r["image_v"]);
            it["unit"] = textOf(r["unit"]);
            it["pack_unit"] = textOf(r["pack_unit"]);
            it["strip_unit"] = textOf(r["strip_unit"]);
            it["strip_size"] = CatalogueRepo::packOf(r["strip_size"]);
            it["med_pack_size"] = CatalogueRepo::packOf(r["med_pack_size"]);
            it["pack_size"] = 1;
            it["price"] = price;
            it["qty"] = 0.0;
            it["amount"] = 0.0;
            it["expiry"] = Json();
            it["batch_no"] = Json();
            at = groups.insert(key, items.size());
            items.push_back(std::move(it));
            batchNos.emplace_back();
        }
        Json& it = items[*at];
        it["pack_size"] = std::max(asInt(it["pack_size"]), CatalogueRepo::packOf(r["pack_size"]));
        it["qty"] = round2(_n(it["qty"]) + _n(r["qty"]));
        it["amount"] = round2(_n(it["amount"]) + _n(r["amount"]));
        const QString batchNo = textOf(r["batch_no"]);
        QStringList& nos = batchNos[*at];
        if (!batchNo.isEmpty() && !nos.contains(batchNo)) nos << batchNo;
        const QString expiry = CatalogueRepo::_expiryKey(r["expiry"]);
        if (!expiry.isEmpty() && (it["expiry"].is_null() || expiry < textOf(it["expiry"]))) it["expiry"] = expiry;
    }

    // The method of the first payment written for this sale, or null when nothing was paid.
    const Json method = db.scalar(
        QStringLiteral("SELECT method FROM payments WHERE sale_uid = ? ORDER BY rowid LIMIT 1"), Json::array({uid}));
    const Json extras = _extrasOf(found["extras_json"]);

    Json balance;
    if (!customerUid.isEmpty()) {
        // Opening balance plus all of the customer's sale totals minus all their payments. A
        // customer row that no longer exists gives 0.
        const Json b = db.queryOne(
            QStringLiteral("SELECT IFNULL(c.opening_balance, 0) "
                           "+ IFNULL((SELECT SUM(total) FROM sales WHERE customer_uid = c.uid), 0) "
                           "- IFNULL((SELECT SUM(amount) FROM payments WHERE customer_uid = c.uid), 0) AS balance "
                           "FROM customers c WHERE c.uid = ?"),
            Json::array({customerUid}));
        balance = b.is_null() ? 0.0 : round2(_n(b["balance"]));
    }
    // The bill's due after the customer's payments are spread by `_fifoDues`. When this sale is
    // not in its answer, the due falls back to `billDue`.
    const QHash<QString, double> dues =
        DuesRepo::_fifoDues(db, QStringLiteral("sale"), {DuesRepo::DueDoc{uid, customerUid, billDue}});

    doc["customer_address"] = found["customer_address"];
    doc["ref"] = docNo(kSalePrefix, found["no"]);
    doc["method"] = method.is_null() ? Json() : Json(textOf(method));
    doc["due"] = dues.value(uid, billDue);
    doc["bill_due"] = billDue;
    doc["customer_balance"] = balance;
    doc["staff"] = Json();
    doc["order_type"] = extras["order_type"];

    const QString saleDate = textOf(found["date"]);
    const Json& extraLines = extras["lines"];
    // Extras are keyed by product, so groups of the same product at different prices show the same
    // note and serials.
    for (size_t i = 0; i < items.size(); ++i) {
        Json& it = items[i];
        it["batch_no"] = batchNos[i].isEmpty() ? Json() : Json(batchNos[i].join(QStringLiteral(", ")));
        const Json line = extraLines.value(toStd(textOf(it["medicine_uid"])), Json());
        it["note"] = textOf(fieldOf(line, "note"));
        Json serials = Json::array();
        const Json given = fieldOf(line, "serials");
        if (given.is_array())
            for (const Json& s : given) serials.push_back(textOf(s));
        it["serials"] = std::move(serials);
        const qint64 months = asInt(it["warranty_months"]);
        // The warranty runs from the sale date. Zero or negative months give none.
        it["warranty_until"] = months >= 1 ? Json(_addMonths(saleDate, months)) : Json();
    }
    doc["items"] = std::move(items);
    doc["shop"] = shopInfo(db);
    return doc;
}

// ---------------------------------------------------------------- deletion

Json SalesRepo::deleteSale(Db& db, const QString& uid) {
    // Puts the stock back, removes the items and payments, reopens any quotation that had become
    // this sale, and then removes the sale, all in one write. Made products had no moves, so
    // nothing is returned for them.
    return _write(db, [&](Txn& txn) {
        const Json found = txn.db.queryOne(QStringLiteral("SELECT * FROM sales WHERE uid = ?"), Json::array({uid}));
        if (found.is_null()) throw _notFound(QStringLiteral("Sale not found"));
        const QString stamp = toDb();
        const QString ref = docNo(kSalePrefix, found["no"]);
        // The sold quantity goes back into the very batch it came from; the sale's own moves stay.
        const Json moves = txn.db.query(
            QStringLiteral("SELECT * FROM stock_moves WHERE src_uid = ? AND reason = 'sale' ORDER BY rowid"),
            Json::array({uid}));
        for (const Json& m : moves)
            StockRepo::_move(txn, textOf(m["medicine_uid"]), textOf(m["batch_uid"]), QStringLiteral("sale_del"), stamp,
                             ref, -_n(m["qty_delta"]), uid);
        txn.removeWhere(QStringLiteral("sale_items"), QStringLiteral("sale_uid"), uid);
        txn.removeWhere(QStringLiteral("payments"), QStringLiteral("sale_uid"), uid);
        // Quotations that were turned into this sale become open again and lose the link.
        txn.db.run(QStringLiteral("UPDATE quotations SET status = 'open', sale_uid = NULL WHERE sale_uid = ?"),
                   Json::array({uid}));
        txn.remove(QStringLiteral("sales"), uid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

// ---------------------------------------------------------------- routes

SalesRepo::SalesQuery SalesRepo::SalesQuery::read(const Query& query) {
    SalesQuery q;
    q.readPage(query);
    q.customer = text(query, "customer");
    q.from = text(query, "from");
    q.to = text(query, "to");
    q.q = text(query, "q");
    return q;
}

// clang-format off
std::vector<Route> SalesRepo::routes() {
    // The reads list the tables they read, and sale detail also lists customers. The writes take
    // the sales table's add or delete rule. `sales/receipt` returns the full bill, while plain
    // `POST sales` returns only the reply.
    return {
        {"GET", "sales/{id}", {{"sales", "customers"}}, false, [](Call c) { return job(&SalesRepo::sale, c.at(1)); }},
        {"POST", "sales/receipt", WriteRules::of(QStringLiteral("sales")).add, false, [](Call c) { return job(&SalesRepo::saveSale, c.body, c.who.rights); }},
        {"GET", "sales, paged", {{"sales"}}, false, [](Call c) { return job(&SalesRepo::salesPage, SalesQuery::read(c.query)); }},
        {"GET", "sales", {{"sales"}}, false, [](Call c) { return job(&SalesRepo::sales, SalesQuery::read(c.query)); }},
        {"POST", "sales", WriteRules::of(QStringLiteral("sales")).add, false, [](Call c) { return job(&SalesRepo::createSale, c.body, c.who.rights); }},
        {"DELETE", "sales/{id}", WriteRules::of(QStringLiteral("sales")).del, false, [](Call c) { return job(&SalesRepo::deleteSale, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
