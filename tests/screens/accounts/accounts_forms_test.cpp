// The accounts screens' shared pieces and the account, voucher and loan forms, clicked and typed
// on offscreen over the real books; pictures in build/gallery/account-form-*.png, voucher-form-*.png
// and loan-form-*.png.
#include <QAbstractItemView>
#include <QCompleter>
#include <QCoroTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringListModel>

#include "accounts_forms_fixture.h"
#include "core/fmt.h"
#include "data/accounts_api.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/range_chips.h"
#include "widgets/seg_buttons.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// A refresh that runs until the test opens its gate.
QCoro::Task<> untilOpen(std::shared_ptr<bool> open) {
    while (!*open) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// ---- the shared pieces

TEST_F(AccountsFormsTest, MoneyTextsRedRuleMoneyKindsAndTypeLabels) {
    signInAs(kOwner);
    struct Red {
        Json value;
        bool red;
    };
    // A value turns red only when it is negative after rounding to cents: -0.004 stays plain and
    // -0.005 turns red. The string "-12" counts as a number, while null and positive values stay
    // plain.
    for (const Red& c : {Red{-0.004, false}, Red{-0.005, true}, Red{"-12", true}, Red{Json(), false}, Red{12, false}})
        EXPECT_EQ(_redIfNegative(c.value).has_value(), c.red) << c.value.dump();
    // A red value comes back as the app's red ink colour.
    EXPECT_EQ(_redIfNegative(-1), AppColors::redInk());

    struct Kind {
        Json account;
        QString kind;
    };
    // is_money counts as true whether it is true, 1 or "true". When money_kind is missing or
    // empty, code 1001 means cash and any other code means bank. A stated money_kind wins, and
    // is_money false gives "" whatever the kind says.
    for (const Kind& c :
         {Kind{{{"is_money", true}, {"code", "1001"}}, "cash"},
          Kind{{{"is_money", 1}, {"code", "1002"}, {"money_kind", ""}}, "bank"},
          Kind{{{"is_money", "true"}, {"code", "1100"}}, "bank"},
          Kind{{{"is_money", true}, {"code", "1100"}, {"money_kind", "cash"}}, "cash"},
          Kind{{{"is_money", false}, {"code", "1001"}, {"money_kind", "cash"}}, ""}, Kind{Json::object(), ""}})
        EXPECT_EQ(moneyKindOf(c.account), c.kind) << c.account.dump();

    EXPECT_EQ(typeLabel("liability"), "Liabilities");
    EXPECT_EQ(typeLabel("expense"), "Expenses");
    // A type without a label of its own comes back unchanged.
    EXPECT_EQ(typeLabel("other"), "other");

    // Thousands get separators and a fraction shows two decimals, while a whole number shows none.
    // Text that is not a number prints as 0.
    EXPECT_EQ(_money(1250.5), "Rs 1,250.50");
    EXPECT_EQ(_money(Json(-3)), "Rs -3");
    EXPECT_EQ(_money(Json("abc")), "Rs 0");
    // The currency setting replaces the "Rs" prefix.
    runTask(session().saveSettings({{QStringLiteral("currency"), QStringLiteral("PKR")}}));
    EXPECT_EQ(_money(250.5), "PKR 250.50");
}

TEST_F(AccountsFormsTest, TheLocalNoteFollowsTheSignalAndAShortSectionCanBePulled) {
    signInAs(kOwner);
    openWindow();
    int refreshes = 0;
    auto gate = std::make_shared<bool>(false);
    auto* block = new KitText(QStringLiteral("One short block"));
    // The refresh callback counts its calls and returns a task that loops until the gate opens.
    // That keeps refreshing() true long enough for the test to observe it.
    _SectionList* list = _sectionList(win->page, {block}, [&refreshes, gate] {
        ++refreshes;
        return untilOpen(gate);
    });
    auto* col = new QVBoxLayout(win->page);
    col->addWidget(list);
    pump(20);
    EXPECT_FALSE(list->localNote()->isVisible());
    // The local note follows AccountsApi::showingLocal() both ways, with no reload of the list.
    AccountsApi::showingLocal().set(true);
    EXPECT_TRUE(list->localNote()->isVisible());
    AccountsApi::showingLocal().set(false);
    EXPECT_FALSE(list->localNote()->isVisible());
    EXPECT_EQ(list->bottomSpace(), 20);

    // Shorter than the window, it still scrolls, and a drag down from the top refreshes.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    QWidget* vp = list->viewport();
    // A press at y 20, a move to y 100 with the left button still held, then a release: an
    // 80-pixel drag down from the top, which starts exactly one refresh.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(50, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 100), vp->mapToGlobal(QPointF(50, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(50, 100));
    pump(5);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(list->refreshing());
    *gate = true;
    EXPECT_TRUE(waitUntil([&] { return !list->refreshing(); }, 5000));
}

// ---- the account form

struct OpenedAccountForm {
    std::optional<std::optional<Json>> result;
};

class AccountFormTest : public AccountsFormsTest {
protected:
    // result is cleared first. awaitInto fills it only when the form closes, so tests wait on
    // result.has_value() to know the form has finished.
    _AccountDialog* open(std::optional<Json> account = std::nullopt, std::optional<QString> fixed = std::nullopt) {
        result.reset();
        startDetached(awaitInto(showAccountForm(win->page, account, fixed), &result));
        return waitDialog<_AccountDialog>();
    }
    // Two levels of optional: the outer one stays empty until the form closes, and the inner one
    // is empty when the form was cancelled.
    std::optional<std::optional<Json>> result;
};

TEST_F(AccountFormTest, TheNameIsTrimmedAndCollapsedAndAShortOneSendsNothing) {
    signInAs(kOwner);
    openWindow();
    // The size of the chart before saving, used to prove the refused name added nothing.
    const qint64 before = qint64(chart().size());
    _AccountDialog* d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Add account");
    // A new account with no fixed type starts as an expense, with the money row hidden and the
    // opening date set to today.
    EXPECT_EQ(d->_type, "expense");
    EXPECT_EQ(d->typeHelp()->text(), "Money spent: cost of products, rent, salaries, bills");
    EXPECT_FALSE(d->moneyRow()->isVisible());
    EXPECT_EQ(d->dateField()->value(), _today());
    EXPECT_EQ(d->openingField()->text(), "");

    // " k " trims to a single letter and fails the two-letter rule; no request is made, so the
    // chart size stays the same.
    typeText(d->nameField()->lineEdit(), " k ");
    tapOn(d->saveButton());
    EXPECT_EQ(d->nameField()->errorText()->text(), "Enter at least 2 letters");
    EXPECT_EQ(qint64(chart().size()), before);

    // Outer spaces are dropped and inner runs of spaces collapse to one, so "  Cold   Store  " is
    // stored as "Cold Store".
    typeText(d->nameField()->lineEdit(), "  Cold   Store  ");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const Json made = byName("Cold Store");
    ASSERT_TRUE(made.is_object());
    EXPECT_EQ(asStr(made["account_type"]), "expense");
    // An empty opening balance is sent as 0.
    EXPECT_DOUBLE_EQ(asDouble(made["opening_balance"]), 0);
    ASSERT_TRUE(result->has_value());
    // On success the result carries the saved account, and its id matches the stored row.
    EXPECT_EQ(asInt((**result)["id"]), asInt(made["id"]));
    EXPECT_EQ(win->toast(), "Saved");
}

TEST_F(AccountFormTest, AFixedTypeLocksTheChoiceAndMoneyFollowsTheType) {
    signInAs(kOwner);
    openWindow();
    _AccountDialog* d = open(std::nullopt, QStringLiteral("income"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->_type, "income");
    EXPECT_FALSE(d->typeBox()->isEnabled());
    EXPECT_EQ(d->typeBox()->currentText(), "Income");
    EXPECT_EQ(d->typeHelp()->text(), "Money earned: sales and other income");
    EXPECT_EQ(d->openingField()->helpText()->text(), "What was owed or earned on the opening date");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Cancel closes the form with an empty inner optional.
    EXPECT_FALSE(result->has_value());

    d = open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->typeBox()->isEnabled());
    // setCurrentIndex alone does not emit QComboBox::activated, which fires only on user choice,
    // so the test emits it to run the form's type handler.
    d->typeBox()->setCurrentIndex(d->typeBox()->findData("asset"));
    Q_EMIT d->typeBox()->activated(d->typeBox()->currentIndex());
    EXPECT_TRUE(d->moneyRow()->isVisible());
    // The money kind picker stays hidden until the money switch is on, and it then starts on bank.
    EXPECT_FALSE(d->kindPicker()->isVisible());
    EXPECT_EQ(d->openingField()->helpText()->text(), "What it had on the opening date");
    tapOn(d->moneySwitch());
    EXPECT_TRUE(d->kindPicker()->isVisible());
    EXPECT_EQ(d->kindPicker()->value(), "bank");
    typeText(d->nameField()->lineEdit(), "Meezan Bank");
    Json body = d->body();
    EXPECT_EQ(body["is_money"], true);
    EXPECT_EQ(body["money_kind"], "bank");
    // A third decimal is not taken; the amount goes as a number.
    typeText(d->openingField()->lineEdit(), "12345.678");
    // A third decimal is dropped, not rounded: "12345.678" shows as "12,345.67" and is sent as
    // 12345.67.
    EXPECT_EQ(d->openingField()->text(), "12,345.67");
    EXPECT_DOUBLE_EQ(d->body()["opening_balance"].get<double>(), 12345.67);

    d->typeBox()->setCurrentIndex(d->typeBox()->findData("liability"));
    Q_EMIT d->typeBox()->activated(d->typeBox()->currentIndex());
    // Only assets can be money accounts. A liability hides the money row, sends is_money false and
    // leaves money_kind out.
    EXPECT_FALSE(d->moneyRow()->isVisible());
    body = d->body();
    EXPECT_EQ(body["is_money"], false);
    EXPECT_FALSE(body.contains("money_kind"));
    EXPECT_EQ(body["account_type"], "liability");

    // Back to a money asset, saved for real.
    d->typeBox()->setCurrentIndex(d->typeBox()->findData("asset"));
    Q_EMIT d->typeBox()->activated(d->typeBox()->currentIndex());
    tapOn(d->moneySwitch());
    // The first kind button is cash, and choosing it sets moneyChoice directly.
    tapOn(d->kindPicker()->buttons()->buttons()[0]);
    EXPECT_EQ(d->moneyChoice, "cash");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());
    const Json made = byName("Meezan Bank");
    EXPECT_TRUE(asBool(made["is_money"]));
    EXPECT_EQ(moneyKindOf(made), "cash");
    // The opening amount typed earlier survived the type changes and was saved.
    EXPECT_DOUBLE_EQ(asDouble(made["opening_balance"]), 12345.67);
}

