// The Cash / Bank page clicked on offscreen: over the real books of an offline shop (order, choice,
// statement, removal) and over a service's chart (edge balances and rights); pictures in
// build/gallery/cash-bank-*.png.
#include "screens/accounts/cash_bank.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

#include "accounts_forms_fixture.h"
#include "screens/accounts/ledger_screen.h"
#include "screens/accounts/money_account_form.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_views.h"
#include "widgets/page_frame.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// Builds a chart row for an active asset money account with the given balance and a zero opening
// balance. Built-in accounts have system set to true.
Json money(qint64 id, const char* code, const char* name, const char* kind, double balance, bool system = false) {
    return Json{{"id", id},
                {"code", code},
                {"name", name},
                {"account_type", "asset"},
                {"is_money", true},
                {"money_kind", kind},
                {"active", true},
                {"is_system", system},
                {"balance", balance},
                {"opening_balance", 0},
                {"opening_date", "2024-01-01"}};
}

// Builds the statement of an account with no movement: zero opening, closing and totals, and no
// lines.
Json ledgerOf(const Json& account) {
    return Json{{"account", account},
                {"opening", 0},
                {"closing", 0},
                {"totals", Json{{"debit", 0}, {"credit", 0}}},
                {"lines", Json::array()}};
}

class CashBankTest : public AccountsFormsTest {
protected:
    // Builds a MoneyLedgerScreen to fill the page without margins, then waits until the chart and
    // the chosen account's statement are loaded.
    MoneyLedgerScreen* place(QSize size = {1280, 800}) {
        openWindow(size);
        screen = new MoneyLedgerScreen;
        auto* col = new QVBoxLayout(win->page);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(screen);
        pump(10);
        ready();
        return screen;
    }
    // The chart read and the chosen account's statement on screen.
    void ready() {
        // With no money account there is no ledger, so only the chart has to be loaded. Otherwise
        // the ledger's view must also hold data and not be loading. The wait lasts up to ten
        // seconds.
        EXPECT_TRUE(waitUntil(
            [&] {
                return !screen->view()->loading() && screen->view()->hasData() &&
                       (screen->list().empty() || (screen->ledger() && screen->ledger()->view()->hasData() &&
                                                   !screen->ledger()->view()->loading()));
            },
            10000));
        pump(10);
    }
    QStringList names() const {
        QStringList out;
        // The cards' names in display order. Every tile is treated as a MoneyAccountCard.
        for (QWidget* w : screen->cards()->tiles()) out << static_cast<MoneyAccountCard*>(w)->nameText()->text();
        return out;
    }
    // Gives 0 when no statement is shown, for example when there is no money account.
    qint64 shownId() const { return screen->ledger() ? screen->ledger()->accountId() : 0; }
    // An online shop whose service answers this chart and an empty statement for each account in it.
    void serviceChart(const Json& chart, const char* user = kOwner) {
        signInAs(user, {{QStringLiteral("shop_mode"), QStringLiteral("online")}});
        route("GET /api/accounts/chart", FakeAnswer::json(chart));
        for (const Json& a : chart)
            route("GET /api/accounts/ledger/" + std::to_string(asInt(a["id"])), FakeAnswer::json(ledgerOf(a)));
    }
    MoneyLedgerScreen* screen = nullptr;
};

