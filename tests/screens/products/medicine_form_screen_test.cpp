// The product form offscreen over the real store: what each step shows for the shop and the
// product, the checks and the saves, the new category dialog; pictures in
// build/gallery/product-form-*.png.
#include "screens/products/medicine_form_screen.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "core/detached_task.h"
#include "core/records.h"
#include "data/api_client.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/product_parts.h"
#include "screens/purchases/purchase_form_screen.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/barcode_box.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_switch.h"
#include "widgets/paint_button.h"
#include "widgets/range_chips.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

using namespace product_form;

// Fixture over ShellTest. It signs in with a shop kind, builds the form with the chosen arguments,
// and reads or writes products straight through ApiClient, so that setup and checks bypass the
// screen. runTask blocks until each request finishes.
class MedicineFormTest : public ShellTest {
protected:
    // Sets the language back to English before the base teardown. The gallery test renders Urdu
    // looks, and a language left switched would change every label later tests compare.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    // The shop kind travels as the extra biz_kind field of the sign-in. The user defaults to the
    // owner, while a JSON user string signs in a role with only the listed perms.
    void signInTo(const char* bizKind, const char* user = kOwner) {
        signIn(user, {{QStringLiteral("biz_kind"), QString::fromLatin1(bizKind)}});
    }
    // withOpening asks for the opening stock part, returnRecord makes a save close with the saved
    // record instead of true, and barcode pre-fills the unit barcode.
    static MedicineFormScreen* newForm(bool withOpening = false, bool returnRecord = false,
                                       std::optional<QString> barcode = std::nullopt) {
        return new MedicineFormScreen(
            MedicineFormArgs{.withOpening = withOpening, .returnRecord = returnRecord, .barcode = std::move(barcode)});
    }
    // Reads one product back from the store by its uid, as an edit form would be given it.
    Json stored(const QString& uid) { return runTask(ApiClient::instance().get("/medicines/" + uid)); }
    Json products() { return asList(runTask(ApiClient::instance().get("/medicines"))); }
    // Posts a product body to the store and returns the uid the store assigns.
    QString product(Json body) {
        return asStr(runTask(ApiClient::instance().post("/medicines", std::move(body)))["uid"]);
    }
};

// Table-driven check that the kind box, the add-on row, the serial box and the weight row follow
// both the shop kind and the fields of the product being edited.
TEST_F(MedicineFormTest, WhatTheDetailsShowFollowsTheShopAndTheProduct) {
    struct Case {
        const char* label;
        const char* bizKind;
        const char* product;  // empty: a new one
        bool kinds, addon, serial, weight;
    };
    // For example, a pharmacy normally hides kinds, add-on and serial, but an edited product with
    // item_kind made, is_addon and track_serial shows all three. A grocery shows the weight row
    // only for a new product.
    const Case cases[] = {
        {"pharmacy, new", "pharmacy", "", false, false, false, false},
        {"pharmacy, made add-on with a serial", "pharmacy",
         R"({"name":"Lassi","item_kind":"made","is_addon":1,"track_serial":1})", true, true, true, false},
        {"restaurant, new", "restaurant", "", true, true, false, false},
        {"grocery, new", "grocery", "", false, false, false, true},
        {"grocery, edit", "grocery", R"({"name":"Rice"})", false, false, false, false},
        {"hardware, new", "hardware", "", false, false, true, false},
    };
    for (const Case& c : cases) {
        signInTo(c.bizKind);
        ProductFormWindow w;
        // An empty product string gives a null Json, which opens the form for a new product. The
        // title check below relies on the same null test.
        Json existing = c.product[0] ? Json::parse(c.product) : Json(nullptr);
        auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.existing = existing}));
        EXPECT_EQ(form->kindBox()->isVisible(), c.kinds) << c.label;
        EXPECT_EQ(form->addonRow()->isVisible(), c.addon) << c.label;
        EXPECT_EQ(form->serialBox()->isVisible(), c.serial) << c.label;
        EXPECT_EQ(form->weightRow()->isVisible(), c.weight) << c.label;
        EXPECT_EQ(form->title(), existing.is_null() ? "New product" : "Edit product") << c.label;
    }
}

