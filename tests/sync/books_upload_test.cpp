// The books upload against a fake service that keeps a chart: matching, service ids kept for later
// edits and deletions, marks written one by one so that an interrupted upload resumes.
#include <mutex>

#include "app_state/session_fixture.h"
#include "data/books.h"
#include "support/api_error.h"

namespace kasro::test {

class BooksUploadTest : public SessionTest {
protected:
    // Installs the fake service before each test and makes sure the local chart of accounts
    // exists, so the built-ins are in the database before any test saves an account or a voucher.
    void SetUp() override {
        SessionTest::SetUp();
        service.setHandler([this](const FakeRequest& r) { return serve(r); });
        job([](Db& db) { Books::ensureChart(db); });
    }

    // The service: its chart, new ids from 200 (accounts) and 500 (vouchers); request n fails when asked.
    FakeAnswer serve(const FakeRequest& r) {
        // serve and failAt share the request counter and the failure setting, so both take the
        // same lock.
        std::lock_guard lock(m_mutex);
        // Every request is counted, the chart GET included. With m_failAt at 0 nothing fails,
        // because the counter is already 1 by the time it is first compared.
        ++m_seen;
        if (m_failAt == m_seen) return FakeAnswer::json(Json::object({{"error", "Server broke"}}), 500);
        const std::string what = r.method + " " + r.path;
        if (what == "GET /api/accounts/chart") return FakeAnswer::json(chart);
        // A created account goes into the chart, so a later GET returns it. The answer carries the
        // id, which then goes up by one: the first POST gets 200 and the second gets 201.
        if (what == "POST /api/accounts/chart") {
            Json a = r.json();
            a["id"] = m_nextAccount;
            a["code"] = "U" + std::to_string(m_nextAccount);
            a["active"] = true;
            chart.push_back(a);
            return FakeAnswer::json(Json::object({{"id", m_nextAccount++}}));
        }
        // Vouchers are not stored. Each POST only receives the next id, starting at 500.
        if (what == "POST /api/accounts/vouchers") return FakeAnswer::json(Json::object({{"id", m_nextVoucher++}}));
        if (r.method == "PUT" && r.path.rfind("/api/accounts/chart/", 0) == 0) {
            // The prefix "/api/accounts/chart/" is 20 characters long, so the rest of the path is
            // the account id. Only the name of the matching chart entry changes.
            const qint64 id = std::stoll(r.path.substr(20));
            for (Json& a : chart)
                if (asInt(a["id"]) == id) a["name"] = r.json()["name"];
        }
        // Deletions, voucher edits and account edits all end here with a plain ok. A DELETE leaves
        // the chart as it was.
        return FakeAnswer::json(Json::object({{"ok", true}}));
    }
    // Restarts the count, so the nth request after this call is the one that fails. failAt(0)
    // turns failures off.
    void failAt(int nth) {
        std::lock_guard lock(m_mutex);
        m_seen = 0;
        m_failAt = nth;
    }
    // The requests since the last call, as "METHOD /path" (the "/api" prefix left off), GET of the chart left out.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const FakeRequest& r : service.requests())
            if (r.method != "GET") out.push_back(r.method + " " + r.path.substr(4));
        service.clearRequests();
        return out;
    }
    // Leaves the log as it is and returns the first request that matches, or an empty Json when
    // none does.
    Json bodyOf(const std::string& methodAndPath) {
        for (const FakeRequest& r : service.requests())
            if (r.method + " " + r.path.substr(4) == methodAndPath) return r.json();
        return Json();
    }

