// Add stock end to end from the signed-in shell over the real store: F4 opens the form, a purchase on
// credit raises the stock that the selling screen and the near-expiry page then show.
#include <QApplication>

#include "core/clock.h"
#include "core/fmt.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/app_drawer.h"
#include "screens/stock/near_expiry_screen.h"
#include "support/painted_text.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/paged.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

class PurchaseShellTest : public PurchaseFormTest {
protected:
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
};

TEST_F(PurchaseShellTest, ASavedPurchaseRaisesStockThatTheOwnerSeesElsewhere) {
    signIn(kOwner, {{"biz_kind", "pharmacy"}});
    const QString sup = supplier("Ali Traders");
    product(Json{{"name", "Amoxil"}, {"price", 30}, {"opening", Json{{"qty", 50}, {"cost", 20}}}});
    const QString panadol = product(Json{{"name", "Panadol"},
                                         {"unit", "Tablet"},
                                         {"pack_size", 10},
                                         {"pack_unit", "Box"},
                                         {"buy_unit", "pack"},
                                         {"sell_unit", "unit"},
                                         {"price", 15},
                                         {"sku", "5551"}});
    ShellWindow w({1600, 900});
    QApplication::setActiveWindow(w.window);

    // F4: the form lists the product out of stock first.
    w.key(Qt::Key_F4);
    PurchaseFormScreen* form = nullptr;
    ASSERT_TRUE(until([&] {
        form = w.window->findChild<PurchaseFormScreen*>();
        return form && form->_loaded && !form->_suppliers.empty();
    }));
    ASSERT_FALSE(form->panel()->shown().isEmpty());
    // The rows are painted; a press on the first one's heading puts its real card there.
    QWidget* rows = form->panel()->scroller()->viewport();
    const QStringList painted = paintedTexts(rows);
    EXPECT_TRUE(painted.contains("Panadol")) << painted.join('|').toStdString();
    EXPECT_TRUE(painted.contains("Out of stock")) << painted.join('|').toStdString();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(80, 24));
    PurchaseLineCard* c = form->panel()->editor();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->uid(), panadol);
    EXPECT_TRUE(c->qtyEdit()->hasFocus());
    EXPECT_EQ(c->stockText()->shownText(), "Out of stock");
    EXPECT_EQ(c->unitBox()->currentText(), "Box of 10");
    type(c->qtyEdit(), "3");
    type(c->costEdit(), "100");
    EXPECT_EQ(c->conversionText()->shownText(), "= 30 Tablet, cost Rs 10 per Tablet, sells at Rs 15 per Tablet");
    // An expiry inside the alert window.
    form->_entries[panadol]->expiryDate = Clock::today().addDays(30);
    form->changed();
    PurchaseDetails* d = form->details();
    click(d->payChip("credit"));
    EXPECT_EQ(d->supplierBox()->currentData().toString(), sup);
    EXPECT_EQ(d->payableRow()->valueText()->shownText(), "Rs 300");
    click(d->saveButton());
    ASSERT_TRUE(until([&] { return w.window->findChild<PurchaseFormScreen*>() == nullptr; }));
    EXPECT_EQ(w.toast(), "Stock added (P-00001).");

    // F2: the selling screen shows the stock in levels, and a scanned code sells it.
    w.key(Qt::Key_F2);
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(until([&] {
        const int at = pos->catalogue().indexOf(panadol);
        return !pos->loading() && at >= 0 && asDouble(pos->catalogue().at(at).value("stock", Json())) == 30;
    }));
    EXPECT_EQ(Fmt::stockOf(pos->catalogue().at(pos->catalogue().indexOf(panadol))), "3 Box");
    QLineEdit* search = pos->searchField()->lineEdit();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("5551"));
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(pos->_bill()->qtyOf(panadol), 1);
    EXPECT_FALSE(w.toast().contains("is out of stock."));

    // The drawer's Near expiry lists the new batch.
    _DrawerTile* tile = nullptr;
    for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
        if (t->item().label == QStringLiteral("Near expiry")) tile = t;
    click(tile);
    NearExpiryScreen* expiry = nullptr;
    ASSERT_TRUE(until([&] {
        expiry = w.window->findChild<NearExpiryScreen*>();
        if (!expiry || !expiry->isVisible() || !expiry->live()->hasData() || expiry->live()->loading()) return false;
        for (const Json& row : expiry->batches())
            if (asStr(row.value("name", Json())) == QLatin1String("Panadol")) return true;
        return false;
    }));
}

}  // namespace
}  // namespace kasro::test
