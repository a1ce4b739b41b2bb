// The product page offscreen over the real store: what its card shows for each kind of product and
// each right, its actions, its batches and history; pictures in build/gallery/product-detail-*.png.
#include "screens/common/batch_actions.h"
#include "screens/products/medicine_detail_screen.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/products/product_detail_fixture.h"
#include "screens/products/record_usage.h"
#include "screens/purchases/purchase_form_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/flow_row.h"
#include "widgets/form.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/row_list.h"

namespace kasro::test {
namespace {

using namespace product_detail;
using product_form::press;
using product_form::typeOver;

class MedicineDetailTest : public DetailTest {
protected:
    // Loaded means the async view shows its content and the main card exists.
    static bool loaded(MedicineDetailScreen* page) {
        return waitUntil(
            [&] { return page->view()->showing() == AsyncViewBase::Showing::Content && page->mainCard(); });
    }
    static QStringList pillTexts(MedicineDetailScreen* page) {
        QStringList out;
        for (Pill* p : page->pills()) out << p->shownText();
        return out;
    }
    static QStringList labels(MedicineDetailScreen* page) {
        QStringList out;
        for (InfoRow* r : page->infoRows()) out << r->labelText()->shownText();
        return out;
    }
    static QString value(MedicineDetailScreen* page, const QString& label) {
        InfoRow* r = page->infoRow(label);
        return r ? r->valueText()->shownText() : QStringLiteral("<none>");
    }
    void sharedProduct(const QString& uid, const QString& name) {
        // Inserts the shared row with bound values: a fixed generic name, sku 8961, price 350, no
        // category, active.
        sql(QStringLiteral("INSERT INTO catalog_medicines(uid, name, generic, category_uid, sku, unit, price, active) "
                           "VALUES (?, ?, 'Black tea', NULL, '8961', 'Pack', 350, 1)"),
            Json::array({uid, name}));
    }
};

TEST_F(MedicineDetailTest, APackedProductShowsItsLevelsPricesStockAndBarcodes) {
    signIn(kOwner);
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Pain relief"}}));
    // The opening stock is 250 tablets at cost 1.2, giving one batch and one history entry.
    const QString uid = product(Json{{"name", "Panadol"},
                                     {"generic", "Paracetamol"},
                                     {"unit", "Tablet"},
                                     {"pack_unit", "Box"},
                                     {"pack_size", 100},
                                     {"strip_size", 10},
                                     {"buy_unit", "pack"},
                                     {"sell_unit", "strip"},
                                     {"price", 1.5},
                                     {"cost", 1.2},
                                     {"reorder_level", 20},
                                     {"sku", "111"},
                                     {"pack_barcode", "333"},
                                     {"name_ur", "پیناڈول"},
                                     {"opening", Json{{"qty", 250}, {"cost", 1.2}, {"expiry", "2025-01-01"}}}});
    DetailWindow w;
    auto* page = w.open(new MedicineDetailScreen(uid));
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->nameText()->shownText(), "Panadol");
    EXPECT_TRUE(pillTexts(page).isEmpty());
    // The rows appear in this order for a product with box and strip levels, a reorder level and
    // an Urdu name.
    EXPECT_EQ(labels(page), (QStringList{"Packing", "Bought in", "Sold in", "Price per Box", "Price per Strip",
                                         "Price per Tablet", "Cost per Box", "In stock", "In Tablet", "Stock value",
                                         "Reorder at", "Sold in last 30 days", "Category", "Name in Urdu"}));
    EXPECT_EQ(value(page, "Bought in"), "Box");
    EXPECT_EQ(value(page, "Sold in"), "Strip");
    // Prices scale the unit price by the level's size: 1.5 × 100 = Rs 150 a Box and 1.5 × 10 = Rs
    // 15 a Strip; the cost scales the same way, 1.2 × 100 = Rs 120.
    EXPECT_EQ(value(page, "Price per Box"), "Rs 150");
    EXPECT_EQ(value(page, "Price per Strip"), "Rs 15");
    EXPECT_EQ(value(page, "Cost per Box"), "Rs 120");
    // 250 tablets split into whole levels: 2 boxes of 100 make 200, and the 50 left make 5 strips
    // of 10.
    EXPECT_EQ(value(page, "In stock"), "2 Box + 5 Strip");
    EXPECT_EQ(value(page, "In Tablet"), "250");
    EXPECT_EQ(value(page, "Reorder at"), "20 Tablet");
    // The category posted above is not set on this product, so the row reads None.
    EXPECT_EQ(value(page, "Category"), "None");
    ASSERT_TRUE(page->barcodes());
    ASSERT_EQ(page->barcodes()->items().size(), 2);
    // The first barcode is drawn 250 wide; the second is captioned with the level it belongs to,
    // one Box.
    EXPECT_EQ(page->barcodes()->items()[0]->width(), 250);
    EXPECT_EQ(page->barcodes()->items()[1]->findChild<KitText*>()->shownText(), "Barcode of 1 Box");
    EXPECT_EQ(page->batchesHeader()->titleLabel()->shownText(), "Batches (1)");
    ASSERT_TRUE(page->batches());
    EXPECT_EQ(page->batches()->count(), 1);
    EXPECT_EQ(BatchTile::title(page->batchRow(0), false), "Batch " + asStr(page->batchRow(0)["batch_no"]));
    EXPECT_EQ(asStr(page->batchRow(0)["pack_unit"]), "Box");
    ASSERT_TRUE(page->history());
    // The history is loaded apart from the card, so the check waits for its single row, the
    // opening receipt.
    EXPECT_TRUE(waitUntil([&] { return !page->history()->loading() && page->history()->rows().size() == 1; }));

