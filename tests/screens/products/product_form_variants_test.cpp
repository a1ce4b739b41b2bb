// The product form's "Sizes, colours" step over the real store: the products a save makes, a family
// edited later, refusals, and pictures in build/gallery/variants-*.png.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "core/clock.h"
#include "core/records.h"
#include "data/api_client.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/options_editor.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/product_form_model.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/manual_timers.h"
#include "support/translation.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

using namespace product_form;

// The fixed moment every test's clock reads; each barcode stamp expected below is computed from
// this same value through skuStamp, so the expectations and the form's barcodes agree.
const QDateTime kMoment(QDate(2026, 12, 15), QTime(10, 30, 45, 123));

class ProductFormVariantsTest : public ShellTest {
protected:
    // The clock is fixed before signing in so that every barcode and family id made during a test
    // comes from kMoment; the owner signs in with the business kind set to garments.
    void SetUp() override {
        ShellTest::SetUp();
        Clock::setFixed(kMoment);
        signIn(kOwner, {{QStringLiteral("biz_kind"), QStringLiteral("garments")}});
    }
    // Puts back the real clock and English, so a language left set by a test, such as during
    // gallery rendering, does not reach the English texts the next test expects.
    void TearDown() override {
        Clock::reset();
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    // Stamp for kMoment's milliseconds; a generated barcode is "2", this stamp and a three-digit
    // index, as variantSku("00123456", 7) giving "200123456007" shows.
    static QString stamp() { return MedicineFormModel::skuStamp(kMoment.toMSecsSinceEpoch()); }
    // Lists the catalogue; a filter is sent only when it is non-empty, so the default call and
    // products("inactive") ask the store for different lists.
    Json products(const char* filter = "") {
        ApiClient::Query q{{"catalog", "0"}};
        if (*filter) q.insert("filter", filter);
        return asList(runTask(ApiClient::instance().get("/medicines", q)));
    }
    // Linear scan over the default listing; when no product has the name it returns a null Json,
    // which is why callers check is_object before reading fields.
    Json byName(const QString& name) {
        for (const Json& p : products())
            if (asStr(p["name"]) == name) return p;
        return nullptr;
    }
    Json stored(const QString& uid) { return runTask(ApiClient::instance().get("/medicines/" + uid)); }
    // Creates a product straight through the store and returns its uid; tests use it to seed
    // families, blockers and name clashes before opening the form.
    QString product(Json body) {
        return asStr(runTask(ApiClient::instance().post("/medicines", std::move(body)))["uid"]);
    }
    // Moves the model straight to the options step; the refresh is needed for the screen to show
    // the new tab before the visibility check.
    static void toOptions(MedicineFormScreen* form) {
        form->model()._goTab("options");
        form->refresh();
        ASSERT_TRUE(form->step("options")->isVisible());
    }
    // The editor argument is not used; chips are pressed in the order the labels are given, which
    // sets the value order the combinations follow.
    static void pick(OptionsEditor* e, const QList<ChoiceChip*>& chips, const QStringList& labels) {
        (void)e;
        for (const QString& l : labels) press(chipLabelled(chips, l));
    }
};

// Trace: Colour {Red, Blue} and Size {M, L} give 2 x 2 = 4 combinations, with Size varying
// fastest; the typed base "shirt" shows up as "Shirt".
TEST_F(ProductFormVariantsTest, ANewProductBecomesOneProductPerCombinationEachWithItsBarcode) {
    ProductFormWindow w;
    auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.withOpening = true}));
    EXPECT_EQ(form->nameField()->labelText()->text(), "Product name *");
    typeOver(form->nameField()->lineEdit(), "shirt");
    toOptions(form);
    EXPECT_FALSE(form->optionsEditor()->isVisible());
    press(form->optionsSwitch());
    OptionsEditor* e = form->optionsEditor();
    ASSERT_TRUE(e->isVisible());
    // With options switched on, the name label loses its asterisk.
    EXPECT_EQ(form->nameField()->labelText()->text(), "Product name");
    EXPECT_EQ(form->optionsSummary()->text(), "Type at least one size or colour.");
    press(e->colourTick());
    pick(e, e->colourChips(), {"Red", "Blue"});
    press(e->sizeTick());
    pick(e, e->sizeChips(), {"M", "L"});
    EXPECT_EQ(form->optionsSummary()->text(),
              "Makes 4 products: Shirt - Red / M, Shirt - Red / L, Shirt - Blue / M, Shirt - Blue / L");
    EXPECT_EQ(form->saveButton()->shownLabel(), "Make 4 products");
    // The stock button stays hidden on the options step and, checked next, on the basic step too.
    EXPECT_FALSE(form->stockButton()->isVisible());
    form->model()._goTab("basic");
    form->refresh();
    EXPECT_FALSE(form->stockButton()->isVisible());  // no buying stock for several new products

    press(form->saveButton());
    // Saving is asynchronous, so the test waits for the window's result before reading the toast
    // and the store.
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    EXPECT_EQ(**w.result, QVariant(true));
    EXPECT_EQ(w.toast(), "4 products made, each with its own barcode");
    const QStringList names{"Shirt - Red / M", "Shirt - Red / L", "Shirt - Blue / M", "Shirt - Blue / L"};
    QString group;
    for (int i = 0; i < names.size(); ++i) {
        const Json p = byName(names[i]);
        ASSERT_TRUE(p.is_object()) << names[i].toStdString();
        // Index i runs 0 to 3, so the barcodes are "2", the eight-character stamp and "000" to
        // "003", twelve characters in all, in the same order as the summary.
        EXPECT_EQ(asStr(p["sku"]), "2" + stamp() + QString("00%1").arg(i)) << i;
        EXPECT_EQ(asStr(p["strip_barcode"]), "");
        // The first member's family id is the reference every member, including itself, must
        // share.
        if (i == 0) group = asStr(p["variant_group"]);
        EXPECT_EQ(asStr(p["variant_group"]), group);
        EXPECT_EQ(p["options"]["base"], "Shirt");
        EXPECT_EQ(p["options"]["all"].size(), 2u);
    }
    // A family id is sixteen hex digits and a hex suffix; these bounds allow a suffix of one to
    // six digits, the range the familyId test below builds.
    EXPECT_LE(group.size(), 22);
    EXPECT_GE(group.size(), 17);
    // The pick is written with Colour before Size, matching the order in the product names.
    EXPECT_EQ(byName("Shirt - Red / L")["options"]["pick"].dump(), R"({"Colour":"Red","Size":"L"})");
    // Exactly the four variants are in the store, with no separate base product.
    EXPECT_EQ(products().size(), 4u);
}

