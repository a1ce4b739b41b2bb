// The Add stock page over the real store behind the local router: the proposed supplier, the checks
// before saving, the list that grows as its end is reached, scans and typed codes, the narrow save
// sheet; pictures in build/gallery/purchase-form-*.png.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "core/clock.h"
#include "screens/products/medicine_form_screen.h"
#include "screens/purchases/purchase_form_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/form.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// A minimal one-line purchase, 1 unit at cost 1 with nothing paid, posted directly so that a
// supplier has a last purchase or a product has a batch.
Json purchaseBy(const QString& supplierUid, const QString& productUid) {
    return Json{{"supplier_uid", supplierUid},
                {"invoice_no", ""},
                {"date", "2026-03-01"},
                {"lines", Json::array({Json{{"medicine_uid", productUid},
                                            {"pack_size", 1},
                                            {"qty", 1},
                                            {"cost", 1},
                                            {"price", 0},
                                            {"batch_no", ""},
                                            {"expiry", ""},
                                            {"batch_uid", nullptr}}})},
                {"paid", 0},
                {"method", "cash"},
                {"account_code", ""},
                {"note", ""},
                {"update_prices", false}};
}

TEST_F(PurchaseFormTest, TheSupplierProposedAtStart) {
    signIn(kOwner);
    const QString tea = product(Json{{"name", "Tea"}});
    struct Case {
        int suppliers;
        int lastBy;     // index of the supplier of the last purchase, -1 for none
        int openedFor;  // index, -1 for none
        int expected;   // index, -1 for none
    };
    // Cases: a lone supplier is proposed; three with no purchase give none; the supplier of the
    // last purchase is proposed; a supplier the form is opened for wins over the last purchase.
    const Case cases[] = {{1, -1, -1, 0}, {3, -1, -1, -1}, {3, 1, -1, 1}, {3, 1, 2, 2}};
    QStringList made;
    for (const Case& c : cases) {
        // Suppliers are added as the cases need them (the store keeps them between cases).
        while (made.size() < c.suppliers) made << supplier(("Supplier " + std::to_string(made.size())).c_str());
        if (c.lastBy >= 0) post("/purchases", purchaseBy(made.at(c.lastBy), tea));
        // A new window for each case, so each form starts from the store as it is now.
        ShellWindow w({1280, 800});
        PurchaseFormScreen* form = open(w, {}, c.openedFor >= 0 ? made.at(c.openedFor) : QString());
        // The proposal is only checked once every supplier has loaded.
        ASSERT_TRUE(waitUntil([&] { return int(form->_suppliers.size()) == int(made.size()); }));
        pump(10);
        const QString expected = c.expected >= 0 ? made.at(c.expected) : QString();
        EXPECT_EQ(form->_supplierUid, expected) << c.suppliers << " " << c.lastBy << " " << c.openedFor;
        KitCombo* box = form->details()->supplierBox();
        EXPECT_EQ(box->currentData().toString(), expected);
        // The box holds "No supplier" first and then one item per supplier.
        EXPECT_EQ(box->count(), made.size() + 1);
        EXPECT_EQ(box->itemText(0), "No supplier");
        EXPECT_FALSE(form->details()->supplierHelp()->isVisibleTo(form));
        if (c.expected >= 0) {
            // Choosing "No supplier" after a proposal leaves the purchase without one.
            box->setCurrentIndex(0);
            // Setting the index from code does not emit activated, so the test emits it as a
            // user's choice would.
            Q_EMIT box->activated(0);
            EXPECT_EQ(form->_supplierUid, "");
        }
    }
}

