// The add-money, take-out and transfer forms clicked and typed on offscreen over the real books of an
// offline shop: what each offers for the chart handed in, what it refuses before sending, the one
// voucher each save writes, a dismissal while the books are still writing, and the pictures in
// build/gallery/money-forms-*.png.
#include <QTest>
#include <QVariantAnimation>
#include <atomic>

#include "accounts_forms_fixture.h"
#include "core/fmt.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/money_tiles.h"
#include "screens/accounts/take_out.h"
#include "support/fake_service.h"
#include "support/gallery.h"
#include "support/translation.h"

namespace kasro::test {
namespace {

// The choices' keys in their order, so a comparison checks both which sources are offered and in
// what order.
QStringList keysOf(const QList<MoneyChoice>& choices) {
    QStringList out;
    for (const MoneyChoice& c : choices) out << c.key;
    return out;
}

// The chart with the accounts of those codes (or names) archived.
Json archived(Json chart, const QStringList& codesOrNames) {
    // The chart is taken by value, so the caller's copy keeps its flags; any entry whose code or
    // name is listed gets active set to false.
    for (Json& e : chart)
        if (codesOrNames.contains(asStr(e["code"])) || codesOrNames.contains(asStr(e["name"]))) e["active"] = false;
    return chart;
}

// Ends every tile's change of look, so that a picture shows the looks the taps chose.
void finishFades(QWidget* w) {
    // Jumps each running fade to its end.
    for (_Tile* t : w->findChildren<_Tile*>())
        if (t->fade()->state() == QAbstractAnimation::Running) t->fade()->setCurrentTime(t->fade()->duration());
}

// Fixture for the three money forms: signed in as the owner, window open, and the ids of cash
// (1001) and bank (1002) kept for checking vouchers.
class MoneyFormsTest : public AccountsFormsTest {
protected:
    void SetUp() override {
        AccountsFormsTest::SetUp();
        signInAs(kOwner);
        openWindow();
        cashId = asInt(byCode("1001")["id"]);
        bankId = asInt(byCode("1002")["id"]);
    }
    // The stop flag is what a held write's wait checks, so it is set before the release; a write
    // still held when a test ends is let go instead of blocking, and the write block is then
    // removed.
    void TearDown() override {
        if (gateStop) *gateStop = true;
        if (gate) gate->release();
        Repo::setWriteBlock({});
        AccountsFormsTest::TearDown();
    }
    // Money into an account through a loan taken, as a starting balance.
    void seed(qint64 accountId, double amount) {
        // A loan_taken voucher dated today, so each seed adds one voucher to the count.
        addVoucher({{"kind", "loan_taken"},
                    {"party", "Seed"},
                    {"money_account_id", accountId},
                    {"amount", amount},
                    {"date", toStd(Fmt::ymd(_today()))}});
    }
    // Only active money accounts, as handed to the transfer form.
    Json moneyAccounts() {
        Json out = Json::array();
        for (const Json& e : chart())
            if (asBool(e["is_money"]) && asBool(e["active"])) out.push_back(e);
        return out;
    }
    // The newest voucher, none when there is none.
    Json lastVoucher() {
        // The voucher with the highest id; a null Json when the books have none.
        Json newest;
        for (const Json& v : asList(vouchers()))
            if (newest.is_null() || asInt(v["id"]) > asInt(newest["id"])) newest = v;
        return newest;
    }
    qint64 voucherCount() { return qint64(asList(vouchers()).size()); }