TEST_F(ProductFormVariantsTest, ChecksStopOnTheStepAndSendNothing) {
    struct Case {
        const char* label;
        ProductOptions options;
        const char* toast;
    };
    // 61 colours times one size makes 61 combinations, one more than the 60 the refusal names.
    ProductOptions sixtyOne{{"Colour", {}}, {"Size", {}}};
    for (int i = 0; i < 61; ++i) sixtyOne[0].values << QString("C%1").arg(i);
    sixtyOne[1].values << "M";
    // 60 combinations whose stored text runs past what the store keeps.
    ProductOptions tooLong{{"Colour", {}}};
    for (int i = 0; i < 60; ++i) tooLong[0].values << QString("Colour %1").arg(i).leftJustified(30, 'x');
    // Each of the 70 added options has one value, so the count stays 60 x 1 = 60 while every
    // stored text grows by seventy 30-character option names.
    for (int i = 0; i < 70; ++i) tooLong << ProductOption{QString("Option %1").arg(i).leftJustified(30, 'o'), {"v"}};
    const Case cases[] = {
        {"switched on, nothing picked", {{"Size", {}}}, "Type at least one size or colour."},
        {"61 combinations", sixtyOne, "That is more than 60. Make them in two goes."},
        {"too long to keep", tooLong, "These choices are too long to keep. Use fewer or shorter ones."},
    };
    // The error toast stays until the test moves the clock on: laying out many combinations under
    // the sanitizers on a busy machine can outlast its time on screen.
    ManualTimers clock;
    for (const Case& c : cases) {
        ProductFormWindow w;
        // A valid name is given, so only the options can cause each refusal.
        auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.name = QStringLiteral("Cap")}));
        toOptions(form);
        press(form->optionsSwitch());
        // Options are written straight into the model, skipping the editor, and the form is moved
        // to the basic step so the check can show that a refusal returns it to options.
        form->model()._opts = c.options;
        form->model()._goTab("basic");
        form->refresh();
        press(form->saveButton());
        // Nothing should reach the store, so the test only pumps events instead of waiting for a
        // result.
        pump(20);
        EXPECT_EQ(w.toast(), c.toast) << c.label;
        EXPECT_TRUE(w.toastIsError()) << c.label;
        EXPECT_TRUE(form->step("options")->isVisible()) << c.label;
        EXPECT_FALSE(w.result->has_value()) << c.label;
        // Only the 61-combination case has exactly two options; there the summary line shows the
        // same refusal as the toast.
        if (c.options.size() == 2) EXPECT_EQ(form->optionsSummary()->text(), c.toast) << c.label;
    }
    // After all three refusals the store still holds no products.
    EXPECT_EQ(products().size(), 0u);
}

