/*
 * Tests of the sync service, driven through two fixtures: SessionTest, where the service is not
 * started, and SyncTest, where it already runs (its first test checks this) with steps that count
 * pushes, pulls and catalogue pulls. Each test swaps in its own steps with setSteps, timings with
 * setTiming, or answers on the fake service with route. It then runs passes with runTask (waits)
 * or startDetached (does not wait), and lets timers and queued work run through settle, waitUntil
 * and the fake clock. The service is a single shared instance, so counters, settings rows, the
 * static serviceNumbering flag and ApiClient timing carry from one step of a test to the next.
 */
#include "sync/sync_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/detached_task.h"
#include "data/api_client.h"
#include "support/api_error.h"
#include "sync/online_gate.h"
#include "sync/sync_fixture.h"

namespace kasro::test {
namespace {

// Counts a push; the first one waits until *open.
QCoro::Task<> pushHeldOnce(int* pushes, std::shared_ptr<bool> open) {
    // The counter goes up before the check, so only the first call waits on the flag and every
    // later call returns at once. A test can hold one pass in flight and let all the passes after
    // it through. The flag is a shared_ptr so it lives on inside the held coroutine after the
    // test's lambda is gone.
    ++*pushes;
    if (*pushes == 1) {
        auto waiting = waitOpen(open);
        co_await std::move(waiting);
    }
}

// Three rows: rowid 1 is marked clean, rowid 2 is deleted and leaves a tombstone, and rowid 3
// stays dirty. A clean row is not pending, so the count is 1 dirty row plus 1 tombstone, which is
// 2.
TEST_F(SessionTest, PendingCountsChangedRowsAndTombstones) {
    addCategories(3);
    sql("UPDATE categories SET dirty = 0 WHERE rowid = 1");
    sql("DELETE FROM categories WHERE rowid = 2");
    runTask(SyncService::instance().recount());
    EXPECT_EQ(SyncService::instance().pending(), 2);  // one changed row, one tombstone
}

TEST_F(SessionTest, WipeLocalEmptiesTheShopsRecordsQuietly) {
    addCategories(2);
    sql("DELETE FROM categories WHERE rowid = 1");
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 'x')");
    sql("INSERT INTO catalog_categories(uid, name) VALUES ('c1', 'Shared')");
    sql("INSERT INTO acc_accounts(code, name, account_type) VALUES ('5001', 'Rent', 'expense')");
    runTask(session().saveSettings(oneSetting("phone", "1")));
    // Queued change notifications from the settings save are delivered here, so the baseline below
    // does not later pick them up as the wipe's own.
    QCoreApplication::processEvents();
    const int signalsBefore = changeSignals;