    // A batch opens its sheet, without the way to the product it is already on.
    RowList* rows = page->batches()->list();
    // A click at row 0's centre opens the batch sheet over the page.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    _BatchSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.sheet<_BatchSheet>()) != nullptr; }));
    EXPECT_FALSE(sheet->openButton());
    EXPECT_EQ(sheet->valueOf("In Tablet")->shownText(), "250");
}

TEST_F(MedicineDetailTest, ThePriceSpreadAndTheStockLevelDecideWhatTheRowsSay) {
    signIn(kOwner);
    struct Case {
        double otherPrice;  // a second batch's price beside 10
        double stock;       // of the first batch; reorder level 5
        bool newPriceRow;
        QColor (*stockColor)();
    };
    const Case cases[] = {
        {10.004, 5, false, &AppColors::amberInk},
        {10.01, 6, true, &AppColors::teal800},
        {10, 0, false, &AppColors::redInk},
    };
    for (const Case& c : cases) {
        const QString uid =
            product(Json{{"name", "Soap " + std::to_string(c.stock)}, {"price", 10}, {"reorder_level", 5}});
        // With stock, stock − 1 units are added at price 10 and one unit at otherPrice, so the
        // stock is spread over two prices; with no stock no batch is added.
        if (c.stock > 0) addBatch(uid, c.stock - 1, 10);
        if (c.stock > 0) addBatch(uid, 1, c.otherPrice);
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(uid));
        ASSERT_TRUE(loaded(page));
        // A gap of 0.004 still counts as one price, while 0.01 shows the "Price for new stock"
        // row.
        EXPECT_EQ(page->infoRow("Price for new stock") != nullptr, c.newPriceRow) << c.otherPrice;
        ASSERT_TRUE(page->infoRow("In stock"));
        // With the reorder level at 5, a stock of 5 is amber, 6 is teal and 0 is red.
        EXPECT_EQ(MedicineDetailScreen::_stockColor(page->product()), c.stockColor()) << c.stock;
    }
}

