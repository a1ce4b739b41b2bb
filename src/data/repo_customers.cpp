/*
 * Serves the customer and payment routes: customer lists with balances, one customer, a customer's
 * ledger, saving and removing customers, and recording and removing payments received. Reads build
 * their SQL from kCustomerFigures or kOneBalance and turn rows into records through customerRecord
 * or paymentRow. The ledger reads sales and payments into LedgerLine values, fills in the sales'
 * item texts, sorts the lines and then runs the balance down them. Every change goes through
 * _write with a Txn, and routes() ties each method and path to one of these jobs.
 */
#include "data/repo_customers.h"

#include <algorithm>
#include <vector>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/repo_sales.h"
#include "data/repo_stock.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// Prefixes docNo puts before a payment's and a sale's number; the payment rows and the ledger use
// the same ones, so a payment's sale_ref reads like the sale's own ref.
const QString kReceiptPrefix = QStringLiteral("R");
const QString kSaleRefPrefix = QStringLiteral("S");

// A body that is not an object gives empty text for every key, so _party then stops at the missing
// name; any text found is trimmed.
QString partyText(const Json& body, const char* key) {
    return body.is_object() ? asStr(body.value(key, Json())).trimmed() : QString();
}

// Every customer with its balance and its sales figures, read from the figures the triggers keep per
// customer (customer_sums); a customer whose row is stale is worked out from its own sales and payments.
// The sums run over the customer indexes, in the order the kept figures were added in.
QString staleOr(const QString& fresh, const QString& kept) {
    // A customer with no customer_sums row has f.stale NULL; CASE WHEN NULL takes the ELSE branch,
    // and the IFNULL there turns its missing figure into 0.
    return QStringLiteral("CASE WHEN f.stale THEN %1 ELSE %2 END").arg(fresh, kept);
}
// kSpent fills %1 twice in kCustomerFigures, once inside the balance and once as spent, so both
// always come from the same branch.
const QString kSpent = staleOr(QStringLiteral("IFNULL((SELECT SUM(total) FROM sales INDEXED BY ix_sales_customer_uid "
                                              "WHERE customer_uid = c.uid), 0)"),
                               QStringLiteral("IFNULL(f.spent, 0)"));
const QString kPaid = staleOr(QStringLiteral("IFNULL((SELECT SUM(amount) FROM payments INDEXED BY "
                                             "ix_payments_customer_uid WHERE customer_uid = c.uid), 0)"),
                              QStringLiteral("IFNULL(f.paid, 0)"));
// The balance is opening + spent - paid: an opening balance of 100, sales of 500 and payments of
// 450 give 150.
const QString kCustomerFigures =
    QStringLiteral(
        "SELECT c.*, IFNULL(c.opening_balance, 0) + %1 - %2 AS balance, %3 AS visits, %1 AS spent, "
        "%4 AS last_visit FROM customers c LEFT JOIN customer_sums f ON f.customer_uid = c.uid")
        .arg(kSpent, kPaid,
             staleOr(QStringLiteral("(SELECT COUNT(*) FROM sales WHERE customer_uid = c.uid)"),
                     QStringLiteral("IFNULL(f.visits, 0)")),
             staleOr(QStringLiteral("(SELECT MAX(date) FROM sales WHERE customer_uid = c.uid)"),
                     QStringLiteral("f.last_visit")));

// The balance of one customer row c.
const QString kOneBalance = QStringLiteral(
    "IFNULL(c.opening_balance, 0) + IFNULL((SELECT SUM(total) FROM sales WHERE customer_uid = c.uid), 0) "
    "- IFNULL((SELECT SUM(amount) FROM payments WHERE customer_uid = c.uid), 0)");

// The stored row as a customer record: balance, opening balance and active in their answer types.
Json customerRecord(const Json& row) {
    // The balance is rounded to two places; the opening balance is passed on as the number read.
    Json out = RepoFrame::_row(row);
    out["balance"] = RepoFrame::round2(RepoFrame::_n(row.value("balance", Json())));
    out["opening_balance"] = RepoFrame::_n(row.value("opening_balance", Json()));
    out["active"] = asInt(row.value("active", Json())) != 0;
    return out;
}

