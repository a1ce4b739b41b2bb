// The reads of the books: statements, ledger, journal, voucher list and the folding of an account's own
// opening line. Rows are inserted with plain SQL, shaped as the store and the voucher writes keep them.
#include <gtest/gtest.h>

#include "books_fixture.h"
#include "core/records.h"
#include "support/api_error.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::BooksStoreTest;
using kasro::test::runTask;

namespace {

// The query with its paging keys set: they sit in the shared paging base, which designated initialisers
// cannot name.
template <class Q>
Q page(Q q, std::optional<qint64> limit, std::optional<qint64> offset = std::nullopt, bool paged = true) {
    // Takes the query by value, sets the three paging fields and returns the copy. With paged left
    // true, ledger, journal and voucher answers carry "rows" and "total". With false, the journal
    // and voucher list come back as a plain array, cut by limit and offset.
    q.limit = limit;
    q.offset = offset;
    q.paged = paged;
    return q;
}

// Fixture helpers write rows with raw SQL and run each Books read through Repo::job, waiting on
// runTask. The fixture's "today" is 2024-06-01, and its chart already holds accounts such as 1001,
// 1002, 3001 and 4003.
class BooksReadsTest : public BooksStoreTest {
protected:
    qint64 addAccount(const QString& code, const QString& name, const QString& type, double opening = 0,
                      const QString& openingDate = {}, int isMoney = 0, int status = 1) {
        // Status 1 is active; the tests pass 0 for an archived account. An empty openingDate is
        // stored as NULL rather than an empty string.
        sql("INSERT INTO acc_accounts (code, name, account_type, is_money, status, opening_balance, opening_date) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            Json::array(
                {code, name, type, isMoney, status, opening, openingDate.isEmpty() ? Json() : Json(openingDate)}));
        // Reads cache the books' lines (see the journal test that deletes an account), so a raw
        // insert without this bump could be read past.
        Books::bumpRevision();  // as the account writes do
        // The account's id, looked up again by its code.
        return idOf(code);
    }
    // A voucher between two account codes; its lines carry the voucher's day and the time of created_at.
    qint64 voucher(const QString& kind, const QString& date, const QString& debit, const QString& credit, double amount,
                   const QString& note = {}, const QString& party = {}, const QString& createdAt = {}) {
        // Runs on a database connection inside job, and returns the voucher's row id to the
        // caller.
        return job([=](Db& c) {
            // The number is one more than the count of vouchers of the same kind, including rows
            // later marked deleted. So the first and second expenses get 1 and 2, which the list
            // shows as EXP-0001 and EXP-0002.
            const qint64 no = asInt(
                c.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM acc_vouchers WHERE kind = ?"), Json::array({kind})));
            // Account ids come from subselects on the codes, so an unknown code stores a NULL id.
            // An empty createdAt stores NULL.
            c.run(QStringLiteral("INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, "
                                 "amount, note, party, created_at) VALUES (?, ?, ?, (SELECT id FROM acc_accounts WHERE "
                                 "code = ?), (SELECT id FROM acc_accounts WHERE code = ?), ?, ?, ?, ?)"),
                  Json::array({kind, no, date, debit, credit, amount, note, party,
                               createdAt.isEmpty() ? Json() : Json(createdAt)}));
            Books::bumpRevision();
            // The row id lets a test later mark this voucher deleted by id.
            return c.lastInsertRowId();
        });
    }
    // An unset bound is passed as nullopt, which the reads treat as no bound on that side.
    Json profitLoss(std::optional<QString> from = {}, std::optional<QString> to = {}) {
        return runTask(Repo::job(&Books::profitLoss, from, to));
    }
    Json balanceSheet(std::optional<QString> asAt = {}) { return runTask(Repo::job(&Books::balanceSheet, asAt)); }
    Json trialBalance(std::optional<QString> asAt = {}) { return runTask(Repo::job(&Books::trialBalance, asAt)); }
    Json summary(std::optional<QString> from = {}, std::optional<QString> to = {}) {
        return runTask(Repo::job(&Books::summary, from, to));
    }
    Json ledger(const QString& code, Books::LedgerQuery q = {}) {
        // The ledger takes an account id, not a code; the code is resolved here first.
        return runTask(Repo::job(&Books::ledger, idOf(code), q));
    }
    Json journal(Books::JournalQuery q = {}) { return runTask(Repo::job(&Books::journal, q)); }
    Json vouchers(Books::VoucherQuery q = {}) { return runTask(Repo::job(&Books::vouchers, q)); }

    // Keeps the answer's row order, so comparisons with a QStringList also check sorting.
    static QStringList codes(const Json& rows) {
        QStringList out;
        for (const Json& r : rows) out << textOf(r["code"]);
        return out;
    }
    // The first row with that code, or a null Json when none matches.
    static Json rowOf(const Json& rows, const QString& code) {
        for (const Json& r : rows)
            if (textOf(r["code"]) == code) return r;
        return Json();
    }
    // Running balances in the order the ledger lists its lines, which is newest first.
    static std::vector<double> balances(const Json& ledgerAnswer) {
        std::vector<double> out;
        for (const Json& l : ledgerAnswer["lines"]) out.push_back(asDouble(l["balance"]));
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------- statements

TEST_F(BooksReadsTest, EmptyBooksGiveZeroStatements) {
    // With no vouchers, gross margin is null rather than zero, since there are no sales to divide
    // by.
    const Json pl = profitLoss();
    EXPECT_TRUE(pl["income"].empty());
    EXPECT_TRUE(pl["expenses"].empty());
    EXPECT_TRUE(pl["gross_margin"].is_null());
    EXPECT_EQ(pl["net_profit"].get<double>(), 0.0);
    EXPECT_TRUE(pl["from"].is_null());

    // Without a date the trial balance is taken as at today.
    const Json tb = trialBalance();
    EXPECT_EQ(tb["as_at"], "2024-06-01");
    EXPECT_TRUE(tb["lines"].empty());
    EXPECT_TRUE(tb["balanced"].get<bool>());

    const Json bs = balanceSheet();
    EXPECT_TRUE(bs["assets"].empty() && bs["liabilities"].empty() && bs["equity"].empty());
    EXPECT_TRUE(bs["balanced"].get<bool>());
    EXPECT_EQ(bs["totals"]["liabilities_equity"].get<double>(), 0.0);

    const Json s = summary();
    // The money list still names both money accounts at zero, although neither has a line.
    EXPECT_EQ(codes(s["money"]), QStringList({"1001", "1002"}));
    EXPECT_EQ(s["money"][0]["balance"].get<double>(), 0.0);
    EXPECT_EQ(s["cash"].get<double>(), 0.0);
    EXPECT_EQ(s["period"]["to"], "2024-06-01");
}

// Gross profit is sales less discounts less cost of goods. Margin is gross profit over net sales,
// to two places: 300/(800-50)=40, and 60/(200-20)=33.33. In the third case, 300 of sales with 300
// of discounts leaves no net sales, so margin is null and profit is -70.
TEST_F(BooksReadsTest, GrossProfitAndMargin) {
    struct Case {
        double sales, discounts, cost, profit;
        std::optional<double> margin;
    };
    for (const Case& k :
         std::vector<Case>{{800, 50, 450, 300, 40.0}, {200, 20, 120, 60, 33.33}, {300, 300, 70, -70, std::nullopt}}) {
        SCOPED_TRACE(k.sales);
        // Clears vouchers so that each case starts from empty books; numbering restarts too.
        sql("DELETE FROM acc_vouchers");
        // Debit 1003 with credit 3001 is a sale, 4005 against 1003 a discount, and 4001 against
        // 1004 the cost.
        voucher("journal", "2024-05-01", "1003", "3001", k.sales);
        voucher("journal", "2024-05-01", "4005", "1003", k.discounts);
        voucher("journal", "2024-05-01", "4001", "1004", k.cost);
        const Json pl = profitLoss();
        EXPECT_EQ(pl["sales"].get<double>(), k.sales);
        EXPECT_EQ(pl["discounts"].get<double>(), k.discounts);
        EXPECT_EQ(pl["cogs"].get<double>(), k.cost);
        EXPECT_EQ(pl["gross_profit"].get<double>(), k.profit);
        if (k.margin)
            EXPECT_EQ(pl["gross_margin"].get<double>(), *k.margin);
        else
            EXPECT_TRUE(pl["gross_margin"].is_null());
        EXPECT_EQ(pl["operating_expenses"].get<double>(), 0.0);
        EXPECT_EQ(pl["net_profit"].get<double>(), k.profit);
    }
}

TEST_F(BooksReadsTest, ProfitAndLossTotalsOtherIncomeAndArchivedAccounts) {
    // Archived with status 0; its income still counts and it is still listed.
    addAccount("3010", "Old Rent Income", "income", 0, {}, 0, 0);  // archived
    voucher("journal", "2024-05-01", "1003", "3001", 1000);
    voucher("income", "2024-05-02", "1001", "3002", 70.5);
    voucher("income", "2024-05-03", "1001", "3010", 30);
    voucher("expense", "2024-05-04", "4003", "1001", 400.25);
    voucher("expense", "2024-04-04", "4003", "1001", 999);  // before the period
    const Json pl = profitLoss(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    EXPECT_EQ(pl["from"], "2024-05-01");
    EXPECT_EQ(pl["to"], "2024-05-31");
    // Income 1000+70.5+30=1100.5. The 999 expense dated in April falls outside the period, so net
    // profit is 1100.5-400.25=700.25.
    EXPECT_EQ(codes(pl["income"]), QStringList({"3001", "3002", "3010"}));
    EXPECT_EQ(codes(pl["expenses"]), QStringList({"4003"}));
    EXPECT_EQ(pl["sales"].get<double>(), 1000.0);
    EXPECT_EQ(pl["total_income"].get<double>(), 1100.5);
    EXPECT_EQ(pl["total_expense"].get<double>(), 400.25);
    EXPECT_EQ(pl["operating_expenses"].get<double>(), 400.25);
    EXPECT_EQ(pl["net_profit"].get<double>(), 700.25);

    // A from later than to gives an empty period rather than an error.
    const Json backwards = profitLoss(QStringLiteral("2024-05-31"), QStringLiteral("2024-05-01"));
    EXPECT_TRUE(backwards["income"].empty() && backwards["expenses"].empty());
    EXPECT_EQ(backwards["net_profit"].get<double>(), 0.0);
}

TEST_F(BooksReadsTest, DatesAfterTodayAndDateArguments) {
    voucher("income", "2024-05-10", "1001", "3002", 100);
    voucher("income", "2024-05-11", "1001", "3002", 20);
    voucher("income", "2024-06-10", "1001", "3002", 5);  // after today (2024-06-01)

    // Profit and loss without dates has no upper bound, so the June voucher counts (125). Summary,
    // balance sheet and trial balance stop at today (120).
    EXPECT_EQ(profitLoss()["total_income"].get<double>(), 125.0);
    EXPECT_EQ(summary()["cash"].get<double>(), 120.0);
    EXPECT_EQ(summary()["period"]["income"].get<double>(), 120.0);
    EXPECT_EQ(rowOf(balanceSheet()["assets"], "1001")["balance"].get<double>(), 120.0);
    EXPECT_EQ(rowOf(trialBalance()["lines"], "1001")["debit"].get<double>(), 120.0);

    // A time on the date is dropped, so as_at becomes the day alone.
    const Json tb = trialBalance(QStringLiteral("2024-05-10T18:00"));
    EXPECT_EQ(tb["as_at"], "2024-05-10");
    EXPECT_EQ(rowOf(tb["lines"], "1001")["debit"].get<double>(), 100.0);
    // An unreadable date and an empty one both fall back to today.
    for (const QString& today : {QStringLiteral("10/05/2024"), QString()}) {
        EXPECT_EQ(trialBalance(today)["as_at"], "2024-06-01");
        EXPECT_EQ(balanceSheet(today)["as_at"], "2024-06-01");
    }
    // The summary's to sets as_at, so cash is counted only up to 2024-05-10 (100).
    const Json s = summary(QStringLiteral("2024-05-11"), QStringLiteral("2024-05-10 09:00:00"));
    EXPECT_EQ(s["as_at"], "2024-05-10");
    EXPECT_EQ(s["cash"].get<double>(), 100.0);
    EXPECT_EQ(s["period"]["from"], "2024-05-11");  // later than as_at: an empty period
    EXPECT_EQ(s["period"]["income"].get<double>(), 0.0);
}

TEST_F(BooksReadsTest, AccountsWhoseLinesCancel) {
    addAccount("1020", "Petty Box", "asset");
    voucher("expense", "2024-05-01", "4003", "1001", 50);
    voucher("journal", "2024-05-02", "1001", "4003", 50);
    voucher("transfer", "2024-05-01", "1020", "1001", 30);
    voucher("transfer", "2024-05-02", "1001", "1020", 30);

    // An account whose lines net to zero still appears in profit and loss, with amount 0.
    const Json pl = profitLoss();
    ASSERT_EQ(codes(pl["expenses"]), QStringList({"4003"}));
    EXPECT_EQ(pl["expenses"][0]["amount"].get<double>(), 0.0);
    // The trial balance drops zero rows, but the balance sheet keeps both assets at zero balance.
    EXPECT_TRUE(trialBalance()["lines"].empty());
    const Json bs = balanceSheet();
    EXPECT_EQ(codes(bs["assets"]), QStringList({"1001", "1020"}));
    EXPECT_EQ(rowOf(bs["assets"], "1020")["balance"].get<double>(), 0.0);
}

TEST_F(BooksReadsTest, BalanceSheetTrialBalanceAndSummaryAgree) {
    addAccount("1030", "Old Wallet", "asset", 0, {}, 1, 0);  // archived money account
    addAccount("2010", "Committee", "liability");
    // Assets 1001 = 1000-250-40+300 = 1010; 1003 = 600; 1030 = 5; total 1615. Liabilities 300-40 =
    // 260. Equity 1005 plus retained 600-250 = 350. So 260+1355 = 1615 and the sheet balances.
    voucher("journal", "2024-05-01", "1001", "5001", 1000);  // capital
    voucher("journal", "2024-05-02", "1003", "3001", 600);   // a credit sale
    voucher("expense", "2024-05-03", "4003", "1001", 250);   // rent
    voucher("journal", "2024-05-04", "2010", "1001", 40);    // more debit than credit on a liability
    voucher("journal", "2024-05-05", "1030", "5001", 5);
    voucher("journal", "2024-05-06", "1001", "2003", 300);  // a loan taken

    const Json bs = balanceSheet();
    // A liability debited more than credited shows a negative balance on the sheet but a debit in
    // the trial balance.
    EXPECT_EQ(rowOf(bs["liabilities"], "2010")["balance"].get<double>(), -40.0);
    EXPECT_EQ(bs["retained_earnings"].get<double>(), 350.0);
    EXPECT_EQ(bs["totals"]["assets"].get<double>(), 1000 + 600 - 250 - 40 + 5 + 300);
    EXPECT_EQ(bs["totals"]["liabilities"].get<double>(), 260.0);
    EXPECT_EQ(bs["totals"]["equity"].get<double>(), 1005 + 350.0);
    EXPECT_EQ(bs["totals"]["liabilities_equity"].get<double>(), 1615.0);
    EXPECT_TRUE(bs["balanced"].get<bool>());
    // Retained earnings is reported on its own, not as a row inside equity.
    EXPECT_FALSE(bs["equity"].dump().find("retained") != std::string::npos);

    const Json tb = trialBalance();
    EXPECT_EQ(codes(tb["lines"]), QStringList({"1001", "1003", "1030", "2003", "2010", "3001", "4003", "5001"}));
    EXPECT_EQ(rowOf(tb["lines"], "2010")["debit"].get<double>(), 40.0);
    EXPECT_EQ(rowOf(tb["lines"], "2010")["account_type"], "liability");
    EXPECT_EQ(tb["total_debit"], tb["total_credit"]);
    EXPECT_TRUE(tb["balanced"].get<bool>());

    const Json s = summary();
    EXPECT_EQ(codes(s["money"]), QStringList({"1001", "1002"}));
    // Cash is 1010: the archived money account 1030 and its 5 are left out of the money list and
    // of cash.
    EXPECT_EQ(s["cash"].get<double>(), 1010.0);
    EXPECT_EQ(s["receivable"].get<double>(), 600.0);
    EXPECT_EQ(s["loans_taken"].get<double>(), 300.0);
    EXPECT_EQ(s["period"]["sales"].get<double>(), 600.0);
    EXPECT_EQ(s["period"]["net_profit"].get<double>(), 350.0);
    EXPECT_TRUE(s["period"]["from"].is_null());
}

// ---------------------------------------------------------------- ledger

TEST_F(BooksReadsTest, LedgerRunsTheAccountsOwnSideFirstAtTheSameMoment) {
    addAccount("2010", "Committee", "liability");
    // Both vouchers share a date and a created_at. The 2010 liability's own side is credit, so the
    // 150 credit runs first, then the 40 debit gives 110. Shown newest first, the result is {110,
    // 150}.
    voucher("journal", "2024-05-01", "2010", "1001", 40, {}, {}, "2024-05-01 10:00:00");  // built first
    voucher("journal", "2024-05-01", "1001", "2010", 150, {}, {}, "2024-05-01 10:00:00");
    const Json l = ledger("2010");
    EXPECT_EQ(balances(l), (std::vector<double>{110, 150}));
    EXPECT_EQ(l["lines"][0]["debit"].get<double>(), 40.0);
    EXPECT_EQ(l["opening"].get<double>(), 0.0);
    EXPECT_EQ(l["closing"].get<double>(), 110.0);
}

TEST_F(BooksReadsTest, LedgerRunsTimedLinesBeforeUntimedOnesOfTheSameDay) {
    // A payment stamped without seconds counts on its day but has no time; it is built first.
    sql("INSERT INTO payments (uid, no, date, amount, method) VALUES ('p1', 1, '2024-05-02 10:20', 5, 'cash')");
    // An empty write after the raw payment insert; the ledger below then includes the payment's 5.
    write([](Txn&) {});
    voucher("income", "2024-05-02", "1001", "3002", 7, {}, {}, "2024-05-02 23:00:00");
    // The timed voucher runs first (7), then the untimed payment (7+5=12). Newest first, the
    // result is {12, 7}.
    EXPECT_EQ(balances(ledger("1001")), (std::vector<double>{12, 7}));
}

TEST_F(BooksReadsTest, LedgerFoldsTheOwnOpeningAndBringsForward) {
    // A money account with a 700 opening dated 2024-04-02.
    addAccount("1020", "Meezan Bank", "asset", 700, "2024-04-02", 1);
    voucher("journal", "2024-04-05", "1020", "5001", 120);

    // The account's own opening line is folded into "opening" instead of being listed. So the one
    // voucher line runs 700+120 = 820, and totals count only the 120.
    const Json l = ledger("1020", {.from = QStringLiteral("2024-04-01")});
    EXPECT_EQ(l["opening"].get<double>(), 700.0);
    ASSERT_EQ(l["lines"].size(), 1u);
    EXPECT_EQ(l["lines"][0]["balance"].get<double>(), 820.0);
    EXPECT_EQ(l["lines"][0]["ref_type"], "voucher");
    EXPECT_EQ(l["totals"]["debit"].get<double>(), 120.0);
    EXPECT_EQ(l["totals"]["credit"].get<double>(), 0.0);
    EXPECT_EQ(l["closing"].get<double>(), 820.0);
    EXPECT_EQ(l["from"], "2024-04-01");
    EXPECT_TRUE(l["to"].is_null());
    EXPECT_EQ(l["account"]["code"], "1020");
    EXPECT_EQ(l["account"]["balance"].get<double>(), 0.0);
    EXPECT_EQ(l["account"]["lines"], 1);
    // An unpaged ledger has no "rows" key.
    EXPECT_FALSE(l.contains("rows"));

    // Everything before "from" is brought forward; "from" after "to" leaves an empty period.
    const Json later = ledger("1020", {.from = QStringLiteral("2024-04-06")});
    // From 2024-04-06 the voucher dated 2024-04-05 is brought forward into the opening, 820,
    // leaving no lines.
    EXPECT_EQ(later["opening"].get<double>(), 820.0);
    EXPECT_TRUE(later["lines"].empty());
    const Json backwards = ledger("1020", {.from = QStringLiteral("2024-04-06"), .to = QStringLiteral("2024-04-01")});
    EXPECT_EQ(backwards["opening"].get<double>(), 820.0);
    EXPECT_EQ(backwards["closing"].get<double>(), 820.0);

    // A credit-nature account's opening shows on its own side too.
    addAccount("2010", "Committee", "liability", 500, "2024-04-02");
    const Json liability = ledger("2010");
    EXPECT_EQ(liability["opening"].get<double>(), 500.0);
    EXPECT_TRUE(liability["lines"].empty());
}

TEST_F(BooksReadsTest, LedgerPagesAndRefusesAnUnknownAccount) {
    // Five incomes of 10..50, so running balances are 10, 30, 60, 100 and 150.
    for (int day = 1; day <= 5; ++day)
        voucher("income", QStringLiteral("2024-05-0%1").arg(day), "1001", "3002", day * 10);
    struct Case {
        std::optional<qint64> limit, offset;
        std::vector<double> balances;
    };
    // A limit of 0 still yields one line, and a negative offset starts at the first. Paging never
    // changes total, totals or closing, which are taken over all five lines.
    for (const Case& k : std::vector<Case>{{0, std::nullopt, {150}},
                                           {2, -5, {150, 100}},
                                           {2, 2, {60, 30}},
                                           {std::nullopt, 1, {100, 60, 30, 10}},
                                           {std::nullopt, 9, {}}}) {
        // Default paged is true here, so "rows" is present and equals "lines".
        const Json l = ledger("1001", page(Books::LedgerQuery{}, k.limit, k.offset));
        EXPECT_EQ(balances(l), k.balances);
        EXPECT_EQ(l["rows"], l["lines"]);
        EXPECT_EQ(l["total"], 5);
        EXPECT_EQ(l["totals"]["debit"].get<double>(), 150.0);
        EXPECT_EQ(l["closing"].get<double>(), 150.0);
    }
    // An id with no account raises a not_found ApiException with status 404.
    const ApiException e = apiErrorOf([&] { runTask(Repo::job(&Books::ledger, 9999, Books::LedgerQuery{})); });
    EXPECT_EQ(e.message, "Account not found");
    EXPECT_EQ(e.code, "not_found");
    EXPECT_EQ(e.status, 404);
}

TEST_F(BooksReadsTest, LedgerCapsAPageAtFiftyThousandLines) {
    // A recursive CTE inserts 50001 income vouchers of 1 each in one statement. The revision is
    // then bumped by hand.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50001) "
        "INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, amount) "
        "SELECT 'income', i, '2024-05-01', (SELECT id FROM acc_accounts WHERE code = '1001'), "
        "(SELECT id FROM acc_accounts WHERE code = '3002'), 1 FROM n");
    Books::bumpRevision();
    // A limit of 99999 is capped at 50000 lines. The newest line's balance, 50001, shows the
    // running balance still covers every line.
    const Json l = ledger("1001", page(Books::LedgerQuery{}, 99999));
    EXPECT_EQ(l["lines"].size(), 50000u);
    EXPECT_EQ(l["total"], 50001);
    EXPECT_EQ(l["lines"][0]["balance"].get<double>(), 50001.0);
    EXPECT_EQ(ledger("1001")["lines"].size(), 50000u);  // the default cap
}

// ---------------------------------------------------------------- fold of the own opening

TEST(BooksFold, FoldsTheOwnOpeningOfAServiceAnswer) {
    // A raw service answer. Line id 8 is account 12's own opening (800 debit), and "not a line" is
    // not an object.
    const Json answer = Json::parse(R"({
        "account": {"id": 12, "code": "1020", "account_type": "asset"},
        "from": null, "to": null, "opening": 0, "closing": 650,
        "totals": {"debit": 800, "credit": 150, "extra": 1},
        "lines": [
            {"id": 9, "date": "2024-05-02", "debit": 0, "credit": 150, "balance": 650, "ref_type": "voucher", "ref_uid": "4"},
            "not a line",
            {"id": 8, "date": "2024-05-01", "debit": 800, "credit": 0, "balance": 800, "ref_type": "acct_opening", "ref_uid": "12"}
        ]})");
    // The opening line and the non-object entry both drop out. Its 800 debit becomes the asset's
    // opening and is taken off totals.debit (800-800=0). Unknown keys such as "extra", closing and
    // account pass through unchanged.
    const Json folded = Books::foldOwnOpening(answer, 12);
    EXPECT_EQ(folded["opening"].get<double>(), 800.0);
    ASSERT_EQ(folded["lines"].size(), 1u);
    EXPECT_EQ(folded["lines"][0]["balance"].get<double>(), 650.0);
    EXPECT_EQ(folded["lines"][0]["id"], 9);
    EXPECT_EQ(folded["totals"]["debit"].get<double>(), 0.0);
    EXPECT_EQ(folded["totals"]["credit"].get<double>(), 150.0);
    EXPECT_EQ(folded["totals"]["extra"], 1);
    EXPECT_EQ(folded["closing"], 650);
    EXPECT_EQ(folded["account"], answer["account"]);

    // Another account's opening line, or lines that are not a list: the answer as it came.
    EXPECT_EQ(Books::foldOwnOpening(answer, 13), answer);
    Json odd = answer;
    odd["lines"] = "lines";
    EXPECT_EQ(Books::foldOwnOpening(odd, 12), odd);
    EXPECT_EQ(Books::foldOwnOpening(Json("nothing"), 12), Json("nothing"));

    // A liability: its opening sits on the credit side; an account without a type counts as an asset.
    const Json liability = Json::parse(R"({"account": {"account_type": "liability"}, "opening": "10",
        "lines": [{"debit": 30, "credit": 0, "ref_type": "sale", "ref_uid": "s"},
                  {"debit": "x", "credit": 500, "ref_type": "acct_opening", "ref_uid": 7}]})");
    const Json l = Books::foldOwnOpening(liability, 7);
    EXPECT_EQ(l["opening"].get<double>(), 510.0);
    EXPECT_EQ(l["lines"][0]["balance"].get<double>(), 480.0);
    // Only ref_type acct_opening counts, and the uid is compared as text with the id.
    EXPECT_TRUE(Books::isOwnOpening("acct_opening", "7", 7));
    EXPECT_FALSE(Books::isOwnOpening("cust_opening", "7", 7));
}

// ---------------------------------------------------------------- journal

TEST_F(BooksReadsTest, JournalFiltersSortsAndTotals) {
    // Three vouchers plus a 9 cash payment give eight lines, 100+40+25+9 = 174 on each side. The
    // payment posts as a debit to 1001 against 1003.
    voucher("expense", "2024-05-01", "4003", "1001", 100);
    voucher("expense", "2024-05-02", "4002", "1001", 40);
    voucher("income", "2024-05-02", "1002", "3002", 25);
    sql("INSERT INTO payments (uid, no, date, amount, method) VALUES ('p1', 1, '2024-05-03', 9, 'cash')");
    write([](Txn&) {});

    // A nullopt limit with paged true gives the whole journal, plus total and totals.
    const Json all = journal(page(Books::JournalQuery{}, std::nullopt));
    EXPECT_EQ(all["total"], 8);
    EXPECT_EQ(all["totals"]["debit"].get<double>(), 174.0);
    EXPECT_EQ(all["totals"]["credit"].get<double>(), 174.0);
    // Newest first; one posting's lines together, debit then credit.
    std::vector<std::string> order;
    for (const Json& r : all["rows"])
        order.push_back(r["date"].get<std::string>() + " " + r["code"].get<std::string>());
    EXPECT_EQ(order,
              (std::vector<std::string>{"2024-05-03 1001", "2024-05-03 1003", "2024-05-02 4002", "2024-05-02 1001",
                                        "2024-05-02 1002", "2024-05-02 3002", "2024-05-01 4003", "2024-05-01 1001"}));
    // Row 6 is the 4003 line, named from the chart.
    EXPECT_EQ(all["rows"][6]["account"], "Shop Rent");

    struct Case {
        Books::JournalQuery query;
        size_t count;
    };
    // The search is case-insensitive, and a blank search is ignored. An account id of 0 or below
    // is ignored, as is an unreadable from. A time on to is dropped, keeping the whole day.
    // refType must match exactly, case included. Unpaged, limit 3 from offset 6 leaves 2 of the 8
    // lines.
    for (const Case& k : std::vector<Case>{
             {{.q = QStringLiteral("RENT")}, 2},
             {{.q = QStringLiteral("   ")}, 8},
             {{.account = 0}, 8},
             {{.account = -3}, 8},
             {{.account = idOf("1001")}, 3},
             {{.from = QStringLiteral("2024-05-02"), .to = QStringLiteral("2024-05-02T23:00")}, 4},
             {{.from = QStringLiteral("bad")}, 8},
             {{.refType = QStringLiteral("payment")}, 2},
             {{.refType = QStringLiteral("Payment")}, 0},
             {page(Books::JournalQuery{}, 3, 6, false), 2},
         }) {
        SCOPED_TRACE(k.count);
        EXPECT_EQ(journal(k.query).size(), k.count);
    }
    // An unpaged journal is a plain array, and the description carries the account's name.
    const Json rent = journal({.q = QStringLiteral("RENT")});
    EXPECT_TRUE(rent.is_array());
    EXPECT_NE(textOf(rent[0]["description"]).indexOf("Shop Rent"), -1);
}

TEST_F(BooksReadsTest, JournalNamesNoAccountForALineOutsideTheChart) {
    addAccount("3010", "Gifts", "income");
    voucher("income", "2024-05-02", "1001", "3010", 25);
    // Books::lines fills its cache before the delete, and no revision bump follows. The journal
    // therefore still lists the line, but with no chart row to name it.
    job([](Db& c) {
        Books::lines(c);  // cached while the account was there
        c.run(QStringLiteral("DELETE FROM acc_accounts WHERE code = '3010'"));
    });
    const Json rows = journal();
    ASSERT_EQ(rows.size(), 2u);
    // Row 1 is the credit line on the deleted 3010.
    EXPECT_TRUE(rows[1]["code"].is_null());
    EXPECT_TRUE(rows[1]["account"].is_null());
}

// ---------------------------------------------------------------- voucher list

TEST_F(BooksReadsTest, VoucherListFilters) {
    // The party is stored with a trailing space and mixed case; the filter below still matches it.
    voucher("loan_taken", "2024-05-01", "1001", "2003", 1000, {}, "sana malik ");
    voucher("loan_repay", "2024-05-03", "2003", "1001", 400, {}, "Sana Malik");
    voucher("loan_given", "2024-05-02", "1005", "1001", 50, {}, "Imran");
    voucher("expense", "2024-05-02", "4003", "1001", 300, "May 50% share");
    voucher("expense", "2024-05-04", "4002", "1002", 20.25, "tea_boy");
    voucher("transfer", "2024-05-05", "1002", "1001", 5);
    const qint64 gone = voucher("expense", "2024-05-05", "4003", "1001", 7);
    // Deleted vouchers are left out of the list. So is the raw row below, whose debit account does
    // not exist.
    sql("UPDATE acc_vouchers SET deleted = 1 WHERE id = ?", Json::array({gone}));
    sql("INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, amount) "
        "VALUES ('expense', 9, '2024-05-06', 99999, 1, 3)");  // its debit account is missing

    auto ids = [](const Json& rows) {
        std::vector<std::string> out;
        for (const Json& r : rows) out.push_back(r["no"].get<std::string>());
        return out;
    };
    // Numbers are a kind prefix plus the per-kind number padded to four digits. The list runs
    // newest date first.
    EXPECT_EQ(ids(vouchers()),
              (std::vector<std::string>{"TRF-0001", "EXP-0002", "LR-0001", "EXP-0001", "LG-0001", "LT-0001"}));
    struct Case {
        Books::VoucherQuery query;
        std::vector<std::string> nos;
    };
    // "loans" groups the three loan kinds, and an unknown kind is ignored. Party matches ignore
    // case and surrounding spaces, and a quoted string is matched literally. Account matches
    // either side. The search covers notes and both accounts' names, with % and _ taken literally,
    // not as wildcards.
    for (const Case& k : std::vector<Case>{
             {{.kind = QStringLiteral("loans")}, {"LR-0001", "LG-0001", "LT-0001"}},
             {{.kind = QStringLiteral("bogus")}, {"TRF-0001", "EXP-0002", "LR-0001", "EXP-0001", "LG-0001", "LT-0001"}},
             {{.kind = QStringLiteral("expense")}, {"EXP-0002", "EXP-0001"}},
             {{.party = QStringLiteral(" SANA malik")}, {"LR-0001", "LT-0001"}},
             {{.party = QStringLiteral("   ")}, {"TRF-0001", "EXP-0002", "LR-0001", "EXP-0001", "LG-0001", "LT-0001"}},
             {{.party = QStringLiteral("x' OR '1'='1")}, {}},
             {{.from = QStringLiteral("2024-05-02"), .to = QStringLiteral("2024-05-03 23:59")},
              {"LR-0001", "EXP-0001", "LG-0001"}},
             {{.account = idOf("1002")}, {"TRF-0001", "EXP-0002"}},
             {{.q = QStringLiteral("rent")}, {"EXP-0001"}},              // the debit account's name
             {{.q = QStringLiteral("BANK")}, {"TRF-0001", "EXP-0002"}},  // the credit or debit account's name
             {{.q = QStringLiteral("50%")}, {"EXP-0001"}},
             {{.q = QStringLiteral("tea_")}, {"EXP-0002"}},
             {{.q = QStringLiteral("%' OR 1=1 --")}, {}},
             {page(Books::VoucherQuery{}, 2, 4, false), {"LG-0001", "LT-0001"}},
             {page(Books::VoucherQuery{}, 0, -1, false), {"TRF-0001"}},
         }) {
        SCOPED_TRACE(ids(vouchers(k.query)).size());
        EXPECT_EQ(ids(vouchers(k.query)), k.nos);
    }

    // A search longer than SQLite's pattern limit is cut, never an error.
    EXPECT_TRUE(vouchers({.q = QString(60000, QLatin1Char('a'))}).empty());

    // The page holds one row, while total and sum cover every match: 300+20.25 = 320.25.
    const Json paged = vouchers(page(Books::VoucherQuery{.kind = QStringLiteral("expense")}, 1));
    EXPECT_EQ(paged["total"], 2);
    EXPECT_EQ(paged["sum"].get<double>(), 320.25);
    ASSERT_EQ(paged["rows"].size(), 1u);
    const Json& row = paged["rows"][0];
    EXPECT_EQ(row["kind"], "expense");
    EXPECT_EQ(row["date"], "2024-05-04");
    EXPECT_EQ(row["debit_name"], "Salaries and Wages");
    EXPECT_EQ(row["credit_name"], "Bank and Wallets");
    EXPECT_EQ(row["note"], "tea_boy");
    // An unset party reads as an empty string, but an unset staff reads as null.
    EXPECT_EQ(row["party"], "");
    EXPECT_TRUE(row["staff"].is_null());
    const Json none = vouchers(page(Books::VoucherQuery{.kind = QStringLiteral("journal")}, std::nullopt));
    EXPECT_EQ(none["total"], 0);
    EXPECT_EQ(none["sum"].get<double>(), 0.0);
}

TEST_F(BooksReadsTest, AnUnpagedVoucherListStopsAtFiveHundred) {
    // Inserts 501 income vouchers, all on one day, each with a staff name.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
        "INSERT INTO acc_vouchers (kind, no, date, debit_account_id, credit_account_id, amount, staff) "
        "SELECT 'income', i, '2024-05-01', (SELECT id FROM acc_accounts WHERE code = '1001'), "
        "(SELECT id FROM acc_accounts WHERE code = '3002'), 1, 'Ali' FROM n");
    const Json rows = vouchers();
    // An unpaged list stops at 500 rows. On a shared date the highest number comes first,
    // INC-0501.
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows[0]["no"], "INC-0501");
    EXPECT_EQ(rows[0]["staff"], "Ali");
}