TEST_F(MedicineDetailTest, EachKindOfProductShowsItsOwnPillsRowsAndActions) {
    signIn(kOwner);
    sharedProduct("s1", "Tapal Danedar");
    const QString made = product(Json{{"name", "Lassi"}, {"item_kind", "made"}, {"price", 120}, {"cost", 60}});
    const QString raw = product(Json{{"name", "Milk"}, {"item_kind", "raw"}, {"unit", "Litre"}, {"price", 10}});
    const QString rawStocked =
        product(Json{{"name", "Sugar"}, {"item_kind", "raw"}, {"price", 10}, {"opening", Json{{"qty", 4}}}});
    const QString off = product(Json{{"name", "Old soap"}, {"price", 10}, {"active", false}});
    struct Case {
        QString uid;
        QStringList pills;
        // Each flag says whether that widget exists (usageOn whether the usage button is enabled);
        // stockLabel is the stock button's text and noStock the no-stock text, empty when absent.
        bool note, usage, usageOn, stock, adopt, editRow, turnOn, batches, inStock;
        QString stockLabel;
        QString noStock;
    };
    // A shared product has its note, an adopt button, the "Buy stock" button and batches but no
    // edit row; a made product has no stock or batches at all; a raw one has a usage button that
    // is enabled only when it has stock; an off product gets a turn-on button.
    const Case cases[] = {
        {"s1",
         {"Shared list"},
         true,
         false,
         false,
         true,
         true,
         false,
         false,
         true,
         true,
         "Buy stock",
         "No stock yet. Tap Buy stock to receive this product."},
        {made, {"Made to order"}, false, false, false, false, false, true, false, false, false, "", ""},
        {raw,
         {"Raw material"},
         false,
         true,
         false,
         true,
         false,
         true,
         false,
         true,
         true,
         "Add stock",
         "No stock yet. Tap Add stock to receive this product."},
        {rawStocked, {"Raw material"}, false, true, true, true, false, true, false, true, true, "Add stock", ""},
        {off,
         {"Off"},
         false,
         false,
         false,
         false,
         false,
         true,
         true,
         true,
         true,
         "",
         "No stock yet. Tap Add stock to receive this product."},
    };
    for (const Case& c : cases) {
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(c.uid));
        ASSERT_TRUE(loaded(page)) << c.uid.toStdString();
        const std::string label = page->nameText()->shownText().toStdString();
        EXPECT_EQ(pillTexts(page), c.pills) << label;
        EXPECT_EQ(page->sharedNote() != nullptr, c.note) << label;
        EXPECT_EQ(page->usageButton() != nullptr, c.usage) << label;
        if (page->usageButton()) EXPECT_EQ(page->usageButton()->isEnabled(), c.usageOn) << label;
        EXPECT_EQ(page->stockButton() != nullptr, c.stock) << label;
        if (page->stockButton()) EXPECT_EQ(page->stockButton()->shownLabel(), c.stockLabel) << label;
        EXPECT_EQ(page->adoptButton() != nullptr, c.adopt) << label;
        EXPECT_EQ(page->editRow() != nullptr, c.editRow) << label;
        EXPECT_EQ(page->turnOnButton() != nullptr, c.turnOn) << label;
        EXPECT_EQ(page->batchesSection() != nullptr, c.batches) << label;
        EXPECT_EQ(page->infoRow("In stock") != nullptr, c.inStock) << label;
        // Only the made product shows the "Cost to make" row.
        EXPECT_EQ(page->infoRow("Cost to make") != nullptr, c.uid == made) << label;
        EXPECT_EQ(page->noStockText() ? page->noStockText()->shownText() : QString(), c.noStock) << label;
    }
}

