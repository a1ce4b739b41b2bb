/*
 * Checks the shop-kind helpers with the SessionTest fixture: hasFeature reading the stored
 * biz_kind, refreshBizKind taking the kind from the profile endpoint, and saveBizKind sending it
 * to the service or, for an offline shop, only storing it.
 */
#include "app_state/shop_kind.h"

#include <gtest/gtest.h>

#include "app_state/session_fixture.h"
#include "support/api_error.h"

namespace kasro::test {
namespace {

// With no kind every feature is on; bakery turns weight and loyalty on but serial off.
TEST_F(SessionTest, HasFeatureFollowsTheShopKind) {
    EXPECT_TRUE(hasFeature("serial"));  // not set: everything on
    runTask(session().saveSettings(oneSetting("biz_kind", "bakery")));
    EXPECT_TRUE(hasFeature("weight"));
    EXPECT_FALSE(hasFeature("serial"));
    EXPECT_TRUE(hasFeature("loyalty"));
}

// A failed unforced refresh is not retried. A forced one keeps the local kind while profile_at
// (200) is newer than profile_pushed (100); once both are 200 it takes meat and leaves profile_at
// alone. An offline shop sends no request.
TEST_F(SessionTest, RefreshBizKindAsksOncePerRunAndKeepsAnUnsentKind) {
    ApiClient::instance().token = "t";
    route("GET /api/auth/me", FakeAnswer::empty(500));
    runTask(refreshBizKind());
    runTask(refreshBizKind());
    EXPECT_EQ(service.requestCount(), 1u);  // a failure is not repeated without force

    Json me = Json::parse(R"({"shop":{"biz_kind":"meat"}})");
    route("GET /api/auth/me", FakeAnswer::json(me));
    runTask(session().saveSettings({{"biz_kind", "salon"}, {"profile_at", "200"}, {"profile_pushed", "100"}}));
    runTask(refreshBizKind(true));
    EXPECT_EQ(session().setting("biz_kind"), "salon");  // changed here and not sent yet

    runTask(session().saveSettings(oneSetting("profile_pushed", "200")));
    runTask(refreshBizKind(true));
    EXPECT_EQ(session().setting("biz_kind"), "meat");
    EXPECT_EQ(session().setting("profile_at"), "200");  // no stamp
    EXPECT_EQ(service.requestCount(), 3u);

    runTask(session().saveSettings(oneSetting("shop_mode", "offline")));
    runTask(refreshBizKind(true));
    EXPECT_EQ(service.requestCount(), 3u);  // an offline shop keeps its own kind
}

// Online, the kind is stored only after the PUT succeeds and profile_at stays empty; offline it is
// stored without any request and profile_at is stamped with Clock::nowMs().
TEST_F(SessionTest, SaveBizKindOnlineAndOffline) {
    ApiClient::instance().token = "t";
    route("PUT /api/shop/kind", FakeAnswer::empty(503));
    EXPECT_THROW(runTask(saveBizKind("toys")), ApiException);
    EXPECT_EQ(session().setting("biz_kind"), "");

    route("PUT /api/shop/kind", FakeAnswer::json(Json::object()));
    runTask(saveBizKind("toys"));
    EXPECT_EQ(service.lastRequest().json()["biz_kind"], "toys");
    EXPECT_EQ(session().setting("biz_kind"), "toys");
    EXPECT_EQ(session().setting("profile_at"), "");

    runTask(session().saveSettings(oneSetting("shop_mode", "offline")));
    const size_t requests = service.requestCount();
    runTask(saveBizKind("meat"));
    EXPECT_EQ(service.requestCount(), requests);
    EXPECT_EQ(session().setting("biz_kind"), "meat");
    EXPECT_EQ(session().setting("profile_at"), QString::number(Clock::nowMs()));
}

}  // namespace
}  // namespace kasro::test