// A restaurant can pick the made kind, which should drop the stock button and the opening stock
// part and relabel the cost.
TEST_F(MedicineFormTest, AMadeProductHasNoOpeningStockNoteOrStockButton) {
    signInTo("restaurant");
    ProductFormWindow w;
    auto* form = w.open(newForm(true));
    EXPECT_TRUE(form->stockButton()->isVisible());
    press(form->kindChips()->chip("made"));
    // The note under the chips must equal the description of the second entry of itemKinds, the
    // one shown for made.
    EXPECT_EQ(form->kindNote()->text(), itemKinds()[1].description);
    EXPECT_FALSE(form->stockButton()->isVisible());
    // Two Next presses go from Details through Units to the price step.
    press(form->nextButton());
    press(form->nextButton());
    ASSERT_TRUE(form->step("price")->isVisible());
    EXPECT_EQ(form->costField()->labelText()->text(), "Cost to make (optional) (Rs)");
    // Adds a Dozen pack of 12 directly on the model, so that the price step has a pack to show.
    form->model()._quickPack("Dozen", 12);
    typeOver(form->costField()->lineEdit(), "120");
    EXPECT_FALSE(form->costField()->helpText()->isVisible());
    EXPECT_TRUE(form->priceField()->isVisible());
    EXPECT_FALSE(form->openingBox()->isVisible());

    // Opened from a purchase: never the stock button.
    ProductFormWindow p;
    auto* fromPurchase = p.open(newForm(false, true));
    EXPECT_FALSE(fromPurchase->stockButton()->isVisible());
}

// A blank name and bad pack sizes are refused on the step they belong to, and nothing reaches the
// store.
TEST_F(MedicineFormTest, ChecksShowOnTheirStepAndSendNothing) {
    signInTo("pharmacy");
    ProductFormWindow w;
    auto* form = w.open(newForm(false, false, QStringLiteral("8964000001")));
    EXPECT_TRUE(form->model()._name.isEmpty());
    // The barcode passed in lands in the unit barcode box, the name stays empty, and focus starts
    // on the name.
    EXPECT_EQ(form->barcodeBox("unit")->field()->text(), "8964000001");
    EXPECT_TRUE(form->nameField()->lineEdit()->hasFocus());

    // A blank name: the sentence under the field on Details, no toast.
    press(form->nextButton());
    // Save is pressed from Units, yet the name error must bring the form back to Details with an
    // inline message and no toast.
    press(form->saveButton());
    EXPECT_TRUE(form->step("basic")->isVisible());
    EXPECT_EQ(form->nameField()->error(), "Enter the product name");
    EXPECT_EQ(w.toast(), "");
    typeOver(form->nameField()->lineEdit(), "panadol");
    EXPECT_FALSE(form->nameField()->error().has_value());

    // Strip 10 and a box of 1: the Units step and its toast.
    press(form->nextButton());
    press(form->addStripButton());
    typeOver(form->stripSizeEdit(), "10");
    press(form->addBoxButton());
    typeOver(form->boxCountEdit(), "1");
    // A box of 1 strip is refused, so the form stays on Units and shows an error toast.
    press(form->nextButton());
    press(form->saveButton());
    EXPECT_TRUE(form->step("units")->isVisible());
    EXPECT_EQ(w.toast(), "Box: at least 2");
    EXPECT_TRUE(w.toastIsError());
    // 1001 boxes of 10 strips is 10,010 units, over the 10,000 cap, so the warning line shows and
    // save is refused with that toast.
    typeOver(form->boxCountEdit(), "1001");
    EXPECT_TRUE(form->tenThousandLine()->isVisible());
    press(form->saveButton());
    EXPECT_EQ(w.toast(), "A pack can hold at most 10,000 units.");
    // Sizes take five digits at most.
    typeOver(form->stripSizeEdit(), "1234567");
    EXPECT_EQ(form->stripSizeEdit()->text(), "12345");
    EXPECT_EQ(products().size(), 0u);
    EXPECT_FALSE(w.result->has_value());
}