    template <class D>
    D* open(QCoro::Task<bool> opening) {
        result.reset();
        startDetached(awaitInto(std::move(opening), &result));
        return waitDialog<D>();
    }
    _AddMoneyDialog* addMoney(Json chartNow, Json account) {
        return open<_AddMoneyDialog>(showAddMoneyForm(win->page, chartNow, account));
    }
    _TakeOutDialog* takeOut(Json chartNow, Json account) {
        return open<_TakeOutDialog>(showTakeOutForm(win->page, chartNow, account));
    }
    _TransferDialog* transfer(Json accounts, qint64 fromId) {
        return open<_TransferDialog>(showTransferForm(win->page, accounts, fromId));
    }
    // True only when the form finished within ten seconds with a save.
    bool saved() {
        return waitUntil([&] { return result.has_value(); }, 10000) && *result;
    }
    // The form's shared error line, found by its object name; an empty string when it is missing
    // or hidden, so tests can compare it with "".
    QString errorLine(QWidget* dialog) {
        auto* line = dialog->findChild<_ErrorLine*>(QStringLiteral("money-form-error"));
        return line && line->isVisibleTo(dialog) ? line->text()->shownText() : QString();
    }
    // Holds every books write on the database worker until the test releases it.
    void holdWrites() {
        gate = std::make_shared<AnswerHold>();
        gateStop = std::make_shared<std::atomic<bool>>(false);
        Repo::setWriteBlock([hold = gate, stop = gateStop]() -> std::optional<QString> {
            hold->wait([stop] { return stop->load(); });
            return std::nullopt;
        });
    }

