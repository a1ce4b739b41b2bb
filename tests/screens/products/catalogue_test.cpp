// The Products page and its lists over the real store behind the local router: the product list in
// both layouts (count line, states, prices, columns by right), the barcode lookup and its sounds, the
// page's heading and tabs by right, the batches list; pictures in build/gallery/products-*.png.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "core/clock.h"
#include "data/api_client.h"
#include "screens/common/batches_view.h"
#include "screens/common/record_sheet.h"
#include "screens/common/tab_strip.h"
#include "screens/products/medicines_view.h"
#include "screens/products/product_form_fixture.h"
#include "screens/products/stock_screen.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/floating_button.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_views.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class CatalogueTest : public ShellTest {
protected:
    // Puts the language back to English before the shell fixture's own teardown, so a test that
    // switched it cannot leave the next test reading translated texts.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    // Runs the router's POST to its end and returns the reply; product() reads the new record's
    // uid from that reply, which batch() and the lookups below need.
    static Json post(const QString& path, const Json& body) { return runTask(ApiClient::instance().post(path, body)); }
    static QString product(const Json& body) { return asStr(post("/medicines", body)["uid"]); }
    // A batch of qty units of the product, at cost 5 (expiry: a day key or empty).
    void batch(const QString& uid, double qty, const QString& expiry = {}) {
        // Inserts the batch row and records its "purchase" move through the same Txn, so the
        // product's stock rises by qty along with the new batch; the cost of 5 is what the batches
        // total below multiplies by.
        write([&](Txn& t) {
            const QString b = t.insert(QStringLiteral("batches"), Json::object({{"medicine_uid", toStd(uid)},
                                                                                {"expiry", toStd(expiry)},
                                                                                {"cost", 5},
                                                                                {"received_at", toStd(Repo::toDb())}}));
            Repo::_move(t, uid, b, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), qty);
        });
    }
    // Writes straight into catalog_medicines with uid "c-" plus the sku and a price of 40, so the
    // row is a shared-list product and not one posted to /medicines.
    void sharedProduct(const char* name, const char* sku) {
        sql(QStringLiteral("INSERT INTO catalog_medicines(uid, name, sku, unit, price) VALUES ('%1', '%2', '%3', "
                           "'Unit', 40)")
                .arg(QStringLiteral("c-") + QString::fromLatin1(sku), QString::fromLatin1(name),
                     QString::fromLatin1(sku)));
    }
    // Counts how often exactly this sound URL was played, so kOk and kBad are told apart by their
    // whole text.
    int sounds(const char* which) const {
        int n = 0;
        for (const QUrl& u : platform.sounds->played) n += u.toString() == QLatin1String(which) ? 1 : 0;
        return n;
    }
    // Waits until the view has stopped loading and holds a result; a false return means waitUntil
    // gave up, which the callers' ASSERTs turn into a failure.
    static bool loaded(PagedView* view) {
        return waitUntil([view] { return !view->loading() && view->result() != nullptr; });
    }
    // Keeps the rows' order, so comparisons check order as well as which products are listed.
    static QStringList names(const PagedData& d) {
        QStringList out;
        for (const Json& row : d.rows()) out << asStr(row.value("name", Json()));
        return out;
    }
    // A cashier with the products and inventory rights but no right to see costs: the wide table
    // drops to five columns and the batches total reads in units.
    static constexpr const char* kNoCosts =
        R"({"role":"cashier","name":"Sana","perms":["medicines","medicines.add","inventory"]})";
};

// The own figure is added only when it is neither zero nor the whole total, and counts take a
// thousands separator, so 1250 reads "1,250".
TEST(CatalogueRules, CountText) {
    struct Case {
        qint64 total, own;
        const char* text;
    };
    for (const Case& c :
         {Case{1, 1, "1 product"}, Case{250, 40, "250 products, 40 in your list"}, Case{1250, 1250, "1,250 products"},
          Case{250, 0, "250 products"}, Case{250, 250, "250 products"}})
        EXPECT_EQ(MedicinesView::_countText(c.total, c.own), c.text) << c.total << "/" << c.own;
}

