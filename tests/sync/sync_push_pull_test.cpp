// The push and pull of a sync pass against the scripted fake service.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/detached_task.h"
#include "data/data_bus.h"
#include "data/sync_tables.h"
#include "support/api_error.h"
#include "sync/store_hooks.h"
#include "sync/sync_fixture.h"
#include "sync/sync_steps.h"

namespace kasro::test {
namespace {

// The fixture installs the real store hooks and the real sync steps over the counting ones. By
// default a push answers ok and a pull answers version 0 with no changes.
class PushPullTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        installStoreHooks();
        installSyncSteps();
        service.clearRequests();
        route("POST /api/sync/push", FakeAnswer::json(Json::parse(R"({"ok": true})")));
        route("GET /api/sync/pull", FakeAnswer::json(Json::parse(R"({"version": 0, "changes": {}})")));
    }
    void TearDown() override {
        *released = true;
        SyncTest::TearDown();
    }

    void pass() {
        // A forced pass: sync(true).
        runTask(sync().sync(true));
        settle();  // the change hook is queued
    }
    std::vector<FakeRequest> sent(const std::string& path) {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    std::vector<FakeRequest> pushes() { return sent("/api/sync/push"); }
    std::vector<FakeRequest> pullRequests() { return sent("/api/sync/pull"); }
    // The tests compare these lists exactly, so they also check the order of keys in the bodies
    // sent.
    static std::vector<std::string> keys(const Json& map) {
        std::vector<std::string> out;
        for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
        return out;
    }
    qint64 dirtyRows() {
        return job([](Db& db) {
            qint64 n = 0;
            for (const SyncTable& t : syncTables())
                n += db.scalar("SELECT COUNT(*) FROM " + t.name + " WHERE dirty = 1").get<qint64>();
            return n;
        });
    }
    // Returns null when the row is absent, as the deletion case checks.
    Json row(const QString& table, const QString& uid) {
        return job(
            [=](Db& db) { return db.queryOne("SELECT * FROM " + table + " WHERE uid = ?", Json::array({uid})); });
    }
    // Swaps in an account with the given role, so the profile push can be tried per role.
    void signInAs(const char* role) {
        runTask(session()._keepAccount(answer(1, "online", Json{{"role", role}, {"name", "Staff"}})));
    }
    // Holds the push answer until released is set (the handler runs on the service's own thread).
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
};

// Trace: 950 dirty medicines (m0001 to m0950), 2 customers and 1 deleted category tombstone. The
// first push carries only the 800 oldest medicines, m0001 to m0800. The second carries the
// remaining 150, both customers and the tombstone as uid, updated_at and deleted=1. Each row
// starts with uid, then updated_at. Afterwards nothing is dirty, no tombstones remain, pending is
// 0 and the state is Idle.
TEST_F(PushPullTest, PushSendsTheOldestChangesInRequestsOf800AndMarksThemClean) {
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 950) "
        "INSERT INTO medicines(uid, name, price) SELECT printf('m%04d', i), 'P' || i, 10 FROM n");
    for (const char* uid : {"c1", "c2"}) sql("INSERT INTO customers(uid, name) VALUES (?, 'Ali')", Json::array({uid}));
    sql("INSERT INTO categories(uid, name) VALUES ('k1', 'Gone')");
    // The category is made clean first, so its only change left is the deletion tombstone.
    sql("UPDATE categories SET dirty = 0");
    sql("DELETE FROM categories WHERE uid = 'k1'");

    pass();
    const auto sentPushes = pushes();
    ASSERT_EQ(sentPushes.size(), 2u);  // then nothing dirty: no third request
    const Json first = sentPushes[0].json();
    EXPECT_EQ(keys(first), (std::vector<std::string>{"client_now", "changes"}));
    EXPECT_EQ(first["client_now"], Clock::nowMs());
    EXPECT_EQ(keys(first["changes"]), std::vector<std::string>{"medicines"});
    ASSERT_EQ(first["changes"]["medicines"].size(), 800u);
    const Json& one = first["changes"]["medicines"][0];
    EXPECT_EQ(one["uid"], "m0001");
    EXPECT_EQ(keys(one).front(), "uid");
    EXPECT_EQ(keys(one)[1], "updated_at");
    EXPECT_EQ(one["price"], 10.0);
    EXPECT_EQ(one["deleted"], 0);
    EXPECT_EQ(first["changes"]["medicines"][799]["uid"], "m0800");

    const Json second = sentPushes[1].json()["changes"];
    EXPECT_EQ(keys(second), (std::vector<std::string>{"medicines", "customers", "categories"}));
    EXPECT_EQ(second["medicines"].size(), 150u);
    EXPECT_EQ(second["medicines"][0]["uid"], "m0801");
    EXPECT_EQ(second["customers"].size(), 2u);
    ASSERT_EQ(second["categories"].size(), 1u);
    EXPECT_EQ(keys(second["categories"][0]), (std::vector<std::string>{"uid", "updated_at", "deleted"}));
    EXPECT_EQ(second["categories"][0]["uid"], "k1");
    EXPECT_EQ(second["categories"][0]["deleted"], 1);

    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_EQ(count("sync_tombstones"), 0);
    EXPECT_EQ(sync().pending(), 0);
    EXPECT_EQ(sync().state(), SyncState::Idle);
}

