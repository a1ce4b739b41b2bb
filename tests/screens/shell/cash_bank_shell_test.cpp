// Cash and bank end to end from the signed-in shell of an offline shop over the real store: money put
// into cash in hand, a second till added and filled by a transfer, an expense from the Expenses entry,
// and the page, its totals and the selling screen's payment card following along.
#include <QTest>

#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/accounts_shell_fixture.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/cash_bank.h"
#include "screens/accounts/expenses_view.h"
#include "screens/accounts/money_account_form.h"
#include "screens/accounts/take_out.h"
#include "screens/selling/pos_browser.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/kit_combo.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class CashBankShellTest : public AccountsShellFixture {
protected:
    template <class T>
    static T* shown(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    // A drawer entry of the wide shell, then its page once shown.
    template <class T>
    T* openEntry(ShellWindow& w, const QString& label) {
        QTest::mouseClick(w.shell->fixedDrawer()->tile(label), Qt::LeftButton);
        pump(10);
        T* page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (page = shown<T>(w.window)) != nullptr; }, 10000)) << label.toStdString();
        return page;
    }
    // The chart and the chosen account's statement on screen.
    static bool settled(MoneyLedgerScreen* page, qint64 chosen) {
        return page && page->view()->hasData() && !page->view()->loading() && page->ledger() &&
               page->ledger()->accountId() == chosen && page->ledger()->view()->hasData() &&
               !page->ledger()->view()->loading();
    }
    static QString balanceOf(MoneyLedgerScreen* page, qint64 id) {
        MoneyAccountCard* card = page->card(id);
        return card ? card->balanceText()->text() : QString();
    }
    static QString total(MoneyLedgerScreen* page, int index) {
        return page->totals()->tile(index)->valueText()->text();
    }
};

