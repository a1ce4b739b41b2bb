// Bill cards: every field edits the bill, rights the user lacks never show on it.
#include "screens/selling/bill_cards.h"

#include <QLineEdit>
#include <QTest>

#include "screens/selling/bill_lines.h"
#include "selling_fixture.h"
#include "widgets/kit_text.h"
#include "widgets/pay_account_chips.h"

namespace kasro {
namespace {

// Each test uses the selling fixture's window and book.
class BillCardsTest : public test::SellingTest {};

TEST_F(BillCardsTest, DiscountKindKeepsTheValueAndAPercentOverAHundredIsRefused) {
    Bill bill = billWithTea();
    auto* card = new BillDiscountCard(bill, false);
    window->add(card);
    // Button 1 is percent and button 0 is amount.
    click(card->kinds()->buttons()[1]);  // percent
    type(card->field(), "12.5");
    EXPECT_TRUE(bill->discountPercent());
    EXPECT_DOUBLE_EQ(bill->discount(), 12.5);
    // Switching the kind keeps the number, so 12.5 percent becomes an amount of 12.5 and the field
    // still reads 12.5.
    click(card->kinds()->buttons()[0]);  // amount
    EXPECT_FALSE(bill->discountPercent());
    EXPECT_DOUBLE_EQ(bill->discount(), 12.5);
    EXPECT_EQ(card->field()->text(), "12.5");
    click(card->kinds()->buttons()[1]);
    // 100.5 percent is refused and the error is shown under the field.
    type(card->field(), "100.5");
    EXPECT_EQ(card->errorText()->text(), "A discount cannot be more than 100%.");
    EXPECT_TRUE(card->errorText()->isVisibleTo(card));
    // Text that is not a number sets the discount to 0 without showing an error.
    for (const char* unreadable : {".", "2.5.1"}) {
        card->field()->setText(unreadable);
        EXPECT_DOUBLE_EQ(bill->discount(), 0) << unreadable;
        EXPECT_FALSE(card->errorText()->isVisibleTo(card));
    }
    // The field drops letters and the minus sign as they are typed, so nothing is left.
    type(card->field(), "ab-");
    EXPECT_EQ(card->field()->text(), "");
}

TEST_F(BillCardsTest, WalkInFieldsFollowTheBillAndRefuseLetters) {
    Bill bill = billWithTea();
    bill->setWalkIn("Ali", "0300 1234567");
    auto* card = new BillCustomerCard(bill);
    window->add(card);
    EXPECT_EQ(card->nameField()->text(), "Ali");
    EXPECT_EQ(card->phoneField()->text(), "0300 1234567");
    // Letters and the dash are dropped, while the plus sign, digits and spaces are kept, both in
    // the field and on the bill.
    type(card->phoneField(), "+92 abc-300");
    EXPECT_EQ(card->phoneField()->text(), "+92 300");
    EXPECT_EQ(bill->customerPhone(), "+92 300");
    // 25 digits are cut to 20 characters.
    type(card->phoneField(), QString(25, '1'));
    EXPECT_EQ(card->phoneField()->text().size(), 20);

    // With a saved customer the walk-in fields are hidden. The detail shows the customer's phone
    // and udhaar balance, grouped as 2,400.
    bill->setCustomer(QString("c1"), "Ayesha", "0301", 2400);
    bill->setPayMode("udhaar");
    EXPECT_FALSE(card->walkInBox()->isVisibleTo(card));
    EXPECT_EQ(card->savedDetail()->text(), "0301, Udhaar Rs 2,400");
    // The walk-in button removes the customer, sets the pay mode back to full and empties the name
    // on both the field and the bill.
    click(card->walkInButton());
    EXPECT_FALSE(bill->customerUid());
    EXPECT_EQ(bill->payMode(), "full");
    EXPECT_EQ(card->nameField()->text(), "");
    EXPECT_EQ(bill->customerName(), "");
}

TEST_F(BillCardsTest, TakeawayWithTheKitchenHidesAndClearsTheTable) {
    // Tables are turned on in a restaurant, with one hall holding R1.
    settings({{"biz_kind", "restaurant"}, {"tables_on", "1"}, {"rooms_json", R"([{"name":"Roof","tables":["R1"]}])"}});
    Bill bill = billWithTea();
    bill->setTable("Roof", "R1");
    auto* card = new BillOrderCard(bill);
    window->add(card);
    // shows decides whether the order card appears at all. The last lines check that it is refused
    // for a grocery with tables off and for a quote.
    ASSERT_TRUE(BillOrderCard::shows(*bill));
    EXPECT_TRUE(card->tableRow()->isVisibleTo(card));
    EXPECT_TRUE(card->clearTableButton()->isVisibleTo(card));
    EXPECT_FALSE(card->expandMark()->isVisibleTo(card));
    // Takeaway empties the bill's table and hides the table row.
    click(card->types()->buttons()[1]);  // Takeaway
    EXPECT_EQ(bill->orderType(), "takeaway");
    EXPECT_EQ(bill->table(), "");
    EXPECT_FALSE(card->tableRow()->isVisibleTo(card));
    // Going back to dine in shows the row again, now reading No table. The clear button is hidden
    // and the expand mark is shown.
    click(card->types()->buttons()[0]);  // Dine in
    EXPECT_TRUE(card->tableRow()->isVisibleTo(card));
    EXPECT_EQ(card->tableText()->text(), "No table");
    EXPECT_FALSE(card->clearTableButton()->isVisibleTo(card));
    EXPECT_TRUE(card->expandMark()->isVisibleTo(card));

    settings({{"biz_kind", "grocery"}, {"tables_on", "0"}});
    EXPECT_FALSE(BillOrderCard::shows(*bill));
    settings({{"biz_kind", "restaurant"}});
    bill->setQuote(true);
    EXPECT_FALSE(BillOrderCard::shows(*bill));
}

TEST_F(BillCardsTest, WithoutRightsTheFormCorrectsTheBillToWhatShows) {
    // This cashier has only the right to add sales.
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    Bill bill = book->current();
    // add returns a false value when it succeeds. The price is then set to 40, a discount is added
    // and partial payment is chosen, all of which this user has no right to do.
    ASSERT_FALSE(bill->add(product("tea", "Tea", 100, 50)));
    bill->setPrice(bill->lines()[0].key(), 40);
    bill->setDiscount(true, 10);
    bill->setPayMode("partial");  // a resumed bill from a user with more rights
    auto* form = new BillForm(bill);
    window->add(form);
    test::settle();
    // Building the form puts the bill back to what this user can do: full payment, no discount and
    // the product's own price of 50.
    EXPECT_EQ(bill->payMode(), "full");
    EXPECT_DOUBLE_EQ(bill->discount(), 0);
    EXPECT_DOUBLE_EQ(bill->lines()[0].price, 50);
    EXPECT_EQ(form->discountCard(), nullptr);
    EXPECT_EQ(form->modeSwitch(), nullptr);
    // Only one pay mode is offered, and the udhaar note is shown.
    ASSERT_EQ(form->paymentCard()->modes()->buttons().size(), 1);
    EXPECT_TRUE(form->paymentCard()->udhaarNote()->isVisibleTo(form));
}

TEST_F(BillCardsTest, PaymentModesAndTheAccountChipsFillTheBill) {
    Bill bill = billWithTea();
    auto* card = new BillPaymentCard(bill, false);
    window->add(card);
    // No service: the stand-ins show and the bill keeps what it has.
    ASSERT_EQ(card->modes()->buttons().size(), 3);
    // Partial shows the paid field and the note that a customer is needed.
    click(card->modes()->buttons()[1]);
    EXPECT_EQ(bill->payMode(), "partial");
    EXPECT_TRUE(card->paidField()->isVisibleTo(card));
    EXPECT_TRUE(card->needsCustomer()->isVisibleTo(card));
    // The letter is dropped as it is typed, so 1x50 reaches the bill as 150.
    type(card->paidField(), "1x50");
    EXPECT_EQ(bill->paidText(), "150");
    // The third mode hides the account chips.
    click(card->modes()->buttons()[2]);
    EXPECT_FALSE(card->chips()->isVisibleTo(card));
    click(card->modes()->buttons()[0]);
    // After going back to the first mode, chip 1 fills in the bill's account and method, and the
    // chip shows as checked.
    click(card->chips()->chips()[1]);
    EXPECT_EQ(bill->account(), "1002");
    EXPECT_EQ(bill->method(), "bank");
    EXPECT_TRUE(card->chips()->chips()[1]->isChecked());
}

// sync is called after each change so the form reads the bill's saving state again. The form is
// disabled only while the bill is saving.
TEST_F(BillCardsTest, WhileTheBillSavesTheFormIsDisabled) {
    Bill bill = billWithTea();
    auto* form = new BillForm(bill);
    window->add(form);
    EXPECT_TRUE(form->isEnabled());
    bill->_setSaving(true);
    form->sync();
    EXPECT_FALSE(form->isEnabled());
    bill->_setSaving(false);
    form->sync();
    EXPECT_TRUE(form->isEnabled());
}

}  // namespace
}  // namespace kasro
