// After the sale: the save button, the held-bills button and the "Sale saved" page, whose number
// follows the service's numbering, against the real store through the local router.
#include "screens/selling/sale_done.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include "core/receipt/receipt.h"
#include "screens/selling/bill_extras.h"
#include "store_selling_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_marks.h"
#include "widgets/page_stack.h"
#include "widgets/receipt_actions.h"

namespace kasro {
namespace {

class AfterSaleTest : public test::StoreSellingTest {
protected:
    void TearDown() override {
        // The numbering flag is static, so it is reset here; otherwise a test that turns it on
        // would leak service numbering into every later test.
        SyncService::serviceNumbering = false;
        test::StoreSellingTest::TearDown();
    }
    // A sale of 400 for Ayesha with 250 paid now.
    Json partialSale() {
        const Json tea = stocked("Tea", 100, 20);
        // A fresh uid on each call makes every stored body a new sale rather than an overwrite of
        // an earlier one.
        Json body = Json::object({{"uid", toStd(Repo::newUid())}, {"paid", 250}, {"method", "cash"}});
        body["customer_uid"] = customer("Ayesha", "0300 1112223");
        body["lines"] = Json::array({saleLine(tea, 4)});
        return storeSale(body);
    }
    // No "paid" field is sent here, and the receipt test expects no udhaar line for this sale; its
    // 2 units give the 200 total seen in the later number lines.
    Json paidSale() {
        const Json tea = stocked("Rusk", 100, 20);
        Json body = Json::object({{"uid", toStd(Repo::newUid())}, {"method", "cash"}});
        body["lines"] = Json::array({saleLine(tea, 2)});
        return storeSale(body);
    }
};

TEST_F(AfterSaleTest, SaveButtonNamesTheBillAndIgnoresPressesWhileBusy) {
    int saves = 0;
    SaveBillButton* button = nullptr;
    // The lambda captures the pointer by reference, so it sees the value assigned once the
    // constructor returns and can mark the button busy on the first press.
    button = new SaveBillButton(false, false, [&] {
        ++saves;
        button->setBusy(true);
    });
    window->add(button);
    EXPECT_EQ(button->shownLabel(), "Save sale");
    EXPECT_EQ(button->iconName(), "check_circle");
    click(button);
    // The first press set the button busy, so this second press must not call the callback again.
    click(button);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(button->isEnabled());  // busy keeps the enabled look
    // Switching to a quotation only changes the label; the busy state set above stays as it was.
    button->setQuote(true);
    EXPECT_EQ(button->shownLabel(), "Save quotation");
    EXPECT_EQ(button->height(), 50);
}

TEST_F(AfterSaleTest, HeldBillsButtonCountsTheHeldBillsAndOpensTheirSheet) {
    // Both buttons read the same book, so holding or dropping bills updates them together.
    auto* labelled = new HeldBillsButton(false, *book);
    auto* icon = new HeldBillsButton(true, *book);
    window->add(labelled);
    window->add(icon);
    // With nothing on hold, both variants stay hidden.
    EXPECT_FALSE(labelled->isVisibleTo(window->window));
    EXPECT_FALSE(icon->isVisibleTo(window->window));
    for (int i = 0; i < 3; ++i) {
        Bill bill = billWithTea();
        ASSERT_TRUE(book->hold(bill));
    }
    EXPECT_TRUE(labelled->isVisibleTo(window->window));
    EXPECT_EQ(labelled->shownText(), "On hold (3)");
    EXPECT_TRUE(icon->isVisibleTo(window->window));
    EXPECT_EQ(icon->badge()->count(), 3);
    EXPECT_EQ(icon->button()->toolTip(), "Bills on hold");
    test::setLang("ur");
    // After the switch to Urdu the text differs from the English one, but the count 3 must still
    // appear in it.
    EXPECT_NE(labelled->shownText(), "On hold (3)");
    EXPECT_TRUE(labelled->shownText().contains("3"));
    test::setLang("en");

    click(icon->button());
    EXPECT_NE(openSheet<HeldBillsPanel>(), nullptr);
    // The sheet is dismissed and the queue settled before the held bills are dropped, so the
    // button hides with no sheet left open.
    window->window->findChild<AppSheet*>()->dismiss();
    test::settle();
    // Every held bill is dropped, bringing the count back to zero, which must hide the labelled
    // button again.
    for (const Bill& b : book->held()) book->dropHeld(b);
    EXPECT_FALSE(labelled->isVisibleTo(window->window));
}

TEST_F(AfterSaleTest, ReceiptViewShowsNumberTotalAndTheUdhaarOnlyWhenDue) {
    struct Case {
        const char* name;
        bool partial;
        const char* numberLine;
        // The paid case gives no udhaar text, and the check below treats that as "the line must be
        // hidden".
        const char* udhaar;
    };
    for (const Case& c : {Case{"partial", true, "S-00001, Rs 400", "Udhaar Rs 150 added to Ayesha"},
                          Case{"paid", false, "S-00001, Rs 200", ""}}) {
        // Clearing the sales table before each case lets both cases expect the first number,
        // S-00001.
        job([](Db& db) { db.run(QStringLiteral("DELETE FROM sales")); });
        const Json sale = c.partial ? partialSale() : paidSale();
        auto* view = new SaleReceiptView(sale, textOf(sale["ref"]));
        window->add(view);
        EXPECT_EQ(view->titleText()->shownText(), "Sale saved") << c.name;
        EXPECT_EQ(view->numberLine()->shownText(), c.numberLine) << c.name;
        EXPECT_EQ(view->udhaarLine()->isVisibleTo(view), *c.udhaar != 0) << c.name;
        if (*c.udhaar) {
            EXPECT_EQ(view->udhaarLine()->shownText(), c.udhaar);
        }
        // The action bar and the card must both carry the same sale record as the view.
        EXPECT_EQ(textOf(view->actions()->doc()["uid"]), textOf(sale["uid"]));
        EXPECT_EQ(textOf(view->card()->doc()["uid"]), textOf(sale["uid"]));
        delete view;
    }
}

// A number that is already final is kept as given: data changes never start a read.
TEST_F(AfterSaleTest, AFinalNumberIsNeverReadAgain) {
    const Json sale = paidSale();
    Json shown = sale;
    shown["ref"] = "S-00031";
    auto* view = new SaleReceiptView(shown, "S-00031");
    window->add(view);
    for (int i = 0; i < 3; ++i) {
        test::StoreSellingTest::bumpData();
        EXPECT_FALSE(view->checking());
    }
    test::settle();
    // The store holds S-00001 for this sale, yet the view keeps S-00031, which shows it never read
    // the record back.
    EXPECT_EQ(textOf(view->sale()["ref"]), "S-00031");  // the stored "S-00001" was never read
    EXPECT_EQ(view->numberLine()->shownText(), "S-00031, Rs 200");
}

TEST_F(AfterSaleTest, AWaitingNumberIsReadOnDataChangesOneReadAtATimeUntilItArrives) {
    // With service numbering on, the store answers the placeholder "S-new" until a number is set
    // on the row.
    SyncService::serviceNumbering = true;
    const Json sale = paidSale();
    ASSERT_EQ(textOf(sale["ref"]), "S-new");
    auto* view = new SaleReceiptView(sale, "S-new");
    window->add(view);
    test::settle();
    // The first read is triggered only by a data change, not by showing the page.
    EXPECT_FALSE(view->checking());  // nothing is read on start
    EXPECT_EQ(view->numberLine()->shownText(), "Number after sync, Rs 200");

    // A change that does not number the sale: one read, the number still waits.
    {
        test::WorkerHold hold;
        DataBus::instance().bump();
        // While the hold is in scope the read cannot finish, so checking() stays true and the next
        // bump meets a running read.
        EXPECT_TRUE(view->checking());
        DataBus::instance().bump();  // dropped while the read runs, not queued
    }
    ASSERT_TRUE(until([&] { return !view->checking(); }));
    EXPECT_FALSE(view->checking());
    // The row still has no number, so the placeholder stays after the read.
    EXPECT_EQ(view->ref(), "S-new");

    // The synchronisation gives the number: the next change shows it without leaving the page.
    sql(QStringLiteral("UPDATE sales SET no = 42 WHERE uid = ?"), Json::array({sale["uid"]}));
    DataBus::instance().bump();
    ASSERT_TRUE(until([&] { return view->ref() == "S-00042"; }));
    EXPECT_EQ(view->numberLine()->shownText(), "S-00042, Rs 200");
    // The card and the action bar take the new number along with the number line.
    EXPECT_EQ(textOf(view->card()->doc()["ref"]), "S-00042");
    EXPECT_EQ(textOf(view->actions()->doc()["ref"]), "S-00042");
    DataBus::instance().bump();
    // Once a real number has arrived, further data changes start no read.
    EXPECT_FALSE(view->checking());
}

TEST_F(AfterSaleTest, AFallbackRecordReadsTheWholeSaleOnceTheNumberWaits) {
    SyncService::serviceNumbering = true;
    const Json sale = paidSale();
    // What the save answers when its read-back failed: the number, the total, no lines.
    const Json fallback =
        Json::object({{"uid", sale["uid"]}, {"ref", "S-new"}, {"total", 200}, {"items", Json::array()}});
    // The fallback record has the total but an empty items list, so only the number line can be
    // built at first.
    auto* view = new SaleReceiptView(fallback, "S-new");
    window->add(view);
    EXPECT_EQ(view->numberLine()->shownText(), "Number after sync, Rs 200");
    sql(QStringLiteral("UPDATE sales SET no = 7 WHERE uid = ?"), Json::array({sale["uid"]}));
    test::StoreSellingTest::bumpData();
    ASSERT_TRUE(until([&] { return view->ref() == "S-00007"; }));
    // When the number arrives, the view swaps in the whole stored sale, so its lines are no longer
    // empty.
    EXPECT_FALSE(Receipt::lines(view->sale()).isEmpty());

    // A failed read leaves the receipt as it was.
    auto* missing = new SaleReceiptView(Json::object({{"uid", "0000000000000000"}, {"ref", "S-new"}}), "S-new");
    window->add(missing);
    {
        test::WorkerHold hold;
        DataBus::instance().bump();
        EXPECT_TRUE(missing->checking());
    }
    ASSERT_TRUE(until([&] { return !missing->checking(); }));
    EXPECT_EQ(missing->ref(), "S-new");
    EXPECT_FALSE(missing->checking());
}

TEST_F(AfterSaleTest, SaleSavedPageClosesOnCloseEscapeAndNewSale) {
    const Json sale = paidSale();
    // Each way of leaving the page must complete the result returned by stack->open.
    for (const char* how : {"close", "escape", "new sale"}) {
        auto* screen = new SaleReceiptScreen(sale, textOf(sale["ref"]));
        auto* stack = PageStack::forContext(context());
        std::optional<QVariant> result;
        // The wait object is kept alive until the end of the loop body so the result still reaches
        // the optional.
        auto waiting = test::awaitInto(stack->open(screen), &result);
        test::settle();
        EXPECT_EQ(screen->titleText()->shownText(), "Sale saved");
        EXPECT_EQ(screen->closeButton()->toolTip(), "Close");
        // "New sale" has the keyboard, so Enter starts the next sale.
        EXPECT_TRUE(screen->doneBar()->newSaleButton()->hasFocus()) << how;
        const std::string h = how;
        if (h == "close")
            click(screen->closeButton());
        else if (h == "escape")
            QTest::keyClick(screen->doneBar()->newSaleButton(), Qt::Key_Escape);
        else
            click(screen->doneBar()->newSaleButton());
        test::settle();
        EXPECT_TRUE(result.has_value()) << how;
    }
}

TEST_F(AfterSaleTest, HeldBillsButtonsGallery) {
    // Three held bills make both held-bill buttons visible, with a count to render.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(book->hold(billWithTea()));
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->addWidget(new HeldBillsButton(true, *book));
    h->addWidget(new HeldBillsButton(false, *book));
    h->addWidget(new SaveBillButton(
        false, false, [] {}, 50));
    h->addWidget(new SaveBillButton(
        true, true, [] {}, 50));
    h->addStretch(1);
    window->add(row);
    window->column->addStretch(1);
    // Only the first gallery size is rendered; for the Urdu look every shown text must be
    // translated.
    test::renderGallery(window->window, QStringLiteral("bill-panel-held-save-buttons"), {test::kGallerySizes[0]},
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(window->window));
                        });
}

TEST_F(AfterSaleTest, SaleSavedGallery) {
    // The shop name setting is set before the screen is built, so the rendered page shows it.
    settings({{"shop_name", "Bilal Store"}});
    // The partial sale puts the udhaar line on the page, so the gallery covers it.
    const Json sale = partialSale();
    auto* screen = new SaleReceiptScreen(sale, textOf(sale["ref"]));
    window->add(screen);
    test::renderGallery(window->window, QStringLiteral("bill-panel-sale-saved"), test::kGallerySizes,
                        [&](const test::GalleryLook& look) {
                            if (look.lang != QLatin1String("ur")) return;
                            EXPECT_TRUE(test::fullyTranslated(window->window));
                        });
}

}  // namespace
}  // namespace kasro
