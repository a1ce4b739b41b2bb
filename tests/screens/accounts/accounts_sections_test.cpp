// The statements and loans sections of the accounts page offscreen: what each statement shows for
// empty, odd and missing figures, the as-at day shared by two tabs, the trial balance in both
// forms, and the loans view's people, sides, chips, forms and history.
#include <QCalendarWidget>
#include <QTest>

#include "accounts_screen_fixture.h"
#include "screens/accounts/ledger_screen.h"
#include "screens/accounts/trial_balance_phone.h"
#include "support/painted_text.h"
#include "widgets/ancestor.h"
#include "widgets/choice_chip.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class StatementsTest : public AccountsScreenTest {
protected:
    // Opens the statements section on the given tab at the given window size and waits for its
    // first load. It uses EXPECT rather than ASSERT because it returns a value, so it can return
    // null, and each caller asserts on the result.
    _StatementsView* statements(const QString& tab, QSize size = {1280, 800}) {
        auto* v = qobject_cast<_StatementsView*>(open(QStringLiteral("statements"), tab, size)->view());
        EXPECT_TRUE(v);
        // The load is awaited only when the cast succeeded, so a view of the wrong type fails once
        // here instead of being dereferenced.
        if (v) EXPECT_TRUE(loaded(v->live()));
        return v;
    }
    // The English labels of the amount rows shown, with their values.
    static QStringList rows(QWidget* w) {
        QStringList out;
        // Each entry is the row's label and value joined by " = ", in child order, so a check such
        // as "Net profit = Rs 0" matches exactly one row.
        for (_TapRow* r : w->findChildren<_TapRow*>(QStringLiteral("amountRow"))) {
            auto* l = r->findChild<KitText*>(QStringLiteral("label"));
            auto* v = r->findChild<KitText*>(QStringLiteral("value"));
            out << l->text() + " = " + v->text();
        }
        return out;
    }
};

// The owner on empty books sees the profit and loss tab with range chips and no as-at field. Gross
// and net profit show as zero. The other income and operating expense sections show "None" in
// place of a zero total.
TEST_F(StatementsTest, EmptyBooksShowNoneAndAZeroProfit) {
    signInAs(kOwner);
    _StatementsView* v = statements(QStringLiteral("pl"));
    ASSERT_TRUE(v && v->list());
    EXPECT_TRUE(v->rangeChips()->isVisible());
    EXPECT_FALSE(v->asAtField()->isVisible());
    EXPECT_EQ(shown(v->list()).count("None"), 2);
    const QStringList r = rows(v->list());
    EXPECT_TRUE(r.contains("Gross profit = Rs 0")) << r.join(" | ").toStdString();
    EXPECT_FALSE(r.contains("Total other income = Rs 0"));
    EXPECT_FALSE(r.contains("Total operating expenses = Rs 0"));
    EXPECT_TRUE(r.contains("Net profit = Rs 0"));
    // Every amount row is checked. The zero net profit must be coloured good, and no row on this
    // tab may be tappable.
    for (_TapRow* row : v->list()->findChildren<_TapRow*>(QStringLiteral("amountRow"))) {
        auto* l = row->findChild<KitText*>(QStringLiteral("label"));
        if (l->text() == "Net profit")
            EXPECT_EQ(row->findChild<KitText*>(QStringLiteral("value"))->currentColor(), AppColors::good());
        // Nothing of these cards opens a ledger.
        EXPECT_FALSE(row->tappable()) << l->text().toStdString();
    }
}

