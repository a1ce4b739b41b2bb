// The checkout page: opened for a bill of the book, clicked and typed on, saving into the real store
// through the local router on a test session.
#include "screens/selling/checkout_screen.h"

#include <QLineEdit>
#include <QTest>

#include "screens/sales/quotation_detail_screen.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/bill_extras.h"
#include "screens/selling/bill_lines.h"
#include "screens/selling/sale_done.h"
#include "store_selling_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/error_box.h"
#include "widgets/kit_views.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {
namespace {

// Checkout tests on a real store with tea at 100 and rusk at 40 in stock. The window is activated
// because Qt delivers window shortcuts such as Ctrl+Enter and Escape only to the active window.
class CheckoutTest : public test::StoreSellingTest {
protected:
    void SetUp() override {
        test::StoreSellingTest::SetUp();
        tea = stocked("Tea", 100, 20);
        rusk = stocked("Rusk", 40, 50);
        QApplication::setActiveWindow(window->window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window));
    }
    void TearDown() override {
        // Closes any checkout pages still open before the fixture tears down the store. stack is a
        // QPointer, so it is null when the stack has already gone.
        if (stack) stack->popToFirst();
        test::settle();
        test::StoreSellingTest::TearDown();
    }

    // Opens the page for the bill on a page stack over the window; `result` is set when it closes.
    CheckoutScreen* open(const Bill& bill) {
        stack = PageStack::forContext(context());
        auto* screen = new CheckoutScreen(bill, *book);
        result.reset();
        m_wait = std::make_unique<QCoro::Task<>>(
            [](PageStack* s, QWidget* page, std::optional<QVariant>* out) -> QCoro::Task<> {
                *out = co_await s->open(page);
            }(stack, screen, &result));
        test::settle();
        return screen;
    }
    // Tea is added twice, so it merges into one line of quantity 2. The bill is two lines worth 2
    // × 100 + 40 = 240.
    Bill teaAndRusk() {
        Bill bill = book->current();
        bill->add(tea);
        bill->add(tea);
        bill->add(rusk);
        return bill;
    }
    static void ctrlEnter(QWidget* target) { QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier); }
    // Clears and types through key events, not setText, so the field emits its edit signals the
    // way a user's typing would.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        test::settle();
    }
    qint64 sales() { return count(QStringLiteral("sales")); }
    // Waits until the page is deleted or no longer saving. The QPointer keeps the check from
    // touching a deleted page.
    bool savedOrFailed(CheckoutScreen* s) {
        QPointer<CheckoutScreen> page(s);
        return until([&] { return !page || !page->saving(); });
    }

    Json tea;
    Json rusk;
    QPointer<PageStack> stack;
    // Stays empty while the page is open, then holds the value the page closed with: true after a
    // finished sale or quotation, false for back, hold or add items.
    std::optional<QVariant> result;

private:
    std::unique_ptr<QCoro::Task<>> m_wait;
};

TEST_F(CheckoutTest, TitleFollowsTheBillAndTheForm) {
    struct Case {
        const char* name;
        std::function<Bill()> make;
        const char* title;
    };
    // The second bill gets rusk while bill 1 keeps tea, so the title names Bill 2. The quotation
    // case expects the walk-in name in place of the bill label.
    const std::vector<Case> cases = {
        {"walk-in bill 2",
         [&] {
             book->current()->add(tea);
             Bill b = book->open();
             b->add(rusk);
             return b;
         },
         "Checkout: Bill 2"},
        {"quotation for Zara",
         [&] {
             Bill b = book->current();
             b->add(tea);
             b->setQuote(true);
             b->setWalkIn("Zara", "");
             return b;
         },
         "Quotation: Zara"},
    };
    for (const Case& c : cases) {
        auto* screen = open(c.make());
        EXPECT_EQ(screen->titleText()->shownText(), c.title) << c.name;
        EXPECT_EQ(screen->leadingButton()->toolTip(), "Back to items") << c.name;
        EXPECT_TRUE(screen->slipButton()->isVisibleTo(screen));
        EXPECT_TRUE(screen->holdButton()->isVisibleTo(screen));
        EXPECT_EQ(screen->saveButton()->shownLabel(),
                  c.title[0] == 'Q' ? QString("Save quotation") : QString("Save sale"));
        // The title is shown as written, so switching to Urdu leaves it unchanged.
        test::setLang("ur");
        EXPECT_EQ(screen->titleText()->shownText(), c.title) << "shown as written";
        test::setLang("en");
        // Back: the leading button, or Escape from anywhere on the page.
        if (c.title[0] == 'Q')
            QTest::keyClick(screen->form()->noteField()->field(), Qt::Key_Escape);
        else
            click(screen->leadingButton());
        test::settle();
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(result->toBool());
        // Every bill is emptied so the next case starts from an empty book.
        for (const Bill& b : book->bills()) b->clearItems();
    }
}