TEST_F(ProductFormVariantsTest, AFamilyMemberAddsOnlyCombinationsNotMadeYetCountingTurnedOffOnes) {
    // Made earlier: Red / M and Blue / M, and Green / M, since turned off.
    const QString fam = "fam0000000000000001";
    // Each member's options text is written with spaces after its commas, so a later compact
    // rewrite can be told apart from an untouched text.
    auto member = [&](const char* colour, bool active, const char* all) {
        return product(
            Json{{"name", QString("Tee - %1 / M").arg(colour)},
                 {"unit", "Piece"},
                 {"price", 500},
                 {"active", active},
                 {"variant_group", fam},
                 {"options_json",
                  QString(R"({"base":"Tee", "pick":{"Colour":"%1","Size":"M"}, "all":%2})").arg(colour, all)}});
    };
    const char* redBlue = R"([{"name":"Colour","values":["Red","Blue"]},{"name":"Size","values":["M"]}])";
    const QString red = member("Red", true, redBlue);
    member("Blue", true, redBlue);
    // Green / M is turned off, and its own "all" lists only Green.
    member("Green", false, R"([{"name":"Colour","values":["Green"]},{"name":"Size","values":["M"]}])");
    const QString spaced = asStr(stored(red)["options_json"]);

    {
        ProductFormWindow w;
        auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.existing = stored(red)}));
        // Waits until all three family picks, the turned-off one included, are loaded before the
        // options step is read.
        ASSERT_TRUE(waitUntil([&] { return form->model()._takenPicks.size() == 3; }));
        toOptions(form);
        EXPECT_FALSE(form->optionsSwitch()->isEnabled());
        EXPECT_EQ(form->ownPickLine()->text(), "This product: Colour Red, Size M");
        // Green comes from the turned-off member's own list and is merged after Red and Blue.
        EXPECT_EQ(form->model()._opts[0].values, (QStringList{"Red", "Blue", "Green"}));
        EXPECT_EQ(form->optionsSummary()->text(), "Pick a new size, colour or choice to make more products.");
        EXPECT_EQ(form->saveButton()->shownLabel(), "Save changes");
        // Only the price changes, so the save must not rewrite the options text compared next.
        form->model()._price = "550";
        press(form->saveButton());
        ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
        EXPECT_EQ(w.toast(), "Product updated.");
    }
    // The plain edit left the family's keys alone.
    EXPECT_EQ(asStr(stored(red)["options_json"]), spaced);
    EXPECT_EQ(asDouble(stored(red)["price"]), 550);

    ProductFormWindow w;
    auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.existing = stored(red)}));
    ASSERT_TRUE(waitUntil([&] { return form->model()._takenPicks.size() == 3; }));
    toOptions(form);
    // Adding L gives 3 colours x {M, L} = 6 combinations; Red / M, Blue / M and Green / M are
    // already taken, so 3 are new.
    press(chipLabelled(form->optionsEditor()->sizeChips(), "L"));
    EXPECT_EQ(form->optionsSummary()->text(), "Makes 3 products: Tee - Red / L, Tee - Blue / L, Tee - Green / L");
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    EXPECT_EQ(w.toast(), "3 products made, each with its own barcode");
    // Now written compact, "all" holds the merged Colour values and Size {M, L}.
    EXPECT_EQ(
        asStr(stored(red)["options_json"]),
        R"({"base":"Tee","pick":{"Colour":"Red","Size":"M"},"all":[{"name":"Colour","values":["Red","Blue","Green"]},{"name":"Size","values":["M","L"]}]})");
    EXPECT_EQ(asStr(byName("Tee - Green / L")["variant_group"]), fam);
    // Six products exist; the default listing leaves out the turned-off Green / M, giving 5, and
    // the "inactive" filter finds just that one.
    EXPECT_EQ(products().size(), 5u);
    EXPECT_EQ(products("inactive").size(), 1u);
}