// The service answers a loss of 120, with a 30 percent margin, one other income line and one zero
// expense among the expenses. The test expects the 700 "Cost" line not to be listed while the 500
// "Rent" line is.
TEST_F(StatementsTest, ALossOtherIncomeAndAccountRowsOpenTheirLedger) {
    signInOnline();
    route("GET /api/accounts/profit-loss",
          FakeAnswer::json(Json{
              {"sales", 1000},
              {"gross_profit", 300},
              {"gross_margin", 30},
              {"income", Json::array({Json{{"id", 30}, {"code", "3001"}, {"name", "Sales"}, {"amount", 1000}},
                                      Json{{"id", 31}, {"code", "3100"}, {"name", "Rent received"}, {"amount", 80}}})},
              {"expenses", Json::array({Json{{"id", 41}, {"code", "4001"}, {"name", "Cost"}, {"amount", 700}},
                                        Json{{"id", 45}, {"code", "4005"}, {"name", "Discounts"}, {"amount", 0}},
                                        Json{{"id", 46}, {"code", "4100"}, {"name", "Rent"}, {"amount", 500}}})},
              {"operating_expenses", 500},
              {"net_profit", -120}}));
    _StatementsView* v = statements(QStringLiteral("pl"));
    ASSERT_TRUE(v && v->list());
    const QStringList r = rows(v->list());
    EXPECT_TRUE(r.contains("Gross profit (30%) = Rs 300")) << r.join(" | ").toStdString();
    EXPECT_TRUE(r.contains("Rent received = Rs 80"));
    EXPECT_TRUE(r.contains("Total other income = Rs 80"));
    EXPECT_TRUE(r.contains("Rent = Rs 500"));
    EXPECT_TRUE(r.contains("Total operating expenses = Rs 500"));
    EXPECT_FALSE(r.contains("Cost = Rs 700"));
    // The loss is compared with Fmt::money of -120 rather than a literal, so the check holds
    // whatever form the formatter gives negative amounts.
    EXPECT_TRUE(r.contains("Net loss = " + Fmt::money(Json(-120), "Rs")));
    // An account row opens that account's ledger over the page.
    QWidget* before = topPage();
    // The "Rent" row is scrolled into view and given a moment before the tap, so the tap lands on
    // a visible row.
    for (_TapRow* row : v->list()->findChildren<_TapRow*>(QStringLiteral("amountRow")))
        if (row->findChild<KitText*>(QStringLiteral("label"))->text() == "Rent") {
            v->list()->ensureWidgetVisible(row);
            pump(10);
            tapOn(row);
        }
    // A tap pushes a new page over the current one. The test waits up to five seconds for the top
    // page to change and then checks that it is the ledger of account 46, the id routed for
    // "Rent".
    ASSERT_TRUE(waitUntil([&] { return topPage() != before; }, 5000));
    auto* ledger = qobject_cast<LedgerScreen*>(topPage());
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->accountId(), 46);
}

// The balance sheet answer has no "balanced" flag. The trial balance answer holds one credit-only
// line of 75 with balanced set to true.
TEST_F(StatementsTest, BalanceSheetAndTrialBalanceShareTheirDayAndReadMissingFlagsAsFalse) {
    signInOnline();
    route("GET /api/accounts/balance-sheet",
          FakeAnswer::json(Json{
              {"assets", Json::array({Json{{"id", 1}, {"code", "1001"}, {"name", "Cash in Hand"}, {"balance", 50}}})},
              {"retained_earnings", 50},
              {"totals", Json{{"assets", 50}, {"equity", 50}, {"liabilities_equity", 50}}}}));
    route(
        "GET /api/accounts/trial-balance",
        FakeAnswer::json(Json{
            {"lines", Json::array({Json{
                          {"id", 7}, {"code", "2001"}, {"name", "Suppliers payable"}, {"debit", 0}, {"credit", 75}}})},
            {"total_debit", 75},
            {"total_credit", 75},
            {"balanced", true}}));
    _StatementsView* v = statements(QStringLiteral("bs"));
    ASSERT_TRUE(v && v->list());
    // The balance sheet tab shows the as-at field and hides the range chips, the reverse of the
    // profit and loss tab.
    EXPECT_TRUE(v->asAtField()->isVisible());
    EXPECT_FALSE(v->rangeChips()->isVisible());
    // "balanced" missing: the not-balanced notice.
    QStringList texts = shown(v->list());
    EXPECT_TRUE(texts.contains("Not balanced: assets do not equal liabilities plus equity."));
    EXPECT_EQ(texts.count("None"), 1);
    EXPECT_TRUE(rows(v->list()).contains("Profit to date (retained) = Rs 50"));

    // The picker offers today as its last day, ten years back as its first.
    startDetached(v->_pickAsAt());
    QCalendarWidget* cal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cal = win->window->findChild<QCalendarWidget*>()) != nullptr; }, 5000));
    const QDate today = DateRangeChoice::_today();
    EXPECT_EQ(cal->maximumDate(), today);
    EXPECT_EQ(cal->minimumDate(), QDate(today.year() - 10, 1, 1));
    // Closing the calendar's sheet with an empty QVariant dismisses it without choosing a day.
    AppSheet* sheet = findAncestor<AppSheet>(cal);
    ASSERT_TRUE(sheet);
    sheet->closeWith(QVariant());
    pump(20);

    // A day chosen here holds on the trial balance tab, and is what it asks for.
    const QDate day = today.addDays(-40);
    v->setAsAt(day);
    ASSERT_TRUE(loaded(v->live()));
    tapOn(v->tabChips()->chip(QStringLiteral("tb")));
    ASSERT_TRUE(loaded(v->live()));
    EXPECT_EQ(v->asAt(), day);
    EXPECT_EQ(v->asAtField()->value(), day);
    // Exactly one trial balance request was made, and its as_at parameter is the chosen day in ymd
    // form. This shows the trial balance tab asked for the day carried over from the balance sheet
    // tab.
    const auto tb = asked("/api/accounts/trial-balance");
    ASSERT_EQ(tb.size(), 1u);
    EXPECT_EQ(tb[0].param("as_at"), std::optional<std::string>(Fmt::ymd(day).toStdString()));
    EXPECT_TRUE(shown(v->list()).contains("Balanced: debits equal credits."));

    // Wide: a credit-only line leaves its debit cell empty; narrow: "0" under "Debit".
    auto* table = v->list()->findChild<_TrialTable*>();
    ASSERT_TRUE(table);
    QStringList painted = paintedTexts(table);
    EXPECT_TRUE(painted.contains("75"));
    EXPECT_FALSE(painted.contains("0"));
    // At 600 by 900 the list swaps the table for TrialBalancePhone, and the pump gives the layout
    // time to switch.
    win->window->resize(600, 900);
    pump(30);
    auto* phone = v->list()->findChild<TrialBalancePhone*>();
    ASSERT_TRUE(phone);
    painted = paintedTexts(phone);
    EXPECT_TRUE(painted.contains("0")) << painted.join(" | ").toStdString();
    EXPECT_TRUE(painted.contains("75"));
    // A tap on the line opens that account's ledger.
    QWidget* before = topPage();
    // The click goes to the centre of the first line's rectangle. It should open the ledger of
    // account 7, the id in the trial balance answer.
    QTest::mouseClick(phone, Qt::LeftButton, {}, phone->lineRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return topPage() != before; }, 5000));
    ASSERT_TRUE(qobject_cast<LedgerScreen*>(topPage()));
    EXPECT_EQ(qobject_cast<LedgerScreen*>(topPage())->accountId(), 7);
    // Back on the balance sheet the day is still the one chosen.
    win->stack->pop();
    pump(10);
    tapOn(v->tabChips()->chip(QStringLiteral("bs")));
    EXPECT_EQ(v->asAt(), day);
    EXPECT_TRUE(v->key().endsWith(Fmt::ymd(day)));
}

