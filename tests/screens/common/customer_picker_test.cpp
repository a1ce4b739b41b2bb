// Choosing and adding customers and receiving payments, against the real store through the router.
#include "screens/common/customer_picker.h"

#include <QLineEdit>
#include <QTest>

#include "data/api_client.h"
#include "screens/selling/bill_cards.h"
#include "screens/selling/store_selling_fixture.h"
#include "widgets/error_box.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/pay_account_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

// This drives a task to its first suspension without blocking and returns its Outcome. The test
// can then work the sheet the task is waiting on and check done and value later.
template <class T>
std::shared_ptr<test::detail::Outcome<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<test::detail::Outcome<T>>();
    test::detail::drive(std::move(task), out);
    return out;
}

class CustomerPickerTest : public test::StoreSellingTest {
protected:
    // Adds a customer through the router, as the screens do; its record.
    Json addCustomer(const char* name, const char* phone, double opening = 0) {
        Json body{{"name", name}, {"phone", phone}, {"address", ""}, {"opening_balance", opening}, {"note", ""}};
        const Json added = test::runTask(ApiClient::instance().post("/customers", body));
        return test::runTask(ApiClient::instance().get("/customers/" + asStr(added["uid"])));
    }
    static QStringList names(const CustomerSheet* sheet) {
        QStringList out;
        for (const Json& row : sheet->rows()) out << asStr(row["name"]);
        return out;
    }
};

TEST_F(CustomerPickerTest, TheSheetSearchesAndATapReturnsThatCustomer) {
    addCustomer("Ali Raza", "0300 1111111", 1500);
    addCustomer("Ayesha Khan", "0301 2222222");
    addCustomer("Bilal", "");
    // Picking waits for a tap on the sheet, so the task is started, not run to completion.
    auto picked = start(pickSaleCustomer(context()));
    CustomerSheet* sheet = openSheet<CustomerSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return !sheet->loading(); }));
    EXPECT_EQ(sheet->shownBody(), sheet->list());
    EXPECT_EQ(names(sheet).size(), 3);

    // Searching "2222" matches on the phone number, leaving only Ayesha.
    QTest::keyClicks(sheet->search()->lineEdit(), "2222");
    QTest::keyClick(sheet->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return names(sheet).size() == 1; }));
    EXPECT_EQ(names(sheet), QStringList{"Ayesha Khan"});

    sheet->search()->lineEdit()->clear();
    QTest::keyClicks(sheet->search()->lineEdit(), "nobody");
    QTest::keyClick(sheet->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return sheet->shownBody() == sheet->emptyView(); }));
    EXPECT_EQ(sheet->emptyView()->titleLabel()->text(), "No customers found");

    // The search field's clear button brings back all three customers without typing.
    sheet->search()->clearButton()->click();
    ASSERT_TRUE(until([&] { return names(sheet).size() == 3; }));
    const QRect first = sheet->list()->rowRect(0);
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(until([&] { return picked->done; }));
    ASSERT_TRUE(picked->value && picked->value->has_value());
    EXPECT_EQ(asStr((**picked->value)["name"]), "Ali Raza");
    EXPECT_DOUBLE_EQ(asDouble((**picked->value)["balance"]), 1500);
}

TEST_F(CustomerPickerTest, TypingLoadsOnceAfterThePauseAndOnlyAnOwedBalanceShowsAPill) {
    // ManualTimers advances timers by hand, so the search pause can be measured to the
    // millisecond.
    test::ManualTimers clock;
    addCustomer("Ali Raza", "0300 1111111");
    addCustomer("Alina", "0300 2222222");
    addCustomer("Bilal", "");
    auto picked = start(pickSaleCustomer(context()));
    CustomerSheet* sheet = openSheet<CustomerSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return !sheet->loading(); }));
    ASSERT_EQ(sheet->loadsStarted(), 1);
    // Each key comes 200 ms after the last, so the pause keeps restarting and no load starts.
    // After the last key, 200 + 149 = 349 ms still starts nothing, and the next 1 ms reaches 350
    // and starts exactly one more load.
    for (const char* key : {"a", "l", "i", "n"}) {
        QTest::keyClicks(sheet->search()->lineEdit(), key);
        clock.advance(200);
    }
    EXPECT_EQ(sheet->loadsStarted(), 1);
    clock.advance(149);
    EXPECT_EQ(sheet->loadsStarted(), 1);
    clock.advance(1);
    EXPECT_EQ(sheet->loadsStarted(), 2);
    ASSERT_TRUE(until([&] { return names(sheet) == QStringList{"Alina"}; }));

    const struct {
        Json balance;
        const char* pill;
    } cases[] = {{0.009, ""}, {0.01, "Udhaar Rs 0.01"}, {2400, "Udhaar Rs 2,400"}, {-5, ""}, {"x", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(customerUdhaarPill(Json{{"name", "A"}, {"balance", c.balance}}), c.pill) << c.balance.dump();
}

TEST_F(CustomerPickerTest, NewFromTheSheetTakesTheSearchAndClosesBothWithTheNewCustomer) {
    Bill bill = book->current();
    auto* card = new BillCustomerCard(bill);
    window->add(card);
    // The card's choose button opens the customer sheet that the bill's pick waits on.
    click(card->chooseButton());
    CustomerSheet* sheet = openSheet<CustomerSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return !sheet->loading(); }));
    QTest::keyClicks(sheet->search()->lineEdit(), "Zara");
    QTest::keyClick(sheet->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return sheet->shownBody() == sheet->emptyView(); }));
    // New, pressed from an empty search, opens the dialog with the search text as the name.
    click(sheet->newButton());
    NewCustomerDialog* dialog = openSheet<NewCustomerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), "Zara");
    EXPECT_EQ(dialog->phoneField()->text(), "");
    // The phone field drops letters and the dash, keeping digits and the space.
    QTest::keyClicks(dialog->phoneField(), "0302 abc-3333333");
    EXPECT_EQ(dialog->phoneField()->text(), "0302 3333333");
    click(dialog->saveButton());
    // Saving stores the customer, sets it on the bill, and closes both the dialog and the sheet
    // beneath it.
    ASSERT_TRUE(until([&] { return bill->customerUid().has_value(); }));
    EXPECT_EQ(bill->customerName(), "Zara");
    EXPECT_EQ(bill->customerPhone(), "0302 3333333");
    EXPECT_EQ(openSheet<CustomerSheet>(), nullptr);
    EXPECT_EQ(openSheet<NewCustomerDialog>(), nullptr);
    EXPECT_EQ(count("customers"), 1);
    EXPECT_TRUE(card->savedBox()->isVisibleTo(card));
}

