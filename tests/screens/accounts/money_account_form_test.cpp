// The money account form, the money account card and the totals, clicked and typed on offscreen over
// the real books of an offline shop; pictures in build/gallery/cash-bank-form-*.png.
#include "screens/accounts/money_account_form.h"

#include <QTest>

#include "accounts_forms_fixture.h"
#include "core/fmt.h"
#include "screens/accounts/cash_bank.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"

namespace kasro::test {
namespace {

// Fixture for the money account form tests: each test starts signed in as the owner with the
// window open, and open() shows the form for one account, or for a new one when given none.
class MoneyAccountFormTest : public AccountsFormsTest {
protected:
    // The base set-up runs first, then the sign-in, then the window that the dialogs are shown
    // over.
    void SetUp() override {
        AccountsFormsTest::SetUp();
        signInAs(kOwner);
        openWindow();
    }
    // Starts showMoneyAccountForm as a detached task whose final value awaitInto writes into
    // result, then returns the dialog once it is up; with no account the form is the "Add account"
    // one.
    _MoneyAccountDialog* open(std::optional<Json> account = std::nullopt) {
        // Cleared first, so that a later wait on result.has_value() sees only this form's outcome
        // and not that of an earlier open in the same test.
        result.reset();
        startDetached(awaitInto(showMoneyAccountForm(win->page, account), &result));
        return waitDialog<_MoneyAccountDialog>();
    }
    // The outer optional stays empty while the form is open; the inner one is empty after a cancel
    // and holds the account's id after a save.
    std::optional<std::optional<qint64>> result;
};

// The built-in cash account (code 1001) is opened for edit with both kind chips locked, and an
// account whose money_kind is an empty string is treated as a bank.
TEST_F(MoneyAccountFormTest, CashInHandKeepsItsKindAndAnAccountWithoutAKindStartsAsBank) {
    _MoneyAccountDialog* d = open(byCode("1001"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleText()->text(), "Edit account");
    EXPECT_EQ(d->_kind, "cash");
    EXPECT_TRUE(d->chip("cash")->isChecked());
    EXPECT_FALSE(d->chip("bank")->isChecked());
    // Neither chip can be tapped, and the note under them says why.
    EXPECT_FALSE(d->chip("cash")->isEnabled());
    EXPECT_FALSE(d->chip("bank")->isEnabled());
    EXPECT_TRUE(d->fixedNote()->isVisible());
    EXPECT_EQ(d->fixedNote()->text(), "A built-in account keeps its type.");
    EXPECT_EQ(d->nameField()->labelText()->text(), "Account name");
    EXPECT_FALSE(d->bankBlock()->isVisible());
    // A tap on the locked chip changes nothing.
    d->setKind(QStringLiteral("bank"));
    EXPECT_EQ(d->_kind, "cash");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // A cancel finishes the form with no id.
    EXPECT_FALSE(result->has_value());

    // An empty money_kind falls to "bank": the bank block shows, and the name field's label and
    // placeholder follow the kind.
    d = open(Json{{"id", 40}, {"code", "1100"}, {"name", "Easypaisa"}, {"is_money", true}, {"money_kind", ""}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->_kind, "bank");
    EXPECT_TRUE(d->chip("bank")->isChecked());
    EXPECT_TRUE(d->chip("cash")->isEnabled());
    EXPECT_FALSE(d->fixedNote()->isVisible());
    EXPECT_EQ(d->nameField()->labelText()->text(), "Bank or account name");
    EXPECT_EQ(d->nameField()->lineEdit()->placeholderText(), "HBL");
    EXPECT_TRUE(d->bankBlock()->isVisible());
    EXPECT_EQ(d->headIcon()->iconName(), "account_balance");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
}

// A new account's name is sent trimmed, as cash, opening today; after the save the new account's
// id comes back as the result.
TEST_F(MoneyAccountFormTest, ANewAccountIsSentTrimmedAsCashFromTodayAndComesBackChosenById) {
    // The chart's size before the form opens, so the blank-name save can be shown to add nothing.
    const qint64 before = qint64(chart().size());
    _MoneyAccountDialog* d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleText()->text(), "Add account");
    EXPECT_EQ(d->_kind, "cash");
    EXPECT_EQ(d->nameField()->lineEdit()->placeholderText(), "Cash box");
    EXPECT_EQ(d->nameField()->helpText()->text(), "A name you will know it by, such as Cash box, Till 2 or Safe.");
    EXPECT_EQ(d->dateField()->value(), _today());

    // Only blanks: the form's own sentence, nothing sent.
    typeText(d->nameField()->lineEdit(), "   ");
    // A name of only blanks counts as empty.
    tapOn(d->saveButton());
    EXPECT_EQ(d->nameField()->errorText()->text(), "Enter the account name");
    // Nothing was sent, and the dialog stays open for a correction.
    EXPECT_EQ(qint64(chart().size()), before);
    EXPECT_TRUE(openDialog<_MoneyAccountDialog>(win->window));

    // typeText replaces the blanks typed before; the runs inside the name collapse to one space
    // and the ends are trimmed, so "  Till    2  " becomes "Till 2".
    typeText(d->nameField()->lineEdit(), "  Till    2  ");
    EXPECT_FALSE(d->nameField()->error().has_value());
    // body() is what a save would send, checked before tapping: nothing typed in the opening gives
    // 0.0, the date goes out as year-month-day, and the three bank fields go out as empty strings
    // even for cash.
    const Json body = d->body();
    EXPECT_EQ(body, (Json{{"name", "Till 2"},
                          {"account_type", "asset"},
                          {"is_money", true},
                          {"money_kind", "cash"},
                          {"opening_balance", 0.0},
                          {"opening_date", Fmt::ymd(_today()).toStdString()},
                          {"note", ""},
                          {"account_title", ""},
                          {"account_no", ""},
                          {"branch", ""}}));
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The saved account is found by its trimmed name, and its id is the one the form returned.
    const Json made = byName("Till 2");
    ASSERT_TRUE(made.is_object());
    EXPECT_EQ(moneyKindOf(made), "cash");
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, asInt(made["id"]));
    EXPECT_EQ(win->toast(), "Saved");
}

// Switching to cash hides the bank fields without clearing them; only saving as cash empties them
// in the books.
TEST_F(MoneyAccountFormTest, BankDetailsSurviveHidingAndAreClearedWhenSavedAsCash) {
    // addAccount returns the new account's id, which the saved form must hand back.
    const qint64 id = addAccount({{"name", "Meezan"},
                                  {"account_type", "asset"},
                                  {"is_money", true},
                                  {"money_kind", "bank"},
                                  {"account_title", "Bilal Store"},
                                  {"account_no", "0123"},
                                  {"branch", "Saddar"}});
    _MoneyAccountDialog* d = open(byName("Meezan"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleField()->text(), "Bilal Store");
    EXPECT_EQ(d->numberField()->text(), "0123");
    EXPECT_EQ(d->branchField()->text(), "Saddar");
    // Tapping cash hides the bank block.
    tapOn(d->chip("cash"));
    EXPECT_EQ(d->_kind, "cash");
    EXPECT_FALSE(d->bankBlock()->isVisible());
    // Back on bank, the number typed earlier is still there.
    tapOn(d->chip("bank"));
    EXPECT_TRUE(d->bankBlock()->isVisible());
    EXPECT_EQ(d->numberField()->text(), "0123");
    // Saved as cash, so the books get the three bank fields back as empty strings.
    tapOn(d->chip("cash"));
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->value_or(0), id);
    const Json saved = byName("Meezan");
    EXPECT_EQ(moneyKindOf(saved), "cash");
    for (const char* key : {"account_title", "account_no", "branch"}) EXPECT_EQ(asStr(saved[key]), "") << key;
}

// The opening is shown as typed: 250.5 as "250.50", 500 as "500", 0 as an empty field and -800 as
// "-800"; body() sends the stored number back unchanged.
TEST_F(MoneyAccountFormTest, TheOpeningShowsAsTypedAndAStoredMinusStaysOnAnEdit) {
    struct Case {
        double stored;
        const char* shown;
        double sent;
    };
    // Each case opens the same account with another stored opening; the time part of the stored
    // date is dropped, leaving 5 January 2024.
    for (const Case& c :
         {Case{250.5, "250.50", 250.5}, Case{500, "500", 500}, Case{0, "", 0}, Case{-800, "-800", -800}}) {
        _MoneyAccountDialog* d = open(Json{{"id", 41},
                                           {"code", "1101"},
                                           {"name", "Safe"},
                                           {"is_money", true},
                                           {"money_kind", "cash"},
                                           {"opening_balance", c.stored},
                                           {"opening_date", "2024-01-05 10:00:00"}});
        ASSERT_TRUE(d);
        EXPECT_EQ(d->openingField()->text(), c.shown) << c.stored;
        EXPECT_DOUBLE_EQ(d->body()["opening_balance"].get<double>(), c.sent) << c.stored;
        EXPECT_EQ(d->dateField()->value(), QDate(2024, 1, 5));
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    }
    // Saved for real: the minus goes back to the books with the new name.
    const qint64 id = addAccount({{"name", "Old Till"},
                                  {"account_type", "asset"},
                                  {"is_money", true},
                                  {"money_kind", "cash"},
                                  {"opening_balance", -800},
                                  {"opening_date", "2024-01-05"}});
    // The account is stored with an opening of -800; only its name is changed before the save.
    _MoneyAccountDialog* d = open(byName("Old Till"));
    ASSERT_TRUE(d);
    typeText(d->nameField()->lineEdit(), "Old Till 2024");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
    const Json renamed = byName("Old Till 2024");
    // The same id with the new name, and the minus opening still -800.
    EXPECT_EQ(asInt(renamed["id"]), id);
    EXPECT_DOUBLE_EQ(asDouble(renamed["opening_balance"]), -800);
}

// "cash IN hand" matches the built-in Cash in Hand regardless of case; the books refuse it and the
// form stays open with the message under the name.
TEST_F(MoneyAccountFormTest, ADuplicateNameInAnyCaseKeepsTheFormWithTheMessageUnderTheName) {
    _MoneyAccountDialog* d = open();
    ASSERT_TRUE(d);
    typeText(d->nameField()->lineEdit(), "cash IN hand");
    tapOn(d->saveButton());
    // Waits for the save to finish as an error, shown by the toast going to its error look.
    ASSERT_TRUE(waitUntil([&] { return !d->_saving && win->toastIsError(); }));
    EXPECT_EQ(win->toast(), "An account with this name already exists");
    EXPECT_EQ(d->nameField()->errorText()->text(), "An account with this name already exists");
    // The same dialog is still open with the typed name kept and save usable again.
    EXPECT_EQ(openDialog<_MoneyAccountDialog>(win->window), d);
    EXPECT_EQ(d->nameField()->text(), "cash IN hand");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    // No result, because the form has not finished.
    EXPECT_FALSE(result.has_value());
    // Typing again clears it.
    QTest::keyClicks(d->nameField()->lineEdit(), "2");
    EXPECT_FALSE(d->nameField()->error().has_value());
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
}

// ---- the card and the totals

TEST_F(MoneyAccountFormTest, ACardShowsItsKindDetailAndOnlyTheActionsItIsGiven) {
    // One card case: the account, the detail line it should show and the kind pill's text.
    struct Detail {
        Json account;
        QString detail;
        QString pill;
    };
    // Code 1001 with no kind reads as Cash; a bank shows its title, trimmed and joined to its
    // number with " · " when there is one; a blank title falls back to "Bank or wallet".
    for (const Detail& c :
         {Detail{{{"is_money", true}, {"code", "1001"}}, "Cash", "Cash"},
          Detail{{{"is_money", true}, {"money_kind", "bank"}, {"account_title", "Bilal Store"}}, "Bilal Store", "Bank"},
          Detail{
              {{"is_money", true}, {"money_kind", "bank"}, {"account_title", " Bilal Store "}, {"account_no", "0123"}},
              "Bilal Store · 0123",
              "Bank"},
          Detail{{{"is_money", true}, {"money_kind", "bank"}, {"account_title", "  "}}, "Bank or wallet", "Bank"}}) {
        // Built with no callbacks, so only the texts are checked.
        MoneyAccountCard card(c.account, false, {});
        EXPECT_EQ(card.detailText()->text(), c.detail) << c.account.dump();
        EXPECT_EQ(card.pill()->shownText(), c.pill);
    }

    // How often each given callback fires on a tap.
    int selects = 0, statements = 0, deposits = 0;
    // A chosen card (second argument true) with a balance of -0.005, which shows as "Rs -0.01" in
    // red ink, and with no withdraw callback.
    auto* card = new MoneyAccountCard(
        Json{{"id", 7},
             {"code", "1100"},
             {"name", "Till 2"},
             {"is_money", true},
             {"money_kind", "cash"},
             {"balance", -0.005},
             {"opening_balance", 250.5},
             {"opening_date", "2024-01-05"}},
        true, {.onSelect = [&] { ++selects; }, .onStatement = [&] { ++statements; }, .onDeposit = [&] { ++deposits; }});
    // Put into the page's layout so the card is shown and laid out before the taps.
    auto* col = new QVBoxLayout(win->page);
    col->addWidget(card);
    col->addStretch(1);
    pump(10);
    EXPECT_EQ(card->objectName(), "money-card-7");
    EXPECT_EQ(card->borderColor(), AppColors::teal800());
    EXPECT_DOUBLE_EQ(card->borderWidth(), 1.6);
    EXPECT_EQ(card->nameText()->text(), "Till 2");
    EXPECT_EQ(card->balanceText()->text(), "Rs -0.01");
    EXPECT_EQ(card->balanceText()->currentColor(), AppColors::redInk());
    EXPECT_EQ(card->openingText()->text(), "Opening balance: Rs 250.50 · " + Fmt::date("2024-01-05"));
    // No onEdit or onRemove given, so the card makes neither button.
    EXPECT_EQ(card->editButton(), nullptr);
    EXPECT_EQ(card->removeButton(), nullptr);
    EXPECT_EQ(card->depositButton()->objectName(), "deposit-7");
    EXPECT_EQ(card->withdrawButton()->objectName(), "withdraw-7");
    EXPECT_EQ(card->statementButton()->objectName(), "statement-7");
    EXPECT_TRUE(card->depositButton()->isEnabled());
    // The withdraw button exists but is disabled on this card, so its tap below counts nothing.
    EXPECT_FALSE(card->withdrawButton()->isEnabled());
    tapOn(card->nameArea());
    tapOn(card->statementButton());
    tapOn(card->depositButton());
    tapOn(card->withdrawButton());
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(statements, 1);
    EXPECT_EQ(deposits, 1);

    // -0.004 rounds to no minus and stays in plain ink; the card is not chosen, so its border is
    // the plain line. With onEdit and onRemove given, both buttons appear.
    MoneyAccountCard plain(Json{{"id", 8}, {"balance", -0.004}}, false, {.onEdit = [] {}, .onRemove = [] {}});
    EXPECT_EQ(plain.borderColor(), AppColors::line());
    EXPECT_EQ(plain.balanceText()->currentColor(), AppColors::ink());
    ASSERT_TRUE(plain.editButton());
    EXPECT_EQ(plain.editButton()->toolTip(), "Edit");
    ASSERT_TRUE(plain.removeButton());
    EXPECT_EQ(plain.removeButton()->toolTip(), "Delete");
}

// Totals add by kind, where 1001 with no kind counts as cash, and a balance that is not a number
// adds nothing.
TEST_F(MoneyAccountFormTest, TotalsAddUpByKindGoRedFromMinusHalfACentAndWrapBelow560) {
    const Json accounts = Json::array({Json{{"is_money", true}, {"code", "1001"}, {"balance", 100.25}},
                                       Json{{"is_money", true}, {"money_kind", "cash"}, {"balance", -100.254}},
                                       Json{{"is_money", true}, {"money_kind", "bank"}, {"balance", -0.005}},
                                       Json{{"is_money", true}, {"money_kind", "bank"}, {"balance", "x"}}});
    // Cash gives 100.25 - 100.254 = -0.004, bank gives -0.005 + 0 = -0.005, and all money gives
    // -0.009.
    const auto sums = _MoneyTotals::sums(accounts);
    EXPECT_NEAR(sums[0], -0.004, 1e-9);
    EXPECT_NEAR(sums[1], -0.005, 1e-9);
    EXPECT_NEAR(sums[2], -0.009, 1e-9);

    // Aligned top-left so that setFixedWidth alone decides its width.
    auto* totals = new _MoneyTotals;
    auto* col = new QVBoxLayout(win->page);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(totals, 0, Qt::AlignLeft | Qt::AlignTop);
    totals->set(accounts);
    EXPECT_EQ(totals->tile(0)->labelText()->text(), "Total cash");
    EXPECT_EQ(totals->tile(1)->labelText()->text(), "Total in bank");
    EXPECT_EQ(totals->tile(2)->labelText()->text(), "All money");
    // Cash at -0.004 stays in plain ink; bank at -0.005 and all money at -0.009 are red.
    EXPECT_EQ(totals->tile(0)->valueText()->currentColor(), AppColors::ink());
    EXPECT_EQ(totals->tile(1)->valueText()->currentColor(), AppColors::redInk());
    EXPECT_EQ(totals->tile(2)->valueText()->currentColor(), AppColors::redInk());

    // At 559 pixels the third tile drops below and takes the full width; at 560 all three sit on
    // one row at the same height.
    for (const auto& [width, oneRow] : {std::pair{559, false}, std::pair{560, true}}) {
        totals->setFixedWidth(width);
        pump(5);
        EXPECT_EQ(totals->oneRow(), oneRow) << width;
        const int y0 = totals->tile(0)->y(), y2 = totals->tile(2)->y();
        EXPECT_EQ(y0 == y2, oneRow) << width;
        if (!oneRow) EXPECT_EQ(totals->tile(2)->width(), width);
    }
}

// Renders the edit form for a bank account with a title and an opening of 2500 at each gallery
// size, and checks in Urdu that nothing shown is left untranslated.
TEST_F(MoneyAccountFormTest, Gallery) {
    addAccount({{"name", "Meezan"},
                {"account_type", "asset"},
                {"is_money", true},
                {"money_kind", "bank"},
                {"account_title", "Bilal Store"},
                {"opening_balance", 2500}});
    _MoneyAccountDialog* d = open(byName("Meezan"));
    ASSERT_TRUE(d);
    renderGallery(win->window, "cash-bank-form", kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
    });
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_MoneyAccountDialog>());
}

}  // namespace
}  // namespace kasro::test