TEST(CatalogueRules, PricesStatesAndColumns) {
    const QString rs = QStringLiteral("Rs");
    const Json tablets{
        {"name", "Panadol"},     {"unit", "Tablet"}, {"pack_size", 100}, {"pack_unit", "Box"}, {"strip_size", 10},
        {"strip_unit", "Strip"}, {"price", 1.2},     {"price_max", 1.2}, {"stock", 250},       {"cost", 1}};
    // Each level price is the unit price times that level's size: 1.2 × 100 gives Rs 120 a Box,
    // 1.2 × 10 gives Rs 12 a Strip, with the pack first.
    EXPECT_EQ(MedicinesView::levelPrices(tablets, rs), "Rs 120 a Box · Rs 12 a Strip");
    // With true as the last argument the row has seven cells, as many as columns(true); cell 4
    // holds the price with the level prices on its second line.
    const QList<WebCell> cells = MedicinesView::_row(tablets, 1, rs, true);
    ASSERT_EQ(cells.size(), 7);
    EXPECT_TRUE(cells[4].text.endsWith("\nRs 120 a Box · Rs 12 a Strip")) << cells[4].text.toStdString();
    // With false two cells fall away, matching columns(false), so the cells stay under their
    // headers in both layouts.
    EXPECT_EQ(MedicinesView::_row(tablets, 1, rs, false).size(), 5);
    EXPECT_EQ(MedicinesView::columns(false).size(), 5);
    EXPECT_EQ(MedicinesView::columns(true).size(), 7);

    // A price of zero at both ends shows a dash, not Rs 0.
    EXPECT_EQ(medicinePriceText(Json{{"name", "Free"}, {"price", 0}, {"price_max", 0}}, rs), "-");

    // The product cell lists its labels after the name.
    struct Case {
        Json row;
        QStringList labels;  // the wide labels in order
        QString narrowPill;  // the first narrow pill
        QString cost;        // the cost cell
    };
    const Json shared{{"name", "Disprin"}, {"catalog", true}, {"stock", 0}, {"price", 40}, {"cost", 30}};
    const Json off{{"name", "Old syrup"}, {"active", false}, {"stock", 0}, {"price", 40}, {"cost", 30}};
    const Json out{{"name", "Brufen"}, {"active", true}, {"stock", 0}, {"price", 40}, {"cost", 30}};
    const Json low{{"name", "Tea"}, {"stock", 3}, {"is_low", true}, {"price", 40}, {"cost", 30}};
    const Json made{{"name", "Cake"}, {"item_kind", "made"}, {"stock", 0}, {"price", 40}, {"cost", 30}};
    // A shared product shows "-" in the cost cell and counts its stock as "0 in stock", while a
    // turned-off product and one that is out of stock both show the pill "Out"; a made product
    // shows its kind in place of a stock figure.
    for (const Case& c : {Case{shared, {"Shared list"}, "0 in stock", "-"}, Case{off, {"Turned off"}, "Out", "Rs 30"},
                          Case{out, {"Out of stock"}, "Out", "Rs 30"}, Case{low, {"Low stock"}, "3 Unit", "Rs 30"},
                          Case{made, {"Made to order"}, "Made to order", "Rs 30"}}) {
        // In the seven-cell row, cell 1 is the product cell and cell 5 the cost cell.
        const QList<WebCell> r = MedicinesView::_row(c.row, 1, rs, true);
        QString expected = asStr(c.row["name"]);
        for (const QString& l : c.labels) expected += " [" + l + "]";
        EXPECT_EQ(r[1].text, expected);
        EXPECT_EQ(r[5].text, c.cost) << expected.toStdString();
        EXPECT_EQ(_MedicineTile::pills(c.row).value(0).text, c.narrowPill) << expected.toStdString();
    }
}