    runTask(SyncService::instance().wipeLocal());
    QCoreApplication::processEvents();
    for (const char* table : {"categories", "sync_tombstones", "catalog_hidden", "acc_accounts"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("catalog_categories"), 1);  // the shared catalogue is no shop record
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT applying FROM sync_flag").get<qint64>(); }), 0);
    EXPECT_EQ(settingsInDb().value("phone"), "1");
    EXPECT_EQ(SyncService::instance().pending(), 0);
    // The wipe emits exactly one change signal, and settings (phone) survive it while the shop's
    // tables, tombstones, hidden catalogue entries and accounts go. sync_flag.applying is back at
    // 0, so change tracking works again afterwards.
    EXPECT_EQ(changeSignals, signalsBefore + 1);
}

TEST_F(SessionTest, NumberingRunsFromStartToStopAndRestoreClearsIt) {
    runTask(SyncService::instance().start());
    EXPECT_TRUE(SyncService::serviceNumbering);
    runTask(SyncService::instance().stop(true));
    EXPECT_FALSE(SyncService::serviceNumbering);
    EXPECT_EQ(SyncService::instance().state(), SyncService::State::Offline);

    // restore only clears the flag here; with no signed-in session it does not start the service.
    SyncService::serviceNumbering = true;  // as left by a run that ended abruptly
    runTask(session().restore());
    EXPECT_FALSE(SyncService::serviceNumbering);  // signed out: sync stays off
}

// With the service never started, sync(true) returns without throwing. changed() neither arms the
// change timer nor recounts, and no request reaches the fake service.
TEST_F(SessionTest, StoppedServiceSyncsNothingAndIgnoresChanges) {
    int steps = 0;
    SyncService::Steps counting;
    counting.push = [&steps] { return countCall(&steps); };
    SyncService::instance().setSteps(counting);
    addCategories(2);
    QSignalSpy updates(&SyncService::instance(), &SyncService::updated);
    runTask(SyncService::instance().sync(true));  // no error even when asked for errors
    SyncService::instance().changed();
    settle();
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(SyncService::instance().pending(), 0);  // not counted
    EXPECT_FALSE(SyncService::instance().changeTimer().isActive());
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(SyncTest, StartArmsThePeriodicTimerAndAPassStampsSyncLast) {
    EXPECT_TRUE(sync().running());
    EXPECT_EQ(sync().periodicTimer().interval(), 60000);
    EXPECT_TRUE(sync().periodicTimer().isActive());
    EXPECT_EQ(sync().state(), SyncState::Idle);
    // The fixed clock makes the stamp predictable: 14:05:06 and 78 ms are stored with a
    // three-digit fraction, as "…T14:05:06.078".
    Clock::setFixed(QDateTime(QDate(2024, 6, 2), QTime(14, 5, 6, 78)));
    runTask(sync().sync(true));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(catalogs, 1);
    EXPECT_EQ(settingsInDb().value("sync_last"), "2024-06-02T14:05:06.078");
    EXPECT_EQ(sync().lastSync(), QDateTime(QDate(2024, 6, 2), QTime(14, 5, 6, 78)));
    // A change arms a single-shot 3 s timer, while the periodic pass runs every 60 s.
    sync().changed();
    EXPECT_EQ(sync().changeTimer().interval(), 3000);
    EXPECT_TRUE(sync().changeTimer().isSingleShot());
}

// _readLast accepts its own form, cuts a six-digit fraction down to milliseconds (.078123 gives 78
// ms) and accepts no fraction. It returns empty for text that is no full date-time or has an
// impossible date: month 13, or June 31.
TEST(SyncLastText, ReadsItsOwnFormAndRefusesNonsense) {
    const QDateTime moment(QDate(2024, 6, 2), QTime(14, 5, 6, 78));
    EXPECT_EQ(SyncService::_readLast(SyncService::_lastText(moment)), moment);
    EXPECT_EQ(SyncService::_readLast("2024-06-02T14:05:06.078123"), moment);  // microseconds
    EXPECT_EQ(SyncService::_readLast("2024-06-02T14:05:06"), QDateTime(QDate(2024, 6, 2), QTime(14, 5, 6)));
    for (const char* bad : {"", "yesterday", "2024-13-02T10:00:00.000", "2024-06-02", "2024-06-31T10:00:00.000"})
        EXPECT_FALSE(SyncService::_readLast(bad).has_value()) << bad;
}

TEST_F(SessionTest, InitReadsSyncLastAndTakesAnUnreadableOneAsNone) {
    storeSettings({{"sync_last", "2024-05-31T23:59:58.500"}});
    runTask(session().restore());
    EXPECT_EQ(SyncService::instance().lastSync(), QDateTime(QDate(2024, 5, 31), QTime(23, 59, 58, 500)));
    // An unreadable stamp leaves lastSync empty rather than failing restore.
    storeSettings({{"sync_last", "31/05/2024"}});
    runTask(session().restore());
    EXPECT_FALSE(SyncService::instance().lastSync().has_value());
    EXPECT_EQ(SyncService::instance().state(), SyncState::Offline);
}

// Debounce trace with a 250 ms change delay. Each change is followed by a 200 ms advance, under
// 250, so the next change restarts the timer and no pass runs. After the fifth change, 200 ms have
// passed; 50 more reach 250 and give exactly one pass. A further 1000 ms brings no second one.
TEST_F(SyncTest, ChangesCollapseIntoOnePassAfterTheLast) {
    SyncService::Timing timing;
    timing.change = std::chrono::milliseconds(250);
    sync().setTiming(timing);
    pushes = 0;
    for (int i = 0; i < 5; ++i) {
        sync().changed();
        clock.advance(200);
        settle();
    }
    EXPECT_EQ(pushes, 0);  // each change put the pass off again
    clock.advance(50);
    ASSERT_TRUE(waitUntil([&] { return pushes == 1 && !sync().busy(); }));
    clock.advance(1000);
    settle();
    EXPECT_EQ(pushes, 1);
}

// While the first pass is held inside push, three more sync() calls return at once and only set
// the again flag. Once the pass is released, exactly one extra pass runs and the flag clears,
// however many requests arrived.
TEST_F(SyncTest, RequestsDuringAPassGiveExactlyOneMore) {
    auto open = std::make_shared<bool>(false);
    SyncService::Steps steps = countingSteps();
    steps.push = [this, open] { return pushHeldOnce(&pushes, open); };
    sync().setSteps(steps);
    startDetached(sync().sync());
    ASSERT_TRUE(waitUntil([&] { return pushes == 1; }));
    for (int i = 0; i < 3; ++i) runTask(sync().sync());  // return at once
    EXPECT_TRUE(sync().again());
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return pushes == 2 && !sync().busy(); }));
    settle();
    EXPECT_EQ(pushes, 2);
    EXPECT_FALSE(sync().again());
}

