#include "data/books.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <atomic>

#include "core/days.h"
#include "core/fmt.h"
#include "core/rounding.h"
#include "data/records.h"
#include "data/store.h"

namespace kasro {

namespace {

struct LineCache {
    std::shared_ptr<const BookLines> list;
    qint64 bus = -1;  // the store's change counter when the list was built
    qint64 rev = -1;  // the books' revision when the list was built
};

QMutex& cacheMutex() {
    static QMutex m;
    return m;
}
LineCache& cache() {
    static LineCache c;
    return c;
}
std::atomic<qint64> s_revision{0};
std::atomic<qint64> s_builds{0};

const QString& dot() {
    static const QString d = QString::fromUtf8(" \xC2\xB7 ");
    return d;
}

// The six reasons of stock moves that post; sales and purchases reach the stock account on their own.
const char* const kPostingReasons = "('opening', 'adjust', 'expired', 'damaged', 'return', 'used')";

QString trimmedOr(const Json& value, const QString& fallback) {
    const QString t = textOf(value).trimmed();
    return t.isEmpty() ? fallback : t;
}

}  // namespace

// ---------------------------------------------------------------- chart

const std::vector<BuiltInAccount>& Books::builtIns() {
    static const std::vector<BuiltInAccount> list{
        {"1001", "Cash in Hand", "asset", 1, 1, false},
        {"1002", "Bank and Wallets", "asset", 1, 1, false},
        {"1003", "Customers Udhaar (Receivable)", "asset", 1, 0, true},
        {"1004", "Product Stock (Inventory)", "asset", 1, 0, true},
        {"1005", "Loans Given (to receive)", "asset", 1, 0, true},
        {"2001", "Suppliers Payable", "liability", 1, 0, true},
        {"2002", "Sales Tax Payable", "liability", 1, 0, true},
        {"2003", "Loans Taken (to pay back)", "liability", 1, 0, true},
        {"3001", "Product Sales", "income", 1, 0, true},
        {"3002", "Other Income", "income", 0, 0, false},
        {"4001", "Cost of Products Sold", "expense", 1, 0, true},
        {"4002", "Salaries and Wages", "expense", 0, 0, false},
        {"4003", "Shop Rent", "expense", 0, 0, false},
        {"4004", "Electricity and Utilities", "expense", 0, 0, false},
        {"4005", "Discounts Given", "expense", 1, 0, true},
        {"4006", "Stock Loss and Adjustments", "expense", 1, 0, true},
        {"4007", "Raw Materials Used", "expense", 1, 0, true},
        {"4010", "Miscellaneous Expenses", "expense", 0, 0, false},
        {"5001", "Owner Capital", "equity", 1, 0, false},
        {"5002", "Owner Drawings", "equity", 1, 0, false},
        {"9001", "Opening Balance Equity", "equity", 1, 0, true},
    };
    return list;
}

bool Books::isDerived(const QString& code) {
    for (const auto& a : builtIns())
        if (a.derived && code == QLatin1String(a.code)) return true;
    return false;
}

void Books::ensureChart(Db& db) {
    // Most reads find the chart whole; only a fresh or wiped database takes the write.
    QStringList codes;
    for (const auto& a : builtIns()) codes << QStringLiteral("'%1'").arg(QLatin1String(a.code));
    const Json present = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM acc_accounts WHERE code IN (%1)").arg(codes.join(QStringLiteral(", "))));
    if (asInt(present) == qint64(builtIns().size())) return;
    const QString now = Repo::toDb();
    const QString today = now.left(10);
    auto insertAll = [&] {
        for (const auto& a : builtIns())
            db.run(QStringLiteral(
                       "INSERT OR IGNORE INTO acc_accounts (code, name, account_type, is_system, is_money, status, "
                       "opening_balance, opening_date, note, created_at, uploaded) "
                       "VALUES (?, ?, ?, ?, ?, 1, 0, ?, '', ?, 1)"),
                   Json::array({a.code, a.name, a.type, a.isSystem, a.isMoney, today, now}));
    };
    if (db.inTransaction())
        insertAll();
    else
        db.transaction(insertAll);
}

Json Books::_accounts(Db& db) {
    ensureChart(db);
    return db.query(QStringLiteral("SELECT * FROM acc_accounts ORDER BY code"));
}

bool Books::isDebitNature(const QString& type) {
    return type == QLatin1String("asset") || type == QLatin1String("expense");
}

QString Books::moneyCode(const Json& method) {
    const QString m = textOf(method).trimmed();
    return m.isEmpty() || m == QLatin1String("cash") ? QStringLiteral("1001") : QStringLiteral("1002");
}

QString Books::moneyKind(const QString& code, const QString& storedKind) {
    if (storedKind == QLatin1String("cash") || storedKind == QLatin1String("bank")) return storedKind;
    return code == QLatin1String("1001") ? QStringLiteral("cash") : QStringLiteral("bank");
}

bool Books::isLoan(const QString& kind) {
    return kind == QLatin1String("loan_taken") || kind == QLatin1String("loan_repay") ||
           kind == QLatin1String("loan_given") || kind == QLatin1String("loan_back");
}

QString Books::vno(const QString& kind, const Json& no) {
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("expense"), QStringLiteral("EXP")},   {QStringLiteral("income"), QStringLiteral("INC")},
        {QStringLiteral("transfer"), QStringLiteral("TRF")},  {QStringLiteral("journal"), QStringLiteral("JV")},
        {QStringLiteral("loan_taken"), QStringLiteral("LT")}, {QStringLiteral("loan_repay"), QStringLiteral("LR")},
        {QStringLiteral("loan_given"), QStringLiteral("LG")}, {QStringLiteral("loan_back"), QStringLiteral("LB")},
    };
    return prefixes.value(kind, QStringLiteral("V")) + QLatin1Char('-') +
           QStringLiteral("%1").arg(asInt(no), 4, 10, QLatin1Char('0'));
}

