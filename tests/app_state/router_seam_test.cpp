// The local router reads the signed-in user's role and rights from the session at every call.
#include "core/perms.h"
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

// The caller the router reads at every call is worked out apart from the session's own readers; both
// must give the same role, permissions and rights for any user record.
TEST_F(RouterSeamTest, TheCallerAgreesWithTheSessionsReaders) {
    auto expectSame = [this](const std::string& label) {
        SCOPED_TRACE(label);
        const Caller who = session().caller();
        EXPECT_EQ(who.role, session().role());
        EXPECT_EQ(who.perms, session().permissions());
        EXPECT_EQ(who.seeCost, session().seeCost());
        EXPECT_EQ(who.rights.price, session().can(perm::salePrice()));
        EXPECT_EQ(who.rights.discount, session().can(perm::saleDiscount()));
        EXPECT_EQ(who.rights.udhaar, session().can(perm::saleUdhaar()));
        for (const char* name : {"sales", "categories.edit", "medicines.edit", "cost.view", "accounts"})
            EXPECT_EQ(who.can(QString::fromLatin1(name)), session().can(QString::fromLatin1(name))) << name;
    };
    ASSERT_FALSE(session().account().has_value());
    expectSame("signed out");
    for (const char* user : {
             R"({"role":"owner"})",
             R"({"role":"Owner"})",
             R"({"role":""})",
             R"({"name":"no role"})",
             R"({"role":"manager"})",
             R"({"role":"manager","perms":["medicines.edit"]})",
             R"({"role":"cashier","perms":["sales","customers","reports"]})",
             R"({"role":"cashier","perms":["sales.add","cost.view","sale.price","categories.edit"]})",
             R"({"role":"cashier","perms":"sales"})",
             R"({"role":"cashier"})",
             R"("not a map")",
         }) {
        keep(user);
        expectSame(user);
    }
}

}  // namespace kasro::test
