// The accounts page from the signed-in shell of an offline shop over the real store: F9's overview
// follows a cash sale, an expense with a new account, the profit and loss it leads to, the trial
// balance from the menu, and a loan taken from the loans section.
#include <QTest>

#include "screens/accounts/account_links.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/accounts_shell_fixture.h"
#include "screens/accounts/books_check.h"
#include "screens/accounts/cash_bank.h"
#include "screens/accounts/loans_view.h"
#include "screens/accounts/overview_view.h"
#include "screens/accounts/statements_view.h"
#include "screens/selling/pos_browser.h"
#include "screens/selling/pos_screen.h"
#include "widgets/async_view.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"

namespace kasro::test {
namespace {

class AccountsScreenShellTest : public AccountsShellFixture {
protected:
    // Returns the first visible widget of the type under the window, or nullptr; hidden pages of
    // the same type are skipped.
    template <class T>
    static T* shown(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    // The overview on screen once its figures are read.
    static _OverviewView* overview(QWidget* window) {
        // Waits up to 10000 ms for a visible overview whose figures have loaded; if the wait runs
        // out it returns the last view found, still loading, or nullptr.
        _OverviewView* o = nullptr;
        waitUntil([&] { return (o = shown<_OverviewView>(window)) && o->live()->hasData() && !o->live()->loading(); },
                  10000);
        return o;
    }
    static QString tileValue(_OverviewView* o, const char* label) {
        StatTile* t = o->tile(QString::fromLatin1(label));
        // A missing tile gives "?", so the comparison fails instead of crashing.
        return t ? t->valueText()->text() : QStringLiteral("?");
    }
    static QString periodValue(_OverviewView* o, const QString& label) {
        for (InfoRow* r : o->periodCard()->findChildren<InfoRow*>())
            if (r->labelText()->text() == label) return r->valueText()->text();
        return QStringLiteral("?");
    }
    static QStringList texts(QWidget* w) {
        QStringList out;
        for (KitText* t : w->findChildren<KitText*>())
            if (t->isVisibleTo(w)) out << t->text();
        return out;
    }
    // Picks the last menu tile with that exact label and taps it, failing the test when there is
    // none.
    void fromMenu(ShellWindow& w, const QString& label) {
        _DrawerTile* tile = nullptr;
        for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
            if (t->item().label == label) tile = t;
        ASSERT_TRUE(tile) << label.toStdString();
        tapOn(tile);
    }
};

TEST_F(AccountsScreenShellTest, TheOverviewFollowsASaleAnExpenseAndALoan) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Solar Panel"), 2400);
    ShellWindow w({1600, 900});

    // F9: the overview on All.
    w.key(Qt::Key_F9);
    _OverviewView* o = overview(w.window);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->range().isAllTime);
    EXPECT_EQ(shown<AccountsScreen>(w.window)->head()->titleLabel()->text(), "Overview");
    // Before any sale the cash in hand is Rs 0.
    EXPECT_EQ(tileValue(o, "Cash in hand"), "Rs 0");