TEST_F(CustomerPickerTest, TheDialogRefusesABlankNameAndKeepsEntriesOnARefusedPhone) {
    addCustomer("Ali Raza", "0300 1111111");
    Bill bill = book->current();
    // The bill's walk-in name and phone prefill the dialog, with the name trimmed.
    bill->setWalkIn("  Sana  ", "0300 1111111");
    auto* card = new BillCustomerCard(bill);
    window->add(card);
    click(card->newCustomerButton());
    NewCustomerDialog* dialog = openSheet<NewCustomerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), "Sana");
    EXPECT_EQ(dialog->phoneField()->text(), "0300 1111111");

    // A blank name is refused before anything is sent: the dialog never goes busy and no customer
    // is stored.
    dialog->nameField()->setText("   ");
    click(dialog->saveButton());
    EXPECT_TRUE(dialog->errorBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->errorBox()->message(), "Enter a name");
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(count("customers"), 1);

    type(dialog->nameField(), "Sana");
    type(dialog->addressField(), "Gulberg");
    click(dialog->saveButton());
    ASSERT_TRUE(until([&] { return !dialog->busy(); }));
    // The store refuses the phone Ali already has, and every field keeps what was entered.
    EXPECT_EQ(dialog->errorBox()->message(), "A customer with this phone number already exists");
    EXPECT_EQ(openSheet<NewCustomerDialog>(), dialog);
    EXPECT_EQ(dialog->nameField()->text(), "Sana");
    EXPECT_EQ(dialog->phoneField()->text(), "0300 1111111");
    EXPECT_EQ(dialog->addressField()->text(), "Gulberg");
    EXPECT_FALSE(bill->customerUid().has_value());

    click(dialog->cancelButton());
    EXPECT_EQ(openSheet<NewCustomerDialog>(), nullptr);
    EXPECT_FALSE(bill->customerUid().has_value());
    EXPECT_EQ(count("customers"), 1);
}

TEST_F(CustomerPickerTest, ADialogThatIsSavingCannotBeDismissed) {
    // Adding quickly opens the dialog straight away with the given name and phone.
    auto added = start(addCustomerQuick(context(), "Sana", "0300 5556667"));
    NewCustomerDialog* dialog = openSheet<NewCustomerDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* sheet = findAncestor<AppSheet>(dialog);
    {
        // The hold keeps the save in flight until the block ends, so dismissing is tried while the
        // dialog is busy.
        test::WorkerHold hold;
        click(dialog->saveButton());
        ASSERT_TRUE(dialog->busy());
        // Dismissing is ignored while the save runs, and the cancel button is disabled for the
        // same span.
        sheet->dismiss();
        test::settle();
        EXPECT_FALSE(sheet->isFinished());
        EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    }
    ASSERT_TRUE(until([&] { return added->done; }));
    ASSERT_TRUE(added->value && added->value->has_value());
    EXPECT_EQ(asStr((**added->value)["name"]), "Sana");
    EXPECT_EQ(count("customers"), 1);
}

TEST_F(CustomerPickerTest, WithoutAnyRightToAddAToastSaysSoAndNoDialogOpens) {
    // A viewer with only sales rights gets a toast, and the add returns no customer without
    // opening a dialog.
    signInAs(R"({"role":"viewer","perms":["sales"]})");
    auto added = start(addCustomerQuick(context(), "Ali"));
    test::settle();
    ASSERT_TRUE(added->done);
    EXPECT_FALSE(added->value->has_value());
    EXPECT_EQ(openSheet<NewCustomerDialog>(), nullptr);
    EXPECT_EQ(toast(), "The shop owner has not let you add customers. Ask them under Roles & permissions.");
}

