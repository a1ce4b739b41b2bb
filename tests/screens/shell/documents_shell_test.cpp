// Sales documents end to end from the signed-in shell: a quotation saved on the selling screen, found
// through the menu, turned into a sale and the sale deleted again, over the real store.
#include <QLineEdit>
#include <QTest>

#include "screens/sales/quotation_detail_screen.h"
#include "screens/sales/quotations_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/ancestor.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/seg_buttons.h"

namespace kasro::test {
namespace {

class DocumentsShellTest : public ShellTest {
protected:
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // The selling screen's stock of the product, as its product list shows it.
    static double shownStock(PosScreen* pos, const QString& uid) {
        const int at = pos->catalogue().indexOf(uid);
        return at < 0 ? -1 : asDouble(pos->catalogue().at(at).value("stock", Json()));
    }
    static QString refsOf(QuotationsScreen* list) {
        QStringList out;
        for (const Json& row : list->list()->data().rows()) out << asStr(row.value("ref", Json()));
        return out.join(',');
    }
    // The page of that kind on top of its stack and on screen, none when there is none.
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // The labelled button of the sheet or dialog that is open.
    static KitButton* openButton(QWidget* window, const QString& label) {
        for (KitButton* b : window->findChildren<KitButton*>()) {
            auto* sheet = findAncestor<AppSheet>(b);
            if (sheet && !sheet->isFinished() && b->shownLabel() == label && b->isVisibleTo(sheet)) return b;
        }
        return nullptr;
    }
};

TEST_F(DocumentsShellTest, AQuotationFromTheSellingScreenBecomesASaleAndComesBackWhenTheSaleIsDeleted) {
    signIn(kOwner);
    const Json made = runTask(ApiClient::instance().post(
        "/medicines",
        Json{{"name", "Tapal Tea"}, {"price", 80}, {"sku", "5001"}, {"opening", Json{{"qty", 10}, {"cost", 60}}}}));
    const QString tea = asStr(made["uid"]);
    // Wide enough for the selling screen's bill panel beside the menu.
    ShellWindow w({1600, 900});
    QApplication::setActiveWindow(w.window);

    // F2: the selling screen; three of the tea on a quotation, saved from the bill panel.
    w.key(Qt::Key_F2);
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(until([&] { return !pos->loading() && shownStock(pos, tea) == 10; }));
    click(pos->modeSwitch()->buttons().value(1));
    ASSERT_TRUE(pos->_bill()->quote());
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = pos->searchField()->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("5001"));
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    ASSERT_EQ(pos->_bill()->qtyOf(tea), 3);
    ASSERT_NE(pos->billPanel(), nullptr);
    EXPECT_TRUE(pos->billPanel()->saveButton()->shownLabel().startsWith("Save quotation"));
    click(pos->billPanel()->saveButton());
    QuotationDetailScreen* quotation = nullptr;
    ASSERT_TRUE(until([&] { return (quotation = onTop<QuotationDetailScreen>(w.window)) != nullptr; }));
    ASSERT_TRUE(until([&] { return quotation->view()->showing() == AsyncViewBase::Showing::Content; }));
    EXPECT_EQ(quotation->statusText()->shownText(), "Open quotation. No stock has left the shop.");
    EXPECT_EQ(shownStock(pos, tea), 10);
    PageStack::of(quotation)->pop();
    settle();

    // The menu's Quotations lists it under Open with its total.
    _DrawerTile* tile = nullptr;
    for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
        if (t->item().label == QStringLiteral("Quotations")) tile = t;
    click(tile);
    QuotationsScreen* list = nullptr;
    ASSERT_TRUE(until([&] {
        list = w.window->findChild<QuotationsScreen*>();
        return list && list->isVisible() && !list->list()->view()->loading() && refsOf(list) == "Q-00001";
    }));
    EXPECT_EQ(list->status(), "open");
    EXPECT_EQ(asDouble(list->list()->data().rows()[0]["total"]), 240);

    // Open it, turn it into a sale paid in full.
    RowList* rows = list->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(until([&] { return (quotation = onTop<QuotationDetailScreen>(w.window)) != nullptr; }));
    ASSERT_TRUE(until([&] { return quotation->view()->showing() == AsyncViewBase::Showing::Content; }));
    click(quotation->convertButton());
    ConvertSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] { return (sheet = w.window->findChild<ConvertSheet*>()) != nullptr; }));
    EXPECT_TRUE(sheet->fullChip()->isChecked());
    EXPECT_EQ(sheet->saveButton()->shownLabel(), "Save sale");
    click(sheet->saveButton());
    SaleDetailScreen* sale = nullptr;
    ASSERT_TRUE(until([&] { return (sale = onTop<SaleDetailScreen>(w.window)) != nullptr; }));
    EXPECT_EQ(w.toast(), "Sale S-00001 saved.");
    ASSERT_TRUE(until([&] { return sale->view()->showing() == AsyncViewBase::Showing::Content; }));
    EXPECT_TRUE(until([&] { return shownStock(pos, tea) == 7; }));
    EXPECT_TRUE(until([&] { return !list->list()->view()->loading() && refsOf(list).isEmpty(); }));

    // Delete the sale: the stock and the open quotation come back.
    click(sale->deleteButton());
    click(openButton(w.window, QStringLiteral("Delete")));
    ASSERT_TRUE(until([&] { return onTop<QuotationDetailScreen>(w.window) == quotation; }));
    EXPECT_EQ(w.toast(), "Sale deleted. Stock is back.");
    EXPECT_TRUE(until([&] { return shownStock(pos, tea) == 10; }));
    PageStack::of(quotation)->pop();
    EXPECT_TRUE(until([&] { return !list->list()->view()->loading() && refsOf(list) == "Q-00001"; }));
}

}  // namespace
}  // namespace kasro::test
