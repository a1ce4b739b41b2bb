// From the signed-in shell over the real store: the selling screen's "New product" made in two
// colours and two sizes, the four products found by a search and by a scanned generated barcode.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "core/records.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/options_editor.h"
#include "screens/products/product_form_fixture.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_switch.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

using namespace product_form;

class VariantsShellTest : public ShellTest {};

TEST_F(VariantsShellTest, AShirtInTwoColoursAndTwoSizesIsFourProductsToSellAndScan) {
    signIn(kOwner, {{QStringLiteral("biz_kind"), QStringLiteral("garments")}});
    ShellWindow w({1600, 900});  // wide enough for the selling screen's own "New product"
    w.key(Qt::Key_F2);
    auto* pos = w.shell->findChild<PosScreen*>();
    ASSERT_TRUE(pos);
    ASSERT_TRUE(waitUntil([&] { return !pos->loading(); }));
    ASSERT_TRUE(pos->newProductButton()->isVisible());
    press(pos->newProductButton());
    pump(20);

    QPointer<MedicineFormScreen> form = w.window->findChild<MedicineFormScreen*>();
    ASSERT_TRUE(form);
    typeOver(form->nameField()->lineEdit(), "Shirt");
    press(form->nextButton());
    press(form->nextButton());
    ASSERT_TRUE(form->step("options")->isVisible());
    press(form->optionsSwitch());
    OptionsEditor* e = form->optionsEditor();
    press(e->colourTick());
    press(chipLabelled(e->colourChips(), "Red"));
    press(chipLabelled(e->colourChips(), "Blue"));
    press(e->sizeTick());
    press(chipLabelled(e->sizeChips(), "M"));
    press(chipLabelled(e->sizeChips(), "L"));
    EXPECT_EQ(form->saveButton()->shownLabel(), "Make 4 products");
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
    EXPECT_EQ(w.toast(), "4 products made, each with its own barcode");

    // The selling screen lists the four under a search.
    ASSERT_TRUE(waitUntil([&] { return pos->catalogue().size() == 4; }));
    QLineEdit* search = pos->searchField()->lineEdit();
    typeOver(search, "Shirt");
    timers.advance(pos->searchField()->debounceMs());  // the pause after typing, on the test's clock
    ASSERT_TRUE(waitUntil([&] { return pos->query() == "Shirt"; }));
    QStringList shown;
    for (int i : pos->_visible()) shown << asStr(pos->catalogue().at(i)["name"]);
    // The selling screen keeps the store's name order.
    EXPECT_EQ(shown, (QStringList{"Shirt - Blue / L", "Shirt - Blue / M", "Shirt - Red / L", "Shirt - Red / M"}));

    // A generated barcode scans to its product, which has no stock yet.
    QString sku;
    for (int i = 0; i < int(pos->catalogue().size()); ++i)
        if (asStr(pos->catalogue().at(i)["name"]) == "Shirt - Blue / M") sku = asStr(pos->catalogue().at(i)["sku"]);
    ASSERT_EQ(sku.size(), 12);
    search->clear();
    pos->setFocus();
    pump(5);
    scanBurst(w.window, sku, 5000);
    EXPECT_EQ(w.toast(), "Shirt - Blue / M is out of stock.");
}

}  // namespace
}  // namespace kasro::test
