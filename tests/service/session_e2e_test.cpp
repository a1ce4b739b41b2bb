// The app's own session signing up, in and out against the running service.
#include "app_state/session.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/store_fixture.h"
#include "service_fixture.h"
#include "support/coro.h"
#include "support/fake_platform.h"
#include "sync/sync_service.h"

namespace kasro::test {
namespace {

class ServiceSession : public StoreTest {
protected:
    // Number of detached tasks already running when SetUp runs, so TearDown waits only for the
    // ones this test started.
    int m_detachedBefore = 0;
    // Runs the store setup first, then starts the service before pointing ApiClient at its base
    // URL. It clears the token, the auth-lost handler, the session and sync so nothing from an
    // earlier test carries over.
    void SetUp() override {
        StoreTest::SetUp();
        m_detachedBefore = detachedRunning();
        service.start();
        platform = installFakePlatform();
        ApiClient& api = ApiClient::instance();
        api.setBaseUrl(service.baseUrl());
        api.token.reset();
        api.onAuthLost = {};
        Session::instance()._reset();
        runTask(SyncService::instance().stop());
        // A raw HTTP client on the service's own port checks tokens directly, apart from the app's
        // ApiClient.
        http = std::make_unique<httplib::Client>("127.0.0.1", service.port);
    }
    void TearDown() override {
        // Detached work (revocations, sync stops) ends while the service still runs.
        waitUntil([this] { return detachedRunning() <= m_detachedBefore; }, 5000);
        runTask(SyncService::instance().stop());
        ApiClient::instance().token.reset();
        ApiClient::instance().onAuthLost = {};
        ApiClient::instance().setBaseUrl(QString());
        Session::instance()._reset();
        PlatformRegistry::instance().clear();
        service.stop();
        StoreTest::TearDown();
    }

    // Returns the status of /api/auth/me for the token, or 0 when no reply came back at all.
    int meStatus(const QString& token) {
        auto r = http->Get("/api/auth/me", {{"Authorization", "Bearer " + token.toStdString()}});
        return r ? r->status : 0;
    }

    // dir comes before service because members are built in declaration order and service is built
    // from dir.path().
    QTemporaryDir dir;
    LocalService service{dir.path()};
    FakePlatform platform{};
    std::unique_ptr<httplib::Client> http;
};

TEST_F(ServiceSession, AnOfflineShopSignsUpOutAndInThroughTheService) {
    Session& s = Session::instance();
    // Asks the service for a signup code first, so service.codeFor has one to hand to signUp.
    ASSERT_TRUE(
        http->Post("/api/auth/email-code", R"({"email":"e2e@shop.pk","purpose":"signup"})", "application/json"));
    runTask(s.signUp(QStringLiteral("Madina Store"), QStringLiteral("Ali Raza"), QStringLiteral("0300 1234567"),
                     QStringLiteral("e2e@shop.pk"), QStringLiteral("secret-pass"), QStringLiteral("offline"),
                     service.codeFor(QStringLiteral("e2e@shop.pk"))));
    ASSERT_TRUE(s.signedIn());
    EXPECT_EQ(s.mode(), "offline");
    EXPECT_TRUE(s.isOwner());
    EXPECT_EQ(s.shopName(), "Madina Store");
    EXPECT_FALSE(s.shopId().isEmpty());

    // The token is kept while still signed in so the service can be asked about it after sign-out.
    const QString token = ApiClient::instance().token.value_or(QString());
    ASSERT_EQ(meStatus(token), 200);
    runTask(s.signOut());
    EXPECT_FALSE(s.signedIn());
    // Revocation is detached work that may end after signOut returns, so the status is polled
    // until it turns 401.
    waitUntil([&] { return meStatus(token) == 401; });
    EXPECT_EQ(meStatus(token), 401);

    runTask(s.signIn(QStringLiteral("e2e@shop.pk"), QStringLiteral("secret-pass")));
    EXPECT_TRUE(s.signedIn());
    EXPECT_EQ(s.mode(), "offline");
    EXPECT_EQ(s.userEmail(), "e2e@shop.pk");
}

}  // namespace
}  // namespace kasro::test
