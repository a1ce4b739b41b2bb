// Two devices of one online shop syncing through the running service. The devices take turns in this
// process, each with its own database file and token; a forwarding service in between can lose or
// refuse requests.
#include <httplib.h>

#include <QTemporaryDir>
#include <atomic>
#include <set>

#include "app_state/session.h"
#include "data/api_client.h"
#include "data/store.h"
#include "data/store_fixture.h"
#include "service_fixture.h"
#include "support/coro.h"
#include "support/fake_platform.h"
#include "support/fake_service.h"
#include "support/manual_timers.h"
#include "sync/sync_service.h"
#include "sync/sync_steps.h"

namespace kasro::test {
namespace {

// One simulated device: its own database file and the token it held when it last stepped aside,
// which is restored into secure storage when it comes to the front again.
struct Device {
    std::unique_ptr<AppDb> db;
    QString token;
};

// Fixture running two devices in one process against a local service, reached through a forwarding
// service whose handler can fail, drop or shrink sync requests. Only one device is in front at a
// time; become, signUpOn and signInOn switch which one, each first calling leave.
class TwoDevices : public StoreTest {
protected:
    // The API client is pointed at the forwarding service rather than the local one, so every
    // request passes through forward. Sync is stopped and reset before its steps are installed
    // again.
    void SetUp() override {
        StoreTest::SetUp();
        Clock::reset();  // both devices and the service share the real clock
        local.start();
        platform = installFakePlatform();
        ApiClient& api = ApiClient::instance();
        api.setBaseUrl(proxy.baseUrl());
        api.token.reset();
        api.onAuthLost = {};
        // A 10 ms retry pause keeps the client's resends of dropped requests from slowing the
        // tests.
        ApiClient::Timing fast;
        fast.retryPause = std::chrono::milliseconds(10);
        api.setTiming(fast);
        Session::instance()._reset();
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        installSyncSteps();
        proxy.setHandler([this](const FakeRequest& r) { return forward(r); });
        a.db = std::make_unique<AppDb>(dir.filePath("a.db"));
        b.db = std::make_unique<AppDb>(dir.filePath("b.db"));
    }
    // Pending device work settles first; then sync, the client, the session and the platform are
    // reset before the service stops. The databases are released last, after the store fixture's
    // own teardown.
    void TearDown() override {
        settle();
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        ApiClient::instance().token.reset();
        ApiClient::instance().setBaseUrl(QString());
        ApiClient::instance().setTiming(ApiClient::Timing{});
        Session::instance()._reset();
        PlatformRegistry::instance().clear();
        local.stop();
        StoreTest::TearDown();
        a.db.reset();
        b.db.reset();
    }

    // ---- the forwarding service and its faults (its handler runs on a server thread)
    FakeAnswer forward(const FakeRequest& r) {
        const bool push = r.path == "/api/sync/push";
        const bool pull = r.path == "/api/sync/pull";
        // Requests other than push and pull are not counted and get n = 0, which no fault switch
        // reacts to.
        const int n = push ? ++pushCount : pull ? ++pullCount : 0;
        if (push && n == failPush) return FakeAnswer::json(Json{{"message", "Boom"}}, 500);
        // From that request on, while set: the network layer and the client may each send once more.
        if (pull && dropPullsFrom > 0 && n >= dropPullsFrom) return FakeAnswer::dropped();
        std::string target = r.target;
        // Shrinks the client's page size so a pull returns few rows. Only the literal limit=2000
        // is rewritten, so a request with any other limit passes unchanged. Example: pageLimit 2
        // turns limit=2000 into limit=2.
        if (pull && pageLimit > 0) {
            const auto at = target.find("limit=2000");
            if (at != std::string::npos) target.replace(at, 10, "limit=" + std::to_string(pageLimit.load()));
        }
        httplib::Client c("127.0.0.1", local.port);
        c.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (r.hasHeader("Authorization")) headers.emplace("Authorization", r.header("Authorization"));
        const std::string type = r.hasHeader("Content-Type") ? r.header("Content-Type") : "application/json";
        httplib::Result res = r.method == "GET"    ? c.Get(target, headers)
                              : r.method == "POST" ? c.Post(target, headers, r.body, type)
                              : r.method == "PUT"  ? c.Put(target, headers, r.body, type)
                                                   : c.Delete(target, headers);
        // A failed connection to the local service reaches the client as a dropped request.
        if (!res) return FakeAnswer::dropped();
        // By this point the push has reached the local service and been stored; only the reply is
        // lost. This lets a test resend rows the service already holds.
        if (push && dropPushAnswers) return FakeAnswer::dropped();  // stored, but the answer is lost
        return FakeAnswer::raw(res->status, res->body, res->get_header_value("Content-Type"));
    }