// This balance is summed from the customer's own sales and payments every time, so it does not
// depend on the kept figures in customer_sums; an unknown uid throws.
Json customerRow(Db& db, const QString& uid) {
    const Json found = db.queryOne(
        QStringLiteral("SELECT c.*, ") + kOneBalance + QStringLiteral(" AS balance FROM customers c WHERE c.uid = ?"),
        Json::array({uid}));
    if (found.is_null()) throw RepoFrame::_notFound(QStringLiteral("Customer not found"));
    return customerRecord(found);
}

// A payment row with its customer and its sale, as the list and the document show it.
const QString kPaymentRows = QStringLiteral(
    "SELECT p.*, c.name AS customer_name, c.phone AS customer_phone, s.no AS sale_no, p.rowid AS rid "
    "FROM payments p LEFT JOIN customers c ON c.uid = p.customer_uid LEFT JOIN sales s ON s.uid = p.sale_uid");

// rid only orders the payment lists, so it is dropped; a payment with no sale gets a null sale_ref
// rather than an empty one.
Json paymentRow(const Json& r) {
    Json row = RepoFrame::_row(r);
    row.erase("rid");
    row["amount"] = RepoFrame::_n(r["amount"]);
    row["ref"] = RepoFrame::docNo(kReceiptPrefix, r["no"]);
    const bool withSale = !textOf(r["sale_uid"]).isEmpty();
    row["sale_ref"] = withSale ? Json(RepoFrame::docNo(kSaleRefPrefix, r["sale_no"])) : Json();
    return row;
}

// One sale or payment of a ledger before it becomes a record.
struct LedgerLine {
    QString date;
    bool payment = false;
    qint64 no = 0;
    QString ref;
    QString detail;
    QString method;  // payments only
    QString uid;
    double debit = 0;
    double credit = 0;
};

// The ledger record of one line, its keys in the order the answer has always had them.
Json ledgerRecord(const LedgerLine& l, double balance) {
    // Only a payment has a method key, which is why one more slot is reserved for it.
    Json e = Json::object();
    auto& o = e.get_ref<Json::object_t&>();
    o.reserve(l.payment ? 9 : 8);
    o.emplace_back("date", toStd(l.date));
    o.emplace_back("kind", l.payment ? "payment" : "sale");
    o.emplace_back("ref", toStd(l.ref));
    o.emplace_back("detail", toStd(l.detail));
    if (l.payment) o.emplace_back("method", toStd(l.method));
    o.emplace_back("debit", l.debit);
    o.emplace_back("credit", l.credit);
    o.emplace_back("uid", toStd(l.uid));
    o.emplace_back("balance", balance);
    return e;
}