TEST_F(AccountFormTest, BuiltInAndRecordsAccountsAndTheSignOfAStoredOpening) {
    signInAs(kOwner);
    openWindow();
    // Cash in hand: built in, a money account, its kind not offered.
    _AccountDialog* d = open(byCode("1001"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Edit account");
    EXPECT_EQ(d->codeLine()->text(), "1001 · Assets");
    EXPECT_FALSE(d->typeBox()->isEnabled());
    EXPECT_EQ(d->typeHelp()->text(), "A built-in account keeps its type.");
    EXPECT_TRUE(d->moneySwitch()->isChecked());
    EXPECT_FALSE(d->moneySwitch()->isEnabled());
    EXPECT_FALSE(d->kindPicker()->isVisible());
    EXPECT_EQ(d->body()["money_kind"], "cash");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());

    // Kept by the records: the notice instead of the opening balance, 0 sent.
    d = open(byCode("1003"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->keptByRecords());
    ASSERT_TRUE(d->recordsNotice());
    EXPECT_TRUE(d->recordsNotice()->isVisible());
    EXPECT_EQ(d->openingField(), nullptr);
    EXPECT_DOUBLE_EQ(d->body()["opening_balance"].get<double>(), 0);
    EXPECT_EQ(d->body()["opening_date"], Fmt::ymd(_today()).toStdString());
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());

    // A stored negative opening shows its minus and goes back signed after a rename.
    const qint64 id = addAccount({{"name", "Old Dues"},
                                  {"account_type", "liability"},
                                  {"opening_balance", -800},
                                  {"opening_date", "2024-01-05"}});
    d = open(byName("Old Dues"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->openingField()->text(), "-800");
    EXPECT_EQ(d->dateField()->value(), QDate(2024, 1, 5));
    typeText(d->nameField()->lineEdit(), "Old Dues 2024");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_AccountDialog>());
    const Json renamed = byName("Old Dues 2024");
    EXPECT_EQ(asInt(renamed["id"]), id);
    EXPECT_DOUBLE_EQ(asDouble(renamed["opening_balance"]), -800);
    // Only the first ten characters are compared, because the stored date may carry more than the
    // day.
    EXPECT_EQ(asStr(renamed["opening_date"]).left(10), "2024-01-05");
}

TEST_F(AccountFormTest, AnEmptyAnswerClosesWithTheIdAndARefusalKeepsTheForm) {
    // An online shop: the service answers the edit with nothing.
    signInAs(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("online")}});
    // The edit's PUT is answered with an empty 200. The form then closes with just the id it was
    // editing, {"id": 9}.
    route("PUT /api/accounts/chart/9", FakeAnswer::empty(200));
    // The create POST is refused with 409. The refusal message becomes an error toast and the form
    // stays open with its text.
    route("POST /api/accounts/chart",
          FakeAnswer::json(Json{{"message", "An account with this name already exists"}, {"code", "conflict"}}, 409));
    openWindow();
    _AccountDialog* d = open(Json{{"id", 9}, {"code", "4100"}, {"name", "Rent"}, {"account_type", "expense"}});
    ASSERT_TRUE(d);
    tapOn(d->saveButton());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, (Json{{"id", 9}}));

    d = open();
    typeText(d->nameField()->lineEdit(), "Rent");
    tapOn(d->saveButton());
    // Waits both for saving to end and for the error toast, so the checks below see the form after
    // the refusal.
    ASSERT_TRUE(waitUntil([&] { return !d->saving && win->toastIsError(); }));
    EXPECT_EQ(win->toast(), "An account with this name already exists");
    EXPECT_EQ(openDialog<_AccountDialog>(win->window), d);
    EXPECT_EQ(d->nameField()->text(), "Rent");
    EXPECT_TRUE(d->saveButton()->isEnabled());
}