TEST_F(MedicineDetailTest, ActionsAskTheStoreAndThePageFollows) {
    signIn(kOwner);
    sharedProduct("s1", "Tapal Danedar");
    DetailWindow w;
    auto* page = w.open(new MedicineDetailScreen("s1"));
    ASSERT_TRUE(loaded(page));
    // Adopting makes the shared product the shop's own: the toast names it, the edit row appears
    // and the shared note goes.
    press(page->adoptButton());
    EXPECT_TRUE(waitUntil([&] { return w.toast() == "Tapal Danedar added to your products."; }));
    EXPECT_TRUE(waitUntil([&] { return page->editRow() && page->editButton(); }));
    EXPECT_FALSE(page->sharedNote());

    // Turn on: the whole body goes back with active set; the pill goes.
    const QString off =
        product(Json{{"name", "Old soap"}, {"price", 10}, {"cost", 7}, {"sku", "42"}, {"active", false}});
    DetailWindow t;
    page = t.open(new MedicineDetailScreen(off));
    ASSERT_TRUE(loaded(page));
    // The turn-on press is checked below to keep sku and cost; _bodyFrom builds the body from
    // every editable field in this order plus active.
    const Json body = MedicineDetailScreen::_bodyFrom(page->product());
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys.join(','),
              "name,generic,category_uid,sku,unit,pack_unit,pack_size,strip_unit,strip_size,buy_unit,"
              "sell_unit,strip_barcode,pack_barcode,reorder_level,price,cost,active");
    press(page->turnOnButton());
    EXPECT_TRUE(waitUntil([&] { return t.toast() == "Product turned on."; }));
    EXPECT_TRUE(waitUntil([&] { return page->mainCard() && pillTexts(page).isEmpty(); }));
    EXPECT_TRUE(asBool(stored(off)["active"]));
    EXPECT_EQ(asStr(stored(off)["sku"]), "42");
    EXPECT_DOUBLE_EQ(asDouble(stored(off)["cost"]), 7);

    // Edit and add stock open their pages over this one (the reloaded page shows its new buttons first).
    ASSERT_TRUE(waitUntil([&] { return page->editButton() && page->editButton()->isVisible(); }));
    press(page->editButton());
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<MedicineFormScreen*>(t.stack->top()); }));
    // The form is popped first, so the stock button is pressed on this page again.
    t.stack->pop();
    pump(5);
    press(page->stockButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PurchaseFormScreen*>(t.stack->top()); }));
    // The purchase form opens already set to this product's uid.
    EXPECT_EQ(qobject_cast<PurchaseFormScreen*>(t.stack->top())->medicineUid(), off);

    // Recording usage reloads the page with the lower stock.
    const QString raw =
        product(Json{{"name", "Sugar"}, {"item_kind", "raw"}, {"price", 10}, {"opening", Json{{"qty", 4}}}});
    DetailWindow u;
    page = u.open(new MedicineDetailScreen(raw));
    ASSERT_TRUE(loaded(page));
    press(page->usageButton());
    _RecordUsageDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = u.sheet<_RecordUsageDialog>()) != nullptr; }));
    // "All" fills in the whole stock of 4; saving reloads the page with 0 in stock and the usage
    // button disabled.
    press(dialog->allButton());
    press(dialog->saveButton());
    EXPECT_TRUE(waitUntil([&] { return page->usageButton() && !page->usageButton()->isEnabled(); }));
    EXPECT_EQ(value(page, "In stock"), "0 Unit");
}

TEST_F(MedicineDetailTest, DeletingRemovesOrTurnsOffAndClosesWithTrue) {
    signIn(kOwner);
    struct Case {
        bool history;
        const char* toast;
    };
    for (const Case& c :
         {Case{false, "Product deleted."}, Case{true, "It has stock or history, so it was turned off instead."}}) {
        Json body{{"name", c.history ? "Kept" : "Gone"}, {"price", 10}};
        // Opening stock gives the product history, so deleting turns it off instead.
        if (c.history) body["opening"] = Json{{"qty", 3}};
        const QString uid = product(body);
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(uid));
        ASSERT_TRUE(loaded(page));
        press(page->deleteButton());
        KitButton* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The confirm button is the visible one labelled Delete that is not the page's own
            // delete button.
            for (KitButton* b : w.window->findChildren<KitButton*>())
                if (b->shownLabel() == "Delete" && b != page->deleteButton() && b->isVisible()) confirm = b;
            return confirm != nullptr;
        }));
        press(confirm);
        // The page closes with true in both cases, whether the product was deleted or only turned
        // off.
        ASSERT_TRUE(waitUntil([&] { return w.result->has_value(); })) << c.toast;
        EXPECT_EQ(w.toast(), c.toast);
        EXPECT_TRUE(w.result->value().toBool());
    }
}

