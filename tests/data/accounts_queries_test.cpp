// Every accounting GET with text filters, the same query map three times: each call answers what the
// first did (the query map's texts outlive each call; a dated period stays dated).
#include "data/accounts_api.h"
#include "local_api_fixture.h"

namespace kasro::test {
namespace {

// Fixture that drives AccountsApi against the local books kept in LocalApiTest's store.
class AccountsQueriesTest : public LocalApiTest {
protected:
    void SetUp() override {
        LocalApiTest::SetUp();
        AccountsApi::seams = {};  // the local books
    }
    // Finds an account id by its chart code. ensureChart runs first so that codes such as "1001"
    // and "4003" exist even in an empty store.
    qint64 account(const char* code) {
        const QString c = QString::fromLatin1(code);
        return job([c](Db& db) {
            Books::ensureChart(db);
            return asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({c})));
        });
    }
    // Posts an expense voucher for party Ali that debits account 4003 and credits 1001, so each
    // one lowers cash. The date and note are what the tests' filters select on.
    void expense(double amount, const char* date, const char* note) {
        runTask(AccountsApi::post(QStringLiteral("accounts/vouchers"), Json{{"kind", "expense"},
                                                                            {"amount", amount},
                                                                            {"date", date},
                                                                            {"note", note},
                                                                            {"party", "Ali"},
                                                                            {"debit_account_id", account("4003")},
                                                                            {"credit_account_id", account("1001")}}));
    }
    // Cash in Hand opened with 1000, so the expenses can be paid from it.
    void openCash() {
        // Names account 1001 "Cash in Hand" and opens it with 1000 from 2023-01-01, enough to
        // cover every expense these tests post.
        runTask(AccountsApi::put(QStringLiteral("accounts/chart/") + QString::number(account("1001")),
                                 Json{{"name", "Cash in Hand"},
                                      {"account_type", "asset"},
                                      {"opening_balance", 1000},
                                      {"opening_date", "2023-01-01"}}));
    }
    // Every call gets the same map object by reference, so any change one call made to its texts
    // would show in the next call's answer.
    static Json get(const QString& path, const AccountsApi::Query& query) {
        return runTask(AccountsApi::get(path, query));  // a copy sharing the map's texts
    }
};

TEST_F(AccountsQueriesTest, EveryGetWithTextFiltersAnswersTheSameThreeTimes) {
    // Same opening as openCash: 1000 in cash from 2023-01-01.
    runTask(AccountsApi::put(QStringLiteral("accounts/chart/") + QString::number(account("1001")),
                             Json{{"name", "Cash in Hand"},
                                  {"account_type", "asset"},
                                  {"opening_balance", 1000},
                                  {"opening_date", "2023-01-01"}}));
    // Three expenses: 100 with note rent on 2 May 2024, 40 with note rent in April 2024, and 7
    // with note tea in December 2023. Only the 100 falls within from and to.
    expense(100, "2024-05-02", "rent");
    expense(40, "2024-04-10", "rent");
    expense(7, "2023-12-30", "tea");
    const QString cash = QString::number(account("1001"));
    const AccountsApi::Query query = {
        {QStringLiteral("from"), QStringLiteral("2024-05-01")},  {QStringLiteral("to"), QStringLiteral("2024-05-31")},
        {QStringLiteral("as_at"), QStringLiteral("2024-05-31")}, {QStringLiteral("party"), QStringLiteral("Ali")},
        {QStringLiteral("kind"), QStringLiteral("expense")},     {QStringLiteral("q"), QStringLiteral("rent")},
        {QStringLiteral("ref_type"), QStringLiteral("voucher")}};
    const QStringList paths = {QStringLiteral("accounts/chart"),         QStringLiteral("accounts/loans"),
                               QStringLiteral("accounts/vouchers"),      QStringLiteral("accounts/vouchers?paged=1"),
                               QStringLiteral("accounts/journal"),       QStringLiteral("accounts/ledger/") + cash,
                               QStringLiteral("accounts/trial-balance"), QStringLiteral("accounts/balance-sheet"),
                               QStringLiteral("accounts/profit-loss"),   QStringLiteral("accounts/summary")};
    // Each path is asked three times with the same map. A different answer on a later call would
    // mean the first call consumed or altered a filter text.
    for (const QString& path : paths) {
        const Json first = get(path, query);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(get(path, query), first) << path.toStdString() << " call " << i + 2;
    }
    // The period is the dated one on every call: May's rent only, never the whole history.
    const Json whole = get(QStringLiteral("accounts/profit-loss"), {});
    for (int i = 0; i < 3; ++i) {
        const Json may = get(QStringLiteral("accounts/profit-loss"), query);
        EXPECT_NE(may, whole) << "call " << i + 1;
        // 147 is 100 + 40 + 7, the whole history of expenses, so that figure must not appear in a
        // May-only answer.
        EXPECT_EQ(may.dump().find("147"), std::string::npos) << may.dump();
    }
    const Json mayVouchers = get(QStringLiteral("accounts/vouchers"), query);
    ASSERT_TRUE(mayVouchers.is_array()) << mayVouchers.dump();
    // Only the 100 rent voucher of 2 May falls in the period and also matches party, kind, q and
    // ref_type.
    EXPECT_EQ(mayVouchers.size(), 1u) << mayVouchers.dump();
    EXPECT_EQ(query.value(QStringLiteral("from")), "2024-05-01");  // the caller's texts are whole
    EXPECT_EQ(query.value(QStringLiteral("party")), "Ali");
}

