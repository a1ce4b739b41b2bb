/*
 * Reads and writes supplier records: a paged, searchable list with each supplier's balance,
 * purchase count and spend, a single record, and a ledger that merges purchases, payments and
 * batch returns into one running balance. Every write runs inside a _write transaction. Saving
 * rejects a name that matches another supplier case-insensitively, archived ones included;
 * deleting archives a supplier that has purchases or payments instead of removing it; a standalone
 * payment is checked against its paying account before the insert. The balance expression comes
 * from the dues code, so both places compute what is owed the same way, and routes() maps the
 * local router's paths to these methods through job().
 */
#include "data/repo_suppliers.h"

#include <QHash>
#include <algorithm>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/repo_customers.h"
#include "data/repo_dues.h"
#include "data/repo_purchases.h"
#include "data/repo_stock.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// What the shop owes the supplier row s: the dues' own rule.
const QString& supplierBalanceSql() {
    // Built once on first use; the expression refers to the alias "s", so every query that embeds
    // it must name the suppliers table "s".
    static const QString sql = DuesRepo::_supplierBalanceSql(QStringLiteral("s"));
    return sql;
}

// Shapes a suppliers row that carries a computed balance: the balance is rounded to 2 decimals,
// the opening balance is numeric and active becomes a bool.
Json supplierRecord(const Json& row) {
    Json out = RepoFrame::_row(row);
    out["balance"] = round2(RepoFrame::_n(row["balance"]));
    out["opening_balance"] = RepoFrame::_n(row["opening_balance"]);
    out["active"] = asInt(row["active"]) != 0;
    return out;
}

// One ledger line; the running balance later adds the debit and subtracts the credit, so a debit
// raises what the shop owes and a credit lowers it.
Json ledgerEntry(const QString& date, const char* kind, const QString& ref, const QString& detail, double debit,
                 double credit, const Json& uid) {
    Json e = Json::object();
    e["date"] = date;
    e["kind"] = kind;
    e["ref"] = ref;
    e["detail"] = detail;
    e["debit"] = debit;
    e["credit"] = credit;
    e["uid"] = uid;
    return e;
}

// A payment made as part of a purchase carries that purchase's uid; an empty or null one marks a
// standalone payment.
bool hasPurchase(const Json& payment) { return !textOf(payment["purchase_uid"]).isEmpty(); }

}  // namespace

// ---------------------------------------------------------------- reads

Json SuppliersRepo::suppliersPage(Db& db, const SupplierQuery& query) {
    // Archived suppliers (active = 0) never appear in this list, though supplier() still finds
    // them by uid.
    QString where = QStringLiteral("s.active = 1");
    Json args = Json::array();
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        where += QStringLiteral(" AND (") + _likeAny({"s.name", "s.phone", "s.email"}, _contains(q), args) +
                 QLatin1Char(')');
    }
    // Balance, purchase count and total spent are computed per supplier by subqueries; %2 is the
    // filter, whose placeholders are bound through args in order.
    const QString sql =
        QStringLiteral(
            "SELECT s.*, %1 AS balance, (SELECT COUNT(*) FROM purchases p WHERE p.supplier_uid = s.uid) "
            "AS purchases, IFNULL((SELECT SUM(p.total) FROM purchases p WHERE p.supplier_uid = s.uid), 0) "
            "AS spent FROM suppliers s WHERE %2")
            .arg(supplierBalanceSql(), where);
    // Sorted by name, ignoring case. The "owed" sum adds only the balances that Money::sqlOwes
    // accepts, so other balances do not lower the total.
    const Page page = _pageOrdered(
        db, sql, QStringLiteral("name COLLATE NOCASE"), args, query.count, 50000, query.limit, query.offset,
        {{QStringLiteral("owed"),
          QStringLiteral("SUM(CASE WHEN %1 THEN balance ELSE 0 END)").arg(Money::sqlOwes(QStringLiteral("balance")))}});
    Json rows = Json::array();
    for (const Json& r : page.rows) {
        Json row = supplierRecord(r);
        row["purchases"] = asInt(r["purchases"]);
        row["spent"] = _n(r["spent"]);
        rows.push_back(std::move(row));
    }
    // The sums go out only when the query asked for the count.
    return _paged(rows, page.total, query.count ? page.sums : Json());
}