class LoansTest : public AccountsScreenTest {
protected:
    // Opens the loans section, which has no tab, and waits for its first load. Like statements(),
    // it may return null.
    _LoansView* loans(QSize size = {1280, 800}) {
        auto* v = qobject_cast<_LoansView*>(open(QStringLiteral("loans"), {}, size)->view());
        EXPECT_TRUE(v);
        if (v) EXPECT_TRUE(loaded(v->live()));
        return v;
    }
    // Builds one person's loan summary with every figure at zero, one entry and a last date. The
    // pairs in figures replace or add keys. For example, {"taken", 500} with {"repaid", 500} gives
    // a person who has taken and repaid 500 with nothing to pay.
    static Json person(const char* party, Json figures) {
        Json p{{"party", party},
               {"taken", 0},
               {"repaid", 0},
               {"given", 0},
               {"received", 0},
               {"entries", 1},
               {"last_date", "2026-12-01"},
               {"to_pay", 0},
               {"to_receive", 0}};
        for (auto it = figures.begin(); it != figures.end(); ++it) p[it.key()] = it.value();
        return p;
    }
    // The filter chips' texts in their order, for example "Not settled (0)" and "All (0)".
    static QStringList chipLabels(_LoansView* v) {
        QStringList out;
        for (ChoiceChip* c : v->filterChips()->chips()) out << c->text();
        return out;
    }
};