std::optional<QString> Books::day(const Json& value) { return Days::keyOf(textOf(value)); }

QString Books::_atOf(const Json& value) {
    QString t = textOf(value);
    const qsizetype at = t.indexOf(QLatin1Char('T'));
    if (at >= 0) t[at] = QLatin1Char(' ');
    if (Days::hasStamp(t)) return t.left(19);
    if (Days::isKey(t)) return t + QStringLiteral(" 00:00:00");
    return {};
}

// ---------------------------------------------------------------- line cache

qint64 Books::revision() { return s_revision.load(); }
void Books::bumpRevision() { ++s_revision; }
qint64 Books::buildCount() { return s_builds.load(); }

void Books::resetCache() {
    QMutexLocker lock(&cacheMutex());
    cache() = LineCache{};
}

std::shared_ptr<const BookLines> Books::lines(Db& db) {
    const qint64 bus = Repo::changeCounter();
    const qint64 rev = revision();
    // Inside an open write the rows may still roll back: such a view is used once and never cached.
    if (db.inTransaction()) return std::make_shared<const BookLines>(_build(db));
    {
        QMutexLocker lock(&cacheMutex());
        const LineCache& c = cache();
        if (c.list && c.bus == bus && c.rev == rev) return c.list;
    }
    auto list = std::make_shared<const BookLines>(_build(db));
    QMutexLocker lock(&cacheMutex());
    cache() = LineCache{list, bus, rev};
    return list;
}

QHash<qint64, Books::Net> Books::_nets(Db& db, const std::optional<QString>& from, const std::optional<QString>& to) {
    QHash<qint64, Net> nets;
    const auto all = lines(db);
    for (const BookLine& l : *all) {
        if (from && l.date < *from) continue;
        if (to && l.date > *to) continue;
        Net& n = nets[l.accountId];
        n.net += l.isDebit ? l.amount : -l.amount;
        ++n.count;
    }
    return nets;
}

Json Books::chart(Db& db) {
    const Json accounts = _accounts(db);
    const auto nets = _nets(db);
    Json out = Json::array();
    for (const Json& a : accounts) {
        const qint64 id = asInt(a["id"]);
        const QString code = textOf(a["code"]);
        const QString type = textOf(a["account_type"]);
        const bool money = asInt(a["is_money"]) != 0;
        const Net n = nets.value(id);
        if (code == QLatin1String("2002") && n.count < 1) continue;
        const double natural = round2(isDebitNature(type) ? n.net : -n.net) + 0.0;  // + 0.0 drops a negative zero
        Json m = Json::object();
        m["id"] = id;
        m["code"] = code;
        m["name"] = textOf(a["name"]);
        m["account_type"] = type;
        m["is_system"] = asInt(a["is_system"]) != 0;
        m["is_money"] = money;
        m["money_kind"] = money ? moneyKind(code, textOf(a["money_kind"])) : QString();
        m["active"] = asInt(a["status"]) != 0;
        m["opening_balance"] = Repo::_n(a["opening_balance"]);
        const auto opened = day(a["opening_date"]);
        m["opening_date"] = opened ? Json(*opened) : Json();
        m["note"] = textOf(a["note"]);
        m["account_title"] = textOf(a["account_title"]);
        m["account_no"] = textOf(a["account_no"]);
        m["branch"] = textOf(a["branch"]);
        m["balance"] = natural;
        m["lines"] = n.count;
        m["derived"] = isDerived(code);
        out.push_back(std::move(m));
    }
    return out;
}