TEST_F(CheckoutTest, ASaleTurnsThePageToItsReceiptAndNewSaleClosesWithTrue) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    EXPECT_EQ(screen->countText()->shownText(), "2 items");
    EXPECT_EQ(screen->lineTiles().size(), 2);
    EXPECT_EQ(screen->totalText()->shownText(), "Rs 240");
    // Ctrl+Enter on the page saves in the same way the save button does. Two tea at 100 plus one
    // rusk at 40 gives the Rs 240 on receipt S-00001.
    ctrlEnter(screen);
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->sale().has_value());
    EXPECT_EQ(sales(), 1);
    EXPECT_EQ(screen->titleText()->shownText(), "Sale saved");
    EXPECT_EQ(screen->leadingButton()->toolTip(), "Close");
    EXPECT_FALSE(screen->slipButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->holdButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->checkoutBar()->isVisibleTo(screen));
    ASSERT_NE(screen->receiptView(), nullptr);
    EXPECT_EQ(screen->receiptView()->numberLine()->shownText(), "S-00001, Rs 240");
    // The book closed the bill: the last open bill starts again, empty, as bill 1.
    EXPECT_TRUE(book->current()->isEmpty());

    // Once the receipt is shown, Ctrl+Enter has nothing to save, so the sale count stays at 1 and
    // the page stays open.
    ctrlEnter(screen);  // nothing in the receipt form
    test::settle();
    EXPECT_EQ(sales(), 1);
    EXPECT_FALSE(result.has_value());
    click(screen->doneBar()->newSaleButton());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->toBool());
}

TEST_F(CheckoutTest, CtrlEnterTwiceQuicklyStoresOneSaleAndBackIsIgnoredWhileSaving) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    auto* field = screen->form()->noteField()->field();
    field->setFocus();
    {
        // WorkerHold keeps the store worker from running within this block, so the save stays in
        // progress. The second Ctrl+Enter, Escape, Alt+Left and hold are all checked to have no
        // effect while saving.
        test::WorkerHold hold;
        ctrlEnter(field);  // also from a text field
        EXPECT_TRUE(screen->saving());
        ctrlEnter(screen);
        test::settle();
        EXPECT_TRUE(screen->saving());
        EXPECT_TRUE(screen->saveButton()->isBusy());
        EXPECT_FALSE(screen->leadingButton()->isEnabled());
        EXPECT_FALSE(screen->holdButton()->isEnabled());
        // The kitchen's slip still prints while the bill saves.
        click(screen->slipButton());
        EXPECT_TRUE(until([&] { return platform.printing->printed.size() == 1; }));
        QTest::keyClick(screen, Qt::Key_Escape);
        QTest::keyClick(screen, Qt::Key_Left, Qt::AltModifier);
        click(screen->holdButton());
        test::settle();
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(book->held().isEmpty());
    }
    // Once the hold ends, the single pending save finishes and stores exactly one sale.
    ASSERT_TRUE(savedOrFailed(screen));
    EXPECT_EQ(sales(), 1);
    EXPECT_TRUE(screen->sale().has_value());
    // Escape in the receipt form closes the page, with true.
    QTest::keyClick(screen, Qt::Key_Escape);
    test::settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->toBool());
}