// ---- the voucher form

class VoucherFormTest : public AccountsFormsTest {
protected:
    _VoucherDialog* open(const QString& kind, std::optional<Json> voucher = std::nullopt) {
        // The voucher form is started without awaiting a result; tests read what it saved back
        // from the books.
        startDetached(showVoucherForm(win->page, kind, voucher));
        return waitDialog<_VoucherDialog>();
    }
    Json storedVoucher(qint64 id) {
        for (const Json& v : vouchers())
            if (asInt(v["id"]) == id) return v;
        return Json();
    }
    // Only the shown texts, without ids, so a test can check whether a name is offered.
    static QStringList texts(const _AccountPicker* p) {
        QStringList out;
        for (const auto& [id, text] : p->items()) out << text;
        return out;
    }
};

TEST_F(VoucherFormTest, ANewExpenseStartsOnCashAndOffersOnlyPlainActiveExpenses) {
    signInAs(kOwner);
    openWindow();
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    const qint64 old = addAccount({{"name", "Old Shop Rent"}, {"account_type", "expense"}});
    // A money asset with an opening balance, so the picker has more than the built-in money
    // accounts.
    const qint64 till =
        addAccount({{"name", "Till"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 100}});
    _VoucherDialog* d = open("expense");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Add expense");
    // For an expense the debit picker is the one focused first. Payment defaults to Cash in Hand,
    // code 1001.
    EXPECT_EQ(d->firstPicker(), d->debitPicker());
    EXPECT_EQ(d->debitPicker()->label()->text(), "Expense account");
    EXPECT_EQ(d->creditPicker()->label()->text(), "Paid from");
    EXPECT_EQ(d->creditPicker()->combo()->currentText(), "Cash in Hand");
    EXPECT_EQ(d->creditId, asInt(byCode("1001")["id"]));
    EXPECT_FALSE(d->noMoneyNotice()->isVisible());
    // Only asset accounts on the paying side: names without headers.
    for (const auto& [id, text] : d->creditPicker()->items()) EXPECT_GT(id, 0) << text.toStdString();
    const QStringList expenses = texts(d->debitPicker());
    EXPECT_TRUE(expenses.contains("Rent"));
    // Cost of Products Sold, code 4001, is not offered on a plain expense even though it is an
    // expense account.
    EXPECT_FALSE(expenses.contains("Cost of Products Sold")) << expenses.join(", ").toStdString();
    EXPECT_EQ(d->debitPicker()->combo()->placeholderText(), "Choose an account");
    EXPECT_FALSE(d->debitPicker()->shown().has_value());
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());

    // A stored voucher keeps the account archived after it was written.
    const Json saved = addVoucher(
        {{"kind", "expense"}, {"debit_account_id", old}, {"credit_account_id", till}, {"amount", 0.01}, {"note", ""}});
    runTask(ApiClient::instance().del(QStringLiteral("/accounts/chart/") + QString::number(old)));
    EXPECT_FALSE(asBool(byName("Old Shop Rent")["active"]));
    d = open("expense");
    // A new expense does not offer the archived account, but editing the voucher that used it
    // offers it and shows it as chosen.
    EXPECT_FALSE(texts(d->debitPicker()).contains("Old Shop Rent"));
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());
    d = open("expense", storedVoucher(asInt(saved["id"])));
    ASSERT_TRUE(d);
    EXPECT_TRUE(texts(d->debitPicker()).contains("Old Shop Rent"));
    EXPECT_EQ(d->debitPicker()->combo()->currentText(), "Old Shop Rent");
    // An existing voucher's title is its kind followed by its stored number.
    EXPECT_EQ(d->head()->titleText()->text(), "Expense " + asStr(saved["no"]));
    (void)rent;

    // With Cash in Hand archived (a chart the service might send), a new expense starts empty.
    Json archived = chart();
    for (Json& e : archived)
        if (asStr(e["code"]) == "1001") e["active"] = false;
    // Built straight from a chart in which Cash in Hand is inactive. No payment account is chosen,
    // and the date picker starts on January 1 ten years back.
    auto* bare = new _VoucherDialog(QStringLiteral("expense"), std::nullopt, archived);
    EXPECT_FALSE(bare->creditId.has_value());
    EXPECT_EQ(bare->firstDay(), QDate(_today().year() - 10, 1, 1));
    delete bare;
    // A voucher older than the picker's usual first day can still be picked on its own day.
    Json older = storedVoucher(asInt(saved["id"]));
    older["date"] = "2009-03-04";
    // A voucher dated before that start moves the first day back to its own date so it can still
    // be shown.
    bare = new _VoucherDialog(QStringLiteral("expense"), older, archived);
    EXPECT_EQ(bare->firstDay(), QDate(2009, 3, 4));
    delete bare;
}

