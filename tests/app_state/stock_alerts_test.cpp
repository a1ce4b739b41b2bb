// Stock alerts: the baseline per shop, the change check and its texts, the newest refresh winning.
#include "app_state/stock_alerts.h"

#include <QSignalSpy>

#include "core/notify.h"
#include "data/data_bus.h"
#include "session_fixture.h"

namespace kasro::test {
namespace {

// Signs in an owner of shop 7, clears Notify's test-run variable (set back in TearDown) so notices
// are shown, and sends toasts to the toasts list for exact comparison.
class StockAlertsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        qunsetenv(Notify::kTestRunVariable);
        Notify::_reset();
        StockAlerts::instance()._reset();
        StockAlerts::instance().toast = [this](const QString& text) { toasts << text; };
        // These tests script the answers through the fake service; the routed read has its own test.
        StockAlerts::fetchForTests = [](QString path, ApiClient::Query query) {
            return ApiClient::instance().remoteGet(path, query);
        };
        signIn(R"({"role":"owner","name":"Asad"})");
    }
    void TearDown() override {
        StockAlerts::fetchForTests = nullptr;
        StockAlerts::instance()._reset();
        Notify::_reset();
        qputenv(Notify::kTestRunVariable, "1");
        SessionTest::TearDown();
    }

    // Stores the shop id first, then keeps an account for the given user text and sets a token, so
    // the baseline key follows the new shop.
    void signIn(const char* user, const QString& shop = QStringLiteral("7")) {
        runTask(session().saveSettings(oneSetting(QStringLiteral("shop_id"), shop)));
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::object();
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
    }
    // Builds an inventory summary answer; days becomes alert_days, the window the expiring texts
    // use.
    static Json summary(int out, int low, int expiring, int expired, int days = 30) {
        Json s = Json::object();
        s["out"] = out;
        s["low"] = low;
        s["expiring"] = expiring;
        s["expired_batches"] = expired;
        s["alert_days"] = days;
        return s;
    }
    // Builds a names lookup answer: one row per name plus the total.
    static Json names(const QStringList& list) {
        Json rows = Json::array();
        for (const QString& n : list) rows.push_back(Json{{"name", n}});
        return Json{{"rows", rows}, {"total", list.size()}};
    }
    void answer(const Json& s) { route("GET /api/inventory/summary", FakeAnswer::json(s)); }
    void refresh(const Json& s) {
        answer(s);
        runTask(StockAlerts::instance().refresh());
    }
    // Reads the stored baseline of a shop under the key settingsKey builds from its id.
    QString stored(const QString& shop = QStringLiteral("7")) {
        return settingsInDb().value(StockAlerts::settingsKey(shop));
    }
    QList<FakeNotifications::Notice> notices() const { return platform.notifications->shown; }

    QStringList toasts;
};

// The stored low is low minus out: summary low 5 with out 2 is stored as 3, and expiry reads
// expiring plus expired, 1 + 1 = 2. After _reset the baseline is read back from the settings, so
// the same numbers again tell nothing.
TEST_F(StockAlertsTest, TheFirstSummaryOfAShopOnlySetsTheBaselineEvenAfterARestart) {
    refresh(summary(2, 5, 1, 1));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(stored(), R"({"out":2,"low":3,"expiring":1,"expired":1})");
    EXPECT_EQ(StockAlerts::instance().outOfStock(), 2);
    EXPECT_EQ(StockAlerts::instance().low(), 3);
    EXPECT_EQ(StockAlerts::instance().expiry(), 2);

    StockAlerts::instance()._reset();  // a restart: the counts come from the settings again
    StockAlerts::instance().toast = [this](const QString& text) { toasts << text; };
    refresh(summary(2, 5, 1, 1));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(notices().isEmpty());
}

// From 1 out and 2 low to 3 and 6, out grows by 2 and the stored low, 1 then 3, grows by 2 as
// well, yet only the out-of-stock notice appears. The lookup asks filter out, limit 3, catalog 0.
TEST_F(StockAlertsTest, ProductsGoingOutTellOnceWithTheirNamesAndNoLowNotice) {
    refresh(summary(1, 2, 0, 0));
    route("GET /api/medicines", FakeAnswer::json(names({"Sugar 1 kg", "Green tea"})));
    refresh(summary(3, 6, 0, 0));  // two more out, and two more running low besides
    EXPECT_EQ(toasts, QStringList({"2 more products are now out of stock: Sugar 1 kg, Green tea"}));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0].id, 1);
    EXPECT_EQ(notices()[0].title, "2 more products are now out of stock");
    EXPECT_EQ(notices()[0].body, "Sugar 1 kg, Green tea");
    EXPECT_EQ(notices()[0].payload, "out");
    const FakeRequest names = service.lastRequest();
    EXPECT_EQ(names.path, "/api/medicines");
    EXPECT_EQ(names.param("filter"), "out");
    EXPECT_EQ(names.param("limit"), "3");
    EXPECT_EQ(names.param("catalog"), "0");
}