// The same barcode on unit and pack refuses the save without losing input. A changed barcode then
// saves and closes with true, since returnRecord is off.
TEST_F(MedicineFormTest, ARefusedSaveKeepsEveryFieldAndAGoodOneClosesWithTrue) {
    signInTo("general");
    ProductFormWindow w;
    auto* form = w.open(newForm());
    typeOver(form->nameField()->lineEdit(), "Soap");
    press(form->nextButton());
    // Picking the suggestion chip adds a pack of 12 Piece, which the Dozen sell chip then uses.
    ChoiceChip* dozen = chipLabelled(form->suggestionChips(), "1 Dozen = 12 Piece");
    ASSERT_TRUE(dozen);
    press(dozen);
    typeOver(form->barcodeBox("unit")->field(), "111");
    typeOver(form->barcodeBox("pack")->field(), "111");
    press(chipLabelled(form->sellChips(), "Dozen of 12"));
    press(form->nextButton());
    EXPECT_TRUE(form->step("options")->isVisible());
    press(form->nextButton());
    // 144 is typed as the price per Dozen, because the sell chip chose Dozen.
    typeOver(form->priceField()->lineEdit(), "144");
    press(form->saveButton());
    // Lets the refused save run its course before the toast and the kept fields are checked.
    pump(20);
    EXPECT_EQ(w.toast(), "The unit, strip and box barcodes must be different");
    EXPECT_FALSE(form->model()._saving);
    EXPECT_EQ(form->priceField()->lineEdit()->text(), "144");
    EXPECT_EQ(form->model()._packBarcode, "111");
    EXPECT_FALSE(w.result->has_value());

    // Jumping to Units through the model needs refresh for the pack barcode box to be rebuilt.
    form->model()._goTab("units");
    form->refresh();
    typeOver(form->barcodeBox("pack")->field(), "222");
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    EXPECT_EQ(**w.result, QVariant(true));
    EXPECT_EQ(w.toast(), "Product added.");
    const Json saved = asList(products()).at(0);
    // The price is stored per single unit, so 144 per Dozen of 12 is saved as 12.
    EXPECT_EQ(saved["pack_size"], 12);
    EXPECT_EQ(asDouble(saved["price"]), 12);
    EXPECT_EQ(saved["pack_barcode"], "222");
}

// An edit of a strip-sold tablet product with returnRecord on must close with the saved record
// itself.
TEST_F(MedicineFormTest, EditingSavesChangesAndClosesWithTheRecordWhenAsked) {
    signInTo("pharmacy");
    const QString uid = product(Json{{"name", "Panadol"},
                                     {"unit", "Tablet"},
                                     {"pack_size", 100},
                                     {"strip_size", 10},
                                     {"sell_unit", "strip"},
                                     {"price", 1.5},
                                     {"cost", 1.2}});
    ProductFormWindow w;
    auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.existing = stored(uid), .returnRecord = true}));
    EXPECT_EQ(form->saveButton()->label(), "Save changes");
    EXPECT_FALSE(form->stockButton()->isVisible());
    press(form->nextButton());
    // A pack of 100 tablets in strips of 10 shows as a box of 10 strips.
    EXPECT_EQ(form->boxCountEdit()->text(), "10");
    EXPECT_EQ(form->packingPill()->text(), "1 Box = 10 Strip = 100 Tablet");
    press(form->nextButton());
    // The stored price of 1.5 per tablet is shown per strip as 1.5 × 10 = 15. The help then gives
    // 15 × 10 = 150 per box.
    EXPECT_EQ(form->priceField()->lineEdit()->text(), "15");
    EXPECT_EQ(form->priceField()->labelText()->text(), "Sale price per Strip (Rs)");
    EXPECT_EQ(form->priceField()->helpText()->text(), "= Rs 150 per Box, Rs 1.50 per Tablet");
    EXPECT_TRUE(form->activeRow()->isVisible());
    EXPECT_FALSE(form->openingBox()->isVisible());
    // 20 per strip is sent back as 20 / 10 = 2 per tablet, which the returned record must carry.
    typeOver(form->priceField()->lineEdit(), "20");
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    const Json record = (*w.result)->value<Json>();
    EXPECT_EQ(asStr(record["uid"]), uid);
    EXPECT_EQ(asDouble(record["price"]), 2);
    EXPECT_EQ(w.toast(), "Product updated.");
}

// A manager with only medicines and medicines.edit cannot see the cost field. Saving a price
// change must still leave the stored cost of 3 untouched.
TEST_F(MedicineFormTest, WithoutTheCostRightAnEditHidesTheCostAndKeepsIt) {
    signInTo("pharmacy");
    const QString uid = product(Json{{"name", "Panadol"}, {"price", 5}, {"cost", 3}});
    signInTo("pharmacy", R"({"role":"manager","name":"Bilal","perms":["medicines","medicines.edit"]})");
    ProductFormWindow w;
    auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.existing = stored(uid)}));
    form->model()._goTab("price");
    form->refresh();
    typeOver(form->priceField()->lineEdit(), "6");
    EXPECT_FALSE(form->costField()->isVisible());
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    // The owner signs back in because reading the cost back needs that right.
    signInTo("pharmacy");
    EXPECT_EQ(asDouble(stored(uid)["cost"]), 3);
    EXPECT_EQ(asDouble(stored(uid)["price"]), 6);
}