// Cash-kind accounts come before bank-kind ones, each built-in first. The "Rent" expense account
// is not listed. Cash in hand is chosen at the start.
TEST_F(CashBankTest, CashComesFirstTheChosenCardLeadsTheStatementAndATapChoosesAnother) {
    signInAs(kOwner);
    const qint64 meezan =
        addAccount({{"name", "Meezan"}, {"account_type", "asset"}, {"is_money", true}, {"money_kind", "bank"}});
    const qint64 safe = addAccount({{"name", "Safe"},
                                    {"account_type", "asset"},
                                    {"is_money", true},
                                    {"money_kind", "cash"},
                                    {"opening_balance", 1500}});
    addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    place();
    EXPECT_FALSE(screen->bar()->isVisible());
    EXPECT_EQ(names(), (QStringList{"Cash in Hand", "Safe", "Bank and Wallets", "Meezan"}));
    const qint64 cash = asInt(byCode("1001")["id"]);
    EXPECT_EQ(shownId(), cash);
    EXPECT_EQ(screen->ledger()->title(), "Cash / Bank");
    EXPECT_EQ(screen->ledger()->statementRow()->objectName(), screen->_statementKey);
    EXPECT_EQ(screen->ledger()->statementTitle()->text(), "Statement: Cash in Hand");
    EXPECT_EQ(screen->ledger()->header(), screen->header());
    EXPECT_TRUE(screen->card(cash)->selected());
    EXPECT_FALSE(screen->card(safe)->selected());
    EXPECT_TRUE(screen->transferButton()->isEnabled());
    // Safe's 1500 opening balance makes the cash tile Rs 1,500 and the bank tile Rs 0, so the
    // total tile is Rs 1,500.
    EXPECT_EQ(screen->totals()->tile(0)->valueText()->text(), "Rs 1,500");
    EXPECT_EQ(screen->totals()->tile(1)->valueText()->text(), "Rs 0");
    EXPECT_EQ(screen->totals()->tile(2)->valueText()->text(), "Rs 1,500");
    // Two columns on the wide window.
    EXPECT_EQ(screen->card(cash)->y(), screen->card(safe)->y());
    EXPECT_EQ(screen->cards()->columnsAt(699), 1);
    EXPECT_EQ(screen->cards()->columnsAt(700), 2);

    // A tap on a card's name: that account's statement under the same header and cards, the choice
    // kept over a reload.
    LedgerScreen* before = screen->ledger();
    QWidget* header = screen->header();
    MoneyAccountCard* meezanCard = screen->card(meezan);
    tapOn(meezanCard->nameArea());
    ready();
    EXPECT_EQ(screen->_chosenId, meezan);
    EXPECT_EQ(shownId(), meezan);
    EXPECT_EQ(screen->ledger(), before);
    EXPECT_EQ(screen->header(), header);
    EXPECT_EQ(screen->card(meezan), meezanCard);
    EXPECT_TRUE(screen->card(meezan)->selected());
    EXPECT_FALSE(screen->card(cash)->selected());
    EXPECT_EQ(screen->ledger()->statementTitle()->text(), "Statement: Meezan");
    LedgerScreen* meezanLedger = screen->ledger();
    // Reloading the chart keeps the chosen account and its ledger widget, and the same four cards.
    runTask(screen->reloadChart());
    pump(5);
    EXPECT_EQ(screen->ledger(), meezanLedger);
    EXPECT_EQ(names().size(), 4);
}

TEST_F(CashBankTest, AnotherAccountsStatementStartsAfreshOnTheFirstPageOfAllDates) {
    const Json chart = Json::array(
        {money(1, "1001", "Cash in Hand", "cash", 120, true), money(2, "1002", "Bank and Wallets", "bank", 0, true)});
    serviceChart(chart);
    Json cash = ledgerOf(chart[0]);
    // The 120 cash lines are listed newest first, with ids and balances counting down from 120 to
    // 1.
    for (int i = 120; i >= 1; --i)
        cash["lines"].push_back(Json{{"id", i},
                                     {"date", "2026-03-05"},
                                     {"description", toStd(QStringLiteral("Line %1").arg(i))},
                                     {"debit", 1},
                                     {"credit", 0},
                                     {"balance", i},
                                     {"ref_type", "payment"},
                                     {"ref_uid", "p"}});
    route("GET /api/accounts/ledger/1", FakeAnswer::json(cash));
    place();
    LedgerScreen* ledger = screen->ledger();
    ledger->setRange(ledger->ranges().value(0));
    ready();
    ledger->pager()->ctrl()->go(1);
    ASSERT_EQ(ledger->pager()->begin(), 50);

    // The hold keeps the bank's statement answer pending, so the test can see the state shown
    // while it loads.
    auto hold = std::make_shared<AnswerHold>();
    route("GET /api/accounts/ledger/2", FakeAnswer::json(ledgerOf(chart[1])).heldBy(hold));
    // The pager's height is recorded so the spinner can be shown to reserve the same space.
    const int linesHeight = ledger->pager()->height();
    tapOn(screen->card(2)->nameArea());
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 10000));
    // Nothing of the cash account is shown, printed or opened while the bank's statement loads.
    EXPECT_EQ(shownId(), 2);
    EXPECT_TRUE(screen->card(2)->selected());
    EXPECT_FALSE(screen->card(1)->selected());
    EXPECT_TRUE(ledger->view()->loading());
    EXPECT_FALSE(ledger->shown());
    EXPECT_TRUE(ledger->lines().empty());
    // In place: the header stays in sight, the statement blank, a spinner keeping the lines' space.
    EXPECT_EQ(ledger->view()->showing(), AsyncViewBase::Showing::Content);
    EXPECT_TRUE(screen->card(1)->isVisible());
    EXPECT_EQ(ledger->statementTitle()->text(), "");
    EXPECT_EQ(ledger->closingRow()->valueText()->text(), "");
    EXPECT_FALSE(ledger->pager()->isVisible());
    EXPECT_FALSE(ledger->emptyState()->isVisible());
    EXPECT_TRUE(ledger->linesLoading()->isVisible());
    EXPECT_EQ(ledger->linesLoading()->minimumHeight(), linesHeight);
    hold->release();
    ready();
    EXPECT_EQ(screen->ledger(), ledger);
    // The bank's statement opens on the fourth range, not on the first range chosen earlier for
    // cash.
    EXPECT_EQ(ledger->range().label, ledger->ranges().value(3).label);
    EXPECT_EQ(ledger->statementTitle()->text(), "Statement: Bank and Wallets");
    EXPECT_TRUE(ledger->emptyState()->isVisible());
    EXPECT_FALSE(ledger->linesLoading()->isVisible());

    // Back on cash: its lines again, from the newest.
    tapOn(screen->card(1)->statementButton());
    ready();
    EXPECT_EQ(ledger->lines().size(), 120u);
    EXPECT_EQ(ledger->pager()->begin(), 0);
    EXPECT_EQ(ledger->pager()->end(), 50);
    EXPECT_EQ(ledger->statementTitle()->text(), "Statement: Cash in Hand");
}

