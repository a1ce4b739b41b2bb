// The record-usage dialog offscreen over the real store: the quantity against the stock, "All",
// Enter, the request and a refusal that keeps what was typed.
#include "screens/products/record_usage.h"

#include "screens/products/product_detail_fixture.h"
#include "widgets/form.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

using namespace product_detail;
using product_form::press;
using product_form::typeOver;

class RecordUsageTest : public DetailTest {};

TEST_F(RecordUsageTest, TheQuantityIsWeighedAgainstTheStockItOpenedWith) {
    signIn(kOwner);
    struct Case {
        double stock;
        const char* typed;  // nullptr: press "All"
        QString shown;      // the field's text after it
        bool allOn, over, saveOn;
    };
    // Zero stock disables All and makes 1 too much; "0" is not over yet cannot be saved; 3.00005
    // still counts as within 3 but 3.01 does not; "1..2" is neither over nor saveable.
    const Case cases[] = {
        {0, "1", "1", false, true, false},
        {0, "0", "0", false, false, false},
        {12.5, nullptr, "12.5", true, false, true},
        {3, nullptr, "3", true, false, true},
        {3, "3.00005", "3.00005", true, false, true},
        {3, "3.01", "3.01", true, true, false},
        {3, "1..2", "1..2", true, false, false},
    };
    for (const Case& c : cases) {
        // Names the stock and the input in each failure message.
        const std::string label = std::to_string(c.stock) + " " + (c.typed ? c.typed : "All");
        DetailWindow w;
        w.runBool(
            showRecordUsage(w.stack, Json{{"uid", "m1"}, {"name", "Yogurt"}, {"unit", "Kg"}, {"stock", c.stock}}));
        auto* dialog = w.sheet<_RecordUsageDialog>();
        ASSERT_TRUE(dialog) << label;
        EXPECT_EQ(dialog->qtyField()->labelText()->shownText(), "Quantity used (Kg)");
        EXPECT_EQ(dialog->allButton()->isEnabled(), c.allOn) << label;
        // Save starts disabled whatever the stock.
        EXPECT_FALSE(dialog->saveButton()->isEnabled()) << label;
        if (c.typed)
            typeOver(dialog->qtyField()->lineEdit(), c.typed);
        else
            press(dialog->allButton());
        EXPECT_EQ(dialog->qtyField()->text(), c.shown) << label;
        EXPECT_EQ(dialog->over(), c.over) << label;
        EXPECT_EQ(dialog->qtyField()->errorText()->isVisible(), c.over) << label;
        // The error text formats the opening stock through Fmt::qty, with the unit.
        if (c.over) EXPECT_EQ(dialog->qtyField()->error(), "Only " + Fmt::qty(Json(c.stock)) + " Kg in stock") << label;
        EXPECT_EQ(dialog->saveButton()->isEnabled(), c.saveOn) << label;
    }
}

TEST_F(RecordUsageTest, EnterSavesTheUsageAndARefusalKeepsTheDialogAsTyped) {
    signIn(kOwner);
    // A raw material with 5 in opening stock, which the store accepts usage for.
    const QString raw = product(
        Json{{"name", "Milk"}, {"unit", "Litre"}, {"item_kind", "raw"}, {"price", 10}, {"opening", Json{{"qty", 5}}}});
    // Has no raw item kind, so the store refuses to record usage for it.
    const QString sold = product(Json{{"name", "Tea"}, {"price", 10}, {"opening", Json{{"qty", 5}}}});

    DetailWindow w;
    w.runBool(showRecordUsage(w.stack, stored(raw)));
    auto* dialog = w.sheet<_RecordUsageDialog>();
    ASSERT_TRUE(dialog);
    typeOver(dialog->qtyField()->lineEdit(), "2");
    // Return submits, the same as pressing save.
    QTest::keyClick(dialog->qtyField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.answer->has_value(); }));
    EXPECT_TRUE(**w.answer);
    EXPECT_EQ(w.toast(), "Usage saved");
    // 5 - 2 leaves 3 in stock.
    EXPECT_DOUBLE_EQ(asDouble(stored(raw)["stock"]), 3);
    // The first movement listed is this usage, recorded as a negative change.
    const Json used = moves(raw).at(0);
    EXPECT_EQ(asStr(used["reason"]), "used");
    EXPECT_DOUBLE_EQ(asDouble(used["qty_delta"]), -2);

    // Not a raw material: the store refuses, the dialog stays with its quantity and note.
    DetailWindow v;
    v.runBool(showRecordUsage(v.stack, stored(sold)));
    dialog = v.sheet<_RecordUsageDialog>();
    ASSERT_TRUE(dialog);
    typeOver(dialog->qtyField()->lineEdit(), "1");
    typeOver(dialog->noteField()->lineEdit(), "for lassi");
    press(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return v.toastIsError(); }));
    EXPECT_EQ(v.toast(), "Only a raw material can be marked as used. Set the product as a raw material first.");
    EXPECT_FALSE(v.answer->has_value());
    // The same dialog is still on screen, not a new one.
    EXPECT_EQ(v.sheet<_RecordUsageDialog>(), dialog);
    EXPECT_EQ(dialog->qtyField()->text(), "1");
    EXPECT_EQ(dialog->noteField()->text(), "for lassi");
    // After the refusal the dialog is no longer busy and save is enabled again, while the stock
    // stays at 5.
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_DOUBLE_EQ(asDouble(stored(sold)["stock"]), 5);
}

}  // namespace
}  // namespace kasro::test
