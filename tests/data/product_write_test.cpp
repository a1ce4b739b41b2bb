/*
 * Tests that products and categories are saved, checked, adopted and deleted through Repo, each
 * asserted against the rows the database then holds. New products are saved without a uid and
 * edits with one. A refused save is caught as an ApiException, and its message, status and code
 * are compared. Several tests write rows directly with SQL to set up states the API itself would
 * refuse. The fixed fixture clock shows up as the timestamp 2024-06-01 08:09:10 in the expected
 * values.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

// Helpers over CatalogueTest that call Repo the way the app does and then read back the raw
// medicines row. This lets a test see what was stored and not only what the call returned.
class ProductWriteTest : public CatalogueTest {
protected:
    // A missing uid creates a product and a given uid edits that one. The returned Json carries
    // the product's "uid", which the tests read through textOf.
    Json save(const Json& body, std::optional<QString> uid = std::nullopt) {
        return runTask(Repo::job(&Repo::saveMedicine, body, std::move(uid)));
    }
    // Returns the ApiException a refused save raises, so a case can compare its message, status
    // and code in one place.
    ApiException saveError(const Json& body, std::optional<QString> uid = std::nullopt) {
        return apiErrorOf([&] { save(body, uid); });
    }
    // Reads the row straight from the table, so trimming, caps and defaults applied on save are
    // visible. The uid is captured by value because the lambda is handed to job.
    Json stored(const QString& uid) {
        return job([uid](Db& c) { return c.queryOne("SELECT * FROM medicines WHERE uid = ?", Json::array({uid})); });
    }
    // Creates a category from a name alone (no uid) and returns its new uid; a refused name
    // surfaces as the ApiException caught by apiErrorOf.
    QString category(const QString& name) {
        return textOf(
            runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", toStd(name)}}), std::nullopt))["uid"]);
    }
};

}  // namespace

// The whole-strip rule is enforced only when pack or strip size changes. A stored 100 with strips
// of 30 breaks the rule (100 is no multiple of 30), yet it saves again untouched. Any change to
// either number, or the same 100/30 on a new product, is refused.
TEST_F(ProductWriteTest, AStoredPackOfPartStripsSavesUnchangedButNotChanged) {
    const QString uid = textOf(save({{"name", "Cough Syrup"}, {"pack_size", 100}, {"strip_size", 10}})["uid"]);
    // As an older version or another device stored it: 100 units in strips of 30.
    job([uid](Db& c) { c.run("UPDATE medicines SET strip_size = 30 WHERE uid = ?", Json::array({uid})); });
    // Pack and strip match what is stored, so the rename goes through even though 100/30 would
    // fail as a new entry.
    save({{"name", "Cough Syrup 100 ml"}, {"pack_size", 100}, {"strip_size", 30}}, uid);
    EXPECT_EQ(textOf(stored(uid)["name"]), "Cough Syrup 100 ml");
    EXPECT_EQ(asInt(stored(uid)["strip_size"]), 30);
    const char* whole = "A box must hold whole strips: units in a box must be a multiple of units in a strip";
    // The first body changes both numbers and the second changes only the strip size; each must be
    // refused on its own.
    for (const Json& changed : {Json{{"name", "Cough Syrup"}, {"pack_size", 90}, {"strip_size", 40}},
                                Json{{"name", "Cough Syrup"}, {"pack_size", 100}, {"strip_size", 40}}}) {
        EXPECT_EQ(saveError(changed, uid).message, whole) << changed.dump();
        EXPECT_EQ(saveError(changed).message, whole) << changed.dump();  // nor for a new product
    }
    EXPECT_EQ(saveError({{"name", "New"}, {"pack_size", 100}, {"strip_size", 30}}).message, whole);
}

// Each case is one body that must be refused with the listed message and status. A zero strip size
// gets the same "at least 1 unit" text as a pack. A strip equal to the box (100/100) is refused
// like strips that do not divide it. Barcodes are compared after trimming, so " C1 " clashes with
// "C1". Opening stock dated before the fixture's day counts as expired.
TEST_F(ProductWriteTest, ValidationMessages) {
    struct Case {
        Json body;
        const char* message;
        int status;
    } cases[] = {
        {{{"name", "  "}}, "Enter the product name", 400},
        {{{"name", "A"}, {"pack_size", "2.5"}}, "Units in one pack must be a whole number", 400},
        {{{"name", "A"}, {"strip_size", 0}}, "A pack has at least 1 unit", 400},
        {{{"name", "A"}, {"pack_size", 20000}}, "A pack has at most 10000 units", 400},
        {{{"name", "A"}, {"pack_size", 100}, {"strip_size", 30}},
         "A box must hold whole strips: units in a box must be a multiple of units in a strip",
         400},
        {{{"name", "A"}, {"pack_size", 100}, {"strip_size", 100}},
         "A box must hold whole strips: units in a box must be a multiple of units in a strip",
         400},
        {{{"name", "A"}, {"pack_size", 100}, {"strip_size", 120}},
         "A box must hold whole strips: units in a box must be a multiple of units in a strip",
         400},
        {{{"name", "A"}, {"pack_size", 100}, {"sku", "C1"}, {"pack_barcode", " C1 "}},
         "The unit, strip and box barcodes must be different",
         400},
        {{{"name", "A"}, {"icon", "Pills:Big"}}, "Choose an icon from the list", 400},
        {{{"name", "A"}, {"icon", "set:a--b"}}, "Choose an icon from the list", 400},
        {{{"name", "A"}, {"item_kind", "made"}, {"opening", {{"qty", 2}}}},
         "A made to order product keeps no stock: leave the opening stock empty",
         400},
        {{{"name", "A"}, {"opening", {{"qty", 2}, {"expiry", "2024-05-31"}}}},
         "The opening stock has already expired",
         400},
    };
    // Every body goes to a fresh new-product save, so the messages do not depend on one another.
    for (const auto& c : cases) {
        const ApiException e = saveError(c.body);
        EXPECT_EQ(e.message, c.message) << c.body.dump();
        EXPECT_EQ(e.status, c.status) << c.body.dump();
    }
    // Every failure rolls the whole save back, also after the product row went in.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM medicines")), 0);
    // Opening-stock cases must leave no batch behind either.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM batches")), 0);

    // A box of 100 holds strips of 10; a strip barcode without strips is dropped before the checks.
    const QString ok = textOf(save(
        {{"name", "Box"}, {"pack_size", 100}, {"strip_size", "10"}, {"sku", "X1"}, {"pack_barcode", "X2"}})["uid"]);
    EXPECT_EQ(asInt(stored(ok)["pack_size"]), 100);
    // Single has no strip size, so its strip barcode Y1 is dropped before the check that compares
    // it with sku Y1.
    const QString single = textOf(save({{"name", "Single"}, {"sku", "Y1"}, {"strip_barcode", "Y1"}})["uid"]);
    EXPECT_EQ(textOf(stored(single)["strip_barcode"]), "");
}

// Archived products still hold their barcodes, and a clash on one is a 409. Names are compared
// without regard to case. A product may keep its own name in other letters and its own barcode. A
// shared catalogue product's name blocks a new one until that shared row is listed in
// catalog_hidden.
TEST_F(ProductWriteTest, NameAndBarcodeClashes) {
    const QString archived = product("Old cream", Json::object({{"strip_size", 10}, {"strip_barcode", "555"}}));
    // The same fields again with active false archive the product, as the next line checks.
    runTask(Repo::job(
        &Repo::saveMedicine,
        Json::object({{"name", "Old cream"}, {"strip_size", 10}, {"strip_barcode", "555"}, {"active", false}}),
        archived));
    EXPECT_EQ(asInt(stored(archived)["active"]), 0);

    // The new product's sku is compared against the strip barcode of another, archived, product.
    ApiException e = saveError({{"name", "New"}, {"sku", "555"}});
    EXPECT_EQ(e.message, "Barcode 555 is already on Old cream");
    EXPECT_EQ(e.status, 409);
    // The name differs only in case from the archived product, and the conflict carries the code
    // "conflict".
    e = saveError({{"name", "OLD CREAM"}});
    EXPECT_EQ(e.message, "A product with this name already exists");
    EXPECT_EQ(e.code, "conflict");
    // Its own name in other letters and its own barcode pass.
    save({{"name", "old Cream"}, {"strip_size", 10}, {"strip_barcode", "555"}}, archived);
    EXPECT_EQ(textOf(stored(archived)["name"]), "old Cream");

    // With a visible shared product named Panadol, a new "panadol" is refused with a message that
    // points to the shared list.
    sharedProduct("s1", "Panadol");
    EXPECT_EQ(
        saveError({{"name", "panadol"}}).message,
        "This product is already in the shared product list. Search for it and buy stock instead of adding it again.");
    // Hiding the shared row lifts the clash, so the same save now passes.
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 's1')");
    EXPECT_NO_THROW(save({{"name", "panadol"}}));
}

// Opening stock creates one batch and one "opening" stock move. Price and cost are rounded to four
// places: 1.23456 becomes 1.2346 and 0.55555 becomes 0.5556. The move's unit cost is read from
// move_costs, joined on the move uid. A blank batch number becomes "001".
TEST_F(ProductWriteTest, OpeningStockMakesBatchAndMove) {
    const QString med = textOf(
        save({{"name", "Opened"},
              {"price", 1.23456},
              {"opening", {{"qty", 24}, {"batch_no", " "}, {"cost", 0.55555}, {"expiry", "2025-01-31"}}}})["uid"]);
    const Json row = stored(med);
    EXPECT_DOUBLE_EQ(asDouble(row["price"]), 1.2346);
    EXPECT_DOUBLE_EQ(asDouble(row["cost"]), 0.5556);  // no cost given: the opening cost
    EXPECT_EQ(textOf(row["created_at"]), "2024-06-01 08:09:10");
    const Json batch =
        job([med](Db& c) { return c.queryOne("SELECT * FROM batches WHERE medicine_uid = ?", Json::array({med})); });
    EXPECT_EQ(textOf(batch["batch_no"]), "001");
    EXPECT_EQ(textOf(batch["expiry"]), "2025-01-31");
    EXPECT_DOUBLE_EQ(asDouble(batch["price"]), 1.2346);
    EXPECT_TRUE(batch["supplier_uid"].is_null());
    EXPECT_EQ(textOf(batch["received_at"]), "2024-06-01 08:09:10");
    const Json move = job([med](Db& c) {
        return c.queryOne(
            "SELECT sm.*, mc.unit_cost FROM stock_moves sm LEFT JOIN move_costs mc ON mc.uid = sm.uid "
            "WHERE sm.medicine_uid = ?",
            Json::array({med}));
    });
    EXPECT_EQ(textOf(move["reason"]), "opening");
    EXPECT_DOUBLE_EQ(asDouble(move["qty_delta"]), 24);
    EXPECT_EQ(textOf(move["ref"]), "Opening stock");
    EXPECT_EQ(textOf(move["src_uid"]), "");
    EXPECT_DOUBLE_EQ(asDouble(move["unit_cost"]), 0.5556);
    EXPECT_DOUBLE_EQ(asDouble(detail(med)["stock"]), 24);

    // A zero opening quantity makes no batch, and the product keeps the cost it was given (2)
    // rather than the opening cost 9.
    const QString none = textOf(save({{"name", "Empty"}, {"cost", 2}, {"opening", {{"qty", 0}, {"cost", 9}}}})["uid"]);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM batches WHERE medicine_uid = ?", Json::array({none}))), 0);
    EXPECT_DOUBLE_EQ(asDouble(stored(none)["cost"]), 2);
    // No stock to open: no batch either.
    const Json nothing[] = {-3, 0.004, "", "none"};
    for (const Json& qty : nothing) {
        // The qty is put in the name because product names must be unique, and every case adds a
        // product.
        const QString uid = textOf(save({{"name", "Nothing " + qty.dump()}, {"opening", {{"qty", qty}}}})["uid"]);
        EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM batches WHERE medicine_uid = ?", Json::array({uid}))), 0)
            << qty.dump();
    }
    // A quantity given as text "3" still opens stock, and the batch number is trimmed to "L-7".
    const QString named = textOf(save({{"name", "Named"}, {"opening", {{"qty", "3"}, {"batch_no", " L-7 "}}}})["uid"]);
    EXPECT_EQ(textOf(value("SELECT batch_no FROM batches WHERE medicine_uid = ?", Json::array({named}))), "L-7");
}

// The setting reorder_default supplies the reorder level of a product saved without one. The body
// tests one stored rule per field. The name and icon are trimmed, and a blank unit becomes "Unit".
// Warranty is capped at 240, name_ur at 180 characters and variant_group at 64. A uid in the body
// is ignored, and item_kind "other" is stored empty. options_json is kept untrimmed, and active
// "no" still stores 1.
TEST_F(ProductWriteTest, StoredFieldsFollowTheirRules) {
    runTask(Repo::job(&Repo::saveSettings, Json::object({{"reorder_default", "4"}})));
    const Json body = {{"name", " Shirt "},
                       {"uid", "ignored0000000000"},
                       {"unit", " "},
                       {"warranty_months", 300},
                       {"name_ur", QString(200, QChar(0x0627)).toStdString()},
                       {"item_kind", "other"},
                       {"track_serial", true},
                       {"is_addon", 0},
                       {"variant_group", std::string(70, 'g')},
                       {"options_json", " {\"base\":\"Shirt\"} "},
                       {"icon", " kasro:t-shirt "},
                       {"active", "no"},
                       {"cost", 3}};
    const QString med = textOf(save(body)["uid"]);
    EXPECT_NE(med, "ignored0000000000");
    Json row = stored(med);
    EXPECT_EQ(textOf(row["name"]), "Shirt");
    EXPECT_EQ(textOf(row["unit"]), "Unit");
    EXPECT_EQ(asInt(row["warranty_months"]), 240);
    EXPECT_EQ(textOf(row["name_ur"]).size(), 180);
    EXPECT_EQ(textOf(row["item_kind"]), "");
    EXPECT_EQ(asInt(row["track_serial"]), 1);
    EXPECT_EQ(asInt(row["is_addon"]), 0);
    EXPECT_EQ(textOf(row["variant_group"]).size(), 64);
    EXPECT_EQ(textOf(row["options_json"]), " {\"base\":\"Shirt\"} ");
    EXPECT_EQ(textOf(row["icon"]), "kasro:t-shirt");
    EXPECT_EQ(asInt(row["active"]), 1);  // only false archives
    EXPECT_DOUBLE_EQ(asDouble(row["reorder_level"]), 4);
    EXPECT_EQ(textOf(row["buy_unit"]), "unit");

    // An edit without the optional keys keeps them; reorder level and cost stay, active comes back.
    sql("UPDATE medicines SET active = 0, reorder_level = 7 WHERE uid = ?", Json::array({med}));
    // A negative warranty is raised to 0, a blank reorder level and a null cost keep 7 and 3, and
    // the absent icon and name_ur keep their values.
    save({{"name", "Shirt"}, {"warranty_months", -5}, {"reorder_level", " "}, {"cost", nullptr}}, med);
    row = stored(med);
    EXPECT_EQ(asInt(row["warranty_months"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(row["reorder_level"]), 7);
    EXPECT_DOUBLE_EQ(asDouble(row["cost"]), 3);
    EXPECT_EQ(asInt(row["active"]), 1);
    EXPECT_EQ(textOf(row["icon"]), "kasro:t-shirt");
    EXPECT_EQ(textOf(row["name_ur"]).size(), 180);
    // An icon sent empty clears it, unlike an icon left out; a sent reorder level replaces the
    // stored one.
    save({{"name", "Shirt"}, {"icon", ""}, {"reorder_level", 2}}, med);
    EXPECT_EQ(textOf(stored(med)["icon"]), "");
    EXPECT_DOUBLE_EQ(asDouble(stored(med)["reorder_level"]), 2);

    // An edit to a uid with no row is refused and not turned into a new product.
    EXPECT_EQ(saveError({{"name", "Ghost"}}, QStringLiteral("nothing-here")).message, "Product not found");
}

// The options text is limited to 4000 characters. Nine characters of opening, 3989 x's and two
// closing characters make exactly 4000, which is kept. The refused body swaps the nine-character
// opening for ten, making 4001. It is refused with a 400 and the stored 4000 characters stay.
TEST_F(ProductWriteTest, AnOptionsTextTooLongToKeepIsRefusedNotCut) {
    // Cut at its limit it would no longer read back as JSON.
    const std::string fits = "{\"base\":\"" + std::string(3989, 'x') + "\"}";
    ASSERT_EQ(fits.size(), 4000u);
    const QString med = textOf(save({{"name", "Shirt"}, {"options_json", fits}})["uid"]);
    EXPECT_EQ(textOf(stored(med)["options_json"]).size(), 4000);
    const ApiException refused =
        saveError({{"name", "Shirt"}, {"options_json", "{\"base\":\"y" + fits.substr(9)}}, med);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.message, "These choices are too long to keep. Use fewer or shorter ones.");
    EXPECT_EQ(textOf(stored(med)["options_json"]).size(), 4000);
}

// Saving with a shared product's uid makes it the shop's own: the new name and price are stored,
// catalog reads false and category c1 is held once. adoptMedicine fills defaults for a hidden
// shared product (unit "Unit", cost 0, no category) and removes its catalog_hidden row. Adopting
// again adds nothing, and an unknown uid is a 404.
TEST_F(ProductWriteTest, EditingOrAdoptingASharedProductMakesItTheShops) {
    sharedCategory("c1", "Pain");
    sharedProduct("s1", "Brufen", "B-1", "c1", 12);
    sharedProduct("s2", "Disprin", "", "", 3);
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 's2')");

    save({{"name", "Brufen 400"}, {"sku", "B-1"}, {"category_uid", "c1"}, {"price", 14}}, QStringLiteral("s1"));
    Json row = stored("s1");
    EXPECT_EQ(textOf(row["name"]), "Brufen 400");
    EXPECT_DOUBLE_EQ(asDouble(row["price"]), 14);
    EXPECT_DOUBLE_EQ(asDouble(row["reorder_level"]), 10);  // taken over at the shop's level
    EXPECT_EQ(textOf(row["category_uid"]), "c1");
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM categories WHERE uid = 'c1'")), 1);
    EXPECT_FALSE(asBool(detail("s1")["catalog"]));

    EXPECT_EQ(textOf(runTask(Repo::job(&Repo::adoptMedicine, "s2"))["uid"]), "s2");
    row = stored("s2");
    EXPECT_EQ(textOf(row["unit"]), "Unit");
    EXPECT_DOUBLE_EQ(asDouble(row["cost"]), 0);
    EXPECT_EQ(textOf(row["sell_unit"]), "unit");
    EXPECT_TRUE(row["category_uid"].is_null());
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM catalog_hidden WHERE uid = 's2'")), 0);
    runTask(Repo::job(&Repo::adoptMedicine, "s2"));  // already the shop's: unchanged
    // Only s1 and s2 exist as rows; the second adoption wrote no new one.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM medicines")), 2);
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::adoptMedicine, "nope")); }).status, 404);

    // A category uid that names nothing is dropped.
    const QString med = product("Loose", Json::object({{"category_uid", "no-such"}}));
    EXPECT_TRUE(stored(med)["category_uid"].is_null());
}

// A product with no stock and no document lines is removed, together with its batches and stock
// moves, and recorded in catalog_hidden. A product named on a sale, purchase or quotation line, or
// one still holding stock, is only set inactive. A shared product cannot be deleted.
TEST_F(ProductWriteTest, DeleteRemovesUnusedProductsAndArchivesTheRest) {
    const QString counted = product("Counted", Json::object({{"opening", {{"qty", 5}}}}));
    const QString batch = textOf(value("SELECT uid FROM batches WHERE medicine_uid = ?", Json::array({counted})));
    // Adjusting the only batch to 0 leaves the product with moves but no stock, which still counts
    // as unused.
    runTask(Repo::job(&Repo::adjustBatch, batch, 0, {}));
    Json r = runTask(Repo::job(&Repo::deleteMedicine, counted));
    EXPECT_TRUE(asBool(r["deleted"]));
    EXPECT_FALSE(asBool(r["deactivated"]));
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM stock_moves WHERE medicine_uid = ?", Json::array({counted}))), 0);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM batches WHERE medicine_uid = ?", Json::array({counted}))), 0);
    EXPECT_EQ(
        asInt(value("SELECT COUNT(*) FROM catalog_hidden WHERE tbl = 'medicines' AND uid = ?", Json::array({counted}))),
        1);

    // Named on a line of any document, or holding stock: archived.
    QStringList kept;
    // Each document line table with its parent column. The lines point at a parent uid 'doc', and
    // the delete still finds them by medicine_uid.
    const std::pair<const char*, const char*> lines[] = {
        {"sale_items", "sale_uid"}, {"purchase_items", "purchase_uid"}, {"quotation_items", "quotation_uid"}};
    for (const auto& [table, parent] : lines) {
        // The table name is used as the product name, so each product is distinct.
        kept << product(QString::fromLatin1(table));
        sql(QStringLiteral("INSERT INTO %1(uid, %2, medicine_uid, qty) VALUES (?, 'doc', ?, 1)").arg(table, parent),
            Json::array({Repo::newUid(), kept.last()}));
    }
    const QString stocked = product("Stocked", Json::object({{"opening", {{"qty", 1}}}}));
    kept << stocked;
    for (const QString& uid : kept) {
        r = runTask(Repo::job(&Repo::deleteMedicine, uid));
        EXPECT_FALSE(asBool(r["deleted"])) << uid.toStdString();
        EXPECT_TRUE(asBool(r["deactivated"])) << uid.toStdString();
        EXPECT_EQ(asInt(stored(uid)["active"]), 0) << uid.toStdString();
    }
    // Archiving leaves the stock where it is.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM batches WHERE medicine_uid = ?", Json::array({stocked}))), 1);
    sharedProduct("s1", "Shared");
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::deleteMedicine, "s1")); }).message, "Product not found");
}

// Category names are trimmed and compared without regard to case, including against a shared
// category that a shared product uses. A shared category no product uses does not block the name.
// Deleting a category moves its products to no category and reports how many moved. Deleting a
// shared category only hides it.
TEST_F(ProductWriteTest, CategorySaveAndDelete) {
    const QString tabs = category("Tablets");
    EXPECT_EQ(asInt(value("SELECT active FROM categories WHERE uid = ?", Json::array({tabs}))), 1);
    EXPECT_EQ(apiErrorOf([&] { category(" "); }).message, "Enter a name");
    const ApiException dup = apiErrorOf([&] { category("TABLETS"); });
    EXPECT_EQ(dup.message, "A category with this name already exists");
    EXPECT_EQ(dup.status, 409);

    sharedCategory("c1", " Syrups ");
    sharedCategory("c2", "Unused");
    sharedProduct("s1", "Cough syrup", {}, "c1");
    // " Syrups " matches "syrups" after trimming and case folding, because shared product s1 uses
    // c1.
    EXPECT_EQ(apiErrorOf([&] { category("syrups"); }).status, 409);
    // c2 is used by no product, so its name does not block a new category.
    EXPECT_NO_THROW(category("unused"));

    // Edits: the own name in other letters passes, the icon changes only when sent.
    runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "tablets"}, {"icon", "set:pill"}}), tabs));
    // No icon is sent here, so the icon set by the previous edit stays, while the description is
    // trimmed to "round".
    runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Tablets"}, {"description", " round "}}), tabs));
    const Json row =
        job([tabs](Db& c) { return c.queryOne("SELECT * FROM categories WHERE uid = ?", Json::array({tabs})); });
    EXPECT_EQ(textOf(row["icon"]), "set:pill");
    EXPECT_EQ(textOf(row["description"]), "round");

    QStringList meds;
    for (int i = 0; i < 3; ++i)
        meds << product(QStringLiteral("P%1").arg(i), Json::object({{"category_uid", toStd(tabs)}}));
    const Json r = runTask(Repo::job(&Repo::deleteCategory, tabs));
    EXPECT_TRUE(asBool(r["ok"]));
    EXPECT_EQ(asInt(r["moved"]), 3);
    // Each of the three products is left with a null category rather than deleted with it.
    for (const QString& m : meds) EXPECT_TRUE(stored(m)["category_uid"].is_null());
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM categories WHERE uid = ?", Json::array({tabs}))), 0);

    // A shared category never taken over is only hidden.
    EXPECT_EQ(asInt(runTask(Repo::job(&Repo::deleteCategory, "c1"))["moved"]), 0);
    // After the deletions only the category created as "unused" is listed.
    EXPECT_EQ(names(runTask(Repo::job(&Repo::categories))), QStringList{"unused"});
}

// Renaming shared category c1 makes it the shop's: the list shows one category, with the new name
// and catalog false. Saving to a uid that is neither the shop's nor shared gives a 404 and adds no
// row.
TEST_F(ProductWriteTest, EditingASharedCategoryTakesItOver) {
    sharedCategory("c1", "Syrups");
    sharedProduct("s1", "Cough syrup", {}, "c1");
    runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Syrups & drops"}}), QStringLiteral("c1")));
    const Json cats = runTask(Repo::job(&Repo::categories));
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(textOf(cats[0]["name"]), "Syrups & drops");
    EXPECT_FALSE(asBool(cats[0]["catalog"]));

    // A category that is neither the shop's nor shared any more is not reported as saved.
    const ApiException gone = apiErrorOf([&] {
        runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Gone"}}), QStringLiteral("nothing")));
    });
    EXPECT_EQ(gone.message, "Category not found");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM categories")), 1);
}