Json SuppliersRepo::suppliers(Db& db, SupplierQuery query) {
    // Turning the count off skips the total and the sums; _rowsOf then keeps just the rows of the
    // page.
    query.count = false;
    return _rowsOf(suppliersPage(db, query));
}

Json SuppliersRepo::supplier(Db& db, const QString& uid) {
    const Json row = db.queryOne(
        QStringLiteral("SELECT s.*, %1 AS balance FROM suppliers s WHERE s.uid = ?").arg(supplierBalanceSql()),
        Json::array({uid}));
    // No active filter here, so an archived supplier's record and ledger still load.
    if (row.is_null()) throw _notFound(QStringLiteral("Supplier not found"));
    return supplierRecord(row);
}

Json SuppliersRepo::supplierLedger(Db& db, const QString& uid) {
    const Json record = supplier(db, uid);
    const Json purchases = db.query(QStringLiteral("SELECT uid, no, date, total, invoice_no FROM purchases "
                                                   "WHERE supplier_uid = ? ORDER BY date, rowid"),
                                    Json::array({uid}));
    const Json payments = db.query(QStringLiteral("SELECT uid, date, amount, method, note, purchase_uid "
                                                  "FROM supplier_payments WHERE supplier_uid = ? ORDER BY date, rowid"),
                                   Json::array({uid}));
    // A return is a stock move with reason 'return' on a batch this supplier delivered. Its
    // qty_delta is negative, so it is negated, and it is valued at the move's frozen unit cost,
    // else the batch cost: qty_delta -3 at 2.5 gives qty 3 and a credit of 7.5.
    const Json returns = db.query(
        QStringLiteral("SELECT sm.uid AS uid, sm.date AS date, -sm.qty_delta AS qty, "
                       "ROUND(-sm.qty_delta * IFNULL(mc.unit_cost, b.cost), 2) AS value, b.batch_no AS batch_no, "
                       "m.name AS name FROM stock_moves sm JOIN batches b ON b.uid = sm.batch_uid "
                       "LEFT JOIN move_costs mc ON mc.uid = sm.uid LEFT JOIN medicines m ON m.uid = b.medicine_uid "
                       "WHERE sm.reason = 'return' AND b.supplier_uid = ? ORDER BY sm.date, sm.rowid"),
        Json::array({uid}));

    QStringList purchaseUids;
    // Purchase uid -> document number, so a payment made with a purchase shows that purchase's
    // number as its ref.
    QHash<QString, QString> refs;
    for (const Json& p : purchases) {
        purchaseUids << textOf(p["uid"]);
        refs.insert(textOf(p["uid"]), docNo(QStringLiteral("P"), p["no"]));
    }
    // The item texts of all purchases are fetched in one call rather than once per purchase.
    const QHash<QString, QString> texts = PurchasesRepo::_purItemsTexts(db, purchaseUids);

    std::vector<Json> entries;
    for (const Json& p : purchases) {
        const QString puid = textOf(p["uid"]);
        QStringList detail;
        // The detail joins the invoice number and the item text, leaving out whichever is empty.
        for (const QString& part : {textOf(p["invoice_no"]), texts.value(puid)})
            if (!part.isEmpty()) detail << part;
        entries.push_back(ledgerEntry(textOf(p["date"]), "purchase", refs.value(puid),
                                      detail.join(QStringLiteral(" · ")), _n(p["total"]), 0, puid));
    }
    for (const Json& p : payments) {
        QString method = textOf(p["method"]);
        if (method.isEmpty()) method = QStringLiteral("cash");
        // A standalone payment has no purchase uid in refs, so its ref comes out empty.
        Json e = ledgerEntry(textOf(p["date"]), "payment", refs.value(textOf(p["purchase_uid"])), method, 0,
                             _n(p["amount"]), textOf(p["uid"]));
        e["method"] = method;
        e["standalone"] = !hasPurchase(p);
        entries.push_back(std::move(e));
    }
    for (const Json& r : returns) {
        const QString batchNo = textOf(r["batch_no"]);
        const QString name = r["name"].is_null() ? QStringLiteral("Product") : textOf(r["name"]);
        entries.push_back(ledgerEntry(
            textOf(r["date"]), "return", batchNo.isEmpty() ? QString() : QStringLiteral("Batch ") + batchNo,
            StockRepo::_qtyText(_n(r["qty"])) + QStringLiteral(" x ") + name, 0, _n(r["value"]), textOf(r["uid"])));
    }
    // By date; on one date a purchase comes before the payments and returns that follow it.
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
        const QString da = textOf(a["date"]);
        const QString dbDate = textOf(b["date"]);
        if (da != dbDate) return da < dbDate;
        // True only for a purchase against a non-purchase on the same date. The stable sort keeps
        // the push order otherwise, so same-day payments stay before same-day returns and each
        // group keeps its own date/rowid order.
        return textOf(a["kind"]) == QLatin1String("purchase") && textOf(b["kind"]) != QLatin1String("purchase");
    });

    const double opening = _n(record["opening_balance"]);
    Json list = Json::array();
    // The opening line goes first, outside the sort. A positive opening balance is a debit, a
    // negative one a credit: -200 becomes credit 200 and a starting balance of -200.
    list.push_back(ledgerEntry(QStringLiteral("0000"), "opening", QString(), QString(), opening > 0 ? opening : 0,
                               opening < 0 ? -opening : 0, Json()));
    for (Json& e : entries) list.push_back(std::move(e));
    double balance = 0;
    for (Json& e : list) {
        // Rounded at every step so cents do not drift: opening 0, purchase 150, then payment 100
        // gives balances 0, 150 and 50.
        balance = round2(balance + _n(e["debit"]) - _n(e["credit"]));
        e["balance"] = balance;
    }
    Json out = Json::object();
    out["supplier"] = record;
    out["entries"] = std::move(list);
    return out;
}