// SQLite's NOCASE order: bytes with only A-Z folded, then the shorter first.
int nocaseCompare(std::string_view a, std::string_view b) {
    // Only ASCII A-Z are folded and other bytes compare as raw values: "Apple" and "apple" give 0,
    // and "ab" comes before "abc".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The items text of every sale of one customer ("2 x Tea, 1 x Sugar"), as SalesRepo::_itemsTexts gives
// it: quantities summed per product in row order, products by name (NOCASE), then by uid. One plain read
// joined through the customer's sales, grouped and ordered here: sorting thousands of rows in SQL took
// most of the ledger's time. A row the plain read cannot order the same way (a name or quantity that is
// not what the app writes) falls back to the general reader.
QHash<QString, QString> customerItemsTexts(Db& db, const QString& customerUid, const std::vector<LedgerLine>& sales) {
    // One product within one sale: its uid, its name and the quantity summed so far.
    struct Piece {
        std::string medicine;
        std::string name;
        double qty = 0;
    };
    // Maps a sale uid to its slot in pieces, so each sale's products are gathered in the order
    // their rows arrive.
    QHash<QString, qsizetype> saleAt;
    std::vector<std::vector<Piece>> pieces;
    bool plain = true;
    db.each(QStringLiteral("SELECT si.sale_uid, si.medicine_uid, m.name, si.qty FROM sales s "
                           "JOIN sale_items si ON si.sale_uid = s.uid JOIN medicines m ON m.uid = si.medicine_uid "
                           "WHERE s.customer_uid = ?"),
            Json::array({customerUid}), [&](const Db::Row& r) {
                // Once one row has failed the check, every later row is skipped and the general
                // reader answers instead.
                if (!plain) return;
                const auto sale = r.textBytes(0);
                const auto medicine = r.textBytes(1);
                const auto name = r.textBytes(2);
                // The sale uid, product uid and name must read as text, and the quantity must be
                // null or a number; anything else can sort differently here than in SQL.
                if (!sale || !medicine || !name || !(r.isNull(3) || r.value(3).is_number())) {
                    plain = false;
                    return;
                }
                const QString key = QString::fromUtf8(sale->data(), qsizetype(sale->size()));
                auto at = saleAt.constFind(key);
                if (at == saleAt.cend()) {
                    at = saleAt.insert(key, qsizetype(pieces.size()));
                    pieces.emplace_back();
                }
                std::vector<Piece>& list = pieces[size_t(*at)];
                // The same product appearing twice in one sale becomes one piece with the
                // quantities added; a null quantity lists the product and adds nothing.
                auto same =
                    std::find_if(list.begin(), list.end(), [&](const Piece& p) { return p.medicine == *medicine; });
                if (same == list.end())
                    same = list.insert(list.end(), Piece{std::string(*medicine), std::string(*name)});
                if (!r.isNull(3)) same->qty += r.number(3);
            });
    // The fallback is given the uid of every sale in the ledger, not only of the sales that have
    // items.
    if (!plain) {
        QStringList uids;
        uids.reserve(qsizetype(sales.size()));
        for (const LedgerLine& l : sales) uids << l.uid;
        return SalesRepo::_itemsTexts(db, uids);
    }
    QHash<QString, QString> out;
    out.reserve(saleAt.size());
    // A sale with no item rows never enters saleAt, so the ledger later finds no text for it and
    // gets an empty detail.
    for (auto it = saleAt.cbegin(); it != saleAt.cend(); ++it) {
        std::vector<Piece>& list = pieces[size_t(it.value())];
        // Names equal under NOCASE are ordered by the product uid bytes, so the order stays the
        // same on every read.
        std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) {
            const int byName = nocaseCompare(a.name, b.name);
            return byName != 0 ? byName < 0 : a.medicine < b.medicine;
        });
        QString text;
        for (const Piece& p : list) {
            if (!text.isEmpty()) text += QStringLiteral(", ");
            // Pieces Tea 2 and sugar 1 give "1 x sugar, 2 x Tea", because "s" comes before "t"
            // once case is folded; the quantity is written by StockRepo::_qtyText.
            text += StockRepo::_qtyText(p.qty) + QStringLiteral(" x ") +
                    QString::fromUtf8(p.name.data(), qsizetype(p.name.size()));
        }
        out.insert(it.key(), text);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the party body

Json CustomersRepo::_party(const Json& body, bool email) {
    // The name is the only field required; email is set only when the caller asks for it.
    const QString name = partyText(body, "name");
    if (name.isEmpty()) throw _bad(QStringLiteral("Enter a name"));
    Json rec = Json::object();
    rec["name"] = name;
    rec["phone"] = partyText(body, "phone");
    if (email) rec["email"] = partyText(body, "email");
    rec["address"] = partyText(body, "address");
    // The opening balance is rounded first and then checked by _amount, which throws "The amount
    // is too large" when the value is out of its bounds.
    rec["opening_balance"] =
        _amount(round2(_n(fieldOf(body, "opening_balance"))), QStringLiteral("The amount is too large"));
    rec["note"] = partyText(body, "note");
    // Active is set on every save, so editing an archived customer makes it active again.
    rec["active"] = 1;
    return rec;
}

// ---------------------------------------------------------------- customers

Json CustomersRepo::customersPage(Db& db, const CustomersQuery& query) {
    // Only active customers are listed; a search text is matched against name, phone and address.
    QString sql = kCustomerFigures + QStringLiteral(" WHERE c.active = 1");
    Json args = Json::array();
    const QString q = query.q.trimmed();
    if (!q.isEmpty()) {
        sql += QStringLiteral(" AND (") + _likeAny({"c.name", "c.phone", "c.address"}, _contains(q), args) +
               QLatin1Char(')');
    }
    // The udhaar filter wraps the query so that the computed balance column can be tested, and it
    // lists the largest balances first.
    const bool udhaar = query.filter == QLatin1String("udhaar");
    if (udhaar)
        sql = QString(QStringLiteral("SELECT * FROM (%1) WHERE ") + Money::sqlOwes(QStringLiteral("balance"))).arg(sql);
    // The owed sum adds only the balances Money::sqlOwes counts as owed, over the whole filtered
    // set and not just this page.
    const Page page = _pageOrdered(
        db, sql, udhaar ? QStringLiteral("balance DESC") : QStringLiteral("name COLLATE NOCASE"), args, query.count,
        50000, query.limit, query.offset,
        {{QStringLiteral("owed"),
          QStringLiteral("SUM(CASE WHEN %1 THEN balance ELSE 0 END)").arg(Money::sqlOwes(QStringLiteral("balance")))}});
    Json rows = Json::array();
    for (const Json& r : page.rows) {
        Json row = customerRecord(r);
        row["visits"] = asInt(r["visits"]);
        row["spent"] = _n(r["spent"]);
        // A customer with no sales keeps a null last_visit rather than an empty text.
        row["last_visit"] = r["last_visit"].is_null() ? Json() : Json(textOf(r["last_visit"]));
        rows.push_back(std::move(row));
    }
    return _paged(rows, page.total, query.count ? page.sums : Json());
}

// The same list without counting: only the rows are returned.
Json CustomersRepo::customers(Db& db, CustomersQuery query) {
    query.count = false;
    return _rowsOf(customersPage(db, query));
}

Json CustomersRepo::customer(Db& db, const QString& uid) { return customerRow(db, uid); }

Json CustomersRepo::ledger(Db& db, const QString& uid) {
    // The customer is read first, so an unknown uid throws before any sale or payment is read.
    const Json record = customerRow(db, uid);
    // Read row by row into plain lines, and each record built once at the end: a busy customer has
    // thousands of sales and payments.
    std::vector<LedgerLine> lines;
    // Sale uid to its ref, so a payment made against a sale can name that sale in its detail.
    QHash<QString, QString> saleRefs;
    db.each(QStringLiteral("SELECT uid, no, date, total FROM sales WHERE customer_uid = ?"), Json::array({uid}),
            [&](const Db::Row& s) {
                LedgerLine& l = lines.emplace_back();
                const Json no = s.value(1);
                l.date = s.text(2);
                l.no = asInt(no);
                l.ref = docNo(kSaleRefPrefix, no);
                l.uid = s.text(0);
                l.debit = s.number(3);
                saleRefs.insert(l.uid, l.ref);
            });
    // Item texts are fetched only after every sale is in lines, because the fallback reader needs
    // all of their uids.
    const QHash<QString, QString> texts = customerItemsTexts(db, uid, lines);
    for (LedgerLine& l : lines) l.detail = texts.value(l.uid);
    db.each(QStringLiteral("SELECT uid, no, date, amount, method, sale_uid FROM payments WHERE customer_uid = ?"),
            Json::array({uid}), [&](const Db::Row& p) {
                LedgerLine& l = lines.emplace_back();
                QString method = p.text(4);
                // A payment stored without a method is shown as cash, both in its detail and in
                // its method field.
                if (method.isEmpty()) method = QStringLiteral("cash");
                const QString saleRef = saleRefs.value(p.text(5));
                const Json no = p.value(1);
                l.date = p.text(2);
                l.payment = true;
                l.no = asInt(no);
                l.ref = docNo(kReceiptPrefix, no);
                // The detail is the method alone, or the method, a middle dot and the sale's ref
                // when the paid sale is one of this customer's.
                l.detail = saleRef.isEmpty() ? method : method + QStringLiteral(" · ") + saleRef;
                l.method = std::move(method);
                l.uid = p.text(0);
                l.credit = p.number(3);
            });
    // A sale comes first on the same date.
    std::stable_sort(lines.begin(), lines.end(), [](const LedgerLine& a, const LedgerLine& b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.payment != b.payment) return b.payment;
        return a.no < b.no;
    });

    // The opening row goes first whatever its date; a missing created_at is shown as "0000".
    const double opening = _n(record["opening_balance"]);
    const QString created = textOf(record.value("created_at", Json()));
    double balance = round2(opening);
    Json list = Json::array();
    auto& entries = list.get_ref<Json::array_t&>();
    entries.reserve(lines.size() + 1);
    Json& first = entries.emplace_back(Json::object());
    auto& o = first.get_ref<Json::object_t&>();
    o.reserve(8);
    o.emplace_back("date", toStd(created.isEmpty() ? QStringLiteral("0000") : created));
    o.emplace_back("kind", "opening");
    o.emplace_back("ref", "");
    o.emplace_back("detail", "");
    // A positive opening balance is a debit and a negative one a credit of its size: -50 gives
    // credit 50 and a starting balance of -50.
    o.emplace_back("debit", opening > 0 ? opening : 0.0);
    o.emplace_back("credit", opening < 0 ? -opening : 0.0);
    o.emplace_back("uid", nullptr);
    o.emplace_back("balance", balance);
    for (const LedgerLine& l : lines) {
        // The running balance is rounded after each line: an opening of 100, a sale of 250 and
        // then a payment of 200 give 350 and then 150.
        balance = round2(balance + l.debit - l.credit);
        entries.push_back(ledgerRecord(l, balance));
    }
    Json out = Json::object();
    out["customer"] = record;
    out["entries"] = std::move(list);
    return out;
}

