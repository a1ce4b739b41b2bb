/*
 * Works out what is still owed on each sale or purchase by laying the party's current balance over
 * its open documents, newest first, so that payments read as settling the oldest documents.
 * _fifoDues is the one walk. It first gives every document asked about its own open amount. It
 * then reads the balances of the parties that owe, in groups kept under SQLite's limit on bound
 * values, and streams those parties' open documents newest first, overwriting the due of each
 * listed document. _rowDues feeds it from a page's rows and _openDue from a list's WHERE clause.
 * _listFigures keeps a list's count, sums and due through db.kept, and for sales it may take the
 * due from the trigger-kept sums through _keptSaleDue instead of walking.
 */
#include "data/repo_dues.h"

#include <sqlite3.h>

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/app_db.h"
#include "data/db.h"

namespace kasro {

namespace {

// What one kind of document is made of: its table, its party table and column, and the party's
// balance as SQL over the party row p.
struct DueKind {
    QString documents;
    QString partyColumn;
    // A SELECT with one %1 slot for the IN placeholders; each row it gives is a party uid and that
    // party's balance.
    QString balance;
};

// Any kind but "purchase" gets the sale shape, and both shapes are built once as static locals.
const DueKind& dueKind(const QString& kind) {
    static const DueKind sale{
        QStringLiteral("sales"), QStringLiteral("customer_uid"),
        QStringLiteral("SELECT p.uid AS party, IFNULL(p.opening_balance, 0) "
                       "+ IFNULL((SELECT SUM(d.total) FROM sales d WHERE d.customer_uid = p.uid), 0) "
                       "- IFNULL((SELECT SUM(r.amount) FROM payments r WHERE r.customer_uid = p.uid), 0) AS balance "
                       "FROM customers p WHERE p.uid IN (%1)")};
    // The supplier balance comes from _supplierBalanceSql with alias p, so purchase dues count
    // stock returns exactly as the supplier pages do.
    static const DueKind purchase{QStringLiteral("purchases"), QStringLiteral("supplier_uid"),
                                  QStringLiteral("SELECT p.uid AS party, ") +
                                      DuesRepo::_supplierBalanceSql(QStringLiteral("p")) +
                                      QStringLiteral(" AS balance FROM suppliers p WHERE p.uid IN (%1)")};
    return kind == QLatin1String("purchase") ? purchase : sale;
}

// The parties in groups that stay below the connection's limit on bound values.
std::vector<QStringList> partyGroups(Db& db, const QStringList& parties) {
    // sqlite3_limit with -1 reads the connection's current limit without changing it; with no
    // handle, 999 is taken.
    const int limit = db.handle() ? sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 999;
    // One below the limit, capped at 30000 and never under 1. With a limit of 999, 2500 parties
    // make groups of 998, 998 and 504.
    const qsizetype size = std::max(1, std::min(limit - 1, 30000));
    std::vector<QStringList> groups;
    for (qsizetype i = 0; i < parties.size(); i += size) groups.push_back(parties.mid(i, size));
    return groups;
}

}  // namespace

// Every %1 is replaced by the alias. A return move has a negative qty_delta, so -qty_delta is the
// quantity sent back. It is valued at the move's frozen unit_cost, else the batch cost, and each
// move is rounded to the cent before summing.
QString DuesRepo::_supplierBalanceSql(const QString& alias) {
    return QStringLiteral(
               "(IFNULL(%1.opening_balance, 0) "
               "+ IFNULL((SELECT SUM(d.total) FROM purchases d WHERE d.supplier_uid = %1.uid), 0) "
               "- IFNULL((SELECT SUM(r.amount) FROM supplier_payments r WHERE r.supplier_uid = %1.uid), 0) "
               "- IFNULL((SELECT SUM(ROUND(-sm.qty_delta * IFNULL(mc.unit_cost, b.cost), 2)) FROM batches b "
               "JOIN stock_moves sm ON sm.batch_uid = b.uid AND sm.reason = 'return' "
               "LEFT JOIN move_costs mc ON mc.uid = sm.uid WHERE b.supplier_uid = %1.uid), 0))")
        .arg(alias);
}

double DuesRepo::_openDue(Db& db, const QString& kind, const QString& fromWhere, const Json& args) {
    // The alias must match the one fromWhere uses for the documents' table.
    const QString a = kind == QLatin1String("purchase") ? QStringLiteral("p") : QStringLiteral("s");
    std::vector<DueDoc> docs;
    // Only documents whose total - paid owes by Money::sqlOwes are read, each with its open amount
    // rounded to 2 decimals.
    db.each(QStringLiteral("SELECT %1.uid, %1.%2, %1.total, %1.paid").arg(a, dueKind(kind).partyColumn) + fromWhere +
                QStringLiteral(" AND ") + Money::sqlOwes(a + QStringLiteral(".total - ") + a + QStringLiteral(".paid")),
            args, [&](const Db::Row& r) {
                docs.push_back({r.text(0), r.text(1), round2(r.number(2) - r.number(3))});
            });
    double sum = 0;
    // A negative due (an overpaid document) adds nothing to the sum.
    for (const double d : _fifoDues(db, kind, docs)) sum += std::max(d, 0.0);
    return sum;
}

bool DuesRepo::_saleSumsTracked(Db& db) {
    const QStringList& names = AppDb::saleDueTriggers();
    Json args = Json::array();
    for (const QString& n : names) args.push_back(n);
    // True only when the count of matching triggers in sqlite_master equals the number of names.
    return asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1)")
                               .arg(_inMarks(names.size())),
                           args)) == names.size();
}

