// A signed-in owner of an online shop with sync running on replaceable steps, and helpers to hold a
// step half-way.
#pragma once

#include <QCoroTimer>
#include <QTimer>
#include <memory>

#include "app_state/session_fixture.h"
#include "support/manual_timers.h"
#include "sync/store_hooks.h"

namespace kasro::test {

// Suspends until *open is true (polled, so the test can open it from anywhere).
inline QCoro::Task<> waitOpen(std::shared_ptr<bool> open) {
    while (!*open) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(2);
        co_await tick;
    }
}

// Sync's change and periodic timers and the gate's polling run on the manual clock: a pass or a
// check comes only when the test moves the clock on.
class SyncTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        runTask(session().saveSettings({{"shop_id", "1"}, {"shop_mode", "online"}}));
        route("POST /api/auth/login", FakeAnswer::json(answer(1, "online")));
        runTask(session().signIn("a", "b"));
        service.clearRequests();
        sync().setSteps(countingSteps());
    }

    SyncService& sync() { return SyncService::instance(); }

    // Steps that only count how often they ran.
    SyncService::Steps countingSteps() {
        return {[this] { return countCall(&pushes); }, [this] { return countCall(&pulls); },
                [this] { return countCall(&catalogs); }};
    }

    ManualTimers clock;
    int pushes = 0;
    int pulls = 0;
    int catalogs = 0;
};

}  // namespace kasro::test