TEST_F(PurchaseFormTest, ChecksBeforeSavingStopWithTheirMessageAndSendNothing) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    signIn(kOwner);
    const QString sugar = product(Json{{"name", "Sugar"}, {"unit", "Kg"}, {"price", 160}});
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    PurchaseDetails* d = form->details();
    // Nothing is typed yet and no supplier was proposed, so save is off and the supplier help is
    // shown.
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_TRUE(d->supplierHelp()->isVisibleTo(d));
    PurchaseLineCard* c = card(form, sugar);
    ASSERT_TRUE(c);
    // A product with one unit has no unit box, and its labels name the unit without a level.
    EXPECT_EQ(c->label("qty")->shownText(), "Quantity (Kg)");
    EXPECT_EQ(c->label("cost")->shownText(), "Cost");
    EXPECT_EQ(c->unitBox(), nullptr);
    type(c->qtyEdit(), "2");
    type(c->costEdit(), "100");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    EXPECT_TRUE(c->includedPill()->isVisibleTo(c));
    // 2 Kg at 100 gives Rs 200.
    EXPECT_EQ(d->totalRow()->valueText()->shownText(), "Rs 200");

    // Credit, or partial with nothing typed, without a supplier: the payable needs one.
    for (const char* mode : {"credit", "partial"}) {
        click(d->payChip(mode));
        EXPECT_TRUE(d->payableRow()->isVisibleTo(d)) << mode;
        EXPECT_EQ(d->payableRow()->valueText()->shownText(), "Rs 200");
        EXPECT_TRUE(d->payableHint()->isVisibleTo(d));
        click(d->saveButton());
        EXPECT_EQ(w.toast(), "To keep a payable, pick the supplier.") << mode;
        // The toast is replaced, so the next mode's message is read fresh.
        showToast(form, QStringLiteral("-"));
    }
    // Paid above the total pays the total: nothing payable; 0.009 short is no payable either.
    EXPECT_TRUE(d->paidField()->isVisibleTo(d));
    // 500 is above 200 and pays the total; 199.991 leaves 0.009, which does not count as payable.
    for (const char* paid : {"500", "199.991"}) {
        type(d->paidField()->lineEdit(), paid);
        EXPECT_FALSE(d->payableRow()->isVisibleTo(d)) << paid;
        EXPECT_TRUE(d->accountChips()->isVisibleTo(d));
    }

    // An expiry of yesterday stops the save with the product's name; today passes.
    form->_entries[sugar]->expiryDate = QDate(2026, 3, 9);
    form->changed();
    EXPECT_EQ(c->noteText()->shownText(), "Already expired. Expired stock cannot be received.");
    EXPECT_TRUE(c->expiryBox()->bad());
    click(d->saveButton());
    EXPECT_EQ(w.toast(), "Sugar has already expired. Expired stock cannot be received.");
    // The refused save sent nothing to the store.
    EXPECT_EQ(purchaseCount(), 0);
    form->_entries[sugar]->expiryDate = QDate(2026, 3, 10);
    form->changed();
    EXPECT_FALSE(c->expiryBox()->bad());

    // All costs 0: nothing to pay, no account chips, no balance question; it saves without a supplier.
    click(d->payChip("full"));
    type(c->costEdit(), "0");
    EXPECT_FALSE(d->accountChips()->isVisibleTo(d));
    EXPECT_FALSE(d->payableRow()->isVisibleTo(d));
    click(d->saveButton());
    // A successful save leaves the form, and the first purchase is numbered P-00001.
    ASSERT_TRUE(waitUntil([&] { return w.stack->top() != form; }));
    EXPECT_EQ(w.toast(), "Stock added (P-00001).");
    const Json saved = asList(get("/purchases"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(asStr(saved[0]["supplier_uid"]), "");
    Clock::reset();
}

// The balance question when this device's books take the purchase: they refuse a short account
// whatever the user answers, so the warning offers no way on and nothing is sent.
TEST_F(PurchaseFormTest, AShortAccountStopsThePaymentTheBooksWouldRefuse) {
    signIn(kOwner, {{"shop_mode", "offline"}});
    const QString sugar = product(Json{{"name", "Sugar"}, {"unit", "Kg"}});
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    PurchaseDetails* d = form->details();
    PurchaseLineCard* c = card(form, sugar);
    type(c->qtyEdit(), "2");
    type(c->costEdit(), "150");
    // The save needs the cash account chosen, so the test waits until the form has picked 1001.
    ASSERT_TRUE(waitUntil([&] { return form->_accountCode == "1001"; }));
    // Returns the first sheet still open, or null.
    auto openSheet = [&]() -> AppSheet* {
        for (AppSheet* s : w.window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    };
    click(d->saveButton());
    AppSheet* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (notice = openSheet()) != nullptr; }));
    auto* title = notice->findChild<KitText*>(QStringLiteral("confirmTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->shownText(), "Not enough in Cash in Hand");
    auto* ok = notice->findChild<KitButton*>(QStringLiteral("confirmOk"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->shownLabel(), "OK");
    // Only OK is offered: the books would refuse whatever the answer.
    EXPECT_FALSE(notice->findChild<KitButton*>(QStringLiteral("confirmCancel"))->isVisibleTo(notice));
    click(ok);
    // After OK the sheet is gone and the form is idle, still showing the typed quantity, with no
    // purchase and no toast.
    ASSERT_TRUE(waitUntil([&] { return openSheet() == nullptr && !form->_busy; }));
    pump(5);
    EXPECT_EQ(purchaseCount(), 0);
    EXPECT_EQ(w.stack->top(), form);
    EXPECT_EQ(c->qtyEdit()->text(), "2");
    EXPECT_EQ(w.toast(), "");

    // With the money in the account the purchase goes through without a question.
    qint64 cash = 0, capital = 0;
    // The ids of the cash account and of 5001 are read from the chart, and a 300 journal debiting
    // cash covers the 2 × 150 purchase.
    for (const Json& a : asList(get("/accounts/chart"))) {
        if (asStr(a["code"]) == "1001") cash = asInt(a["id"]);
        if (asStr(a["code"]) == "5001") capital = asInt(a["id"]);
    }
    post("/accounts/vouchers", Json{{"kind", "journal"},
                                    {"date", toStd(Fmt::ymd(Clock::today()))},
                                    {"debit_account_id", cash},
                                    {"credit_account_id", capital},
                                    {"amount", 300}});
    click(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.stack->top() != form; }));
    EXPECT_EQ(w.toast(), "Stock added (P-00001).");
    EXPECT_EQ(purchaseCount(), 1);
}