std::optional<double> DuesRepo::_keptSaleDue(Db& db, const QString& from, const QString& to) {
    // A file whose triggers were dropped (edited by another program, an upgrade cut short) may hold
    // sums that missed writes: they are not read, and the walk works the due out from the rows.
    if (!_saleSumsTracked(db)) return std::nullopt;
    // The sums hold every sale: they answer for a list only when its days hold every sale too.
    const Json covers = db.scalar(QStringLiteral("SELECT (SELECT MIN(date) FROM sales) >= ? AND (SELECT MAX(date) FROM "
                                                 "sales) < ? AND NOT EXISTS (SELECT 1 FROM sales WHERE date IS NULL)"),
                                  Json::array({from, to}));
    // The kept sums are used only when the covers check answers exactly 1; any other answer walks.
    if (asInt(covers) != 1) return std::nullopt;
    // Per party: a customer's balance laid on its open sales covers at most their sum, and a sale without
    // a known customer keeps its own open amount (as the walk gives them). The balance is the customer's
    // kept figures unless they are stale.
    qint64 cents = 0;
    db.each(
        QStringLiteral("SELECT o.party, o.cents, c.uid IS NOT NULL, CASE WHEN k.stale = 0 THEN "
                       "IFNULL(c.opening_balance, 0) + IFNULL(k.spent, 0) - IFNULL(k.paid, 0) ELSE "
                       "IFNULL(c.opening_balance, 0) + IFNULL((SELECT SUM(d.total) FROM sales d WHERE "
                       "d.customer_uid = c.uid), 0) - IFNULL((SELECT SUM(r.amount) FROM payments r WHERE "
                       "r.customer_uid = c.uid), 0) END FROM sale_open_sums o LEFT JOIN customers c ON o.party <> "
                       "'' AND c.uid = o.party LEFT JOIN customer_sums k ON k.customer_uid = o.party WHERE o.n > 0"),
        Json::array(), [&](const Db::Row& r) {
            const qint64 open = asInt(r.value(1));
            // A party that is empty or matches no customer row: the sale's whole open amount
            // counts.
            if (r.text(0).isEmpty() || r.number(2) == 0) {
                cents += open;
                return;
            }
            // A negative balance counts as 0. With open 5000 cents, a balance of 30.004 rounds to
            // 30.00 and gives 3000 cents; a balance of 80 gives 8000, which is at least 5000, so
            // 5000 counts.
            const double left = std::max(0.0, round2(r.number(3))) * 100;
            cents += left >= double(open) ? open : std::min(open, qint64(std::llround(left)));
        });
    return double(cents) / 100;
}

DuesRepo::ListFigures DuesRepo::_listFigures(Db& db, const QString& kind, const QString& fromWhere, const Json& args,
                                             const Sums& sums, const KeptDue& keptDue) {
    // COUNT(*) AS n, then one IFNULL(SUM(sql), 0) AS name per entry of sums, in their order.
    QString select = QStringLiteral("SELECT COUNT(*) AS n");
    for (const auto& [name, sql] : sums) select += QStringLiteral(", IFNULL(SUM(%1), 0) AS %2").arg(sql, name);
    const Json whole = db.kept(kind + QStringLiteral("-list ") + select + fromWhere, args, [&] {
        Json w = db.queryOne(select + fromWhere, args);
        // The keptDue callback is asked first; with no callback, or when it answers nullopt, the
        // _openDue walk gives the due.
        const std::optional<double> kept = keptDue ? keptDue() : std::nullopt;
        w["due"] = kept ? *kept : _openDue(db, kind, fromWhere, args);
        return w;
    });
    ListFigures out;
    out.n = asInt(whole["n"]);
    // Each sum is read back by its name and rounded to the cent; the due is added last under
    // "due".
    for (const auto& sum : sums) out.sums[toStd(sum.first)] = round2(_n(whole[toStd(sum.first)]));
    out.sums["due"] = round2(_n(whole["due"]));
    return out;
}

