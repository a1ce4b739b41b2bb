#include "data/books.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringBuilder>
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

void Books::resetCache() {
    QMutexLocker lock(&cacheMutex());
    cache() = LineCache{};
}

std::shared_ptr<const BookLines> Books::lines(Db& db) {
    const qint64 bus = Repo::changeCounter();
    const qint64 rev = revision();
    // Inside an open write the rows may still roll back: such a view is used once and never cached.
    if (db.inTransaction()) return std::make_shared<const BookLines>(_build(db));
    std::shared_ptr<const BookLines> stale;
    {
        QMutexLocker lock(&cacheMutex());
        LineCache& c = cache();
        if (c.list && c.bus == bus && c.rev == rev) return c.list;
        // A stale list is let go before the new one is built, so that a large shop never holds two.
        stale = std::move(c.list);
    }
    stale.reset();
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
    if (needed > balance + 0.005)
        throw Repo::_bad(QStringLiteral("Not enough money in ") + textOf((*found)["name"]) + QStringLiteral(": ") +
                         Fmt::number(balance) + QStringLiteral(" is there, this needs ") + Fmt::number(needed) +
                         QStringLiteral(". Add money to it or move money into it first."));
}

// ---------------------------------------------------------------- derivation

namespace {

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
    void reserve(size_t postings) { m_lines.reserve(2 * postings); }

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
    }

    // The built list, numbered 1..n in list order.
    BookLines numbered() {
        qint64 n = 0;
        for (BookLine& l : m_lines) l.id = ++n;
        // A generous estimate is given back; a close one is kept rather than moving every line.
        if (m_lines.capacity() > m_lines.size() + m_lines.size() / 4 + 64) m_lines.shrink_to_fit();
        return std::move(m_lines);
    }