    qint64 upload() { return runTask(Books::uploadTo(ApiClient::instance())); }
    bool pending() { return runTask(Books::hasPendingUpload()); }
    // Looks up the local id of an account by its code, for example "1001".
    qint64 idOf(const char* code) {
        return job([code](Db& db) {
            return asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({code})));
        });
    }
    // Creates an account when no id is given and edits account id otherwise. Returns the local id
    // from the saved record.
    qint64 account(const Json& body, std::optional<qint64> id = std::nullopt) {
        return asInt(runTask(Repo::job(&Books::saveAccount, body, id))["id"]);
    }
    qint64 voucher(const Json& body, std::optional<qint64> id = std::nullopt) {
        // Creates a voucher when no id is given and edits voucher id otherwise. A fixed name
        // string is passed along with the body.
        return asInt(runTask(Repo::job(&Books::saveVoucher, body, id, QStringLiteral("Asad")))["id"]);
    }
    // Pays the given account from account 1001, which capital() funds.
    Json expense(qint64 on, double amount, const char* date) {
        return Json::object({{"kind", "expense"},
                             {"amount", amount},
                             {"debit_account_id", on},
                             {"credit_account_id", idOf("1001")},
                             {"date", date}});
    }
    // Cash the expenses can be paid from.
    void capital() {
        // Dated 2024-05-01, earlier than every other voucher in these tests, so it is sent first.
        // It debits 1001 and credits 5001.
        voucher(Json::object({{"kind", "journal"},
                              {"amount", 1000},
                              {"debit_account_id", idOf("1001")},
                              {"credit_account_id", idOf("5001")},
                              {"date", "2024-05-01"}}));
    }
    void markAllUploaded() { sql(QStringLiteral("UPDATE acc_vouchers SET uploaded = 1")); }

    // The service's chart: the built-ins as they came with the shop, and a user account "fuel".
    Json chart = [] {
        Json list = Json::array();
        qint64 id = 101;
        for (const BuiltInAccount& b : Books::builtIns())
            list.push_back(Json::object({{"id", id++},
                                         {"code", b.code},
                                         {"name", b.name},
                                         {"opening_balance", 0},
                                         {"is_system", b.isSystem},
                                         {"is_money", b.isMoney},
                                         {"active", 1}}));
        list.push_back(
            Json::object({{"id", 150}, {"code", "6001"}, {"name", "fuel"}, {"is_money", false}, {"active", "1"}}));
        return list;
    }();

private:
    std::mutex m_mutex;
    int m_seen = 0;
    int m_failAt = 0;
    qint64 m_nextAccount = 200;
    qint64 m_nextVoucher = 500;
};