    // Filled in SetUp from codes 1001 and 1002.
    qint64 cashId = 0, bankId = 0;
    std::optional<bool> result;
    std::shared_ptr<AnswerHold> gate;
    std::shared_ptr<std::atomic<bool>> gateStop;
};

// ---- add money

TEST_F(MoneyFormsTest, AddMoneyOffersOnlyTheSourcesWhoseAccountsAreThere) {
    // An income account besides 3002, to be offered when 3002 is archived.
    const qint64 commission = addAccount({{"name", "Commission"}, {"account_type", "income"}});
    struct Case {
        QStringList archive;
        QStringList sources;
        std::optional<QString> incomeName;
    };
    // Each source needs its account: owner needs 5001, income needs 3002 or another income
    // account, moved needs another money account (1002), and opening needs 9001; loan is always
    // offered.
    const QList<Case> cases = {
        {{}, {"owner", "loan", "income", "moved", "opening"}, "Other Income"},
        {{"5001"}, {"loan", "income", "moved", "opening"}, "Other Income"},
        {{"3002"}, {"owner", "loan", "income", "moved", "opening"}, "Commission"},
        {{"3002", "Commission"}, {"owner", "loan", "moved", "opening"}, std::nullopt},
        {{"1002", "9001"}, {"owner", "loan", "income"}, "Other Income"},
    };
    for (const Case& c : cases) {
        const Json shown = archived(chart(), c.archive);
        // Built on the stack without being shown, only to read what it offers.
        _AddMoneyDialog d(byCode("1001"), shown);
        EXPECT_EQ(keysOf(d._sources()), c.sources) << c.archive.join(',').toStdString();
        // The first offered source starts chosen and its tile selected.
        EXPECT_EQ(d._src, c.sources.front());
        EXPECT_EQ(d.sourceTiles()->tile(d._src)->selected(), true);
        const std::optional<Json> income = d._otherIncome();
        EXPECT_EQ(income ? std::optional<QString>(asStr((*income)["name"])) : std::nullopt, c.incomeName);
        // When moving is offered, the bank is chosen as where the money comes from.
        EXPECT_EQ(d.movedFrom, c.sources.contains("moved") ? std::optional<qint64>(bankId) : std::nullopt);
    }
    // addAccount gave a real id, so the Commission case checks a real account.
    EXPECT_GT(commission, 0);
}

// Each source writes one voucher with cash as its debit and the source's account as its credit; a
// loan is checked by its party instead.
TEST_F(MoneyFormsTest, AddMoneyWritesOneVoucherWhoseOtherSideIsTheSource) {
    // The bank is seeded with 5000 so the move of 1250.75 passes, leaving 5000 - 1250.75 =
    // 3749.25.
    seed(bankId, 5000);
    const qint64 capital = asInt(byCode("5001")["id"]), opening = asInt(byCode("9001")["id"]),
                 income = asInt(byCode("3002")["id"]);
    struct Case {
        QString source;
        QString kind;
        qint64 credit;  // 0: a loan, the books find its other side
        QString party;
    };
    // Owner credits capital (5001), opening credits 9001, income credits 3002, and moved credits
    // the bank.
    const QList<Case> cases = {{"owner", "journal", capital, ""},
                               {"opening", "journal", opening, ""},
                               {"income", "income", income, ""},
                               {"moved", "transfer", bankId, ""},
                               {"loan", "loan_taken", 0, "Meezan Bank"}};
    for (const Case& c : cases) {
        _AddMoneyDialog* d = addMoney(chart(), byCode("1001"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->head()->titleText()->text(), "Add money to Cash in Hand");
        // The amount field has focus as soon as the form opens.
        EXPECT_TRUE(d->amountField()->lineEdit()->hasFocus());
        tapOn(d->sourceTiles()->tile(c.source));
        EXPECT_EQ(d->lenderField()->isVisible(), c.source == "loan");
        EXPECT_EQ(d->movedBlock()->isVisible(), c.source == "moved");
        if (c.source == "loan") typeText(d->lenderField()->lineEdit(), "  Meezan Bank  ");
        // keyClicks types into the freshly opened empty field, which groups thousands as it goes.
        QTest::keyClicks(d->amountField()->lineEdit(), "1250.75");
        EXPECT_EQ(d->amountField()->text(), "1,250.75");
        if (c.source == "moved")
            EXPECT_EQ(d->movedTiles()->tile(bankId)->trailing()->text(), "Left after: Rs 3,749.25");
        tapOn(d->saveButton());
        ASSERT_TRUE(saved()) << c.source.toStdString();
        EXPECT_EQ(win->toast(), "Rs 1,250.75 added to Cash in Hand");
        const Json v = lastVoucher();
        EXPECT_EQ(asStr(v["kind"]), c.kind);
        EXPECT_DOUBLE_EQ(asDouble(v["amount"]), 1250.75);
        if (c.credit) {
            EXPECT_EQ(asInt(v["debit_account_id"]), cashId);
            EXPECT_EQ(asInt(v["credit_account_id"]), c.credit);
        } else {
            EXPECT_EQ(asStr(v["party"]), c.party);
            EXPECT_EQ(asInt(v["debit_account_id"]), cashId);
        }
    }
    // Five saves of 1250.75 each into cash give 6253.75.
    EXPECT_DOUBLE_EQ(asDouble(byCode("1001")["balance"]), 5 * 1250.75);
}

// "", "0", "." and "0.00" are all refused before sending, with the same sentence.
TEST_F(MoneyFormsTest, AddMoneyRefusesBeforeSendingAndKeepsWhatWasTypedWhenTheBooksRefuse) {
    _AddMoneyDialog* d = addMoney(chart(), byCode("1001"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->subText()->text(), "In it now: Rs 0");
    for (const char* typed : {"", "0", ".", "0.00"}) {
        typeText(d->amountField()->lineEdit(), typed);
        tapOn(d->saveButton());
        EXPECT_EQ(errorLine(d), "Enter the amount") << typed;
    }
    // Typing keeps the line; the next save works it out again.
    typeText(d->amountField()->lineEdit(), "abc-12,5.678");
    // Typing filters the input: letters, the minus and the comma are dropped, and digits past two
    // decimals are cut, so "abc-12,5.678" becomes "125.67".
    EXPECT_EQ(d->amountField()->text(), "125.67");
    // The error line from the last save stays up until the next save checks again.
    EXPECT_EQ(errorLine(d), "Enter the amount");
    tapOn(d->sourceTiles()->tile("loan"));
    typeText(d->lenderField()->lineEdit(), "   ");
    tapOn(d->saveButton());
    // A loan with a blank lender is refused before sending.
    EXPECT_EQ(errorLine(d), "Enter who gave the loan");
    // None of these refusals wrote a voucher.
    EXPECT_EQ(voucherCount(), 0);

    // The books' own refusal is an error toast; the form stays as it was.
    tapOn(d->sourceTiles()->tile("owner"));
    // A two-billion amount passes the form's own checks but is refused by the books.
    typeText(d->amountField()->lineEdit(), "2000000000");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !d->busy && win->toastIsError(); }, 10000));
    EXPECT_EQ(win->toast(), "The amount is too large");
    // A refusal from the books shows only as the toast; the error line stays empty and what was
    // typed is kept.
    EXPECT_EQ(errorLine(d), "");
    EXPECT_EQ(openDialog<_AddMoneyDialog>(win->window), d);
    EXPECT_EQ(d->amountField()->text(), "2,000,000,000");
    EXPECT_EQ(d->_src, "owner");
    // Once the save is no longer busy, cancel works again, and it finishes the form with false.
    EXPECT_TRUE(d->cancelButton()->isEnabled());
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_AddMoneyDialog>());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(voucherCount(), 0);
}