// Each case clears the baseline, sets it with before, then checks the single toast and notice for
// after. Notice id 1 is out of stock and 2 running low; with three names the list ends in ", ...",
// and with no names or a failed lookup the names are left off.
TEST_F(StockAlertsTest, HeadlinesAndDetails) {
    struct Case {
        Json before, after;
        Json rows;  // the names lookup; null: it fails
        QString toast;
        int id;
    };
    const std::vector<Case> cases = {
        {summary(0, 0, 0, 0), summary(1, 1, 0, 0), names({"Rice 5 kg"}), "A product is now out of stock: Rice 5 kg", 1},
        {summary(0, 0, 0, 0), summary(3, 3, 0, 0), names({"Sugar 1 kg", "Green tea", "Rice 5 kg"}),
         "3 more products are now out of stock: Sugar 1 kg, Green tea, Rice 5 kg, ...", 1},
        // Running low into out of stock: low falls, out grows.
        {summary(0, 1, 0, 0), summary(1, 1, 0, 0), names({"Tea"}), "A product is now out of stock: Tea", 1},
        {summary(0, 1, 0, 0), summary(0, 2, 0, 0), names({"Milk"}), "A product is now running low: Milk", 2},
        {summary(0, 0, 0, 0), summary(0, 4, 0, 0), names({}), "4 more products are now running low", 2},
        {summary(0, 0, 0, 0), summary(1, 1, 0, 0), Json(), "A product is now out of stock", 1},
    };
    for (const Case& c : cases) {
        StockAlerts::instance()._reset();
        StockAlerts::instance().toast = [this](const QString& text) { toasts << text; };
        // An empty stored value makes before count as the shop's first summary.
        runTask(session().saveSettings(oneSetting(StockAlerts::settingsKey("7"), QString())));
        platform.notifications->shown.clear();
        toasts.clear();
        refresh(c.before);
        // A null rows value makes the lookup fail with 500.
        route("GET /api/medicines", c.rows.is_null() ? FakeAnswer::empty(500) : FakeAnswer::json(c.rows));
        refresh(c.after);
        EXPECT_EQ(toasts, QStringList({c.toast})) << c.toast.toStdString();
        ASSERT_EQ(notices().size(), 1) << c.toast.toStdString();
        EXPECT_EQ(notices()[0].id, c.id);
        if (!c.toast.contains(':')) {
            EXPECT_EQ(notices()[0].body, "Open Kasro to see them.");
        }
    }
}

// Expiring and expired tell separately, as notices 3 and 4 for 1 to 3 expiring and 0 to 1 expired.
// A fall only lowers the baseline silently, so the later rise from 1 to 2 expiring tells again, in
// the answer's 14-day window.
TEST_F(StockAlertsTest, ExpiringAndExpiredGrowTogetherAndFallingCountsTellNothing) {
    refresh(summary(0, 0, 1, 0));
    refresh(summary(0, 0, 3, 1));
    EXPECT_EQ(toasts, QStringList({"2 more batches now expire within 30 days", "1 batch has expired"}));
    ASSERT_EQ(notices().size(), 2);
    EXPECT_EQ(notices()[0].id, 3);
    EXPECT_EQ(notices()[1].id, 4);
    for (const auto& n : notices()) {
        EXPECT_EQ(n.payload, "expiry");
        EXPECT_EQ(n.body, "Open Kasro to see them.");
    }
    EXPECT_EQ(service.requestCount(), 2u);  // no names lookup for batches

    refresh(summary(0, 0, 1, 0));  // stock written off
    refresh(summary(0, 0, 2, 2, 14));
    EXPECT_EQ(toasts.mid(2), QStringList({"1 more batch now expires within 14 days", "2 batches have expired"}));
}