// profile_at 5000 is newer than profile_pushed 4000, yet a cashier sends nothing. A manager sends
// the profile with an empty change map. In it, an empty currency goes out as "Rs", tax "x" as 0,
// expiry 900 as 365, tables_on "1" as true, and rooms come from rooms_json. profile_pushed then
// becomes 5000, so the next pass sends nothing.
TEST_F(PushPullTest, TheProfileGoesOnlyWhenNewerAndOnlyFromAnOwnerOrManager) {
    pass();
    EXPECT_TRUE(pushes().empty());  // nothing changed: no request at all

    runTask(session().saveSettings({{"profile_at", "5000"},
                                    {"profile_pushed", "4000"},
                                    {"shop_name", "Madina Store"},
                                    {"currency", ""},
                                    {"tax_percent", "x"},
                                    {"expiry_alert_days", "900"},
                                    {"tables_on", "1"},
                                    {"rooms_json", R"([{"name": "Hall", "tables": 4}])"}}));
    signInAs("cashier");
    pass();
    EXPECT_TRUE(pushes().empty());

    signInAs("manager");
    pass();
    ASSERT_EQ(pushes().size(), 1u);
    const Json body = pushes()[0].json();
    EXPECT_EQ(keys(body), (std::vector<std::string>{"client_now", "changes", "profile"}));
    EXPECT_EQ(body["changes"], Json::object());
    EXPECT_EQ(
        keys(body["profile"]),
        (std::vector<std::string>{"name", "owner_name", "phone", "address", "currency", "receipt_note", "tax_percent",
                                  "expiry_alert_days", "phone2", "biz_kind", "tables_on", "rooms", "updated_at"}));
    EXPECT_EQ(body["profile"]["name"], "Madina Store");
    EXPECT_EQ(body["profile"]["currency"], "Rs");
    EXPECT_EQ(body["profile"]["tax_percent"], 0.0);
    EXPECT_EQ(body["profile"]["expiry_alert_days"], 365);
    EXPECT_EQ(body["profile"]["tables_on"], true);
    EXPECT_EQ(body["profile"]["rooms"][0]["name"], "Hall");
    EXPECT_EQ(body["profile"]["updated_at"], 5000);
    EXPECT_EQ(settingsInDb().value("profile_pushed"), "5000");
    pass();
    EXPECT_EQ(pushes().size(), 1u);  // accepted once, not sent again
}