TEST_F(SyncTest, AFailedPassRecountsAndNotifies) {
    SyncService::Steps steps = countingSteps();
    steps.push = [this] {
        // The two rows added inside the step are not pending when the pass starts. They show up in
        // pending only because a failed pass recounts.
        return [](decltype(this) t) -> QCoro::Task<> {
            t->addCategories(2);  // changes made while the pass runs
            throw ApiException("The server had a problem. Please try again shortly.", "http_502", 502);
            // co_return makes the lambda a coroutine, so the throw surfaces when the task is
            // awaited rather than when the step is called.
            co_return;
        }(this);
    };
    sync().setSteps(steps);
    QSignalSpy updates(&sync(), &SyncService::updated);
    runTask(sync().sync());
    EXPECT_EQ(sync().pending(), 2);
    EXPECT_EQ(sync().state(), SyncState::Error);
    EXPECT_EQ(sync().lastError(), "The server had a problem. Please try again shortly.");
    EXPECT_GE(updates.count(), 2);  // syncing, then the outcome with its count
    EXPECT_EQ(pulls, 0);
    // Without true the failure is only recorded in state and lastError; with true the same 502 is
    // rethrown to the caller.
    const ApiException e = apiErrorOf([&] { runTask(sync().sync(true)); });
    EXPECT_EQ(e.status, 502);
}

// stop(true) does not return while a pass is in flight. After the held pass ends it runs one final
// pass, so pushes go to 2. The second push marks the rows clean, which leaves pending at 0 once
// stopped.
TEST_F(SyncTest, StopWithFlushWaitsForTheSlowPassAndRunsTheLastOne) {
    addCategories(3);
    auto open = std::make_shared<bool>(false);
    SyncService::Steps steps = countingSteps();
    steps.push = [this, open] {
        return [](decltype(this) t, std::shared_ptr<bool> open) -> QCoro::Task<> {
            auto held = pushHeldOnce(&t->pushes, open);
            co_await std::move(held);
            t->sql("UPDATE categories SET dirty = 0");  // the service took them
        }(this, open);
    };
    sync().setSteps(steps);
    startDetached(sync().sync());
    ASSERT_TRUE(waitUntil([&] { return pushes == 1; }));
    bool stopped = false;
    // The stop runs detached so the test can check that it is still waiting while the push is
    // held.
    startDetached(awaitThenSet(SyncService::instance().stop(true), &stopped));
    settle();
    EXPECT_FALSE(stopped);  // still waiting for the pass in flight
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_EQ(pushes, 2);  // that pass and the final one
    EXPECT_EQ(sync().pending(), 0);
    EXPECT_FALSE(sync().running());
    EXPECT_FALSE(SyncService::serviceNumbering);
    EXPECT_EQ(sync().state(), SyncState::Offline);
    EXPECT_FALSE(sync().periodicTimer().isActive());
}

TEST_F(SyncTest, StopWhileAPullPageIsOnItsWayAppliesNothingMore) {
    runTask(session().saveSettings({{"sync_cursor", "41"}, {"sync_last", "before"}}));
    auto held = std::make_shared<AnswerHold>();
    route("GET /api/sync/pull", FakeAnswer::json(Json::parse(R"({"cursor": 99, "rows": {}})")).heldBy(held));
    SyncService::Steps steps = countingSteps();
    steps.pull = [this] {
        return [](decltype(this) t) -> QCoro::Task<> {
            auto getting = ApiClient::instance().remoteGet("/sync/pull");
            const Json page = co_await std::move(getting);
            // Once stop has been asked, the assertions below show that this check ends the step:
            // the insert and the cursor save never happen.
            t->sync()._checkLive();
            t->sql("INSERT INTO categories(uid, name) VALUES ('pulled', 'From the service')");
            auto saving =
                t->session().saveSettings(oneSetting("sync_cursor", QString::number(page["cursor"].get<int>())));
            co_await std::move(saving);
        }(this);
    };
    sync().setSteps(steps);
    startDetached(sync().sync());
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
    bool stopped = false;
    startDetached(awaitThenSet(sync().stop(), &stopped));
    held->release();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    // The cursor and sync_last keep their earlier values, nothing is inserted, no later step runs,
    // and no error is recorded: an interrupted pass ends Offline, not in Error.
    EXPECT_FALSE(sync().busy());  // returned once the pass had ended
    EXPECT_EQ(settingsInDb().value("sync_cursor"), "41");
    EXPECT_EQ(settingsInDb().value("sync_last"), "before");
    EXPECT_EQ(count("categories"), 0);
    EXPECT_EQ(catalogs, 0);  // no later step either
    EXPECT_EQ(sync().state(), SyncState::Offline);
    EXPECT_TRUE(sync().lastError().isEmpty());
}