// A balance of 0.004 counts as empty, so its withdraw button is disabled, while 0.01 keeps
// withdraw enabled. Built-in accounts have an edit button but no remove button.
TEST_F(CashBankTest, EdgeBalancesAndBuiltInsDecideTheButtons) {
    serviceChart(Json::array({money(1, "1001", "Cash in Hand", "cash", 0.004, true),
                              money(2, "1002", "Bank and Wallets", "bank", 0.01, true),
                              money(3, "1100", "Till 2", "cash", 50)}));
    place();
    // Till 2 is a cash account, so it is listed before the built-in bank account despite its
    // higher code.
    EXPECT_EQ(names(), (QStringList{"Cash in Hand", "Till 2", "Bank and Wallets"}));
    EXPECT_TRUE(screen->transferButton()->isEnabled());
    EXPECT_FALSE(screen->card(1)->withdrawButton()->isEnabled());
    EXPECT_TRUE(screen->card(2)->withdrawButton()->isEnabled());
    for (qint64 id : {1, 2}) {
        EXPECT_EQ(screen->card(id)->removeButton(), nullptr) << id;
        EXPECT_NE(screen->card(id)->editButton(), nullptr) << id;
        EXPECT_TRUE(screen->card(id)->depositButton()->isEnabled()) << id;
    }
    EXPECT_NE(screen->card(3)->removeButton(), nullptr);
}

// With one money account, that account is chosen and transfer is off. With no active money account
// the page shows no ledger, shows its bar, and gives the "Not found" state.
TEST_F(CashBankTest, OneMoneyAccountLeavesTransferOffAndNoneIsNotFound) {
    serviceChart(Json::array({money(2, "1002", "Bank and Wallets", "bank", 10, true),
                              Json{{"id", 9}, {"code", "4100"}, {"name", "Rent"}, {"active", true}}}));
    place();
    EXPECT_EQ(shownId(), 2);  // no cash in hand: the first one
    EXPECT_FALSE(screen->transferButton()->isEnabled());
    EXPECT_TRUE(screen->card(2)->depositButton()->isEnabled());
    // The window is deleted so the next place() builds a fresh screen over the new chart.
    delete win;
    win = nullptr;

    route("GET /api/accounts/chart",
          FakeAnswer::json(Json::array({Json{{"id", 9}, {"name", "Rent"}, {"active", true}}, [] {
                                            // The only money account in this chart is made
                                            // inactive, so the chart offers none to show.
                                            Json a = money(4, "1100", "Old", "cash", 0);
                                            a["active"] = false;
                                            return a;
                                        }()})));
    place();
    EXPECT_EQ(screen->ledger(), nullptr);
    EXPECT_TRUE(screen->bar()->isVisible());
    EXPECT_EQ(screen->title(), "Cash / Bank");
    EXPECT_TRUE(screen->notFound()->isVisible());
    EXPECT_EQ(screen->notFound()->titleLabel()->text(), "Not found");
}

