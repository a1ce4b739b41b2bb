// From the signed-in shell over the real store: selling, an unknown code, "Add", the product form
// with a dozen level and opening stock, and the selling screen selling it by either barcode.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app_state/bill_book.h"
#include "core/fmt.h"
#include "core/records.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/product_parts.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/barcode_box.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

using namespace product_form;

// The shell fixture supplies sign-in over the real store and a full shell window.
class ProductFormFlowTest : public ShellTest {};

TEST_F(ProductFormFlowTest, AnUnknownCodeBecomesAProductSoldByThePieceAndByTheDozen) {
    // A general shop, so the unit choices are not limited to one trade.
    signIn(kOwner, {{QStringLiteral("biz_kind"), QStringLiteral("general")}});
    ShellWindow w({1280, 800});
    // F2 opens the selling screen; the test waits for its catalogue load before typing.
    w.key(Qt::Key_F2);
    auto* pos = w.shell->findChild<PosScreen*>();
    ASSERT_TRUE(pos);
    ASSERT_TRUE(waitUntil([&] { return !pos->loading(); }));

    QLineEdit* search = pos->searchField()->lineEdit();
    // A code that no product has: Return gives a toast whose action offers to add one.
    typeOver(search, "8964000123");
    QTest::keyClick(search, Qt::Key_Return);
    waitUntil([&] { return !w.toast().isEmpty(); });
    EXPECT_EQ(w.toast(), "No product with barcode 8964000123");
    Toast* toast = w.frame->currentToast();
    ASSERT_TRUE(toast && toast->actionButton());
    EXPECT_EQ(toast->actionButton()->label(), "Add");
    // "Add" opens the product form with the scanned code already in the unit barcode box.
    press(toast->actionButton());
    pump(20);

    QPointer<MedicineFormScreen> form = w.window->findChild<MedicineFormScreen*>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "New product");
    EXPECT_EQ(form->barcodeBox("unit")->field()->text(), "8964000123");
    typeOver(form->nameField()->lineEdit(), "Glue Stick");
    press(form->nextButton());
    // Piece is the base unit; the dozen suggestion then adds a pack level of 12.
    press(form->unitTiles()->chip("Piece"));
    ChoiceChip* dozen = nullptr;
    for (ChoiceChip* c : form->suggestionChips())
        if (c->text() == "1 Dozen = 12 Piece") dozen = c;
    // `press` asserts that the chip was found, so a missing suggestion fails here.
    press(dozen);
    typeOver(form->barcodeBox("pack")->field(), "8964000124");
    press(form->nextButton());
    press(form->nextButton());  // past "Sizes, colours"
    ASSERT_TRUE(form->openingBox()->isVisible());
    typeOver(form->priceField()->lineEdit(), "25");
    // Opening stock is 2 dozen plus 3 pieces, 27 pieces in all.
    typeOver(form->openField("pack")->lineEdit(), "2");
    typeOver(form->openField("unit")->lineEdit(), "3");
    press(form->saveButton());
    // The QPointer turns null if the form is deleted, so either closing path ends the wait.
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
    EXPECT_EQ(w.toast(), "Product added.");

    // The selling screen read its list again: the stock in levels, and both codes sell.
    ASSERT_TRUE(waitUntil([&] { return pos->catalogue().size() == 1; }));
    const Json item = pos->catalogue().at(0);
    // The stock shows in levels rather than as 27 pieces.
    EXPECT_EQ(Fmt::stockOf(item), "2 Dozen + 3 Piece");
    const QString uid = asStr(item["uid"]);
    // Each burst's keys are 10 ms apart; the two bursts start 2 s apart, so they read as separate
    // scans.
    scanBurst(w.window, "8964000123", 1000);
    auto linesOf = [&] {
        QList<CartLine> out;
        for (const CartLine& l : BillBook::instance().current()->lines())
            if (l.uid == uid) out << l;
        return out;
    };
    ASSERT_EQ(linesOf().size(), 1);
    // The unit code sells one piece on a line of size 1.
    EXPECT_EQ(linesOf()[0].lineSize, 1);
    EXPECT_DOUBLE_EQ(BillBook::instance().current()->qtyOf(uid), 1);
    // The pack code adds a line of size 12, so the bill holds 1 + 12 = 13 pieces of the product.
    scanBurst(w.window, "8964000124", 3000);
    bool dozenLine = false;
    for (const CartLine& l : linesOf()) dozenLine = dozenLine || l.lineSize == 12;
    EXPECT_TRUE(dozenLine);
    EXPECT_DOUBLE_EQ(BillBook::instance().current()->qtyOf(uid), 13);
}

}  // namespace
}  // namespace kasro::test