TEST_F(PushPullTest, ARowEditedWhileItsPushIsInFlightStaysDirtyAndGoesAgain) {
    sql("INSERT INTO customers(uid, name) VALUES ('c1', 'Ali')");
    // updated_at 1000 ensures any later edit is stamped newer.
    sql("UPDATE customers SET updated_at = 1000");  // an older stamp than any edit can make
    auto released = this->released;
    // The push handler spins on the service's thread until released is set. A pull answers version
    // 0.
    service.setHandler([released](const FakeRequest& r) {
        if (r.path == "/api/sync/push") {
            while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return FakeAnswer::json(Json::parse(R"({"ok": true})"));
        }
        return FakeAnswer::json(Json::parse(R"({"version": 0})"));
    });
    auto done = std::make_shared<bool>(false);
    // The sync runs detached so the test can edit c1 while the first push waits.
    startDetached(awaitThenSet(sync().sync(), done));
    ASSERT_TRUE(waitForRequests(1));
    // The edit lands after c1 was sent as "Ali". The ok answer therefore leaves c1 dirty, and the
    // same pass pushes "Ali Raza" in a second request.
    write([](Txn& t) { t.db.run("UPDATE customers SET name = 'Ali Raza' WHERE uid = 'c1'"); });
    *released = true;
    ASSERT_TRUE(waitUntil([&] { return *done; }));

    const auto sentPushes = pushes();
    ASSERT_EQ(sentPushes.size(), 2u);
    EXPECT_EQ(sentPushes[0].json()["changes"]["customers"][0]["name"], "Ali");
    EXPECT_EQ(sentPushes[1].json()["changes"]["customers"][0]["name"], "Ali Raza");
    EXPECT_EQ(row("customers", "c1")["dirty"], 0);
}

// c1 is merged with the service's row: phone is absent there so it is kept, active false is stored
// as 0, and updated_at becomes 5. c2 has a null row and c4 a row without a uid, so both keep the
// local data. The unknown table and the bare 7 change nothing. server_time 1 sets the clock offset
// to 1 minus now.
TEST_F(PushPullTest, RejectedRowsTakeTheServicesVersionOrAreDropped) {
    for (const char* uid : {"c1", "c2", "c3", "c4"})
        sql("INSERT INTO customers(uid, name, phone) VALUES (?, 'Mine', '0300')", Json::array({uid}));
    service.enqueue(FakeAnswer::json(Json::parse(R"({"ok": true, "server_time": 1, "rejected": [
        {"table": "customers", "uid": "c1", "row": {"uid": "c1", "updated_at": 5, "name": "Theirs", "active": false}},
        {"table": "customers", "uid": "c2", "row": null},
        {"table": "customers", "uid": "c4", "row": {"name": "No uid"}},
        {"table": "payroll", "uid": "c3"},
        7]})")));
    const qint64 changes = Repo::changeCounter();
    pass();
    // The replaced row is new data here: lists reload and the books' cache is built again.
    EXPECT_GT(Repo::changeCounter(), changes);
    const Json c1 = row("customers", "c1");
    EXPECT_EQ(c1["name"], "Theirs");
    EXPECT_EQ(c1["phone"], "0300");  // absent from the service's row: kept
    EXPECT_EQ(c1["active"], 0);
    EXPECT_EQ(c1["updated_at"], 5);
    EXPECT_EQ(row("customers", "c2")["name"], "Mine");
    EXPECT_EQ(row("customers", "c4")["name"], "Mine");  // a replacement without a uid is no replacement
    EXPECT_EQ(sync().clockOffset(), 1 - Clock::nowMs());
    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_EQ(pushes().size(), 1u);  // the entry naming a table we do not have changed nothing
}