TEST_F(CatalogueTest, TheWideTableShowsCostColumnsOnlyToThoseWhoMaySeeCosts) {
    // Panadol gets 10 units in stock and Zinc none, so the "out" chip must leave Zinc alone.
    const QString uid = product(Json{{"name", "Panadol"}, {"price", 12}, {"cost", 8}});
    batch(uid, 10);
    product(Json{{"name", "Zinc"}, {"price", 5}});
    // The same store under two users: the owner sees seven columns and kNoCosts sees five.
    for (const auto& [user, columns] : {std::pair{kOwner, 7}, std::pair{kNoCosts, 5}}) {
        signIn(user);
        // 1280 wide gives the wide table layout; the narrow tests below use 600.
        KitWindow window(1280, 800);
        auto* view = new MedicinesView(QString(), QStringLiteral("addMedicine"));
        window.add(view);
        ASSERT_TRUE(loaded(view->wideView()));
        EXPECT_TRUE(view->wideView()->isVisible());
        EXPECT_EQ(view->table()->columns().size(), columns);
        EXPECT_EQ(names(view->wideData()), (QStringList{"Panadol", "Zinc"}));
        EXPECT_EQ(view->wideCount()->shownText(), "2 products");
        // The key is a prefix and three bar-separated fields, all empty with no filter or
        // category; pressing the chip fills the third field with "out".
        EXPECT_EQ(view->listKey(true), "medsw|||");
        // The filter chip "Out of stock" lists only the product without stock.
        view->wideChips()->chip(QStringLiteral("out"))->click();
        EXPECT_EQ(view->listKey(true), "medsw||out|");
        // The list is fetched again after the filter changes, so the wait needs loading to end as
        // well as the names to match.
        ASSERT_TRUE(
            waitUntil([&] { return !view->wideView()->loading() && names(view->wideData()) == QStringList{"Zinc"}; }));
    }
}

TEST_F(CatalogueTest, TheNarrowListCountsAndItsEmptyStatesFollowWhatIsSet) {
    signIn(kOwner);
    KitWindow window(600, 900);
    auto* view = new MedicinesView(QString(), QStringLiteral("addMedicine"));
    window.add(view);
    ASSERT_TRUE(loaded(view->list()->view()));
    // On an empty store, with the add right, the title reads "No products yet", the message under
    // it shows and so does the floating add button.
    EXPECT_EQ(view->list()->emptyState()->titleLabel()->shownText(), "No products yet");
    EXPECT_TRUE(view->list()->emptyState()->messageLabel()->isVisibleTo(view));
    EXPECT_TRUE(view->floatingAdd()->isVisible());

    // The alerts panel's "low" page: nothing found, and never an offer to add.
    auto* low = new MedicinesView(QStringLiteral("low"), QStringLiteral("alertMedslow"));
    window.add(low);
    ASSERT_TRUE(loaded(low->list()->view()));
    EXPECT_EQ(low->list()->emptyState()->titleLabel()->shownText(), "Nothing found");
    EXPECT_FALSE(low->list()->emptyState()->messageLabel()->isVisibleTo(low));
    EXPECT_EQ(low->floatingAdd()->objectName(), "alertMedslow");
}

TEST_F(CatalogueTest, CategoriesFilterTheList) {
    signIn(kOwner);
    const QString kitchen = asStr(post("/categories", Json{{"name", "Kitchen"}})["uid"]);
    product(Json{{"name", "Salt"}, {"price", 5}, {"category_uid", toStd(kitchen)}});
    product(Json{{"name", "Panadol"}, {"price", 5}});
    KitWindow window(600, 900);
    auto* view = new MedicinesView;
    window.add(view);
    // The category box becomes visible once the categories have loaded; it holds "All categories"
    // plus one entry per category, two here.
    ASSERT_TRUE(waitUntil([&] { return view->categoryBox()->isVisible(); }));
    ASSERT_EQ(view->categoryBox()->count(), 2);
    EXPECT_EQ(view->categoryBox()->itemText(0), "All categories");
    // Both setting the index and emitting activated are needed, as in a user's pick; the key then
    // carries the Kitchen uid in its last field.
    view->categoryBox()->setCurrentIndex(1);
    Q_EMIT view->categoryBox()->activated(1);
    EXPECT_EQ(view->listKey(false), "meds|||" + kitchen);
    ASSERT_TRUE(waitUntil(
        [&] { return !view->list()->view()->loading() && names(view->list()->data()) == QStringList{"Salt"}; }));
}

