/*
 * Quotations are priced offers written without touching stock or money. They are created under the
 * caller's price and discount rights, listed a page at a time with a count and sum found through a
 * trigram search index, and read with each line's sellable stock. Conversion turns one into a sale
 * through SalesRepo::_saleIn and links the two within the same write. The routes map router calls
 * onto these methods. Reads and writes all go through RepoFrame's _read/_write helpers, the Db and
 * the Txn they hand in.
 */
#include "data/repo_quotations.h"

#include <QHash>

#include "core/records.h"
#include "core/rounding.h"
#include "data/repo_catalogue.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// docNo joins this to a quotation's number to make its reference, used for the list, the document
// and a converted sale's note.
const QString kQuotePrefix = QStringLiteral("Q");

// A quotation saved without a customer name shows the walk-in name instead.
QString quoteCustomerShown(const Json& row) {
    const QString name = textOf(row.value("customer_name", Json()));
    return name.isEmpty() ? walkInName() : name;
}

// The number a search text names: its digits, or -1 when there are none or too many.
qint64 searchedNumber(const QString& q) {
    // Only ASCII digits are collected from anywhere in the text, so "Q-0012" gives 12 and "ab 1 2"
    // gives 12.
    QString digits;
    for (const QChar ch : q)
        if (ch.isDigit() && ch.unicode() < 128) digits += ch;
    // Too many digits overflow toLongLong, ok turns false and the answer is -1, as for a text with
    // no digits.
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return digits.isEmpty() || !ok ? -1 : n;
}

// The trigram index's phrase for the text a `_contains` pattern seeks (its start when long), or none
// when the index cannot serve it: it holds nothing shorter than 3 characters, and a NUL would cut the
// query text short.
QString trigramPhrase(const QString& text) {
    // The text is cut to kSearchLength. If the cut would split a surrogate pair, the cut moves
    // back one unit so the phrase ends on a whole character.
    qsizetype keep = std::min(text.size(), RepoFrame::kSearchLength);
    if (keep > 0 && keep < text.size() && text[keep - 1].isHighSurrogate()) --keep;
    QString start = text.left(keep);
    // toUcs4 counts code points, so a surrogate pair counts as one character towards the minimum
    // of 3.
    if (start.toUcs4().size() < 3 || start.contains(QChar(0))) return {};
    // Inner quotes are doubled so the text stays one quoted phrase. For example, ab"c becomes
    // "ab""c".
    start.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + start + QLatin1Char('"');
}

}  // namespace