TEST_F(SyncTest, NoTokenOrA401SignsOut) {
    // With no token the pass does not run any step and the service goes straight to SignedOut.
    ApiClient::instance().token.reset();
    runTask(sync().sync());
    EXPECT_EQ(sync().lastError(), "Please sign in again.");
    EXPECT_EQ(sync().state(), SyncState::SignedOut);
    EXPECT_EQ(pushes, 0);

    ApiClient::instance().token = QStringLiteral("tok-new-123");
    // A 401 also means SignedOut, and lastError takes the server's message rather than a fixed
    // text.
    route("POST /api/sync/push", FakeAnswer::json(Json::parse(R"({"message": "Session expired"})"), 401));
    SyncService::Steps steps = countingSteps();
    steps.push = []() -> QCoro::Task<> {
        auto posting = ApiClient::instance().remotePost("/sync/push", Json::object());
        co_await std::move(posting);
    };
    sync().setSteps(steps);
    runTask(sync().sync());
    EXPECT_EQ(sync().state(), SyncState::SignedOut);
    EXPECT_EQ(sync().lastError(), "Session expired");
}

TEST_F(SyncTest, TheGateHearsWhetherTheServiceAnswered) {
    installStoreHooks();
    route("GET /api/health", FakeAnswer::json(Json::parse(R"({"status": "ok"})")));
    OnlineGate::instance().attach();
    // The first health check must finish before requests are cleared and routes replaced, or its
    // answer could arrive during the checks below.
    ASSERT_TRUE(waitUntil([] { return OnlineGate::instance().period().has_value(); }));
    service.clearRequests();
    // The health check that follows the failure answers only after the write below was tried.
    auto health = std::make_shared<AnswerHold>();
    route("GET /api/health", FakeAnswer::json(Json::parse(R"({"status": "ok"})")).heldBy(health));
    // A 100 ms request limit lets the held pull time out quickly, giving the "taking too long"
    // error without waiting long.
    ApiClient::Timing fast;
    fast.request = std::chrono::milliseconds(100);
    fast.retryPause = std::chrono::milliseconds(10);
    ApiClient::instance().setTiming(fast);
    auto pull = std::make_shared<AnswerHold>();  // never answered in time
    route("GET /api/sync/pull", FakeAnswer::json(Json::object()).heldBy(pull));
    SyncService::Steps steps = countingSteps();
    steps.pull = []() -> QCoro::Task<> {
        auto getting = ApiClient::instance().remoteGet("/sync/pull");
        co_await std::move(getting);
    };
    sync().setSteps(steps);

    runTask(sync().sync());
    EXPECT_EQ(sync().lastError(), "The server is taking too long to answer. Please try again.");
    EXPECT_EQ(sync().state(), SyncState::Error);
    // After a request that got no answer the gate refuses local writes with code read_only and
    // status 402. It lifts the refusal only after its own health check is answered.
    const ApiException refused = apiErrorOf([&] { write([](Txn& t) { t.insert("categories", {{"name", "X"}}); }); });
    EXPECT_EQ(refused.message, OnlineGate::refusalText());
    EXPECT_EQ(refused.code, "read_only");
    EXPECT_EQ(refused.status, 402);
    ASSERT_TRUE(waitUntil([&] { return health->waiting() == 1; }));
    health->release();
    pull->release();
    ASSERT_TRUE(waitUntil([] { return !OnlineGate::instance().checking(); }));
    EXPECT_FALSE(OnlineGate::instance().writeBlock().has_value());  // the service answered its health check

    // A 409 with a JSON message counts as an answer from the service, so the pass fails but writes
    // stay allowed.
    route("GET /api/sync/pull",
          FakeAnswer::json(Json::parse(R"({"message": "Another device is changing this shop"})"), 409));
    runTask(sync().sync());
    EXPECT_EQ(sync().lastError(), "Another device is changing this shop");
    EXPECT_EQ(sync().state(), SyncState::Error);
    EXPECT_FALSE(OnlineGate::instance().writeBlock().has_value());
    write([](Txn& t) { t.insert("categories", {{"name", "Allowed"}}); });

    // A page from some other server on the way (a Wi-Fi sign-in page) is no answer of the service.
    // The health check it starts is held again: answered, it would lift the refusal before it is read.
    auto again = std::make_shared<AnswerHold>();
    route("GET /api/health", FakeAnswer::json(Json::parse(R"({"status": "ok"})")).heldBy(again));
    // An HTML 502 from something in between counts as no answer, so the refusal comes back until
    // the held health check is released.
    route("GET /api/sync/pull", FakeAnswer::raw(502, "<html>Sign in to continue</html>", "text/html"));
    runTask(sync().sync());
    EXPECT_EQ(sync().state(), SyncState::Error);
    EXPECT_EQ(OnlineGate::instance().writeBlock(), OnlineGate::refusalText());
    again->release();
    ASSERT_TRUE(waitUntil([] { return !OnlineGate::instance().checking(); }));
    // ApiClient is shared, so its default timing is put back for the tests that follow.
    ApiClient::instance().setTiming({});
}