TEST_F(CatalogueTest, EnterLooksUpOnlyBarcodeLikeTexts) {
    signIn(kOwner);
    product(Json{{"name", "Pepsi"}, {"price", 50}, {"sku", "4001"}});
    KitWindow window(600, 900);
    auto* view = new MedicinesView;
    window.add(view);
    QLineEdit* edit = view->search()->lineEdit();
    // Text with letters or a space is not treated as a barcode: Enter only sets the search query
    // to the trimmed text and plays no sound.
    for (const char* text : {"pep", "40 01"}) {
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        EXPECT_EQ(view->query(), QString::fromLatin1(text).trimmed());
        EXPECT_EQ(platform.sounds->played.size(), 0) << text;
    }
    // A text of digits only is looked up; the product with sku 4001 is found, so the ok beep plays
    // once and the bad beep never does.
    edit->clear();
    QTest::keyClicks(edit, "4001");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sounds(Beep::kOk) == 1; }));
    EXPECT_EQ(sounds(Beep::kBad), 0);
}

TEST_F(CatalogueTest, AScannedCodeFindsTheProductThatCarriesItOrItsTwin) {
    signIn(kOwner);
    // Five products whose names hold the code come first by name; the one that carries it last.
    for (const char* name : {"A 0123456789012", "B 0123456789012", "C 0123456789012", "D 0123456789012",
                             "E 0123456789012", "F 123456789012"})
        product(Json{{"name", name}, {"price", 1}});
    // The carrier holds the code only as its pack barcode and its name sorts after all six decoys,
    // so a lookup that read only the first name matches would miss it.
    product(Json{{"name", "Zz Panadol"},
                 {"unit", "Tablet"},
                 {"pack_size", 10},
                 {"pack_unit", "Box"},
                 {"price", 2},
                 {"pack_barcode", "0123456789012"}});
    sharedProduct("Disprin", "777000111");
    KitWindow window(600, 900);
    auto* view = new MedicinesView;
    window.add(view);

    // The 12-digit form of the 13-digit pack barcode: the product is found, the list shows it.
    const ScanResult twin = runTask(MedicinesView::_lookup(QStringLiteral("123456789012")));
    EXPECT_TRUE(twin.ok);
    EXPECT_EQ(twin.message, "Zz Panadol");
    EXPECT_TRUE(runTask(MedicinesView::_lookup(QStringLiteral("0123456789012"))).ok);
    // After a scan, the query and the search box hold the stored 13-digit form, not the 12 digits
    // that were scanned.
    runTask(view->_keyScan(QStringLiteral("123456789012")));
    EXPECT_EQ(sounds(Beep::kOk), 1);
    EXPECT_EQ(view->query(), "0123456789012");
    EXPECT_EQ(view->search()->text(), "0123456789012");
    ASSERT_TRUE(waitUntil([&] { return !view->list()->view()->loading() && !view->list()->data().rows().empty(); }));
    EXPECT_TRUE(names(view->list()->data()).contains("Zz Panadol"));

    // A code only a shared product carries: the bad sound, while the list shows that product.
    runTask(view->_keyScan(QStringLiteral("777000111")));
    EXPECT_EQ(sounds(Beep::kBad), 1);
    EXPECT_EQ(view->query(), "777000111");
    ASSERT_TRUE(waitUntil(
        [&] { return !view->list()->view()->loading() && names(view->list()->data()) == QStringList{"Disprin"}; }));

    // Nothing carries it: an unknown code.
    const ScanResult none = runTask(MedicinesView::_lookup(QStringLiteral("999999")));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "No product with barcode 999999");
}

TEST_F(CatalogueTest, AScannedCodeIsFoundHoweverManyNamesHoldIt) {
    signIn(kOwner);
    // More names hold the code than any paging through the name search would read.
    for (int i = 0; i < 205; ++i)
        product(Json{{"name", "Item 8901234567893 " + std::to_string(1000 + i)}, {"price", 1}});
    // The carrier holds the code as its sku and its name sorts after every decoy's.
    product(Json{{"name", "Zz Rooh Afza"}, {"price", 2}, {"sku", "8901234567893"}});
    const ScanResult found = runTask(MedicinesView::_lookup(QStringLiteral("8901234567893")));
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.message, "Zz Rooh Afza");
    // An inactive product carrying it is not offered.
    product(Json{{"name", "Old Syrup"}, {"price", 2}, {"sku", "4006381333931"}, {"active", false}});
    EXPECT_FALSE(runTask(MedicinesView::_lookup(QStringLiteral("4006381333931"))).ok);
}