TEST_F(PurchaseFormTest, TheListGrowsByThirtyAtItsEndAndTypingStartsItAgain) {
    signIn(kOwner);
    // Zero-padded names make name order match number order.
    for (int i = 0; i < 75; ++i) product(Json{{"name", QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'))}});
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    PurchasePanel* panel = form->panel();
    auto toEnd = [&] {
        QScrollBar* bar = panel->scroller()->verticalScrollBar();
        pump(5);
        bar->setValue(bar->maximum());
        pump(10);
    };
    // The list opens with 30 of the 75, shows that more are coming, and the chip counts all of
    // them.
    EXPECT_EQ(panel->shown().size(), 30);
    EXPECT_TRUE(panel->loadingMore()->isVisibleTo(panel));
    EXPECT_EQ(panel->chips()->chip("all")->text(), "All (75)");
    // What is typed on a card survives the growth.
    const QString fourth = panel->shown().at(3);
    type(panel->card(fourth)->qtyEdit(), "4");
    // Tab past a card's last field goes on to the next card's first; back-tab comes back.
    QApplication::setActiveWindow(w.window);
    panel->card(panel->shown().at(0))->lastField()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    pump(3);
    ASSERT_TRUE(panel->editor());
    EXPECT_EQ(panel->editor()->uid(), panel->shown().at(1));
    EXPECT_TRUE(panel->editor()->firstField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    pump(3);
    EXPECT_EQ(panel->editor()->uid(), panel->shown().at(0));
    EXPECT_TRUE(panel->editor()->lastField()->hasFocus());
    // Each scroll to the end adds 30, so 30 becomes 60 and then 75.
    toEnd();
    ASSERT_TRUE(waitUntil([&] { return panel->shown().size() == 60; }));
    toEnd();
    ASSERT_TRUE(waitUntil([&] { return panel->shown().size() == 75; }));
    EXPECT_FALSE(panel->loadingMore()->isVisibleTo(panel));
    EXPECT_EQ(panel->card(fourth)->qtyEdit()->text(), "4");

    // "i" matches every Item, yet a new search starts the list again at 30.
    QTest::keyClicks(panel->search()->lineEdit(), "i");
    QTest::keyClick(panel->search()->lineEdit(), Qt::Key_Return);
    pump(5);
    EXPECT_EQ(form->_shown, 30);
    EXPECT_EQ(panel->shown().size(), 30);

    // The chip of this purchase lists the one line typed; none typed: its empty state.
    click(panel->chips()->chip("selected"));
    EXPECT_EQ(panel->chips()->chip("selected")->text(), "In this purchase (1)");
    ASSERT_EQ(panel->shown().size(), 1);
    EXPECT_EQ(panel->shown().at(0), fourth);
    // Clearing the only typed line leaves the chip with nothing, so its empty state shows.
    form->_clear(fourth);
    EXPECT_EQ(panel->emptyState()->titleLabel()->shownText(), "Nothing in this purchase yet");
}

TEST_F(PurchaseFormTest, ScannedCodesAddTheirLevelAndUnknownCodesBeepOnlyWhenNothingIsFound) {
    signIn(kOwner);
    const QString panadol =
        product(tablets("Panadol", Json{{"sku", "89001"}, {"strip_barcode", "89002"}, {"pack_barcode", "89003"}}));
    product(Json{{"name", "Pepsi"}});
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    // The unit code twice: 2 boxes (bought by the box); then the strip code: 20 strips and 1 more.
    form->_scanned("89001");
    form->_scanned(" 89001 ");
    PurchaseLineCard* c = card(form, panadol);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->qtyEdit()->text(), "2");
    EXPECT_EQ(c->unitBox()->currentData().toLongLong(), 100);
    // 2 boxes of 100 are 200 tablets, and the price of 1.5 is per tablet.
    EXPECT_EQ(c->conversionText()->shownText(), "= 200 Tablet, sells at Rs 1.50 per Tablet");
    EXPECT_EQ(form->panel()->search()->text(), "Panadol");
    // The strip code moves the line to strips: 2 boxes become 20 strips, plus the 1 scanned makes
    // 21.
    form->_scanned("89002");
    EXPECT_EQ(c->qtyEdit()->text(), "21");
    EXPECT_EQ(c->unitBox()->currentData().toLongLong(), 10);
    EXPECT_EQ(c->label("cost")->shownText(), "Cost per Strip");
    // Three scans found their product, so three ok beeps.
    EXPECT_EQ(beeps(Beep::kOk), 3);
    // A partial code does not count as a hit.
    EXPECT_EQ(form->_scanCode("8900").ok, false);

    // Typed and ended with Enter: a word that finds products neither beeps nor toasts.
    SearchField* search = form->panel()->search();
    type(search->lineEdit(), "pe");
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    pump(5);
    EXPECT_EQ(beeps(Beep::kBad), 0);
    EXPECT_EQ(w.toast(), "");
    // A code that finds nothing: the bad beep and the toast with "Add".
    type(search->lineEdit(), "12345678");
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    pump(5);
    EXPECT_EQ(beeps(Beep::kBad), 1);
    EXPECT_EQ(w.toast(), "No product with barcode 12345678");
    ASSERT_TRUE(w.frame->currentToast()->actionButton());
    EXPECT_EQ(w.frame->currentToast()->actionButton()->label(), "Add");
    // The empty list offers the query as a new product.
    ASSERT_TRUE(form->panel()->addAsNewButton());
    EXPECT_EQ(form->panel()->addAsNewButton()->shownLabel(), "Add \"12345678\" as new product");
}

// Batch 003's expiry of 1 April is still ahead on 10 March when the purchases are posted, and has
// passed by 1 May when the form opens.
TEST_F(PurchaseFormTest, FocusOnACardAsksForItsBatchesOnceAndAPreviousBatchCanBeChosen) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    signIn(kOwner);
    const QString syrup = product(Json{{"name", "Cough syrup"}, {"unit", "Bottle"}, {"price", 90}});
    // Each purchase receives 3 bottles at cost 1 into its own batch.
    for (const auto& [no, expiry] : {std::pair{"003", "2026-04-01"}, std::pair{"X-1", "2027-01-01"}}) {
        Json body = purchaseBy({}, syrup);
        body["lines"][0]["batch_no"] = no;
        body["lines"][0]["expiry"] = expiry;
        body["lines"][0]["qty"] = 3;
        post("/purchases", body);
    }
    // Batch 003 has expired since.
    Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    PurchaseLineCard* c = card(form, syrup);
    ASSERT_TRUE(c);
    // Before the card is focused its batches have not been asked for, so the first item carries no
    // number.
    EXPECT_EQ(c->batchBox()->itemText(0), "New batch");
    c->qtyEdit()->setFocus();
    // Focus asks for the batches; once they arrive the first item names the number a new batch
    // gets here, 004.
    ASSERT_TRUE(waitUntil([&] { return c->batchBox()->itemText(0) == "New batch 004"; }));
    EXPECT_TRUE(form->_entries[syrup]->batchesAsked);
    QStringList items;
    for (int i = 0; i < c->batchBox()->count(); ++i) items << c->batchBox()->itemText(i);
    // The expired 003 is not offered; X-1 shows its expiry, its 3 left and its price, and the last
    // item lets a number be typed.
    EXPECT_EQ(items.join('|').toStdString(),
              "New batch 004|Previous: X-1 · exp 01 Jan 2027 · 3 left · Rs 90|Type a batch no");

    // Clear is off while the line holds nothing to clear.
    EXPECT_FALSE(c->clearButton()->isEnabled());
    c->batchBox()->setCurrentIndex(1);
    Q_EMIT c->batchBox()->activated(1);
    pump(3);
    EXPECT_EQ(c->expiryBox()->shownText(), "01 Jan 2027");
    EXPECT_EQ(c->noteText()->shownText(),
              "Adding to a previous batch: the units join that batch and its cost is averaged.");
    // Choosing X-1 fills its expiry and its cost of 1, and gives clear something to clear.
    EXPECT_EQ(c->costEdit()->text(), "1");
    EXPECT_TRUE(c->clearButton()->isEnabled());
    // Typing a batch number instead: the field, and its close button back to a new batch.
    c->batchBox()->setCurrentIndex(2);
    Q_EMIT c->batchBox()->activated(2);
    pump(3);
    // Typing a batch number shows its field and leaves no expiry chosen.
    EXPECT_TRUE(c->batchNoEdit()->isVisibleTo(c));
    EXPECT_EQ(c->expiryBox()->shownText(), "Choose");
    click(c->batchNoClose());
    EXPECT_FALSE(c->batchNoEdit()->isVisibleTo(c));
    EXPECT_EQ(form->_entries[syrup]->batchMode, "new");

    // Cleared: a fresh line from the product, its lookups to run again.
    type(c->qtyEdit(), "2");
    click(c->clearButton());
    PurchaseLineCard* again = nullptr;
    // Clearing rebuilds the card, so the test waits for a different card object: its quantity is
    // blank and its cost is prefilled from the product again.
    ASSERT_TRUE(waitUntil([&] { return (again = form->panel()->card(syrup)) != nullptr && again != c; }));
    EXPECT_EQ(again->qtyEdit()->text(), "");
    EXPECT_EQ(again->costEdit()->text(), "1");
    Clock::reset();
}

// The rows are painted until pressed: the first press on a row's field must land in that field of
// the card put there, so that what is typed next is not lost.
TEST_F(PurchaseFormTest, TheFirstPressOnAPaintedFieldTakesTheTypingThere) {
    signIn(kOwner);
    product(Json{{"name", "Amoxil"}, {"price", 30}});
    product(Json{{"name", "Brufen"}, {"price", 20}});
    ShellWindow w({1280, 800});
    QApplication::setActiveWindow(w.window);
    PurchaseFormScreen* form = open(w);
    ASSERT_EQ(form->panel()->shown().size(), 2);
    // The panel's scroller is a RowList, whose rowRect gives where each painted row sits.
    auto* rows = static_cast<RowList*>(form->panel()->scroller());
    // Where a card's fields sit, read off the second row's card.
    PurchaseLineCard* second = form->panel()->card(form->panel()->shown().at(1));
    ASSERT_TRUE(second);
    pump(3);
    // The fields' centres, measured relative to a live card, give the same spots on any row.
    const QPoint qtyAt = second->qtyEdit()->mapTo(second, second->qtyEdit()->rect().center());
    const QPoint costAt = second->costEdit()->mapTo(second, second->costEdit()->rect().center());
    const QString first = form->panel()->shown().at(0);
    for (const bool qty : {true, false}) {
        // Pressing the first row, painted again, at that spot; then typing.
        form->panel()->card(form->panel()->shown().at(1));
        pump(3);
        // Row 0's top-left corner plus a field's offset is where that field sits on the painted
        // row.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).topLeft() + (qty ? qtyAt : costAt));
        pump(3);
        PurchaseLineCard* c = form->panel()->editor();
        ASSERT_TRUE(c);
        ASSERT_EQ(c->uid(), first);
        QLineEdit* field = qty ? c->qtyEdit() : c->costEdit();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, field) << (focus ? focus->metaObject()->className() : "none");
        QTest::keyClicks(focus, QStringLiteral("7"));
        pump(3);
        // endsWith because the cost field already holds the prefilled 30.
        EXPECT_TRUE(field->text().endsWith("7")) << field->text().toStdString();
    }
}

TEST_F(PurchaseFormTest, AProductMadeFromThePanelComesFirstSearchedByItsName) {
    signIn(kOwner);
    product(Json{{"name", "Tea"}});
    ShellWindow w({1280, 800});
    PurchaseFormScreen* form = open(w);
    SearchField* search = form->panel()->search();
    // "Zafran Tea" matches no product, so the panel offers it as a new one.
    type(search->lineEdit(), "Zafran Tea");
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    pump(5);
    EXPECT_EQ(form->panel()->emptyState()->titleLabel()->shownText(), "Nothing found");
    click(form->panel()->addAsNewButton());
    MedicineFormScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<MedicineFormScreen*>(w.stack->top())) != nullptr; }));
    EXPECT_EQ(page->nameField()->text(), "Zafran Tea");
    // Two presses of Next reach the page with the price and cost fields.
    click(page->nextButton());
    click(page->nextButton());
    type(page->priceField()->lineEdit(), "250");
    type(page->costField()->lineEdit(), "200");
    click(page->saveButton());
    // Back on the form the new product is listed first, the search still holds its name, and its
    // card is prefilled with the 200 cost and the 250 price.
    ASSERT_TRUE(waitUntil([&] { return w.stack->top() == form && form->_products.size() == 2; }));
    EXPECT_EQ(asStr(form->_products.at(0)["name"]), "Zafran Tea");
    EXPECT_EQ(search->text(), "Zafran Tea");
    ASSERT_EQ(form->panel()->shown().size(), 1);
    PurchaseLineCard* c = form->panel()->card(form->panel()->shown().at(0));
    EXPECT_EQ(c->costEdit()->text(), "200");
    EXPECT_EQ(c->priceEdit()->text(), "250");
}