// The "accounts.add" right adds the transfer and add-account buttons and enables deposit and
// withdraw. "accounts.edit" adds edit buttons, and "accounts.delete" adds remove buttons to
// accounts other than built-ins. The statement button is enabled for every case.
TEST_F(CashBankTest, RightsDecideTheButtonsAndIcons) {
    struct Case {
        const char* user;
        bool add;
        bool edit;
        bool remove;
    };
    for (const Case& c :
         {Case{R"({"role":"cashier","name":"Sana","perms":["accounts","sales.add"]})", false, false, false},
          Case{R"({"role":"cashier","name":"Sana","perms":["accounts","accounts.edit"]})", false, true, false},
          Case{R"({"role":"cashier","name":"Sana","perms":["accounts","accounts.add","accounts.delete"]})", true, false,
               true}}) {
        serviceChart(
            Json::array({money(1, "1001", "Cash in Hand", "cash", 100, true), money(3, "1100", "Till 2", "cash", 50)}),
            c.user);
        place();
        // Without the add right, the transfer and add-account buttons are not built at all. The
        // deposit and withdraw buttons are built but disabled.
        EXPECT_EQ(screen->transferButton() != nullptr, c.add) << c.user;
        EXPECT_EQ(screen->addAccountButton() != nullptr, c.add) << c.user;
        for (qint64 id : {1, 3}) {
            EXPECT_EQ(screen->card(id)->depositButton()->isEnabled(), c.add) << c.user;
            EXPECT_EQ(screen->card(id)->withdrawButton()->isEnabled(), c.add) << c.user;
            EXPECT_TRUE(screen->card(id)->statementButton()->isEnabled()) << c.user;
            EXPECT_EQ(screen->card(id)->editButton() != nullptr, c.edit) << c.user;
        }
        EXPECT_EQ(screen->card(3)->removeButton() != nullptr, c.remove) << c.user;
        EXPECT_EQ(screen->card(1)->removeButton(), nullptr);
        // The window is deleted after each case, so every case builds its screen from its own
        // user's rights.
        delete win;
        win = nullptr;
    }
}

// Till 2 has a voucher line from the 100 expense, so removing it archives it. Safe has none, so it
// is deleted. Either way, no account stays chosen and the statement returns to cash.
TEST_F(CashBankTest, RemovingTheChosenAccountBringsTheStatementBackToCash) {
    signInAs(kOwner);
    const qint64 used = addAccount({{"name", "Till 2"},
                                    {"account_type", "asset"},
                                    {"is_money", true},
                                    {"money_kind", "cash"},
                                    {"opening_balance", 500}});
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    addVoucher({{"kind", "expense"}, {"debit_account_id", rent}, {"credit_account_id", used}, {"amount", 100}});
    const qint64 unused =
        addAccount({{"name", "Safe"}, {"account_type", "asset"}, {"is_money", true}, {"money_kind", "cash"}});
    place();
    const qint64 cash = asInt(byCode("1001")["id"]);
    struct Case {
        qint64 id;
        const char* toast;
        bool chosen;
    };
    for (const Case& c : {Case{used, "Account archived", true}, Case{unused, "Account deleted", false}}) {
        // Only Till 2 is chosen before removal. This checks that removing the chosen account moves
        // the statement back to cash.
        if (c.chosen) {
            tapOn(screen->card(c.id)->nameArea());
            ready();
            ASSERT_EQ(shownId(), c.id);
        }
        tapOn(screen->card(c.id)->removeButton());
        AppSheet* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = openConfirm(win->window)) != nullptr; }));
        pump(5);
        EXPECT_TRUE(textsIn(confirm).contains(QStringLiteral("Remove ") + (c.chosen ? "Till 2" : "Safe") + "?"));
        tapOn(buttonLabelled(confirm, "Delete"));
        // The wait ends when the toast reads the expected word and the removed account's card is
        // gone.
        ASSERT_TRUE(waitUntil([&] { return win->toast() == c.toast && !screen->card(c.id); }, 10000));
        ready();
        EXPECT_EQ(shownId(), cash);
        EXPECT_FALSE(screen->_chosenId.has_value());
    }
    EXPECT_EQ(names(), (QStringList{"Cash in Hand", "Bank and Wallets"}));
    // The archived Till 2 is still in the store as inactive, while Safe is no longer found by
    // name.
    EXPECT_FALSE(asBool(byName("Till 2")["active"]));
    EXPECT_TRUE(byName("Safe").is_null());
}

