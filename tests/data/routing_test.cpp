// The routed calls of the client: local router, then accounting router, then the service.
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "local_api_fixture.h"
#include "support/fake_service.h"
#include "widgets/paged.h"

namespace kasro::test {

// Points the client singleton at a fake service that answers {"from":"service"} to every request,
// so any call the local routers leave unhandled shows in requestCount and in its answer.
class RoutingTest : public LocalApiTest {
protected:
    void SetUp() override {
        LocalApiTest::SetUp();
        api().setBaseUrl(service.baseUrl());
        service.setHandler([](const FakeRequest&) { return FakeAnswer::json(Json::object({{"from", "service"}})); });
    }
    void TearDown() override {
        // The client is one process-wide instance, so its base URL is cleared here and the fake's
        // address does not stay behind for other tests.
        api().setBaseUrl({});
        LocalApiTest::TearDown();
    }
    static ApiClient& api() { return ApiClient::instance(); }

    FakeService service;
};

TEST_F(RoutingTest, GetLaysTheGivenQueryOverThePathsOwn) {
    const QString tea = product(QStringLiteral("Tea"));
    receive(tea, 10, {}, 5, 10);
    const QString stall = customer(QStringLiteral("Tea Stall"));
    auto sell = [&](const char* date, const QString& customerUid) {
        Json body = Json::object({{"lines", lines({{tea, 1}})}, {"date", date}});
        if (!customerUid.isEmpty()) body["customer_uid"] = toStd(customerUid);
        post(QStringLiteral("sales"), body);
    };
    sell("2024-05-02", stall);
    sell("2024-05-03", {});
    sell("2023-12-01", stall);  // before "from"

    // The path's own from=2024-01-01 stays, and its empty q is replaced by the given q=tea. Only
    // the 2024-05-02 sale, sold to "Tea Stall", matches both: the 2024-05-03 sale has no customer,
    // and the 2023-12-01 sale is before from.
    const Json found =
        runTask(api().get(QStringLiteral("/sales?from=2024-01-01&q="), {{QStringLiteral("q"), QStringLiteral("tea")}}));
    ASSERT_TRUE(found.is_array());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(textOf(found[0]["date"]).left(10), "2024-05-02");
    EXPECT_EQ(service.requestCount(), 0u);

    // POST keeps the path as given; the router reads the segments before the "?".
    runTask(api().post(QStringLiteral("/sales?ignored=1"), Json::object({{"lines", lines({{tea, 1}})}})));
    // Three sales above plus this one.
    EXPECT_EQ(count(QStringLiteral("sales")), 4);

    // The list kit's page goes the same way.
    const PageResult page = runTask(PageResult::get(QStringLiteral("/sales"), {}, 2, 0));
    // A page of 2 rows out of a total of 4, served without reaching the service.
    EXPECT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.total, 4);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(RoutingTest, AccountingPathsNeverReachTheService) {
    for (const char* path : {"accounts", "/accounts/ledger?x=1", "money-accounts/3"}) {
        const QString p = QString::fromLatin1(path);
        // Methods 0 to 3 stand for GET, POST, PUT and DELETE.
        for (int method = 0; method < 4; ++method) {
            // GET on a money-accounts path answers a list instead of 404.
            if (method == 0 && p.startsWith(QLatin1String("money"))) {
                EXPECT_TRUE(runTask(api().get(p)).is_array());  // the money accounts of this device
                continue;
            }
            const ApiException e = apiErrorOf([&] {
                if (method == 0) runTask(api().get(p));
                if (method == 1) runTask(api().post(p, Json::object()));
                if (method == 2) runTask(api().put(p, Json::object()));
                if (method == 3) runTask(api().del(p));
            });
            EXPECT_EQ(e.message, "Not found.") << path << " " << method;
            EXPECT_EQ(e.status, 404);
        }
    }
    EXPECT_EQ(service.requestCount(), 0u);
    // handles ignores leading and trailing slashes but needs a whole first segment: "account" and
    // the query-only "?accounts" are not its paths.
    EXPECT_TRUE(AccountsApi::handles(QStringLiteral("//money-accounts/")));
    EXPECT_FALSE(AccountsApi::handles(QStringLiteral("account")));
    EXPECT_FALSE(AccountsApi::handles(QStringLiteral("?accounts")));
    // _int accepts signed whole numbers only; a decimal, text or a missing value gives nullopt.
    EXPECT_EQ(AccountsApi::_int(QStringLiteral("42")), 42);
    EXPECT_EQ(AccountsApi::_int(QStringLiteral("-3")), -3);
    EXPECT_EQ(AccountsApi::_int(QStringLiteral("4.5")), std::nullopt);
    EXPECT_EQ(AccountsApi::_int(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(AccountsApi::_int(std::nullopt), std::nullopt);
}

TEST_F(RoutingTest, OtherPathsGoToTheServiceWithoutEmptyValues) {
    // Empty values are dropped from both the path's query and the given one: x= and z go, y=1
    // stays, and the path gets the /api prefix.
    EXPECT_EQ(runTask(api().get(QStringLiteral("/team?x=&y=1"), {{QStringLiteral("z"), QString()}})),
              Json::object({{"from", "service"}}));
    const FakeRequest r = service.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/team");
    EXPECT_EQ(r.target, "/api/team?y=1");

    runTask(api().post(QStringLiteral("/support"), Json::object({{"a", 1}})));
    EXPECT_EQ(service.lastRequest().method, "POST");
    runTask(api().put(QStringLiteral("/shop/kind"), Json::object()));
    EXPECT_EQ(service.lastRequest().method, "PUT");
    runTask(api().del(QStringLiteral("/devices/4")));
    EXPECT_EQ(service.lastRequest().path, "/api/devices/4");
    // All four calls in this test reached the service.
    EXPECT_EQ(service.requestCount(), 4u);
}

}  // namespace kasro::test
