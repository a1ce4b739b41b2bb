// The product form's state without its widgets: start values, pack levels, the checks of a save
// and the body it sends.
#include "screens/products/product_form_model.h"

#include <gtest/gtest.h>

namespace kasro::test {
namespace {

// A new-product model; `withOpening` makes it offer opening stock.
MedicineFormModel fresh(bool withOpening = false) { return MedicineFormModel({.withOpening = withOpening}, {}); }

// Fills a uid and name when absent, so an edit passes the name check; `canCostView` decides
// whether cost is shown and sent.
MedicineFormModel editing(Json product, bool canCostView = true) {
    if (!product.contains("uid")) product["uid"] = "m1";
    if (!product.contains("name")) product["name"] = "Panadol";
    return MedicineFormModel({.existing = product}, {.canCostView = canCostView});
}

// Collects the object's keys in the order the Json iterates them, for comparing the body's key
// list.
QStringList keysOf(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}

// Each kind of business offers its own unit families; an empty kind offers all six.
TEST(ProductFormModel, UnitFamiliesFollowTheKindOfBusiness) {
    const std::vector<std::pair<const char*, QStringList>> cases{
        {"pharmacy", {"count", "medicine"}},
        {"garments", {"count", "length"}},
        {"restaurant", {"count", "weight", "liquid", "food"}},
        {"grocery", {"count", "weight", "liquid"}},
        {"", {"count", "weight", "liquid", "food", "medicine", "length"}},
    };
    for (const auto& [kind, groups] : cases) EXPECT_EQ(unitGroupsFor(kind), groups) << kind;
    // A unit typed with spaces around it still counts as known.
    EXPECT_TRUE(_known(" piece "));
    EXPECT_FALSE(_known("Thaan"));
}

TEST(ProductFormModel, AStoredProductFillsTheFieldsPerItsLevels) {
    struct Case {
        const char* product;
        const char* boxCount;
        const char* price;
        const char* cost;
        qint64 pack;  // the pack the form would send
    };
    // Strip case: 100 / 10 = 10 strips per box, price 1.5 × 10 = 15 per strip, cost 1.2 × 100 =
    // 120 per box; a zero cost shows blank.
    const Case cases[] = {
        // Sold by the strip of a box of 10 strips: the count in strips and the strip's price.
        {R"({"pack_size":100,"strip_size":10,"sell_unit":"strip","buy_unit":"pack","price":1.5,"cost":1.2})", "10",
         "15", "120", 100},
        {R"({"pack_size":12,"sell_unit":"unit","price":5,"cost":4})", "12", "5", "48", 12},
        {R"({"pack_size":1,"price":0,"cost":0})", "", "0", "", 1},
        // A pack that is not a whole number of strips stands in units and is sent unchanged.
        {R"({"pack_size":25,"strip_size":10,"sell_unit":"unit","price":2.125,"cost":0})", "25", "2.125", "", 25},
    };
    for (const Case& c : cases) {
        const MedicineFormModel m = editing(Json::parse(c.product));
        EXPECT_EQ(m._boxCount, c.boxCount) << c.product;
        EXPECT_EQ(m._price, c.price) << c.product;
        EXPECT_EQ(m._cost, c.cost) << c.product;
        EXPECT_EQ(m._body()["pack_size"], c.pack) << c.product;
    }
    // The odd pack counts in units until the box count is set by hand; then 3 boxes of 10-unit
    // strips gives 30.
    MedicineFormModel odd = editing(Json::parse(R"({"pack_size":25,"strip_size":10})"));
    odd.setBoxCount("3");  // changed by hand: strips from now on
    EXPECT_EQ(odd._pack(), 30);

    // A new product starts as Piece with a reorder level of 10 and no price.
    const MedicineFormModel made = fresh();
    EXPECT_EQ(made._unit, "Piece");
    EXPECT_EQ(made._reorder, "10");
    EXPECT_TRUE(made._price.isEmpty());
}

TEST(ProductFormModel, RatesShowTwoPlacesUnlessMoreMatter) {
    const std::vector<std::pair<double, const char*>> cases{
        {12, "12"}, {1.5, "1.5"}, {2.125, "2.125"}, {2.1004, "2.1"}};
    // 2.125 keeps its third place because it matters; 2.1004 rounds to "2.1", and trailing zeros
    // are dropped.
    for (const auto& [x, text] : cases) EXPECT_EQ(MedicineFormModel::_rate(x), text) << x;
}

// Every case starts on step 2, so the check must move the shown step to the refusal's tab.
TEST(ProductFormModel, ChecksStopTheSaveOnTheirStepInOrder) {
    struct Case {
        const char* label;
        std::function<void(MedicineFormModel&)> arrange;
        const char* tab;
        const char* toast;
    };
    const Case cases[] = {
        {"blank name", [](MedicineFormModel& m) { m._name = "  "; }, "basic", ""},
        {"blank unit", [](MedicineFormModel& m) { m._unit = " "; }, "units", "Type the unit"},
        {"strip named as the unit",
         [](MedicineFormModel& m) {
             // "piece " matches the base unit Piece after trimming and ignoring case.
             m._toggleLevel("strip", true);
             m._stripUnit = "piece ";
             m._stripSize = "10";
         },
         "units", "Use a different name from Piece"},
        {"box named as the strip",
         [](MedicineFormModel& m) {
             // STRIP matches the existing strip level's name, so the box name is refused.
             m._quickPack("Strip", 10);
             m._quickPack("Box", 100);
             m._packUnit = "STRIP";
         },
         "units", "Use a different name from Strip"},
        {"strip size 1",
         [](MedicineFormModel& m) {
             // A strip must hold at least 2 units.
             m._toggleLevel("strip", true);
             m._stripSize = "1";
         },
         "units", "Strip: at least 2"},
        {"one box of strips",
         [](MedicineFormModel& m) {
             // A box must hold at least 2 strips.
             m._quickPack("Strip", 10);
             m._toggleLevel("box", true);
             m._boxCount = "1";
         },
         "units", "Box: at least 2"},
        {"too many in a box",
         [](MedicineFormModel& m) {
             // 1001 boxes of 10-unit strips is 10,010 units, over the 10,000 cap.
             m._quickPack("Strip", 10);
             m._toggleLevel("box", true);
             m._boxCount = "1001";
         },
         "units", "A pack can hold at most 10,000 units."},
    };
    for (const Case& c : cases) {
        MedicineFormModel m = fresh();
        m._name = "Panadol";
        m._tab = 2;
        c.arrange(m);
        const std::optional<SaveRefusal> refusal = m._check();
        ASSERT_TRUE(refusal.has_value()) << c.label;
        EXPECT_EQ(refusal->tab, c.tab) << c.label;
        EXPECT_EQ(refusal->toast, c.toast) << c.label;
        EXPECT_EQ(m.shownKey(), c.tab) << c.label;
        EXPECT_EQ(m._nameError.has_value(), QString(c.tab) == "basic") << c.label;
    }
    // A name alone is enough for a save.
    MedicineFormModel m = fresh();
    m._name = "Panadol";
    EXPECT_FALSE(m._check().has_value());
    // "1 Box" of strips is no level at all.
    m._quickPack("Strip", 10);
    m._toggleLevel("box", true);
    m._boxCount = "1";
    // Outside the check, a box of one strip adds nothing: the pack is 1 unit and only unit and
    // strip levels remain.
    EXPECT_EQ(m._pack(), 1);
    EXPECT_EQ(m._levels().size(), 2);
    // Typing in the name clears its message.
    m._name.clear();
    // A blank name sets the name error; the next `setName` clears it.
    m._check();
    m.setName("P");
    EXPECT_FALSE(m._nameError.has_value());
}

TEST(ProductFormModel, PricesAndCostsAreSentPerBaseUnitAndSwitchingLevelsKeepsThem) {
    MedicineFormModel m = fresh();
    m._name = " Soap ";
    // A 10-unit box sold by the box at 120 sends 120 / 10 = 12 per unit, and its cost of 100 sends
    // 10.
    m._quickPack("Box", 10);
    m._setSell("pack");
    m._price = "120";
    m._cost = "100";
    m._warranty = "999";
    Json body = m._body();
    EXPECT_EQ(body["price"], 12);
    EXPECT_EQ(body["cost"], 10);
    // A warranty of 999 months is sent as 240.
    EXPECT_EQ(body["warranty_months"], 240);
    EXPECT_EQ(body["name"], "Soap");
    EXPECT_EQ(body["pack_unit"], "Box");
    EXPECT_EQ(body["pack_size"], 10);
    EXPECT_EQ(body["strip_unit"], "");
    EXPECT_EQ(body["sell_unit"], "pack");
    // The body's keys, in this exact order.
    EXPECT_EQ(
        keysOf(body),
        (QStringList{
            "name",     "generic",      "icon", "item_kind",     "name_ur",      "track_serial",  "warranty_months",
            "is_addon", "category_uid", "unit", "pack_unit",     "pack_size",    "strip_unit",    "strip_size",
            "buy_unit", "sell_unit",    "sku",  "strip_barcode", "pack_barcode", "reorder_level", "price",
            "cost",     "active"}));
    // Switching the sell level converts the shown price to the new level: 120 per box becomes 12
    // per unit; the buy level does the same for cost.
    m._setSell("unit");
    EXPECT_EQ(m._price, "12");
    m._setBuy("unit");
    EXPECT_EQ(m._cost, "10");
    m._cost.clear();
    // A blank cost is not converted into a zero.
    m._setBuy("pack");
    EXPECT_TRUE(m._cost.isEmpty());  // a blank field stays blank

    // Without the right to see costs an edit leaves the stored cost alone.
    MedicineFormModel hidden = editing(Json{{"cost", 3}, {"price", 5}}, false);
    EXPECT_FALSE(hidden._showCost());
    EXPECT_FALSE(hidden._body().contains("cost"));
    EXPECT_FALSE(hidden._body().contains("opening"));
    // With cost rights an edit sends the cost.
    EXPECT_TRUE(editing(Json{{"cost", 3}}, true)._body().contains("cost"));
}

TEST(ProductFormModel, OpeningStockCountsEveryLevelInBaseUnits) {
    MedicineFormModel m = fresh(true);
    m._name = "Panadol";
    m._unit = "Tablet";
    m._quickPack("Box", 100);
    // 2 boxes × 100 + 3 units = 203 units; strip quantities count only when a strip level exists.
    m._openQty["pack"] = "2";
    m._openQty["strip"] = "5";  // no strip level: counts nothing
    m._openQty["unit"] = "3";
    m._openBatch = " B-7 ";
    m._openExpiry = QDate(2027, 3, 5);
    // Cost is typed per box: 250 / 100 = 2.5 per unit.
    m._cost = "250";
    const Json opening = m._body()["opening"];
    EXPECT_EQ(opening["qty"], 203);
    EXPECT_EQ(opening["batch_no"], "B-7");
    EXPECT_EQ(opening["expiry"], "2027-03-05");
    EXPECT_EQ(opening["cost"], 2.5);

    // A made product takes no opening stock, and the form offers none.
    m._kind = "made";
    EXPECT_TRUE(m._body()["opening"].is_null());
    EXPECT_FALSE(m._showOpening());
    EXPECT_FALSE(m._offersStock(true));
    m._kind.clear();
    m._openQty.clear();
    EXPECT_TRUE(m._body()["opening"].is_null());
    // A model made without opening never puts the key in the body at all.
    EXPECT_FALSE(fresh(false)._body().contains("opening"));
}

TEST(ProductFormModel, PackingSuggestionsAndLevelSwitches) {
    MedicineFormModel m = fresh();
    m._unit = "Tablet";
    auto names = [&] {
        QStringList out;
        // Each suggestion reads as name and size, such as "Strip 10".
        for (const auto& [name, size] : m.offeredSuggestions()) out << name + " " + QString::number(size);
        return out;
    };
    // For Tablet the offers are Strip 10 and Box 100; an offer that has been taken is no longer
    // listed.
    EXPECT_EQ(names(), (QStringList{"Strip 10", "Box 100"}));
    m._quickPack("Strip", 10);
    EXPECT_EQ(names(), (QStringList{"Box 100"}));
    // A 100-unit box over 10-unit strips gives a box count of 10, with buying by the box and
    // selling by the strip.
    m._quickPack("Box", 100);
    EXPECT_EQ(m._boxCount, "10");
    EXPECT_EQ(m._pack(), 100);
    EXPECT_EQ(m._buy, "pack");
    EXPECT_EQ(m._sell, "strip");
    // The box the suggestion describes is offered again once the count differs.
    EXPECT_EQ(names(), (QStringList{"Box 100"}));

    // Turning the strip level off clears its name, size and barcode; turning it back on restores
    // the default name "Strip".
    m._toggleLevel("strip", false);
    EXPECT_TRUE(m._stripUnit.isEmpty() && m._stripSize.isEmpty() && m._stripBarcode.isEmpty());
    m._toggleLevel("strip", true);
    EXPECT_EQ(m._stripUnit, "Strip");

    MedicineFormModel piece = fresh();
    // On Piece, Dozen 12 becomes the box level of 12, leaving Box and Carton on offer.
    piece._quickPack("Dozen", 12);
    EXPECT_EQ(piece._boxCount, "12");
    QStringList left;
    for (const auto& [name, size] : piece.offeredSuggestions()) left << name;
    EXPECT_EQ(left, (QStringList{"Box", "Carton"}));

    MedicineFormModel weight = fresh();
    weight._quickPack("Strip", 10);
    // Selling by weight moves the unit to Gram, drops the strip level, and makes a 1000-gram Kg
    // pack the level sold.
    weight._soldByWeight();
    EXPECT_EQ(weight._unit, "Gram");
    EXPECT_FALSE(weight._hasStrip);
    EXPECT_EQ(weight._pack(), 1000);
    EXPECT_EQ(weight._packName(), "Kg");
    EXPECT_EQ(weight._sellLevel().kind(), "pack");
}

TEST(ProductFormModel, StepsAreDoneByTheirFieldsAndUnknownKeysAreIgnored) {
    MedicineFormModel m = fresh();
    auto done = [&] {
        QList<bool> out;
        for (const FormStep& s : m._tabs()) out << s.done;
        return out;
    };
    // The four steps are basic, units, options and price; a fresh model has only units done.
    EXPECT_EQ(done(), (QList<bool>{false, true, false, false}));
    m._name = "Tea";
    // A price of 0 leaves the price step undone.
    m._price = "0";
    EXPECT_EQ(done(), (QList<bool>{true, true, false, false}));
    m._price = "5";
    m._toggleLevel("box", true);
    // A box level named "piece" clashes with the unit, so the units step goes undone.
    m._packUnit = "piece";
    EXPECT_EQ(done(), (QList<bool>{true, false, false, true}));
    // Options count as done once they are on and hold a value.
    m._optsOn = true;
    m._opts = {{"Size", {"M"}}};
    EXPECT_EQ(done(), (QList<bool>{true, false, true, true}));
    m._goTab("price");
    EXPECT_EQ(m.shownTab(), 3);
    // An unknown key leaves the shown step where it is.
    m._goTab("nothing");
    EXPECT_EQ(m.shownTab(), 3);
    m._goTab("options");
    EXPECT_EQ(m.shownTab(), 2);
    // A made product has no sizes and colours: the step goes and the shown one stays in range.
    m._kind = "made";
    // With the options step gone, the shown index is held in range, so both 3 and 9 land on price,
    // the last step.
    EXPECT_EQ(m._tabs().size(), 3);
    EXPECT_EQ(m.shownKey(), "price");
    m._tab = 9;
    EXPECT_EQ(m.shownKey(), "price");
}

}  // namespace
}  // namespace kasro::test