// A category made from the sheet is stored title-cased with an empty description, and it becomes
// the form's choice.
TEST_F(MedicineFormTest, ANewCategoryIsPostedWithAnEmptyDescriptionAndChosen) {
    signInTo("pharmacy");
    // Gives the existing category a description of x. The new one must not inherit it.
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Pain relief"}, {"description", "x"}}));
    ProductFormWindow w;
    auto* form = w.open(newForm());
    // Waits for the strip to load this one category; the strip then has three tiles.
    ASSERT_TRUE(waitUntil([&] { return form->categoryStrip()->tiles().size() == 3; }));
    press(form->categoryStrip()->newTile());
    AppSheet* sheet = w.openSheet();
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<FormField*>(QStringLiteral("categoryName"));
    ASSERT_TRUE(field);
    typeOver(field->lineEdit(), "cold and flu");
    // Return in the name field submits the sheet.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return form->categoryStrip()->tiles().size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return !form->model()._category.isEmpty(); }));
    const Json categories = asList(runTask(ApiClient::instance().get("/categories")));
    Json made;
    // Looks for the category by its title-cased name, since "cold and flu" is stored as "Cold And
    // Flu".
    for (const Json& c : categories)
        if (c["name"] == "Cold And Flu") made = c;
    ASSERT_TRUE(made.is_object());
    EXPECT_EQ(asStr(made.value("description", Json())), "");
    EXPECT_EQ(form->model()._category, asStr(made["uid"]));
    // Exactly one tile may be selected. Its position is allowed to be either 1 or 2, so the check
    // does not depend on the order the strip sorts the names in.
    int selected = 0;
    for (PaintButton* t : form->categoryStrip()->tiles()) selected += form->categoryStrip()->isSelected(t);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(form->categoryStrip()->isSelected(form->categoryStrip()->tiles()[2]) ||
                form->categoryStrip()->isSelected(form->categoryStrip()->tiles()[1]));

    // Without the right to add categories there is no tile for it.
    signInTo("pharmacy", R"({"role":"cashier","name":"Sana","perms":["medicines","sales.add"]})");
    ProductFormWindow c;
    auto* cashierForm = c.open(newForm());
    EXPECT_FALSE(cashierForm->categoryStrip()->newTile()->isVisible());
}

// Typing on a short, scrolled window must keep the same line edit, its focus and its caret. The
// help lines must follow each keystroke.
TEST_F(MedicineFormTest, TypingKeepsTheFieldItsCaretAndTheScroll) {
    signInTo("pharmacy");
    // A 500 high window makes the price step taller than the view, so it can be scrolled.
    ProductFormWindow w({1280, 500});
    auto* form = w.open(newForm(true));
    // Tablet sold in strips of 10 and boxes of 100 sets the numbers the help texts below are
    // checked against.
    form->model()._unit = "Tablet";
    form->model()._quickPack("Strip", 10);
    form->model()._quickPack("Box", 100);
    form->model()._goTab("price");
    form->refresh();
    QLineEdit* batch = form->batchField()->lineEdit();
    form->scroller()->verticalScrollBar()->setValue(form->scroller()->verticalScrollBar()->maximum());
    const int scrolled = form->scroller()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    typeOver(batch, "B1");
    QLineEdit* price = form->priceField()->lineEdit();
    typeOver(price, "150");
    // Putting "0" after the first digit of 150 gives 1050, with the caret just after the inserted
    // digit.
    price->setCursorPosition(1);
    QTest::keyClicks(price, "0");
    EXPECT_EQ(price->text(), "1050");
    EXPECT_EQ(price->cursorPosition(), 2);
    EXPECT_TRUE(price->hasFocus());
    // The price is per strip: 1050 × 10 strips = 10,500 per box, and 1050 / 10 = 105 per tablet.
    EXPECT_EQ(form->priceField()->helpText()->text(), "= Rs 10,500 per Box, Rs 105 per Tablet");
    typeOver(form->openField("pack")->lineEdit(), "2");
    EXPECT_TRUE(form->openField("pack")->lineEdit()->hasFocus());
    // The batch line edit is still the same object after the other fields changed, so it was not
    // rebuilt.
    EXPECT_EQ(form->batchField()->lineEdit(), batch);
    EXPECT_EQ(form->openField("pack")->labelText()->text(), "Box");
    // A blank reorder level falls back to the shop level of 10, shown as 1 strip.
    EXPECT_EQ(form->reorderField()->helpText()->text(), "= 1 Strip. Shop level: 10.");
    typeOver(form->reorderField()->lineEdit(), "9");
    // 9 is less than a strip, so only the plain explanation shows. For 25 the help splits it as 2
    // strips of 10 plus 5 tablets.
    EXPECT_EQ(form->reorderField()->helpText()->text(), "Low stock at or below this. Shop level: 10 (Settings).");
    typeOver(form->reorderField()->lineEdit(), "25");
    EXPECT_EQ(form->reorderField()->helpText()->text(), "= 2 Strip + 5 Tablet. Shop level: 10.");
}

