// The loans report, read from the loan vouchers, and the books check against the shop's records.
#include <algorithm>
#include <cmath>

#include "core/money.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/books.h"
#include "data/store.h"

namespace kasro {

namespace {

// One person's loans as the report adds them up.
struct LoanPerson {
    // Kept as trimmed in the first voucher seen for this person; later vouchers whose party
    // differs only in letter case are added here under this spelling.
    QString party;
    // taken, repaid, given and received count only vouchers inside the period.
    double taken = 0;
    double repaid = 0;
    double given = 0;
    double received = 0;
    qint64 entries = 0;
    // The latest voucher day up to `to`, including days before `from`; empty when no voucher of
    // the person has a readable day.
    std::optional<QString> lastDate;
    // Open amounts run over every voucher up to `to`, ignoring `from`: taken 500 and repaid 200 in
    // all leaves 300 to pay.
    double toPay = 0;
    double toReceive = 0;
};

// Adding 0.0 turns a rounded negative zero into positive zero, so a settled balance never comes
// out as -0.
double cents(double x) { return round2(x) + 0.0; }

}  // namespace

// Builds the loans report per person, with each person's movements inside the period, what is
// still open by the end of the period, and grand totals. Vouchers dated after `to` are ignored,
// and vouchers before `from` count only toward the open amounts.
Json Books::loans(Db& db, const std::optional<QString>& fromArg, const std::optional<QString>& toArg) {
    ensureChart(db);
    const auto from = _dayArg(fromArg);
    const auto to = _dayArg(toArg);
    std::vector<LoanPerson> people;
    QHash<QString, size_t> byKey;
    enum { Party, Kind, Amount, Date };
    db.each(QStringLiteral("SELECT TRIM(party), kind, amount, date FROM acc_vouchers WHERE deleted = 0 AND kind IN "
                           "('loan_taken', 'loan_repay', 'loan_given', 'loan_back') ORDER BY id"),
            Json::array(), [&](const Db::Row& v) {
                // A voucher whose day cannot be read is never cut off by `to`, and it falls inside
                // the period only when there is no `from`.
                const auto d = _dayOfText(v.text(Date));
                if (to && d && *d > *to) return;
                const bool inPeriod = !from || (d && *d >= *from);
                const QString party = v.text(Party);
                const QString key = party.toLower();
                auto it = byKey.constFind(key);
                if (it == byKey.constEnd()) {
                    // The index is the size before the emplace, so it points at the element about
                    // to be added.
                    it = byKey.insert(key, people.size());
                    people.emplace_back().party = party;
                }
                LoanPerson& p = people[*it];
                const QString kind = v.text(Kind);
                const double amount = v.number(Amount);
                if (kind == QLatin1String("loan_taken")) {
                    if (inPeriod) p.taken += amount;
                    p.toPay += amount;
                } else if (kind == QLatin1String("loan_repay")) {
                    if (inPeriod) p.repaid += amount;
                    p.toPay -= amount;
                } else if (kind == QLatin1String("loan_given")) {
                    if (inPeriod) p.given += amount;
                    p.toReceive += amount;
                } else {
                    if (inPeriod) p.received += amount;
                    p.toReceive -= amount;
                }
                if (inPeriod) ++p.entries;
                // Days are compared as texts; day keys of fixed width sort by date that way.
                if (d && (!p.lastDate || *d > *p.lastDate)) p.lastDate = d;
            });

    std::vector<LoanPerson> listed;
    for (LoanPerson& p : people) {
        // Each person is rounded before the listing test and before the totals are added, so the
        // totals are sums of the values shown.
        p.taken = cents(p.taken);
        p.repaid = cents(p.repaid);
        p.given = cents(p.given);
        p.received = cents(p.received);
        p.toPay = cents(p.toPay);
        p.toReceive = cents(p.toReceive);
        // Without `from`, everyone is listed. With it, a person is listed only if they have an
        // entry in the period or an amount still open.
        if (!from || p.entries >= 1 || !Money::same(p.toPay, 0) || !Money::same(p.toReceive, 0))
            listed.push_back(std::move(p));
    }
    // Largest open exposure first: to pay 100 and to receive -20 gives 120. Ties keep the party
    // text order, and stable_sort leaves equal names in order of first appearance.
    std::stable_sort(listed.begin(), listed.end(), [](const LoanPerson& a, const LoanPerson& b) {
        const double sa = std::abs(a.toPay) + std::abs(a.toReceive);
        const double sb = std::abs(b.toPay) + std::abs(b.toReceive);
        if (sa != sb) return sa > sb;
        return a.party < b.party;  // UTF-16 code units: capitals first
    });

    Json rows = Json::array();
    double toPay = 0, toReceive = 0, taken = 0, given = 0;
    for (const LoanPerson& p : listed) {
        Json r = Json::object();
        r["party"] = p.party;
        r["taken"] = p.taken;
        r["repaid"] = p.repaid;
        r["given"] = p.given;
        r["received"] = p.received;
        r["entries"] = p.entries;
        // Null in the answer when the person has no dated voucher.
        r["last_date"] = p.lastDate ? Json(*p.lastDate) : Json();
        r["to_pay"] = p.toPay;
        r["to_receive"] = p.toReceive;
        rows.push_back(std::move(r));
        toPay += p.toPay;
        toReceive += p.toReceive;
        taken += p.taken;
        given += p.given;
    }
    Json totals = Json::object();
    // The summed cents are rounded once more to clear floating error left by the additions.
    totals["to_pay"] = cents(toPay);
    totals["to_receive"] = cents(toReceive);
    totals["taken"] = cents(taken);
    totals["given"] = cents(given);
    Json out = Json::object();
    out["people"] = std::move(rows);
    out["totals"] = std::move(totals);
    return out;
}

// Reports whether the trial balance is even, and compares the receivable and payable accounts with
// the totals worked out from the shop's records of sales, payments and purchases.
Json Books::check(Db& db) {
    const Json trial = trialBalance(db, std::nullopt);
    const Json accounts = _accounts(db);
    const auto nets = _nets(db);
    // Every line counts here, also those dated after today.
    auto ledgerOf = [&](const char* code) {
        for (const Json& a : accounts)
            if (textOf(a["code"]) == QLatin1String(code)) return cents(nets.value(asInt(a["id"])).net);
        return 0.0;
    };
    auto sum = [&](const char* sql) { return Repo::_n(db.scalar(QString::fromLatin1(sql))); };

    // Only sales and payments whose customer uid matches a customer row are counted, each customer
    // adding opening balance plus sales less payments.
    const double customers = cents(
        sum("SELECT IFNULL(SUM(IFNULL(c.opening_balance, 0) "
            "+ IFNULL((SELECT SUM(s.total) FROM sales s WHERE s.customer_uid = c.uid), 0) "
            "- IFNULL((SELECT SUM(p.amount) FROM payments p WHERE p.customer_uid = c.uid), 0)), 0) FROM customers c"));
    // Left unrounded here because returns are taken off before rounding.
    const double suppliersBase =
        sum("SELECT IFNULL(SUM(IFNULL(s.opening_balance, 0) "
            "+ IFNULL((SELECT SUM(p.total) FROM purchases p WHERE p.supplier_uid = s.uid), 0) "
            "- IFNULL((SELECT SUM(r.amount) FROM supplier_payments r WHERE r.supplier_uid = s.uid), 0)), 0) "
            "FROM suppliers s");
    // Whole-table totals, including sales and payments tied to no known customer; the gap to
    // `customers` is reported as unassigned.
    const double receivableRecords =
        cents(sum("SELECT IFNULL((SELECT SUM(opening_balance) FROM customers), 0) "
                  "+ IFNULL((SELECT SUM(total) FROM sales), 0) "
                  "- IFNULL((SELECT SUM(amount) FROM payments), 0)"));
    const double payableBase =
        sum("SELECT IFNULL((SELECT SUM(opening_balance) FROM suppliers), 0) "
            "+ IFNULL((SELECT SUM(total) FROM purchases), 0) "
            "- IFNULL((SELECT SUM(amount) FROM supplier_payments), 0)");
    // Stock sent back to a supplier lowers what is owed, valued as the books post it: each move at its
    // frozen cost, rounded on its own.
    double returned = 0;
    double returnedToKnown = 0;
    // Each return move is valued at its quantity times the cost frozen for that move, else the
    // batch cost, else 0. The third column is true when the batch's supplier is a known supplier
    // row.
    db.each(QStringLiteral("SELECT sm.qty_delta * COALESCE(mc.unit_cost, b.cost, 0), b.supplier_uid, "
                           "s.uid IS NOT NULL FROM stock_moves sm JOIN batches b ON b.uid = sm.batch_uid "
                           "LEFT JOIN move_costs mc ON mc.uid = sm.uid LEFT JOIN suppliers s ON s.uid = b.supplier_uid "
                           "WHERE sm.reason = 'return'"),
            Json::array(), [&](const Db::Row& m) {
                // A batch with a blank supplier uid belongs to no supplier side, so its returns
                // are left out of both sums.
                if (m.text(1).trimmed().isEmpty()) return;
                // Negated, so a move with a negative qty_delta adds a positive amount to what is
                // taken off the amount owed.
                const double value = -round2(m.number(0));
                returned += value;
                // Only returns to a known supplier are taken off the per-supplier sum, matching
                // how `suppliersBase` counts only known suppliers.
                if (m.number(2) != 0) returnedToKnown += value;
            });
    // Worked example: purchases 1000, payments 300 and returns 50 give records of 650.
    const double payableRecords = cents(payableBase - returned);
    const double suppliers = cents(suppliersBase - returnedToKnown);

    auto comparison = [](double ledger, double records, const char* partyKey, double parties) {
        Json c = Json::object();
        c["ledger"] = ledger;
        c["records"] = records;
        c[partyKey] = parties;
        // The part of the records total that no known party accounts for.
        c["unassigned"] = cents(records - parties);
        // Only ledger against records decides `matches`; the party split is reported alongside it.
        c["matches"] = Money::same(ledger, records);
        return c;
    };
    Json out = Json::object();
    out["balanced"] = trial["balanced"];
    out["total_debit"] = trial["total_debit"];
    out["total_credit"] = trial["total_credit"];
    out["receivable"] = comparison(ledgerOf("1003"), receivableRecords, "customers", customers);
    // The net of the account coded 2001 is negated so it compares with payableRecords, which
    // counts what is owed as positive.
    out["payable"] = comparison(cents(-ledgerOf("2001")), payableRecords, "suppliers", suppliers);
    return out;
}

}  // namespace kasro