    // ---- devices
    // Lets detached work of the device in front end before another one takes its place.
    void settle() {
        waitUntil([&] { return !Session::instance().refreshing(); });
        pump(20);
    }
    // Stops sync and saves the current device's token before clearing the session and the client
    // token; become relies on that saved token to restore the device later.
    void leave() {
        settle();
        runTask(SyncService::instance().stop());
        if (current) current->token = ApiClient::instance().token.value_or(QString());
        Session::instance()._reset();
        ApiClient::instance().token.reset();
    }
    // The device starts again as after a restart: its session, token and a first pass.
    void become(Device& d) {
        leave();
        current = &d;
        Repo::useDb(d.db.get());
        platform.secureStorage->values[QString::fromLatin1(Session::kTokenKey)] = d.token;
        runTask(Session::instance().restore());
        ASSERT_TRUE(Session::instance().signedIn());
        ASSERT_TRUE(SyncService::instance().running());
    }
    // Creates the shop from this device. It asks the local service directly for a signup email
    // code, then signs up through the session with the code the service issued for that address.
    // Secure storage is cleared first so no other device's token is picked up.
    void signUpOn(Device& d) {
        leave();
        current = &d;
        Repo::useDb(d.db.get());
        platform.secureStorage->values.clear();
        httplib::Client c("127.0.0.1", local.port);
        ASSERT_TRUE(
            c.Post("/api/auth/email-code", R"({"email":"two@shop.pk","purpose":"signup"})", "application/json"));
        runTask(Session::instance().signUp("Two Devices Store", "Ali Raza", "0300 1234567", "two@shop.pk",
                                           "secret-pass", "online", local.codeFor("two@shop.pk")));
        ASSERT_TRUE(SyncService::instance().running());
    }
    void signInOn(Device& d) {
        leave();
        current = &d;
        Repo::useDb(d.db.get());
        platform.secureStorage->values.clear();
        runTask(Session::instance().signIn("two@shop.pk", "secret-pass"));
        ASSERT_TRUE(SyncService::instance().running());
    }
    // Both devices signed in to one new shop.
    void twoDevices() {
        signUpOn(a);
        signInOn(b);
        become(a);
    }

    void syncNow() { runTask(SyncService::instance().sync(true)); }
    // Returns the ApiException a forced pass throws. If the pass succeeds, it records a test
    // failure and returns an empty exception with status 0.
    ApiException syncFails() {
        try {
            syncNow();
        } catch (const ApiException& e) {
            return e;
        }
        ADD_FAILURE() << "the pass did not fail";
        return {QString(), QString(), 0};
    }

    // ---- the device in front's records
    Json rows(const QString& sql, const Json& params = Json::array()) {
        return job([sql, params](Db& db) { return db.query(sql, params); });
    }
    qint64 number(const QString& sql, const Json& params = Json::array()) {
        return job([sql, params](Db& db) { return db.scalar(sql, params).get<qint64>(); });
    }
    // Saves a product through the repository, then in one transaction adds batch B1 and an opening
    // stock move of the given quantity. The returned uid is the product's, not the batch's.
    QString product(const QString& name, double stock) {
        const Json body{{"name", name}, {"price", 100}};
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt))["uid"]);
        write([&](Txn& t) {
            const Json batch{
                {"medicine_uid", uid}, {"batch_no", "B1"}, {"cost", 60}, {"price", 100}, {"received_at", Repo::toDb()}};
            const QString batchUid = t.insert(QStringLiteral("batches"), batch);
            Repo::_move(t, uid, batchUid, QStringLiteral("opening"), Repo::toDb(), QString(), stock);
        });
        return uid;
    }
    // Creates a one-line sale with all three sale-rights flags set and returns its uid.
    QString sell(const QString& medicine, double qty) {
        const Json body{{"lines", Json::array({Json{{"medicine_uid", medicine}, {"qty", qty}}})}};
        return textOf(runTask(Repo::job(&Repo::createSale, body, SaleRights{true, true, true}))["uid"]);
    }
    // How many rows the pushes carried, over every request the forwarding service saw.
    size_t pushedRows(const std::string& table) {
        size_t n = 0;
        for (const FakeRequest& r : proxy.requests())
            if (r.path == "/api/sync/push") n += r.json()["changes"].value(table, Json::array()).size();
        return n;
    }

    // Passes run only when a test syncs: the change and periodic timers wait on the manual clock, so a
    // loaded machine starts no pass of its own between a test's steps (nor adds to its counts).
    ManualTimers timers;
    QTemporaryDir dir;
    LocalService local{dir.filePath("service")};
    FakeService proxy;
    FakePlatform platform{};
    Device a;
    Device b;
    Device* current = nullptr;
    // These switches are atomic because forward reads them on the server thread while the test
    // thread sets them. Push numbers start at 1, so failPush 0 never fires; dropPullsFrom and
    // pageLimit are off at 0.
    std::atomic<int> pushCount{0};
    std::atomic<int> pullCount{0};
    std::atomic<int> failPush{0};
    std::atomic<bool> dropPushAnswers{false};
    std::atomic<int> dropPullsFrom{0};
    std::atomic<int> pageLimit{0};
};