// The bank is seeded with only 300, so a move of 500 from it is short.
TEST_F(MoneyFormsTest, AMoveFromAShortAccountStaysChosenAndTheBooksRefuseIt) {
    seed(bankId, 300);
    _AddMoneyDialog* d = addMoney(chart(), byCode("1001"));
    ASSERT_TRUE(d);
    tapOn(d->sourceTiles()->tile("moved"));
    typeText(d->amountField()->lineEdit(), "500");
    _Tile* bank = d->movedTiles()->tile(bankId);
    // The short bank tile stays chosen but cannot be tapped; the form still sends, and the books
    // refuse it.
    EXPECT_EQ(bank->trailing()->text(), "Not enough");
    EXPECT_TRUE(bank->selected());
    EXPECT_FALSE(bank->tappable());
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !d->busy && win->toastIsError(); }, 10000));
    EXPECT_TRUE(win->toast().startsWith("Not enough money in Bank and Wallets")) << win->toast().toStdString();
    EXPECT_EQ(openDialog<_AddMoneyDialog>(win->window), d);
    // Only the seed voucher exists.
    EXPECT_EQ(voucherCount(), 1);
}

// ---- take out

TEST_F(MoneyFormsTest, TakeOutShowsWhatIsLeftAndBlocksMoreThanTheAccountHolds) {
    // Cash is seeded with 640, so the checks below run against that amount.
    seed(cashId, 640);
    _TakeOutDialog* d = takeOut(chart(), byCode("1001"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Take money out of Cash in Hand");
    EXPECT_EQ(d->head()->subText()->text(), "In it now: Rs 640");
    // Take out offers owner, moved and loan in that order, with owner chosen.
    EXPECT_EQ(keysOf(d->_sources()), (QStringList{"owner", "moved", "loan"}));
    EXPECT_EQ(d->_src, "owner");
    EXPECT_EQ(d->findChild<FormField*>("take-out-amount"), d->amountField());
    EXPECT_TRUE(d->amountField()->lineEdit()->hasFocus());
    auto* save = d->findChild<BusyButton*>("take-out-save");
    ASSERT_EQ(save, d->saveButton());

    struct Case {
        QString typed;
        QString help;
        QString error;
        bool canSave;
    };
    // Exactly 640 leaves Rs 0 and can be saved; 640.01 shows the error and disables save; 100.5
    // leaves 539.50; an empty field shows neither help nor error and keeps save enabled until a
    // save is tried.
    for (const Case& c : {Case{"640", "Left after: Rs 0", "", true},
                          Case{"640.01", "", "Not enough in Cash in Hand: it has Rs 640", false},
                          Case{"100.5", "Left after: Rs 539.50", "", true}, Case{"", "", "", true}}) {
        typeText(d->amountField()->lineEdit(), c.typed);
        const FormField* f = d->amountField();
        EXPECT_EQ(f->helpText()->isVisibleTo(d) ? f->helpText()->shownText() : QString(), c.help)
            << c.typed.toStdString();
        EXPECT_EQ(f->errorText()->isVisibleTo(d) ? f->errorText()->text() : QString(), c.error)
            << c.typed.toStdString();
        EXPECT_EQ(save->isEnabled(), c.canSave) << c.typed.toStdString();
    }
    // Nothing typed: the error line; typing clears it at once.
    tapOn(save);
    EXPECT_EQ(errorLine(d), "Enter the amount");
    // One key clears the error line at once.
    QTest::keyClicks(d->amountField()->lineEdit(), "5");
    EXPECT_EQ(errorLine(d), "");
    // A loan needs the person; a padded name is sent trimmed.
    tapOn(d->purposeTiles()->tile("loan"));
    auto* person = d->findChild<FormField*>("take-out-person");
    ASSERT_EQ(person, d->personField());
    EXPECT_TRUE(person->isVisible());
    typeText(person->lineEdit(), "  ");
    tapOn(save);
    EXPECT_EQ(errorLine(d), "Enter who got the loan");
    // Still only the seed voucher.
    EXPECT_EQ(voucherCount(), 1);
    typeText(person->lineEdit(), "  Kashif Ali ");
    // Hidden by another purpose, the field keeps its text.
    tapOn(d->purposeTiles()->tile("owner"));
    EXPECT_FALSE(person->isVisible());
    tapOn(d->purposeTiles()->tile("loan"));
    EXPECT_EQ(person->text(), "  Kashif Ali ");
    // Saved as loan_given with the party trimmed to "Kashif Ali" and cash credited: 640 - 5 = 635.
    tapOn(save);
    ASSERT_TRUE(saved());
    EXPECT_EQ(win->toast(), "Rs 5 taken out of Cash in Hand");
    const Json v = lastVoucher();
    EXPECT_EQ(asStr(v["kind"]), "loan_given");
    EXPECT_EQ(asStr(v["party"]), "Kashif Ali");
    EXPECT_EQ(asInt(v["credit_account_id"]), cashId);
    EXPECT_DOUBLE_EQ(asDouble(byCode("1001")["balance"]), 635);
}

// Cash is seeded with 1000; owner debits drawings (5002), moved debits the bank, and each credits
// cash.
TEST_F(MoneyFormsTest, TakeOutWritesOneVoucherPerPurpose) {
    seed(cashId, 1000);
    const qint64 drawings = asInt(byCode("5002")["id"]);
    struct Case {
        QString purpose;
        QString kind;
        qint64 debit;
    };
    for (const Case& c : {Case{"owner", "journal", drawings}, Case{"moved", "transfer", bankId}}) {
        _TakeOutDialog* d = takeOut(chart(), byCode("1001"));
        ASSERT_TRUE(d);
        tapOn(d->purposeTiles()->tile(c.purpose));
        EXPECT_EQ(d->intoBlock()->isVisible(), c.purpose == "moved");
        EXPECT_FALSE(d->personField()->isVisible());
        typeText(d->amountField()->lineEdit(), "250");
        if (c.purpose == "moved") {
            EXPECT_EQ(d->into, bankId);
            // The bank starts at 0, so 250 moved in shows as "After: Rs 250".
            EXPECT_EQ(d->intoTiles()->tile(bankId)->trailing()->text(), "After: Rs 250");
            EXPECT_TRUE(d->intoTiles()->tile(bankId)->selected());
        }
        tapOn(d->saveButton());
        ASSERT_TRUE(saved()) << c.purpose.toStdString();
        const Json v = lastVoucher();
        EXPECT_EQ(asStr(v["kind"]), c.kind);
        EXPECT_EQ(asInt(v["debit_account_id"]), c.debit);
        EXPECT_EQ(asInt(v["credit_account_id"]), cashId);
    }
    // Two takes of 250 leave cash at 1000 - 500 = 500, and the move put 250 in the bank.
    EXPECT_DOUBLE_EQ(asDouble(byCode("1001")["balance"]), 500);
    EXPECT_DOUBLE_EQ(asDouble(byCode("1002")["balance"]), 250);

    // No drawings account and no other money account: lending is all there is, chosen.
    auto* only = new _TakeOutDialog(byCode("1001"), archived(chart(), {"5002", "1002"}));
    EXPECT_EQ(keysOf(only->_sources()), QStringList{"loan"});
    EXPECT_EQ(only->_src, "loan");
    EXPECT_FALSE(only->into.has_value());
    delete only;
}

// ---- transfer

TEST_F(MoneyFormsTest, TransferPicksTheOtherAccountAndKeepsADifferentOne) {
    // Cash is seeded with 500 and the bank with 1200.
    seed(cashId, 500);
    seed(bankId, 1200);
    // Cash and one bank: from cash to the bank; the bank as "from" turns "to" into cash.
    _TransferDialog* d = transfer(moneyAccounts(), cashId);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Transfer money");
    EXPECT_EQ(d->findChild<FormField*>("transfer-amount"), d->amountField());
    EXPECT_EQ(d->to, bankId);
    EXPECT_EQ(d->toTiles()->tile(cashId), nullptr);
    // With two accounts, making the bank "from" turns "to" into cash.
    tapOn(d->fromTiles()->tile(bankId));
    EXPECT_EQ(d->from, bankId);
    EXPECT_EQ(d->to, cashId);
    auto* save = d->findChild<BusyButton*>("transfer-save");
    ASSERT_EQ(save, d->saveButton());

    struct Case {
        QString typed;
        bool canSave;
    };
    // 1200 equals the bank's balance and can be saved; 1200.01 disables save.
    for (const Case& c : {Case{"1200", true}, Case{"1200.01", false}, Case{"800", true}}) {
        typeText(d->amountField()->lineEdit(), c.typed);
        EXPECT_EQ(save->isEnabled(), c.canSave) << c.typed.toStdString();
    }
    // Moving 800 leaves the bank at 1200 - 800 = 400 and brings cash to 500 + 800 = 1300.
    EXPECT_EQ(d->fromTiles()->tile(bankId)->trailing()->text(), "Left after: Rs 400");
    EXPECT_EQ(d->toTiles()->tile(cashId)->trailing()->text(), "After: Rs 1,300");
    // Cash cannot give 800: its tile is blocked.
    EXPECT_FALSE(d->fromTiles()->tile(cashId)->tappable());
    tapOn(save);
    ASSERT_TRUE(saved());
    EXPECT_EQ(win->toast(), "Rs 800 moved from Bank and Wallets to Cash in Hand");
    const Json v = lastVoucher();
    EXPECT_EQ(asStr(v["kind"]), "transfer");
    // The money goes to cash (debit) from the bank (credit).
    EXPECT_EQ(asInt(v["debit_account_id"]), cashId);
    EXPECT_EQ(asInt(v["credit_account_id"]), bankId);

    // Three accounts: a different "from" keeps the chosen "to".
    const qint64 wallet = addAccount({{"name", "Easy Wallet"}, {"account_type", "asset"}, {"is_money", true}});
    d = transfer(moneyAccounts(), cashId);
    ASSERT_TRUE(d);
    // The wallet is chosen as "to"; making the bank "from" keeps it, because it differs from the
    // new "from".
    tapOn(d->toTiles()->tile(wallet));
    tapOn(d->fromTiles()->tile(bankId));
    EXPECT_EQ(d->to, wallet);
    tapOn(d->saveButton());
    // No amount typed, so the save is refused before sending.
    EXPECT_EQ(errorLine(d), "Enter the amount");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_TransferDialog>());
    EXPECT_EQ(result, std::optional<bool>(false));

    // One account: nothing to move to; the button stays on and says so.
    d = transfer(Json::array({byCode("1001")}), cashId);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->to.has_value());
    typeText(d->amountField()->lineEdit(), "10");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    tapOn(d->saveButton());
    EXPECT_EQ(errorLine(d), "Pick two different accounts");
    // Two seeds and one transfer.
    EXPECT_EQ(voucherCount(), 3);
}