TEST_F(CashBankShellTest, MoneyInATillAddedAMoveAndAnExpenseShowOnThePageAndTheSellingScreen) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Tea Chest"), 1200);
    ShellWindow w({1600, 900});

    // Drawer "Cash / Bank": the two built-in accounts at nothing, cash in hand chosen.
    auto* page = openEntry<MoneyLedgerScreen>(w, QStringLiteral("Cash / Bank"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->ledger() && settled(page, page->ledger()->accountId()); }, 10000));
    ASSERT_EQ(page->list().size(), 2u);
    const qint64 cashId = asInt(page->list()[0]["id"]);
    const qint64 bankId = asInt(page->list()[1]["id"]);
    EXPECT_EQ(asStr(page->list()[0]["name"]), "Cash in Hand");
    EXPECT_EQ(asStr(page->list()[1]["name"]), "Bank and Wallets");
    EXPECT_EQ(page->ledger()->accountId(), cashId);
    EXPECT_TRUE(page->card(cashId)->selected());
    EXPECT_EQ(balanceOf(page, cashId), "Rs 0");
    EXPECT_EQ(balanceOf(page, bankId), "Rs 0");

    // "Deposit" on cash in hand: the owner puts in 5,000.
    tapOn(page->card(cashId)->depositButton());
    _AddMoneyDialog* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = openDialog<_AddMoneyDialog>(w.window)) != nullptr; }, 10000));
    pump(5);
    EXPECT_EQ(add->_src, "owner");
    typeText(add->amountField()->lineEdit(), "5000");
    tapOn(add->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_AddMoneyDialog>(w.window) == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return balanceOf(page, cashId) == "Rs 5,000" && settled(page, cashId); }, 10000));
    EXPECT_EQ(total(page, 0), "Rs 5,000");
    EXPECT_EQ(total(page, 2), "Rs 5,000");
    ASSERT_TRUE(waitUntil([&] { return page->ledger()->lines().size() == 1; }, 10000));
    EXPECT_DOUBLE_EQ(asDouble(page->ledger()->lines()[0]["debit"]), 5000);

    // "Add account": cash, "Till 2": a new card, chosen, its statement shown.
    tapOn(page->addAccountButton());
    _MoneyAccountDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = openDialog<_MoneyAccountDialog>(w.window)) != nullptr; }, 10000));
    pump(5);
    tapOn(form->chip(QStringLiteral("cash")));
    typeText(form->nameField()->lineEdit(), "Till 2");
    tapOn(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_MoneyAccountDialog>(w.window) == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return page->list().size() == 3; }, 10000));
    const qint64 tillId = asInt(page->list()[1]["id"]);
    EXPECT_EQ(asStr(page->list()[1]["name"]), "Till 2");
    ASSERT_TRUE(waitUntil([&] { return settled(page, tillId); }, 10000));
    EXPECT_TRUE(page->card(tillId)->selected());
    EXPECT_EQ(page->ledger()->statementTitle()->text(), "Statement: Till 2");

    // "Transfer": 1,200 from cash in hand to Till 2.
    tapOn(page->transferButton());
    _TransferDialog* move = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (move = openDialog<_TransferDialog>(w.window)) != nullptr; }, 10000));
    pump(5);
    tapOn(move->fromTiles()->tile(cashId));
    tapOn(move->toTiles()->tile(tillId));
    EXPECT_EQ(move->from, cashId);
    EXPECT_EQ(move->to, tillId);
    typeText(move->amountField()->lineEdit(), "1200");
    tapOn(move->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_TransferDialog>(w.window) == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return balanceOf(page, tillId) == "Rs 1,200"; }, 10000));
    EXPECT_EQ(balanceOf(page, cashId), "Rs 3,800");

    // Drawer "Expenses": "Add expense", 650 from cash in hand on a new expense account.
    auto* accounts = openEntry<AccountsScreen>(w, QStringLiteral("Expenses"));
    ASSERT_TRUE(accounts && accounts->expenses());
    ExpensesView* expenses = accounts->expenses();
    ASSERT_TRUE(
        waitUntil([&] { return expenses->list()->view()->result() && !expenses->list()->view()->loading(); }, 10000));
    EXPECT_TRUE(expenses->list()->data().rows().empty());
    ASSERT_TRUE(expenses->addButton());
    tapOn(expenses->addButton());
    _VoucherDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog<_VoucherDialog>(w.window)) != nullptr; }, 10000));
    pump(5);
    EXPECT_EQ(d->creditPicker()->combo()->currentText(), "Cash in Hand");
    tapOn(d->newAccountButton());
    _AccountDialog* a = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (a = openDialog<_AccountDialog>(w.window)) != nullptr; }, 10000));
    typeText(a->nameField()->lineEdit(), "Electricity");
    tapOn(a->saveButton());
    ASSERT_TRUE(waitUntil([&] { return d->debitPicker()->combo()->currentText() == "Electricity"; }, 10000));
    typeText(d->amountField()->lineEdit(), "650");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_VoucherDialog>(w.window) == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return expenses->list()->data().rows().size() == 1; }, 10000));
    EXPECT_EQ(expenses->totalBar()->labelText()->text(), "Total expense (1)");
    EXPECT_EQ(expenses->totalBar()->valueText()->text(), "Rs 650");
    EXPECT_EQ(asStr(expenses->list()->data().rows()[0]["debit_name"]), "Electricity");

    // Back on "Cash / Bank": what is left in cash in hand and in all the cash.
    page = openEntry<MoneyLedgerScreen>(w, QStringLiteral("Cash / Bank"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(page, cashId); }, 10000));
    EXPECT_EQ(balanceOf(page, cashId), "Rs 3,150");
    EXPECT_EQ(total(page, 0), "Rs 4,350");
    EXPECT_EQ(total(page, 2), "Rs 4,350");

    // The selling screen's payment card lists the new till, once its list is read again.
    Clock::setFixed(Clock::now().addSecs(61));
    w.key(Qt::Key_F2);
    PosScreen* pos = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }, 10000));
    pos->_newBill();
    for (const Json& p : pos->catalogue().products())
        if (asStr(p.value("name", Json())) == QLatin1String("Tea Chest")) pos->_add(p);
    pump(10);
    QStringList lines;
    ASSERT_TRUE(waitUntil(
        [&] {
            lines.clear();
            auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
            if (!chips || !chips->loaded()) return false;
            for (PayAccountChip* c : chips->chips()) lines << c->shownText();
            return !lines.isEmpty();
        },
        10000));
    EXPECT_TRUE(lines.contains("Till 2  Rs 1,200")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("Cash in Hand  Rs 3,150")) << lines.join(" | ").toStdString();
}

}  // namespace
}  // namespace kasro::test
