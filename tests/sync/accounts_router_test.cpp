// The accounting router against a test session and the fake service: rights first, then the choice
// between the service and this device's books, the fall-back of reads and the refusal of writes.
#include <QCoroSignal>
#include <QSignalSpy>

#include "app_state/session_fixture.h"
#include "data/accounts_api.h"
#include "data/books.h"
#include "data/data_bus.h"
#include "support/api_error.h"

namespace kasro::test {

// Builds on SessionTest's session and fake service, with a two-second request limit and a 1 ms
// pause between retries so that a dropped answer fails quickly; TearDown puts the default timing
// back before the session goes, so no later test keeps the short limits.
class AccountsRouterTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ApiClient::Timing quick;
        quick.request = std::chrono::milliseconds(2000);
        quick.retryPause = std::chrono::milliseconds(1);
        ApiClient::instance().setTiming(quick);
    }
    void TearDown() override {
        ApiClient::instance().setTiming({});
        SessionTest::TearDown();
    }
    // Makes the given user JSON the signed-in account; each later request is checked against its
    // role and perms.
    void as(const char* user) { runTask(session()._keepAccount(answer(7, {}, Json::parse(user)))); }
    // Signed in to an online shop whose own records were sent.
    void online(const char* user = R"({"role":"owner","name":"Asad"})") {
        // Unlike as() alone, this sets a token; the tests that only call as() expect the fake
        // service to see no request.
        ApiClient::instance().token = "t";
        as(user);
    }
    // Runs a GET to its end through the same client the app uses, so the router chooses between
    // the service and this device's books; query pairs go along.
    static Json get(const char* path, AccountsApi::Query query = {}) {
        return runTask(ApiClient::instance().get(QString::fromLatin1(path), query));
    }
    static ApiException getError(const char* path) {
        return apiErrorOf([&] { get(path); });
    }
    bool showing() const { return AccountsApi::showingLocal().value(); }
    // Ensures the local chart exists, then reads the id of the account with that code, as for the
    // credit side of the capital entry below.
    qint64 accountId(const char* code) {
        return job([code](Db& db) {
            Books::ensureChart(db);
            return asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({code})));
        });
    }
};