// An empty answer gives zero tiles, zero counts and the "No loans yet" state. A single person who
// has fully repaid gives "Every loan is settled" under the not-settled filter, which hides that
// person.
TEST_F(LoansTest, NoLoansAndOnlySettledPeople) {
    signInOnline();
    route("GET /api/accounts/loans", FakeAnswer::json(Json::object()));
    _LoansView* v = loans();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->tiles()[0]->valueText()->text(), "Rs 0");
    EXPECT_EQ(v->tiles()[1]->valueText()->text(), "Rs 0");
    EXPECT_EQ(v->tiles()[0]->subText()->text(), "Rs 0 taken in all");
    EXPECT_EQ(chipLabels(v), (QStringList{"Not settled (0)", "All (0)"}));
    ASSERT_TRUE(v->emptyState());
    EXPECT_EQ(shown(v->emptyState()),
              (QStringList{"No loans yet", "Record money borrowed from a person or bank, or lent to staff."}));

    route("GET /api/accounts/loans",
          FakeAnswer::json(
              Json{{"people", Json::array({person("Rehman Traders", Json{{"taken", 500}, {"repaid", 500}})})},
                   {"totals", Json{{"taken", 500}}}}));
    v = loans();
    EXPECT_EQ(shown(v->emptyState()), (QStringList{"Every loan is settled"}));
    EXPECT_EQ(chipLabels(v), (QStringList{"Not settled (0)", "All (1)"}));
    // The request count is taken before tapping "All", so the test can show that changing the
    // filter reuses the loaded list rather than asking again.
    const size_t before = asked("/api/accounts/loans").size();
    tapOn(v->filterChips()->chip(QStringLiteral("all")));
    ASSERT_EQ(v->cards().size(), 1);
    EXPECT_EQ(asked("/api/accounts/loans").size(), before);
    // Paid back in full: 0, "Settled", nothing to pay back.
    auto* side = v->cards()[0]->findChild<_LoanSide*>(QStringLiteral("takenSide"));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->amountText()->text(), "Rs 0");
    ASSERT_TRUE(side->settledPill());
    EXPECT_EQ(side->settledPill()->shownText(), "Settled");
    EXPECT_EQ(side->actionButton(), nullptr);
    EXPECT_EQ(side->amountText()->currentColor(), AppColors::muted());
    EXPECT_FALSE(v->cards()[0]->findChild<_LoanSide*>(QStringLiteral("givenSide")));
}

// One person has only lent 800. The other has repaid 99.99 of 100, leaving 0.01 to pay. Both count
// as not settled.
TEST_F(LoansTest, SidesFollowTheFiguresAndPayBackOpensTheFormWithItsLimit) {
    signInOnline();
    route("GET /api/accounts/loans",
          FakeAnswer::json(
              Json{{"people",
                    Json::array({person("Staff Imran", Json{{"given", 800}, {"to_receive", 800}}),
                                 person("Bank Alfalah", Json{{"taken", 100}, {"repaid", 99.99}, {"to_pay", 0.01}})})},
                   {"totals", Json{{"to_pay", 0.01}, {"to_receive", 800}, {"taken", 100}, {"given", 800}}}}));
    route("GET /api/accounts/chart", FakeAnswer::json(Json::array()));
    _LoansView* v = loans();
    ASSERT_EQ(v->cards().size(), 2);
    EXPECT_EQ(chipLabels(v), (QStringList{"Not settled (2)", "All (2)"}));
    EXPECT_EQ(v->tiles()[1]->subText()->text(), "Rs 800 given in all");
    // Only lent: only the given side.
    EXPECT_FALSE(v->cards()[0]->findChild<_LoanSide*>(QStringLiteral("takenSide")));
    auto* given = v->cards()[0]->findChild<_LoanSide*>(QStringLiteral("givenSide"));
    ASSERT_TRUE(given);
    ASSERT_TRUE(given->actionButton());
    EXPECT_EQ(given->actionButton()->label(), "Receive back");
    // A cent open: red, no pill, "Pay back" prefilled with what is open.
    auto* taken = v->cards()[1]->findChild<_LoanSide*>(QStringLiteral("takenSide"));
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->settled());
    EXPECT_EQ(taken->settledPill(), nullptr);
    EXPECT_EQ(taken->amountText()->currentColor(), AppColors::redInk());
    ASSERT_TRUE(taken->actionButton());
    EXPECT_EQ(taken->actionButton()->label(), "Pay back");
    v->list()->ensureWidgetVisible(taken->actionButton());
    pump(10);
    tapOn(taken->actionButton());
    _LoanDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = openDialog<_LoanDialog>(win->window)) != nullptr; }, 10000));
    EXPECT_EQ(d->_kind, "loan_repay");
    EXPECT_EQ(d->amountField()->text(), "0.01");
    EXPECT_EQ(d->partyField()->text(), "Bank Alfalah");
    // Closing the form reloads the view.
    const qint64 gen = v->live()->generation();
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return v->live()->generation() > gen && !v->live()->loading(); }, 10000));
}

