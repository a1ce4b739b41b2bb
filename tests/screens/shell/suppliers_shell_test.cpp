// Suppliers, purchases and categories end to end from the signed-in shell over the real store: a
// supplier added from the drawer, stock bought from its page on credit, some of it sold, the
// supplier paid in part, what is owed followed on the supplier page, the purchases list and the
// purchase's page, whose delete the store refuses; a suggested category offered by the product form.
#include <QApplication>

#include "core/clock.h"
#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "screens/products/categories_screen.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/product_parts.h"
#include "screens/purchases/purchase_detail_screen.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "screens/purchases/purchases_screen.h"
#include "screens/purchases/sheet_steps.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/app_drawer.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/paint_button.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"
#include "widgets/web_table.h"

namespace kasro::test {
namespace {

class SuppliersShellTest : public PurchaseFormTest {
protected:
    // Passes a bound of 10000 to waitUntil so the long store round trips in this flow (save,
    // reload, sell, pay) have room, and returns whether done came true within it.
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    template <class T>
    static T* onTop(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    // Clicks the fixed drawer's tile whose label matches exactly. If several match, the last one
    // is clicked.
    void drawer(ShellWindow& w, const QString& label) {
        _DrawerTile* tile = nullptr;
        for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
            if (t->item().label == label) tile = t;
        click(tile);
    }
};

TEST_F(SuppliersShellTest, ASupplierBoughtFromOnCreditPaidInPartAndFollowedEverywhere) {
    signIn(kOwner);
    // The sku "5551" is what the sale further down types into the till's search, once for each
    // unit.
    const QString chai = product(Json{{"name", "Chai"}, {"price", 30}, {"sku", "5551"}});
    ShellWindow w({1600, 900});
    // Making the shell the active window lets w.key deliver F2 and F10 to it.
    QApplication::setActiveWindow(w.window);

    // Drawer "Suppliers", "Add supplier".
    drawer(w, "Suppliers");
    SuppliersScreen* list = nullptr;
    // list is assigned inside the lambda so that the wait also hands the found screen to the code
    // after it.
    ASSERT_TRUE(until([&] { return (list = onTop<SuppliersScreen>(w.window)) && !list->list()->view()->loading(); }));
    click(list->addButton());
    _RecordSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] {
        // The record sheet is looked up inside the newest sheet, because it is not the sheet
        // widget itself.
        if (AppSheet* s = newestSheet(w.window)) sheet = s->findChild<_RecordSheet*>();
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->titleText()->text(), "New supplier");
    type(sheet->field("name")->lineEdit(), "Ali Traders");
    type(sheet->field("phone")->lineEdit(), "0300-1234567");
    click(sheet->saveButton());
    ASSERT_TRUE(until([&] { return w.toast() == "Added."; }));
    // The toast alone does not mean the list has reloaded, so this waits for exactly one row. Its
    // uid is then checked against the supplier the purchase form preselects.
    ASSERT_TRUE(until([&] { return list->list()->data().rows().size() == 1 && !list->list()->view()->loading(); }));
    const QString sup = asStr(list->list()->data().rows()[0]["uid"]);

    // Its page, "Add stock": the form with the supplier chosen, a purchase on credit.
    RowList* rows = list->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    SupplierDetailScreen* page = nullptr;
    ASSERT_TRUE(until([&] { return (page = onTop<SupplierDetailScreen>(w.window)) && page->view()->hasData(); }));
    click(page->addStockButton());
    PurchaseFormScreen* form = nullptr;
    ASSERT_TRUE(until([&] {
        form = onTop<PurchaseFormScreen>(w.window);
        // The form must have loaded and fetched its suppliers before supplierBox can hold sup.
        // Without this wait the check below would race the load.
        return form && form->_loaded && !form->_suppliers.empty();
    }));
    PurchaseDetails* d = form->details();
    EXPECT_EQ(d->supplierBox()->currentData().toString(), sup);
    PurchaseLineCard* c = card(form, chai);
    ASSERT_TRUE(c);
    // 10 units at cost 20 on credit, so the supplier is owed 10 × 20 = Rs 200 at the balance
    // check.
    type(c->qtyEdit(), "10");
    type(c->costEdit(), "20");
    click(d->payChip("credit"));
    click(d->saveButton());
    // A successful save pops the form, so its absence means the purchase was stored.
    ASSERT_TRUE(until([&] { return onTop<PurchaseFormScreen>(w.window) == nullptr; }));
    EXPECT_EQ(w.toast(), "Stock added (P-00001).");
    ASSERT_TRUE(until([&] { return page->balanceRow()->valueText()->text() == "Rs 200"; }));
    EXPECT_EQ(page->balanceRow()->labelText()->text(), "You owe");
    ASSERT_EQ(page->entries().size(), 2u);
    EXPECT_EQ(asStr(page->entries()[0]["kind"]), "purchase");
    EXPECT_EQ(asStr(page->entries()[0]["ref"]), "P-00001");
    PageStack::of(page)->pop();
    settle();

