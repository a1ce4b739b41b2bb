// Bulk product entry offscreen over the real store: pasting, the row checks, saving row by row,
// and pictures in build/gallery/bulk-add-*.png.
#include "screens/products/bulk_add_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "core/records.h"
#include "data/api_client.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/product_parts.h"
#include "screens/products/stock_screen.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_text.h"
#include "widgets/paint_button.h"

namespace kasro::test {
namespace {

using namespace product_form;

// Fixture that signs in as an owner of a grocery shop whose reorder_default setting is 7, which is
// the reorder level the saving test later finds on each stored product.
class BulkAddTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn(kOwner, {{QStringLiteral("biz_kind"), QStringLiteral("grocery")},
                        {QStringLiteral("reorder_default"), QStringLiteral("7")}});
    }
    void TearDown() override {
        // Puts the language back to English so that a language chosen during one test, as the
        // gallery looks may do, does not change the English texts the next test expects.
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    // The store keeps products under /medicines, and catalog 0 limits the list to the shop's own
    // entries.
    Json products() { return asList(runTask(ApiClient::instance().get("/medicines", {{"catalog", "0"}}))); }
    // Searches linearly by exact name and returns a null Json when nothing matches, so callers
    // check is_object() rather than fields.
    Json byName(const QString& name) {
        for (const Json& p : products())
            if (asStr(p["name"]) == name) return p;
        return nullptr;
    }
    // Goes through the system clipboard and the paste button, the same way a real paste from a
    // spreadsheet reaches the screen.
    static void paste(BulkAddScreen* s, const QString& text) {
        QApplication::clipboard()->setText(text);
        press(s->pasteButton());
    }
    static QStringList namesIn(BulkAddScreen* s) {
        QStringList out;
        for (BulkRow* r : s->rows()) out << r->name->text();
        return out;
    }
};

TEST_F(BulkAddTest, MoneyTextsFollowTheirRules) {
    struct Case {
        const char* text;
        const char* typed;   // _money
        const char* pasted;  // _pastedMoney
    };
    // Typed text keeps the first point wherever it stands, so "Rs. 250" gives ".250". Pasted text
    // drops a point that has no digits after it, so the same text gives "250" and "." gives "".
    // Both drop later points ("4.5.6" gives "4.56") and cut the 14-digit entry to its first 12.
    const Case cases[] = {
        {"Rs 1,250.75", "1250.75", "1250.75"},
        {"4.5.6", "4.56", "4.56"},
        {"Rs. 250", ".250", "250"},
        {".5", ".5", ".5"},
        {"12345678901234", "123456789012", "123456789012"},
        {"Price", "", ""},
        {".", ".", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BulkAddScreen::_money(c.text), c.typed) << c.text;
        EXPECT_EQ(BulkAddScreen::_pastedMoney(c.text), c.pasted) << c.text;
    }
    EXPECT_EQ(BulkAddScreen::_amount("."), 0);
    // ".250" reads as 0.25, and a lone point reads as 0 rather than failing.
    EXPECT_EQ(BulkAddScreen::_amount(".250"), 0.25);
    // Every unit, the shop's own families first.
    const QStringList units = BulkAddScreen::_units("pharmacy");
    EXPECT_EQ(units.mid(0, 2), (QStringList{"Piece", "Unit"}));
    EXPECT_EQ(units.at(11), "Tablet");
    int all = 0;
    for (const UnitGroup& g : unitGroups()) all += int(g.units.size());
    // The list holds as many entries as all unit groups together.
    EXPECT_EQ(units.size(), all);
}

TEST_F(BulkAddTest, PastingFillsRowsFromTheFirstEmptyOneAndStopsAtAHundred) {
    ProductFormWindow w;
    auto* s = w.open(new BulkAddScreen);
    ASSERT_EQ(s->rows().size(), 5u);
    EXPECT_EQ(s->rowCountText()->text(), "5 of 100 rows");
    typeOver(s->row(0)->name, "Tea");
    typeOver(s->row(1)->name, "Sugar");
    typeOver(s->row(3)->name, "Salt");
    QLineEdit* nameOfRow0 = s->row(0)->name;
    // Pasting starts at the first empty row (index 2), so the title line becomes a row. Salt in
    // row 3 is written over by Rice 5kg. Blank lines add no row, the fifth column is ignored and
    // the barcode loses its spaces.
    paste(s, "Name\tSale price\tCost price\tBarcode\r\nRice 5kg\tRs 1,250.75\t4.5.6\t  8964 \t extra\r\n\r\n");
    EXPECT_EQ(namesIn(s), (QStringList{"Tea", "Sugar", "Name", "Rice 5kg", ""}));
    EXPECT_EQ(s->row(2)->price->text(), "");  // a title line is a row too, without prices
    EXPECT_EQ(s->row(3)->price->text(), "1250.75");
    EXPECT_EQ(s->row(3)->cost->text(), "4.56");
    EXPECT_EQ(s->row(3)->barcode->text(), "8964");
    EXPECT_EQ(s->row(0)->name, nameOfRow0);  // rows are kept, never made again
    EXPECT_EQ(s->readyText()->text(), "4 products ready");

    // Nothing on the clipboard but a picture: nothing to paste.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(image);
    press(s->pasteButton());
    EXPECT_EQ(w.toast(), "Copy rows from Excel first");
    EXPECT_TRUE(w.toastIsError());

    QStringList lines;
    for (int i = 0; i < 150; ++i) lines << QString("Item %1\t%2").arg(i).arg(i);
    // Rows 0 to 3 are full, so this paste starts at row 4. Only 96 more rows fit, which is why row
    // 99 holds "Item 95". The first line checks the caps: the 200-character name is cut to 180 and
    // the 90-character barcode to 80.
    lines[0] = QString(200, 'N') + "\t1\t2\t" + QString(90, '9');
    paste(s, lines.join('\n'));
    ASSERT_EQ(s->rows().size(), 100u);
    EXPECT_EQ(s->row(4)->name->text().size(), 180);
    EXPECT_EQ(s->row(4)->barcode->text().size(), 80);
    EXPECT_EQ(s->row(99)->name->text(), "Item 95");
    EXPECT_EQ(w.toast(), "Up to 100 rows at a time");
    EXPECT_EQ(s->rowCountText()->text(), "100 of 100 rows");
    // At the 100-row cap both add buttons turn off.
    EXPECT_FALSE(s->addRowButton()->isEnabled());
    EXPECT_FALSE(s->addRowsButton()->isEnabled());
    // Enter in the last row adds nothing and moves nowhere.
    s->row(99)->name->setFocus();
    QTest::keyClick(s->row(99)->name, Qt::Key_Return);
    pump(5);
    EXPECT_EQ(s->rows().size(), 100u);
    EXPECT_TRUE(s->row(99)->name->hasFocus());
}

TEST_F(BulkAddTest, RowsAreAddedRemovedAndTakeTheUnitForAll) {
    ProductFormWindow w;
    auto* s = w.open(new BulkAddScreen);
    s->row(4)->name->setFocus();
    // Enter in the last row appends a row and moves focus to its name later rather than at once,
    // hence the wait.
    QTest::keyClick(s->row(4)->name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s->rows().size() == 6u && s->row(5)->name->hasFocus(); }));
    // Adds five rows at once, taking six to eleven.
    press(s->addRowsButton());
    EXPECT_EQ(s->rows().size(), 11u);
    EXPECT_EQ(s->addRowsButton()->shownLabel(), "Add 5 rows");
    // Sets the unit on every row. Rows added afterwards take it too, in both the field and its
    // combo box.
    s->_setAll("Kg");
    for (BulkRow* r : s->rows()) EXPECT_EQ(r->unit, "Kg");
    press(s->addRowButton());
    EXPECT_EQ(s->row(11)->unit, "Kg");
    EXPECT_EQ(s->row(11)->unitBox->currentData().toString(), "Kg");
    // Shown later as "Keep Me": the name field capitalises each word.
    typeOver(s->row(1)->name, "Keep me");
    // Removes one blank row per pass until a single row is left. The assertion stops the loop if
    // no blank row remains.
    while (s->rows().size() > 1) {
        BulkRow* blank = nullptr;
        for (BulkRow* r : s->rows())
            if (!blank && r->name->text().isEmpty()) blank = r;
        ASSERT_TRUE(blank);
        press(blank->remove);
    }
    EXPECT_EQ(namesIn(s), QStringList{"Keep Me"});
    // Row numbers follow the rows that remain.
    EXPECT_EQ(s->row(0)->number->text(), "1");
    // Removing the only row leaves one empty row instead of none, and that row keeps the unit
    // chosen for all.
    press(s->row(0)->remove);
    ASSERT_EQ(s->rows().size(), 1u);
    EXPECT_EQ(s->row(0)->name->text(), "");
    EXPECT_EQ(s->row(0)->unit, "Kg");
}