TEST_F(BooksUploadTest, MatchesTheServiceChartAndSendsTheVouchersWithItsIds) {
    // Only the unchanged built-ins exist here, so nothing is sent apart from the chart GET, which
    // sent() leaves out.
    EXPECT_FALSE(pending());  // untouched built-ins only
    EXPECT_EQ(upload(), 0);
    EXPECT_TRUE(sent().empty());

    // The service already has "fuel" (id 150), so this account is matched to it and renamed with a
    // PUT instead of being created.
    const qint64 fuel = account(Json::object({{"name", "Fuel"}, {"account_type", "expense"}}));
    account(Json::object({{"name", "Cash box"}, {"account_type", "asset"}}), idOf("1001"));
    const qint64 rent = account(Json::object({{"name", "Stall rent"}, {"account_type", "expense"}}));
    const qint64 old = account(Json::object({{"name", "Old fees"}, {"account_type", "expense"}}));
    capital();
    voucher(expense(rent, 40, "2024-05-03 10:00:00"));
    voucher(expense(old, 10, "2024-05-02"));
    // The voucher above uses this account, so it is archived. The upload creates it on the service
    // and then deletes it.
    runTask(Repo::job(&Books::deleteAccount, old));  // used: archived
    const qint64 gone = voucher(expense(fuel, 5, "2024-05-04"));
    // This voucher is removed before any upload, so it never produces a request.
    runTask(Repo::job(&Books::deleteVoucher, gone));  // never sent: never sent later either
    EXPECT_TRUE(pending());

    EXPECT_EQ(upload(), 3);
    const std::vector<std::string> expected = {
        "PUT /accounts/chart/101",  // 1001 renamed, matched by its code
        "POST /accounts/chart",     // Stall rent or Old fees (codes in order)
        "POST /accounts/chart",
        "PUT /accounts/chart/150",  // "Fuel" is the service's "fuel"
        "POST /accounts/vouchers",  // by date: capital, old fees, rent
        "POST /accounts/vouchers", "POST /accounts/vouchers",
    };
    const std::vector<std::string> got = sent();
    // The find checks below only test presence, so the size check is what makes both "POST
    // /accounts/chart" lines count. The one extra request is the DELETE.
    ASSERT_EQ(got.size(), expected.size() + 1);
    for (const std::string& m : expected) EXPECT_NE(std::find(got.begin(), got.end(), m), got.end()) << m;
    // A prefix match: the archived account gets service id 200 or 201, depending on which of the
    // two new accounts was created first.
    EXPECT_EQ(got.back().rfind("DELETE /accounts/chart/2", 0), 0u)
        << got.back();  // the archived one, made then removed
    // Once everything has been marked as sent, a second upload has nothing to do.
    EXPECT_FALSE(pending());
    EXPECT_EQ(upload(), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(BooksUploadTest, VoucherBodiesCarryServiceIdsPartyAndTheLoansMoneySide) {
    const qint64 rent = account(Json::object({{"name", "Stall rent"}, {"account_type", "expense"}}));
    capital();
    voucher(expense(rent, 40, "2024-05-03 10:00:00"));
    voucher(Json::object({{"kind", "loan_taken"},
                          {"amount", 300},
                          {"party", "Bilal"},
                          {"money_account_id", idOf("1002")},
                          {"date", "2024-05-05"}}));
    voucher(Json::object({{"kind", "loan_given"}, {"amount", 70}, {"party", "Zain"}, {"date", "2024-05-06"}}));
    upload();
    std::vector<Json> bodies;
    for (const FakeRequest& r : service.requests())
        if (r.method == "POST" && r.path == "/api/accounts/vouchers") bodies.push_back(r.json());
    // Sorted by date: capital (05-01), rent (05-03), loan taken (05-05), loan given (05-06).
    ASSERT_EQ(bodies.size(), 4u);
    // The time part of "2024-05-03 10:00:00" is dropped.
    EXPECT_EQ(bodies[1]["date"], "2024-05-03");
    // Stall rent is the only account created, so the service gave it 200. The credit side, 1001,
    // maps to 101.
    EXPECT_EQ(bodies[1]["debit_account_id"], 200);
    EXPECT_EQ(bodies[1]["credit_account_id"], 101);
    EXPECT_FALSE(bodies[1].contains("money_account_id"));
    EXPECT_EQ(bodies[2]["party"], "Bilal");
    EXPECT_EQ(bodies[2]["money_account_id"], 102);
    EXPECT_EQ(bodies[3]["party"], "Zain");
    // No money account was given for this loan, so 0 is sent.
    EXPECT_EQ(bodies[3]["money_account_id"], 0);  // an old loan against Opening Balance Equity
}

TEST_F(BooksUploadTest, LaterChangesGoToTheSameServiceRecords) {
    const qint64 rent = account(Json::object({{"name", "Stall rent"}, {"account_type", "expense"}}));
    capital();
    const qint64 v = voucher(expense(rent, 40, "2024-05-03"));
    const qint64 w = voucher(expense(rent, 15, "2024-05-04"));
    upload();
    sent();

    // The account already has service id 200, so the rename becomes a PUT to 200.
    account(Json::object({{"name", "Shop rent 2"}, {"account_type", "expense"}}), rent);
    // The vouchers got service ids 500 (capital), 501 (v) and 502 (w), so this edit goes to 501
    // and the deletion below goes to 502.
    voucher(expense(rent, 45, "2024-05-03"), v);
    runTask(Repo::job(&Books::deleteVoucher, w));
    EXPECT_TRUE(pending());
    EXPECT_EQ(upload(), 1);
    const std::vector<std::string> got = sent();
    const std::vector<std::string> expected = {"PUT /accounts/chart/200", "PUT /accounts/vouchers/501",
                                               "DELETE /accounts/vouchers/502"};
    // A full equality check, so the order is fixed: the account edit, then the voucher edit, then
    // the deletion.
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(pending());
    EXPECT_EQ(upload(), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(BooksUploadTest, AFailedRequestEndsTheUploadAndTheNextOneResumes) {
    const qint64 rent = account(Json::object({{"name", "Stall rent"}, {"account_type", "expense"}}));
    capital();
    voucher(expense(rent, 40, "2024-05-03"));
    voucher(expense(rent, 15, "2024-05-04"));
    // GET, POST account, POST capital, then the third voucher... the fourth request fails.
    failAt(4);
    // Request 4 is the second expense POST, so only the capital voucher was marked as sent before
    // the error.
    EXPECT_EQ(apiErrorOf([&] { upload(); }).status, 500);
    EXPECT_EQ(
        job([](Db& db) {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers WHERE uploaded = 1")).get<qint64>();
        }),
        1);
    // Clears the failed run's requests from the log.
    sent();
    failAt(0);
    // The account already has a service id and capital is marked, so only the two expenses are
    // sent. The account is not created again.
    EXPECT_EQ(upload(), 2);
    EXPECT_EQ(sent(), (std::vector<std::string>{"POST /accounts/vouchers", "POST /accounts/vouchers"}));

    // A chart answer that is not a list counts as empty; an account POST without an id stops there.
    account(Json::object({{"name", "Tea"}, {"account_type", "expense"}}));
    // Replaces serve: the chart GET now returns an object, and no POST answer carries an id.
    service.setHandler([](const FakeRequest& r) {
        if (r.method == "GET") return FakeAnswer::json(Json::object({{"accounts", Json::array()}}));
        return FakeAnswer::json(Json::object({{"ok", true}}));
    });
    // The error itself is not checked here, only what was sent.
    apiErrorOf([&] { upload(); });
    EXPECT_EQ(sent(), std::vector<std::string>{"POST /accounts/chart"});  // the first account is created anew
    // Tea never received a service id, so it is still waiting to be sent.
    EXPECT_TRUE(pending());
}

}  // namespace kasro::test