Json CustomersRepo::saveCustomer(Db& db, const Json& body, const std::optional<QString>& uid) {
    const Json rec = _party(body);
    return _write(db, [&](Txn& txn) {
        // The check runs over archived customers too and leaves out the customer being saved; an
        // empty phone skips it.
        const QString phone = textOf(rec["phone"]);
        // Archived customers keep their phone: a customer who comes back is found again by it.
        if (!phone.isEmpty() &&
            !txn.db
                 .scalar(QStringLiteral("SELECT 1 FROM customers WHERE phone = ? AND uid <> ? LIMIT 1"),
                         Json::array({phone, uid.value_or(QString())}))
                 .is_null())
            throw _conflict(QStringLiteral("A customer with this phone number already exists"));
        QString saved;
        // An uid means an update of that row; otherwise a new row is inserted, and created_at is
        // set only then.
        if (uid) {
            txn.update(QStringLiteral("customers"), *uid, rec);
            saved = *uid;
        } else {
            Json row = rec;
            row["created_at"] = toDb();
            saved = txn.insert(QStringLiteral("customers"), row);
        }
        Json out = Json::object();
        out["uid"] = saved;
        return out;
    });
}

Json CustomersRepo::deleteCustomer(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        Json out = Json::object();
        // Sales, payments and quotations all count as history; a customer with any of them is
        // archived instead of removed.
        const bool exists =
            !txn.db.scalar(QStringLiteral("SELECT 1 FROM customers WHERE uid = ?"), Json::array({uid})).is_null();
        const qint64 history =
            exists ? asInt(txn.db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM sales WHERE customer_uid = ?1) "
                                                        "+ (SELECT COUNT(*) FROM payments WHERE customer_uid = ?1) "
                                                        "+ (SELECT COUNT(*) FROM quotations WHERE customer_uid = ?1)"),
                                         Json::array({uid})))
                   : 0;
        if (history > 0) {
            Json change = Json::object();
            change["active"] = 0;
            txn.update(QStringLiteral("customers"), uid, change);
        } else if (exists) {
            txn.remove(QStringLiteral("customers"), uid);
        }
        // A uid that does not exist has no history, so the answer reports deleted although nothing
        // was removed.
        out["deleted"] = history == 0;
        out["archived"] = history > 0;
        return out;
    });
}