TEST_F(PurchaseFormTest, NarrowLayoutSavesFromItsSheet) {
    signIn(kOwner);
    const QString sup = supplier("Ali Traders");
    const QString rice = product(Json{{"name", "Rice"}, {"unit", "Kg"}});
    // 600 wide gives the narrow layout, with the bottom bar in place of the side details.
    ShellWindow w({600, 900});
    PurchaseFormScreen* form = open(w, rice);
    // Opened for rice with Ali Traders the only supplier, the form proposes that supplier and
    // fills the search with the product's name.
    ASSERT_TRUE(waitUntil([&] { return form->_supplierUid == sup; }));
    EXPECT_FALSE(form->wide());
    EXPECT_FALSE(form->bottomSave()->isEnabled());
    EXPECT_EQ(form->panel()->search()->text(), "Rice");
    PurchaseLineCard* c = card(form, rice);
    type(c->qtyEdit(), "5");
    type(c->costEdit(), "120");
    // 5 Kg at 120 gives one item and Rs 600.
    EXPECT_EQ(form->bottomCount()->shownText(), "1 item");
    EXPECT_EQ(form->bottomTotal()->shownText(), "Rs 600");
    click(form->bottomSave());
    ASSERT_TRUE(waitUntil([&] { return form->sheetDetails() != nullptr; }));
    PurchaseDetails* sheet = form->sheetDetails();
    // A change in the sheet reaches the form and the sheet.
    click(sheet->payChip("credit"));
    EXPECT_EQ(form->_payMode, "credit");
    EXPECT_TRUE(sheet->payChip("credit")->isChecked());
    EXPECT_EQ(sheet->payableRow()->valueText()->shownText(), "Rs 600");
    type(sheet->invoiceField()->lineEdit(), "INV-9");
    click(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return w.stack->top() != form; }));
    EXPECT_EQ(w.toast(), "Stock added (P-00001).");
    const Json saved = asList(get("/purchases"));
    ASSERT_EQ(saved.size(), 1u);
    // The invoice number typed in the sheet reached the saved purchase.
    EXPECT_EQ(asStr(saved[0]["invoice_no"]), "INV-9");
}