TEST_F(VoucherFormTest, AJournalGroupsEveryActiveAccountAndAnIncomeWithoutMoneyShowsTheNotice) {
    signInAs(kOwner);
    openWindow();
    _VoucherDialog* d = open("journal");
    ASSERT_TRUE(d);
    const auto items = d->debitPicker()->items();
    ASSERT_FALSE(items.isEmpty());
    // The journal picker groups accounts under header rows with negative ids; the first header is
    // ASSETS, id -1.
    EXPECT_EQ(items.front().first, -1);
    EXPECT_EQ(items.front().second, "ASSETS");
    // Header rows are not enabled, so they cannot be chosen.
    EXPECT_FALSE(d->debitPicker()->combo()->model()->flags(d->debitPicker()->combo()->model()->index(0, 0)) &
                 Qt::ItemIsEnabled);
    QList<qint64> headers;
    for (const auto& [id, text] : items)
        if (id < 0) headers << id;
    // Five headers in order, -1 to -5, one per account type.
    EXPECT_EQ(headers, (QList<qint64>{-1, -2, -3, -4, -5}));
    // Journal items show the code before the name, and built-in accounts such as 4001 are offered
    // here.
    EXPECT_TRUE(texts(d->debitPicker()).contains("1001 Cash in Hand"));
    EXPECT_TRUE(texts(d->debitPicker()).contains("4001 Cost of Products Sold"));
    EXPECT_FALSE(d->noMoneyNotice()->isVisible());
    EXPECT_TRUE(d->journalHint()->isVisible());

    // The effects line: the debit side by its nature, the credit side the other way.
    const qint64 cash = asInt(byCode("1001")["id"]);
    d->debitPicker()->choose(asInt(byCode("4001")["id"]));
    d->creditPicker()->choose(cash);
    typeText(d->amountField()->lineEdit(), "250");
    // The debit account moves by its nature: an expense goes up. The credit side moves the other
    // way, so cash goes down. Both show the same amount, Rs 250.
    EXPECT_EQ(d->effectsLine()->text(), "Cost of Products Sold goes up Rs 250 · Cash in Hand goes down Rs 250");
    tapOn(d->cancelButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());

    Json noMoney = chart();
    // Every account is marked as not money, so an income has nowhere to receive the money.
    for (Json& e : noMoney) e["is_money"] = false;
    auto* income = new _VoucherDialog(QStringLiteral("income"), std::nullopt, noMoney);
    // Gives the page a layout only if it has none yet, so the dialog can be added to it.
    win->page->layout() ? (void)0 : (void)new QVBoxLayout(win->page);
    win->page->layout()->addWidget(income);
    pump(5);
    // With no money account the notice shows. The debit side, where an income's money lands, is
    // empty, so focus goes to the credit picker.
    EXPECT_TRUE(income->noMoneyNotice()->isVisible());
    EXPECT_TRUE(income->debitPicker()->items().isEmpty());
    EXPECT_EQ(income->firstPicker(), income->creditPicker());
    delete income;
}