TEST_F(AccountsRouterTest, RightsAreTestedBeforeAnythingElse) {
    as(R"({"role":"cashier","perms":["customers"]})");
    EXPECT_TRUE(get("/money-accounts").is_array());
    // The build count is taken after a cache reset, so an unchanged count proves the refused
    // journal read never built the books.
    Books::resetCache();
    const qint64 builds = Books::buildCount();
    const ApiException journal = getError("/accounts/journal");
    EXPECT_EQ(journal.status, 403);
    EXPECT_EQ(journal.code, "NO_PERMISSION");
    EXPECT_EQ(journal.message, "You do not have permission for this.");
    EXPECT_EQ(Books::buildCount(), builds);  // refused before the books were read

    struct Case {
        const char* user;
        const char* method;
        const char* path;
        int status;
    };
    const char* manager = R"({"role":"manager","perms":["accounts","accounts.add","accounts.edit","accounts.delete"]})";
    const char* nobody = R"({"role":"cashier","perms":[]})";
    // The table pins which answer wins when both rights and path are wrong: with no rights an
    // unknown POST gives 404 but an unknown PUT gives 403, and a manager holding every accounts
    // right still gets 403 on the rebuild the owner may run.
    const Case cases[] = {
        {manager, "POST", "/accounts/rebuild", 403},
        {nobody, "POST", "/accounts/unknown", 404},
        {nobody, "PUT", "/accounts/unknown", 403},
        {nobody, "DELETE", "/accounts/vouchers/x", 403},
        {R"({"role":"cashier","perms":["accounts","accounts.edit"]})", "POST", "/accounts/vouchers", 403},
        {R"({"role":"cashier","perms":["accounts","accounts.edit"]})", "POST", "/accounts/chart", 403},
        {R"({"role":"cashier","perms":["accounts","accounts.add"]})", "DELETE", "/accounts/chart/1", 403},
        {manager, "PUT", "/accounts/unknown", 404},
        {manager, "DELETE", "/accounts/chart/abc", 404},
        {manager, "POST", "/accounts/chart/abc/restore", 404},
        {nobody, "GET", "/money-accounts", 403},
        {R"({"role":"owner"})", "GET", "/accounts", 404},
        {R"({"role":"owner"})", "GET", "/accounts/ledger/abc", 404},
        {R"({"role":"owner"})", "GET", "/accounts/nothing", 404},
    };
    // Each case runs as its own user and sends only its own method, so the one exception caught
    // belongs to it; the message names the case when a status differs.
    for (const Case& c : cases) {
        as(c.user);
        const QString method = QString::fromLatin1(c.method);
        const QString path = QString::fromLatin1(c.path);
        const ApiException e = apiErrorOf([&] {
            ApiClient& api = ApiClient::instance();
            if (method == "GET") runTask(api.get(path));
            if (method == "POST") runTask(api.post(path, Json::object()));
            if (method == "PUT") runTask(api.put(path, Json::object()));
            if (method == "DELETE") runTask(api.del(path));
        });
        EXPECT_EQ(e.status, c.status) << c.method << " " << c.path << " " << c.user;
    }

    as(R"({"role":"owner"})");
    const Json check = runTask(ApiClient::instance().post(QStringLiteral("/accounts/rebuild"), Json::object()));
    EXPECT_TRUE(check.is_object());
    EXPECT_FALSE(check.empty());
    // An unknown query parameter changes nothing in the local chart, and no request reaches the
    // service because no token was set.
    EXPECT_EQ(get("/accounts/chart").size(), get("/accounts/chart?x=1").size());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(AccountsRouterTest, OnlineReadsFallBackOnlyWhenTheServiceCannotBeReached) {
    online();
    // An unknown POST is never sent, also for an online shop.
    EXPECT_EQ(apiErrorOf([] { runTask(ApiClient::instance().post(QStringLiteral("/accounts/unknown"), {})); }).status,
              404);
    EXPECT_EQ(service.requestCount(), 0u);

    // A dropped answer counts as an unreachable service: the local chart (at least 20 accounts)
    // answers and the local flag is set.
    route("GET /api/accounts/chart", FakeAnswer::dropped());
    const Json local = get("/accounts/chart");
    ASSERT_TRUE(local.is_array());
    EXPECT_GE(local.size(), 20u);
    EXPECT_TRUE(showing());

    // A 500 is an answer, not an unreachable service, so its error passes through.
    route("GET /api/accounts/chart", FakeAnswer::json(Json::object({{"error", "Server broke"}}), 500));
    EXPECT_EQ(getError("/accounts/chart").status, 500);
    EXPECT_TRUE(showing());  // a refusal leaves it as it was

    // A real answer is returned as it is (one account against 20 or more locally) and clears the
    // flag.
    route("GET /api/accounts/chart", FakeAnswer::json(Json::array({Json::object({{"id", 1}, {"code", "1001"}})})));
    EXPECT_EQ(get("/accounts/chart").size(), 1u);
    EXPECT_FALSE(showing());

    // The service answers every path, even one this device does not know; the query goes along.
    route("GET /api/accounts", FakeAnswer::json(Json::object({{"from", "service"}})));
    EXPECT_EQ(get("/accounts")["from"], "service");
    route("GET /api/accounts/journal", FakeAnswer::json(Json::array()));
    get("/accounts/journal", {{QStringLiteral("q"), QStringLiteral("rent")}});
    EXPECT_EQ(service.lastRequest().param("q").value_or(""), "rent");

    // A 404 with no body falls back to the two local money accounts, while a 500 with an error
    // body does not.
    route("GET /api/money-accounts", FakeAnswer::empty(404));
    const Json money = get("/money-accounts");
    ASSERT_TRUE(money.is_array());
    EXPECT_EQ(money.size(), 2u);  // cash and bank of this device
    route("GET /api/money-accounts", FakeAnswer::json(Json::object({{"error", "No"}}), 500));
    EXPECT_EQ(getError("/money-accounts").status, 500);

    // Records still waiting to be sent: this device's books answer, and say nothing of it.
    AccountsApi::showingLocal().set(true);
    runTask(session().saveSettings(oneSetting(QStringLiteral("upload_pending"), QStringLiteral("1"))));
    service.clearRequests();
    EXPECT_GE(get("/accounts/chart").size(), 20u);
    EXPECT_FALSE(showing());
    EXPECT_EQ(service.requestCount(), 0u);
}

// The pending seam says how many records wait; the sync seam runs only when that is above zero,
// and the read goes on whatever the sync does.
TEST_F(AccountsRouterTest, ReadsWaitForTheFlushOnlyUpToItsLimit) {
    online();
    route("GET /api/accounts/check", FakeAnswer::json(Json::object({{"ok", true}})));
    int syncs = 0;
    qint64 waiting = 0;
    AccountsApi::seams.pending = [&] { return waiting; };
    AccountsApi::seams.sync = [&syncs, this] {
        // State goes in as parameters, not captures: the closure is a temporary that dies once the
        // task is made, and a coroutine's captures would dangle while its parameters are copied
        // into its frame.
        return [](int* syncs, FakeService* service) -> QCoro::Task<> {
            ++*syncs;
            EXPECT_EQ(service->requestCount(), 0u);  // the sync comes before the read
            throw ApiException(QStringLiteral("down"), QStringLiteral("network"), 0);
            co_return;
        }(&syncs, &service);
    };
    get("/accounts/check");
    EXPECT_EQ(syncs, 0);  // nothing waits: no sync
    waiting = 3;
    service.clearRequests();
    EXPECT_EQ(get("/accounts/check")["ok"], true);  // its failure is swallowed
    EXPECT_EQ(syncs, 1);

    // A sync that does not end holds the read only for the limit; it is left running.
    FlushRace never;
    bool ended = false;
    // Five milliseconds is all the read waits for the flush before going on.
    AccountsApi::flushLimit = std::chrono::milliseconds(5);
    AccountsApi::seams.sync = [&never, &ended] {
        return [](FlushRace* never, bool* ended) -> QCoro::Task<> {
            co_await qCoro(never, &FlushRace::done);
            *ended = true;
        }(&never, &ended);
    };
    EXPECT_EQ(get("/accounts/check")["ok"], true);
    // The read has answered while the sync is still suspended.
    EXPECT_FALSE(ended);
    Q_EMIT never.done();
    // Emitting done resumes the sync, showing it was left running rather than cancelled.
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}

TEST_F(AccountsRouterTest, OnlineWritesGoToTheServiceAndNeverFallBack) {
    online();
    QSignalSpy bumps(&DataBus::instance(), &DataBus::changed);
    const Json voucher = Json::object({{"kind", "expense"}, {"amount", 50}});

    // Offline, a write fails with code "network" and status 0; nothing is written to the local
    // vouchers and no DataBus change is sent.
    route("POST /api/accounts/vouchers", FakeAnswer::dropped());
    const ApiException e =
        apiErrorOf([&] { runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), voucher)); });
    EXPECT_EQ(e.message,
              "Connect to the internet to add or change entries. Your shop is on an Online plan, so its books are "
              "kept online.");
    EXPECT_EQ(e.code, "network");
    EXPECT_EQ(e.status, 0);
    // A service refusal comes through with its own status.
    route("DELETE /api/accounts/vouchers/4", FakeAnswer::json(Json::object({{"error", "Entry not found"}}), 404));
    EXPECT_EQ(apiErrorOf([] { runTask(ApiClient::instance().del(QStringLiteral("/accounts/vouchers/4"))); }).status,
              404);
    EXPECT_EQ(bumps.count(), 0);
    EXPECT_EQ(count(QStringLiteral("acc_vouchers")), 0);

    // A list body goes as an empty map; success bumps once.
    route("POST /api/accounts/vouchers", FakeAnswer::json(Json::object({{"id", 9}, {"no", "1"}})));
    EXPECT_EQ(runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), Json::array({1})))["id"], 9);
    EXPECT_EQ(service.lastRequest().json(), Json::object());
    EXPECT_EQ(bumps.count(), 1);
    // A PUT to any path under /accounts goes to the service with its body unchanged and brings the
    // second change signal, still with no local voucher.
    route("PUT /api/accounts/anything", FakeAnswer::json(Json::object({{"ok", true}})));
    EXPECT_EQ(runTask(ApiClient::instance().put(QStringLiteral("/accounts/anything"), voucher))["ok"], true);
    EXPECT_EQ(service.lastRequest().json(), voucher);
    EXPECT_EQ(bumps.count(), 2);
    EXPECT_EQ(count(QStringLiteral("acc_vouchers")), 0);
}