Json QuotationsRepo::createQuotation(Db& db, const Json& body, const SaleRights& rights) {
    return _write(db, [&](Txn& txn) {
        const QString customerUid = textOf(fieldOf(body, "customer_uid"));
        // _billCustomer settles the name and phone to store from the customer uid or the trimmed
        // texts given.
        const auto [name, phone] =
            SalesRepo::_billCustomer(txn, customerUid, textOf(fieldOf(body, "customer_name")).trimmed(),
                                     textOf(fieldOf(body, "customer_phone")).trimmed());
        const double discount = _n(fieldOf(body, "discount"));
        // Only a discount above zero needs the right; zero or a negative figure passes this check.
        if (!rights.discount && discount > 0) throw _noRight(QStringLiteral("give a discount"));

        // Without the price right a quotation is offered at the default prices: no refusal, since an
        // offer takes nothing from the shop.
        Json lines = fieldOf(body, "lines");
        // Entries that are not objects are dropped, and a lines value that is not an array becomes
        // an empty list.
        if (!rights.price) {
            Json reset = Json::array();
            if (lines.is_array())
                for (const Json& l : lines) {
                    if (!l.is_object()) continue;
                    Json copy = l;
                    copy["price"] = -1;
                    reset.push_back(std::move(copy));
                }
            lines = std::move(reset);
        }
        // The cleaned lines carry the medicine_uid, qty, price and pack_size that the item rows
        // below are built from.
        const Json cleaned = SalesRepo::_cleanLines(txn, lines, true);

        QString discountType = textOf(fieldOf(body, "discount_type"));
        // A missing discount type reads as a plain amount.
        if (discountType.isEmpty()) discountType = QStringLiteral("amount");
        // Subtotal, discount, tax and total are worked out by the sales code with the shop's tax
        // percent, so a quotation totals the way a sale would.
        const Json figures = SalesRepo::totals(cleaned, discountType, discount, _taxPercent(txn.db));

        // nextNo may give no number; the row then stores null and docNo formats that null.
        const std::optional<qint64> no = txn.nextNo(QStringLiteral("quotations"));
        const Json noValue = no ? Json(*no) : Json();
        Json row = Json::object();
        const QString givenUid = textOf(fieldOf(body, "uid"));
        // A uid from the body is kept; otherwise txn.insert returns the uid the row was given.
        if (!givenUid.isEmpty()) row["uid"] = givenUid;
        row["no"] = noValue;
        row["customer_uid"] = customerUid.isEmpty() ? Json() : Json(customerUid);
        row["customer_name"] = name;
        row["customer_phone"] = phone;
        // A date that normDate cannot read falls back to the current time.
        row["date"] = normDate(fieldOf(body, "date")).value_or(toDb());
        row["subtotal"] = figures["subtotal"];
        row["discount"] = figures["discount"];
        row["tax"] = figures["tax"];
        row["total"] = figures["total"];
        row["note"] = textOf(fieldOf(body, "note"));
        // Every quotation starts open with no sale; convertQuotation later sets both fields.
        row["status"] = "open";
        row["sale_uid"] = Json();
        row["created_at"] = toDb();
        const QString uid = txn.insert(QStringLiteral("quotations"), row);
        for (const Json& l : cleaned) {
            const double qty = _n(l["qty"]);
            const double price = _n(l["price"]);
            Json item = Json::object();
            item["quotation_uid"] = uid;
            item["medicine_uid"] = l["medicine_uid"];
            item["qty"] = qty;
            item["price"] = price;
            // A line's amount comes from lineAmount with its pack size, the same call a sale line
            // would use.
            item["amount"] = SalesRepo::lineAmount(qty, price, l["pack_size"]);
            item["pack_size"] = l["pack_size"];
            txn.insert(QStringLiteral("quotation_items"), item);
        }
        Json out = Json::object();
        out["uid"] = uid;
        // The caller gets the formatted reference, not the bare number.
        out["no"] = docNo(kQuotePrefix, noValue);
        return out;
    });
}

Json QuotationsRepo::searchSums(Db& db, const QString& status, const QString& q) {
    const QString byStatus = status.isEmpty() ? QString() : QStringLiteral(" AND status = ?");
    Json args = Json::array();
    if (!status.isEmpty()) args.push_back(status);
    // With no search text only the status filters, so the count and sum come straight from the
    // table.
    if (q.isEmpty())
        return db.queryOneKept(
            QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(total), 0) AS total FROM quotations WHERE 1 = 1") +
                byStatus,
            args);
    const QString like = _contains(q);
    const qint64 number = searchedNumber(q);
    // The index gives the quotations whose customer or phone may hold the text (it also folds case
    // beyond the alphabet); the pattern then takes exactly the rows the table's own test would. A
    // number's quotation the text does not name is added once.
    if (const QString phrase = trigramPhrase(q); !phrase.isEmpty()) {
        // The LIMIT stops the count at kNarrowSearch + 1, so a very common phrase is not counted
        // to the end.
        const qint64 holders = asInt(db.queryOneKept(
            QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT 1 FROM quotations_search WHERE quotations_search MATCH ? "
                           "LIMIT ?)"),
            Json::array({phrase, kNarrowSearch + 1}))["n"]);
        if (holders <= kNarrowSearch) {
            // The parameters must follow the placeholders in order: phrase, status, the pattern's
            // own values, then number, status and the pattern's values again for the second
            // branch.
            Json both = Json::array({phrase});
            for (const Json& a : args) both.push_back(a);
            const QString held = _likeAny({"customer_name", "customer_phone"}, like, both);
            both.push_back(number);
            for (const Json& a : args) both.push_back(a);
            // The second branch adds the quotation whose number the text names only when the
            // pattern does not already match it, so no quotation is counted twice. NOT IFNULL
            // treats a NULL pattern result as no match.
            const QString heldToo = _likeAny({"customer_name", "customer_phone"}, like, both);
            return db.queryOneKept(
                QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(total), 0) AS total FROM ("
                               "SELECT total FROM quotations_search WHERE quotations_search MATCH ?") +
                    byStatus + QStringLiteral(" AND (") + held +
                    QStringLiteral(") UNION ALL SELECT total FROM quotations WHERE no = ?") + byStatus +
                    QStringLiteral(" AND NOT IFNULL(") + heldToo + QStringLiteral(", 0))"),
                both);
        }
    }
    // Too short for the index, or held by so many that testing each of the status's quotations costs
    // less: the search index is walked and never the table.
    const QString held = _likeAny({"customer_name", "customer_phone"}, like, args);
    // In this fallback the order is status, then the pattern's values, then the number, matching
    // the placeholders in order.
    args.push_back(number);
    return db.queryOneKept(
        QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(total), 0) AS total FROM quotations WHERE 1 = 1") + byStatus +
            QStringLiteral(" AND (") + held + QStringLiteral(" OR no = ?)"),
        args);
}

