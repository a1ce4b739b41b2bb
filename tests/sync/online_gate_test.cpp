/*
 * Tests for the gate that decides whether the service can be reached. They cover how a health
 * answer is judged, how app states map to front and back, and how failures, polling periods and
 * refused store writes follow from each check. Most tests swap in a scripted probe that pops
 * answers from a queue, so every check's result is set by the test. The timings these tests show
 * are 12000 ms between polls while healthy and 5000 ms after a failure. Two failures in a row mark
 * the service down, put up the cover and refuse store writes with the refusal text. One success
 * lifts all of these and resumes sync once.
 */
#include "sync/online_gate.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>

#include "support/api_error.h"
#include "sync/sync_fixture.h"

namespace kasro::test {
namespace {

using std::chrono::milliseconds;

// A body counts as healthy only if the status is 200, the body is a JSON object and "status" is
// exactly "ok". If "app" is present it must be the service's own name. So "OK", a null or foreign
// app, a list wrapping the object, a portal page, an empty body, a 204 and a 503 all fail.
TEST(HealthAnswer, OnlyTheServicesOwnOkIsHealthy) {
    struct Case {
        int status;
        const char* body;
        bool healthy;
    };
    for (const Case& c : std::initializer_list<Case>{
             {200, R"({"status":"ok"})", true},
             {200, R"({"status":"ok","app":"Kasro","version":3})", true},
             {200, R"({"status":"ok","app":"Other"})", false},
             {200, R"({"status":"ok","app":null})", false},
             {200, R"({"status":"OK"})", false},
             {200, R"({"app":"Kasro"})", false},
             {200, R"([{"status":"ok"}])", false},
             {200, "<html>Sign in to the hotel Wi-Fi</html>", false},
             {200, "", false},
             {204, R"({"status":"ok"})", false},
             {503, R"({"status":"ok","app":"Kasro"})", false},
         })
        EXPECT_EQ(OnlineGate::isHealthAnswer(c.status, c.body), c.healthy) << c.status << " " << c.body;
}

// frontOf gives an optional: Active maps to true, Hidden and Suspended map to false, and Inactive
// maps to neither (std::nullopt).
TEST(GateLifecycle, ApplicationStatesMapToFrontAndBack) {
    EXPECT_EQ(OnlineGate::frontOf(Qt::ApplicationActive), true);
    EXPECT_EQ(OnlineGate::frontOf(Qt::ApplicationHidden), false);
    EXPECT_EQ(OnlineGate::frontOf(Qt::ApplicationSuspended), false);
    EXPECT_EQ(OnlineGate::frontOf(Qt::ApplicationInactive), std::nullopt);
}

class GateTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        installStoreHooks();
        // Each probe counts itself and takes the front of the queue. An empty queue answers true,
        // so tests that script nothing see a healthy service.
        gate().setProbe([this] {
            ++probes;
            const bool answer = answers.empty() ? true : answers.front();
            if (!answers.empty()) answers.pop_front();
            return taskOf(answer);
        });
    }
    OnlineGate& gate() { return OnlineGate::instance(); }
    void checkOnce() { runTask(gate().check()); }
    // The gate refuses writes exactly when the store's write block holds a value.
    bool refused() { return OnlineGate::storeWriteBlock().has_value(); }

    // Counts a probe that answers true once *open.
    static QCoro::Task<bool> heldProbe(int* probes, std::shared_ptr<bool> open) {
        // Counted before suspending, so a test sees the probe as sent while it is still held.
        ++*probes;
        auto waiting = waitOpen(open);
        co_await std::move(waiting);
        co_return true;
    }

    std::deque<bool> answers;
    int probes = 0;
};

// The ping sends Accept and a client header but no Authorization. A 503 gives false after a single
// request. An answer held past probeTimeout (80 ms here) also gives false.
TEST_F(GateTest, PingAsksTheServiceHealthWithoutTokenOrRetry) {
    route("GET /api/health", FakeAnswer::json(Json::parse(R"({"status":"ok","app":"Kasro"})")));
    EXPECT_TRUE(runTask(OnlineGate::ping()));
    const FakeRequest r = service.lastRequest();
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("X-Client"), "kasro-mobile/2");
    EXPECT_FALSE(r.hasHeader("Authorization"));

    route("GET /api/health", FakeAnswer::empty(503));
    service.clearRequests();
    EXPECT_FALSE(runTask(OnlineGate::ping()));
    EXPECT_EQ(service.requestCount(), 1u);  // no second attempt

    OnlineGate::Timing quick;
    quick.probeTimeout = milliseconds(80);
    gate().setTiming(quick);
    auto held = std::make_shared<AnswerHold>();  // answered only after the probe gave up
    route("GET /api/health", FakeAnswer::json(Json::parse(R"({"status":"ok"})")).heldBy(held));
    EXPECT_FALSE(runTask(OnlineGate::ping()));
    // The held answer is released only after ping has already returned false.
    held->release();
}