// On a 500 wide window the back and stock buttons lose their labels but keep tooltips, while Next
// and Save keep their words. Widening brings the stock label back.
TEST_F(MedicineFormTest, ANarrowBarShowsBackAndStockAsIconsAndStockOpensThePurchase) {
    signInTo("pharmacy");
    ProductFormWindow w({500, 800});
    auto* form = w.open(newForm(true));
    EXPECT_EQ(form->stockButton()->label(), "");
    EXPECT_EQ(form->stockButton()->toolTip(), "Add and buy stock");
    press(form->nextButton());
    EXPECT_EQ(form->backButton()->label(), "");
    EXPECT_EQ(form->backButton()->toolTip(), "Back");
    EXPECT_EQ(form->nextButton()->label(), "Next");
    EXPECT_EQ(form->saveButton()->label(), "Add product");
    press(form->backButton());
    w.window->resize(1000, 800);
    // Two passes are needed: one for the resize and one for the layout it posts.
    settle();  // the resize, then the layout it posts
    EXPECT_EQ(form->stockButton()->label(), "Add and buy stock");

    typeOver(form->nameField()->lineEdit(), "Panadol");
    // The stock button saves the product first, closes the form with true, and leaves a purchase
    // form for the new product on top of the stack.
    press(form->stockButton());
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    EXPECT_EQ(**w.result, QVariant(true));
    auto* purchase = qobject_cast<PurchaseFormScreen*>(w.stack->top());
    ASSERT_TRUE(purchase);
    EXPECT_EQ(purchase->medicineUid(), asStr(products().at(0)["uid"]));
    EXPECT_EQ(w.toast(), "Product added.");
}

// Renders each step of a new form and of an edit form at every gallery size. In Urdu it also
// checks that no text is left untranslated.
TEST_F(MedicineFormTest, Gallery) {
    signInTo("");
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Pain relief"}}));
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Cold and flu"}}));
    const QString uid = product(Json{{"name", "Panadol Extra"},
                                     {"unit", "Tablet"},
                                     {"pack_size", 100},
                                     {"strip_size", 10},
                                     {"sell_unit", "strip"},
                                     {"price", 1.5},
                                     {"cost", 1.2}});
    struct Shot {
        const char* name;
        bool edit;
        const char* tab;
    };
    const Shot shots[] = {{"product-form-new-details", false, "basic"}, {"product-form-new-units", false, "units"},
                          {"product-form-new-price", false, "price"},   {"product-form-edit-details", true, "basic"},
                          {"product-form-edit-units", true, "units"},   {"product-form-edit-price", true, "price"}};
    for (const Shot& s : shots) {
        ProductFormWindow w;
        auto* form = w.open(s.edit ? new MedicineFormScreen(MedicineFormArgs{.existing = stored(uid)})
                                   : new MedicineFormScreen(
                                         MedicineFormArgs{.withOpening = true, .name = QStringLiteral("Surf Excel")}));
        // The two posted categories make four tiles, and the wait ensures the shots are taken
        // after the strip has loaded.
        ASSERT_TRUE(waitUntil([&] { return form->categoryStrip()->tiles().size() == 4; }));
        if (!s.edit) {
            // A new form is filled through the model with a Dozen pack, a price of 25 and an
            // opening stock of 2 packs, so that its Units and price shots show values.
            form->model()._quickPack("Dozen", 12);
            form->model()._price = "25";
            form->model()._openQty["pack"] = "2";
        }
        form->model()._goTab(s.tab);
        form->refresh();
        // Focus on the name field makes every shot show the same focus.
        form->nameField()->lineEdit()->setFocus();
        renderGallery(w.window, s.name, kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(form)) << s.name << " " << look.size.toStdString();
            }
        });
    }
}

}  // namespace
}  // namespace kasro::test
