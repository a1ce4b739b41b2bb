// A batch counted from the near-expiry page and its product opened from the batch, end to end from
// the signed-in shell over the real store; the selling screen follows the count and the delete.
#include <QLineEdit>
#include <QTest>

#include "screens/common/batch_actions.h"
#include "screens/products/medicine_detail_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "screens/stock/near_expiry_screen.h"
#include "widgets/ancestor.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/paged.h"
#include "widgets/row_list.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// Fixture for the near-expiry test: the product is counted and deleted from the shell, and the
// selling screen's catalogue is checked along the way.
class ProductDetailShellTest : public ShellTest {
protected:
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    // Clicks the centre of a widget that must exist, then settles.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Returns the stock that the selling screen's catalogue holds for uid, or -1 when the product
    // is not listed. This lets the test see a product leave the catalogue.
    static double shownStock(PosScreen* pos, const QString& uid) {
        const int at = pos->catalogue().indexOf(uid);
        return at < 0 ? -1 : asDouble(pos->catalogue().at(at).value("stock", Json()));
    }
    // Returns the first T inside any sheet that has not finished, so sheets that were closed are
    // ignored.
    template <class T>
    static T* openSheet(QWidget* window) {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished())
                if (T* t = s->findChild<T*>()) return t;
        return nullptr;
    }
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
};

TEST_F(ProductDetailShellTest, ACountFromNearExpiryShowsOnTheProductPageAndTheSellingScreen) {
    signIn(kOwner, {{QStringLiteral("biz_kind"), QStringLiteral("pharmacy")},
                    {QStringLiteral("expiry_alert_days"), QStringLiteral("30")}});
    // One opening batch of ten units at cost 60 with an expiry date, so Near expiry has a batch to
    // list.
    const Json made = runTask(ApiClient::instance().post(
        "/medicines", Json{{"name", "Calpol syrup"},
                           {"price", 90},
                           {"opening", Json{{"qty", 10}, {"cost", 60}, {"expiry", "2024-06-21"}}}}));
    const QString uid = asStr(made["uid"]);
    ShellWindow w({1600, 900});
    // The shell window is made active, because the count dialog below sets focus and types into
    // its field.
    QApplication::setActiveWindow(w.window);

    // The selling screen first holds all ten.
    w.key(Qt::Key_F2);
    // The sell page may be the PosScreen itself or a page that contains one, so both are tried.
    auto* pos = w.shell->page(QStringLiteral("sell"))->findChild<PosScreen*>();
    if (!pos) pos = qobject_cast<PosScreen*>(w.shell->page(QStringLiteral("sell")));
    ASSERT_NE(pos, nullptr);
    ASSERT_TRUE(until([&] { return !pos->loading() && shownStock(pos, uid) == 10; }));

    // The menu's Near expiry lists the batch; tapping it opens its sheet.
    _DrawerTile* tile = nullptr;
    // The last tile labelled Near expiry is used; click asserts that one was found.
    for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
        if (t->item().label == QStringLiteral("Near expiry")) tile = t;
    click(tile);
    NearExpiryScreen* nearExpiry = nullptr;
    // The wait holds only after loading has finished and exactly one batch is listed.
    ASSERT_TRUE(until([&] {
        nearExpiry = w.window->findChild<NearExpiryScreen*>();
        return nearExpiry && nearExpiry->isVisible() && nearExpiry->live()->hasData() &&
               !nearExpiry->live()->loading() && nearExpiry->batches().size() == 1;
    }));
    // Taps the first row of the batch list. It is reused because the sheet closes after the count
    // is saved.
    auto tapBatch = [&] {
        RowList* rows = nearExpiry->pager()->list();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
        settle();
    };
    tapBatch();
    _BatchSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] { return (sheet = openSheet<_BatchSheet>(w.window)) != nullptr; }));

    // Count fewer units than it holds: saved, and the sheet closes.
    click(sheet->countButton());
    _CountDialog* count = nullptr;
    ASSERT_TRUE(until([&] { return (count = openSheet<_CountDialog>(w.window)) != nullptr; }));
    count->unitsEdit()->setFocus();
    // selectAll makes the typed 7 replace the ten already in the field.
    count->unitsEdit()->selectAll();
    QTest::keyClicks(count->unitsEdit(), QStringLiteral("7"));
    click(count->saveButton());
    ASSERT_TRUE(until([&] { return w.toast() == "Stock count saved."; }));
    EXPECT_TRUE(until([&] { return openSheet<_BatchSheet>(w.window) == nullptr; }));

    // Again, then "Open product": the page shows the lower stock and the count first in its history.
    ASSERT_TRUE(until([&] {
        return !nearExpiry->live()->loading() && nearExpiry->batches().size() == 1 &&
               asDouble(nearExpiry->batches()[0].value("qty", Json())) == 7;
    }));
    tapBatch();
    ASSERT_TRUE(until([&] { return (sheet = openSheet<_BatchSheet>(w.window)) != nullptr; }));
    click(sheet->openButton());
    MedicineDetailScreen* page = nullptr;
    // The page counts only once it is on top and has its "In stock" row.
    ASSERT_TRUE(until([&] {
        page = onTop<MedicineDetailScreen>(w.window);
        return page && page->infoRow("In stock");
    }));
    EXPECT_EQ(page->infoRow("In stock")->valueText()->shownText(), "7 Unit");
    // Two history rows are expected, the count and the opening stock, with the count first.
    ASSERT_TRUE(until([&] { return !page->history()->loading() && page->history()->rows().size() == 2; }));
    const Json first = page->history()->rows()[0];
    EXPECT_EQ(MoveTile::title(first, false), "Stock count");
    // The count moved the stock from 10 to 7, which gives the change of -3.
    EXPECT_EQ(MoveTile::change(first), "-3");
    // The selling screen follows the count without being reopened.
    EXPECT_TRUE(until([&] { return shownStock(pos, uid) == 7; }));

    // Deleting a product with history turns it off; the selling screen lists it no more.
    click(page->deleteButton());
    KitButton* confirm = nullptr;
    // The confirm button is searched for again on each poll, because the dialog appears after the
    // tap.
    ASSERT_TRUE(until([&] {
        for (KitButton* b : w.window->findChildren<KitButton*>()) {
            auto* s = findAncestor<AppSheet>(b);
            if (s && !s->isFinished() && b->shownLabel() == "Delete" && b->isVisibleTo(s)) confirm = b;
        }
        return confirm != nullptr;
    }));
    click(confirm);
    ASSERT_TRUE(until([&] { return onTop<MedicineDetailScreen>(w.window) == nullptr; }));
    EXPECT_EQ(w.toast(), "It has stock or history, so it was turned off instead.");
    // A result of -1 means the product has left the selling screen's catalogue.
    EXPECT_TRUE(until([&] { return shownStock(pos, uid) == -1; }));
}

}  // namespace
}  // namespace kasro::test