TEST_F(CheckoutTest, WhileSavingTheBillCannotChangeAndTheStoredSaleIsTheBillShown) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    const QList<BillLineTile*> tiles = screen->lineTiles();
    ASSERT_EQ(tiles.size(), 2);
    {
        // While the save is held, the tiles, form and add button are disabled. Changes made
        // straight on the bill are also checked to be refused.
        test::WorkerHold hold;
        click(screen->saveButton());
        ASSERT_TRUE(screen->saving());
        for (BillLineTile* tile : tiles) {
            EXPECT_FALSE(tile->isEnabledTo(screen));
            EXPECT_FALSE(tile->stepper()->moreButton()->isEnabled());
            EXPECT_FALSE(tile->removeButton()->isEnabled());
        }
        EXPECT_FALSE(screen->form()->isEnabled());
        EXPECT_FALSE(screen->form()->noteField()->field()->isEnabled());
        EXPECT_FALSE(screen->addMoreButton()->isEnabled());
        // Clicks on the disabled rows reach nothing, and the bill refuses every change.
        click(tiles[0]->stepper()->moreButton());
        click(tiles[1]->removeButton());
        bill->add(rusk);
        bill->setNote("late change");
        EXPECT_EQ(bill->lines().size(), 2);
        EXPECT_DOUBLE_EQ(bill->lines()[0].qty, 2);
    }
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->sale().has_value());
    // Sorting by qty descending puts the tea row (qty 2) before the rusk row (qty 1). The late
    // note and the extra rusk are checked to be absent.
    const Json items = rows(QStringLiteral("SELECT medicine_uid, qty FROM sale_items ORDER BY qty DESC"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(textOf(items[0]["medicine_uid"]), textOf(tea["uid"]));
    EXPECT_DOUBLE_EQ(asDouble(items[0]["qty"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(items[1]["qty"]), 1);
    EXPECT_EQ(textOf(rows(QStringLiteral("SELECT note FROM sales"))[0]["note"]), "");
}

TEST_F(CheckoutTest, RemovingEveryLineShowsTheEmptyFormWithoutActionsOrBar) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    // Removing both tiles empties the bill, which swaps the lines for the empty state and hides
    // the hold, slip and checkout bar.
    for (BillLineTile* tile : screen->lineTiles()) click(tile->removeButton());
    EXPECT_TRUE(bill->isEmpty());
    ASSERT_TRUE(screen->emptyState()->isVisibleTo(screen));
    EXPECT_EQ(screen->emptyState()->titleLabel()->shownText(), "No items");
    EXPECT_EQ(screen->emptyState()->messageLabel()->shownText(), "Add products first.");
    EXPECT_FALSE(screen->slipButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->holdButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->checkoutBar()->isVisibleTo(screen));
    ctrlEnter(screen);  // nothing to save
    test::settle();
    EXPECT_FALSE(screen->saving());
    EXPECT_EQ(sales(), 0);
    KitButton* addItems = nullptr;
    // The Add items button is found by its label among the empty state's buttons. Clicking it
    // closes the page with false.
    for (KitButton* b : screen->emptyState()->findChildren<KitButton*>())
        if (b->label() == "Add items") addItems = b;
    click(addItems);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->toBool());
}

TEST_F(CheckoutTest, ABillProblemClearsAsTheCashierMendsTheBill) {
    // The product tracks serials, so saving without one fails before the store stores anything.
    // liveProblem means the check reruns as the bill changes: typing the serial clears the error
    // with no further save.
    const Json phone = stocked("Phone X", 30000, 3, Json{{"track_serial", true}});
    Bill bill = book->current();
    bill->add(phone);
    auto* screen = open(bill);
    click(screen->saveButton());
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->errorShown());
    EXPECT_EQ(screen->errorBox()->message(), "Enter the serial or IMEI number of Phone X.");
    EXPECT_TRUE(screen->liveProblem());
    EXPECT_EQ(sales(), 0);
    ASSERT_EQ(screen->lineTiles().size(), 1);
    auto* extras = screen->lineTiles()[0]->findChild<BillLineExtras*>();
    ASSERT_NE(extras, nullptr);
    ASSERT_NE(extras->serialField(), nullptr);
    type(extras->serialField(), "356789012345678");
    EXPECT_FALSE(screen->errorShown());
    EXPECT_FALSE(screen->liveProblem());
    EXPECT_EQ(sales(), 0);  // no other save
}