// An ok that is false, text, or inside a list gives bad_answer. An empty body gives network. In
// every case the row stays dirty and pending stays 1.
TEST_F(PushPullTest, APushAnswerWithoutOkMarksNothing) {
    sql("INSERT INTO customers(uid, name) VALUES ('c1', 'Ali')");
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* code;
    };
    const std::vector<Case> cases{
        {"ok false", FakeAnswer::json(Json::parse(R"({"ok": false})")), "bad_answer"},
        {"ok as text", FakeAnswer::json(Json::parse(R"({"ok": "true"})")), "bad_answer"},
        {"a list", FakeAnswer::json(Json::array({true})), "bad_answer"},
        {"empty", FakeAnswer::empty(200), "network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route("POST /api/sync/push", c.answer);
        const ApiException e = apiErrorOf([&] { runTask(sync().sync(true)); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(row("customers", "c1")["dirty"], 1);
        EXPECT_EQ(sync().pending(), 1);
    }
}

// Trace: since=0 returns version 7 with more, so the next request asks since=7 with limit 2000.
// That page's version 19.7 is saved as cursor "19". Unknown columns and tables are ignored, a true
// flag is stored as 1, and an absent column takes its default. A non-row entry and a null list are
// skipped.
TEST_F(PushPullTest, PullAppliesPagesUntilTheLastAndSavesTheCursorAfterEach) {
    sql("INSERT INTO sales(uid, no, total) VALUES ('s1', NULL, 50)");
    sql("UPDATE sales SET dirty = 0");
    service.setHandler([](const FakeRequest& r) {
        if (r.path == "/api/sync/pull" && r.param("since") == "0")
            return FakeAnswer::json(Json::parse(R"({"version": 7, "more": true, "changes": {
                "medicines": [{"uid": "m1", "updated_at": 111, "name": "Panadol", "track_serial": true, "junk": 1}],
                "payroll": [{"uid": "x"}]}})"));
        if (r.path == "/api/sync/pull")
            return FakeAnswer::json(Json::parse(R"({"version": 19.7, "more": false, "changes": {
                "sales": [{"uid": "s1", "updated_at": 222, "no": 1}, "not a row"],
                "customers": null}})"));
        return FakeAnswer::empty(404);
    });
    pass();
    const auto pulls = pullRequests();
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[0].param("since"), "0");
    EXPECT_EQ(pulls[1].param("since"), "7");
    EXPECT_EQ(pulls[1].param("limit"), "2000");
    EXPECT_EQ(settingsInDb().value("sync_cursor"), "19");

    const Json m1 = row("medicines", "m1");
    EXPECT_EQ(m1["name"], "Panadol");
    EXPECT_EQ(m1["track_serial"], 1);
    EXPECT_EQ(m1["active"], 1);  // absent: the column's default
    EXPECT_EQ(m1["updated_at"], 111);
    const Json s1 = row("sales", "s1");
    EXPECT_EQ(s1["no"], 1);  // the service's number replaces the unnumbered state
    EXPECT_EQ(s1["total"], 50.0);
    EXPECT_EQ(s1["updated_at"], 222);
    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_EQ(count("sync_tombstones"), 0);
    EXPECT_EQ(sync().pending(), 0);
    // The applied rows are announced once, which asks for one more pass shortly.
    EXPECT_TRUE(sync().changeTimer().isActive());
    // The rows applied by the pull are clean, so the pass this timer asks for pushes nothing.
    EXPECT_EQ(sync().changeTimer().interval(), 3000);
    service.clearRequests();
    pass();
    EXPECT_TRUE(pushes().empty());
}

// The second page fails with 500 and the pass throws. The first page's row and its cursor 7 are
// kept, and the change is announced.
TEST_F(PushPullTest, PagesAppliedBeforeAFailedPageAreStillAnnounced) {
    service.setHandler([](const FakeRequest& r) {
        if (r.path == "/api/sync/pull" && r.param("since") == "0")
            return FakeAnswer::json(Json::parse(R"({"version": 7, "more": true, "changes": {
                "customers": [{"uid": "c1", "updated_at": 111, "name": "Pulled"}]}})"));
        if (r.path == "/api/sync/pull") return FakeAnswer::json(Json{{"message", "Boom"}}, 500);
        return FakeAnswer::json(Json::parse(R"({"ok": true})"));
    });
    const qint64 changes = Repo::changeCounter();
    const qint64 bus = DataBus::instance().revision();
    EXPECT_ANY_THROW(runTask(sync().sync(true)));
    settle();  // the change hook is queued
    EXPECT_EQ(row("customers", "c1")["name"], "Pulled");
    EXPECT_EQ(settingsInDb().value("sync_cursor"), "7");
    // The books' cache is kept by the change counter; lists reload and a pass follows shortly.
    EXPECT_EQ(Repo::changeCounter(), changes + 1);
    EXPECT_GT(DataBus::instance().revision(), bus);
    EXPECT_TRUE(sync().changeTimer().isActive());
}