// The sale keeps the local ref S-new until the service numbers it on push; the next pull brings
// back S-00001, and B later reads the same sale with its item.
TEST_F(TwoDevices, ASaleMadeOnOneDeviceArrivesNumberedWithItsItemsAndStockMoves) {
    twoDevices();
    const QString tea = product("Tea", 10);
    const QString sale = sell(tea, 3);
    EXPECT_EQ(runTask(Repo::job(&Repo::sale, sale))["ref"], "S-new");  // numbered by the service
    syncNow();
    EXPECT_EQ(runTask(Repo::job(&Repo::sale, sale))["ref"], "S-00001");
    EXPECT_EQ(number("SELECT COUNT(*) FROM sales WHERE dirty = 1"), 0);

    become(b);
    const Json doc = runTask(Repo::job(&Repo::sale, sale));
    EXPECT_EQ(doc["ref"], "S-00001");
    ASSERT_EQ(doc["items"].size(), 1u);
    EXPECT_EQ(doc["items"][0]["qty"], 3.0);
    // Two moves reach B: the opening +10 and the sale's −3, which sum to 7.
    EXPECT_EQ(number("SELECT COUNT(*) FROM stock_moves WHERE medicine_uid = ?", Json::array({tea})), 2);
    EXPECT_EQ(
        number("SELECT CAST(SUM(qty_delta) AS INTEGER) FROM stock_moves WHERE medicine_uid = ?", Json::array({tea})),
        7);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sync_tombstones"), 0);
    EXPECT_EQ(SyncService::instance().pending(), 0);
}

// B's edit is made first and A's second, so A's carries the newer time. When B pushes on its next
// start, the service rejects B's older name and returns its own row, which B applies and leaves
// not dirty.
TEST_F(TwoDevices, EditsOnBothSettleNewerWinsAndDeletionsTravel) {
    twoDevices();
    const QString tea = product("Tea", 5);
    const QString ali = textOf(runTask(
        Repo::job(&Repo::saveCustomer, Json{{"name", "Ali"}, {"phone", "0300"}}, std::optional<QString>()))["uid"]);
    syncNow();
    become(b);
    ASSERT_EQ(number("SELECT COUNT(*) FROM customers WHERE uid = ?", Json::array({ali})), 1);
    // The older edit is made on B, the newer on A; B only sends after A.
    write([&](Txn& t) { t.db.run("UPDATE medicines SET name = 'Tea from B' WHERE uid = ?", Json::array({tea})); });
    // The customer is deleted on B after A had synced it; once B pushes the deletion, A's next
    // pull removes the row and leaves no tombstones.
    runTask(Repo::job(&Repo::deleteCustomer, ali));
    become(a);
    write([&](Txn& t) { t.db.run("UPDATE medicines SET name = 'Tea from A' WHERE uid = ?", Json::array({tea})); });
    syncNow();

    become(b);  // its pass pushes the older edit, which the service refuses with its own row
    EXPECT_EQ(rows("SELECT name, dirty FROM medicines WHERE uid = ?", Json::array({tea}))[0],
              (Json{{"name", "Tea from A"}, {"dirty", 0}}));
    become(a);
    EXPECT_EQ(rows("SELECT name FROM medicines WHERE uid = ?", Json::array({tea}))[0]["name"], "Tea from A");
    EXPECT_EQ(number("SELECT COUNT(*) FROM customers WHERE uid = ?", Json::array({ali})), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sync_tombstones"), 0);
}

TEST_F(TwoDevices, ARefusedSecondRequestLeavesTheFirstCleanAndSendsTheRestOnce) {
    twoDevices();
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900) "
        "INSERT INTO medicines(uid, name, price) SELECT printf('%016x', i), 'Item ' || i, 5 FROM n");
    proxy.clearRequests();
    // Aims the 500 at the second push after this line, since pushCount is read when it runs.
    failPush = pushCount + 2;
    const ApiException e = syncFails();
    EXPECT_EQ(e.message, "Boom");
    EXPECT_EQ(number("SELECT COUNT(*) FROM medicines WHERE dirty = 1"), 100);
    syncNow();
    EXPECT_EQ(number("SELECT COUNT(*) FROM medicines WHERE dirty = 1"), 0);
    // The counts trace the requests: the first push carried 800 rows and stayed clean, the refused
    // second carried the last 100, which stayed dirty and were sent once more.
    EXPECT_EQ(pushedRows("medicines"), 800u + 100u + 100u);  // the refused 100 went twice, nothing else did

    become(b);
    EXPECT_EQ(number("SELECT COUNT(*) FROM medicines"), 900);
}