void Books::needFunds(Db& db, const Json& account, double amount, std::optional<qint64> skipVoucher) {
    if (!(amount > 0)) return;
    const Json accounts = _accounts(db);
    const Json* found = nullptr;
    const bool byId = account.is_number_integer() || account.is_number_unsigned();
    const QString code = textOf(account);
    for (const Json& a : accounts) {
        if (byId ? asInt(a["id"]) == asInt(account) : textOf(a["code"]) == code) {
            found = &a;
            break;
        }
    }
    if (!found || asInt((*found)["is_money"]) != 1) return;
    const qint64 id = asInt((*found)["id"]);
    const QString skip = skipVoucher ? QString::number(*skipVoucher) : QString();
    double balance = 0;
    for (const BookLine& l : *lines(db)) {
        if (l.accountId != id) continue;
        if (skipVoucher && l.refType == QLatin1String("voucher") && l.refUid == skip) continue;
        balance += l.isDebit ? l.amount : -l.amount;
    }
    balance = round2(balance) + 0.0;
    const double needed = round2(amount);
    if (needed > balance + 0.005)
        throw Repo::_bad(QStringLiteral("Not enough money in ") + textOf((*found)["name"]) + QStringLiteral(": ") +
                         Fmt::number(balance) + QStringLiteral(" is there, this needs ") + Fmt::number(needed) +
                         QStringLiteral(". Add money to it or move money into it first."));
}

// ---------------------------------------------------------------- derivation