TEST_F(ProductFormVariantsTest, RefusedDuplicatesRetryATakenBarcodeOnceAndNeverCloseOnNothing) {
    // Another product already holds the first generated barcode of this moment.
    product(Json{{"name", "Old stock"}, {"sku", MedicineFormModel::variantSku(stamp(), 0)}});
    // And one name a variant would take.
    product(Json{{"name", "Cap - Blue"}});
    // Runs the whole form from the Cap name to pressing save, with one colour per chosen label,
    // and returns the form for later checks.
    auto makeCaps = [&](ProductFormWindow& w, const QStringList& colours) {
        auto* form = w.open(new MedicineFormScreen(MedicineFormArgs{.name = QStringLiteral("Cap")}));
        toOptions(form);
        press(form->optionsSwitch());
        press(form->optionsEditor()->colourTick());
        for (const QString& c : colours) press(chipLabelled(form->optionsEditor()->colourChips(), c));
        press(form->saveButton());
        return form;
    };
    {
        ProductFormWindow w;
        makeCaps(w, {"Red"});
        ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
        // The count is shown as a plain number, even for one.
        EXPECT_EQ(w.toast(), "1 products made, each with its own barcode");
        const QString sku = asStr(byName("Cap - Red")["sku"]);
        EXPECT_EQ(sku.size(), 12);
        // The taken first barcode was retried into a different twelve-character one.
        EXPECT_NE(sku, MedicineFormModel::variantSku(stamp(), 0));
    }
    ProductFormWindow w;
    MedicineFormScreen* form = makeCaps(w, {"Blue"});
    // Waits for saving to end, then for any toast, before judging the refusal.
    ASSERT_TRUE(waitUntil([&] { return !form->model()._saving; }));
    waitUntil([&] { return !w.toast().isEmpty(); });
    EXPECT_EQ(w.toast(), "A product with this name already exists");
    EXPECT_TRUE(w.toastIsError());
    EXPECT_FALSE(w.result->has_value());
    // The form stays open with its label unchanged, so the owner can retry.
    EXPECT_EQ(form->saveButton()->shownLabel(), "Make 1 products");
}

TEST_F(ProductFormVariantsTest, Gallery) {
    const QList<std::pair<const char*, bool>> shots{{"variants-new", false}, {"variants-edit", true}};
    // A one-member family whose taken pick is Red / M, for the edit shot.
    const QString member = product(Json{
        {"name", "Kurta - Red / M"},
        {"variant_group", "famgallery"},
        {"options_json",
         R"({"base":"Kurta","pick":{"Colour":"Red","Size":"M"},"all":[{"name":"Colour","values":["Red"]},{"name":"Size","values":["M"]}]})"}});
    for (const auto& [name, edit] : shots) {
        ProductFormWindow w;
        auto* form = w.open(edit ? new MedicineFormScreen(MedicineFormArgs{.existing = stored(member)})
                                 : new MedicineFormScreen(MedicineFormArgs{.name = QStringLiteral("Kurta")}));
        // The edit shot waits for the family's single taken pick before showing options.
        if (edit) ASSERT_TRUE(waitUntil([&] { return form->model()._takenPicks.size() == 1; }));
        toOptions(form);
        // The switch and three options are set on the model directly, so both shots show the same
        // choices whether new or edited.
        form->model()._optsOn = true;
        form->model()._opts = {{"Colour", {"Red", "Blue", "Rust"}}, {"Size", {"M", "L"}}, {"Material", {"Cotton"}}};
        form->refresh();
        // Renders every gallery size; in Urdu the form must also be fully translated.
        renderGallery(w.window, name, kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(form)) << name;
        });
    }
}

}  // namespace
}  // namespace kasro::test