// First pass: the shop's profile is from 8000, older than the local 9000, so the name stays.
// reorder_default 15 is taken anyway. A new logo_tag starts a fetch from GET /api/shop, which
// fails with 500, so the tag and logo are kept.
TEST_F(PushPullTest, TheShopStepFollowsANewerProfileTheLogoAndTheLowStockDefault) {
    runTask(session().saveSettings({{"profile_at", "9000"},
                                    {"profile_pushed", "9000"},
                                    {"shop_name", "Mine"},
                                    {"logo_tag", "old"},
                                    {"logo", "data:old"}}));
    route("GET /api/shop", FakeAnswer::empty(500));
    Json page = Json::parse(R"({"version": 1, "changes": {},
        "shop": {"reorder_default": 15, "logo_tag": "abc", "profile_updated_at": 8000, "name": "Theirs"}})");
    route("GET /api/sync/pull", FakeAnswer::json(page));
    pass();
    settle();  // the logo fetch runs on its own
    Session::Settings now = settingsInDb();
    EXPECT_EQ(now.value("shop_name"), "Mine");  // not newer: the profile stays
    EXPECT_EQ(now.value("reorder_default"), "15");
    EXPECT_EQ(now.value("logo_tag"), "old");  // the fetch failed: tried again next time
    EXPECT_EQ(now.value("logo"), "data:old");

    // Second pass: the profile from 10000 is newer, so it is taken whole. Fields it lacks get "Rs"
    // and "60". profile_pushed is set equal to profile_at so nothing is pushed back, and the logo
    // is fetched.
    route("GET /api/shop", FakeAnswer::json(Json::parse(R"({"logo": "data:image/png;base64,AAAA"})")));
    page["shop"] = Json::parse(R"({"logo_tag": "abc", "profile_updated_at": 10000, "name": "Theirs",
        "tables_on": true, "rooms": [{"name": "Hall"}], "tax_percent": 5})");
    route("GET /api/sync/pull", FakeAnswer::json(page));
    pass();
    // The logo fetch finishes on its own after the pass, so the test waits for its tag.
    ASSERT_TRUE(waitUntil([&] { return settingsInDb().value("logo_tag") == "abc"; }));
    now = settingsInDb();
    EXPECT_EQ(now.value("logo"), "data:image/png;base64,AAAA");
    EXPECT_EQ(now.value("shop_name"), "Theirs");
    EXPECT_EQ(now.value("currency"), "Rs");
    EXPECT_EQ(now.value("tax_percent"), "5");
    EXPECT_EQ(now.value("expiry_alert_days"), "60");
    EXPECT_EQ(now.value("tables_on"), "1");
    EXPECT_EQ(now.value("rooms_json"), R"([{"name":"Hall"}])");
    EXPECT_EQ(now.value("profile_at"), "10000");
    EXPECT_EQ(now.value("profile_pushed"), "10000");  // not pushed back
    EXPECT_EQ(now.value("reorder_default"), "15");
    EXPECT_TRUE(pushes().empty());
}