// This cashier has "accounts" and "accounts.edit" rights but not "accounts.add".
TEST_F(LoansTest, PeriodTextsFollowTheRange) {
    signInOnline(R"({"role":"cashier","name":"Omar","perms":["accounts","accounts.edit"]})");
    route("GET /api/accounts/loans",
          FakeAnswer::json(
              Json{{"people", Json::array({person("Rehman Traders", Json{{"taken", 300}, {"to_pay", 300}})})},
                   {"totals", Json{{"taken", 300}, {"to_pay", 300}}}}));
    _LoansView* v = loans();
    // Without "accounts.add": no loan buttons, no "Pay back".
    EXPECT_TRUE(v->addButtons().isEmpty());
    ASSERT_EQ(v->cards().size(), 1);
    EXPECT_EQ(v->cards()[0]->findChild<_LoanSide*>(QStringLiteral("takenSide"))->actionButton(), nullptr);
    const QDate today = DateRangeChoice::_today();
    // The first preset is a single day, and its period text is that one formatted day. The third
    // preset is this month, whose text runs from the first of the month to today.
    tapOn(v->rangeChips()->presetChips()[0]);
    ASSERT_TRUE(loaded(v->live()));
    EXPECT_EQ(v->_periodText(), Fmt::date(Fmt::ymd(today)));
    EXPECT_EQ(v->tiles()[0]->subText()->text(), "Rs 300 taken, " + Fmt::date(Fmt::ymd(today)));
    tapOn(v->rangeChips()->presetChips()[2]);
    ASSERT_TRUE(loaded(v->live()));
    const QDate first(today.year(), today.month(), 1);
    // The from-to text is checked only when the month's first day is not today. On the first of
    // the month the range is a single day.
    if (first != today) EXPECT_EQ(v->_periodText(), Fmt::date(Fmt::ymd(first)) + " to " + Fmt::date(Fmt::ymd(today)));
    // The key is "loans", the range label, the first day and the last day, joined by "|".
    EXPECT_EQ(v->key(), "loans|This month|" + Fmt::ymd(first) + "|" + Fmt::ymd(today));
}

// The owner on the real store records one 3000 loan taken from cash in hand, account code 1001.
// The test opens its history and deletes it.
TEST_F(LoansTest, HistoryListsTheEntriesAndDeletesByRight) {
    signInAs(kOwner);
    openWindow();
    addVoucher({{"kind", "loan_taken"},
                {"party", "Rehman Traders"},
                {"money_account_id", asInt(byCode("1001")["id"])},
                {"amount", 3000}});
    _LoansView* v = loans();
    ASSERT_EQ(v->cards().size(), 1);
    KitButton* history = v->cards()[0]->findChild<KitButton*>(QStringLiteral("history"));
    ASSERT_TRUE(history);
    tapOn(history);
    // The history's rows once its list is read and shown (a data change may read it again).
    _LoanEntryTile* tile = nullptr;
    LiveView<Json>* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (list = win->window->findChild<LiveView<Json>*>(QStringLiteral("loanHistory"))) != nullptr; },
        5000));
    settle();
    // The visible tile is searched again on every poll, because a reload can replace the tiles
    // between looks. The last visible tile found is kept.
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = nullptr;
            for (_LoanEntryTile* t : list->findChildren<_LoanEntryTile*>())
                if (t->isVisible()) tile = t;
            return tile && !list->loading();
        },
        10000));
    EXPECT_EQ(tile->titleText()->text(), "Loan taken");
    // A loan taken shows a leading "+", and the subtitle names the money account it came through.
    EXPECT_TRUE(tile->amountText()->text().startsWith("+"));
    EXPECT_TRUE(tile->subtitleText()->text().contains("Cash in Hand")) << tile->subtitleText()->text().toStdString();
    ASSERT_TRUE(tile->deleteButton());
    tapOn(tile->deleteButton());
    // The confirmation stands over the history: the open sheet without entries.
    AppSheet* ask = nullptr;
    // Both the history and the confirmation are open AppSheets. The confirmation is the unfinished
    // one that holds no entry tile.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (AppSheet* sh : win->window->findChildren<AppSheet*>())
                if (!sh->isFinished() && !sh->findChild<_LoanEntryTile*>()) ask = sh;
            return ask != nullptr;
        },
        5000));
    tapOn(buttonLabelled(ask, "Delete"));
    // Once the only entry is deleted, no tile remains and the loans page returns to its "No loans
    // yet" state.
    ASSERT_TRUE(waitUntil([&] { return win->window->findChild<_LoanEntryTile*>() == nullptr; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return textsIn(win->window).contains("No loans yet"); }, 10000));
}

}  // namespace
}  // namespace kasro::test