TEST_F(PurchaseFormTest, Gallery) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    signIn(kOwner, {{"biz_kind", "pharmacy"}});
    supplier("Ali Traders");
    const QString panadol = product(tablets("Panadol", Json{{"generic", "Paracetamol"}, {"cost", 0.8}}));
    product(Json{{"name", "Sugar"}, {"unit", "Kg"}, {"price", 160}, {"opening", Json{{"qty", 20}, {"cost", 140}}}});
    product(Json{{"name", "Brufen"}, {"unit", "Tablet"}, {"pack_size", 20}, {"pack_unit", "Box"}, {"price", 4}});
    // Sizes wider than 900 take the wide layout; the narrow one saves through its sheet.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        const bool wide = size.width() > 900;
        ShellWindow w(size);
        PurchaseFormScreen* form = open(w);
        ASSERT_TRUE(waitUntil([&] { return !form->_suppliers.empty(); }));
        PurchaseLineCard* c = card(form, panadol);
        type(c->qtyEdit(), "3");
        // An expiry is set so that the card shows a date in the pictures.
        form->_entries[panadol]->expiryDate = QDate(2027, 6, 30);
        form->changed();
        if (!wide) {
            click(form->bottomSave());
            ASSERT_TRUE(waitUntil([&] { return form->sheetDetails() != nullptr; }));
            pump(20);
        }
        const QString name = wide ? QStringLiteral("purchase-form") : QStringLiteral("purchase-form-sheet");
        renderGallery(w.window, name, {wide ? kGallerySizes[0] : kGallerySizes[1]}, [&](const GalleryLook& look) {
            // In the Urdu look every text in the window must be translated.
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(w.window));
        });
        if (!wide) {
            // The narrow page itself, without its sheet.
            for (AppSheet* s : w.window->findChildren<AppSheet*>())
                if (!s->isFinished()) s->dismiss();
            pump(20);
            renderGallery(w.window, QStringLiteral("purchase-form"), {kGallerySizes[1]}, [&](const GalleryLook& look) {
                if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(w.window));
            });
        }
    }
    Clock::reset();
}

}  // namespace
}  // namespace kasro::test
