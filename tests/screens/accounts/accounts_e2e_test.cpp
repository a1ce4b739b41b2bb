// From the signed-in shell of an offline shop over the real store: a cash sale on the selling
// screen, an expense through F9's voucher form with a new account, the books' refusal of more than
// the cash holds, and the selling screen's payment card showing the cash left.
#include <QTest>

#include "accounts_shell_fixture.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/selling/pos_browser.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/kit_combo.h"

namespace kasro::test {
namespace {

class AccountsShellTest : public AccountsShellFixture {
protected:
    static Json productNamed(PosScreen* pos, const QString& name) {
        for (const Json& p : pos->catalogue().products())
            if (asStr(p.value("name", Json())) == name) return p;
        return Json();
    }
    // The visible page of that type inside the window.
    template <class T>
    static T* shown(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    // The chip of the account code on the bill panel's payment card, once the chips have their list.
    static PayAccountChip* cashChip(PosScreen* pos) {
        if (!pos->billPanel()) return nullptr;
        auto* chips = pos->billPanel()->findChild<PayAccountChips*>();
        if (!chips || !chips->loaded()) return nullptr;
        for (PayAccountChip* c : chips->chips())
            if (c->code() == QLatin1String("1001")) return c;
        return nullptr;
    }
};

TEST_F(AccountsShellTest, AnExpenseFromTheShellIsRefusedBeyondTheCashAndShowsOnTheSellingScreen) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Tea Chest"), 1200);
    ShellWindow w({1600, 900});

    // A cash sale of Rs 1,200.
    w.key(Qt::Key_F2);
    PosScreen* pos = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }, 10000));
    ASSERT_TRUE(pos->wide());
    const Json tea = productNamed(pos, QStringLiteral("Tea Chest"));
    ASSERT_TRUE(tea.is_object());
    pos->_add(tea);
    pump(10);
    ASSERT_TRUE(waitUntil([&] { return cashChip(pos) != nullptr; }, 10000));
    tapOn(pos->billPanel()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("sales")) == 1; }, 10000));
    settle();
    // The receipt may stand over the shell; back to the shell.
    w.stack->popToFirst();
    pump(10);

    // F9, "Add expense": paid from Cash in Hand.
    w.key(Qt::Key_F9);
    AccountsScreen* accounts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (accounts = shown<AccountsScreen>(w.window)) != nullptr; }, 5000));
    ASSERT_EQ(accounts->addButtons().size(), 4);
    EXPECT_EQ(accounts->addButtons()[0]->label(), "Add expense");
    tapOn(accounts->addButtons()[0]);
    _VoucherDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog<_VoucherDialog>(w.window)) != nullptr; }, 10000));
    EXPECT_EQ(d->creditPicker()->combo()->currentText(), "Cash in Hand");

    // "New expense account" makes Electricity and picks it.
    tapOn(d->newAccountButton());
    _AccountDialog* a = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (a = openDialog<_AccountDialog>(w.window)) != nullptr; }, 10000));
    EXPECT_FALSE(a->typeBox()->isEnabled());
    typeText(a->nameField()->lineEdit(), "Electricity");
    tapOn(a->saveButton());
    ASSERT_TRUE(waitUntil([&] { return d->debitPicker()->combo()->currentText() == "Electricity"; }, 10000));

    // 1,500: this device's books refuse a short account, so the warning offers no way on (no "Save
    // anyway" that could only end in the refusal); nothing is sent and the form keeps what was typed.
    typeText(d->amountField()->lineEdit(), "1500");
    tapOn(d->saveButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(w.window)) != nullptr; }, 5000));
    EXPECT_TRUE(textsIn(ask).contains("Not enough in Cash in Hand"));
    EXPECT_EQ(buttonLabelled(ask, "Save anyway"), nullptr);
    tapOn(buttonLabelled(ask, "OK"));
    ASSERT_TRUE(waitUntil([&] { return openConfirm(w.window) == nullptr; }, 5000));
    EXPECT_FALSE(d->busy);
    EXPECT_EQ(openDialog<_VoucherDialog>(w.window), d);
    EXPECT_EQ(d->amountField()->text(), "1,500");

    // 700 is saved.
    typeText(d->amountField()->lineEdit(), "700");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_VoucherDialog>(w.window) == nullptr; }, 10000));
    EXPECT_EQ(w.toast(), "Saved EXP-0001");

    // Once the chips' list is read again, the selling screen's payment card shows the cash left.
    Clock::setFixed(Clock::now().addSecs(61));
    w.key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return shown<PosScreen>(w.window) == pos; }, 5000));
    pos->_newBill();
    pos->_add(tea);
    pump(10);
    PayAccountChip* chip = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chip = cashChip(pos)) != nullptr; }, 10000));
    EXPECT_EQ(chip->shownText(), "Cash in Hand  Rs 500");
}

}  // namespace
}  // namespace kasro::test