// ---------------------------------------------------------------- payments received

Json CustomersRepo::paymentsPage(Db& db, const PaymentsQuery& query) {
    // The span is taken as from inclusive and to exclusive, matching the >= and < tests.
    const std::vector<QString> span = range(Json(query.from), Json(query.to));
    QString sql = kPaymentRows + QStringLiteral(" WHERE p.date >= ? AND p.date < ?");
    Json args = Json::array({span[0], span[1]});
    if (!query.customer.isEmpty()) {
        sql += QStringLiteral(" AND p.customer_uid = ?");
        args.push_back(query.customer);
    }
    // Newest first, with the row order breaking ties inside the same date.
    const Page page = _pageOrdered(db, sql, QStringLiteral("date DESC, rid DESC"), args, query.count, 500, query.limit,
                                   query.offset, {{QStringLiteral("amount"), QStringLiteral("SUM(amount)")}});
    Json rows = Json::array();
    for (const Json& r : page.rows) rows.push_back(paymentRow(r));
    return _paged(rows, page.total, query.count ? page.sums : Json());
}

Json CustomersRepo::payments(Db& db, PaymentsQuery query) {
    query.count = false;
    return _rowsOf(paymentsPage(db, query));
}

Json CustomersRepo::payment(Db& db, const QString& uid) {
    const Json found = db.queryOne(kPaymentRows + QStringLiteral(" WHERE p.uid = ?"), Json::array({uid}));
    if (found.is_null()) throw _notFound(QStringLiteral("Payment not found"));
    Json doc = paymentRow(found);
    // A payment without a customer gets a null balance; a customer uid whose row is gone gives 0.
    const QString customerUid = textOf(found["customer_uid"]);
    if (customerUid.isEmpty()) {
        doc["customer_balance"] = Json();
    } else {
        const Json b =
            db.scalar(QStringLiteral("SELECT ") + kOneBalance + QStringLiteral(" FROM customers c WHERE c.uid = ?"),
                      Json::array({customerUid}));
        doc["customer_balance"] = b.is_null() ? 0.0 : round2(_n(b));
    }
    return doc;
}