TEST_F(CatalogueTest, ThePageShowsWhatEachUserMayUse) {
    signIn(kOwner);
    {
        KitWindow window(1280, 800);
        auto* page = new StockScreen;
        window.add(page);
        // At 1280 wide the heading carries these five actions, and both the narrow bar and the tab
        // bar stay hidden.
        ASSERT_TRUE(page->head()->isVisible());
        QStringList labels;
        for (WebButton* b : page->headButtons()) labels << b->label();
        EXPECT_EQ(labels, (QStringList{"Batches and expiry", "Categories", "Add stock", "Bulk add", "Add product"}));
        EXPECT_FALSE(page->bar()->isVisible());
        EXPECT_FALSE(page->tabs()->bar()->isVisible());
        // Shrinking to 600 wide switches to the narrow layout; pump lets the resize and relayout
        // run before the checks.
        window.window->resize(600, 900);
        pump(20);
        EXPECT_TRUE(page->bar()->isVisible());
        EXPECT_EQ(page->tabs()->labels(), (QStringList{"Products", "Batches and expiry"}));
        EXPECT_TRUE(page->tabs()->bar()->isVisible());
        // In the narrow bar the bulk and categories buttons carry their names as tool tips.
        EXPECT_EQ(page->barBulk()->toolTip(), "Bulk add");
        EXPECT_EQ(page->barCategories()->toolTip(), "Categories");
    }
    // "inventory" without "medicines": only the batches, under their own title.
    signIn(R"({"role":"cashier","name":"Sana","perms":["inventory"]})");
    KitWindow window(1280, 800);
    auto* page = new StockScreen;
    window.add(page);
    // Without the products right the page builds no products view, only the batches; so there are
    // no tabs and no bulk button.
    EXPECT_EQ(page->medicines(), nullptr);
    ASSERT_NE(page->batches(), nullptr);
    EXPECT_EQ(page->bar()->titleText()->shownText(), "Batches and expiry");
    EXPECT_FALSE(page->tabs()->bar()->isVisible());
    EXPECT_EQ(page->barBulk(), nullptr);
}

TEST_F(CatalogueTest, TheBatchesListTotalsByRightAndFilter) {
    signIn(kOwner, {{"expiry_alert_days", "30"}});
    // Syrup has 1250 units at cost 5 and expires in 20 days, inside the 30-day alert; Drops has 2
    // units at cost 5 and expired 3 days ago.
    batch(product(Json{{"name", "Syrup"}, {"price", 10}}), 1250, Fmt::ymd(Clock::today().addDays(20)));
    batch(product(Json{{"name", "Drops"}, {"price", 10}}), 2, Fmt::ymd(Clock::today().addDays(-3)));
    {
        KitWindow window(600, 900);
        auto* view = new BatchesView(QString(), true);
        window.add(view);
        // The chip's day count comes from the expiry_alert_days setting given at sign-in.
        EXPECT_EQ(view->chips()->chip(QStringLiteral("expiring"))->text(), "Expiring in 30 days");
        ASSERT_TRUE(loaded(view->list()->view()));
        // At cost the total is 1250 × 5 + 2 × 5 = 6,260, shown in teal while no expired filter is
        // set.
        EXPECT_EQ(view->totalBar()->labelText()->shownText(), "2 batches");
        EXPECT_EQ(view->totalBar()->valueText()->shownText(), "Rs 6,260 at cost");
        EXPECT_EQ(view->totalBar()->valueText()->currentColor(), AppColors::teal800());
        // Expired: one batch on the red bar; a search that finds none reads "No expired stock".
        view->chips()->chip(QStringLiteral("expired"))->click();
        EXPECT_EQ(view->listKey(), "batches|expired|");
        ASSERT_TRUE(waitUntil([&] { return !view->list()->view()->loading() && view->list()->data().total == 1; }));
        // Only Drops is expired, so the bar counts one batch and its value turns red.
        EXPECT_EQ(view->totalBar()->labelText()->shownText(), "1 batch");
        EXPECT_EQ(view->totalBar()->valueText()->currentColor(), AppColors::redInk());
        // Once a search empties the expired list, the empty state names that filter and the total
        // bar is hidden.
        QTest::keyClicks(view->search()->lineEdit(), "zzz");
        QTest::keyClick(view->search()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !view->list()->view()->loading() && view->list()->data().rows().empty(); }));
        EXPECT_EQ(view->list()->emptyState()->titleLabel()->shownText(), "No expired stock");
        EXPECT_FALSE(view->totalBar()->isVisibleTo(view));
    }
    // Without costs the total is in units, never money.
    signIn(kNoCosts);
    KitWindow window(600, 900);
    // Opened straight on the expiring filter, only Syrup is listed, since Drops has already
    // expired, so the total is its 1250 units, with no chips shown.
    auto* view = new BatchesView(QStringLiteral("expiring"), false);
    window.add(view);
    ASSERT_TRUE(loaded(view->list()->view()));
    EXPECT_FALSE(view->chips()->isVisible());
    EXPECT_EQ(view->totalBar()->valueText()->shownText(), "1250 units");
}