// _fetchLogo saves only an object answer: a portal page, an empty body or a list leave the logo
// and tag alone. An object with no logo clears the logo to "" and takes the new tag.
TEST_F(PushPullTest, OnlyTheServicesOwnShopAnswerReplacesTheLogo) {
    struct Case {
        const char* name;
        FakeAnswer shop;
        const char* logo;  // null: nothing saved, the tag stays for the next pull
    };
    const std::vector<Case> cases{
        {"a portal's page", FakeAnswer::raw(200, "<html>portal</html>", "text/html"), nullptr},
        {"an empty answer", FakeAnswer::empty(200), nullptr},
        {"a list", FakeAnswer::json(Json::array({1})), nullptr},
        {"the logo removed", FakeAnswer::json(Json{{"name", "Shop"}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(session().saveSettings({{"logo_tag", "old"}, {"logo", "data:old"}}));
        route("GET /api/shop", c.shop);
        runTask(sync()._fetchLogo("new"));
        const Session::Settings now = settingsInDb();
        EXPECT_EQ(now.value("logo"), c.logo ? c.logo : "data:old");
        EXPECT_EQ(now.value("logo_tag"), c.logo ? "new" : "old");
    }
}

// With offset 2000, the local 9000 is the service's 11000. A profile from 11000 is not newer, so
// the name stays Mine; one from 11001 is newer and wins. It is stored in device time as 11001 -
// 2000 = 9001, in both settings.
TEST_F(PushPullTest, AProfileIsNewerOnlyInServiceTime) {
    runTask(session().saveSettings({{"profile_at", "9000"}, {"shop_name", "Mine"}}));
    sync().setClockOffset(2000);  // this device's 9000 is the service's 11000
    for (const auto& [at, name] : std::vector<std::pair<qint64, const char*>>{{11000, "Mine"}, {11001, "Theirs"}}) {
        const Json page{{"shop", {{"profile_updated_at", at}, {"name", "Theirs"}}}};
        runTask(sync()._applyShop(page));
        EXPECT_EQ(settingsInDb().value("shop_name"), name) << at;
    }
    // Stamped in this device's time: the same profile again is not newer.
    EXPECT_EQ(settingsInDb().value("profile_at"), "9001");
    EXPECT_EQ(settingsInDb().value("profile_pushed"), "9001");
}

// With offset 45000, the pulled 100000 is stored as 55000. The edit at 65000 is newer than that,
// so it is pushed with its device-time stamp.
TEST_F(PushPullTest, AnEditMadeAfterAPulledProfileGoesOutOnADeviceWhoseClockIsBehind) {
    sync().setClockOffset(45'000);  // the service's clock is 45 s ahead of this one
    const Json page{{"shop", {{"profile_updated_at", 100'000}, {"name", "Theirs"}}}};
    runTask(sync()._applyShop(page));
    // Ten seconds later the owner changes the name here: 65,000 on this clock, 110,000 on the service's.
    runTask(session().saveSettings({{"profile_at", "65000"}, {"shop_name", "Mine again"}}));
    pass();
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0].json()["profile"]["name"], "Mine again");
    EXPECT_EQ(pushes()[0].json()["profile"]["updated_at"], 65'000);
}

// A page with no version, with a changes entry that is not a list, or that is not an object gives
// bad_answer with answeredJson true. A portal page gives network. In each case the state is Error,
// cursor 5 is kept, no customer is stored and the applying flag is back to 0.
TEST_F(PushPullTest, ABadPageAppliesNothingAndKeepsTheCursor) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        const char* code;
    };
    const Json rows = Json::parse(R"({"customers": [{"uid": "c1", "updated_at": 5, "name": "A"}]})");
    const std::vector<Case> cases{
        {"no version", FakeAnswer::json({{"changes", rows}}), "bad_answer"},
        {"changes entry not a list",
         FakeAnswer::json({{"version", 9}, {"changes", {{"customers", rows["customers"]}, {"sales", 5}}}}),
         "bad_answer"},
        {"not an object", FakeAnswer::json(Json::array({1, 2})), "bad_answer"},
        {"not JSON", FakeAnswer::raw(200, "<html>portal</html>", "text/html"), "network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(session().saveSettings(oneSetting("sync_cursor", "5")));
        route("GET /api/sync/pull", c.answer);
        const ApiException e = apiErrorOf([&] { runTask(sync().sync(true)); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.answeredJson, std::string(c.code) == "bad_answer");
        EXPECT_EQ(sync().state(), SyncState::Error);
        EXPECT_EQ(settingsInDb().value("sync_cursor"), "5");
        EXPECT_EQ(count("customers"), 0);
        EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT applying FROM sync_flag").get<qint64>(); }), 0);
    }
}

// The local m1 is stamped at local with offset 45000. A pull at local+20000 is local-25000 in
// device time, so it is older than the dirty row and Mine stays dirty. At local+45000 the times
// are equal and the service's row wins, clean. A clean row takes even stamp 3. A deletion removes
// the dirty row, clears its tombstone and records m1 in catalog_hidden.
TEST_F(PushPullTest, NewerWinsAcrossTheClockOffsetAndDeletionsAlwaysWin) {
    const qint64 local = 1'700'000'000'000;
    struct Case {
        const char* name;
        bool dirty;
        Json pulled;            // the service's row for uid "m1"
        const char* nameAfter;  // null: the row is gone
        qint64 dirtyAfter;
    };
    const std::vector<Case> cases{
        {"older than the local change", true, {{"updated_at", local + 20'000}, {"name", "Theirs"}}, "Mine", 1},
        {"equal in service time", true, {{"updated_at", local + 45'000}, {"name", "Theirs"}}, "Theirs", 0},
        {"clean rows always take it", false, {{"updated_at", 3}, {"name", "Theirs"}}, "Theirs", 0},
        {"a deletion", true, {{"updated_at", 1}, {"deleted", true}}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM medicines");
        sql("DELETE FROM sync_tombstones");
        sql("DELETE FROM catalog_hidden");
        sql("INSERT INTO medicines(uid, name) VALUES ('m1', 'Mine')");
        // Gives the deletion case a tombstone whose removal can be checked.
        sql("DELETE FROM medicines WHERE uid = 'm1'");  // leaves a tombstone
        sql("INSERT INTO medicines(uid, name) VALUES ('m1', 'Mine')");
        sql("UPDATE medicines SET updated_at = ?, dirty = ?", Json::array({local, c.dirty ? 1 : 0}));
        Json pulled = c.pulled;
        pulled["uid"] = "m1";
        const Json page{{"version", 3},
                        {"changes", {{"medicines", Json::array({pulled})}}},
                        {"server_time", Clock::nowMs() + 45'000}};
        route("GET /api/sync/pull", FakeAnswer::json(page));
        sync().setClockOffset(45'000);
        runTask(sync()._pull());
        EXPECT_EQ(sync().clockOffset(), 45'000);  // the page's clock, taken again
        const Json m1 = row("medicines", "m1");
        if (!c.nameAfter) {
            EXPECT_TRUE(m1.is_null());
            EXPECT_EQ(count("sync_tombstones"), 0);
            EXPECT_EQ(count("catalog_hidden WHERE tbl = 'medicines' AND uid = 'm1'"), 1);
            continue;
        }
        EXPECT_EQ(m1["name"], c.nameAfter);
        EXPECT_EQ(m1["dirty"], c.dirtyAfter);
    }
}

// The worker is blocked, so the page's job and a store write queue up behind it. After release,
// the pulled c1 is clean. The typed c2 is dirty and stamped with a current-time value, not one
// from the page, and the applying flag is 0.
TEST_F(PushPullTest, AStoreWriteQueuedWhileAPageIsAppliedIsStampedAndDirty) {
    route("GET /api/sync/pull",
          FakeAnswer::json(Json::parse(
              R"({"version": 4, "changes": {"customers": [{"uid": "c1", "updated_at": 5, "name": "Pulled"}]}})")));
    // Hold the database worker so that the page's job and a store write queue up behind each other.
    auto open = std::make_shared<std::atomic<bool>>(false);
    auto holdWorker = [open](Db&) {
        while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    startDetached(Repo::call(holdWorker));
    // The queue length is noted so the wait can see exactly one more job: the page's.
    const qint64 held = m_db->jobsQueued();
    auto done = std::make_shared<bool>(false);
    startDetached(awaitThenSet(sync()._pull(), done));
    ASSERT_TRUE(waitUntil([&] { return m_db->jobsQueued() == held + 1; }));  // the page's job waits
    auto wrote = std::make_shared<bool>(false);
    startDetached(awaitThenSet(
        Repo::write([](Txn& t) { t.db.run("INSERT INTO customers(uid, name) VALUES ('c2', 'Typed')"); }), wrote));
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return *done && *wrote; }));

    EXPECT_EQ(row("customers", "c1")["dirty"], 0);
    const Json typed = row("customers", "c2");
    EXPECT_EQ(typed["dirty"], 1);
    EXPECT_GT(typed["updated_at"].get<qint64>(), 1'600'000'000'000);
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT applying FROM sync_flag").get<qint64>(); }), 0);
}

}  // namespace
}  // namespace kasro::test