TEST_F(BulkAddTest, RowProblemsShowWhileTypingAndStopTheSave) {
    ProductFormWindow w;
    auto* s = w.open(new BulkAddScreen);
    // Saving with no named row gives a toast and puts the cursor in the first name.
    press(s->saveButton());
    EXPECT_EQ(w.toast(), "Type at least one product");
    EXPECT_TRUE(s->row(0)->name->hasFocus());

    typeOver(s->row(0)->name, "Apple");
    // Spaces and letter case are ignored when names are compared, so this row matches "Apple".
    typeOver(s->row(1)->name, " apple ");
    // A row with a price but no name is flagged as missing its name.
    typeOver(s->row(2)->price, "12");
    typeOver(s->row(3)->name, "Pear");
    typeOver(s->row(3)->barcode, "111");
    typeOver(s->row(4)->name, "Plum");
    typeOver(s->row(4)->barcode, " 111");
    struct Shown {
        int row;
        const char* message;
    };
    const Shown shown[] = {{0, "This name is twice in the list"},
                           {1, "This name is twice in the list"},
                           {2, "Enter the product name"},
                           {3, "This barcode is twice in the list"},
                           {4, "This barcode is twice in the list"}};
    for (const Shown& c : shown) {
        BulkRow* r = s->row(c.row);
        EXPECT_TRUE(r->message->isVisible()) << c.row;
        EXPECT_EQ(r->message->text(), c.message) << c.row;
        EXPECT_TRUE(r->tinted()) << c.row;
    }
    // Only the field at fault gets a style: row 3's barcode is marked, its name is not.
    EXPECT_FALSE(s->row(0)->name->styleSheet().isEmpty());
    EXPECT_TRUE(s->row(3)->name->styleSheet().isEmpty());
    EXPECT_FALSE(s->row(3)->barcode->styleSheet().isEmpty());
    // Any row problem stops the save, the toast repeats the first message and nothing reaches the
    // store.
    press(s->saveButton());
    pump(10);
    EXPECT_EQ(w.toast(), "This name is twice in the list");
    EXPECT_EQ(products().size(), 0u);

    // Typing mends it at once.
    typeOver(s->row(1)->name, "Banana");
    EXPECT_FALSE(s->row(0)->tinted());
    EXPECT_FALSE(s->row(1)->tinted());
}