// ---------------------------------------------------------------- writes

Json SuppliersRepo::saveSupplier(Db& db, const Json& body, const std::optional<QString>& uid) {
    return _write(db, [&](Txn& txn) {
        Json rec = CustomersRepo::_party(body, true);
        // Archived suppliers keep their names too: saving one again brings it back.
        const Json clash =
            txn.db.scalar(QStringLiteral("SELECT 1 FROM suppliers WHERE LOWER(name) = LOWER(?) AND uid <> ? LIMIT 1"),
                          Json::array({rec["name"], uid.value_or(QString())}));
        if (!clash.is_null()) throw _conflict(QStringLiteral("A supplier with this name already exists"));
        QString saved;
        if (uid) {
            txn.update(QStringLiteral("suppliers"), *uid, rec);
            saved = *uid;
        } else {
            // created_at is set only on insert, so edits keep the first value.
            rec["created_at"] = toDb();
            saved = txn.insert(QStringLiteral("suppliers"), rec);
        }
        Json out = Json::object();
        out["uid"] = saved;
        return out;
    });
}

Json SuppliersRepo::deleteSupplier(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        // Returns alone are no history: they live on the batches, which keep the supplier's uid.
        const qint64 history =
            asInt(txn.db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM purchases WHERE supplier_uid = ?) + "
                                               "(SELECT COUNT(*) FROM supplier_payments WHERE supplier_uid = ?)"),
                                Json::array({uid, uid})));
        Json out = Json::object();
        // Archiving keeps the row that the purchases and payments point to; active = 0 takes it
        // out of the list.
        if (history > 0) {
            Json changes = Json::object();
            changes["active"] = 0;
            txn.update(QStringLiteral("suppliers"), uid, changes);
            out["deleted"] = false;
            out["archived"] = true;
        } else {
            txn.remove(QStringLiteral("suppliers"), uid);
            out["deleted"] = true;
            out["archived"] = false;
        }
        return out;
    });
}

Json SuppliersRepo::addSupplierPayment(Db& db, const Json& body) {
    // The check and the write run in one worker job, so two payments cannot both spend the same money.
    PurchasesRepo::_paidFrom(db, fieldOf(body, "account_code"), fieldOf(body, "method"), _n(fieldOf(body, "amount")));
    // The transaction itself lives in _addSupplierPayment, which performs no funds check of its
    // own.
    return _addSupplierPayment(db, body);
}