TEST_F(MedicineDetailTest, RightsDecideTheButtonsAndTheHistory) {
    // The owner creates the product once; each case then signs in as a cashier with different
    // rights.
    const QString uid = [&] {
        signIn(kOwner);
        return product(Json{{"name", "Tea"}, {"price", 10}, {"opening", Json{{"qty", 3}}}});
    }();
    struct Case {
        const char* user;
        bool edit, remove, history;
    };
    const Case cases[] = {
        {R"({"role":"cashier","perms":["medicines","medicines.delete"]})", false, true, false},
        {R"({"role":"cashier","perms":["medicines","medicines.edit","inventory"]})", true, false, true},
        {R"({"role":"cashier","perms":["medicines","medicines.add"]})", false, false, false},
    };
    for (const Case& c : cases) {
        signIn(c.user);
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(uid));
        ASSERT_TRUE(loaded(page)) << c.user;
        EXPECT_EQ(page->editButton() != nullptr, c.edit) << c.user;
        EXPECT_EQ(page->deleteButton() != nullptr, c.remove) << c.user;
        EXPECT_EQ(page->editRow() != nullptr, c.edit || c.remove) << c.user;
        // With the delete right alone the edit row holds just one button.
        if (page->editRow() && c.remove && !c.edit) EXPECT_EQ(page->editRow()->findChildren<KitButton*>().size(), 1);
        EXPECT_EQ(page->historySection() != nullptr, c.history) << c.user;
        // No cashier here sees "Stock value", though the owner did in the first test.
        EXPECT_FALSE(page->infoRow("Stock value")) << c.user;
    }
}

TEST_F(MedicineDetailTest, BatchRowsAreLaidOutAgainForANewLanguageOrWidth) {
    signIn(kOwner);
    const QString uid = product(Json{{"name", "Panadol"},
                                     {"unit", "Tablet"},
                                     {"pack_size", 100},
                                     {"strip_size", 10},
                                     {"price", 1.5},
                                     {"opening", Json{{"qty", 250}, {"cost", 1.2}, {"expiry", "2024-06-20"}}}});
    addBatch(uid, 120, 1.6, "2025-03-01");
    const auto heights = [](MedicineDetailScreen* page) {
        QList<int> out;
        // The height of each batch row in list order.
        for (int i = 0; i < page->batches()->count(); ++i) out << page->batches()->list()->rowRect(i).height();
        return out;
    };
    // The heights a page opened afresh in the same language and width gives its rows.
    const auto freshHeights = [&](QSize size) {
        DetailWindow w(size);
        auto* page = w.open(new MedicineDetailScreen(uid));
        EXPECT_TRUE(loaded(page));
        pump(10);
        return heights(page);
    };
    struct Case {
        const char* lang;
        QSize size;
        bool taller;  // the texts wrap where they did not
    };
    // In Urdu at full width the rows only have to match a fresh page; English at 430 wide must
    // also make the first row taller.
    const Case cases[] = {{"ur", {1280, 800}, false}, {"en", {430, 800}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(uid));
        ASSERT_TRUE(loaded(page));
        pump(10);
        const QList<int> before = heights(page);
        // The language and width change on the page that is already open, and relayout is then
        // asked for by hand.
        runTask(Lang::instance().set(QString::fromLatin1(c.lang)));
        w.window->resize(c.size);
        page->batches()->list()->relayout();
        pump(10);
        const QList<int> now = heights(page);
        // The relaid rows must have the heights a page opened afresh under the same language and
        // size gives.
        EXPECT_EQ(now, freshHeights(c.size));
        if (c.taller) EXPECT_GT(now[0], before[0]);
        // Back to English before the next case, so its "before" heights are English ones.
        runTask(Lang::instance().set(QStringLiteral("en")));
    }
}

TEST_F(MedicineDetailTest, AnUnknownProductSaysSoWithTryAgain) {
    signIn(kOwner);
    DetailWindow w;
    // An unknown uid ends in the error view, not in content.
    auto* page = w.open(new MedicineDetailScreen("feedfeedfeedfeed"));
    ASSERT_TRUE(waitUntil([&] { return page->view()->showing() == AsyncViewBase::Showing::Error; }));
    EXPECT_EQ(page->view()->errorView()->messageLabel()->shownText(), "Product not found");
    EXPECT_EQ(page->view()->errorView()->retryButton()->shownLabel(), "Try again");
}