Json CustomersRepo::addPayment(Db& db, const Json& body) {
    return _write(db, [&](Txn& txn) {
        const QString customerUid = textOf(fieldOf(body, "customer_uid"));
        // The customer must exist before anything is written.
        if (customerUid.isEmpty() ||
            txn.db.scalar(QStringLiteral("SELECT 1 FROM customers WHERE uid = ?"), Json::array({customerUid}))
                .is_null())
            throw _notFound(QStringLiteral("Customer not found"));
        const double amount = round2(_n(fieldOf(body, "amount")));
        // Written as a negated test so that a NaN amount fails too, along with zero and negative
        // ones.
        if (!(amount > 0)) throw _bad(QStringLiteral("Enter an amount"));
        _amount(amount, QStringLiteral("The amount is too large"));
        // nextNo may give no number; the row then stores a null no and the ref is built from that
        // null.
        const std::optional<qint64> no = txn.nextNo(QStringLiteral("payments"));
        const QString now = toDb();
        QString method = textOf(fieldOf(body, "method"));
        if (method.isEmpty()) method = QStringLiteral("cash");
        Json row = Json::object();
        row["no"] = no ? Json(*no) : Json();
        row["customer_uid"] = customerUid;
        // A null sale marks a payment taken on its own; only such payments can be removed through
        // deletePayment.
        row["sale_uid"] = Json();
        // A date that is missing or that normDate cannot read falls back to the moment of saving.
        row["date"] = normDate(fieldOf(body, "date")).value_or(now);
        row["amount"] = amount;
        row["method"] = method;
        row["note"] = textOf(fieldOf(body, "note"));
        row["created_at"] = now;
        row["account_code"] = Books::moneyAccount(txn, fieldOf(body, "account_code"));
        Json out = Json::object();
        out["uid"] = txn.insert(QStringLiteral("payments"), row);
        out["no"] = docNo(kReceiptPrefix, row["no"]);
        return out;
    });
}