TEST_F(VoucherFormTest, FieldErrorsStandUnderTheirFieldsAndNothingIsSent) {
    signInAs(kOwner);
    openWindow();
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    _VoucherDialog* d = open("journal");
    ASSERT_TRUE(d);
    struct Case {
        std::optional<qint64> debit;
        std::optional<qint64> credit;
        QString amount;
        QString debitError, creditError, amountError;
    };
    const qint64 cash = asInt(byCode("1001")["id"]);
    // First row: nothing chosen and no amount, so all three errors show. Second row: the same
    // account on both sides, refused under the credit picker. Third row: "." is not an amount.
    for (const Case& c :
         {Case{std::nullopt, std::nullopt, "", "Choose an account", "Choose an account", "Enter an amount"},
          Case{cash, cash, "10", "", "Choose two different accounts", ""},
          Case{rent, cash, ".", "", "", "Enter an amount"}}) {
        // The ids are set directly, bypassing the pickers, so each combination can be checked.
        d->debitId = c.debit;
        d->creditId = c.credit;
        typeText(d->amountField()->lineEdit(), c.amount);
        tapOn(d->saveButton());
        // An error text counts only while it is visible within the dialog; otherwise the case
        // expects "".
        EXPECT_EQ(d->debitPicker()->errorText()->isVisibleTo(d) ? d->debitPicker()->errorText()->text() : "",
                  c.debitError);
        EXPECT_EQ(d->creditPicker()->errorText()->isVisibleTo(d) ? d->creditPicker()->errorText()->text() : "",
                  c.creditError);
        EXPECT_EQ(d->amountField()->error().value_or(""), c.amountError);
    }
    EXPECT_TRUE(asList(vouchers()).empty());
}

