// The selling screen for the eye: wide with tabs, lines, the problem box, the list and the grid;
// narrow with the cart bar and the empty views; light and dark, English and Roman Urdu, to
// build/gallery/pos-*.png.
#include <QElapsedTimer>
#include <QLineEdit>

#include "screens/selling/pos_screen.h"
#include "selling_fixture.h"
#include "support/coro.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/pay_account_chips.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

// Renders the selling screen in set states into gallery images, signed in as an owner on the
// fixture's real store.
class PosGallery : public test::SellingTest {
protected:
    void SetUp() override {
        test::SellingTest::SetUp();
        // An owner sees every control, so the images show the full screen.
        signInAs(R"({"role":"owner","name":"Asad"})");
        // The screen fills the window edge to edge, as in the app.
        window->column->setContentsMargins(0, 0, 0, 0);
    }
    // Saves a product on the database worker and waits for it before the next step.
    void save(Json body) { test::runTask(Repo::job(&Repo::saveMedicine, body, std::nullopt)); }
    QString category(const char* name) {
        const Json body = Json{{"name", name}};
        // Returns the new category's uid, which the products below refer to.
        return textOf(test::runTask(Repo::job(&Repo::saveCategory, body, std::nullopt))["uid"]);
    }
    void shop() {
        // Two categories give the category row chips to show.
        const QString med = category("Medicine"), food = category("Household");
        // Box and strip sizes give Panadol three levels; 400 tablets open its stock.
        save(Json{{"name", "Panadol 500mg"},
                  {"generic", "paracetamol"},
                  {"category_uid", med},
                  {"price", 4},
                  {"pack_size", 100},
                  {"strip_size", 10},
                  {"opening", Json{{"qty", 400}}}});
        // Opening stock of 12 sits under the reorder level of 20.
        save(Json{{"name", "Brufen 400mg"},
                  {"generic", "ibuprofen"},
                  {"category_uid", med},
                  {"price", 6},
                  {"strip_size", 10},
                  {"opening", Json{{"qty", 12}}},
                  {"reorder_level", 20}});
        save(Json{
            {"name", "Sunflower Oil 1 litre"}, {"category_uid", food}, {"price", 560}, {"opening", Json{{"qty", 30}}}});
        // Lux Soap has no opening stock.
        save(Json{{"name", "Lux Soap"}, {"category_uid", food}, {"price", 120}});
        // A product of kind "made", next to the stocked ones.
        save(Json{{"name", "Chicken Karahi"}, {"item_kind", "made"}, {"category_uid", food}, {"price", 1450}});
        // Twelve more products with rising price (91 to 102) and stock (10 to 120) lengthen the
        // list.
        for (int i = 1; i <= 12; ++i)
            save(Json{{"name", toStd(QStringLiteral("Tea Pack %1").arg(i))},
                      {"category_uid", food},
                      {"price", 90 + i},
                      {"opening", Json{{"qty", 10 * i}}}});
    }
    // Waits for the first load to end and for layout to settle, so each image shows the loaded
    // screen.
    PosScreen* open() {
        auto* screen = new PosScreen(*book);
        window->add(screen);
        test::waitUntil([screen] { return !screen->loading(); });
        test::settle();
        return screen;
    }
};

TEST_F(PosGallery, ListWithBillsAndAProblem) {
    shop();
    PosScreen* screen = open();
    const PosCatalogue& c = screen->catalogue();
    for (int i = 0; i < c.size(); ++i) {
        const QString name = asStr(c.at(i)["name"]);
        // The first bill gets one Panadol and one Sunflower Oil line.
        if (name.startsWith("Panadol") || name.startsWith("Sunflower")) screen->_add(c.at(i));
    }
    // Partial payment with no amount paid makes the save fail, which puts the problem box on this
    // bill.
    book->current()->setPayMode("partial");
    test::runTask(screen->_save(book->current()));
    // A second bill with one line gives the tab row two tabs; selecting the first again brings its
    // problem back in front.
    book->open();
    book->current()->add(c.at(0));
    book->select(0);
    test::settle();
    EXPECT_TRUE(test::fullyTranslated(screen));
    test::renderGallery(window->window, "pos-list", test::kGallerySizes);
}

TEST_F(PosGallery, GridWithABill) {
    shop();
    PosScreen* screen = open();
    // Switches to the grid before the lines are added, so the tiles show them.
    screen->_setGrid(true);
    const PosCatalogue& c = screen->catalogue();
    for (int i = 0; i < c.size(); ++i)
        if (asStr(c.at(i)["name"]).startsWith("Panadol")) {
            screen->_add(c.at(i));
            // Two adds put a larger Panadol quantity on the bill.
            screen->_add(c.at(i));
        }
    test::settle();
    EXPECT_TRUE(test::fullyTranslated(screen));
    test::renderGallery(window->window, "pos-grid", test::kGallerySizes);
}

TEST_F(PosGallery, EmptyShopAndNoMatch) {
    // Opened before any product exists, so the first image shows the empty shop.
    PosScreen* screen = open();
    test::renderGallery(window->window, "pos-empty", test::kGallerySizes);
    shop();
    // Reloads so the products saved after opening appear.
    test::runTask(screen->_load(true));
    screen->searchField()->lineEdit()->setText("zzz");
    // The text is set and the field's changed signal emitted by hand, so the search for "zzz"
    // runs.
    Q_EMIT screen->searchField()->changed("zzz");
    test::settle();
    test::renderGallery(window->window, "pos-nomatch", test::kGallerySizes);
}

}  // namespace
}  // namespace kasro