Json DuesRepo::_dueRows(Db& db, const QString& kind, const Json& rows, const QString& prefix, ItemTexts itemTexts,
                        RowShape shape) {
    // Dues are walked over this page's rows only.
    const QHash<QString, double> dues = _rowDues(db, kind, rows).dues;
    QStringList uids;
    for (const Json& r : rows) uids << textOf(r["uid"]);
    // Item texts are fetched once for every uid on the page.
    const Json texts = itemTexts(db, uids);
    Json out = Json::array();
    for (const Json& r : rows) {
        Json row = shape(r);
        const QString uid = textOf(r["uid"]);
        // The document's own open amount; it is also the due when the walk left no entry for the
        // uid.
        const double billDue = round2(_n(row["total"]) - _n(row["paid"]));
        row["items"] = asInt(r["items"]);
        row["ref"] = docNo(prefix, r["no"]);
        row["items_text"] = textOf(texts.value(toStd(uid), Json()));
        row["due"] = dues.value(uid, billDue);
        row["bill_due"] = billDue;
        out.push_back(std::move(row));
    }
    return out;
}

// n = 3 gives "?, ?, ?"; n = 0 gives an empty text.
QString DuesRepo::_inMarks(qsizetype n) {
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) out << QStringLiteral("?");
    return out.join(QStringLiteral(", "));
}

DuesRepo::DueDoc DuesRepo::_dueDoc(const QString& kind, const Json& row) {
    // The same rule as dueKind: any kind but "purchase" reads customer_uid.
    const char* party = kind == QLatin1String("purchase") ? "supplier_uid" : "customer_uid";
    return {textOf(row["uid"]), textOf(row[party]), round2(_n(row["total"]) - _n(row["paid"]))};
}

DuesRepo::RowDues DuesRepo::_rowDues(Db& db, const QString& kind, const Json& rows) {
    std::vector<DueDoc> docs;
    for (const Json& r : rows) docs.push_back(_dueDoc(kind, r));
    RowDues out;
    out.dues = _fifoDues(db, kind, docs);
    // Only positive dues add to the sum.
    for (const double d : std::as_const(out.dues)) out.sum += std::max(d, 0.0);
    return out;
}

QHash<QString, double> DuesRepo::_fifoDues(Db& db, const QString& kind, const std::vector<DueDoc>& docs) {
    QHash<QString, double> dues;
    dues.reserve(qsizetype(docs.size()));
    QStringList parties;
    QSet<QString> seen;
    for (const DueDoc& d : docs) {
        // Every document starts at its own open amount, which it keeps if it has no party, owes
        // nothing, or its party's balance is not found.
        dues.insert(d.uid, d.open);
        // Each party that owes is listed once, in the order first seen.
        if (!d.party.isEmpty() && Money::owes(d.open) && !seen.contains(d.party)) {
            seen.insert(d.party);
            parties << d.party;
        }
    }
    if (parties.isEmpty()) return dues;

    const DueKind& k = dueKind(kind);
    for (const QStringList& group : partyGroups(db, parties)) {
        Json args = Json::array();
        for (const QString& p : group) args.push_back(p);
        QHash<QString, double> remaining;
        // A party in credit gets 0 left, so all its documents read as due 0; a party missing from
        // its table gets no entry at all.
        for (const Json& r : db.query(k.balance.arg(_inMarks(group.size())), args))
            remaining.insert(textOf(r["party"]), std::max(0.0, round2(asDouble(r["balance"]))));
        // Newest first, so the balance settles on the newest documents and payments on the oldest. Read
        // row by row: a long history has tens of thousands of open documents.
        db.each(QStringLiteral("SELECT uid, %1 AS party, total - paid AS open FROM %2 "
                               "WHERE %1 IN (%3) AND %4 "
                               "ORDER BY date DESC, rowid DESC")
                    .arg(k.partyColumn, k.documents, _inMarks(group.size()),
                         Money::sqlOwes(QStringLiteral("total - paid"))),
                args, [&](const Db::Row& r) {
                    const auto left = remaining.find(r.text(1));
                    // A document of a party with no balance row is skipped.
                    if (left == remaining.end()) return;
                    // Each open document takes the smaller of its open amount and what is left.
                    // With a balance of 150 and open amounts 100, 80, 60 from newest to oldest,
                    // the dues are 100, 50 and 0.
                    const double due = round2(std::min(round2(r.number(2)), *left));
                    *left = round2(*left - due);
                    const auto listed = dues.find(r.text(0));
                    // Documents not asked about still use up the balance, but only listed ones are
                    // written.
                    if (listed != dues.end()) *listed = due;
                });
    }
    return dues;
}

}  // namespace kasro