BookLines Books::_build(Db& db) {
    ++s_builds;
    const Json accounts = _accounts(db);
    QHash<QString, qint64> idByCode;
    QHash<qint64, Json> byId;
    for (const Json& a : accounts) {
        const qint64 id = asInt(a["id"]);
        idByCode.insert(textOf(a["code"]), id);
        byId.insert(id, a);
    }
    auto code = [&](const QString& c) -> std::optional<qint64> {
        const auto it = idByCode.constFind(c);
        return it == idByCode.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    };
    auto isMoneyCode = [&](const QString& c) {
        const auto id = code(c);
        return id && asInt(byId.value(*id)["is_money"]) == 1;
    };

    const QString today = Repo::todayKey();
    auto dayOf = [&](const Json& v) { return day(v).value_or(today); };

    BookLines out;
    auto pair = [&](const QString& d, std::optional<qint64> debit, std::optional<qint64> credit, double amount,
                    const QString& description, const QString& refType, const QString& refUid, const Json& at) {
        double value = round2(amount);
        if (value == 0) return;
        if (value < 0) {
            value = -value;
            std::swap(debit, credit);
        }
        if (!debit || !credit) return;
        BookLine line;
        line.date = d;
        line.amount = value;
        line.description = Repo::_clip(description, 255);
        line.refType = refType;
        line.refUid = refUid;
        line.at = _atOf(at);
        line.accountId = *debit;
        line.isDebit = true;
        out.push_back(line);
        line.accountId = *credit;
        line.isDebit = false;
        out.push_back(std::move(line));
    };
    auto payAccount = [&](const Json& row) {
        const QString chosen = textOf(row["account_code"]).trimmed();
        return code(!chosen.isEmpty() && isMoneyCode(chosen) ? chosen : moneyCode(row["method"]));
    };

    const auto c1003 = code(QStringLiteral("1003"));
    const auto c1004 = code(QStringLiteral("1004"));
    const auto c2001 = code(QStringLiteral("2001"));
    const auto c2002 = code(QStringLiteral("2002"));
    const auto c3001 = code(QStringLiteral("3001"));
    const auto c4001 = code(QStringLiteral("4001"));
    const auto c4005 = code(QStringLiteral("4005"));
    const auto c4006 = code(QStringLiteral("4006"));
    const auto c4007 = code(QStringLiteral("4007"));
    const auto c9001 = code(QStringLiteral("9001"));

    // Sales: value, discount, tax and cost of products sold, one sale after another. Made-to-order items
    // sold without a batch carry no stock and so no cost.
    const Json sales = db.query(QStringLiteral(
        "SELECT s.uid, s.date, s.no, s.subtotal, s.discount, s.tax, s.customer_name, c.name AS party_name, "
        "(SELECT IFNULL(SUM(si.qty * si.cost), 0) FROM sale_items si LEFT JOIN medicines m ON m.uid = si.medicine_uid "
        " WHERE si.sale_uid = s.uid AND NOT (IFNULL(si.batch_uid, '') = '' AND IFNULL(m.item_kind, '') = 'made')) AS "
        "cogs "
        "FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid"));
    for (const Json& s : sales) {
        const QString d = dayOf(s["date"]);
        const QString uid = textOf(s["uid"]);
        const QString no = Repo::docNo(QStringLiteral("S"), s["no"]);
        const QString party = trimmedOr(s["customer_name"], trimmedOr(s["party_name"], QStringLiteral("Walk-in")));
        const QString ref = QStringLiteral("sale");
        pair(d, c1003, c3001, Repo::_n(s["subtotal"]), QStringLiteral("Sale ") + no + dot() + party, ref, uid,
             s["date"]);
        pair(d, c4005, c1003, Repo::_n(s["discount"]), QStringLiteral("Discount on ") + no, ref, uid, s["date"]);
        pair(d, c1003, c2002, Repo::_n(s["tax"]), QStringLiteral("Sales tax on ") + no, ref, uid, s["date"]);
        pair(d, c4001, c1004, Repo::_n(s["cogs"]), QStringLiteral("Cost of products sold, ") + no, ref, uid, s["date"]);
    }

    // Customer payments.
    const Json payments = db.query(
        QStringLiteral("SELECT p.uid, p.date, p.no, p.amount, p.method, p.account_code, c.name AS customer_name, "
                       "s.uid AS sale_found, s.no AS sale_no "
                       "FROM payments p LEFT JOIN customers c ON c.uid = p.customer_uid "
                       "LEFT JOIN sales s ON s.uid = p.sale_uid AND IFNULL(p.sale_uid, '') <> ''"));
    for (const Json& p : payments) {
        const QString what = p["sale_found"].is_null()
                                 ? QStringLiteral("receipt ") + Repo::docNo(QStringLiteral("R"), p["no"])
                                 : QStringLiteral("for ") + Repo::docNo(QStringLiteral("S"), p["sale_no"]);
        pair(dayOf(p["date"]), payAccount(p), c1003, Repo::_n(p["amount"]),
             QStringLiteral("Payment received ") + what + dot() +
                 trimmedOr(p["customer_name"], QStringLiteral("Walk-in")),
             QStringLiteral("payment"), textOf(p["uid"]), p["date"]);
    }

    // Purchases: the stock, and the small difference that pack prices leave against the bill.
    const Json purchases = db.query(QStringLiteral(
        "SELECT p.uid, p.date, p.no, p.total, p.invoice_no, sp.name AS supplier_name, "
        "(SELECT COUNT(*) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS item_count, "
        "(SELECT IFNULL(SUM(i.qty * i.cost), 0) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS items_value "
        "FROM purchases p LEFT JOIN suppliers sp ON sp.uid = p.supplier_uid"));
    for (const Json& p : purchases) {
        const QString d = dayOf(p["date"]);
        const QString uid = textOf(p["uid"]);
        const QString no = Repo::docNo(QStringLiteral("P"), p["no"]);
        const double total = round2(Repo::_n(p["total"]));
        const double items = asInt(p["item_count"]) > 0 ? round2(Repo::_n(p["items_value"])) : total;
        // The difference of two amounts is an amount: rounded before the test, a gap of exactly 1 (which
        // the doubles may give as 0.9999...) stays in the stock.
        const double diff = round2(total - items);
        const double rounding = std::abs(diff) < 1 ? diff : 0;
        const QString bill = textOf(p["invoice_no"]).trimmed();
        const QString ref = QStringLiteral("purchase");
        pair(d, c1004, c2001, round2(total - rounding),
             QStringLiteral("Purchase ") + no +
                 (bill.isEmpty() ? QString() : QStringLiteral(" (bill ") + bill + QLatin1Char(')')) + dot() +
                 trimmedOr(p["supplier_name"], QStringLiteral("No supplier")),
             ref, uid, p["date"]);
        pair(d, c4001, c2001, rounding, QStringLiteral("Rounding of pack prices, ") + no, ref, uid, p["date"]);
    }

    // Supplier payments.
    const Json supplierPayments = db.query(
        QStringLiteral("SELECT sp.uid, sp.date, sp.amount, sp.method, sp.account_code, s.name AS supplier_name, "
                       "p.uid AS purchase_found, p.no AS purchase_no "
                       "FROM supplier_payments sp LEFT JOIN suppliers s ON s.uid = sp.supplier_uid "
                       "LEFT JOIN purchases p ON p.uid = sp.purchase_uid AND IFNULL(sp.purchase_uid, '') <> ''"));
    for (const Json& p : supplierPayments) {
        const QString name = textOf(p["supplier_name"]).trimmed();
        QString text = name.isEmpty() ? QStringLiteral("Paid") : QStringLiteral("Paid to supplier");
        if (!p["purchase_found"].is_null())
            text += QStringLiteral(" for ") + Repo::docNo(QStringLiteral("P"), p["purchase_no"]);
        pair(dayOf(p["date"]), c2001, payAccount(p), Repo::_n(p["amount"]),
             text + dot() + (name.isEmpty() ? QStringLiteral("No supplier") : name), QStringLiteral("sup_payment"),
             textOf(p["uid"]), p["date"]);
    }

    // Openings of customers and suppliers, dated when the person was added.
    for (const Json& c : db.query(
             QStringLiteral("SELECT uid, name, opening_balance, created_at FROM customers WHERE opening_balance <> 0")))
        pair(dayOf(c["created_at"]), c1003, c9001, Repo::_n(c["opening_balance"]),
             QStringLiteral("Opening udhaar") + dot() + textOf(c["name"]), QStringLiteral("cust_opening"),
             textOf(c["uid"]), c["created_at"]);
    for (const Json& s : db.query(
             QStringLiteral("SELECT uid, name, opening_balance, created_at FROM suppliers WHERE opening_balance <> 0")))
        pair(dayOf(s["created_at"]), c9001, c2001, Repo::_n(s["opening_balance"]),
             QStringLiteral("Opening balance owed") + dot() + textOf(s["name"]), QStringLiteral("sup_opening"),
             textOf(s["uid"]), s["created_at"]);

    // Stock moves, valued at the unit cost frozen when they were made: a later change of the batch's
    // cost must not move old lines. Moves that predate the frozen costs get their batch's cost now.
    db.run(QStringLiteral("INSERT OR IGNORE INTO move_costs (uid, unit_cost) SELECT sm.uid, b.cost FROM stock_moves sm "
                          "JOIN batches b ON b.uid = sm.batch_uid WHERE sm.reason IN %1")
               .arg(QLatin1String(kPostingReasons)));
    const Json moves =
        db.query(QStringLiteral(
                     "SELECT sm.uid, sm.date, sm.reason, sm.qty_delta, COALESCE(mc.unit_cost, b.cost, 0) AS unit_cost, "
                     "b.batch_no, b.supplier_uid, m.name AS product_name, s.name AS supplier_name "
                     "FROM stock_moves sm LEFT JOIN move_costs mc ON mc.uid = sm.uid LEFT JOIN batches b ON b.uid = "
                     "sm.batch_uid "
                     "LEFT JOIN medicines m ON m.uid = sm.medicine_uid LEFT JOIN suppliers s ON s.uid = b.supplier_uid "
                     "WHERE sm.reason IN %1")
                     .arg(QLatin1String(kPostingReasons)));
    for (const Json& m : moves) {
        const QString reason = textOf(m["reason"]);
        const QString batchNo = textOf(m["batch_no"]).trimmed();
        const QString label = trimmedOr(m["product_name"], QStringLiteral("Product")) +
                              (batchNo.isEmpty() ? QString() : QStringLiteral(" (batch ") + batchNo + QLatin1Char(')'));
        const double value = Repo::_n(m["qty_delta"]) * Repo::_n(m["unit_cost"]);
        std::optional<qint64> against = c4006;
        QString words;
        if (reason == QLatin1String("opening")) {
            against = c9001;
            words = QStringLiteral("Opening stock") + dot() + label;
        } else if (reason == QLatin1String("used")) {
            against = c4007;
            words = QStringLiteral("Raw material used") + dot() + label;
        } else if (reason == QLatin1String("return") && !textOf(m["supplier_uid"]).trimmed().isEmpty()) {
            against = c2001;
            words = QStringLiteral("Returned to supplier") + dot() + label + dot() +
                    trimmedOr(m["supplier_name"], QStringLiteral("Supplier"));
        } else if (reason == QLatin1String("adjust")) {
            words = QStringLiteral("Stock count") + dot() + label;
        } else if (reason == QLatin1String("expired")) {
            words = QStringLiteral("Expired stock written off") + dot() + label;
        } else if (reason == QLatin1String("damaged")) {
            words = QStringLiteral("Damaged stock written off") + dot() + label;
        } else {
            words = QStringLiteral("Returned (no supplier)") + dot() + label;
        }
        pair(dayOf(m["date"]), c1004, against, value, words, QStringLiteral("stock"), textOf(m["uid"]), m["date"]);
    }

    // The accounts' own opening balances; derived accounts get theirs from the records.
    for (const Json& a : accounts) {
        const QString c = textOf(a["code"]);
        const double opening = Repo::_n(a["opening_balance"]);
        if (isDerived(c) || opening == 0) continue;
        const bool noDate = a["opening_date"].is_null() || textOf(a["opening_date"]).isEmpty();
        const QString d = dayOf(noDate ? a["created_at"] : a["opening_date"]);
        const qint64 id = asInt(a["id"]);
        const QString text = QStringLiteral("Opening balance") + dot() + textOf(a["name"]);
        if (isDebitNature(textOf(a["account_type"])))
            pair(d, id, c9001, opening, text, QStringLiteral("acct_opening"), QString::number(id), Json(toStd(d)));
        else
            pair(d, c9001, id, opening, text, QStringLiteral("acct_opening"), QString::number(id), Json(toStd(d)));
    }

    // The owner's vouchers.
    const Json vouchers = db.query(QStringLiteral(
        "SELECT id, kind, no, date, debit_account_id, credit_account_id, amount, note, party, created_at "
        "FROM acc_vouchers WHERE deleted = 0 ORDER BY id"));
    for (const Json& v : vouchers) {
        const auto dr = byId.constFind(asInt(v["debit_account_id"]));
        const auto cr = byId.constFind(asInt(v["credit_account_id"]));
        if (dr == byId.constEnd() || cr == byId.constEnd()) continue;
        const QString kind = textOf(v["kind"]);
        const bool drMoney = asInt((*dr)["is_money"]) == 1;
        const bool crMoney = asInt((*cr)["is_money"]) == 1;
        const QString drCode = textOf((*dr)["code"]);
        const QString crCode = textOf((*cr)["code"]);
        QString text;
        if (isLoan(kind)) {
            static const QHash<QString, QString> words{
                {QStringLiteral("loan_taken"), QStringLiteral("Loan taken from")},
                {QStringLiteral("loan_repay"), QStringLiteral("Loan paid back to")},
                {QStringLiteral("loan_given"), QStringLiteral("Loan given to")},
                {QStringLiteral("loan_back"), QStringLiteral("Loan received back from")},
            };
            text = words.value(kind) + QLatin1Char(' ') + textOf(v["party"]);
        } else if (kind == QLatin1String("expense")) {
            text = textOf((*dr)["name"]);
        } else if (kind == QLatin1String("income")) {
            text = textOf((*cr)["name"]);
        } else if (kind == QLatin1String("transfer")) {
            text = QStringLiteral("Transfer ") + textOf((*cr)["name"]) + QStringLiteral(" to ") + textOf((*dr)["name"]);
        } else if (drMoney && crCode == QLatin1String("5001")) {
            text = QStringLiteral("Money from owner");
        } else if (drMoney && crCode == QLatin1String("9001")) {
            text = QStringLiteral("Opening balance");
        } else if (crMoney && drCode == QLatin1String("5002")) {
            text = QStringLiteral("Owner took money");
        } else {
            text = QStringLiteral("Journal entry");
        }
        const QString note = textOf(v["note"]);
        if (!note.isEmpty()) text += QStringLiteral(": ") + note;
        const QString date = textOf(v["date"]);
        const QString d = Days::keyOf(date).value_or(today);
        const QString created = textOf(v["created_at"]);
        const QString time =
            d + QLatin1Char(' ') + (created.size() >= 19 ? created.mid(11, 8) : QStringLiteral("00:00:00"));
        const qint64 id = asInt(v["id"]);
        pair(d, asInt((*dr)["id"]), asInt((*cr)["id"]), Repo::_n(v["amount"]), vno(kind, v["no"]) + dot() + text,
             QStringLiteral("voucher"), QString::number(id), Json(toStd(time)));
    }

    qint64 n = 0;
    for (BookLine& l : out) l.id = ++n;
    return out;
}

}  // namespace kasro