Json QuotationsRepo::quotationsPage(Db& db, const QuotationsQuery& query) {
    // Only "open" and "converted" filter; any other status lists every quotation.
    const bool byStatus = query.status == QLatin1String("open") || query.status == QLatin1String("converted");
    Json args = Json::array();
    if (byStatus) args.push_back(query.status);
    QString search;
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        // _likeAny appends the pattern's values to args before the number is pushed, which is the
        // order the placeholders need.
        search = QStringLiteral(" AND (") + _likeAny({"q.customer_name", "q.customer_phone"}, _contains(q), args) +
                 QStringLiteral(" OR q.no = ?)");
        args.push_back(searchedNumber(q));
    }
    // The page walks the date index and stops after its rows: the status (written "+q.status") must
    // not steer it to the search index, which would read every quotation of the status and sort them.
    const QString rows = QStringLiteral(
                             "SELECT q.*, (SELECT COUNT(*) FROM quotation_items i WHERE i.quotation_uid = q.uid) AS "
                             "items, q.rowid AS rid FROM quotations q WHERE 1 = 1") +
                         (byStatus ? QStringLiteral(" AND +q.status = ?") : QString()) + search;
    Page page =
        _pageOrdered(db, rows, QStringLiteral("date DESC, rid DESC"), args, false, 500, query.limit, query.offset);
    Json sums;
    // Sums are worked out only on request, over the same status and trimmed text as the page, so
    // the total counts every match and not just this page.
    if (query.count) {
        const Json whole = searchSums(db, byStatus ? query.status : QString(), q);
        page.total = asInt(whole.value("n", Json()));
        sums = Json::object();
        sums["total"] = round2(_n(whole.value("total", Json())));
    }
    Json out = Json::array();
    for (const Json& r : page.rows) {
        // The rowid, selected only for ordering, is dropped from the row shown.
        Json row = SalesRepo::_saleNums(_row(r));
        row.erase("rid");
        row["items"] = asInt(r["items"]);
        row["ref"] = docNo(kQuotePrefix, r["no"]);
        row["customer"] = quoteCustomerShown(r);
        out.push_back(std::move(row));
    }
    return _paged(out, page.total, sums);
}

Json QuotationsRepo::quotations(Db& db, QuotationsQuery query) {
    // The plain list skips the count and sums and returns only the rows.
    query.count = false;
    return _rowsOf(quotationsPage(db, query));
}