private:
    QHash<QString, qint64> m_idByCode;
    QHash<qint64, Json> m_byId;
    BookLines m_lines;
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
void postSales(Db& db, PostingWriter& out) {
    const auto receivable = out.code(QStringLiteral("1003"));
    const auto stock = out.code(QStringLiteral("1004"));
    const auto tax = out.code(QStringLiteral("2002"));
    const auto sales = out.code(QStringLiteral("3001"));
    const auto cost = out.code(QStringLiteral("4001"));
    const auto discounts = out.code(QStringLiteral("4005"));
    enum { Uid, Date, No, Subtotal, Discount, Tax, CustomerName, PartyName, Cogs };
    const QString ref = QStringLiteral("sale");
    db.each(QStringLiteral(
                "SELECT s.uid, s.date, s.no, s.subtotal, s.discount, s.tax, s.customer_name, c.name AS party_name, "
                "(SELECT IFNULL(SUM(si.qty * si.cost), 0) FROM sale_items si WHERE si.sale_uid = s.uid AND "
                "(IFNULL(si.batch_uid, '') <> '' OR IFNULL((SELECT m.item_kind FROM medicines m WHERE m.uid = "
                "si.medicine_uid), '') <> 'made')) AS cogs "
                "FROM sales s LEFT JOIN customers c ON c.uid = s.customer_uid"),
            Json::array(), [&](const Db::Row& s) {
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

void postCustomerPayments(Db& db, PostingWriter& out) {
    const auto receivable = out.code(QStringLiteral("1003"));
    enum { Uid, Date, No, Amount, Method, AccountCode, CustomerName, SaleFound, SaleNo };
    const QString ref = QStringLiteral("payment");
    db.each(QStringLiteral("SELECT p.uid, p.date, p.no, p.amount, p.method, p.account_code, c.name AS customer_name, "
                           "s.uid AS sale_found, s.no AS sale_no "
                           "FROM payments p LEFT JOIN customers c ON c.uid = p.customer_uid "
                           "LEFT JOIN sales s ON s.uid = p.sale_uid AND IFNULL(p.sale_uid, '') <> ''"),
            Json::array(), [&](const Db::Row& p) {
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
void postPurchases(Db& db, PostingWriter& out) {
    const auto stock = out.code(QStringLiteral("1004"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto cost = out.code(QStringLiteral("4001"));
    enum { Uid, Date, No, Total, InvoiceNo, SupplierName, ItemCount, ItemsValue };
    const QString ref = QStringLiteral("purchase");
    db.each(
        QStringLiteral("SELECT p.uid, p.date, p.no, p.total, p.invoice_no, sp.name AS supplier_name, "
                       "(SELECT COUNT(*) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS item_count, "
                       "(SELECT IFNULL(SUM(i.qty * i.cost), 0) FROM purchase_items i WHERE i.purchase_uid = p.uid) AS "
                       "items_value "
                       "FROM purchases p LEFT JOIN suppliers sp ON sp.uid = p.supplier_uid"),
        Json::array(), [&](const Db::Row& p) {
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

void postSupplierPayments(Db& db, PostingWriter& out) {
    const auto payable = out.code(QStringLiteral("2001"));
    enum { Uid, Date, Amount, Method, AccountCode, SupplierName, PurchaseFound, PurchaseNo };
    const QString ref = QStringLiteral("sup_payment");
    db.each(QStringLiteral("SELECT sp.uid, sp.date, sp.amount, sp.method, sp.account_code, s.name AS supplier_name, "
                           "p.uid AS purchase_found, p.no AS purchase_no "
                           "FROM supplier_payments sp LEFT JOIN suppliers s ON s.uid = sp.supplier_uid "
                           "LEFT JOIN purchases p ON p.uid = sp.purchase_uid AND IFNULL(sp.purchase_uid, '') <> ''"),
            Json::array(), [&](const Db::Row& p) {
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
void postPartyOpenings(Db& db, PostingWriter& out) {
    const auto receivable = out.code(QStringLiteral("1003"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto openingEquity = out.code(QStringLiteral("9001"));
    enum { Uid, Name, OpeningBalance, CreatedAt };
    const QString customers = QStringLiteral("cust_opening");
    db.each(QStringLiteral("SELECT uid, name, opening_balance, created_at FROM customers WHERE opening_balance <> 0"),
            Json::array(), [&](const Db::Row& c) {
                const QString created = c.text(CreatedAt);
                out.pair(out.dayOf(created), receivable, openingEquity, c.number(OpeningBalance),
                         QStringLiteral("Opening udhaar") + dot() + c.text(Name), customers, c.text(Uid),
                         Books::_atOfText(created));
            });
    const QString suppliers = QStringLiteral("sup_opening");
    db.each(QStringLiteral("SELECT uid, name, opening_balance, created_at FROM suppliers WHERE opening_balance <> 0"),
            Json::array(), [&](const Db::Row& s) {
                const QString created = s.text(CreatedAt);
                out.pair(out.dayOf(created), openingEquity, payable, s.number(OpeningBalance),
                         QStringLiteral("Opening balance owed") + dot() + s.text(Name), suppliers, s.text(Uid),
                         Books::_atOfText(created));
            });
}

// Stock moves, valued at the unit cost frozen when they were made: a later change of the batch's
// cost must not move old lines. Moves that predate the frozen costs get their batch's cost now.
void postStockMoves(Db& db, PostingWriter& out) {
    const auto stock = out.code(QStringLiteral("1004"));
    const auto payable = out.code(QStringLiteral("2001"));
    const auto losses = out.code(QStringLiteral("4006"));
    const auto rawUsed = out.code(QStringLiteral("4007"));
    const auto openingEquity = out.code(QStringLiteral("9001"));
    db.run(QStringLiteral("INSERT OR IGNORE INTO move_costs (uid, unit_cost) SELECT sm.uid, b.cost FROM stock_moves sm "
                          "JOIN batches b ON b.uid = sm.batch_uid WHERE sm.reason IN %1")
               .arg(QLatin1String(kPostingReasons)));
    enum { Uid, Date, Reason, QtyDelta, UnitCost, BatchNo, SupplierUid, ProductName, SupplierName };
    const QString ref = QStringLiteral("stock");
    db.each(QStringLiteral(
                "SELECT sm.uid, sm.date, sm.reason, sm.qty_delta, COALESCE(mc.unit_cost, b.cost, 0) AS unit_cost, "
                "b.batch_no, b.supplier_uid, m.name AS product_name, s.name AS supplier_name "
                "FROM stock_moves sm LEFT JOIN move_costs mc ON mc.uid = sm.uid LEFT JOIN batches b ON b.uid = "
                "sm.batch_uid LEFT JOIN medicines m ON m.uid = sm.medicine_uid LEFT JOIN suppliers s ON s.uid = "
                "b.supplier_uid WHERE sm.reason IN %1")
                .arg(QLatin1String(kPostingReasons)),
            Json::array(), [&](const Db::Row& m) {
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
    for (const Json& a : accounts) {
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
void postVouchers(Db& db, PostingWriter& out) {
    enum { Id, Kind, No, Date, DebitId, CreditId, Amount, Note, Party, CreatedAt };
    const QString ref = QStringLiteral("voucher");
    db.each(QStringLiteral("SELECT id, kind, no, date, debit_account_id, credit_account_id, amount, note, party, "
                           "created_at FROM acc_vouchers WHERE deleted = 0 ORDER BY id"),
            Json::array(), [&](const Db::Row& v) {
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

}  // namespace

BookLines Books::_build(Db& db) {
    ++s_builds;
    const Json accounts = _accounts(db);
    PostingWriter out(accounts);
    out.reserve(expectedPostings(db));
    postSales(db, out);
    postCustomerPayments(db, out);
    postPurchases(db, out);
    postSupplierPayments(db, out);
    postPartyOpenings(db, out);
    postStockMoves(db, out);
    postAccountOpenings(accounts, out);
    postVouchers(db, out);
    return out.numbered();
}

}  // namespace kasro