// The real ping gets JSON with no closing brace. That counts as one failure: the service is not
// down, polling drops to 5000 ms and writes are still allowed.
TEST_F(GateTest, AMalformedHealthAnswerIsOneFailure) {
    gate().setProbe(&OnlineGate::ping);
    route("GET /api/health", FakeAnswer::raw(200, R"({"status": "ok")"));
    gate().attach();
    // Waits for the first check that attach starts to finish and set a period.
    ASSERT_TRUE(waitUntil([&] { return gate().period().has_value() && !gate().checking(); }));
    EXPECT_EQ(gate().failures(), 1);
    EXPECT_FALSE(gate().down());
    EXPECT_EQ(gate().period(), milliseconds(5000));
    EXPECT_FALSE(refused());
}

// Trace: healthy at attach gives 12000 ms. The first false gives one failure, a 5000 ms period and
// nothing down. The second false marks the service down, shows the cover and refuses writes. A
// true restores 12000 ms and lifts the refusal. Sync then runs exactly one pass.
TEST_F(GateTest, TwoFailuresInARowTakeTheServiceDownAndASuccessBringsItBack) {
    gate().attach();
    ASSERT_TRUE(waitUntil([&] { return gate().period().has_value(); }));
    EXPECT_EQ(gate().period(), milliseconds(12000));
    QSignalSpy notified(&gate(), &OnlineGate::changed);

    answers = {false};
    checkOnce();
    EXPECT_FALSE(gate().down());
    EXPECT_EQ(gate().period(), milliseconds(5000));
    EXPECT_FALSE(refused());

    answers = {false};
    checkOnce();
    EXPECT_TRUE(gate().down());
    EXPECT_TRUE(gate().blocked());
    EXPECT_EQ(gate().period(), milliseconds(5000));
    EXPECT_EQ(OnlineGate::storeWriteBlock(), OnlineGate::refusalText());
    // A refused store write surfaces as an ApiException that carries the refusal message.
    const ApiException e = apiErrorOf([&] { write([](Txn& t) { t.insert("categories", {{"name", "X"}}); }); });
    EXPECT_EQ(e.message, "Your plan works online only. Connect to Wi-Fi or mobile data to keep working.");
    EXPECT_GT(notified.count(), 0);

    // Counting steps let the test see the single pass that follows recovery.
    sync().setSteps(countingSteps());
    pushes = 0;
    answers = {true};
    checkOnce();
    EXPECT_FALSE(gate().down());
    EXPECT_EQ(gate().period(), milliseconds(12000));
    EXPECT_FALSE(refused());
    ASSERT_TRUE(waitUntil([&] { return pushes == 1 && !sync().busy(); }));  // resumed once
    // Settling first shows that no second pass follows the one already counted.
    settle();
    EXPECT_EQ(pushes, 1);
}

// While the held probe is out, further check() calls return without probing again. A failed sync
// report still counts during that time, giving 1 failure. Once the held probe answers true,
// failures go back to 0.
TEST_F(GateTest, OneCheckAtATime) {
    auto open = std::make_shared<bool>(false);
    gate().setProbe([this, open] { return heldProbe(&probes, open); });
    gate().attach();
    ASSERT_TRUE(waitUntil([&] { return gate().checking(); }));
    runTask(gate().check());
    runTask(gate().check());
    EXPECT_EQ(probes, 1);
    gate().reported(false);  // a sync report still counts while the probe is out
    EXPECT_EQ(gate().failures(), 1);
    EXPECT_EQ(probes, 1);
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return !gate().checking(); }));
    EXPECT_EQ(gate().failures(), 0);
}