// The first refresh is held at the service while a newer one completes; its late answer is
// dropped, so out stays 1, changed fired once and one notice exists.
TEST_F(StockAlertsTest, ARefreshAnsweredAfterANewerOneBeganChangesNothing) {
    refresh(summary(0, 0, 0, 0));
    QSignalSpy changes(&StockAlerts::instance(), &StockAlerts::changed);
    auto held = std::make_shared<AnswerHold>();
    route("GET /api/inventory/summary", FakeAnswer::json(summary(5, 5, 0, 0)).heldBy(held));
    bool firstDone = false;
    startDetached(awaitThenSet(StockAlerts::instance().refresh(), &firstDone));
    // Waits until the first request is parked so the two refreshes overlap.
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
    refresh(summary(1, 1, 0, 0));
    held->release();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(StockAlerts::instance().outOfStock(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(notices().size(), 1);
}

// Plain text, a list and cut-off JSON all read as no baseline, so the summary is stored without
// telling.
TEST_F(StockAlertsTest, UnreadableStoredCountsResetTheBaselineSilently) {
    for (const char* bad : {"not json", "[1,2]", "{\"out\":"}) {
        StockAlerts::instance()._reset();
        StockAlerts::instance().toast = [this](const QString& text) { toasts << text; };
        storeSettings({{StockAlerts::settingsKey("7"), bad}});
        refresh(summary(4, 4, 2, 2));
        EXPECT_TRUE(toasts.isEmpty()) << bad;
        EXPECT_EQ(stored(), R"({"out":4,"low":0,"expiring":2,"expired":2})");
    }
    // Counts stored leniently: text numbers count, a missing key counts as 0.
    StockAlerts::instance()._reset();
    StockAlerts::instance().toast = [this](const QString& text) { toasts << text; };
    // out "4" matches the new 4, expiring 2 matches, the missing low reads 0 as does the new 4 -
    // 4, so only expired, missing before and 1 now, tells.
    storeSettings({{StockAlerts::settingsKey("7"), R"({"out":"4","expiring":2})"}});
    refresh(summary(4, 4, 2, 1));
    EXPECT_EQ(toasts, QStringList({"1 batch has expired"}));
}

// Shop 8's first summary only sets its own baseline, and shop 7's stays as stored.
TEST_F(StockAlertsTest, EachShopHasItsOwnBaseline) {
    refresh(summary(1, 1, 0, 0));
    signIn(R"({"role":"owner"})", QStringLiteral("8"));
    refresh(summary(5, 5, 0, 0));  // the other shop's first summary
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(stored("7"), R"({"out":1,"low":0,"expiring":0,"expired":0})");
    EXPECT_EQ(stored("8"), R"({"out":5,"low":0,"expiring":0,"expired":0})");
}

TEST_F(StockAlertsTest, ABranchEnteredCountsItsArrivingProductsAsTheBaseline) {
    refresh(summary(0, 0, 0, 0));
    // Entering a branch: its cursor starts again and no pass has ended yet.
    Session::Settings entered;
    entered.insert(QStringLiteral("sync_cursor"), QStringLiteral("0"));
    entered.insert(QStringLiteral("sync_last"), QString());
    runTask(session().saveSettings(entered));
    // The just-entered rule is checked in online mode, asserted here first.
    ASSERT_TRUE(session().isOnlineMode());
    refresh(summary(4, 6, 2, 1));  // the branch's products arrive, some long out of stock
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(stored(), R"({"out":4,"low":2,"expiring":2,"expired":1})");

    // The first pass ended: from now on a change is news.
    runTask(session().saveSettings(oneSetting(QStringLiteral("sync_last"), QStringLiteral("2024-06-01T08:09:10.000"))));
    route("GET /api/medicines", FakeAnswer::json(names({"Sugar 1 kg"})));
    refresh(summary(5, 7, 2, 1));
    EXPECT_EQ(toasts, QStringList({"A product is now out of stock: Sugar 1 kg"}));
}

// With out_after_stock present the baseline's out is that count, not the summary's: 6 out with 1
// after stock stores out 1.
TEST_F(StockAlertsTest, OnlyProductsThatHadStockCountAsRunningOut) {
    Json before = summary(6, 6, 0, 0);
    before["out_after_stock"] = 1;
    refresh(before);
    EXPECT_EQ(stored(), R"({"out":1,"low":0,"expiring":0,"expired":0})");
    // Five products added without stock: the out count grows, the count of those that ran out does not.
    Json added = summary(11, 11, 0, 0);
    added["out_after_stock"] = 1;
    refresh(added);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(StockAlerts::instance().outOfStock(), 11);  // the badge still counts every product without stock
    // One that had stock sells out: told, and the names asked for are those that ran out.
    Json sold = summary(12, 12, 0, 0);
    sold["out_after_stock"] = 2;
    route("GET /api/medicines", FakeAnswer::json(names({"Green tea"})));
    refresh(sold);
    EXPECT_EQ(toasts, QStringList({"A product is now out of stock: Green tea"}));
    // The names lookup then asks filter ran_out instead of out.
    EXPECT_EQ(service.lastRequest().param("filter"), "ran_out");
}

// A cashier with only sales rights gets an empty summary and one changed signal without any
// request; _allowed turns true once medicines is granted, and the stored baseline is untouched.
TEST_F(StockAlertsTest, NoStockRightsOrSignedOutEmptyTheSummaryWithoutAsking) {
    refresh(summary(2, 2, 0, 0));
    signIn(R"({"role":"cashier","perms":["sales"]})");
    service.clearRequests();
    QSignalSpy changes(&StockAlerts::instance(), &StockAlerts::changed);
    runTask(StockAlerts::instance().refresh());
    EXPECT_TRUE(StockAlerts::instance().summary().empty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_FALSE(StockAlerts::_allowed());
    signIn(R"({"role":"cashier","perms":["medicines"]})");
    EXPECT_TRUE(StockAlerts::_allowed());
    EXPECT_EQ(stored(), R"({"out":2,"low":0,"expiring":0,"expired":0})");  // the stored counts stay
}

// A 500, an unparsable body and a dropped connection each keep the previous summary and tell
// nothing.
TEST_F(StockAlertsTest, FailuresAreSilentAndKeepTheLastSummary) {
    refresh(summary(2, 2, 0, 0));
    for (FakeAnswer bad : {FakeAnswer::empty(500), FakeAnswer::raw(200, "{broken"), FakeAnswer::dropped()}) {
        route("GET /api/inventory/summary", bad);
        runTask(StockAlerts::instance().refresh());
        EXPECT_EQ(StockAlerts::instance().outOfStock(), 2);
    }
    EXPECT_TRUE(toasts.isEmpty());
}

// With notices muted the change still toasts but shows no notice; DataBus::bump starts a refresh,
// seen as requestSeq rising by one.
TEST_F(StockAlertsTest, MutedNoticesStillToastAndDataChangesRefresh) {
    runTask(Notify::setMuted(true));
    refresh(summary(0, 0, 0, 0));
    answer(summary(1, 1, 0, 0));
    route("GET /api/medicines", FakeAnswer::json(names({"Tea"})));
    const qint64 before = StockAlerts::instance().requestSeq();
    DataBus::instance().bump();
    waitUntil([&] { return !toasts.isEmpty(); });
    EXPECT_EQ(StockAlerts::instance().requestSeq(), before + 1);
    EXPECT_EQ(toasts, QStringList({"A product is now out of stock: Tea"}));
    EXPECT_TRUE(notices().isEmpty());
}

// start creates a timer of 900 * 1000 ms, and a second start deletes the first, which the QPointer
// then sees as null. Firing timeout by hand starts one refresh; stop removes the timer.
TEST_F(StockAlertsTest, TheTimerRunsBetweenStartAndStop) {
    auto& alerts = StockAlerts::instance();
    EXPECT_EQ(alerts.timer(), nullptr);
    alerts.start();
    ASSERT_NE(alerts.timer(), nullptr);
    EXPECT_EQ(alerts.timer()->interval(), 900 * 1000);
    EXPECT_TRUE(alerts.timer()->isActive());
    QPointer<QTimer> first = alerts.timer();
    alerts.start();  // replaces the running one
    EXPECT_TRUE(first.isNull());
    answer(summary(0, 0, 0, 0));
    const qint64 before = alerts.requestSeq();
    QMetaObject::invokeMethod(alerts.timer(), "timeout");
    EXPECT_EQ(alerts.requestSeq(), before + 1);
    // Lets the refresh started by the timeout finish before the timer is stopped.
    pump(50);
    alerts.stop();
    EXPECT_EQ(alerts.timer(), nullptr);
}

// A summary without alert_days takes the session's expiry window; _count picks the singular text
// for 1 and otherwise puts the number in place of {n}.
TEST_F(StockAlertsTest, DaysFallBackToTheSessionsWindow) {
    refresh(Json{{"out", 0}});
    EXPECT_EQ(StockAlerts::instance().days(), session().expiryAlertDays());
    EXPECT_EQ(StockAlerts::_count(1, "one", "{n} many"), "one");
    EXPECT_EQ(StockAlerts::_count(12, "one", "{n} many"), "12 many");
}

// With the fetch hook cleared the read goes through the router, which here sends nothing to the
// fake service yet still fills the summary, with out at 0.
TEST_F(StockAlertsTest, ALocalShopReadsItsOwnStoreThroughTheRouter) {
    StockAlerts::fetchForTests = nullptr;
    const size_t before = service.requests().size();
    runTask(StockAlerts::instance().refresh());
    EXPECT_EQ(service.requests().size(), before);  // nothing went to the service
    EXPECT_TRUE(StockAlerts::instance().summary().contains("out"));
    EXPECT_EQ(StockAlerts::instance().outOfStock(), 0);
}

}  // namespace
}  // namespace kasro::test