TEST_F(BulkAddTest, SavingSendsRowByRowAndKeepsOnlyTheRowsThatFailed) {
    // The existing Sugar makes the store refuse the Sugar row at save time, a case the row checks
    // do not catch.
    runTask(ApiClient::instance().post("/medicines", Json{{"name", "Sugar"}}));
    const QString kitchen = asStr(runTask(ApiClient::instance().post("/categories", Json{{"name", "Kitchen"}}))["uid"]);
    ProductFormWindow w;
    auto* s = w.open(new BulkAddScreen);
    PaintButton* tile = nullptr;
    // The category tiles load later, so the test waits until the Kitchen tile is visible.
    ASSERT_TRUE(waitUntil([&] {
        for (PaintButton* t : s->categoryStrip()->tiles())
            if (s->categoryStrip()->uidOf(t) == kitchen) tile = t;
        return tile && tile->isVisible();
    }));
    EXPECT_TRUE(!s->categoryStrip()->newTile() || !s->categoryStrip()->newTile()->isVisible());
    // The chosen category goes to every product saved, as the category_uid check below shows.
    press(tile);
    typeOver(s->row(0)->name, "Tea");
    typeOver(s->row(0)->price, "Rs. 250");  // typed: every character but digits and the point goes
    typeOver(s->row(0)->cost, "200");
    typeOver(s->row(1)->name, "Sugar");
    typeOver(s->row(3)->name, "Salt");
    // A lone point saves as a price of 0.
    typeOver(s->row(3)->price, ".");
    typeOver(s->row(3)->barcode, " 8964001 ");
    EXPECT_EQ(s->row(0)->price->text(), ".250");
    // The label counts only named rows: rows 0, 1 and 3, not the empty row 2.
    EXPECT_EQ(s->saveButton()->shownLabel(), "Add 3 products");
    press(s->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !s->saving(); }));
    pump(10);
    EXPECT_EQ(w.toast(), "1 could not be added: see the rows in red");
    // Rows that saved are dropped. The refused row stays, renumbered to 1, with the store's
    // message.
    ASSERT_EQ(s->rows().size(), 1u);
    EXPECT_EQ(s->row(0)->name->text(), "Sugar");
    EXPECT_EQ(s->row(0)->message->text(), "A product with this name already exists");
    EXPECT_TRUE(s->row(0)->tinted());
    EXPECT_EQ(s->row(0)->number->text(), "1");
    // With one failure the screen stays open and gives no result.
    EXPECT_FALSE(w.result->has_value());

    const Json tea = byName("Tea");
    ASSERT_TRUE(tea.is_object());
    // The typed ".250" reached the store as 0.25.
    EXPECT_EQ(asDouble(tea["price"]), 0.25);
    EXPECT_EQ(asDouble(tea["cost"]), 200);
    // With no unit chosen the product gets Piece, and its reorder level comes from the shop
    // setting.
    EXPECT_EQ(asStr(tea["unit"]), "Piece");
    EXPECT_EQ(asDouble(tea["reorder_level"]), 7);
    EXPECT_EQ(asStr(tea["category_uid"]), kitchen);
    const Json salt = byName("Salt");
    EXPECT_EQ(asDouble(salt["price"]), 0);
    EXPECT_EQ(asStr(salt["sku"]), "8964001");

    // The failed row, mended, goes and the screen closes.
    typeOver(s->row(0)->name, "Brown sugar");
    // A message from the store stays while typing, unlike the row checks, and is only replaced by
    // the next save.
    EXPECT_EQ(s->row(0)->message->text(), "A product with this name already exists");
    press(s->saveButton());
    // Once every row has saved, the screen closes with the result true.
    ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); }));
    EXPECT_EQ(**w.result, QVariant(true));
    EXPECT_EQ(w.toast(), "1 product added");
    EXPECT_TRUE(byName("Brown Sugar").is_object() || byName("Brown sugar").is_object());
}

