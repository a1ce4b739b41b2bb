/*
 * Tests Repo::applyCatalog, which writes a page of shared categories and medicines into
 * catalog_categories and catalog_medicines. Each page runs as a Repo job through runTask, and the
 * tests read the rows back with raw SQL. They check how loosely each entry is read and that
 * deletions touch only shared rows. They also check that the shop's own products, tombstones and
 * dirty flags stay as they were, and that one failing statement undoes the whole page.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

class CatalogApplyTest : public CatalogueTest {
protected:
    void apply(const Json& categories, const Json& medicines) {
        runTask(Repo::job(&Repo::applyCatalog, categories, medicines));
    }
    // Reads one shared medicine row by uid; an absent uid gives a null Json.
    Json shared(const QString& uid) {
        return job(
            [uid](Db& c) { return c.queryOne("SELECT * FROM catalog_medicines WHERE uid = ?", Json::array({uid})); });
    }
};

}  // namespace

TEST_F(CatalogApplyTest, EntriesAreReadLenientlyAndTheLaterOfTwoWins) {
    // Entries with no uid, an empty uid or no object shape are skipped; uid 42 is stored as the
    // text "42", version "3.7" as 3, and a missing version or updated_at as 0.
    apply(Json::parse(R"([{"uid": "c1", "name": "Food", "version": "3.7", "updated_at": 1700000000000},
                          {"name": "no uid"}, {"uid": ""}, "not a map", 5, {"uid": 42, "name": "numbered"}])"),
          Json::parse(R"([{"uid": "m1", "name": "First", "price": 5},
                          {"uid": "m1", "name": "Tea", "generic": "Camellia", "category_uid": "c1", "sku": "T1",
                           "unit": "Box", "price": "12.5", "active": false, "version": 2, "updated_at": "99"},
                          {"uid": "m2", "name": "Plain", "unit": "", "category_uid": "", "price": "n/a", "active": 0},
                          {"uid": "m3", "name": "Defaults"},
                          {"uid": "m4", "name": "Odd active", "active": "no"},
                          {"deleted": 1, "name": "no uid either"}])"));

    // The m1 entry appears twice and the later one replaces the first in full: "12.5" becomes
    // 12.5, false becomes 0 and "99" becomes 99. An empty unit falls back to "Unit", an empty
    // category to null, "n/a" to a price of 0, and "no" for active to 1.
    const Json cats = rows("SELECT uid, name, version, updated_at FROM catalog_categories ORDER BY uid");
    EXPECT_EQ(cats, Json::parse(R"([{"uid":"42","name":"numbered","version":0,"updated_at":0},
                                    {"uid":"c1","name":"Food","version":3,"updated_at":1700000000000}])"));
    EXPECT_EQ(shared("m1"), Json::parse(R"({"uid":"m1","name":"Tea","generic":"Camellia","category_uid":"c1",
        "sku":"T1","unit":"Box","price":12.5,"active":0,"version":2,"updated_at":99})"));
    const Json plain = shared("m2");
    EXPECT_EQ(textOf(plain["unit"]), "Unit");
    EXPECT_TRUE(plain["category_uid"].is_null());
    EXPECT_DOUBLE_EQ(asDouble(plain["price"]), 0);
    EXPECT_EQ(asInt(plain["active"]), 0);
    const Json defaults = shared("m3");
    EXPECT_EQ(asInt(defaults["active"]), 1);
    EXPECT_EQ(textOf(defaults["generic"]), "");
    EXPECT_EQ(textOf(defaults["unit"]), "Unit");
    EXPECT_EQ(asInt(shared("m4")["active"]), 1);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM catalog_medicines")), 4);
}

TEST_F(CatalogApplyTest, DeletionsRemoveSharedRowsOnlyAndNothingIsRecordedForUpload) {
    // Saved through the fixture, so this product carries the one dirty flag counted below.
    const QString own = product(QStringLiteral("Own tea"));
    const Json before = rows("SELECT * FROM medicines");
    sharedCategory("c1", "Food");
    sharedProduct("m1", "Shared");
    const qint64 signals = changeSignals;
    // c9 and m5 do not exist; deleting c9 is harmless, while m5's deleted "yes" is neither true
    // nor 1, so it is stored as a row.
    apply(Json::parse(R"([{"uid": "c1", "deleted": true}, {"uid": "c9", "deleted": 1}])"),
          Json::array({Json::object({{"uid", "m1"}, {"deleted", 1}}),
                       Json::object({{"uid", toStd(own)}, {"name", "Renamed by the service"}}),
                       Json::object({{"uid", "m5"}, {"deleted", "yes"}, {"name", "kept: deleted is not true or 1"}})}));
    // Any queued change signal would be delivered here, before the counter is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM catalog_categories")), 0);
    EXPECT_TRUE(shared("m1").is_null());
    EXPECT_FALSE(shared("m5").is_null());
    // The shop's own product is untouched; its shared twin is stored beside it.
    EXPECT_EQ(rows("SELECT * FROM medicines"), before);
    EXPECT_EQ(textOf(shared(own)["name"]), "Renamed by the service");
    // Applying the catalogue records no tombstones and marks no rows dirty.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM sync_tombstones")), 0);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM medicines WHERE dirty = 1")), 1);  // only the product's own save
    EXPECT_EQ(changeSignals, signals);
}

TEST_F(CatalogApplyTest, AFailingStatementRollsTheWholePageBack) {
    sharedProduct("m0", "Before");
    // A trigger stands in for a failing write half way through the page.
    sql("CREATE TEMP TRIGGER fail_m3 BEFORE INSERT ON catalog_medicines WHEN NEW.uid = 'm3' "
        "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    // The m0 deletion and the m2 insert run before the m3 insert aborts; all of them, and the
    // category, are undone together.
    const auto failure = apiErrorOf([&] {
        apply(
            Json::parse(R"([{"uid": "c1", "name": "Food"}])"),
            Json::parse(R"([{"uid": "m0", "deleted": 1}, {"uid": "m2", "name": "Two"}, {"uid": "m3", "name": "x"}])"));
    });
    EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM catalog_categories")), 0);
    EXPECT_FALSE(shared("m0").is_null());
    EXPECT_TRUE(shared("m2").is_null());
    // No transaction is left open after the failure.
    EXPECT_FALSE(job([](Db& c) { return c.inTransaction(); }));
}