// With manual timers, time moves only through KitTimer::advance. At 600 by 900 the cards stand in
// one column, so Safe's statement lies below them. The first look, 50 ms in, finds the heading and
// starts a 250 ms OutCubic scroll.
TEST_F(CashBankTest, StatementChoosesTheAccountAndScrollsItsHeadingIntoView) {
    ManualTimers clock;
    signInAs(kOwner);
    for (const char* name : {"Till 2", "Till 3", "Safe"})
        addAccount({{"name", name}, {"account_type", "asset"}, {"is_money", true}, {"money_kind", "cash"}});
    place({600, 900});
    const qint64 safe = asInt(byName("Safe")["id"]);
    EXPECT_EQ(screen->cards()->columnsAt(screen->cards()->width()), 1);
    tapOn(screen->card(safe)->statementButton());
    EXPECT_EQ(shownId(), safe);
    // Its statement loads under the same header, the page where it stood; the next look finds the
    // heading and scrolls from there to it.
    ready();
    QScrollBar* bar = screen->ledger()->scroller()->verticalScrollBar();
    const int from = bar->value();
    KitTimer::advance(50);
    EXPECT_EQ(screen->statementTries(), 1);
    QVariantAnimation* anim = screen->scrollAnimation();
    ASSERT_EQ(anim->state(), QAbstractAnimation::Running);
    EXPECT_EQ(anim->duration(), 250);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(anim->startValue().toInt(), from);
    const int target = anim->endValue().toInt();
    EXPECT_GT(target, 0);
    // The target is the statement row's top within the scrolled content, capped at the scroll
    // bar's maximum.
    EXPECT_EQ(
        target,
        std::min(bar->maximum(),
                 screen->ledger()->statementRow()->mapTo(screen->ledger()->scroller()->widget(), QPoint(0, 0)).y()));
    // Setting the animation to its end shows that it lands the scroll bar on the target.
    anim->setCurrentTime(anim->duration());
    EXPECT_EQ(bar->value(), target);
    // No more looks once found.
    KitTimer::advance(500);
    EXPECT_EQ(screen->statementTries(), 1);
}

// While the chosen account's answer is held, each 50 ms look is counted but starts no scroll. The
// first look after the answer arrives starts the scroll.
TEST_F(CashBankTest, StatementScrollsOnlyOnceTheChosenAccountsAnswerIsIn) {
    ManualTimers clock;
    const Json chart = Json::array(
        {money(1, "1001", "Cash in Hand", "cash", 0, true), money(2, "1002", "Bank and Wallets", "bank", 0, true)});
    serviceChart(chart);
    place({600, 900});
    auto hold = std::make_shared<AnswerHold>();
    route("GET /api/accounts/ledger/2", FakeAnswer::json(ledgerOf(chart[1])).heldBy(hold));
    tapOn(screen->card(2)->statementButton());
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 10000));
    // The heading stands on screen the whole time; the statement under it is still the other one's.
    KitTimer::advance(50);
    KitTimer::advance(50);
    EXPECT_EQ(screen->statementTries(), 2);
    EXPECT_NE(screen->scrollAnimation()->state(), QAbstractAnimation::Running);
    hold->release();
    ready();
    KitTimer::advance(50);
    EXPECT_EQ(screen->statementTries(), 3);
    EXPECT_EQ(screen->scrollAnimation()->state(), QAbstractAnimation::Running);
}

// Saving a new money account in the dialog chooses it and shows its statement. As a cash account,
// it is listed between the two built-ins.
TEST_F(CashBankTest, AddAccountChoosesTheNewAccount) {
    signInAs(kOwner);
    place();
    tapOn(screen->addAccountButton());
    auto* d = waitDialog<_MoneyAccountDialog>();
    ASSERT_TRUE(d);
    typeText(d->nameField()->lineEdit(), "Till 2");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    const qint64 till = asInt(byName("Till 2")["id"]);
    ASSERT_TRUE(waitUntil([&] { return shownId() == till; }, 10000));
    ready();
    EXPECT_TRUE(screen->card(till)->selected());
    EXPECT_EQ(screen->ledger()->statementTitle()->text(), "Statement: Till 2");
    EXPECT_EQ(names(), (QStringList{"Cash in Hand", "Till 2", "Bank and Wallets"}));
}

TEST_F(CashBankTest, Gallery) {
    signInAs(kOwner);
    addAccount({{"name", "Till 2"},
                {"account_type", "asset"},
                {"is_money", true},
                {"money_kind", "cash"},
                {"opening_balance", 4200}});
    addAccount({{"name", "Meezan"},
                {"account_type", "asset"},
                {"is_money", true},
                {"money_kind", "bank"},
                {"account_title", "Bilal Store"},
                {"account_no", "0123 4567"},
                {"opening_balance", 25000}});
    place();
    // The check runs once for each look. For the Urdu looks, every text on the screen must be
    // translated.
    renderGallery(win->window, "cash-bank", kGallerySizes, [&](const GalleryLook& look) {
        ready();
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(screen)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