TEST_F(BulkAddTest, TheProductsPageOpensItForThoseWhoMayAddProducts) {
    ProductFormWindow w;
    auto* page = w.open(new StockScreen);
    ASSERT_TRUE(page->bulkButton());
    EXPECT_EQ(page->bulkButton()->shownLabel(), "Bulk add");
    press(page->bulkButton());
    waitUntil([&] { return qobject_cast<BulkAddScreen*>(w.stack->top()) != nullptr; });
    EXPECT_TRUE(qobject_cast<BulkAddScreen*>(w.stack->top()));

    // After signing in again as this cashier, a fresh Products page has no bulk button.
    signIn(R"({"role":"cashier","name":"Sana","perms":["medicines","sales.add"]})");
    EXPECT_EQ(StockScreen().bulkButton(), nullptr);
}

TEST_F(BulkAddTest, Gallery) {
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Kitchen"}}));
    ProductFormWindow w;
    auto* s = w.open(new BulkAddScreen);
    // Waits for more than one tile, so that the Kitchen category has loaded before the pictures
    // are taken.
    ASSERT_TRUE(waitUntil([&] { return s->categoryStrip()->tiles().size() > 1; }));
    // Bypasses the clipboard. The text includes a duplicate Apple and a nameless row with a price,
    // so the pictures show row problems.
    s->_pasteText("Tea 200g\t450\t400\t8964000001\nApple\t120\nApple\t130\n\t90");
    renderGallery(w.window, "bulk-add", kGallerySizes, [&](const GalleryLook& look) {
        // The heading row shows only at the wide size.
        EXPECT_EQ(s->headingRow()->isVisible(), look.size == QLatin1String("wide"));
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(s));
    });
}

}  // namespace
}  // namespace kasro::test