    // A cash sale of Rs 2,400 on the selling screen.
    w.key(Qt::Key_F2);
    PosScreen* pos = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }, 10000));
    Json panel;
    for (const Json& p : pos->catalogue().products())
        if (asStr(p.value("name", Json())) == "Solar Panel") panel = p;
    ASSERT_TRUE(panel.is_object());
    // The product is added to the bill directly, and the save waits until the pay account chips
    // have loaded.
    pos->_add(panel);
    pump(10);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
            return chips && chips->loaded();
        },
        10000));
    tapOn(pos->billPanel()->saveButton());
    // The sale is taken as made once the sales table holds one row.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("sales")) == 1; }, 10000));
    settle();
    w.stack->popToFirst();
    pump(10);

    w.key(Qt::Key_F9);
    ASSERT_TRUE(
        waitUntil([&] { return (o = overview(w.window)) && tileValue(o, "Cash in hand") == "Rs 2,400"; }, 10000));
    EXPECT_EQ(periodValue(o, QStringLiteral("Sales")), "Rs 2,400");

    // "Add expense": 900 from Cash in Hand to a new account "Generator fuel".
    ASSERT_EQ(o->addButtons().size(), 4);
    tapOn(o->addButtons()[0]);
    _VoucherDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog<_VoucherDialog>(w.window)) != nullptr; }, 10000));
    EXPECT_EQ(d->creditPicker()->combo()->currentText(), "Cash in Hand");
    tapOn(d->newAccountButton());
    _AccountDialog* a = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (a = openDialog<_AccountDialog>(w.window)) != nullptr; }, 10000));
    typeText(a->nameField()->lineEdit(), "Generator fuel");
    tapOn(a->saveButton());
    // The new account, once saved, becomes the voucher's debit account.
    ASSERT_TRUE(waitUntil([&] { return d->debitPicker()->combo()->currentText() == "Generator fuel"; }, 10000));
    typeText(d->amountField()->lineEdit(), "900");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_VoucherDialog>(w.window) == nullptr; }, 10000));
    // 2,400 from the sale less the 900 expense leaves Rs 1,500.
    ASSERT_TRUE(waitUntil([&] { return tileValue(o, "Cash in hand") == "Rs 1,500"; }, 10000));
    // The Cash / Bank page shows the same for Cash in Hand.
    fromMenu(w, QStringLiteral("Cash / Bank"));
    MoneyLedgerScreen* money = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (money = shown<MoneyLedgerScreen>(w.window)) && money->view()->hasData() &&
                   !money->view()->loading();
        },
        10000));
    ASSERT_FALSE(money->list().empty());
    EXPECT_EQ(asStr(money->list()[0]["name"]), "Cash in Hand");
    // The first listed money account is Cash in Hand, and its card shows the same Rs 1,500.
    EXPECT_EQ(money->card(asInt(money->list()[0]["id"]))->balanceText()->text(), "Rs 1,500");
    w.key(Qt::Key_F9);
    ASSERT_TRUE(
        waitUntil([&] { return (o = overview(w.window)) && tileValue(o, "Cash in hand") == "Rs 1,500"; }, 10000));

    // "Net profit" opens the profit and loss: the expense under operating expenses, the net
    // equal to sales less the cost (half the price here) and the 900.
    AccountsScreen* page = shown<AccountsScreen>(w.window);
    tapOn(o->tile(QStringLiteral("Net profit"))->card());
    _StatementsView* st = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (st = shown<_StatementsView>(w.window)) && st->list() && !st->live()->loading(); }, 10000));
    EXPECT_EQ(page->head()->titleLabel()->text(), "Statements");
    EXPECT_EQ(st->tab(), "pl");
    QStringList lines;
    // Each amount row is read through its child texts named "label" and "value" as "label =
    // value".
    for (_TapRow* r : st->list()->findChildren<_TapRow*>(QStringLiteral("amountRow")))
        lines << r->findChild<KitText*>(QStringLiteral("label"))->text() + " = " +
                     r->findChild<KitText*>(QStringLiteral("value"))->text();
    EXPECT_TRUE(lines.contains("Generator fuel = Rs 900")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("Total operating expenses = Rs 900"));
    // 2,400 in sales, less 1,200 of cost at half the price, less the 900 expense, gives Rs 300.
    EXPECT_TRUE(lines.contains("Net profit = Rs 300"));

    // The menu's trial balance balances.
    fromMenu(w, QStringLiteral("Trial balance"));
    ASSERT_TRUE(waitUntil(
        [&] {
            st = shown<_StatementsView>(w.window);
            return st && st->tab() == "tb" && st->list() && !st->live()->loading();
        },
        10000));
    EXPECT_TRUE(texts(st->list()).contains("Balanced: debits equal credits."));

    // The menu's loans: 3,000 taken into Cash in Hand from Rehman Traders.
    fromMenu(w, QStringLiteral("Loans"));
    _LoansView* loans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (loans = shown<_LoansView>(w.window)) && !loans->live()->loading(); }, 10000));
    ASSERT_EQ(loans->addButtons().size(), 2);
    // The second of the two add buttons opens the dialog for a loan taken.
    tapOn(loans->addButtons()[1]);
    _LoanDialog* l = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (l = openDialog<_LoanDialog>(w.window)) != nullptr; }, 10000));
    EXPECT_EQ(l->_kind, "loan_taken");
    typeText(l->partyField()->lineEdit(), "Rehman Traders");
    typeText(l->amountField()->lineEdit(), "3000");
    tapOn(l->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_LoanDialog>(w.window) == nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return loans->cards().size() == 1; }, 10000));
    auto* side = loans->cards()[0]->findChild<_LoanSide*>(QStringLiteral("takenSide"));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->titleText()->text(), "Left to pay back");
    EXPECT_EQ(side->amountText()->text(), "Rs 3,000");

    // Back on the overview: the loan, the cash, and the books check.
    w.key(Qt::Key_F9);
    ASSERT_TRUE(
        waitUntil([&] { return (o = overview(w.window)) && tileValue(o, "Loans taken") == "Rs 3,000"; }, 10000));
    // Rs 1,500 already in cash plus the 3,000 loan gives Rs 4,500.
    EXPECT_EQ(tileValue(o, "Cash in hand"), "Rs 4,500");
    const QStringList check = texts(o->booksCheck());
    EXPECT_TRUE(check.contains("Balanced"));
    QStringList pills;
    for (Pill* p : o->booksCheck()->findChildren<Pill*>()) pills << p->shownText();
    // Both pills in the books check must show Matches.
    EXPECT_EQ(pills, (QStringList{"Matches", "Matches"}));
}

}  // namespace
}  // namespace kasro::test