TEST_F(VoucherFormTest, AnEditMaySpendWhatItTookAndAnotherAccountIsChecked) {
    signInAs(kOwner);
    openWindow();
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    const qint64 till = addAccount({{"name", "Till"},
                                    {"account_type", "asset"},
                                    {"is_money", true},
                                    {"money_kind", "cash"},
                                    {"opening_balance", 340}});
    addAccount({{"name", "Drawer"},
                {"account_type", "asset"},
                {"is_money", true},
                {"money_kind", "cash"},
                {"opening_balance", 40}});
    const Json saved = addVoucher({{"kind", "expense"},
                                   {"debit_account_id", rent},
                                   {"credit_account_id", till},
                                   {"amount", 300},
                                   {"note", "May"}});
    // Till opens at 340, and the 300 voucher leaves 40.
    EXPECT_DOUBLE_EQ(asDouble(byName("Till")["balance"]), 40);

    _VoucherDialog* d = open("expense", storedVoucher(asInt(saved["id"])));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->amountField()->text(), "300");
    EXPECT_EQ(d->noteField()->text(), "May");
    EXPECT_EQ(d->noteCounter()->text(), "3/255");
    // Raising the amount to 330 passes the check. The edited voucher's own 300 counts back to
    // Till: 40 + 300 = 340, which covers 330.
    typeText(d->amountField()->lineEdit(), "330");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_VoucherDialog>());
    EXPECT_EQ(win->toast(), "Saved");
    EXPECT_DOUBLE_EQ(asDouble(storedVoucher(asInt(saved["id"]))["amount"]), 330);

    d = open("expense", storedVoucher(asInt(saved["id"])));
    // Drawer holds only 40 and has no part in the old voucher, so 330 from it is short.
    d->creditPicker()->choose(asInt(byName("Drawer")["id"]));
    tapOn(d->saveButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    EXPECT_TRUE(textsIn(ask).contains("Not enough in Drawer"));
    // This device's books refuse a short account: the notice offers no way on.
    EXPECT_EQ(buttonLabelled(ask, "Save anyway"), nullptr);
    tapOn(buttonLabelled(ask, "OK"));
    pump(10);
    EXPECT_EQ(openDialog<_VoucherDialog>(win->window), d);
    // After OK the form stays open and the stored voucher still pays from Till.
    EXPECT_EQ(asInt(storedVoucher(asInt(saved["id"]))["credit_account_id"]), till);
}

TEST_F(VoucherFormTest, DeleteWithoutEditIsReadOnlyAndDeletes) {
    signInAs(kOwner);
    // The voucher is made while the owner is signed in, so its author is the owner.
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    const qint64 cash = asInt(byCode("1001")["id"]);
    addAccount({{"name", "Safe"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 500}});
    const qint64 safe = asInt(byName("Safe")["id"]);
    const Json saved = addVoucher(
        {{"kind", "expense"}, {"debit_account_id", rent}, {"credit_account_id", safe}, {"amount", 120}, {"note", ""}});
    const Json stored = [&] {
        for (const Json& v : vouchers())
            if (asInt(v["id"]) == asInt(saved["id"])) return v;
        return Json();
    }();
    (void)cash;
    runTask(session().saveSettings({{QStringLiteral("x"), QStringLiteral("y")}}));
    // A manager holding the delete permission but no edit permission gets a read-only form. There
    // is no save or new-account button, and cancel reads "Close".
    signInAs(R"({"role":"manager","name":"Sana","perms":["accounts","accounts.delete"]})");
    openWindow();
    _VoucherDialog* d = open("expense", stored);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->_canEdit());
    EXPECT_EQ(d->saveButton(), nullptr);
    EXPECT_EQ(d->newAccountButton(), nullptr);
    EXPECT_EQ(d->cancelButton()->label(), "Close");
    ASSERT_TRUE(d->deleteButton());
    EXPECT_FALSE(d->amountField()->lineEdit()->isEnabled());
    EXPECT_FALSE(d->debitPicker()->combo()->isEnabled());
    EXPECT_FALSE(d->dateField()->isEnabled());
    EXPECT_TRUE(d->addedBy()->isVisible());
    // The line names the user who added the voucher, the owner signed in earlier, not the manager
    // viewing it.
    EXPECT_EQ(d->addedBy()->shownText(), "Added by Ali Raza");

    tapOn(d->deleteButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    // The delete confirmation names the voucher by its stored number.
    EXPECT_TRUE(textsIn(ask).contains(asStr(stored["no"]) + " will be removed from your books."));
    tapOn(buttonLabelled(ask, "Delete"));
    ASSERT_TRUE(waitClosed<_VoucherDialog>());
    EXPECT_EQ(win->toast(), "Entry deleted");
    EXPECT_TRUE(asList(vouchers()).empty());
}