// No token: every write goes to this device's books, and the service gets no request at all.
TEST_F(AccountsRouterTest, LocalWritesKeepTheStaffAndReadTheIdFromThePath) {
    as(R"({"role":"owner","name":"Asad"})");
    const Json cash = get("/money-accounts")[0];
    const Json rent = Json::object({{"name", "Rent of stall"}, {"account_type", "expense"}});
    const qint64 rentId = asInt(runTask(ApiClient::instance().post(QStringLiteral("/accounts/chart"), rent))["id"]);
    ASSERT_GT(rentId, 0);
    // A list body reaches the save as an empty map, which it refuses as such.
    EXPECT_EQ(apiErrorOf([] {
                  runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), Json::array({1})));
              }).message,
              "Choose what kind of entry this is");
    // The journal entry puts 100 into cash from account 5001 before the expense of 20 takes money
    // out of it.
    const Json capital = Json::object({{"kind", "journal"},
                                       {"amount", 100},
                                       {"debit_account_id", cash["id"]},
                                       {"credit_account_id", accountId("5001")},
                                       {"date", "2024-05-01"}});
    runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), capital));
    const Json body = Json::object({{"kind", "expense"},
                                    {"amount", 20},
                                    {"debit_account_id", rentId},
                                    {"credit_account_id", cash["id"]},
                                    {"date", "2024-05-03"}});
    const qint64 id = asInt(runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), body))["id"]);
    // Reads the staff column straight from the database by voucher id, past the router.
    const auto staff = [&] {
        return job([id](Db& db) {
            return db.scalar(QStringLiteral("SELECT staff FROM acc_vouchers WHERE id = ?"), Json::array({id}));
        });
    };
    EXPECT_EQ(staff(), "Asad");
    Json edited = body;
    edited["amount"] = 30;
    // The id comes only from the path; the edited body carries no staff, yet the name kept when
    // the voucher was added stays.
    runTask(ApiClient::instance().put(QStringLiteral("/accounts/vouchers/") + QString::number(id), edited));
    EXPECT_EQ(staff(), "Asad");
    // The kind filter leaves out the journal entry, and an amount of 30 shows the edit was saved.
    const Json listed = get("/accounts/vouchers", {{QStringLiteral("kind"), QStringLiteral("expense")}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(asDouble(listed[0]["amount"]), 30.0);
    runTask(ApiClient::instance().del(QStringLiteral("/accounts/vouchers/") + QString::number(id)));
    // After the delete, only the journal entry is left.
    EXPECT_EQ(get("/accounts/vouchers").size(), 1u);
    EXPECT_EQ(service.requestCount(), 0u);
}

}  // namespace kasro::test