// ---- dismissed while saving

TEST_F(MoneyFormsTest, AFormDismissedWhileItSavesGivesFalseAndNoToastButTheVoucherIsSaved) {
    // Both accounts are seeded with 1000 so each form can move 100.
    seed(cashId, 1000);
    seed(bankId, 1000);
    struct Form {
        const char* name;
        std::function<QWidget*()> open;
        std::function<QLineEdit*(QWidget*)> amount;
        std::function<KitButton*(QWidget*)> save;
        std::function<KitButton*(QWidget*)> cancel;
    };
    // Per form: how to open it and how to reach its amount field, save button and cancel button
    // from the plain widget pointer.
    const QList<Form> forms = {
        {"add", [&]() -> QWidget* { return addMoney(chart(), byCode("1001")); },
         [](QWidget* w) { return static_cast<_AddMoneyDialog*>(w)->amountField()->lineEdit(); },
         [](QWidget* w) -> KitButton* { return static_cast<_AddMoneyDialog*>(w)->saveButton(); },
         [](QWidget* w) { return static_cast<_AddMoneyDialog*>(w)->cancelButton(); }},
        {"take out", [&]() -> QWidget* { return takeOut(chart(), byCode("1001")); },
         [](QWidget* w) { return static_cast<_TakeOutDialog*>(w)->amountField()->lineEdit(); },
         [](QWidget* w) -> KitButton* { return static_cast<_TakeOutDialog*>(w)->saveButton(); },
         [](QWidget* w) { return static_cast<_TakeOutDialog*>(w)->cancelButton(); }},
        {"transfer", [&]() -> QWidget* { return transfer(moneyAccounts(), cashId); },
         [](QWidget* w) { return static_cast<_TransferDialog*>(w)->amountField()->lineEdit(); },
         [](QWidget* w) -> KitButton* { return static_cast<_TransferDialog*>(w)->saveButton(); },
         [](QWidget* w) { return static_cast<_TransferDialog*>(w)->cancelButton(); }},
    };
    for (const Form& f : forms) {
        const qint64 before = voucherCount();
        QWidget* d = f.open();
        ASSERT_TRUE(d) << f.name;
        typeText(f.amount(d), "100");
        // The writes are held only after typing, so the save's write is the one that waits.
        holdWrites();
        // The toast is hidden first, so the empty toast checked later belongs to this save.
        win->frame->hideToast();
        tapOn(f.save(d));
        // One write is waiting on the gate, so the save is in progress.
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }, 10000)) << f.name;
        EXPECT_TRUE(f.save(d)->isBusy());
        EXPECT_FALSE(f.save(d)->isEnabled());
        // While busy, save and cancel are both disabled.
        EXPECT_FALSE(f.cancel(d)->isEnabled());
        // Escape still dismisses the form mid-save, and the form finishes with false.
        QTest::keyClick(f.amount(d), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << f.name;
        EXPECT_FALSE(*result) << f.name;
        // Once released, the held write completes, so the voucher is still saved, and no toast
        // follows the dismissed form.
        gate->release();
        Repo::setWriteBlock({});
        ASSERT_TRUE(waitUntil([&] { return voucherCount() == before + 1; }, 10000)) << f.name;
        settle();
        EXPECT_EQ(win->toast(), "") << f.name;
    }
}

