// Desktop notifications: the mute switch, the retried start and the click hand-over.
#include "core/notify.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include "core/desktop_notifications.h"
#include "core/json.h"
#include "support/coro.h"
#include "support/fake_platform.h"

namespace kasro {
namespace {

using test::runTask;

// Swaps the settings hooks for in-memory ones backed by stored, installs a fake platform and
// clears the test-run variable so Notify behaves as it does outside tests; TearDown undoes each
// step.
class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv(Notify::kTestRunVariable);  // these tests are about showing notices
        platform = test::installFakePlatform();
        // Clears what Notify cached in an earlier test, such as the switch and readiness.
        Notify::_reset();
        m_read = Notify::readSettings;
        m_save = Notify::saveSettings;
        // The inner coroutine takes readable and stored as parameters, which are copied into its
        // frame; captures of the temporary outer lambda would not outlive it. A false readable
        // makes the read throw.
        Notify::readSettings = [this] {
            return [](bool readable, Json stored) -> QCoro::Task<Json> {
                if (!readable) throw std::runtime_error("store closed");
                co_return stored;
            }(readable, stored);
        };
        // Saves merge each given key into stored and leave other keys untouched.
        Notify::saveSettings = [this](Json map) {
            return [](Json* stored, Json map) -> QCoro::Task<> {
                for (auto it = map.begin(); it != map.end(); ++it) (*stored)[it.key()] = it.value();
                co_return;
            }(&stored, std::move(map));
        };
    }
    void TearDown() override {
        Notify::_reset();
        Notify::readSettings = m_read;
        Notify::saveSettings = m_save;
        PlatformRegistry::instance().clear();
        // Puts the test-run variable back; while it is set, Notify shows nothing and reads no
        // settings.
        qputenv(Notify::kTestRunVariable, "1");
    }

    test::FakePlatform platform{};
    Json stored = Json::object();
    bool readable = true;

private:
    std::function<QCoro::Task<Json>()> m_read;
    std::function<QCoro::Task<>(Json)> m_save;
};

TEST_F(NotifyTest, ATestRunShowsNothingAndReadsNothing) {
    qputenv(Notify::kTestRunVariable, "1");
    stored["notify_off"] = "1";
    EXPECT_FALSE(Notify::supported());
    EXPECT_FALSE(runTask(Notify::enabled()));
    runTask(Notify::show(1, "Title", "Body", "out"));
    EXPECT_EQ(platform.notifications->inits, 0);
    EXPECT_TRUE(platform.notifications->shown.isEmpty());
    EXPECT_FALSE(Notify::muted);  // nothing was read
}

TEST_F(NotifyTest, MutedSendsNothingUntilUnmutedInTheSameRun) {
    stored["notify_off"] = "1";
    // enabled reads notify_off once, and only the value "1" mutes.
    EXPECT_TRUE(runTask(Notify::enabled()));
    EXPECT_TRUE(Notify::muted);
    runTask(Notify::show(1, "2 more products are now out of stock", "Sugar, Rice", "out"));
    EXPECT_TRUE(platform.notifications->shown.isEmpty());

    // setMuted saves "0" and changes the cached switch, so the next show goes out even after the
    // store is set back to "1".
    runTask(Notify::setMuted(false));
    EXPECT_EQ(stored["notify_off"], "0");
    stored["notify_off"] = "1";  // not read again: the switch holds for this run
    runTask(Notify::show(1, "2 more products are now out of stock", "Sugar, Rice", "out"));
    ASSERT_EQ(platform.notifications->shown.size(), 1);
    const auto& n = platform.notifications->shown.first();
    EXPECT_EQ(n.id, 1);
    EXPECT_EQ(n.title, "2 more products are now out of stock");
    EXPECT_EQ(n.body, "Sugar, Rice");
    EXPECT_EQ(n.payload, "out");

    runTask(Notify::setMuted(true));
    EXPECT_EQ(stored["notify_off"], "1");
    // The payload is left out here; muted again, the count stays at one.
    runTask(Notify::show(9, "Notifications are on", "Body"));
    EXPECT_EQ(platform.notifications->shown.size(), 1);
}

TEST_F(NotifyTest, OnlyOneMeansMuted) {
    for (const char* value : {"0", "", "yes", "true", "01"}) {
        Notify::_reset();
        stored["notify_off"] = value;
        // Each value is preceded by _reset so init reads the store afresh.
        runTask(Notify::init());
        EXPECT_FALSE(Notify::muted) << value;
    }
}

TEST_F(NotifyTest, WithoutAServiceNothingIsShownAndTheStartIsRetried) {
    platform.notifications->available = false;
    // enabled tries to start the service once and show tries again, which makes two starts.
    EXPECT_FALSE(runTask(Notify::enabled()));
    runTask(Notify::show(3, "1 more batch now expires within 30 days", "Open Kasro to see them.", "expiry"));
    EXPECT_FALSE(Notify::ready);
    EXPECT_TRUE(platform.notifications->shown.isEmpty());
    EXPECT_EQ(platform.notifications->inits, 2);

    platform.notifications->available = true;  // the service came up
    // The third start succeeds because the fake now reports a service, and the requested notice is
    // shown.
    runTask(Notify::show(3, "1 more batch now expires within 30 days", "Open Kasro to see them.", "expiry"));
    EXPECT_TRUE(Notify::ready);
    EXPECT_EQ(platform.notifications->shown.size(), 1);
    runTask(Notify::init());
    EXPECT_EQ(platform.notifications->inits, 3);  // once ready, never again
}

TEST_F(NotifyTest, AnUnreadableStoreKeepsTheSwitchAndFailedSavesAreIgnored) {
    readable = false;
    Notify::muted = true;
    // The read throws, yet the preset switch survives and enabled still answers true.
    EXPECT_TRUE(runTask(Notify::enabled()));
    EXPECT_TRUE(Notify::muted);
    Notify::saveSettings = [](Json) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    };
    // The save throws, but setMuted swallows it and still flips the in-memory switch.
    runTask(Notify::setMuted(false));
    EXPECT_FALSE(Notify::muted);
}

TEST_F(NotifyTest, AClickReachesTheShellOnlyWhileItListens) {
    runTask(Notify::init());
    // The fake's click reaches Notify, which forwards it only once onTap is set, so this first
    // click is dropped.
    platform.notifications->click("out");  // no shell open: nothing happens
    QStringList taps;
    Notify::onTap = [&](const QString& payload) { taps << payload; };
    platform.notifications->click("low");
    // A null payload reaches the shell as an empty string.
    platform.notifications->click(QString());
    EXPECT_EQ(taps, QStringList({"low", ""}));
}

TEST(DesktopNotifications, WithoutASessionBusNothingFails) {
    // The D-Bus client is only exercised where no session bus exists; init then reports false and
    // show quietly does nothing.
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "this machine has a session bus";
    DesktopNotifications notices;
    bool clicked = false;
    EXPECT_FALSE(runTask(notices.init([&](const QString&) { clicked = true; })));
    runTask(notices.show(1, "Title", "Body", "out"));
    EXPECT_FALSE(clicked);
}

}  // namespace
}  // namespace kasro