TEST_F(CatalogueTest, TheBatchesListAsksNothingWithoutTheInventoryRight) {
    signIn(R"({"role":"cashier","name":"Sana","perms":["medicines"]})");
    KitWindow window(600, 900);
    auto* view = new BatchesView(QString(), true);
    window.add(view);
    // settle gives any start-up fetch time to run; the view shows its no-access state in place of
    // the list.
    settle();
    EXPECT_TRUE(view->noAccess()->isVisible());
    EXPECT_EQ(view->noAccess()->state()->titleLabel()->shownText(), "No access");
    EXPECT_EQ(view->noAccess()->state()->messageLabel()->shownText(), "Ask the owner for Inventory access.");
    // A request would have been refused by the router: the list never saw an error.
    EXPECT_FALSE(view->list()->view()->error().has_value());
}

TEST_F(CatalogueTest, Gallery) {
    signIn(kOwner, {{"biz_kind", "pharmacy"}});
    const QString kitchen = asStr(post("/categories", Json{{"name", "Tablets"}})["uid"]);
    const QString panadol = product(Json{{"name", "Panadol"},
                                         {"generic", "Paracetamol 500mg"},
                                         {"unit", "Tablet"},
                                         {"pack_size", 100},
                                         {"pack_unit", "Box"},
                                         {"strip_size", 10},
                                         {"strip_unit", "Strip"},
                                         {"price", 1.2},
                                         {"cost", 0.9},
                                         {"category_uid", toStd(kitchen)}});
    batch(panadol, 250, Fmt::ymd(Clock::today().addDays(20)));
    const QString brufen =
        product(Json{{"name", "Brufen syrup"}, {"price", 180}, {"cost", 140}, {"reorder_level", 10}});
    batch(brufen, 3, Fmt::ymd(Clock::today().addDays(-5)));
    product(Json{{"name", "Surbex Z"}, {"price", 450}, {"cost", 390}});
    sharedProduct("Disprin", "777000111");
    // The page sits on the product form fixture's stack at 1280×800; pump lets it lay out before
    // the first picture.
    product_form::ProductFormWindow w({1280, 800});
    auto* page = new StockScreen;
    w.stack->push(page);
    pump(20);
    // Each look waits until the shown view has rows before its picture; in Urdu every text on the
    // page must be translated.
    renderGallery(w.window, QStringLiteral("products"), kGallerySizes, [&](const GalleryLook& look) {
        MedicinesView* v = page->medicines();
        waitUntil([&] { return !v->shownView()->loading() && !v->shownData().rows().empty(); });
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
        }
    });
    // The narrow batches tab.
    page->tabs()->setCurrent(1);
    renderGallery(w.window, QStringLiteral("products-batches"), {kGallerySizes[1]}, [&](const GalleryLook& look) {
        waitUntil([&] { return !page->batches()->list()->view()->loading(); });
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(page->batches()));
        }
    });
}

}  // namespace
}  // namespace kasro::test