// Paging values that do not read as numbers ("ten", "1.5x", "yes") must give the same answer as no
// paging keys at all, on each of the three listing paths.
TEST_F(AccountsQueriesTest, UnreadablePagingKeysReadAsAbsent) {
    openCash();
    expense(100, "2024-05-02", "rent");
    expense(40, "2024-04-10", "tea");
    const AccountsApi::Query unreadable = {{QStringLiteral("limit"), QStringLiteral("ten")},
                                           {QStringLiteral("offset"), QStringLiteral("1.5x")},
                                           {QStringLiteral("paged"), QStringLiteral("yes")}};
    for (const QString& path : QStringList{QStringLiteral("accounts/vouchers"), QStringLiteral("accounts/journal"),
                                           QStringLiteral("accounts/ledger/") + QString::number(account("1001"))})
        EXPECT_EQ(get(path, unreadable), get(path, {})) << path.toStdString();
}

// Each malformed query must either give an answer or fail with status 400. Another ApiException
// status fails the EXPECT, and any other exception type escapes the try and fails the test.
TEST_F(AccountsQueriesTest, MalformedQueriesAnswerOrRefuseWith400) {
    openCash();
    expense(100, "2024-05-02", "rent");
    // The cases are: account ids that are not a number or exceed the qint64 range; impossible
    // dates; negative paging; the largest qint64 as a limit; LIKE wildcards and a quote in q; an
    // unknown kind; an empty ref_type; and a party holding one lone QChar 0xD800.
    const QList<AccountsApi::Query> queries = {
        {{QStringLiteral("account"), QStringLiteral("x")}},
        {{QStringLiteral("account"), QStringLiteral("99999999999999999999")}},
        {{QStringLiteral("from"), QStringLiteral("2024-13-45")}, {QStringLiteral("to"), QStringLiteral("yesterday")}},
        {{QStringLiteral("limit"), QStringLiteral("-5")}, {QStringLiteral("offset"), QStringLiteral("-9")}},
        {{QStringLiteral("limit"), QStringLiteral("9223372036854775807")},
         {QStringLiteral("paged"), QStringLiteral("1")}},
        {{QStringLiteral("q"), QStringLiteral("%_\\'")}, {QStringLiteral("kind"), QStringLiteral("nothing")}},
        {{QStringLiteral("ref_type"), QString()}, {QStringLiteral("party"), QString(QChar(0xD800))}},
    };
    for (const QString& path : QStringList{QStringLiteral("accounts/vouchers"), QStringLiteral("accounts/journal"),
                                           QStringLiteral("accounts/ledger/") + QString::number(account("1001"))}) {
        for (const AccountsApi::Query& query : queries) {
            try {
                get(path, query);
            } catch (const ApiException& e) {
                EXPECT_EQ(e.status, 400) << path.toStdString() << ": " << e.message.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace kasro::test