    // F2 sells three for cash.
    w.key(Qt::Key_F2);
    // The "sell" page may be the PosScreen itself or may wrap one, so both shapes are tried.
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    // Gives -1 while Chai is missing from the catalogue, so the waits on 10 and 7 cannot match
    // early.
    const auto stockOf = [&] {
        const int at = pos->catalogue().indexOf(chai);
        return at < 0 ? -1.0 : asDouble(pos->catalogue().at(at).value("stock", Json()));
    };
    ASSERT_TRUE(until([&] { return !pos->loading() && stockOf() == 10; }));
    // Each scan of the sku followed by Return adds one unit, so three passes put 3 on the bill.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = pos->searchField()->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("5551"));
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    ASSERT_EQ(pos->_bill()->qtyOf(chai), 3);
    click(pos->billPanel()->saveButton());
    // 10 bought minus 3 sold = 7, which shows the sale reached the store.
    ASSERT_TRUE(until([&] { return stockOf() == 7; }));
    settle();

    // "Pay" part of it from Cash in Hand.
    drawer(w, "Suppliers");
    // list and page are looked up again because the earlier pages were popped.
    ASSERT_TRUE(until([&] { return (list = onTop<SuppliersScreen>(w.window)) && !list->list()->view()->loading(); }));
    rows = list->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(until([&] { return (page = onTop<SupplierDetailScreen>(w.window)) && page->view()->hasData(); }));
    click(page->payButton());
    _PaySheet* pay = nullptr;
    ASSERT_TRUE(until([&] {
        if (AppSheet* s = newestSheet(w.window)) pay = s->findChild<_PaySheet*>();
        return pay != nullptr;
    }));
    EXPECT_EQ(pay->method(), "cash");
    type(pay->amountEdit(), "50");
    click(pay->saveButton());
    ASSERT_TRUE(until([&] { return w.toast().startsWith("Payment saved"); }));
    // The Rs 200 owed minus the 50 paid leaves Rs 150.
    ASSERT_TRUE(until([&] { return page->balanceRow()->valueText()->text() == "Rs 150"; }));
    EXPECT_EQ(page->balanceRow()->labelText()->text(), "You owe");
    PageStack::of(page)->pop();
    settle();

    // F10: the purchase is due 150, and so is the "Payable" tile; its page too.
    w.key(Qt::Key_F10);
    PurchasesScreen* purchases = nullptr;
    ASSERT_TRUE(until([&] {
        purchases = onTop<PurchasesScreen>(w.window);
        return purchases && purchases->wideView()->result() && !purchases->wideView()->loading();
    }));
    ASSERT_EQ(purchases->wideView()->rows().size(), 1u);
    // The purchase's due amount follows the supplier payment: 200 − 50 = 150.
    EXPECT_DOUBLE_EQ(asDouble(purchases->wideView()->rows()[0]["due"]), 150);
    EXPECT_EQ(purchases->payableTotal()->valueText()->text(), "Rs 150");
    rows = purchases->wideList();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    PurchaseDetailScreen* detail = nullptr;
    ASSERT_TRUE(until([&] { return (detail = onTop<PurchaseDetailScreen>(w.window)) && detail->view()->hasData(); }));
    EXPECT_EQ(detail->row("Payable")->valueText()->text(), "Rs 150");
    EXPECT_EQ(detail->row("Supplier")->valueText()->text(), "Ali Traders");
    // Some of it was sold: the store refuses the delete and the page stays.
    click(detail->deleteButton());
    // Confirms the delete in the sheet it opens. The store refuses it because 3 of the batch were
    // sold.
    ASSERT_TRUE(pressInSheet(w.window, "Delete"));
    ASSERT_TRUE(until([&] { return w.toast().contains("cannot be deleted"); }));
    EXPECT_EQ(w.toast(), "Some of this stock has already been sold or adjusted, so the purchase cannot be deleted");
    // After the refusal the detail page stays on top and the purchase count stays at 1.
    EXPECT_EQ(onTop<PurchaseDetailScreen>(w.window), detail);
    EXPECT_EQ(purchaseCount(), 1);
    PageStack::of(detail)->pop();
    settle();

    // Drawer "Categories": a suggestion chip adds it, and the product form offers it.
    drawer(w, "Categories");
    CategoriesScreen* categories = nullptr;
    ASSERT_TRUE(until([&] {
        categories = onTop<CategoriesScreen>(w.window);
        return categories && categories->list()->view()->hasData() && !categories->suggestions()->chips().isEmpty();
    }));
    // The first remaining suggestion is "General", and that is the chip clicked next.
    ASSERT_EQ(categories->suggestions()->remaining().first().name, "General");
    click(categories->suggestions()->chips().first());
    ASSERT_TRUE(until([&] { return w.toast() == "Added."; }));
    ASSERT_TRUE(until([&] { return categories->list()->rows().size() == 1; }));
    // The uid of the new category. The product form's category strip must then show a tile
    // carrying this uid.
    const QString general = asStr(categories->list()->rows()[0]["uid"]);
    // The form is built after the category was added, so its strip loads it.
    auto* productForm = new MedicineFormScreen(MedicineFormArgs{});
    w.stack->push(productForm);
    ASSERT_TRUE(until([&] {
        for (PaintButton* t : productForm->categoryStrip()->tiles())
            if (productForm->categoryStrip()->uidOf(t) == general) return true;
        return false;
    }));
}

}  // namespace
}  // namespace kasro::test