Json CustomersRepo::deletePayment(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        const Json found =
            txn.db.queryOne(QStringLiteral("SELECT uid, sale_uid FROM payments WHERE uid = ?"), Json::array({uid}));
        if (found.is_null()) throw _notFound(QStringLiteral("Payment not found"));
        // A payment recorded with a sale is removed only together with that sale.
        if (!textOf(found["sale_uid"]).isEmpty())
            throw _bad(QStringLiteral("This payment belongs to a sale. Delete the sale instead."));
        txn.remove(QStringLiteral("payments"), uid);
        Json out = Json::object();
        out["ok"] = true;
        return out;
    });
}

// ---------------------------------------------------------------- routes

CustomersRepo::CustomersQuery CustomersRepo::CustomersQuery::read(const Query& query) {
    CustomersQuery q;
    q.readPage(query);
    // The filter defaults to "all"; only "udhaar" changes the query.
    q.filter = opt(query, "filter").value_or(QStringLiteral("all"));
    q.q = text(query, "q");
    return q;
}

CustomersRepo::PaymentsQuery CustomersRepo::PaymentsQuery::read(const Query& query) {
    PaymentsQuery q;
    q.readPage(query);
    q.customer = text(query, "customer");
    q.from = text(query, "from");
    q.to = text(query, "to");
    return q;
}

// clang-format off
std::vector<Route> CustomersRepo::routes() {
    // Each route pairs a method and path with its job; the writes take their rules from WriteRules
    // for their table, and saving a customer inserts on POST and updates the id from the path on
    // PUT.
    return {
        {"GET", "customers/{id}/ledger", {{"customers"}}, false, [](Call c) { return job(&CustomersRepo::ledger, c.at(1)); }},
        {"GET", "customers/{id}", {}, false, [](Call c) { return job(&CustomersRepo::customer, c.at(1)); }},
        {"GET", "customers, paged", {}, false,
            [](Call c) { return job(&CustomersRepo::customersPage, CustomersQuery::read(c.query)); }},
        {"GET", "customers", {}, false, [](Call c) { return job(&CustomersRepo::customers, CustomersQuery::read(c.query)); }},
        {"GET", "payments/{id}", {{"customers", "sales"}}, false, [](Call c) { return job(&CustomersRepo::payment, c.at(1)); }},
        {"GET", "payments, paged", {{"customers", "sales"}}, false,
            [](Call c) { return job(&CustomersRepo::paymentsPage, PaymentsQuery::read(c.query)); }},
        {"GET", "payments", {{"customers", "sales"}}, false,
            [](Call c) { return job(&CustomersRepo::payments, PaymentsQuery::read(c.query)); }},
        {"POST", "customers", WriteRules::of(QStringLiteral("customers")).add, false,
            [](Call c) { return job(&CustomersRepo::saveCustomer, c.body, std::nullopt); }},
        {"POST", "payments", WriteRules::of(QStringLiteral("payments")).add, false, [](Call c) { return job(&CustomersRepo::addPayment, c.body); }},
        {"PUT", "customers/{id}", WriteRules::of(QStringLiteral("customers")).edit, false,
            [](Call c) { return job(&CustomersRepo::saveCustomer, c.body, std::optional(c.at(1))); }},
        {"DELETE", "customers/{id}", WriteRules::of(QStringLiteral("customers")).del, false,
            [](Call c) { return job(&CustomersRepo::deleteCustomer, c.at(1)); }},
        {"DELETE", "payments/{id}", WriteRules::of(QStringLiteral("payments")).del, false,
            [](Call c) { return job(&CustomersRepo::deletePayment, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