Json QuotationsRepo::quotation(Db& db, const QString& uid) {
    const Json found = db.queryOne(QStringLiteral("SELECT * FROM quotations WHERE uid = ?"), Json::array({uid}));
    // An unknown uid is a not-found error, not an empty answer.
    if (found.is_null()) throw _notFound(QStringLiteral("Quotation not found"));
    Json doc = SalesRepo::_saleNums(_row(found));
    doc["ref"] = docNo(kQuotePrefix, found["no"]);
    doc["customer"] = quoteCustomerShown(found);

    Json sale;
    const QString saleUid = textOf(found["sale_uid"]);
    // The linked sale is shown only if it still exists; a sale deleted after conversion leaves
    // "sale" null.
    if (!saleUid.isEmpty()) {
        const Json s = db.queryOne(QStringLiteral("SELECT uid, no FROM sales WHERE uid = ?"), Json::array({saleUid}));
        if (!s.is_null()) {
            sale = Json::object();
            sale["uid"] = textOf(s["uid"]);
            sale["ref"] = docNo(QStringLiteral("S"), s["no"]);
        }
    }
    doc["sale"] = sale;

    const Json itemRows = db.query(
        QStringLiteral("SELECT i.*, m.name AS m_name, m.icon AS m_icon, m.image_v AS m_image_v, m.unit AS m_unit, "
                       "m.pack_unit AS m_pack_unit, m.strip_unit AS m_strip_unit, m.strip_size AS m_strip_size, "
                       "m.pack_size AS m_pack_size, m.item_kind AS m_item_kind FROM quotation_items i "
                       "JOIN medicines m ON m.uid = i.medicine_uid WHERE i.quotation_uid = ? ORDER BY i.rowid"),
        Json::array({uid}));
    // The stock a conversion could sell now: the product's sellable batches, earliest expiry first.
    QHash<QString, double> sellable;
    // Each product is looked up once, however many lines it has. Its stock is the sum of the qty
    // of the batches _sellBatches lists under its uid, rounded to cents.
    for (const Json& r : itemRows) {
        const QString product = textOf(r["medicine_uid"]);
        if (sellable.contains(product)) continue;
        double stock = 0;
        const Json batches = CatalogueRepo::_sellBatches(db, product);
        const Json list = fieldOf(batches, toStd(product).c_str());
        if (list.is_array())
            for (const Json& b : list) stock += _n(b["qty"]);
        sellable.insert(product, round2(stock));
    }
    Json items = Json::array();
    for (const Json& r : itemRows) {
        Json it = Json::object();
        // The item's own columns are copied, leaving out dirty and the joined m_ product columns,
        // which are added under their own names below.
        for (auto f = r.begin(); f != r.end(); ++f)
            if (f.key() != "dirty" && f.key().rfind("m_", 0) != 0) it[f.key()] = f.value();
        const double qty = round2(_n(r["qty"]));
        it["qty"] = qty;
        it["price"] = _n(r["price"]);
        it["amount"] = _n(r["amount"]);
        it["pack_size"] = CatalogueRepo::packOf(r["pack_size"]);
        it["name"] = textOf(r["m_name"]);
        it["icon"] = textOf(r["m_icon"]);
        it["image_v"] = asInt(r["m_image_v"]);
        it["unit"] = textOf(r["m_unit"]);
        it["pack_unit"] = textOf(r["m_pack_unit"]);
        it["strip_unit"] = textOf(r["m_strip_unit"]);
        it["strip_size"] = CatalogueRepo::packOf(r["m_strip_size"]);
        it["med_pack_size"] = CatalogueRepo::packOf(r["m_pack_size"]);
        const double stock = sellable.value(textOf(r["medicine_uid"]));
        it["stock"] = stock;
        // A made-to-order item is never short: it is sold without stock.
        const bool made =
            CatalogueRepo::_kindOf(Json::object({{"item_kind", r["m_item_kind"]}})) == QLatin1String("made");
        // For example, a line of 5 against 3.5 sellable is short, unless the product is made to
        // order.
        it["short"] = !made && stock < qty;
        items.push_back(std::move(it));
    }
    doc["items"] = std::move(items);
    doc["shop"] = shopInfo(db);
    return doc;
}