TEST_F(CheckoutTest, AStoreRefusalStaysUntilTheNextSave) {
    Bill bill = teaAndRusk();
    // The customer has no phone, and partial payment leaves udhaar owing, so the store refuses the
    // sale. liveProblem stays false because the store's error is not rechecked. Editing the note
    // or the quantity leaves it shown until the next save.
    bill->setCustomer(customer("Bilal", ""), "Bilal", "", 0);
    bill->setPayMode("partial");
    bill->setPaidText("100");
    auto* screen = open(bill);
    click(screen->saveButton());
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->errorShown());
    EXPECT_EQ(screen->errorBox()->message(), "Add the customer's phone number to give udhaar");
    EXPECT_FALSE(screen->liveProblem());
    type(screen->form()->noteField()->field(), "Deliver by 5");
    click(screen->lineTiles()[0]->stepper()->moreButton());
    EXPECT_DOUBLE_EQ(bill->lines()[0].qty, 3);
    EXPECT_TRUE(screen->errorShown());
    EXPECT_FALSE(bill->isEmpty());
    // The next save clears it; paid in full the sale is stored.
    bill->setPayMode("full");
    click(screen->saveButton());
    ASSERT_TRUE(savedOrFailed(screen));
    EXPECT_EQ(sales(), 1);
    EXPECT_TRUE(screen->sale().has_value());
}

TEST_F(CheckoutTest, HoldPutsTheBillOnHoldAndClosesWithFalse) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    click(screen->holdButton());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->toBool());
    EXPECT_TRUE(book->held().contains(bill));
    EXPECT_EQ(toast(), "Bill put on hold. Find it under On hold.");
}

// A saved quotation takes no stock and stores no sale. The bill closes and the page closes with
// true.
TEST_F(CheckoutTest, ASavedQuotationClosesWithTrueAndOpensTheQuotationPage) {
    Bill bill = teaAndRusk();
    bill->setQuote(true);
    auto* screen = open(bill);
    click(screen->saveButton());
    ASSERT_TRUE(until([&] { return result.has_value(); }));
    EXPECT_TRUE(result->toBool());
    EXPECT_EQ(count(QStringLiteral("quotations")), 1);
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(toast(), "Quotation Q-00001 saved. No stock was taken.");
    EXPECT_TRUE(book->current()->isEmpty());
    // Over the window: the checkout's stack went with its last page, so a new one holds the page.
    test::settle();
    const QList<PageStack*> stacks = window->window->findChildren<PageStack*>();
    ASSERT_EQ(stacks.size(), 1);
    // The new stack takes the place of the old pointer so TearDown closes the quotation page too.
    stack = stacks[0];
    QWidget* page = stack->top();
    ASSERT_NE(page, nullptr);
    auto* quotation = qobject_cast<QuotationDetailScreen*>(page);
    ASSERT_NE(quotation, nullptr);
    EXPECT_EQ(quotation->bar()->titleText()->shownText(), "Quotation");
    // The quotation number loads after the page opens, so the test polls its KitTexts until
    // Q-00001 appears.
    ASSERT_TRUE(until([&] {
        for (KitText* t : page->findChildren<KitText*>())
            if (t->shownText() == "Q-00001") return true;
        return false;
    }));
    bool total = false;
    // The check passes if any info row shows the Rs 240 total.
    for (InfoRow* row : page->findChildren<InfoRow*>()) total |= row->valueText()->shownText() == "Rs 240";
    EXPECT_TRUE(total);
}