TEST_F(MedicineDetailTest, Gallery) {
    // An empty biz_kind keeps the pictures on the general wording.
    signIn(kOwner, {{QStringLiteral("biz_kind"), QString()}});
    sharedProduct("s1", "Tapal Danedar");
    runTask(ApiClient::instance().post("/categories", Json{{"name", "Pain relief"}}));
    const QString own = product(Json{{"name", "Panadol Extra"},
                                     {"generic", "Paracetamol 500mg"},
                                     {"unit", "Tablet"},
                                     {"pack_size", 100},
                                     {"strip_size", 10},
                                     {"sell_unit", "strip"},
                                     {"price", 1.5},
                                     {"cost", 1.2},
                                     {"reorder_level", 30},
                                     {"sku", "8964000012"},
                                     {"track_serial", true},
                                     {"opening", Json{{"qty", 240}, {"cost", 1.2}, {"expiry", "2024-06-20"}}}});
    addBatch(own, 120, 1.6, "2025-03-01");
    const QString made =
        product(Json{{"name", "Mango lassi"}, {"item_kind", "made"}, {"price", 180}, {"cost", 90}, {"is_addon", true}});
    const QString raw = product(Json{{"name", "Fresh milk"},
                                     {"item_kind", "raw"},
                                     {"unit", "Litre"},
                                     {"price", 220},
                                     {"opening", Json{{"qty", 12.5}}}});
    struct Shot {
        const char* name;
        QString uid;
    };
    // One picture set for each kind of page: own, shared, made and raw.
    const Shot shots[] = {{"product-detail-own", own},
                          {"product-detail-shared", "s1"},
                          {"product-detail-made", made},
                          {"product-detail-raw", raw}};
    for (const Shot& s : shots) {
        DetailWindow w;
        auto* page = w.open(new MedicineDetailScreen(s.uid));
        ASSERT_TRUE(loaded(page)) << s.name;
        renderGallery(w.window, s.name, kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << s.name;
        });
    }

    // The batch sheet and the three dialogs, each over its page.
    const Json batch = firstBatch(own);
    {
        DetailWindow w;
        // The batch sheet opens with a callback that does nothing.
        w.run(showBatchSheet(w.stack, batch, [] {}));
        renderGallery(w.window, "product-detail-batch-sheet", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(w.sheet<_BatchSheet>()));
        });
    }
    struct Dialog {
        const char* name;
        std::function<void(DetailWindow&)> open;
        std::function<QWidget*(DetailWindow&)> find;
    };
    // Each dialog opens over own's page; the usage dialog is for the stored raw product, with 20
    // typed into it before the pictures.
    const Dialog dialogs[] = {
        {"product-detail-count", [&](DetailWindow& w) { w.runBool(_count(w.stack, batch)); },
         [](DetailWindow& w) -> QWidget* { return w.sheet<_CountDialog>(); }},
        {"product-detail-write-off", [&](DetailWindow& w) { w.runBool(_writeOff(w.stack, batch)); },
         [](DetailWindow& w) -> QWidget* { return w.sheet<_WriteOffDialog>(); }},
        {"product-detail-usage",
         [&](DetailWindow& w) {
             w.runBool(showRecordUsage(w.stack, stored(raw)));
             typeOver(w.sheet<_RecordUsageDialog>()->qtyField()->lineEdit(), "20");
         },
         [](DetailWindow& w) -> QWidget* { return w.sheet<_RecordUsageDialog>(); }},
    };
    for (const Dialog& d : dialogs) {
        DetailWindow w;
        w.open(new MedicineDetailScreen(own));
        d.open(w);
        // A dialog that never opened fails here rather than giving an empty picture.
        ASSERT_TRUE(d.find(w)) << d.name;
        renderGallery(w.window, d.name, kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(d.find(w))) << d.name;
        });
    }
}

}  // namespace
}  // namespace kasro::test