// ---- pictures

TEST_F(MoneyFormsTest, Gallery) {
    // Cash is seeded with 640 and the bank with 2500, so the pictures show balances.
    seed(cashId, 640);
    seed(bankId, 2500);
    {
        _AddMoneyDialog* d = addMoney(chart(), byCode("1001"));
        ASSERT_TRUE(d);
        typeText(d->amountField()->lineEdit(), "3000");
        // The moved source with 3000 typed against the bank's 2500.
        tapOn(d->sourceTiles()->tile("moved"));
        finishFades(d);
        renderGallery(win->window, "money-forms-add", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_AddMoneyDialog>());
    }
    {
        // The window is set back to 1280 by 800 before each next form opens.
        win->window->resize(1280, 800);
        pump(20);
        _TakeOutDialog* d = takeOut(chart(), byCode("1001"));
        ASSERT_TRUE(d);
        typeText(d->amountField()->lineEdit(), "700");
        tapOn(d->purposeTiles()->tile("loan"));
        tapOn(d->saveButton());  // the error line shows in the picture too
        finishFades(d);
        renderGallery(win->window, "money-forms-take-out", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_TakeOutDialog>());
    }
    {
        win->window->resize(1280, 800);
        pump(20);
        _TransferDialog* d = transfer(moneyAccounts(), bankId);
        ASSERT_TRUE(d);
        typeText(d->amountField()->lineEdit(), "800");
        finishFades(d);
        renderGallery(win->window, "money-forms-transfer", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_TransferDialog>());
    }
    {
        // A tile grid on its own: three accounts, one chosen, one short.
        win->window->resize(1280, 800);
        pump(20);
        Json accounts = moneyAccounts();
        accounts.push_back(Json{{"id", 99}, {"name", "Easy Wallet"}, {"money_kind", "bank"}, {"balance", 120}});
        // The extra wallet with 120 joins the money accounts, and cash is passed as the chosen id.
        auto* tiles = new AccountTiles(accounts, cashId, {}, 600, true);
        auto* col = new QVBoxLayout(win->page);
        col->setContentsMargins(24, 24, 24, 24);
        col->addWidget(tiles);
        col->addStretch(1);
        renderGallery(win->window, "money-forms-tiles", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(tiles)) << look.size.toStdString();
        });
    }
}

}  // namespace
}  // namespace kasro::test