// ---- the loan form

class LoanFormTest : public AccountsFormsTest {
protected:
    _LoanDialog* open(const QString& kind, std::optional<double> limit = std::nullopt,
                      std::optional<QString> party = std::nullopt, Json people = Json::array()) {
        startDetached(showLoanForm(win->page, kind, limit, party, people));
        return waitDialog<_LoanDialog>();
    }
    static QStringList items(const _LoanDialog* d) {
        QStringList out;
        // The texts of the account box, including the balance shown with each account.
        for (int i = 0; i < d->accountBox()->count(); ++i) out << d->accountBox()->itemText(i);
        return out;
    }
};

TEST_F(LoanFormTest, PayingBackIsLimitedToWhatIsOpen) {
    signInAs(kOwner);
    openWindow();
    // A loan taken into Cash in Hand raises its balance to 2,250.
    addVoucher({{"kind", "loan_taken"},
                {"party", "Hamid"},
                {"money_account_id", asInt(byCode("1001")["id"])},
                {"amount", 2250}});
    // Paying back with a limit and a party: no kind chips, the party is locked and the amount
    // starts at the limit.
    _LoanDialog* d = open("loan_repay", 2250, QStringLiteral("Hamid"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->head()->titleText()->text(), "Pay back a loan");
    EXPECT_EQ(d->kindChips(), nullptr);
    EXPECT_EQ(d->partyField()->text(), "Hamid");
    EXPECT_FALSE(d->partyField()->lineEdit()->isEnabled());
    EXPECT_EQ(d->amountField()->text(), "2,250");
    EXPECT_EQ(d->accountLabel()->text(), "Paid from");
    // Each money account is listed with its balance. Paying back offers no old-loan entry.
    EXPECT_EQ(items(d), QStringList{"Cash in Hand (Rs 2,250)"} + QStringList{"Bank and Wallets (Rs 0)"});
    EXPECT_EQ(d->accountBox()->currentText(), "Cash in Hand (Rs 2,250)");

    // 0.01 over the open 2,250 is refused under the amount field, naming what is left.
    typeText(d->amountField()->lineEdit(), "2250.01");
    tapOn(d->saveButton());
    EXPECT_EQ(d->amountField()->error().value_or(""), "Only Rs 2,250 is left on this loan");
    typeText(d->amountField()->lineEdit(), "2250");
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_LoanDialog>());
    EXPECT_TRUE(win->toast().startsWith("Saved ")) << win->toast().toStdString();
    // Paying back the full 2,250 from cash leaves its balance at 0.
    EXPECT_DOUBLE_EQ(asDouble(byCode("1001")["balance"]), 0);
}

TEST_F(LoanFormTest, ANewLoanSwitchesKindsAndAnOldLoanMovesNoMoney) {
    signInAs(kOwner);
    openWindow();
    _LoanDialog* d = open("loan_taken");
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->kindChips());
    EXPECT_EQ(d->kindChips()->selected(), "loan_taken");
    EXPECT_TRUE(d->partyField()->lineEdit()->hasFocus());
    EXPECT_EQ(d->partyField()->labelText()->text(), "Taken from (person or bank)");
    EXPECT_EQ(d->accountLabel()->text(), "Received into");
    // A new loan starts on Cash in Hand, and the box's last entry is the old-loan choice, which
    // moves no money.
    EXPECT_EQ(d->account, asInt(byCode("1001")["id"]));
    EXPECT_EQ(items(d).last(), "Old loan, from before (no cash now)");
    EXPECT_FALSE(d->oldLoanHint()->isVisible());

    // Nothing typed: every error at once.
    tapOn(d->saveButton());
    EXPECT_EQ(d->partyField()->error().value_or(""), "Enter who the loan is with");
    EXPECT_EQ(d->amountField()->error().value_or(""), "Enter an amount");

    // Loan given: the wording follows and the money check runs.
    tapOn(d->kindChips()->chip("loan_given"));
    EXPECT_EQ(d->head()->titleText()->text(), "Record a loan given");
    EXPECT_EQ(d->partyField()->labelText()->text(), "Given to");
    EXPECT_EQ(d->accountLabel()->text(), "Paid from");
    typeText(d->partyField()->lineEdit(), "Kashif");
    typeText(d->amountField()->lineEdit(), "5000");
    // Cash holds 0, so lending 5,000 from it is short. The notice offers only OK and the form
    // stays open.
    tapOn(d->saveButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    EXPECT_TRUE(textsIn(ask).contains("Not enough in Cash in Hand"));
    EXPECT_EQ(buttonLabelled(ask, "Save anyway"), nullptr);
    tapOn(buttonLabelled(ask, "OK"));
    pump(10);
    EXPECT_EQ(openDialog<_LoanDialog>(win->window), d);

    // An old loan: the hint, and no money check.
    tapOn(d->kindChips()->chip("loan_taken"));
    // The last entry is the old loan. Choosing it sets account to 0 and shows the hint.
    d->accountBox()->setCurrentIndex(d->accountBox()->count() - 1);
    Q_EMIT d->accountBox()->activated(d->accountBox()->count() - 1);
    EXPECT_EQ(d->account, 0);
    EXPECT_TRUE(d->oldLoanHint()->isVisible());
    // Switching kind again keeps the old-loan choice.
    tapOn(d->kindChips()->chip("loan_given"));
    EXPECT_EQ(d->account, 0);
    // With account 0 no money check runs: the loan saves with no confirmation and cash stays at 0.
    tapOn(d->saveButton());
    ASSERT_TRUE(waitClosed<_LoanDialog>());
    EXPECT_EQ(openConfirm(win->window), nullptr);
    const Json saved = asList(vouchers());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(asStr(saved[0]["kind"]), "loan_given");
    EXPECT_EQ(asStr(saved[0]["party"]), "Kashif");
    EXPECT_DOUBLE_EQ(asDouble(byCode("1001")["balance"]), 0);
}