TEST_F(CheckoutTest, APageClosedDuringASaveLetsTheSaveFinishAndShowsNothing) {
    Bill second = book->open();
    second->add(tea);
    // A second bill is used so the book still holds the first one after the save closes this one.
    QPointer<CheckoutScreen> screen = open(second);
    {
        test::WorkerHold hold;
        click(screen->saveButton());
        ASSERT_TRUE(screen->saving());
        // Closing the page during the held save deletes it right away. Once the worker runs, the
        // sale is still stored and the book drops the bill.
        stack->close(screen);
        test::settle();
        EXPECT_FALSE(screen);
    }
    ASSERT_TRUE(until([&] { return sales() == 1 && book->bills().size() == 1; }));
    EXPECT_FALSE(book->bills().contains(second));
}

TEST_F(CheckoutTest, WideWindowsPutTheFormBesideTheLinesAndNarrowOnesBelow) {
    Bill bill = teaAndRusk();
    auto* screen = open(bill);
    struct Case {
        int width;
        bool side;
    };
    // At 1280 px the form sits beside the lines; at 600 px it drops below them.
    for (const Case& c : {Case{1280, true}, Case{600, false}}) {
        window->window->resize(c.width, 800);
        test::settle();
        EXPECT_EQ(screen->sideBySide(), c.side) << c.width;
        const QRect lines = screen->linesGroup()->geometry();
        const QRect form = screen->formGroup()->geometry();
        if (c.side) {
            EXPECT_EQ(lines.top(), form.top());
            // QRect::right() is left + width − 1, hence the extra −1. For example, lines ending at
            // 699 and a form starting at 716 give 716 − 699 − 1 = 16 px of gap.
            EXPECT_EQ(form.left() - lines.right() - 1, 16);
            // On wide windows the lines take about 60% of the combined width of both groups.
            EXPECT_NEAR(double(lines.width()) / (lines.width() + form.width()), 0.6, 0.01);
        } else {
            EXPECT_EQ(lines.left(), form.left());
            EXPECT_EQ(form.top() - lines.bottom() - 1, 8);
        }
    }
}

TEST_F(CheckoutTest, CheckoutGallery) {
    // Partial payment with an empty paid text makes the first save fail, so the first picture
    // shows the form with its error.
    settings({{"tax_percent", "5"}, {"shop_name", "Bilal Store"}});
    Bill bill = teaAndRusk();
    bill->setCustomer(customer("Ayesha Khan", "0301 5550000"), "Ayesha Khan", "0301 5550000", 0);
    bill->setPayMode("partial");
    bill->setPaidText("");
    auto* screen = open(bill);
    click(screen->saveButton());
    // The pointer left from an earlier test's click: no hover look on the pictures.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(screen->leadingButton(), &leave);
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->errorShown());
    auto each = [&](const test::GalleryLook& look) {
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(test::fullyTranslated(window->window));
        }
    };
    test::renderGallery(window->window, QStringLiteral("checkout-form"), test::kGallerySizes, each);

    bill->setPaidText("200");
    for (BillLineTile* tile : screen->lineTiles()) click(tile->removeButton());
    // With every line removed, the second picture shows the empty state.
    test::renderGallery(window->window, QStringLiteral("checkout-empty"), test::kGallerySizes, each);

    // One tea paid in full saves, so the third picture shows the receipt.
    bill->add(tea);
    bill->setPayMode("full");
    test::settle();
    click(screen->saveButton());
    ASSERT_TRUE(savedOrFailed(screen));
    ASSERT_TRUE(screen->sale().has_value());
    test::renderGallery(window->window, QStringLiteral("checkout-receipt"), test::kGallerySizes, each);
}

}  // namespace
}  // namespace kasro