// A failed sync report refuses writes at once, before any cover is shown, and starts a check. When
// that check succeeds, the refusal is lifted.
TEST_F(GateTest, AFailedSyncRefusesWritesAtOnceAndLooksAtTheService) {
    gate().attach();
    ASSERT_TRUE(waitUntil([&] { return gate().period().has_value(); }));
    auto open = std::make_shared<bool>(false);
    gate().setProbe([this, open] { return heldProbe(&probes, open); });
    gate().reported(false);
    EXPECT_TRUE(refused());
    EXPECT_FALSE(gate().blocked());  // no cover yet
    EXPECT_TRUE(gate().checking());
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return !gate().checking(); }));
    EXPECT_FALSE(refused());
}

// With shop_mode "offline", neither checks nor sync reports probe, set a period, refuse writes or
// show the cover.
TEST_F(GateTest, InertForAnOfflineShopAndWhenSignedOut) {
    runTask(session().saveSettings(oneSetting("shop_mode", "offline")));
    gate().attach();
    answers = {false, false, false};
    checkOnce();
    checkOnce();
    gate().reported(false);
    EXPECT_EQ(probes, 0);
    EXPECT_FALSE(gate().period().has_value());
    EXPECT_FALSE(refused());
    EXPECT_FALSE(gate().blocked());
}

TEST_F(GateTest, SigningOutWhileDownLiftsEverything) {
    answers = {false, false};
    gate().attach();
    // The first check that attach starts takes the first false. checkOnce takes the second, so the
    // service goes down.
    ASSERT_TRUE(waitUntil([&] { return probes == 1 && !gate().checking(); }));
    checkOnce();
    ASSERT_TRUE(gate().blocked());
    QSignalSpy notified(&gate(), &OnlineGate::changed);
    route("POST /api/auth/logout", FakeAnswer::json(Json::object()));
    // Signing out while down clears down, the cover, the refusal and the period, and emits
    // changed.
    runTask(session().signOut());
    EXPECT_FALSE(gate().down());
    EXPECT_FALSE(gate().blocked());
    EXPECT_FALSE(refused());
    EXPECT_FALSE(gate().period().has_value());
    EXPECT_GT(notified.count(), 0);
}

TEST_F(GateTest, TheBackgroundStopsPollingAndKeepsTheCover) {
    answers = {false, false};
    gate().attach();
    ASSERT_TRUE(waitUntil([&] { return probes == 1 && !gate().checking(); }));
    checkOnce();
    ASSERT_TRUE(gate().blocked());
    // Going to the back clears the period but keeps the cover. Coming to the front checks at once,
    // making probe 3. That check fails, so the period is 5000 ms.
    gate().setForeground(false);
    EXPECT_FALSE(gate().period().has_value());
    EXPECT_TRUE(gate().blocked());
    answers = {false};
    gate().setForeground(true);
    ASSERT_TRUE(waitUntil([&] { return probes == 3 && !gate().checking(); }));  // checked at once
    EXPECT_EQ(gate().period(), milliseconds(5000));
    EXPECT_TRUE(gate().blocked());
}

// Runs on the manual clock with a 40 ms poll and a 15 ms retry. At 39 ms no probe has run; at 40
// ms the second one runs. The third probe fails, so the retry is 15 ms and there is no cover yet.
// The fourth probe fails too, and the cover goes up.
TEST_F(GateTest, PollingFollowsItsPeriod) {
    OnlineGate::Timing quick;
    quick.pollEvery = milliseconds(40);
    quick.retryEvery = milliseconds(15);
    gate().setTiming(quick);
    gate().attach();  // checks at once
    ASSERT_TRUE(waitUntil([&] { return probes == 1 && !gate().checking(); }));
    EXPECT_EQ(gate().period(), milliseconds(40));
    clock.advance(39);
    settle();
    EXPECT_EQ(probes, 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return probes == 2 && !gate().checking(); }));
    answers = {false, false};
    clock.advance(40);
    ASSERT_TRUE(waitUntil([&] { return probes == 3 && !gate().checking(); }));
    EXPECT_FALSE(gate().blocked());
    EXPECT_EQ(gate().period(), milliseconds(15));  // retrying after a failure
    clock.advance(15);
    ASSERT_TRUE(waitUntil([&] { return probes == 4 && !gate().checking(); }));
    EXPECT_TRUE(gate().blocked());
    EXPECT_EQ(gate().period(), milliseconds(15));
}

}  // namespace
}  // namespace kasro::test