// Drops the reply to a push the service stored, so the sale stays dirty and goes again. The
// expected refs S-00001 and S-00002 show the resent rows were not numbered a second time.
TEST_F(TwoDevices, APushStoredButUnansweredIsStoredOnceWhenSentAgain) {
    twoDevices();
    const QString tea = product("Tea", 10);
    syncNow();
    const QString first = sell(tea, 1);
    dropPushAnswers = true;
    EXPECT_TRUE(syncFails().isNetwork());
    dropPushAnswers = false;
    EXPECT_EQ(number("SELECT COUNT(*) FROM sales WHERE dirty = 1"), 1);
    syncNow();  // the same rows again
    const QString second = sell(tea, 1);
    syncNow();
    EXPECT_EQ(runTask(Repo::job(&Repo::sale, first))["ref"], "S-00001");
    EXPECT_EQ(runTask(Repo::job(&Repo::sale, second))["ref"], "S-00002");

    become(b);
    EXPECT_EQ(rows("SELECT no FROM sales ORDER BY no"), Json::parse(R"([{"no": 1}, {"no": 2}])"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM stock_moves WHERE src_uid IN (?, ?)", Json::array({first, second})), 2);
}

// With two-row pages, the fault starts at the second page of B's pull during its restore. Dropped
// pulls still count, so every later page also fails until the switch is cleared. B applies only
// the first page (2 customers) and keeps that cursor; the next pass resumes from it and reaches
// all 5.
TEST_F(TwoDevices, APullPageLostHalfwayResumesAtTheLastAppliedPage) {
    twoDevices();
    for (int i = 0; i < 5; ++i)
        runTask(
            Repo::job(&Repo::saveCustomer, Json{{"name", "Customer " + std::to_string(i)}}, std::optional<QString>()));
    syncNow();
    pageLimit = 2;
    dropPullsFrom = pullCount + 2;  // the second page of B's next pull
    become(b);
    // Cleared once become returns, because the failing pass ran inside become's restore; the Error
    // state records that failure.
    dropPullsFrom = 0;
    EXPECT_EQ(SyncService::instance().state(), SyncState::Error);
    EXPECT_EQ(number("SELECT COUNT(*) FROM customers"), 2);
    const QString cursor = Session::instance().setting("sync_cursor");
    proxy.clearRequests();
    syncNow();
    std::vector<std::string> since;
    for (const FakeRequest& r : proxy.requests())
        if (r.path == "/api/sync/pull") since.push_back(r.param("since").value_or(""));
    ASSERT_FALSE(since.empty());
    EXPECT_EQ(since.front(), cursor.toStdString());  // from the last applied page on
    EXPECT_EQ(number("SELECT COUNT(*) FROM customers"), 5);
    EXPECT_EQ(number("SELECT COUNT(DISTINCT name) FROM customers"), 5);
}

}  // namespace
}  // namespace kasro::test