Json QuotationsRepo::convertQuotation(Db& db, const QString& uid, const Json& body, bool udhaar) {
    return _write(db, [&](Txn& txn) {
        const Json q = txn.db.queryOne(QStringLiteral("SELECT * FROM quotations WHERE uid = ?"), Json::array({uid}));
        if (q.is_null()) throw _notFound(QStringLiteral("Quotation not found"));
        // A converted quotation cannot be turned into a second sale.
        if (textOf(q["status"]) == QLatin1String("converted"))
            throw _conflict(QStringLiteral("This quotation was already turned into a sale"));
        const Json items = txn.db.query(
            QStringLiteral("SELECT * FROM quotation_items WHERE quotation_uid = ? ORDER BY rowid"), Json::array({uid}));

        // Lines are rebuilt in item order at the stored prices and quantities, so the sale matches
        // what was quoted.
        Json lines = Json::array();
        for (const Json& i : items) {
            Json l = Json::object();
            l["medicine_uid"] = textOf(i["medicine_uid"]);
            l["qty"] = _n(i["qty"]);
            l["price"] = _n(i["price"]);
            l["pack_size"] = CatalogueRepo::packOf(i["pack_size"]);
            lines.push_back(std::move(l));
        }
        const QString ref = docNo(kQuotePrefix, q["no"]);
        const QString note = textOf(q["note"]);
        Json sale = Json::object();
        sale["customer_uid"] = q["customer_uid"];
        sale["customer_name"] = q["customer_name"];
        sale["customer_phone"] = q["customer_phone"];
        sale["lines"] = std::move(lines);
        sale["discount"] = _n(q["discount"]);
        // The stored discount is passed as a plain amount, whatever discount type the quotation
        // was made with.
        sale["discount_type"] = "amount";
        sale["paid"] = fieldOf(body, "paid");
        const QString method = textOf(fieldOf(body, "method"));
        sale["method"] = method.isEmpty() ? QStringLiteral("cash") : method;
        sale["account_code"] = fieldOf(body, "account_code");
        // The note becomes, for example, "Q12: deliver Friday", or just "Q12" when there is none.
        sale["note"] = note.isEmpty() ? ref : ref + QStringLiteral(": ") + note;

        // The quoted prices and discount were agreed with the customer; credit stays the caller's to give.
        const Json reply = SalesRepo::_saleIn(txn, sale, SaleRights{true, true, udhaar});
        // This runs only after _saleIn returns, so a refused sale leaves the quotation open and
        // unlinked.
        Json change = Json::object();
        change["status"] = "converted";
        change["sale_uid"] = reply["uid"];
        txn.update(QStringLiteral("quotations"), uid, change);
        return reply;
    });
}

Json QuotationsRepo::deleteQuotation(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        if (txn.db.scalar(QStringLiteral("SELECT uid FROM quotations WHERE uid = ?"), Json::array({uid})).is_null())
            throw _notFound(QStringLiteral("Quotation not found"));
        // The quotation's items are removed first, then the quotation row itself.
        txn.removeWhere(QStringLiteral("quotation_items"), QStringLiteral("quotation_uid"), uid);
        txn.remove(QStringLiteral("quotations"), uid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

// ---------------------------------------------------------------- routes

QuotationsRepo::QuotationsQuery QuotationsRepo::QuotationsQuery::read(const Query& query) {
    QuotationsQuery q;
    // readPage reads the limit and offset keys.
    q.readPage(query);
    q.status = text(query, "status");
    q.q = text(query, "q");
    return q;
}

// clang-format off
std::vector<Route> QuotationsRepo::routes() {
    // Conversion needs both the quotations and the sales.add rights. Create and delete take their
    // rights from WriteRules for the quotations table.
    return {
        {"GET", "quotations/{id}", {{"quotations"}}, false, [](Call c) { return job(&QuotationsRepo::quotation, c.at(1)); }},
        {"GET", "quotations, paged", {{"quotations"}}, false,
            [](Call c) { return job(&QuotationsRepo::quotationsPage, QuotationsQuery::read(c.query)); }},
        {"GET", "quotations", {{"quotations"}}, false,
            [](Call c) { return job(&QuotationsRepo::quotations, QuotationsQuery::read(c.query)); }},
        {"POST", "quotations/{id}/convert", {{"quotations"}, {"sales.add"}}, false, [](Call c) {
            // The caller's own credit right is passed on, so a quotation cannot give credit its
            // user could not.
            return job(&QuotationsRepo::convertQuotation, c.at(1), c.body, c.who.rights.udhaar); }},
        {"POST", "quotations", WriteRules::of(QStringLiteral("quotations")).add, false,
            [](Call c) { return job(&QuotationsRepo::createQuotation, c.body, c.who.rights); }},
        {"DELETE", "quotations/{id}", WriteRules::of(QStringLiteral("quotations")).del, false,
            [](Call c) { return job(&QuotationsRepo::deleteQuotation, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
