// The local router reads the signed-in user's role and rights from the session at every call.
#include "data/local_api.h"
#include "session_fixture.h"

namespace kasro::test {

class RouterSeamTest : public SessionTest {
protected:
    void keep(const char* user) { runTask(session()._keepAccount(answer(7, {}, Json::parse(user)))); }
};

TEST_F(RouterSeamTest, RightsFollowTheSessionWithoutARestart) {
    // Made to order: sold without stock.
    const Json tea = Json::object({{"name", "Tea"}, {"price", 10}, {"item_kind", "made"}});
    const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, tea, std::nullopt))["uid"]);
    const Json sale = Json::object(
        {{"lines", Json::array({Json::object({{"medicine_uid", toStd(uid)}, {"qty", 1}})})}, {"discount", 1}});

    keep(R"({"role":"cashier","perms":["sales.add"]})");
    const ApiException refused = apiErrorOf([&] { runTask(LocalApi::post(QStringLiteral("sales"), sale)); });
    EXPECT_EQ(refused.code, "NO_PERMISSION");
    EXPECT_TRUE(refused.message.contains(QStringLiteral("give a discount"))) << refused.message.toStdString();
    const ApiException forbidden = apiErrorOf([&] { runTask(LocalApi::get(QStringLiteral("inventory/summary"), {})); });
    EXPECT_EQ(forbidden.status, 403);

    // The grant list gains the right: the same post passes.
    keep(R"({"role":"cashier","perms":["sales.add","sale.discount"]})");
    EXPECT_FALSE(textOf(runTask(LocalApi::post(QStringLiteral("sales"), sale))["uid"]).isEmpty());

    // The owner sees costs; a cashier without "cost.view" does not.
    keep(R"({"role":"owner"})");
    EXPECT_TRUE(runTask(LocalApi::get(QStringLiteral("inventory/summary"), {})).contains("stock_value"));
    keep(R"({"role":"cashier","perms":["inventory"]})");
    EXPECT_FALSE(runTask(LocalApi::get(QStringLiteral("inventory/summary"), {})).contains("stock_value"));
}

}  // namespace kasro::test