TEST_F(LoanFormTest, PartySuggestionsHoldTheTypedTextInAnyCase) {
    const Json people = Json::array({Json{{"party", "Hamid Ali"}}, Json{{"party", "Meezan Bank"}},
                                     Json{{"party", "Salim"}}, Json{{"party", "ALINA"}}});
    struct Case {
        QString typed;
        QStringList found;
    };
    // Typed text is trimmed and matched anywhere in a name with case ignored, keeping the people
    // list's order. "al" finds Hamid Ali, Salim and ALINA but not Meezan Bank, and blank text
    // finds nothing.
    for (const Case& c : {Case{"al", {"Hamid Ali", "Salim", "ALINA"}}, Case{"  BANK ", {"Meezan Bank"}}, Case{"", {}},
                          Case{"   ", {}}, Case{"zz", {}}})
        EXPECT_EQ(_partySuggestions(people, c.typed), c.found) << c.typed.toStdString();

    signInAs(kOwner);
    openWindow();
    _LoanDialog* d = open("loan_given", std::nullopt, std::nullopt, people);
    ASSERT_TRUE(d);
    // Typing into the party field refills the completer's list with the same suggestions the
    // function gives.
    QTest::keyClicks(d->partyField()->lineEdit(), "al");
    pump(5);
    auto* model = qobject_cast<QStringListModel*>(d->completer()->model());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->stringList(), (QStringList{"Hamid Ali", "Salim", "ALINA"}));
    // Choosing a suggestion puts it into the party field.
    Q_EMIT d->completer()->activated(QStringLiteral("Salim"));
    EXPECT_EQ(d->partyField()->text(), "Salim");
}

// ---- pictures

TEST_F(AccountsFormsTest, Gallery) {
    signInAs(kOwner);
    openWindow();
    addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    {
        std::optional<std::optional<Json>> result;
        // Cash is the built-in 1001, so the pictures use the other built-in money account, code
        // 1002.
        startDetached(awaitInto(showAccountForm(win->page, byCode("1002")), &result));
        auto* d = waitDialog<_AccountDialog>();
        ASSERT_TRUE(d);
        // Each size and language is rendered to a picture. For Urdu the form must show no
        // untranslated text.
        renderGallery(win->window, "account-form", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_AccountDialog>());
    }
    // Each form opens on the wide window, as a dialog.
    auto wideAgain = [&] {
        win->window->resize(1280, 800);
        pump(20);
    };
    {
        wideAgain();
        startDetached(showVoucherForm(win->page, QStringLiteral("journal")));
        auto* d = waitDialog<_VoucherDialog>();
        ASSERT_TRUE(d);
        // Accounts and an amount are chosen so the voucher picture shows a filled form with its
        // effects line.
        d->debitPicker()->choose(asInt(byName("Rent")["id"]));
        d->creditPicker()->choose(asInt(byCode("1001")["id"]));
        typeText(d->amountField()->lineEdit(), "1500");
        renderGallery(win->window, "voucher-form", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_VoucherDialog>());
    }
    {
        wideAgain();
        startDetached(showLoanForm(win->page, QStringLiteral("loan_taken")));
        auto* d = waitDialog<_LoanDialog>();
        ASSERT_TRUE(d);
        tapOn(d->saveButton());  // the errors show in the picture too
        renderGallery(win->window, "loan-form", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(d)) << look.size.toStdString();
        });
        tapOn(d->cancelButton());
        ASSERT_TRUE(waitClosed<_LoanDialog>());
    }
}

}  // namespace
}  // namespace kasro::test