TEST_F(CustomerPickerTest, ThePaymentAmountStartsFromTheUdhaar) {
    auto done = start(receivePayment(context()));
    PaymentSheet* sheet = openSheet<PaymentSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->customerName()->text(), "Choose customer");
    EXPECT_EQ(sheet->amountField()->text(), "");
    const struct {
        double balance;
        const char* filled;
    } cases[] = {{2400, "2400"}, {12.25, "12.25"}, {99.5, "99.5"}, {0.01, "0.01"}, {0.009, ""}, {0, ""}, {-50, ""}};
    for (const auto& c : cases) {
        sheet->setCustomer(Json{{"uid", "c1"}, {"name", "Ayesha"}, {"balance", c.balance}});
        EXPECT_EQ(sheet->amountField()->text(), c.filled) << c.balance;
    }
    EXPECT_EQ(sheet->customerName()->text(), "Ayesha");
    // The balance line shows the last customer's -50 as it is, even though no amount was filled.
    EXPECT_EQ(sheet->customerBalance()->text(), "Udhaar Rs -50");
    // The amount field keeps only digits and dots, so "1a2,5" becomes 125.
    type(sheet->amountField(), "1a2,5");
    EXPECT_EQ(sheet->amountField()->text(), "125");
    sheet->amountField()->clear();
}

TEST_F(CustomerPickerTest, PaymentRefusalsAndASavedPaymentToastsItsNumber) {
    const Json ali = addCustomer("Ali Raza", "0300 1111111", 2400);
    // Two payments of 100 bring Ali's 2400 to 2200 and use up the first two payment numbers, so
    // the next saved one is R-00003.
    for (int i = 0; i < 2; ++i)
        test::runTask(ApiClient::instance().post(
            "/payments", Json{{"customer_uid", asStr(ali["uid"])}, {"amount", 100}, {"method", "cash"}}));
    auto done = start(receivePayment(context()));
    PaymentSheet* sheet = openSheet<PaymentSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->amountField()->setText("50");
    click(sheet->saveButton());
    // The customer is checked before the amount, so a valid 50 still fails without one.
    EXPECT_EQ(sheet->errorBox()->message(), "Choose a customer");

    // The customer comes from the customer sheet.
    click(sheet->customerCard());
    CustomerSheet* picker = openSheet<CustomerSheet>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(until([&] { return !picker->loading(); }));
    picker->pick(0);
    test::settle();
    EXPECT_EQ(sheet->customerName()->text(), "Ali Raza");
    EXPECT_EQ(sheet->amountField()->text(), "2200");

    // Malformed, empty, lone-dot and zero amounts are all refused before sending, so the store
    // still has just the two earlier payments.
    for (const char* bad : {"2.5.1", "", ".", "0", "0.00"}) {
        sheet->amountField()->setText(bad);
        click(sheet->saveButton());
        EXPECT_EQ(sheet->errorBox()->message(), "Enter an amount") << bad;
    }
    EXPECT_EQ(count("payments"), 2);

    // The save waits until the pay account has loaded and a code is chosen.
    ASSERT_TRUE(until([&] { return !sheet->accountCode().isEmpty(); }));
    type(sheet->amountField(), "700.5");
    // The note is stored trimmed, as "March".
    type(sheet->noteField(), "  March  ");
    click(sheet->saveButton());
    ASSERT_TRUE(until([&] { return done->done; }));
    EXPECT_TRUE(*done->value);
    EXPECT_EQ(toast(), "Payment R-00003 saved.");
    const Json stored = job([](Db& db) {
        return db.query(QStringLiteral("SELECT amount, method, note FROM payments ORDER BY no DESC LIMIT 1"));
    });
    EXPECT_DOUBLE_EQ(asDouble(stored[0]["amount"]), 700.5);
    EXPECT_EQ(asStr(stored[0]["method"]), "cash");
    EXPECT_EQ(asStr(stored[0]["note"]), "March");
}

TEST_F(CustomerPickerTest, APaymentTheStoreRefusesShowsItsSentenceAndStays) {
    const Json ali = addCustomer("Ali Raza", "0300 1111111", 300);
    // This cashier is signed in with rights the store does not accept for a payment, so the
    // refusal comes from the store, not the sheet.
    signInAs(R"({"role":"cashier","perms":["sales.add","customers"]})");
    auto done = start(receivePayment(context(), ali));
    PaymentSheet* sheet = openSheet<PaymentSheet>();
    ASSERT_NE(sheet, nullptr);
    // Passing Ali in directly skips the picker and prefills his 300 owed.
    EXPECT_EQ(sheet->amountField()->text(), "300");
    click(sheet->saveButton());
    ASSERT_TRUE(until([&] { return !sheet->busy(); }));
    EXPECT_EQ(sheet->errorBox()->message(), "You do not have permission for this.");
    EXPECT_EQ(openSheet<PaymentSheet>(), sheet);
    // The receive task is still waiting, because the refused sheet stays open.
    EXPECT_FALSE(done->done);
}

}  // namespace
}  // namespace kasro
