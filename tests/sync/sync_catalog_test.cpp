// The shared catalogue's pull through the sync service: pages, cursor, guards and failures.
#include "sync/sync_catalog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>

#include "app_state/session_fixture.h"
#include "core/detached_task.h"
#include "data/data_bus.h"
#include "sync/sync_service.h"

namespace kasro::test {
namespace {

// The fixture is signed in with a token and runs sync with only a catalogue step, the real
// pullSharedCatalog, so syncCatalog drives the real pull.
class CatalogPullTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Without a token the pull asks nothing, as the last test shows.
        ApiClient::instance().token = "tok";
        SyncService::Steps steps;
        steps.catalog = &pullSharedCatalog;
        SyncService::instance().setSteps(steps);
    }
    // Answers every catalogue page from the table of pages by its "since"; anything else is a 404.
    void pages(std::map<std::string, FakeAnswer> bySince) {
        service.setHandler([bySince = std::move(bySince)](const FakeRequest& r) {
            if (r.method != "GET" || r.path != "/api/catalog/pull") return FakeAnswer::empty(404);
            // A request without "since" is looked up under the empty key.
            const auto found = bySince.find(r.param("since").value_or(""));
            return found == bySince.end() ? FakeAnswer::empty(404) : found->second;
        });
    }
    // Collects each request's "since" in order, with "?" marking one that had none. It also checks
    // that every request asked for a limit of 2000.
    std::vector<std::string> sinces() const {
        std::vector<std::string> out;
        for (const FakeRequest& r : service.requests()) {
            EXPECT_EQ(r.param("limit").value_or(""), "2000");
            out.push_back(r.param("since").value_or("?"));
        }
        return out;
    }
    SyncService& sync() { return SyncService::instance(); }
};

Json page(const Json& categories, const Json& medicines, qint64 cursor, bool more) {
    return Json{{"categories", categories}, {"medicines", medicines}, {"cursor", cursor}, {"more", more}};
}

// Trace: the saved cursor 4 asks since=4, which returns cursor 6 with more. Then since=6 returns
// cursor 9 with more. Then since=9 returns 9 again, and the pull stops. The non-object entries
// ("junk", 7) are skipped, leaving one category. m1 is added on the first page and deleted on the
// second, so only m2 remains. Cursor 9 is saved, and the bus is bumped once across all three
// pages.
TEST_F(CatalogPullTest, PagesUntilTheCursorStaysAndBumpsOnce) {
    runTask(session().saveSettings(oneSetting("catalog_cursor", "4")));
    const Json cat = Json{{"uid", "c1"}, {"name", "Tablets"}, {"version", 5}, {"updated_at", 10}};
    const Json med = Json{{"uid", "m1"}, {"name", "Panadol"}, {"price", 12.5}, {"version", 6}};
    const Json gone = Json{{"uid", "m1"}, {"deleted", true}, {"version", 8}};
    pages({{"4", FakeAnswer::json(page(Json::array({cat, "junk"}), Json::array({med, 7}), 6, true))},
           {"6",
            FakeAnswer::json(page(Json::array(), Json::array({gone, Json{{"uid", "m2"}, {"name", "ORS"}}}), 9, true))},
           // The service says "more" but its cursor stays: the pull ends there.
           {"9", FakeAnswer::json(page(Json::array(), Json::array(), 9, true))}});
    QSignalSpy bumps(&DataBus::instance(), &DataBus::changed);

    runTask(sync().syncCatalog());
    EXPECT_EQ(sinces(), (std::vector<std::string>{"4", "6", "9"}));
    EXPECT_EQ(count("catalog_categories"), 1);
    EXPECT_EQ(job([](Db& db) { return db.query("SELECT uid FROM catalog_medicines"); }),
              Json::parse(R"([{"uid":"m2"}])"));
    EXPECT_EQ(session().setting("catalog_cursor"), "9");
    EXPECT_EQ(settingsInDb().value("catalog_cursor"), "9");
    EXPECT_EQ(bumps.count(), 1);
    EXPECT_EQ(sync().lastCatalogAt(), Clock::now());
    EXPECT_FALSE(sync().catalogBusy());
    EXPECT_EQ(count("medicines") + count("categories"), 0);  // never into the shop's own tables
}

// The first page is stored and its cursor 5 saved. The 503 on since=5 is then swallowed.
// lastCatalogAt stays unset because the pull did not finish.
TEST_F(CatalogPullTest, FailuresAreSwallowedAfterKeepingWhatArrived) {
    pages({{"0", FakeAnswer::json(page(Json::array({Json{{"uid", "c1"}, {"name", "A"}}}), Json::array(), 5, true))},
           {"5", FakeAnswer::json(Json{{"message", "Down for upkeep"}}, 503)}});
    QSignalSpy bumps(&DataBus::instance(), &DataBus::changed);
    runTask(sync().syncCatalog());  // no error reaches the caller
    EXPECT_EQ(count("catalog_categories"), 1);
    EXPECT_EQ(session().setting("catalog_cursor"), "5");
    EXPECT_EQ(bumps.count(), 1);
    EXPECT_FALSE(sync().lastCatalogAt().has_value());
    EXPECT_FALSE(sync().catalogBusy());

    // An answer that is not an object reads as an empty page: nothing stored, nothing bumped.
    bumps.clear();
    pages({{"5", FakeAnswer::raw(200, "[1, 2]")}});
    runTask(sync().syncCatalog());
    EXPECT_EQ(bumps.count(), 0);
    EXPECT_EQ(session().setting("catalog_cursor"), "0");  // its cursor reads as 0
}

// With no token nothing is requested. While a pull is held on its answer, catalogBusy is true and
// a second syncCatalog returns at once. After the release only one request has been sent in all.
TEST_F(CatalogPullTest, NoTokenOrAPullUnderWayAsksNothing) {
    ApiClient::instance().token.reset();
    runTask(sync().syncCatalog());
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_FALSE(sync().lastCatalogAt().has_value());

    ApiClient::instance().token = "tok";
    auto held = std::make_shared<AnswerHold>();
    service.setHandler([held](const FakeRequest&) {
        return FakeAnswer::json(page(Json::array(), Json::array(), 0, false)).heldBy(held);
    });
    bool done = false;
    // Started detached so the test can look at the busy state mid-flight; done is set when the
    // pull finishes.
    startDetached(awaitThenSet(SyncService::instance().syncCatalog(), &done));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_TRUE(sync().catalogBusy());
    runTask(sync().syncCatalog());  // dropped at once
    held->release();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(service.requestCount(), 1u);
}

}  // namespace
}  // namespace kasro::test
