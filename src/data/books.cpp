#include "data/books.h"

#include <sqlite3.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringBuilder>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>

#include "core/days.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/store.h"

namespace kasro {

namespace {

std::atomic<qint64> s_revision{0};
std::atomic<qint64> s_builds{0};
std::atomic<qint64> s_fullBuilds{0};

const QString& dot() {
    static const QString d = QString::fromUtf8(" \xC2\xB7 ");
    return d;
}

// The six reasons of stock moves that post; sales and purchases reach the stock account on their own.
const char* const kPostingReasons = "('opening', 'adjust', 'expired', 'damaged', 'return', 'used')";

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

QString Books::moneyCode(const Json& method) { return _moneyCodeOfText(textOf(method)); }

QString Books::_moneyCodeOfText(const QString& method) {
    const QString m = method.trimmed();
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

std::optional<QString> Books::day(const Json& value) { return _dayOfText(textOf(value)); }

std::optional<QString> Books::_dayOfText(const QString& t) { return Days::keyOf(t); }

QString Books::_atOf(const Json& value) { return _atOfText(textOf(value)); }

QString Books::_atOfText(const QString& text) {
    QString t = text;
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
qint64 Books::fullBuildCount() { return s_fullBuilds.load(); }

Json Books::chart(Db& db) {
    const Json accounts = _accounts(db);
    const auto nets = _nets(db);
    Json out = Json::array();
    for (const Json& a : accounts) {
        const Net n = nets.value(asInt(a["id"]));
        if (textOf(a["code"]) == QLatin1String("2002") && n.count < 1) continue;
        out.push_back(_accOut(a, n.net, n.count));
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
    if (!Money::covers(balance, needed))
        throw Repo::_bad(QStringLiteral("Not enough money in ") + textOf((*found)["name"]) + QStringLiteral(": ") +
                         Fmt::number(balance) + QStringLiteral(" is there, this needs ") + Fmt::number(needed) +
                         QStringLiteral(". Add money to it or move money into it first."));
}

// ---------------------------------------------------------------- derivation

namespace {

// The families of lines in the order the list holds them; within a family the lines follow their
// source rows in stored order (vouchers by id, account openings by code).
enum Family : int {
    Sales,
    Payments,
    Purchases,
    SupplierPayments,
    CustomerOpenings,
    SupplierOpenings,
    Stock,
    AccountOpenings,
    Vouchers,
    FamilyCount
};

const char* const kFamilyRef[FamilyCount] = {"sale",        "payment", "purchase",     "sup_payment", "cust_opening",
                                             "sup_opening", "stock",   "acct_opening", "voucher"};

quint64 placeKey(Family family, qint64 row) {
    return (quint64(family) << 56) | (quint64(row) & ((quint64(1) << 56) - 1));
}
Family familyOfKey(quint64 key) { return Family(key >> 56); }

// Which rows a family's step derives: all of them, or only those a write touched since the list was
// last brought up to date (their keys wait in the connection's touched table).
enum class Rows { All, Touched };

// " AND <column> IN (the touched keys of that kind)", or nothing when every row is derived.
QString touchedOnly(Rows rows, const char* column, const char* kind) {
    if (rows == Rows::All) return {};
    return QStringLiteral(" AND %1 IN (SELECT uid FROM books_touched WHERE kind = '%2')")
        .arg(QLatin1String(column), QLatin1String(kind));
}

// The one writer of postings, with the chart every family posts against. A family's step reads its
// rows and hands each posting to pair(); the writer turns it into a debit and a credit line.
class PostingWriter {
public:
    explicit PostingWriter(const Json& accounts) : today(Repo::todayKey()) {
        for (const Json& a : accounts) {
            const qint64 id = asInt(a["id"]);
            m_idByCode.insert(textOf(a["code"]), id);
            m_byId.insert(id, a);
        }
    }

    const QString today;

    std::optional<qint64> code(const QString& c) const {
        const auto it = m_idByCode.constFind(c);
        return it == m_idByCode.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    }
    // The account row of an id, archived ones too; null when the chart has none.
    const Json* account(qint64 id) const {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? nullptr : &*it;
    }
    bool isMoneyCode(const QString& c) const {
        const auto id = code(c);
        const Json* row = id ? account(*id) : nullptr;
        return row && asInt((*row)["is_money"]) == 1;
    }
    // The day a source's lines count on: its own day, else today. Rows come mostly in date order, so
    // the lines of one day share one text.
    QString dayOf(const QString& date) {
        if (m_lastDay.size() == 10 && date.size() >= 10 && QStringView(date).left(10) == m_lastDay) return m_lastDay;
        m_lastDay = Books::_dayOfText(date).value_or(today);
        return m_lastDay;
    }
    // The money account a payment went into or came from: its chosen money account, else by method.
    std::optional<qint64> payAccount(const QString& accountCode, const QString& method) const {
        const QString chosen = accountCode.trimmed();
        return code(!chosen.isEmpty() && isMoneyCode(chosen) ? chosen : Books::_moneyCodeOfText(method));
    }

    // Room for about n postings, so that a large list is not moved while it grows.
    void reserve(size_t postings) {
        m_lines.reserve(2 * postings);
        m_keys.reserve(2 * postings);
    }
    // The place in the list of the lines that follow: their family, then their source row.
    void place(Family family, qint64 row) { m_key = placeKey(family, row); }

    // Debit and credit lines of one posting; a negative amount posts on the swapped sides, nothing
    // posts for a zero amount or a missing account. `at` is the source's time (Books::_atOfText).
    // The description may be a string expression: it is only put together for a line that posts.
    template <class Description>
    void pair(const QString& day, std::optional<qint64> debit, std::optional<qint64> credit, double amount,
              const Description& description, const QString& refType, const QString& refUid, const QString& at) {
        double value = round2(amount);
        if (value == 0) return;
        if (value < 0) {
            value = -value;
            std::swap(debit, credit);
        }
        if (!debit || !credit) return;
        QString text = Repo::_clip(QString(description), 255);
        m_lines.emplace_back(day, *debit, true, value, text, refType, refUid, at, 0);
        m_lines.emplace_back(day, *credit, false, value, std::move(text), refType, refUid, at, 0);
        m_keys.push_back(m_key);
        m_keys.push_back(m_key);
    }

    // The built list, numbered 1..n in list order.
    BookLines numbered() {
        qint64 n = 0;
        for (BookLine& l : m_lines) l.id = ++n;
        // A generous estimate is given back; a close one is kept rather than moving every line.
        if (m_lines.capacity() > m_lines.size() + m_lines.size() / 4 + 64) m_lines.shrink_to_fit();
        return std::move(m_lines);
    }
    // The lines as built, unnumbered, each with its place; the builder is left empty.
    std::pair<BookLines, std::vector<quint64>> take() { return {std::move(m_lines), std::move(m_keys)}; }
    std::vector<quint64> takeKeys() {
        if (m_keys.capacity() > m_keys.size() + m_keys.size() / 4 + 64) m_keys.shrink_to_fit();
        return std::move(m_keys);
    }

private:
    QHash<QString, qint64> m_idByCode;
    QHash<qint64, Json> m_byId;
    BookLines m_lines;
    std::vector<quint64> m_keys;
    quint64 m_key = 0;
    QString m_lastDay;
};

QString trimmedOr(const QString& text, const QString& fallback) {
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

// About how many postings the records make, counted before the list is built.
size_t expectedPostings(Db& db) {
    return size_t(asInt(db.scalar(QStringLiteral(
        "SELECT 4 * (SELECT COUNT(*) FROM sales) + (SELECT COUNT(*) FROM payments) + 2 * (SELECT COUNT(*) FROM "
        "purchases) + (SELECT COUNT(*) FROM supplier_payments) + (SELECT COUNT(*) FROM stock_moves) + (SELECT "
        "COUNT(*) FROM acc_vouchers) + 64"))));
}

// Sales: value, discount, tax and cost of products sold, one sale after another. Made-to-order items
// sold without a batch carry no stock and so no cost.
void postSales(Db& db, PostingWriter& out, Rows rows) {
    const auto receivable = out.code(QStringLiteral("1003"));
    const auto stock = out.code(QStringLiteral("1004"));
    const auto tax = out.code(QStringLiteral("2002"));
    const auto sales = out.code(QStringLiteral("3001"));
    const auto cost = out.code(QStringLiteral("4001"));
    const auto discounts = out.code(QStringLiteral("4005"));
    enum { Uid, Date, No, Subtotal, Discount, Tax, CustomerName, PartyName, Cogs, RowId };
    const QString ref = QStringLiteral("sale");
    db.each(QStringLiteral(
                "SELECT s.uid, s.date, s.no, s.subtotal, s.discount, s.tax, s.customer_name, c.name AS party_name, "
                "(SELECT IFNULL(SUM(si.qty * si.cost), 0) FROM sale_items si WHERE si.sale_uid = s.uid AND "
                "(IFNULL(si.batch_uid, '') <> '' OR IFNULL((SELECT m.item_kind FROM medicines m WHERE m.uid = "
                "si.medicine_uid), '') <> 'made')) AS cogs, s.rowid "
                "FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid WHERE 1") +
                touchedOnly(rows, "s.uid", "sale"),
            Json::array(), [&](const Db::Row& s) {
                out.place(Sales, qint64(s.number(RowId)));
                const QString date = s.text(Date);
                const QString d = out.dayOf(date);
                const QString at = Books::_atOfText(date);
                const QString uid = s.text(Uid);
                const QString no = Repo::docNo(QStringLiteral("S"), s.value(No));
                const QString party = trimmedOr(s.text(CustomerName), trimmedOr(s.text(PartyName), walkInName()));
                out.pair(d, receivable, sales, s.number(Subtotal), QStringLiteral("Sale ") % no % dot() % party, ref,
                         uid, at);
                out.pair(d, discounts, receivable, s.number(Discount), QStringLiteral("Discount on ") % no, ref, uid,
                         at);
                out.pair(d, receivable, tax, s.number(Tax), QStringLiteral("Sales tax on ") % no, ref, uid, at);
                out.pair(d, cost, stock, s.number(Cogs), QStringLiteral("Cost of products sold, ") % no, ref, uid, at);
            });
}

void postCustomerPayments(Db& db, PostingWriter& out, Rows rows) {
    const auto receivable = out.code(QStringLiteral("1003"));
    enum { Uid, Date, No, Amount, Method, AccountCode, CustomerName, SaleFound, SaleNo, RowId };
    const QString ref = QStringLiteral("payment");
    db.each(QStringLiteral("SELECT p.uid, p.date, p.no, p.amount, p.method, p.account_code, c.name AS customer_name, "
                           "s.uid AS sale_found, s.no AS sale_no, p.rowid "
                           "FROM payments p LEFT JOIN customers c ON c.uid = p.customer_uid "
                           "LEFT JOIN sales s ON s.uid = p.sale_uid AND IFNULL(p.sale_uid, '') <> '' WHERE 1") +
                touchedOnly(rows, "p.uid", "payment"),
            Json::array(), [&](const Db::Row& p) {
                out.place(Payments, qint64(p.number(RowId)));
                const QString date = p.text(Date);
                const QString what = p.isNull(SaleFound)
                                         ? QStringLiteral("receipt ") + Repo::docNo(QStringLiteral("R"), p.value(No))
                                         : QStringLiteral("for ") + Repo::docNo(QStringLiteral("S"), p.value(SaleNo));
                out.pair(
                    out.dayOf(date), out.payAccount(p.text(AccountCode), p.text(Method)), receivable, p.number(Amount),
                    QStringLiteral("Payment received ") % what % dot() % trimmedOr(p.text(CustomerName), walkInName()),
                    ref, p.text(Uid), Books::_atOfText(date));
            });
}

// Purchases: the stock, and the small difference that pack prices leave against the bill.
void postPurchases(Db& db, PostingWriter& out, Rows rows) {
    const auto stock = out.code(QStringLiteral("1004"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto cost = out.code(QStringLiteral("4001"));
    enum { Uid, Date, No, Total, InvoiceNo, SupplierName, ItemCount, ItemsValue, RowId };
    const QString ref = QStringLiteral("purchase");
    db.each(
        QStringLiteral("SELECT p.uid, p.date, p.no, p.total, p.invoice_no, sp.name AS supplier_name, "
                       "(SELECT COUNT(*) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS item_count, "
                       "(SELECT IFNULL(SUM(i.qty * i.cost), 0) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS "
                       "items_value, p.rowid "
                       "FROM purchases p LEFT JOIN suppliers sp ON sp.uid = p.supplier_uid WHERE 1") +
            touchedOnly(rows, "p.uid", "purchase"),
        Json::array(), [&](const Db::Row& p) {
            out.place(Purchases, qint64(p.number(RowId)));
            const QString date = p.text(Date);
            const QString d = out.dayOf(date);
            const QString at = Books::_atOfText(date);
            const QString uid = p.text(Uid);
            const QString no = Repo::docNo(QStringLiteral("P"), p.value(No));
            const double total = round2(p.number(Total));
            const double items = p.number(ItemCount) > 0 ? round2(p.number(ItemsValue)) : total;
            // The difference of two amounts is an amount: rounded before the test, a gap of exactly 1 (which
            // the doubles may give as 0.9999...) stays in the stock.
            const double diff = round2(total - items);
            const double rounding = std::abs(diff) < 1 ? diff : 0;
            const QString bill = p.text(InvoiceNo).trimmed();
            out.pair(d, stock, payable, round2(total - rounding),
                     QStringLiteral("Purchase ") + no +
                         (bill.isEmpty() ? QString() : QStringLiteral(" (bill ") + bill + QLatin1Char(')')) + dot() +
                         trimmedOr(p.text(SupplierName), QStringLiteral("No supplier")),
                     ref, uid, at);
            out.pair(d, cost, payable, rounding, QStringLiteral("Rounding of pack prices, ") % no, ref, uid, at);
        });
}

void postSupplierPayments(Db& db, PostingWriter& out, Rows rows) {
    const auto payable = out.code(QStringLiteral("2001"));
    enum { Uid, Date, Amount, Method, AccountCode, SupplierName, PurchaseFound, PurchaseNo, RowId };
    const QString ref = QStringLiteral("sup_payment");
    db.each(QStringLiteral("SELECT sp.uid, sp.date, sp.amount, sp.method, sp.account_code, s.name AS supplier_name, "
                           "p.uid AS purchase_found, p.no AS purchase_no, sp.rowid "
                           "FROM supplier_payments sp LEFT JOIN suppliers s ON s.uid = sp.supplier_uid "
                           "LEFT JOIN purchases p ON p.uid = sp.purchase_uid AND IFNULL(sp.purchase_uid, '') <> '' "
                           "WHERE 1") +
                touchedOnly(rows, "sp.uid", "sup_payment"),
            Json::array(), [&](const Db::Row& p) {
                out.place(SupplierPayments, qint64(p.number(RowId)));
                const QString date = p.text(Date);
                const QString name = p.text(SupplierName).trimmed();
                QString text = name.isEmpty() ? QStringLiteral("Paid") : QStringLiteral("Paid to supplier");
                if (!p.isNull(PurchaseFound))
                    text += QStringLiteral(" for ") + Repo::docNo(QStringLiteral("P"), p.value(PurchaseNo));
                out.pair(out.dayOf(date), payable, out.payAccount(p.text(AccountCode), p.text(Method)),
                         p.number(Amount), text + dot() + (name.isEmpty() ? QStringLiteral("No supplier") : name), ref,
                         p.text(Uid), Books::_atOfText(date));
            });
}

// Openings of customers and suppliers, dated when the person was added.
void postPartyOpenings(Db& db, PostingWriter& out, Rows rows) {
    const auto receivable = out.code(QStringLiteral("1003"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto openingEquity = out.code(QStringLiteral("9001"));
    enum { Uid, Name, OpeningBalance, CreatedAt, RowId };
    const QString customers = QStringLiteral("cust_opening");
    db.each(QStringLiteral("SELECT uid, name, opening_balance, created_at, rowid FROM customers WHERE opening_balance "
                           "<> 0") +
                touchedOnly(rows, "uid", "cust_opening"),
            Json::array(), [&](const Db::Row& c) {
                out.place(CustomerOpenings, qint64(c.number(RowId)));
                const QString created = c.text(CreatedAt);
                out.pair(out.dayOf(created), receivable, openingEquity, c.number(OpeningBalance),
                         QStringLiteral("Opening udhaar") + dot() + c.text(Name), customers, c.text(Uid),
                         Books::_atOfText(created));
            });
    const QString suppliers = QStringLiteral("sup_opening");
    db.each(QStringLiteral("SELECT uid, name, opening_balance, created_at, rowid FROM suppliers WHERE opening_balance "
                           "<> 0") +
                touchedOnly(rows, "uid", "sup_opening"),
            Json::array(), [&](const Db::Row& s) {
                out.place(SupplierOpenings, qint64(s.number(RowId)));
                const QString created = s.text(CreatedAt);
                out.pair(out.dayOf(created), openingEquity, payable, s.number(OpeningBalance),
                         QStringLiteral("Opening balance owed") + dot() + s.text(Name), suppliers, s.text(Uid),
                         Books::_atOfText(created));
            });
}

// Stock moves, valued at the unit cost frozen when they were made: a later change of the batch's
// cost must not move old lines. Moves that predate the frozen costs get their batch's cost now.
void postStockMoves(Db& db, PostingWriter& out, Rows rows) {
    const auto stock = out.code(QStringLiteral("1004"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto losses = out.code(QStringLiteral("4006"));
    const auto rawUsed = out.code(QStringLiteral("4007"));
    const auto openingEquity = out.code(QStringLiteral("9001"));
    const QString only = touchedOnly(rows, "sm.uid", "stock");
    db.run(QStringLiteral("INSERT OR IGNORE INTO move_costs (uid, unit_cost) SELECT sm.uid, b.cost FROM stock_moves sm "
                          "JOIN batches b ON b.uid = sm.batch_uid WHERE sm.reason IN %1")
               .arg(QLatin1String(kPostingReasons)) +
           only);
    enum { Uid, Date, Reason, QtyDelta, UnitCost, BatchNo, SupplierUid, ProductName, SupplierName, RowId };
    const QString ref = QStringLiteral("stock");
    db.each(QStringLiteral(
                "SELECT sm.uid, sm.date, sm.reason, sm.qty_delta, COALESCE(mc.unit_cost, b.cost, 0) AS unit_cost, "
                "b.batch_no, b.supplier_uid, m.name AS product_name, s.name AS supplier_name, sm.rowid "
                "FROM stock_moves sm LEFT JOIN move_costs mc ON mc.uid = sm.uid LEFT JOIN batches b ON b.uid = "
                "sm.batch_uid LEFT JOIN medicines m ON m.uid = sm.medicine_uid LEFT JOIN suppliers s ON s.uid = "
                "b.supplier_uid WHERE sm.reason IN %1")
                    .arg(QLatin1String(kPostingReasons)) +
                only,
            Json::array(), [&](const Db::Row& m) {
                out.place(Stock, qint64(m.number(RowId)));
                const QString reason = m.text(Reason);
                const QString batchNo = m.text(BatchNo).trimmed();
                const QString label =
                    trimmedOr(m.text(ProductName), QStringLiteral("Product")) +
                    (batchNo.isEmpty() ? QString() : QStringLiteral(" (batch ") + batchNo + QLatin1Char(')'));
                const double value = m.number(QtyDelta) * m.number(UnitCost);
                std::optional<qint64> against = losses;
                QString words;
                if (reason == QLatin1String("opening")) {
                    against = openingEquity;
                    words = QStringLiteral("Opening stock") + dot() + label;
                } else if (reason == QLatin1String("used")) {
                    against = rawUsed;
                    words = QStringLiteral("Raw material used") + dot() + label;
                } else if (reason == QLatin1String("return") && !m.text(SupplierUid).trimmed().isEmpty()) {
                    against = payable;
                    words = QStringLiteral("Returned to supplier") + dot() + label + dot() +
                            trimmedOr(m.text(SupplierName), QStringLiteral("Supplier"));
                } else if (reason == QLatin1String("adjust")) {
                    words = QStringLiteral("Stock count") + dot() + label;
                } else if (reason == QLatin1String("expired")) {
                    words = QStringLiteral("Expired stock written off") + dot() + label;
                } else if (reason == QLatin1String("damaged")) {
                    words = QStringLiteral("Damaged stock written off") + dot() + label;
                } else {
                    words = QStringLiteral("Returned (no supplier)") + dot() + label;
                }
                const QString date = m.text(Date);
                out.pair(out.dayOf(date), stock, against, value, words, ref, m.text(Uid), Books::_atOfText(date));
            });
}

// The accounts' own opening balances; derived accounts get theirs from the records.
void postAccountOpenings(const Json& accounts, PostingWriter& out) {
    const auto openingEquity = out.code(QStringLiteral("9001"));
    const QString ref = QStringLiteral("acct_opening");
    qint64 place = 0;
    for (const Json& a : accounts) {
        out.place(AccountOpenings, ++place);
        const QString c = textOf(a["code"]);
        const double opening = Repo::_n(a["opening_balance"]);
        if (Books::isDerived(c) || opening == 0) continue;
        const bool noDate = a["opening_date"].is_null() || textOf(a["opening_date"]).isEmpty();
        const QString d = out.dayOf(textOf(noDate ? a["created_at"] : a["opening_date"]));
        const qint64 id = asInt(a["id"]);
        const QString text = QStringLiteral("Opening balance") + dot() + textOf(a["name"]);
        const QString at = Books::_atOfText(d);
        if (Books::isDebitNature(textOf(a["account_type"])))
            out.pair(d, id, openingEquity, opening, text, ref, QString::number(id), at);
        else
            out.pair(d, openingEquity, id, opening, text, ref, QString::number(id), at);
    }
}

// What a voucher's line says after its number.
QString voucherText(const QString& kind, const QString& party, const Json& dr, const Json& cr) {
    if (Books::isLoan(kind)) {
        static const QHash<QString, QString> words{
            {QStringLiteral("loan_taken"), QStringLiteral("Loan taken from")},
            {QStringLiteral("loan_repay"), QStringLiteral("Loan paid back to")},
            {QStringLiteral("loan_given"), QStringLiteral("Loan given to")},
            {QStringLiteral("loan_back"), QStringLiteral("Loan received back from")},
        };
        return words.value(kind) + QLatin1Char(' ') + party;
    }
    if (kind == QLatin1String("expense")) return textOf(dr["name"]);
    if (kind == QLatin1String("income")) return textOf(cr["name"]);
    if (kind == QLatin1String("transfer"))
        return QStringLiteral("Transfer ") + textOf(cr["name"]) + QStringLiteral(" to ") + textOf(dr["name"]);
    const bool drMoney = asInt(dr["is_money"]) == 1;
    const bool crMoney = asInt(cr["is_money"]) == 1;
    const QString drCode = textOf(dr["code"]);
    const QString crCode = textOf(cr["code"]);
    if (drMoney && crCode == QLatin1String("5001")) return QStringLiteral("Money from owner");
    if (drMoney && crCode == QLatin1String("9001")) return QStringLiteral("Opening balance");
    if (crMoney && drCode == QLatin1String("5002")) return QStringLiteral("Owner took money");
    return QStringLiteral("Journal entry");
}

// The owner's vouchers; one whose account no longer exists posts nothing.
void postVouchers(Db& db, PostingWriter& out, Rows rows) {
    enum { Id, Kind, No, Date, DebitId, CreditId, Amount, Note, Party, CreatedAt };
    const QString ref = QStringLiteral("voucher");
    const QString only =
        rows == Rows::All
            ? QString()
            : QStringLiteral(" AND id IN (SELECT CAST(uid AS INTEGER) FROM books_touched WHERE kind = 'voucher')");
    db.each(QStringLiteral("SELECT id, kind, no, date, debit_account_id, credit_account_id, amount, note, party, "
                           "created_at FROM acc_vouchers WHERE deleted = 0") +
                only + QStringLiteral(" ORDER BY id"),
            Json::array(), [&](const Db::Row& v) {
                out.place(Vouchers, asInt(v.value(Id)));
                const Json* dr = out.account(asInt(v.value(DebitId)));
                const Json* cr = out.account(asInt(v.value(CreditId)));
                if (!dr || !cr) return;
                const QString kind = v.text(Kind);
                QString text = voucherText(kind, v.text(Party), *dr, *cr);
                const QString note = v.text(Note);
                if (!note.isEmpty()) text += QStringLiteral(": ") + note;
                const QString d = out.dayOf(v.text(Date));
                const QString created = v.text(CreatedAt);
                const QString time =
                    d + QLatin1Char(' ') + (created.size() >= 19 ? created.mid(11, 8) : QStringLiteral("00:00:00"));
                out.pair(d, asInt((*dr)["id"]), asInt((*cr)["id"]), v.number(Amount),
                         Books::vno(kind, v.value(No)) + dot() + text, ref, v.text(Id), Books::_atOfText(time));
            });
}

// Every line from the stored rows, numbered, with each line's place in the list.
struct BooksBuilt {
    BookLines lines;
    std::vector<quint64> keys;
};

BooksBuilt deriveAll(Db& db) {
    const Json accounts = Books::_accounts(db);
    PostingWriter out(accounts);
    out.reserve(expectedPostings(db));
    postSales(db, out, Rows::All);
    postCustomerPayments(db, out, Rows::All);
    postPurchases(db, out, Rows::All);
    postSupplierPayments(db, out, Rows::All);
    postPartyOpenings(db, out, Rows::All);
    postStockMoves(db, out, Rows::All);
    postAccountOpenings(accounts, out);
    postVouchers(db, out, Rows::All);
    BooksBuilt b;
    b.lines = out.numbered();
    b.keys = out.takeKeys();
    return b;
}

// ---------------------------------------------------------------- keeping the lines up to date
//
// A write seldom moves more than a few documents, so the cached list is brought up to date instead of
// derived again: temporary triggers on the connection note the key of every row a write touches in
// temp.books_touched, and the next read derives the lines of those documents only and puts them in
// their places. Kinds named after a family (its lines' ref type) name that family's documents; the
// others name rows whose text or numbers other documents' lines carry, widened to those documents
// when the list is brought up to date.

// One kind of key noted for a table: a change of any of `columns` notes the row's `key`.
struct BooksWatch {
    const char* table;
    const char* key;
    const char* kind;
    const char* columns;
    const char* only = nullptr;  // rows that matter, with R standing for the row
};

const BooksWatch kWatches[] = {
    {"sales", "uid", "sale", "uid,date,no,subtotal,discount,tax,customer_name,customer_uid"},
    {"sales", "uid", "sale_no", "uid,no"},
    {"sale_items", "sale_uid", "sale", "sale_uid,qty,cost,batch_uid,medicine_uid"},
    {"payments", "uid", "payment", "uid,date,no,amount,method,account_code,customer_uid,sale_uid"},
    {"purchases", "uid", "purchase", "uid,date,no,total,invoice_no,supplier_uid"},
    {"purchases", "uid", "purchase_no", "uid,no"},
    {"purchase_items", "purchase_uid", "purchase", "purchase_uid,qty,cost"},
    {"supplier_payments", "uid", "sup_payment", "uid,date,amount,method,account_code,supplier_uid,purchase_uid"},
    {"customers", "uid", "cust_opening", "uid,name,opening_balance,created_at"},
    {"customers", "uid", "customer", "uid,name"},
    {"suppliers", "uid", "sup_opening", "uid,name,opening_balance,created_at"},
    {"suppliers", "uid", "supplier", "uid,name"},
    {"medicines", "uid", "product_name", "uid,name"},
    {"medicines", "uid", "product_kind", "uid,item_kind"},
    {"batches", "uid", "batch", "uid,cost,batch_no,supplier_uid"},
    {"stock_moves", "uid", "stock", "uid,date,reason,qty_delta,batch_uid,medicine_uid",
     "R.reason IN ('opening', 'adjust', 'expired', 'damaged', 'return', 'used')"},
    {"move_costs", "uid", "stock", "uid,unit_cost"},
    {"acc_accounts", "id", "account", "id,code,name,account_type,is_money,opening_balance,opening_date,created_at"},
    {"acc_vouchers", "id", "voucher",
     "id,kind,no,date,debit_account_id,credit_account_id,amount,note,party,created_at,deleted"},
};

// A watched kind widened to the documents that read it: (kind read, kind noted, statement).
struct BooksWidening {
    const char* from;
    const char* to;
    const char* sql;
};

const BooksWidening kWidenings[] = {
    {"customer", "sale", "SELECT uid FROM sales WHERE customer_uid IN (%1)"},
    {"customer", "payment", "SELECT uid FROM payments WHERE customer_uid IN (%1)"},
    {"supplier", "purchase", "SELECT uid FROM purchases WHERE supplier_uid IN (%1)"},
    {"supplier", "sup_payment", "SELECT uid FROM supplier_payments WHERE supplier_uid IN (%1)"},
    {"supplier", "batch", "SELECT uid FROM batches WHERE supplier_uid IN (%1)"},
    {"product_kind", "sale", "SELECT sale_uid FROM sale_items WHERE sale_uid IS NOT NULL AND medicine_uid IN (%1)"},
    {"product_name", "stock", "SELECT uid FROM stock_moves WHERE medicine_uid IN (%1) AND reason IN %2"},
    {"batch", "stock", "SELECT uid FROM stock_moves WHERE batch_uid IN (%1) AND reason IN %2"},
    {"sale_no", "payment", "SELECT uid FROM payments WHERE sale_uid IN (%1)"},
    {"purchase_no", "sup_payment", "SELECT uid FROM supplier_payments WHERE purchase_uid IN (%1)"},
};

QString triggerName(const BooksWatch& w, const char* op) {
    return QStringLiteral("books_%1_%2_%3").arg(QLatin1String(w.table), QLatin1String(w.kind), QLatin1String(op));
}

// The notes' table and its triggers: temporary ones on the connection, or (`kept`) the file's own, which
// note every writer's changes for the books kept in the file. Both are named books_touched: a file
// that keeps its books has no temporary one, so the name always finds the notes in use.
QStringList trackingStatements(bool kept) {
    // The notes never conflict (no key, no constraint): the conflict rule of the write that fires them,
    // which overrides the trigger's own, can never make the write fail. Nor have they an index: a write
    // adds a handful and each read of them scans that handful once.
    QStringList out{kept ? QStringLiteral("CREATE TABLE IF NOT EXISTS books_touched(kind TEXT, uid TEXT)")
                         : QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS books_touched(kind TEXT, uid TEXT)")};
    for (const BooksWatch& w : kWatches) {
        const QString kind = QLatin1String(w.kind);
        const QString key = QLatin1String(w.key);
        auto only = [&](const char* row) {
            return w.only ? QString::fromLatin1(w.only).replace(QStringLiteral("R."),
                                                                QLatin1String(row) + QLatin1Char('.'))
                          : QString();
        };
        auto note = [&](const char* row) {
            return QStringLiteral("SELECT '%1', %2.%3 WHERE %2.%3 IS NOT NULL").arg(kind, QLatin1String(row), key);
        };
        auto create = [&](const char* op, const QString& event, const QString& when, const QString& body) {
            out << QStringLiteral(
                       "CREATE %1 IF NOT EXISTS %2 AFTER %3 ON %4%5%6 BEGIN INSERT INTO "
                       "books_touched(kind, uid) %7; END")
                       .arg(kept ? QStringLiteral("TRIGGER") : QStringLiteral("TEMP TRIGGER"), triggerName(w, op),
                            event, kept ? QString() : QStringLiteral("main."), QLatin1String(w.table),
                            when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when, body);
        };
        create("ins", QStringLiteral("INSERT"), only("NEW"), note("NEW"));
        create("del", QStringLiteral("DELETE"), only("OLD"), note("OLD"));
        QStringList changed;
        for (const QString& c : QString::fromLatin1(w.columns).split(QLatin1Char(',')))
            changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
        QString when = QLatin1Char('(') + changed.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        if (w.only)
            when += QStringLiteral(" AND (") + only("OLD") + QStringLiteral(" OR ") + only("NEW") + QLatin1Char(')');
        create("upd", QStringLiteral("UPDATE"), when,
               note("OLD") + QStringLiteral(" UNION ALL ") + note("NEW") +
                   QStringLiteral(" AND NEW.%1 IS NOT OLD.%1").arg(key));
    }
    return out;
}

qint64 triggersPresent(Db& db, const char* schema) {
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type = 'trigger' AND name LIKE "
                                          "'books\\_%' ESCAPE '\\'")
                               .arg(QLatin1String(schema))));
}

constexpr qint64 kTriggers = qint64(std::size(kWatches)) * 3;

// The file keeps its books: the kept tables are there (their triggers may still have to be made).
bool keepsBooks(Db& db) {
    return asInt(db.scalar(QStringLiteral(
               "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name IN ('book_lines', 'book_sums', "
               "'book_kept', 'books_touched')"))) == 4;
}

bool tracked(Db& db) { return triggersPresent(db, "temp") == kTriggers || triggersPresent(db, "main") == kTriggers; }

// Whether the connection notes its writes for the books, setting it up when it does not yet. A file
// that keeps its books notes them with its own triggers; no temporary ones are added beside them.
bool track(Db& db) {
    // The notes of a file that keeps its books are taken in only with its kept lines.
    if (keepsBooks(db)) return false;
    if (tracked(db)) return true;
    if (db.inTransaction()) return false;
    try {
        for (const QString& sql : trackingStatements(false)) db.exec(sql);
        return true;
    } catch (const DbError&) {
        // A file without every table (a partial test schema): no half set of notes is left behind, and
        // every change derives the lines again.
        for (const BooksWatch& w : kWatches)
            for (const char* op : {"ins", "del", "upd"})
                db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(triggerName(w, op)));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.books_touched"));
        return false;
    }
}

// The accounts as the postings see them, id -> code and money flag.
using ChartPrint = QHash<qint64, QString>;

ChartPrint chartPrint(Db& db) {
    ChartPrint out;
    db.each(QStringLiteral("SELECT id, code, is_money FROM acc_accounts"), Json::array(),
            [&](const Db::Row& r) { out.insert(asInt(r.value(0)), r.text(1) + QLatin1Char(':') + r.text(2)); });
    return out;
}

// What the notes are kept against: a commit by another connection, a change of the file's schema or
// of the day (undated rows count on today), and the connection itself.
struct BooksStamp {
    const Db* db = nullptr;
    const void* handle = nullptr;
    qint64 dataVersion = -1;
    qint64 schemaVersion = -1;
    QString today;
    bool operator==(const BooksStamp&) const = default;
};

BooksStamp stampOf(Db& db) {
    return {&db, db.handle(), asInt(db.scalar(QStringLiteral("PRAGMA data_version"))),
            asInt(db.scalar(QStringLiteral("PRAGMA schema_version"))), Repo::todayKey()};
}

struct BooksLineCache {
    std::shared_ptr<BooksBuilt> built;
    qint64 bus = -1;       // the store's change counter when the list was made
    qint64 rev = -1;       // the books' revision when the list was made
    bool tracked = false;  // the connection notes its writes since the list was made
    BooksStamp stamp;
    ChartPrint chart;
    bool kept = false;  // the file's kept books were current at bus and rev; `built` may then be empty
};

QMutex& booksCacheMutex() {
    static QMutex m;
    return m;
}
BooksLineCache& booksCache() {
    static BooksLineCache c;
    return c;
}

// Past this many notes, deriving everything again is about as quick.
size_t refreshLimit(size_t lines) { return std::max<size_t>(20000, lines / 8); }

// The list `base` brought up to date with the notes; none when only a whole derivation will do.
// `own`: base is no longer shared, its lines are moved instead of copied.
// The dropped lines taken out of `list` and the fresh ones put in their places, in place: only the
// lines from the first change on move, and no second list of a large shop is ever made.
template <class Dropped>
std::shared_ptr<BooksBuilt> placeInto(const std::shared_ptr<BooksBuilt>& list, const Dropped& dropped, BookLines& fresh,
                                      const std::vector<quint64>& freshKeys, const std::vector<size_t>& order) {
    BookLines& lines = list->lines;
    std::vector<quint64>& keys = list->keys;
    const size_t n = lines.size();
    size_t firstChange = n;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (dropped(i)) {
            firstChange = std::min(firstChange, i);
            continue;
        }
        if (kept != i) {
            lines[kept] = std::move(lines[i]);
            keys[kept] = keys[i];
        }
        ++kept;
    }
    const size_t total = kept + fresh.size();
    // Room to grow, so that the next few writes do not move the whole list again.
    if (lines.capacity() < total) {
        lines.reserve(total + total / 64 + 64);
        keys.reserve(total + total / 64 + 64);
    }
    lines.resize(total);
    keys.resize(total);
    // From the back: the larger place goes last; an old line stays before a fresh one of the same place.
    size_t i = kept;
    size_t j = fresh.size();
    size_t k = total;
    while (j > 0) {
        const quint64 freshKey = freshKeys[order[j - 1]];
        --k;
        if (i > 0 && keys[i - 1] > freshKey) {
            --i;
            lines[k] = std::move(lines[i]);
            keys[k] = keys[i];
        } else {
            --j;
            lines[k] = std::move(fresh[order[j]]);
            keys[k] = freshKey;
        }
    }
    firstChange = std::min(firstChange, k);
    for (size_t x = firstChange; x < total; ++x) lines[x].id = qint64(x) + 1;
    return list;
}

// What the notes say moved: the families touched (whole, or the documents of `uids`) and the fresh lines
// of those documents. None when only a whole derivation will do.
struct BooksDelta {
    bool whole[FamilyCount] = {};
    bool touched[FamilyCount] = {};
    QSet<QString> uids[FamilyCount];
    BookLines fresh;
    std::vector<quint64> freshKeys;
    std::vector<size_t> order;  // the fresh lines in list order; one document's keep their posted order

    bool drops(Family f, const QString& refUid) const { return touched[f] && (whole[f] || uids[f].contains(refUid)); }
    bool empty() const {
        return std::none_of(std::begin(touched), std::end(touched), [](bool t) { return t; });
    }
};

std::unique_ptr<BooksDelta> deltaOf(Db& db, size_t lineCount, const ChartPrint& chart) {
    const Json accounts = Books::_accounts(db);  // a chart made whole here is noted like any write
    QSet<QString> kinds;
    qint64 notes = 0;
    db.each(QStringLiteral("SELECT kind, COUNT(*) FROM books_touched GROUP BY kind"), Json::array(),
            [&](const Db::Row& r) {
                kinds.insert(r.text(0));
                notes += qint64(r.number(1));
            });
    if (size_t(notes) > refreshLimit(lineCount)) return nullptr;
    if (kinds.contains(QStringLiteral("account"))) {
        // Every family posts against the accounts' ids by code: a changed or missing one moves lines
        // anywhere. A new account only moves the payments that name its code.
        const ChartPrint now = chartPrint(db);
        for (auto it = chart.constBegin(); it != chart.constEnd(); ++it)
            if (now.value(it.key()) != it.value()) return nullptr;
        const QString codes = QStringLiteral(
            "SELECT code FROM acc_accounts WHERE id IN (SELECT CAST(uid AS INTEGER) FROM books_touched WHERE "
            "kind = 'account')");
        for (const char* table : {"payments", "supplier_payments"})
            if (db.run(QStringLiteral("INSERT INTO books_touched(kind, uid) SELECT '%1', uid FROM %2 WHERE "
                                      "account_code IN (%3)")
                           .arg(QLatin1String(table == std::string_view("payments") ? "payment" : "sup_payment"),
                                QLatin1String(table), codes)) > 0)
                kinds.insert(QLatin1String(table == std::string_view("payments") ? "payment" : "sup_payment"));
    }
    for (const BooksWidening& w : kWidenings) {
        if (!kinds.contains(QLatin1String(w.from))) continue;
        const QString from =
            QStringLiteral("SELECT uid FROM books_touched WHERE kind = '%1'").arg(QLatin1String(w.from));
        const QString select = QString::fromLatin1(w.sql)
                                   .replace(QStringLiteral("%1"), from)
                                   .replace(QStringLiteral("%2"), QLatin1String(kPostingReasons));
        if (db.run(QStringLiteral("INSERT INTO books_touched(kind, uid) SELECT '%1', * FROM (%2)")
                       .arg(QLatin1String(w.to), select)) > 0)
            kinds.insert(QLatin1String(w.to));
    }

    auto delta = std::make_unique<BooksDelta>();
    BooksDelta& d = *delta;
    bool* whole = d.whole;
    bool* touched = d.touched;
    QSet<QString>* uids = d.uids;
    PostingWriter out(accounts);
    for (int f = 0; f < FamilyCount; ++f) {
        if (!kinds.contains(QLatin1String(kFamilyRef[f]))) continue;
        touched[f] = true;
        db.each(QStringLiteral("SELECT DISTINCT uid FROM books_touched WHERE kind = ?"), Json::array({kFamilyRef[f]}),
                [&](const Db::Row& r) { uids[f].insert(r.text(0)); });
    }
    if (kinds.contains(QStringLiteral("account"))) {
        whole[AccountOpenings] = touched[AccountOpenings] = true;
        whole[Vouchers] = touched[Vouchers] = true;
    }
    if (touched[Sales]) postSales(db, out, Rows::Touched);
    if (touched[Payments]) postCustomerPayments(db, out, Rows::Touched);
    if (touched[Purchases]) postPurchases(db, out, Rows::Touched);
    if (touched[SupplierPayments]) postSupplierPayments(db, out, Rows::Touched);
    if (touched[CustomerOpenings] || touched[SupplierOpenings]) postPartyOpenings(db, out, Rows::Touched);
    if (touched[Stock]) postStockMoves(db, out, Rows::Touched);
    if (whole[AccountOpenings]) postAccountOpenings(accounts, out);
    if (touched[Vouchers]) postVouchers(db, out, whole[Vouchers] ? Rows::All : Rows::Touched);
    std::tie(d.fresh, d.freshKeys) = out.take();

    // The fresh lines in list order; the lines of one document keep the order they were posted in.
    d.order.resize(d.fresh.size());
    for (size_t i = 0; i < d.order.size(); ++i) d.order[i] = i;
    std::stable_sort(d.order.begin(), d.order.end(),
                     [&](size_t a, size_t b) { return d.freshKeys[a] < d.freshKeys[b]; });

    return delta;
}

// The list `list` with the delta put in; `own`: no one else reads the list, its lines are moved.
std::shared_ptr<BooksBuilt> applyInMemory(const std::shared_ptr<BooksBuilt>& list, bool own, BooksDelta& d) {
    BooksBuilt& base = *list;
    BookLines& fresh = d.fresh;
    const std::vector<quint64>& freshKeys = d.freshKeys;
    const std::vector<size_t>& order = d.order;
    auto dropped = [&](size_t i) { return d.drops(familyOfKey(base.keys[i]), base.lines[i].refUid); };
    if (own) return placeInto(list, dropped, fresh, freshKeys, order);

    // A list someone still reads stays as it is: the new one is a copy.
    auto next = std::make_shared<BooksBuilt>();
    next->lines.reserve(base.lines.size() + fresh.size());
    next->keys.reserve(base.lines.size() + fresh.size());
    size_t j = 0;
    auto putFresh = [&](quint64 upTo) {
        for (; j < order.size() && freshKeys[order[j]] < upTo; ++j) {
            next->lines.push_back(std::move(fresh[order[j]]));
            next->keys.push_back(freshKeys[order[j]]);
        }
    };
    for (size_t i = 0; i < base.lines.size(); ++i) {
        if (dropped(i)) continue;
        putFresh(base.keys[i]);
        next->lines.push_back(base.lines[i]);
        next->keys.push_back(base.keys[i]);
    }
    putFresh(~quint64(0));
    qint64 n = 0;
    for (BookLine& l : next->lines) l.id = ++n;
    return next;
}

std::shared_ptr<BooksBuilt> refresh(Db& db, const std::shared_ptr<BooksBuilt>& list, bool own,
                                    const ChartPrint& chart) {
    const auto delta = deltaOf(db, list->lines.size(), chart);
    return delta ? applyInMemory(list, own, *delta) : nullptr;
}

std::shared_ptr<const BookLines> linesOf(const std::shared_ptr<BooksBuilt>& built) {
    return std::shared_ptr<const BookLines>(built, &built->lines);
}

// ---------------------------------------------------------------- the books kept in the file
//
// A file that keeps its books holds every line (book_lines, placed by family and position within it),
// each account's sums per day in cents (book_sums) and a stamp (book_kept) saying what they agree
// with. The file's own triggers note every writer's changes, so a later session brings the kept lines
// up to date from the notes as a session brings its list. A stamp that does not match (other rules, a
// half-written or edited table) derives every line again. A session reads the statements from the
// sums and a ledger from its account's lines; the whole list is read only when a read needs it.

// Raised whenever the derivation's rules change: lines kept under other rules are derived again.
constexpr int kKeptRules = 1;

qint64 centsOf(double amount) { return std::llround(amount * 100); }

// A statement run once per line: the kept lines are written without a parameter list per row.
class KeptStatement {
public:
    KeptStatement(Db& db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail();
    }
    ~KeptStatement() { sqlite3_finalize(m_stmt); }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    KeptStatement& bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    KeptStatement& bind(int i, double v) {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    // The text must outlive run().
    KeptStatement& bind(int i, const QString& v) {
        sqlite3_bind_text16(m_stmt, i, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
        return *this;
    }
    void run() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE) fail();
    }

private:
    [[noreturn]] void fail() { throw DbError(sqlite3_errmsg(m_db.handle()), sqlite3_errcode(m_db.handle())); }
    Db& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class KeptLineWriter {
public:
    explicit KeptLineWriter(Db& db, const QString& today)
        : m_today(today),
          m_insert(db,
                   "INSERT INTO book_lines(account_id, fam, pos, place, debit, amount, day, at, ref_type, ref_uid, "
                   "description, today) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)") {}
    void put(Family f, qint64 pos, quint64 key, const BookLine& l) {
        m_insert.bind(1, l.accountId)
            .bind(2, qint64(f))
            .bind(3, pos)
            .bind(4, qint64(key & ((quint64(1) << 56) - 1)))
            .bind(5, qint64(l.isDebit ? 1 : 0))
            .bind(6, l.amount)
            .bind(7, l.date)
            .bind(8, l.at)
            .bind(9, l.refType)
            .bind(10, l.refUid)
            .bind(11, l.description)
            .bind(12, qint64(l.date == m_today ? 1 : 0));
        m_insert.run();
    }

private:
    const QString m_today;
    KeptStatement m_insert;
};

// Per account and day: cents and lines to add (negative: to take away).
using KeptSums = std::map<std::pair<qint64, QString>, std::pair<qint64, qint64>>;

void addSum(KeptSums& sums, const BookLine& l, int sign) {
    auto& s = sums[{l.accountId, l.date}];
    s.first += sign * (l.isDebit ? centsOf(l.amount) : -centsOf(l.amount));
    s.second += sign;
}

void writeSums(Db& db, const KeptSums& sums) {
    KeptStatement up(db,
                     "INSERT INTO book_sums(account_id, day, cents, lines) VALUES (?1, ?2, ?3, ?4) ON "
                     "CONFLICT(account_id, day) DO UPDATE SET cents = cents + excluded.cents, lines = lines + "
                     "excluded.lines");
    bool less = false;
    for (const auto& [at, s] : sums) {
        if (s.first == 0 && s.second == 0) continue;
        less = less || s.second < 0;
        up.bind(1, at.first).bind(2, at.second).bind(3, s.first).bind(4, s.second).run();
    }
    if (less) db.exec(QStringLiteral("DELETE FROM book_sums WHERE lines = 0"));
}

// What the stamp says and what the kept tables hold.
struct KeptStamp {
    qint64 rules = -1;
    QString day;
    qint64 lines = -1;
    qint64 cents = 0;
    ChartPrint chart;
};

struct KeptCounts {
    qint64 family[FamilyCount] = {};  // lines per family: positions run 1..n without a gap
    qint64 lines = 0;
    qint64 sumLines = 0;
    qint64 cents = 0;
};

KeptCounts keptCounts(Db& db) {
    KeptCounts k;
    for (int f = 0; f < FamilyCount; ++f) {
        k.family[f] = asInt(
            db.scalar(QStringLiteral("SELECT IFNULL(MAX(pos), 0) FROM book_lines WHERE fam = ?"), Json::array({f})));
        k.lines += k.family[f];
    }
    db.each(QStringLiteral("SELECT IFNULL(SUM(lines), 0), IFNULL(SUM(cents), 0) FROM book_sums"), Json::array(),
            [&](const Db::Row& r) {
                k.sumLines = asInt(r.value(0));
                k.cents = asInt(r.value(1));
            });
    return k;
}

std::optional<KeptStamp> readStamp(Db& db) {
    QString stamp;
    QString chart;
    db.each(QStringLiteral("SELECT name, value FROM book_kept WHERE name IN ('stamp', 'chart')"), Json::array(),
            [&](const Db::Row& r) { (r.text(0) == QLatin1String("stamp") ? stamp : chart) = r.text(1); });
    const QStringList parts = stamp.split(QLatin1Char(';'));
    if (parts.size() != 4) return std::nullopt;
    KeptStamp s;
    bool ok[3] = {};
    s.rules = parts[0].toLongLong(&ok[0]);
    s.day = parts[1];
    s.lines = parts[2].toLongLong(&ok[1]);
    s.cents = parts[3].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    for (const QString& a : chart.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq < 1) return std::nullopt;
        s.chart.insert(a.left(eq).toLongLong(), a.mid(eq + 1));
    }
    return s;
}

void writeStamp(Db& db, const QString& today, const KeptCounts& k, const ChartPrint& chart) {
    QList<qint64> ids = chart.keys();
    std::sort(ids.begin(), ids.end());
    QStringList accounts;
    for (qint64 id : ids) accounts << QString::number(id) + QLatin1Char('=') + chart.value(id);
    db.run(QStringLiteral("INSERT OR REPLACE INTO book_kept(name, value) VALUES ('stamp', ?), ('chart', ?)"),
           Json::array({QStringLiteral("%1;%2;%3;%4").arg(kKeptRules).arg(today).arg(k.lines).arg(k.cents),
                        accounts.join(QLatin1Char(';'))}));
}

// The stamp agrees with the tables and was written under these rules.
bool stampHolds(const std::optional<KeptStamp>& s, const KeptCounts& k) {
    return s && s->rules == kKeptRules && s->lines == k.lines && k.sumLines == k.lines && s->cents == k.cents;
}

// Texts that repeat from row to row (days, reference types) are read once and shared.
class SharedText {
public:
    const QString& of(std::string_view bytes) {
        if (!m_set || bytes != m_bytes) {
            m_bytes.assign(bytes);
            m_text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            m_set = true;
        }
        return m_text;
    }

private:
    std::string m_bytes;
    QString m_text;
    bool m_set = false;
};

QString textAt(const Db::Row& r, int c) {
    const auto b = r.textBytes(c);
    return b ? QString::fromUtf8(b->data(), qsizetype(b->size())) : QString();
}

// One kept row as a line, unnumbered; its columns from `first` on: debit, amount, day, at, ref_type,
// ref_uid, description.
void readLine(const Db::Row& r, int first, BookLine& l, SharedText& day, SharedText& type) {
    l.isDebit = r.number(first) != 0;
    l.amount = r.number(first + 1);
    l.date = day.of(r.textBytes(first + 2).value_or(std::string_view()));
    l.at = textAt(r, first + 3);
    l.refType = type.of(r.textBytes(first + 4).value_or(std::string_view()));
    l.refUid = textAt(r, first + 5);
    l.description = textAt(r, first + 6);
}

struct KeptRow {
    qint64 pos = 0;
    quint64 key = 0;
    bool today = false;
    BookLine line;
};

// A family's kept rows in list order: those of `where` (an extra condition on the row).
std::vector<KeptRow> keptRows(Db& db, Family f, const QString& where, const Json& args) {
    std::vector<KeptRow> out;
    SharedText day, type;
    Json params = Json::array({int(f)});
    for (const Json& a : args) params.push_back(a);
    db.each(QStringLiteral("SELECT pos, place, today, account_id, debit, amount, day, at, ref_type, ref_uid, "
                           "description FROM book_lines WHERE fam = ?") +
                where + QStringLiteral(" ORDER BY pos"),
            params, [&](const Db::Row& r) {
                KeptRow& k = out.emplace_back();
                k.pos = qint64(r.number(0));
                k.key = placeKey(f, qint64(r.number(1)));
                k.today = r.number(2) != 0;
                k.line.accountId = qint64(r.number(3));
                readLine(r, 4, k.line, day, type);
            });
    return out;
}

// The whole list from the kept lines, numbered.
std::shared_ptr<BooksBuilt> loadKept(Db& db) {
    struct Read {
        quint64 order;  // family, then position
        quint64 key;
        BookLine line;
    };
    std::vector<Read> rows;
    rows.reserve(size_t(keptCounts(db).lines));
    SharedText day, type;
    db.each(QStringLiteral("SELECT fam, pos, place, account_id, debit, amount, day, at, ref_type, ref_uid, "
                           "description FROM book_lines"),
            Json::array(), [&](const Db::Row& r) {
                Read& x = rows.emplace_back();
                const Family f = Family(int(r.number(0)));
                x.order = (quint64(f) << 56) | quint64(r.number(1));
                x.key = placeKey(f, qint64(r.number(2)));
                x.line.accountId = qint64(r.number(3));
                readLine(r, 4, x.line, day, type);
            });
    std::sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) { return a.order < b.order; });
    auto b = std::make_shared<BooksBuilt>();
    b->lines.reserve(rows.size());
    b->keys.reserve(rows.size());
    for (Read& x : rows) {
        x.line.id = qint64(b->lines.size()) + 1;
        b->lines.push_back(std::move(x.line));
        b->keys.push_back(x.key);
    }
    return b;
}

// One account's kept lines with their numbers in the whole list, in no particular order.
std::shared_ptr<const BookLines> keptAccountLines(Db& db, qint64 account) {
    const KeptCounts k = keptCounts(db);
    qint64 offset[FamilyCount] = {};
    for (int f = 1; f < FamilyCount; ++f) offset[f] = offset[f - 1] + k.family[f - 1];
    auto out = std::make_shared<BookLines>();
    SharedText day, type;
    db.each(QStringLiteral("SELECT fam, pos, debit, amount, day, at, ref_type, ref_uid, description FROM book_lines "
                           "WHERE account_id = ?"),
            Json::array({account}), [&](const Db::Row& r) {
                BookLine& l = out->emplace_back();
                const int f = std::clamp(int(r.number(0)), 0, FamilyCount - 1);
                l.id = offset[f] + qint64(r.number(1));
                l.accountId = account;
                readLine(r, 2, l, day, type);
            });
    return out;
}

QHash<qint64, Books::Net> keptNets(Db& db, const std::optional<QString>& from, const std::optional<QString>& to) {
    QString sql = QStringLiteral("SELECT account_id, SUM(cents), SUM(lines) FROM book_sums WHERE 1");
    Json args = Json::array();
    if (from) {
        sql += QStringLiteral(" AND day >= ?");
        args.push_back(*from);
    }
    if (to) {
        sql += QStringLiteral(" AND day <= ?");
        args.push_back(*to);
    }
    QHash<qint64, Books::Net> nets;
    db.each(sql + QStringLiteral(" GROUP BY account_id"), args, [&](const Db::Row& r) {
        const qint64 cents = asInt(r.value(1));
        nets.insert(asInt(r.value(0)), {double(cents) / 100, asInt(r.value(2))});
    });
    return nets;
}

// Every kept line replaced by the list `b`.
void keepAll(Db& db, const BooksBuilt& b, const QString& today) {
    db.exec(QStringLiteral("DELETE FROM book_lines"));
    db.exec(QStringLiteral("DELETE FROM book_sums"));
    KeptLineWriter out(db, today);
    qint64 pos[FamilyCount] = {};
    KeptSums sums;
    for (size_t i = 0; i < b.lines.size(); ++i) {
        const Family f = familyOfKey(b.keys[i]);
        out.put(f, ++pos[f], b.keys[i], b.lines[i]);
        addSum(sums, b.lines[i], 1);
    }
    writeSums(db, sums);
}

// The kept lines with the delta put in. A family's documents that keep their count of lines keep
// their places, and new ones after the last take the next; anything else moves the family's lines
// from the first change on.
void applyKept(Db& db, const BooksDelta& d, const QString& today) {
    KeptSums sums;
    KeptLineWriter out(db, today);
    for (int fi = 0; fi < FamilyCount; ++fi) {
        if (!d.touched[fi]) continue;
        const Family f = Family(fi);
        std::vector<size_t> fresh;
        for (size_t i : d.order)
            if (familyOfKey(d.freshKeys[i]) == f) fresh.push_back(i);
        const QString touched =
            d.whole[f] ? QString()
                       : QStringLiteral(" AND ref_uid IN (SELECT uid FROM books_touched WHERE kind = '%1')")
                             .arg(QLatin1String(kFamilyRef[f]));
        const std::vector<KeptRow> gone = keptRows(db, f, touched, Json::array());
        for (const KeptRow& r : gone) addSum(sums, r.line, -1);
        for (size_t i : fresh) addSum(sums, d.fresh[i], 1);

        const qint64 last = asInt(
            db.scalar(QStringLiteral("SELECT IFNULL(MAX(pos), 0) FROM book_lines WHERE fam = ?"), Json::array({fi})));
        const quint64 lastKey =
            last > 0
                ? placeKey(f, asInt(db.scalar(QStringLiteral("SELECT place FROM book_lines WHERE fam = ? AND pos = ?"),
                                              Json::array({fi, last}))))
                : 0;
        std::map<quint64, std::pair<qint64, qint64>> before;  // document -> first position, lines
        for (const KeptRow& r : gone) ++before.try_emplace(r.key, r.pos, 0).first->second.second;
        struct Doc {
            quint64 key;
            size_t first;
            qint64 count;
        };
        std::vector<Doc> docs;
        for (size_t k = 0; k < fresh.size(); ++k) {
            const quint64 key = d.freshKeys[fresh[k]];
            if (docs.empty() || docs.back().key != key) docs.push_back({key, k, 0});
            ++docs.back().count;
        }
        bool inPlace = !d.whole[f];
        size_t matched = 0;
        for (const Doc& doc : docs) {
            const auto it = before.find(doc.key);
            if (it != before.end())
                inPlace = inPlace && it->second.second == doc.count && ++matched > 0;
            else
                inPlace = inPlace && (last == 0 || doc.key > lastKey);
        }
        inPlace = inPlace && matched == before.size();

        if (inPlace) {
            if (!gone.empty())
                db.run(QStringLiteral("DELETE FROM book_lines WHERE fam = ?") + touched, Json::array({fi}));
            qint64 next = last + 1;
            for (const Doc& doc : docs) {
                const auto it = before.find(doc.key);
                qint64 pos = it != before.end() ? it->second.first : next;
                if (it == before.end()) next += doc.count;
                for (qint64 k = 0; k < doc.count; ++k) {
                    const size_t i = fresh[doc.first + size_t(k)];
                    out.put(f, pos++, d.freshKeys[i], d.fresh[i]);
                }
            }
            continue;
        }

        // From the first place that changes, the family's lines are written again in order.
        qint64 from = d.whole[f] ? 1 : last + 1;
        for (const KeptRow& r : gone) from = std::min(from, r.pos);
        for (const Doc& doc : docs) {
            if (before.count(doc.key) || (last > 0 && doc.key > lastKey)) continue;
            const Json p = db.scalar(QStringLiteral("SELECT MIN(pos) FROM book_lines WHERE fam = ? AND place > ?"),
                                     Json::array({fi, qint64(doc.key & ((quint64(1) << 56) - 1))}));
            if (!p.is_null()) from = std::min(from, asInt(p));
        }
        const std::vector<KeptRow> tail = keptRows(db, f, QStringLiteral(" AND pos >= ?"), Json::array({from}));
        db.run(QStringLiteral("DELETE FROM book_lines WHERE fam = ? AND pos >= ?"), Json::array({fi, from}));
        qint64 pos = from;
        size_t k = 0;
        for (const KeptRow& r : tail) {
            if (d.drops(f, r.line.refUid)) continue;
            for (; k < fresh.size() && d.freshKeys[fresh[k]] < r.key; ++k)
                out.put(f, pos++, d.freshKeys[fresh[k]], d.fresh[fresh[k]]);
            out.put(f, pos++, r.key, r.line);
        }
        for (; k < fresh.size(); ++k) out.put(f, pos++, d.freshKeys[fresh[k]], d.fresh[fresh[k]]);
    }
    writeSums(db, sums);
}

// The kept books and the held list brought up to date. Not ok when the file keeps no books (or keeping
// them failed): the caller then reads the list as a file without kept books does. Outside a transaction.
struct KeptView {
    bool ok = false;
    std::shared_ptr<BooksBuilt> built;  // the whole list when one is held
};

KeptView keptView(Db& db) {
    if (db.inTransaction()) return {};
    const qint64 bus = Repo::changeCounter();
    const qint64 rev = Books::revision();
    {
        QMutexLocker lock(&booksCacheMutex());
        const BooksLineCache& c = booksCache();
        if (c.kept && c.bus == bus && c.rev == rev) return {true, c.built};
        if (c.built && c.bus == bus && c.rev == rev) return {};
    }
    if (!keepsBooks(db)) return {};
    BooksLineCache was;
    {
        QMutexLocker lock(&booksCacheMutex());
        was = std::move(booksCache());
        booksCache() = BooksLineCache{};
    }
    const QString today = Repo::todayKey();
    // A held list whose connection saw another commit, a schema change or a new day is derived again,
    // as a list of a file without kept books is; without one the notes bring the kept lines up to date.
    bool whole = false;
    std::shared_ptr<BooksBuilt> held;
    if (was.kept && was.built) {
        if (triggersPresent(db, "main") == kTriggers && stampOf(db) == was.stamp)
            held = std::move(was.built);
        else
            whole = true;
    }
    was = BooksLineCache{};

    // Most reads find nothing to do and write nothing.
    const bool triggers = triggersPresent(db, "main") == kTriggers;
    const auto stamp = readStamp(db);
    const KeptCounts counts = keptCounts(db);
    const bool notes = !db.queryOne(QStringLiteral("SELECT 1 FROM books_touched LIMIT 1")).is_null();
    const bool current = triggers && !whole && stampHolds(stamp, counts) && stamp->day == today && !notes;
    ChartPrint chart = current ? stamp->chart : ChartPrint();
    if (!current) {
        try {
            db.transaction([&] {
                if (triggersPresent(db, "main") != kTriggers) {
                    // Changes made while they were missing went unnoted.
                    for (const QString& sql : trackingStatements(true)) db.exec(sql);
                    whole = true;
                }
                const auto now = readStamp(db);
                const KeptCounts k = keptCounts(db);
                whole = whole || !stampHolds(now, k);
                if (!whole && now->day != today)
                    // Lines of undated rows count on the day they were derived.
                    db.run(QStringLiteral(
                        "INSERT INTO books_touched(kind, uid) SELECT DISTINCT CASE ref_type WHEN 'acct_opening' "
                        "THEN 'account' ELSE ref_type END, ref_uid FROM book_lines WHERE today = 1"));
                std::unique_ptr<BooksDelta> delta = whole ? nullptr : deltaOf(db, size_t(k.lines), now->chart);
                if (!delta) {
                    auto built = std::make_shared<BooksBuilt>(deriveAll(db));
                    ++s_fullBuilds;
                    keepAll(db, *built, today);
                    held = std::move(built);
                } else if (!delta->empty()) {
                    applyKept(db, *delta, today);
                    if (held) held = applyInMemory(held, held.use_count() == 1, *delta);
                }
                db.run(QStringLiteral("DELETE FROM books_touched"));
                chart = chartPrint(db);
                writeStamp(db, today, keptCounts(db), chart);
            });
        } catch (const std::exception&) {
            // The kept books and the notes stay as they were for a later read; this one derives in memory.
            return {};
        }
    }
    ++s_builds;
    QMutexLocker lock(&booksCacheMutex());
    booksCache() = BooksLineCache{held, bus, rev, true, stampOf(db), chart, true};
    return {true, held};
}

}  // namespace

BookLines Books::_build(Db& db) {
    ++s_builds;
    ++s_fullBuilds;
    return deriveAll(db).lines;
}

void Books::resetCache() {
    QMutexLocker lock(&booksCacheMutex());
    booksCache() = BooksLineCache{};
}

std::shared_ptr<const BookLines> Books::lines(Db& db) {
    const qint64 bus = Repo::changeCounter();
    const qint64 rev = revision();
    if (db.inTransaction()) {
        // Inside an open write the rows may still roll back: such a view is used once and never kept,
        // and the notes stay for the list that is kept.
        std::shared_ptr<BooksBuilt> base;
        BooksStamp was;
        ChartPrint chart;
        bool kept = false;
        {
            QMutexLocker lock(&booksCacheMutex());
            const BooksLineCache& c = booksCache();
            if (c.tracked) {
                base = c.built;
                was = c.stamp;
                chart = c.chart;
                kept = c.kept;
            }
        }
        // The kept lines are as the last read left them; the notes since are this write's and earlier ones.
        if (!base && kept && stampOf(db) == was) base = loadKept(db);
        if (base && tracked(db) && stampOf(db) == was)
            if (auto now = refresh(db, base, false, chart)) {
                ++s_builds;
                return linesOf(now);
            }
        return std::make_shared<const BookLines>(_build(db));
    }

    if (const KeptView kept = keptView(db); kept.ok) {
        if (kept.built) return linesOf(kept.built);
        auto loaded = loadKept(db);
        QMutexLocker lock(&booksCacheMutex());
        BooksLineCache& c = booksCache();
        if (c.kept && c.bus == bus && c.rev == rev && !c.built) c.built = loaded;
        return linesOf(loaded);
    }

    std::shared_ptr<BooksBuilt> current;
    BooksLineCache was;
    {
        QMutexLocker lock(&booksCacheMutex());
        BooksLineCache& c = booksCache();
        if (c.built && c.bus == bus && c.rev == rev) return linesOf(c.built);
        // The list is taken out while it is brought up to date, so that its lines can be moved.
        was = std::move(c);
        c = BooksLineCache{};
    }
    current = std::move(was.built);
    std::shared_ptr<BooksBuilt> next;
    BooksStamp stamp;
    ChartPrint chart;
    bool tracking = false;
    // Should anything below fail, the cache stays empty and the next read derives everything again.
    if (current && was.tracked && tracked(db) && stampOf(db) == was.stamp) {
        const bool own = current.use_count() == 1;
        next = refresh(db, current, own, was.chart);
        tracking = next != nullptr;
    }
    // A stale list is let go before a new one is derived, so that a large shop never holds two.
    current.reset();
    if (!next) {
        tracking = track(db);
        next = std::make_shared<BooksBuilt>(deriveAll(db));
        ++s_fullBuilds;
    }
    ++s_builds;
    if (tracking) {
        // The notes are all in the list now, the derivation's own writes (frozen costs, the chart) too.
        db.run(QStringLiteral("DELETE FROM books_touched"));
        stamp = stampOf(db);
        chart = chartPrint(db);
    }
    QMutexLocker lock(&booksCacheMutex());
    booksCache() = BooksLineCache{next, bus, rev, tracking, stamp, chart};
    return linesOf(next);
}

std::shared_ptr<const BookLines> Books::_linesFor(Db& db, qint64 accountId) {
    if (const KeptView kept = keptView(db); kept.ok && !kept.built) return keptAccountLines(db, accountId);
    return lines(db);
}

QHash<qint64, Books::Net> Books::_nets(Db& db, const std::optional<QString>& from, const std::optional<QString>& to) {
    // Without a held list the kept sums answer; their whole cents round as the lines' sum does.
    if (const KeptView kept = keptView(db); kept.ok && !kept.built) return keptNets(db, from, to);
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

QStringList Books::keptSchema() {
    QStringList out{
        QStringLiteral("CREATE TABLE IF NOT EXISTS book_lines(account_id INTEGER NOT NULL, fam INTEGER NOT NULL, pos "
                       "INTEGER NOT NULL, place INTEGER NOT NULL, debit INTEGER NOT NULL, amount REAL NOT NULL, day "
                       "TEXT NOT NULL, at TEXT NOT NULL, ref_type TEXT NOT NULL, ref_uid TEXT NOT NULL, description "
                       "TEXT NOT NULL, today INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(account_id, fam, pos)) WITHOUT "
                       "ROWID"),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ix_book_lines_place ON book_lines(fam, pos)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_book_lines_doc ON book_lines(fam, ref_uid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_book_lines_today ON book_lines(fam) WHERE today = 1"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS book_sums(account_id INTEGER NOT NULL, day TEXT NOT NULL, cents "
                       "INTEGER NOT NULL, lines INTEGER NOT NULL, PRIMARY KEY(account_id, day)) WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS book_kept(name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
    };
    return out + trackingStatements(true);
}

}  // namespace kasro
