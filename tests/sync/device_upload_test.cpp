// The one-time upload of the device's records: the deletions first, one import, then the marking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app_state/updates.h"
#include "core/detached_task.h"
#include "data/sync_tables.h"
#include "sync/sync_fixture.h"
#include "sync/sync_service.h"
#include "sync/sync_steps.h"

namespace kasro::test {
namespace {

// Every test starts with four dirty rows (c1, c2, k1, s1) and one tombstone (supplier p1). The
// settings hold sync_cursor 57 and upload_pending "1".
class UploadTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        runTask(session().saveSettings({{"sync_cursor", "57"}, {"upload_pending", "1"}, {"tax_percent", "5"}}));
        // server_time is 45 seconds ahead of the fake clock, which is where the clockOffset of
        // 45000 checked below comes from.
        importAnswer = FakeAnswer::json(Json{{"ok", true}, {"server_time", Clock::nowMs() + 45000}});
        service.setHandler([this](const FakeRequest& r) {
            // The handler returns the current pushAnswer and importAnswer, so a test can change
            // them between runs.
            if (r.method == "POST" && r.path == "/api/sync/push") return pushAnswer;
            if (r.method == "GET" && r.path == "/api/sync/pull")
                return FakeAnswer::json(Json{{"version", 3}, {"changes", Json::object()}, {"more", false}});
            if (r.method == "POST" && r.path == "/api/sync/import") {
                // Held until the test lets it go (or the service stops), however long the test takes.
                if (holdImport) return importAnswer.heldBy(importHold);
                return importAnswer;
            }
            return FakeAnswer::empty(404);
        });
        // Rows stamped long ago, so a later edit always carries another time.
        sql("INSERT INTO categories(uid, name) VALUES ('c1', 'Tablets'), ('c2', 'Syrups')");
        sql("INSERT INTO customers(uid, name, opening_balance) VALUES ('k1', 'Asad', 250.5)");
        sql("INSERT INTO sales(uid, no, date, total) VALUES ('s1', NULL, '2024-06-01 10:00:00', 120)");
        sql("INSERT INTO suppliers(uid, name) VALUES ('p1', 'Gone Traders')");
        // Deleting the row leaves a tombstone for p1, which is the only deletion the upload sends.
        sql("DELETE FROM suppliers WHERE uid = 'p1'");
        for (const SyncTable& t : syncTables()) sql("UPDATE " + t.name + " SET updated_at = 1000");
        // The push sends this 2000 as the deleted row's updated_at.
        sql("UPDATE sync_tombstones SET deleted_at = 2000");
    }
    // Adds up the rows marked dirty across every synced table.
    qint64 dirtyRows() {
        qint64 n = 0;
        for (const SyncTable& t : syncTables())
            n += job([&t](Db& db) {
                     return db.scalar("SELECT COUNT(*) FROM " + t.name + " WHERE dirty = 1");
                 }).get<qint64>();
        return n;
    }
    // Filters by path only, whatever the method.
    std::vector<FakeRequest> posts(const std::string& path) const {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    FakeAnswer pushAnswer = FakeAnswer::json(Json{{"ok", true}, {"rejected", Json::array()}});
    FakeAnswer importAnswer;
    std::atomic<bool> holdImport{false};
    std::shared_ptr<AnswerHold> importHold = std::make_shared<AnswerHold>();
    // Counts how many times the books upload hook is called.
    int booksSent = 0;
};

TEST_F(UploadTest, DeletionsGoFirstThenEveryRowInOneImportAndThePullStartsOver) {
    // Uses the real sync steps, so a full pass runs once the upload finishes. That pass adds the
    // pull and catalogue requests checked below.
    installSyncSteps();
    runTask(sync().uploadAll());

    std::vector<std::string> asked;
    // target includes the query string, unlike path.
    for (const FakeRequest& r : service.requests()) asked.push_back(r.method + " " + r.target);
    // Sync runs, so one pass follows: nothing left to push, the pull from the start, the catalogue.
    EXPECT_EQ(asked, (std::vector<std::string>{"POST /api/sync/push", "POST /api/sync/import",
                                               "GET /api/sync/pull?limit=2000&since=0",
                                               "GET /api/catalog/pull?limit=2000&since=0"}));
    const auto deletions = posts("/api/sync/push");
    ASSERT_EQ(deletions.size(), 1u);
    const Json pushed = deletions[0].json();
    EXPECT_EQ(pushed["changes"], Json::parse(R"({"suppliers":[{"uid":"p1","updated_at":2000,"deleted":1}]})"));
    EXPECT_TRUE(pushed["client_now"].is_number_integer());

    const auto imports = posts("/api/sync/import");
    ASSERT_EQ(imports.size(), 1u);
    const Json body = imports[0].json();
    EXPECT_EQ(body["mode"], "merge");
    const Json& data = body["data"];
    std::vector<std::string> keys;
    for (auto it = data.begin(); it != data.end(); ++it) keys.push_back(it.key());
    // The data object keeps its keys in the order they were written, so this order is the order of
    // the export.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "schema", "exported_at", "shop", "tables"}));
    EXPECT_EQ(data["format"], "kasro-data");
    EXPECT_EQ(data["schema"], 1);
    // The fake clock in UTC with milliseconds, ending in "Z".
    EXPECT_EQ(data["exported_at"], Clock::now().toUTC().toString(Qt::ISODateWithMs).toStdString());
    EXPECT_TRUE(data["exported_at"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(data["shop"]["name"], "Bilal Store");
    EXPECT_EQ(data["shop"]["tax_percent"], 5.0);
    EXPECT_EQ(data["shop"]["profile_updated_at"], Clock::nowMs());
    std::vector<std::string> tables, wanted;
    for (auto it = data["tables"].begin(); it != data["tables"].end(); ++it) tables.push_back(it.key());
    for (const SyncTable& t : syncTables()) wanted.push_back(t.name.toStdString());
    EXPECT_EQ(tables, wanted);  // all fourteen, empty ones too, in list order
    ASSERT_EQ(data["tables"]["customers"].size(), 1u);
    const Json& customer = data["tables"]["customers"][0];
    EXPECT_EQ(customer["uid"], "k1");
    EXPECT_EQ(customer["updated_at"], 1000);
    EXPECT_EQ(customer["opening_balance"], 250.5);
    // uid and updated_at plus the table's wire columns, and no other fields.
    EXPECT_EQ(customer.size(), size_t(2 + syncTable("customers")->wireCols().size()));
    EXPECT_TRUE(data["tables"]["sales"][0]["no"].is_null());
    EXPECT_TRUE(data["tables"]["suppliers"].empty());  // the deleted row does not come back

    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_EQ(count("sync_tombstones"), 0);
    EXPECT_EQ(sync().pending(), 0);
    // The import resets the cursor to 0. The pass that follows pulls version 3 and stores "3".
    EXPECT_EQ(session().setting("sync_cursor"), "3");  // the pass's pull moved on from 0
    EXPECT_FALSE(sync().busy());
}

TEST_F(UploadTest, WritesDuringTheImportStayToBeSent) {
    holdImport = true;
    bool done = false;
    startDetached(awaitThenSet(SyncService::instance().uploadAll(), &done));
    ASSERT_TRUE(waitUntil([&] { return !posts("/api/sync/import").empty(); }));
    // A pass asked for meanwhile waits for the upload instead of running beside it.
    const int passesBefore = pushes;
    runTask(sync().sync());
    EXPECT_EQ(pushes, passesBefore);
    // All three writes happen after the import read the rows but before its answer arrives.
    sql("UPDATE categories SET name = 'Tablets and capsules' WHERE uid = 'c1'");
    sql("INSERT INTO customers(uid, name) VALUES ('k2', 'Bilal')");
    sql("DELETE FROM sales WHERE uid = 's1'");
    holdImport = false;
    importHold->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));

    const Json dirty = job([](Db& db) {
        return db.query(
            "SELECT uid FROM categories WHERE dirty = 1 UNION ALL SELECT uid FROM customers WHERE dirty = 1");
    });
    // c2 and k1 were not touched during the import, so they are marked. c1 and k2 were written
    // during it and stay dirty.
    EXPECT_EQ(dirty, Json::parse(R"([{"uid":"c1"},{"uid":"k2"}])"));
    EXPECT_EQ(job([](Db& db) { return db.query("SELECT tbl, uid FROM sync_tombstones"); }),
              Json::parse(R"([{"tbl":"sales","uid":"s1"}])"));
    EXPECT_EQ(dirtyRows(), 2);
    // The two dirty rows plus the sales tombstone.
    EXPECT_EQ(sync().pending(), 3);
}

TEST_F(UploadTest, AFailedStepMarksNothingAndKeepsTheCursor) {
    struct Case {
        const char* name;
        FakeAnswer push;
        FakeAnswer import;
        QString code;
        bool answeredJson;
        size_t imports;
    };
    // Each case sets the push and import answers and gives the error code expected, whether the
    // answer was JSON, and how many import requests were made.
    const std::vector<Case> cases{
        // The deletions first: their tombstones stay until the service took them.
        {"deletions without ok", FakeAnswer::json(Json{{"ok", false}}), importAnswer, "bad_answer", true, 0},
        {"deletions answered by a page", FakeAnswer::raw(200, "<html>", "text/html"), importAnswer, "network", false,
         0},
        {"import refused", pushAnswer, FakeAnswer::json(Json{{"message", "Plan expired"}, {"code", "PLAN"}}, 402),
         "PLAN", true, 1},
        {"import answered by a page", pushAnswer, FakeAnswer::raw(503, "<html>", "text/html"), "http_503", false, 1},
        // A page with a success status, or nothing at all, says nothing about the records arriving.
        {"import accepted by a page", pushAnswer, FakeAnswer::raw(200, "<html>portal</html>", "text/html"), "network",
         false, 1},
        {"import answered empty", pushAnswer, FakeAnswer::empty(200), "network", false, 1},
    };
    // The books step reports work pending, and its upload only counts calls. The check below shows
    // that it never runs when the upload fails.
    sync().setBooksUpload({[] { return taskOf(true); },
                           [this](ApiClient&) {
                               ++booksSent;
                               return taskOf<qint64>(0);
                           }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        pushAnswer = c.push;
        importAnswer = c.import;
        try {
            runTask(sync().uploadAll());
            ADD_FAILURE() << "no error";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.answeredJson, c.answeredJson);
        }
        EXPECT_EQ(posts("/api/sync/import").size(), c.imports);
        // In every case, all four rows stay unmarked.
        EXPECT_EQ(dirtyRows(), 4);
        // Once the deletions have been accepted, their tombstone is gone even though the import
        // then failed.
        EXPECT_EQ(count("sync_tombstones"), c.imports == 1 ? 0 : 1);  // accepted deletions are gone
        EXPECT_EQ(session().setting("sync_cursor"), "57");
        EXPECT_EQ(booksSent, 0);
        EXPECT_FALSE(sync().busy());
    }
}

TEST_F(UploadTest, TheBooksGoAlongAndTheirFailureDoesNotFailTheUpload) {
    sync().setBooksUpload({[] { return taskOf(true); },
                           [this](ApiClient&) {
                               ++booksSent;
                               return []() -> QCoro::Task<qint64> {
                                   throw ApiException("No internet connection.", "network", 0);
                                   co_return 0;
                               }();
                           }});
    // Stopped first, so no pass follows the upload, and the service is still not running
    // afterwards.
    runTask(sync().stop());
    runTask(sync().uploadAll());
    // The books upload ran once, and its network error did not stop the rows being marked or the
    // cursor being reset.
    EXPECT_EQ(booksSent, 1);
    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_EQ(session().setting("sync_cursor"), "0");  // the next pull asks since=0
    EXPECT_EQ(settingsInDb().value("sync_cursor"), "0");
    EXPECT_EQ(sync().clockOffset(), 45000);
    EXPECT_FALSE(sync().running());  // not started here: the caller starts it
}

TEST_F(UploadTest, SendingAgainWaitsForThePasssBooksUploadInsteadOfRunningBesideIt) {
    runTask(session().saveSettings(oneSetting("upload_pending", "")));
    auto open = std::make_shared<bool>(false);
    int inFlight = 0, most = 0;
    sync().setBooksUpload({[this] { return taskOf(booksSent == 0); },
                           [this, &inFlight, &most, open](ApiClient&) {
                               // The state is passed as parameters because they are copied into
                               // the coroutine frame, while the captures of a lambda that is
                               // called at once would be gone before the coroutine resumes.
                               return [](int* sent, int* inFlight, int* most,
                                         std::shared_ptr<bool> open) -> QCoro::Task<qint64> {
                                   ++*sent;
                                   *most = std::max(*most, ++*inFlight);
                                   // Only the first call waits for open. Later calls finish
                                   // straight away.
                                   if (*sent == 1) {
                                       auto waiting = waitOpen(open);
                                       co_await std::move(waiting);
                                   }
                                   --*inFlight;
                                   co_return 0;
                               }(&booksSent, &inFlight, &most, open);
                           }});
    // The pass returns while its books upload is still waiting for open.
    runTask(sync().sync());  // its books upload goes on after the pass
    ASSERT_TRUE(sync().booksBusy());
    bool done = false;
    startDetached(awaitThenSet(SyncService::instance().uploadAll(), &done));
    ASSERT_TRUE(waitUntil([&] { return !posts("/api/sync/import").empty(); }));
    settle();
    // The import has been sent, but uploadAll is still waiting for the pass's books upload to
    // finish.
    EXPECT_FALSE(done);
    EXPECT_EQ(booksSent, 1);
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(booksSent, 2);
    // The upload's own books upload started only after the first one had finished.
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(sync().booksBusy());
}

TEST_F(UploadTest, WaitsForAPassInFlight) {
    auto open = std::make_shared<bool>(false);
    SyncService::Steps held = countingSteps();
    // The push step waits for open, which keeps the pass busy.
    held.push = [this, open] {
        ++pushes;
        return waitOpen(open);
    };
    sync().setSteps(held);
    startDetached(sync().sync());
    ASSERT_TRUE(sync().busy());
    bool done = false;
    startDetached(awaitThenSet(SyncService::instance().uploadAll(), &done));
    settle();
    // While the pass is held, uploadAll has not sent anything to the service.
    EXPECT_EQ(service.requestCount(), 0u);
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(posts("/api/sync/import").size(), 1u);
    EXPECT_EQ(dirtyRows(), 0);
}

TEST_F(UploadTest, WaitingForTheUploadNeedsAnOnlineShopAndTheMark) {
    struct Case {
        const char* mode;
        const char* pending;
        bool waiting;
    };
    // Only an online shop with upload_pending set to "1" counts as waiting.
    for (const Case& c : {Case{"online", "1", true}, Case{"online", "", false}, Case{"offline", "1", false}}) {
        runTask(session().saveSettings({{"shop_mode", c.mode}, {"upload_pending", c.pending}}));
        EXPECT_EQ(deviceDataWaitingUpload(), c.waiting) << c.mode << " " << c.pending;
    }
}

}  // namespace
}  // namespace kasro::test