// While running, resume starts a full pass. After stop it only pulls the catalogue, and only once
// the last pull is more than 30 minutes old: at exactly 30 minutes nothing runs, at 30 minutes
// plus 1 ms the pull runs.
TEST_F(SyncTest, ResumeSyncsWhileRunningElsePullsAStaleCatalogue) {
    runTask(sync().sync());
    pushes = 0;
    sync().resumed();
    ASSERT_TRUE(waitUntil([&] { return pushes == 1 && !sync().busy(); }));

    runTask(sync().stop());
    catalogs = 0;
    const QDateTime base = Clock::now();
    runTask(sync().syncCatalog());
    ASSERT_EQ(sync().lastCatalogAt(), base);
    Clock::setFixed(base.addSecs(30 * 60));
    sync().resumed();
    settle();
    EXPECT_EQ(catalogs, 1);  // only the pull above
    Clock::setFixed(base.addMSecs(30 * 60 * 1000 + 1));
    sync().resumed();
    ASSERT_TRUE(waitUntil([&] { return catalogs == 2; }));
}

// The books upload is a pair: a check of whether anything waits, and the upload itself. The upload
// runs detached after the pass, and only when the check says true. With upload_pending set to "1"
// the check is not even called, so asked stays at 2.
TEST_F(SyncTest, BooksGoToTheOwnersUploadOnlyWhenSomethingWaits) {
    int asked = 0;
    int uploads = 0;
    bool waiting = false;
    sync().setBooksUpload({[&asked, &waiting] {
                               ++asked;
                               return taskOf(waiting);
                           },
                           [&uploads](ApiClient&) {
                               ++uploads;
                               return taskOf<qint64>(3);
                           }});
    runTask(sync().sync());
    ASSERT_TRUE(detachedEnded());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(uploads, 0);
    waiting = true;
    runTask(sync().sync());
    ASSERT_TRUE(detachedEnded());
    EXPECT_EQ(uploads, 1);
    runTask(session().saveSettings(oneSetting("upload_pending", "1")));
    runTask(sync().sync());
    ASSERT_TRUE(detachedEnded());
    EXPECT_EQ(asked, 2);  // the device's records wait for their own upload first
}

// The pass returns while its books upload is still held, but stop does not finish until that
// upload ends. booksBusy is then false and the service is no longer running.
TEST_F(SyncTest, StopWaitsForTheBooksUploadAPassStarted) {
    auto open = std::make_shared<bool>(false);
    bool uploading = false;
    sync().setBooksUpload({[] { return taskOf(true); },
                           [&uploading, open](ApiClient&) {
                               return [](bool* uploading, std::shared_ptr<bool> open) -> QCoro::Task<qint64> {
                                   *uploading = true;
                                   auto waiting = waitOpen(open);
                                   co_await std::move(waiting);
                                   *uploading = false;
                                   co_return 1;
                               }(&uploading, open);
                           }});
    runTask(sync().sync());
    ASSERT_TRUE(uploading);  // the pass is over, its books upload is not
    bool stopped = false;
    startDetached(awaitThenSet(SyncService::instance().stop(), &stopped));
    settle();
    // Whatever follows a stop (entering another shop, a wipe) waits until the books have gone.
    EXPECT_FALSE(stopped);
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_FALSE(uploading);
    EXPECT_FALSE(sync().booksBusy());
    EXPECT_FALSE(sync().running());
}

}  // namespace
}  // namespace kasro::test