Json SuppliersRepo::_addSupplierPayment(Db& db, const Json& body) {
    return _write(db, [&](Txn& txn) {
        const QString supplier = textOf(fieldOf(body, "supplier_uid"));
        // A missing uid and an unknown uid both answer "Supplier not found".
        if (supplier.isEmpty() ||
            txn.db.scalar(QStringLiteral("SELECT 1 FROM suppliers WHERE uid = ?"), Json::array({supplier})).is_null())
            throw _notFound(QStringLiteral("Supplier not found"));
        const double amount = round2(_n(fieldOf(body, "amount")));
        // Rounding comes first, so 0.004 becomes 0 and is rejected; the negated test also rejects
        // NaN.
        if (!(amount > 0)) throw _bad(QStringLiteral("Enter an amount"));
        _amount(amount, QStringLiteral("The amount is too large"));
        const QString now = toDb();
        QString method = textOf(fieldOf(body, "method"));
        if (method.isEmpty()) method = QStringLiteral("cash");
        Json pay = Json::object();
        pay["supplier_uid"] = supplier;
        // A null purchase uid marks the payment standalone, which is what lets
        // deleteSupplierPayment remove it later.
        pay["purchase_uid"] = Json();
        // Falls back to the current time when the body has no date or normDate cannot read it.
        pay["date"] = normDate(fieldOf(body, "date")).value_or(now);
        pay["amount"] = amount;
        pay["method"] = method;
        pay["note"] = textOf(fieldOf(body, "note"));
        pay["created_at"] = now;
        pay["account_code"] = Books::moneyAccount(txn, fieldOf(body, "account_code"));
        Json out = Json::object();
        out["uid"] = txn.insert(QStringLiteral("supplier_payments"), pay);
        return out;
    });
}

Json SuppliersRepo::deleteSupplierPayment(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        const Json found = txn.db.queryOne(QStringLiteral("SELECT purchase_uid FROM supplier_payments WHERE uid = ?"),
                                           Json::array({uid}));
        if (found.is_null()) throw _notFound(QStringLiteral("Payment not found"));
        // A payment made with a purchase is removed only together with that purchase, so the
        // purchase's paid figure stays consistent.
        if (hasPurchase(found))
            throw _bad(QStringLiteral("This payment belongs to a purchase. Delete the purchase instead."));
        txn.remove(QStringLiteral("supplier_payments"), uid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

// ---------------------------------------------------------------- routes

SuppliersRepo::SupplierQuery SuppliersRepo::SupplierQuery::read(const Query& query) {
    SupplierQuery q;
    // readPage fills the limit and offset shared by paged queries.
    q.readPage(query);
    q.q = text(query, "q");
    return q;
}

// clang-format off
std::vector<Route> SuppliersRepo::routes() {
    // Each row gives the method, the path, the tables read or the write rule of the table written,
    // a flag, and the handler that queues the method through job(); c.at(1) supplies the {id}
    // value of the path.
    return {
        {"GET", "suppliers/{id}/ledger", {{"suppliers"}}, false,
            [](Call c) { return job(&SuppliersRepo::supplierLedger, c.at(1)); }},
        {"GET", "suppliers/{id}", {{"suppliers"}}, false, [](Call c) { return job(&SuppliersRepo::supplier, c.at(1)); }},
        {"GET", "suppliers, paged", {{"suppliers", "purchases"}}, false,
            [](Call c) { return job(&SuppliersRepo::suppliersPage, SupplierQuery::read(c.query)); }},
        {"GET", "suppliers", {{"suppliers", "purchases"}}, false,
            [](Call c) { return job(&SuppliersRepo::suppliers, SupplierQuery::read(c.query)); }},
        {"POST", "suppliers", WriteRules::of(QStringLiteral("suppliers")).add, false,
            [](Call c) { return job(&SuppliersRepo::saveSupplier, c.body, std::nullopt); }},
        {"POST", "supplier-payments", WriteRules::of(QStringLiteral("supplier_payments")).add, false,
            [](Call c) { return job(&SuppliersRepo::addSupplierPayment, c.body); }},
        {"PUT", "suppliers/{id}", WriteRules::of(QStringLiteral("suppliers")).edit, false,
            [](Call c) { return job(&SuppliersRepo::saveSupplier, c.body, std::optional(c.at(1))); }},
        {"DELETE", "suppliers/{id}", WriteRules::of(QStringLiteral("suppliers")).del, false,
            [](Call c) { return job(&SuppliersRepo::deleteSupplier, c.at(1)); }},
        {"DELETE", "supplier-payments/{id}", WriteRules::of(QStringLiteral("supplier_payments")).del, false,
            [](Call c) { return job(&SuppliersRepo::deleteSupplierPayment, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
