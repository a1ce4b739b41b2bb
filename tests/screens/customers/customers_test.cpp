// The customers area over the real store behind the local router: the record sheet and its field
// checks, the payment sheet, a customer's page and a payment's page, the customers list in both
// layouts; pictures in build/gallery/customers-*.png.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "data/api_client.h"
#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "screens/customers/customer_detail_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/floating_button.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/pay_account_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace customers_tests {

// Asserts the widget exists, clicks its centre and pumps events so that whatever the click starts
// can run before the next check. A failed ASSERT_TRUE here leaves only this helper, not the
// calling test.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Focuses the edit and selects its whole text first, so the typed keys replace what is there
// instead of adding to it. The loops that retype the opening balance depend on this. No events are
// pumped afterwards, so a caller reads the edit's text as filtered by its input rule.
void type(QLineEdit* edit, const QString& text) {
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The open sheet or confirmation of the window (the newest), if any.
AppSheet* openSheet(QWidget* window) {
    // Keeps overwriting with each unfinished sheet it meets, so the last one in findChildren order
    // is taken as the top one. Returns nullptr when every sheet has finished or none exists.
    AppSheet* top = nullptr;
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished()) top = s;
    return top;
}

// Confirms the confirmation on screen with its button of that label.
void confirm(QWidget* window, const QString& label) {
    // Waits until the top sheet no longer holds a record sheet, which means a confirmation has
    // opened over it. Only then does it look for the button whose label matches exactly. If no
    // button matches, the test fails.
    ASSERT_TRUE(waitUntil([&] { return openSheet(window) && !openSheet(window)->findChild<_RecordSheet*>(); }));
    for (KitButton* b : openSheet(window)->findChildren<KitButton*>())
        if (b->label() == label) {
            click(b);
            return;
        }
    FAIL() << "no button " << label.toStdString();
}

// Polls until the top open sheet contains a child of type T, re-reading the top sheet on every
// poll. On timeout it returns nullptr, and every caller checks that with ASSERT_TRUE.
template <class T>
T* shown(QWidget* window) {
    T* found = nullptr;
    waitUntil([&] {
        if (AppSheet* s = openSheet(window)) found = s->findChild<T*>();
        return found != nullptr;
    });
    return found;
}

// Fixture for tests that run against the store through ApiClient after signing in with a
// permission profile.
class CustomersTest : public ShellTest {
protected:
    // Puts the language back to English and empties the money-account cache before the base
    // teardown. The gallery switches languages, and the payment test stubs the account list, so
    // neither may carry over into the next test.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        MoneyAccountField::resetCache();
        ShellTest::TearDown();
    }
    // get and post block on the shared client through runTask, so a test can set up and read store
    // state in straight-line code.
    static Json get(const QString& path) { return runTask(ApiClient::instance().get(path)); }
    static Json post(const QString& path, const Json& body) { return runTask(ApiClient::instance().post(path, body)); }
    // A customer made through the store's own route; its uid.
    static QString customer(const char* name, const char* phone, double opening = 0) {
        // The uid comes back as a string, whatever type the store answers with, because it goes
        // through asStr.
        return asStr(post("/customers", Json{{"name", name}, {"phone", phone}, {"opening_balance", opening}})["uid"]);
    }
    // Asks for a paged list of one row and reads its total, so the count needs only one row. The
    // delete test expects 0 after a customer with history was hidden, so hidden customers are not
    // counted here.
    static qint64 customerCount() { return asInt(get("/customers?paged=1&limit=1")["total"]); }
    // An async view counts as loaded once it has stopped loading and holds data. A paged view
    // counts as loaded once it has stopped loading and has a result object.
    static bool loaded(AsyncViewBase* view) {
        return waitUntil([view] { return !view->loading() && view->hasData(); });
    }
    static bool loaded(PagedView* view) {
        return waitUntil([view] { return !view->loading() && view->result(); });
    }
    // Sign-in profiles built as JSON text. This one grants sales and adding sales but no customers
    // right at all. The next one grants only products.
    static constexpr const char* kSalesOnly = R"({"role":"cashier","name":"Sana","perms":["sales","sales.add"]})";
    static constexpr const char* kNothing = R"({"role":"cashier","name":"Sana","perms":["products"]})";
    // Dotted grants are taken as they are (an area alone would bring its everyday rights).
    static constexpr const char* kViewOnly = R"({"role":"cashier","name":"Sana","perms":["customers","sales.add"]})";
    // The customers area plus only the delete right, used to check that Delete can show without
    // Edit.
    static constexpr const char* kDeleteOnly =
        R"({"role":"cashier","name":"Sana","perms":["customers","customers.delete"]})";
};

// ---- phone and field checks

TEST(CustomerFields, TheCheckOfEachKindOfField) {
    // The name check comes from the supplier field set, so its message names a supplier. The other
    // checks use customerFields in the order phone, address, opening balance, note.
    const FieldDef& name = supplierFields()[0];
    const FieldDef& phone = customerFields()[1];
    const FieldDef& address = customerFields()[2];
    const FieldDef& opening = customerFields()[3];
    const FieldDef& note = customerFields()[4];
    // A phone of blanks alone counts as empty. A phone padded with spaces still passes, so the
    // value is trimmed before the number rule is applied. A number one digit short is refused with
    // the example message.
    EXPECT_EQ(_check(phone, "  "), "Enter the phone (0300-1234567)");
    EXPECT_EQ(_check(name, ""), "Enter the supplier name");
    EXPECT_EQ(_check(phone, "0300 123456"), "Enter a real phone number, like 0300 1234567");
    EXPECT_EQ(_check(phone, " 0300-1234567 "), std::nullopt);
    // Address and note are optional, so empty text passes their checks.
    EXPECT_EQ(_check(address, ""), std::nullopt);
    EXPECT_EQ(_check(note, ""), std::nullopt);
    // An unreadable opening balance is refused instead of being stored as 0.
    for (const char* bad : {"-", "1.2.3", "--5", "."}) EXPECT_EQ(_check(opening, bad), "Enter a valid amount") << bad;
    // An empty opening balance passes, and so do a leading minus and a bare leading point.
    for (const char* good : {"", "-250", "12.5", ".5"}) EXPECT_EQ(_check(opening, good), std::nullopt) << good;
}

// ---- the record sheet

QCoro::Task<> showRecordSheet(QWidget* context, std::optional<Json> existing, std::optional<Json>* closed, bool* done) {
    // The builder captures the optional record by value, so it stays valid for as long as the
    // sheet needs it. The host sheet passed to it is not used.
    const std::function<QWidget*(AppSheet*)> build = [existing](AppSheet*) -> QWidget* {
        return new _RecordSheet(QStringLiteral("New customer"), QStringLiteral("/customers"), customerFields(),
                                existing);
    };
    auto showing = showSheet<Json>(context, build);
    *closed = co_await showing;
    *done = true;
}

TEST_F(CustomersTest, ANewCustomerIsCheckedThenAddedWithItsOpeningBalance) {
    // A new record shows "Add" and no Delete button. Required fields end in " *", optional ones
    // say "(optional)". The address is multi-line, while the phone is a single line edit.
    signIn(kOwner);
    std::optional<Json> closed;
    bool done = false;
    ShellWindow w({1280, 800});
    startDetached(showRecordSheet(w.shell, std::nullopt, &closed, &done));
    auto* sheet = shown<_RecordSheet>(w.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText()->text(), "New customer");
    EXPECT_EQ(sheet->saveButton()->label(), "Add");
    EXPECT_EQ(sheet->deleteButton(), nullptr);
    EXPECT_EQ(sheet->field("name")->labelText()->text(), "Name *");
    EXPECT_EQ(sheet->field("address")->labelText()->text(), "Address (optional)");
    ASSERT_TRUE(sheet->lines("address"));
    EXPECT_FALSE(sheet->lines("phone"));

    // Nothing typed: the required fields say so and nothing is sent.
    click(sheet->saveButton());
    // Both required fields show their own message after one save, while the optional address stays
    // without an error.
    EXPECT_EQ(sheet->field("phone")->error().value_or(""), "Enter the phone (0300-1234567)");
    EXPECT_EQ(sheet->field("name")->error().value_or(""), "Enter the name");
    EXPECT_FALSE(sheet->field("address")->error());
    // The phone takes digits, "+", blanks and "-" only; the amount a sign and points.
    type(sheet->field("phone")->lineEdit(), "0300-12a34567");
    EXPECT_EQ(sheet->text("phone"), "0300-1234567");
    type(sheet->field("name")->lineEdit(), "Ahmed Ali");
    // Each bad amount is typed over the last one and saved. pump(20) gives a request time to go
    // out, and the store's count staying at 0 proves that nothing was sent.
    for (const char* bad : {"-", "1.2.3"}) {
        type(sheet->field("opening_balance")->lineEdit(), bad);
        click(sheet->saveButton());
        pump(20);
        EXPECT_EQ(sheet->field("opening_balance")->error().value_or(""), "Enter a valid amount") << bad;
        EXPECT_EQ(customerCount(), 0) << bad;
    }
    // The input rule drops the trailing letter but keeps the sign, which leaves "-250".
    type(sheet->field("opening_balance")->lineEdit(), "-250x");
    EXPECT_EQ(sheet->text("opening_balance"), "-250");
    QTest::keyClicks(sheet->lines("note"), "Pays on Fridays");
    // The body holds every field in field order. The empty address is sent as "" rather than left
    // out, and the opening balance is sent as the number -250.0, not as text.
    const Json body = sheet->body();
    EXPECT_EQ(body.dump(), R"({"name":"Ahmed Ali","phone":"0300-1234567","address":"","opening_balance":-250.0,)"
                           R"("note":"Pays on Fridays"})");

    click(sheet->saveButton());
    // Saving closes the sheet with the record as the store answers it, including its new uid, and
    // shows "Added.".
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(w.toast(), "Added.");
    ASSERT_TRUE(closed && closed->is_object());
    const QString uid = asStr((*closed)["uid"]);
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_EQ((*closed)["opening_balance"], -250.0);
    const Json stored = get("/customers/" + uid);
    EXPECT_EQ(asStr(stored["name"]), "Ahmed Ali");
    EXPECT_DOUBLE_EQ(asDouble(stored["opening_balance"]), -250);
    EXPECT_EQ(asStr(stored["note"]), "Pays on Fridays");
}

TEST_F(CustomersTest, EditingSendsEveryFieldKeepsOtherKeysAndOffersDeleteByRight) {
    signIn(kOwner);
    // The second customer exists only to own the phone number that the edit below collides with.
    const QString uid = customer("Bilal", "0300-7654321", 1200);
    const QString other = customer("Kashif", "0301-7654321");
    std::optional<Json> closed;
    bool done = false;
    ShellWindow w({1280, 800});
    Json existing = get("/customers/" + uid);
    // "visits" is not a field of the sheet. The closed record still carries it, so the save keeps
    // keys it does not edit.
    existing["visits"] = 4;
    // A record that has a uid turns the "New customer" title into "Edit" and the button into "Save
    // changes". A stored 1200 shows without decimals, and a missing address shows as empty text.
    startDetached(showRecordSheet(w.shell, existing, &closed, &done));
    auto* sheet = shown<_RecordSheet>(w.window);
    ASSERT_TRUE(sheet);
    // A record with a uid under a "New" title: "Edit".
    EXPECT_EQ(sheet->titleText()->text(), "Edit");
    EXPECT_EQ(sheet->saveButton()->label(), "Save changes");
    ASSERT_TRUE(sheet->deleteButton());
    EXPECT_EQ(sheet->text("opening_balance"), "1200");
    EXPECT_EQ(sheet->lines("address")->toPlainText(), "");

    // Another customer's phone: the store's refusal as the toast, the sheet kept as typed.
    type(sheet->field("phone")->lineEdit(), "0301-7654321");
    click(sheet->saveButton());
    // Waits for the sheet to stop being busy and for a toast to appear. The store's refusal
    // becomes the toast, the sheet stays open with done still false, and the typed phone is left
    // as it was.
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy() && !w.toast().isEmpty(); }));
    EXPECT_EQ(w.toast(), "A customer with this phone number already exists");
    EXPECT_FALSE(done);
    EXPECT_EQ(sheet->text("phone"), "0301-7654321");

    // A phone written with a blank instead of a dash is accepted, and the store keeps it exactly
    // as typed.
    type(sheet->field("phone")->lineEdit(), "0300 7654321");
    click(sheet->saveButton());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(w.toast(), "Saved.");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["visits"], 4);
    EXPECT_EQ(asStr((*closed)["uid"]), uid);
    EXPECT_EQ((*closed)["opening_balance"], 1200.0);
    EXPECT_EQ(asStr((*closed)["address"]), "");
    EXPECT_EQ(asStr(get("/customers/" + uid)["phone"]), "0300 7654321");
    (void)other;

    // A stored 0 shows empty; a user without the delete right gets no Delete.
    signIn(kViewOnly);
    // Under the view-only profile, the same record comes back with a stored opening balance of 0.
    existing["opening_balance"] = 0;
    done = false;
    startDetached(showRecordSheet(w.shell, existing, &closed, &done));
    // Picks the sheet that has no Delete button, so it cannot be mistaken for the earlier,
    // finished sheet opened under the owner.
    sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* s : w.window->findChildren<_RecordSheet*>())
            if (!s->deleteButton()) sheet = s;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->text("opening_balance"), "");
    // Its opener ends inside the test: it writes into this test's values.
    openSheet(w.window)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(CustomersTest, DeletingFromTheSheetHidesACustomerWithHistory) {
    signIn(kOwner);
    const QString uid = customer("Bilal", "0300-7654321", 100);
    // The payment gives the customer history, so deleting it hides the customer instead of
    // removing it.
    post("/payments", Json{{"customer_uid", uid}, {"amount", 50}});
    std::optional<bool> result;
    ShellWindow w({1280, 800});
    // awaitInto stores the sheet's bool outcome in result. The last argument is the question the
    // delete confirmation asks.
    startDetached(awaitInto(editRecordSheet(w.shell, "/customers", customerFields(), "Edit customer",
                                            get("/customers/" + uid), QStringLiteral("Gone for good?")),
                            &result));
    auto* sheet = shown<_RecordSheet>(w.window);
    ASSERT_TRUE(sheet);
    click(sheet->deleteButton());
    // Waits for a second sheet, the confirmation, before confirming, so that confirm does not look
    // at the record sheet alone.
    ASSERT_TRUE(waitUntil([&] { return w.window->findChildren<AppSheet*>().size() >= 2; }));
    confirm(w.window, "Delete");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // A true result and the "hidden instead" toast report the hide, and the customer no longer
    // counts.
    EXPECT_TRUE(*result);
    EXPECT_EQ(w.toast(), "It has history, so it was hidden instead.");
    EXPECT_EQ(customerCount(), 0);
}

// ---- the payment sheet

TEST_F(CustomersTest, ThePaymentSheetPrefillsWhatIsOwedAndSendsItsMethod) {
    signIn(kOwner);
    // Built but not shown: no account has loaded, so cash and no account go.
    {
        // A positive balance fills the amount with its exact value, 250.5. The owing line formats
        // the same value as 250.50 and stays visible.
        _PaySheet owing(Json{{"uid", "c1"}, {"name", "Bilal"}, {"balance", 250.5}}, false);
        EXPECT_EQ(owing.amountEdit()->text(), "250.5");
        EXPECT_EQ(owing.titleText()->text(), "Receive from Bilal");
        EXPECT_EQ(owing.owingText()->text(), "Owes you Rs 250.50");
        EXPECT_FALSE(owing.owingText()->isHidden());
        EXPECT_EQ(owing.amountLabel()->text(), "Amount (Rs) *");
        // body(amount) sends the method "cash" and an empty account code while no account list has
        // loaded.
        EXPECT_EQ(owing.body(250.5).dump(),
                  R"({"customer_uid":"c1","amount":250.5,"method":"cash","account_code":"","note":""})");
        // A balance of zero or below leaves the amount empty and hides the owing line.
        for (const double balance : {0.0, -40.0}) {
            _PaySheet settled(Json{{"uid", "c1"}, {"name", "Bilal"}, {"balance", balance}}, false);
            EXPECT_EQ(settled.amountEdit()->text(), "");
            EXPECT_TRUE(settled.owingText()->isHidden());
        }
        // Passing true turns the sheet into a supplier payment. The title says "Pay", the owing
        // line says "You owe" and shows a whole amount without decimals, and a numeric uid is sent
        // as text under supplier_uid.
        _PaySheet supplier(Json{{"uid", 7}, {"name", "Ahmed Traders"}, {"balance", 10}}, true);
        EXPECT_EQ(supplier.titleText()->text(), "Pay Ahmed Traders");
        EXPECT_EQ(supplier.owingText()->text(), "You owe Rs 10");
        EXPECT_EQ(asStr(supplier.body(1)["supplier_uid"]), "7");
    }

    // A wallet chip sends its method.
    MoneyAccountField::resetCache();
    // Keeps the real loader so it can be put back, then stubs it with two accounts. The account
    // cache was emptied just before so that the stub is the one read.
    const auto before = MoneyAccountField::readList;
    MoneyAccountField::readList = [] {
        return taskOf(Json::array({Json{{"code", "1001"}, {"name", "Cash"}, {"balance", 0}},
                                   Json{{"code", "1012"}, {"name", "JazzCash wallet"}, {"balance", 0}}}));
    };
    const QString uid = customer("Bilal", "0300-7654321", 300);
    std::optional<bool> saved;
    ShellWindow w({1280, 800});
    startDetached(awaitInto(receivePaymentSheet(w.shell, get("/customers/" + uid)), &saved));
    auto* sheet = shown<_PaySheet>(w.window);
    ASSERT_TRUE(sheet);
    // Waits until both chips exist and the first account has been preselected, before tapping
    // anything.
    ASSERT_TRUE(waitUntil([&] { return sheet->chips()->chips().size() == 2 && sheet->accountCode() == "1001"; }));
    // Tapping the wallet chip switches both the method and the account code to that account's.
    click(sheet->chips()->chips()[1]);
    EXPECT_EQ(sheet->method(), "jazzcash");
    EXPECT_EQ(sheet->accountCode(), "1012");
    MoneyAccountField::readList = before;
    // Dismissing without saving finishes the opener with false.
    openSheet(w.window)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
}

TEST_F(CustomersTest, SavingAPaymentTakesOneTapAndToastsItsReceipt) {
    signIn(kOwner);
    const QString uid = customer("Bilal", "0300-7654321", 300);
    std::optional<bool> saved;
    ShellWindow w({1280, 800});
    startDetached(awaitInto(receivePaymentSheet(w.shell, get("/customers/" + uid)), &saved));
    auto* sheet = shown<_PaySheet>(w.window);
    ASSERT_TRUE(sheet);
    // An amount with two points reads as nothing.
    type(sheet->amountEdit(), "1.2.3");
    click(sheet->saveButton());
    EXPECT_EQ(w.toast(), "Enter an amount.");
    type(sheet->amountEdit(), "120");
    // The blanks around the note are trimmed before it is stored.
    type(sheet->noteEdit(), "  first part ");
    // Two taps before the store answers: one payment.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    // The toast carries the receipt number, and the balance drops from 300 by the 120 paid to 180.
    EXPECT_EQ(w.toast(), "Payment saved (R-00001).");
    const Json payments = get("/payments?customer=" + uid);
    ASSERT_EQ(asList(payments).size(), 1u);
    EXPECT_EQ(asStr(asList(payments)[0]["note"]), "first part");
    EXPECT_DOUBLE_EQ(asDouble(get("/customers/" + uid)["balance"]), 180);
}

// ---- the customer's page and the payment's page

TEST_F(CustomersTest, TheBalanceRowByItsState) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // The page is built for a uid the store does not know, and showLedger is called directly, so
    // each case sees exactly the answer it passes in.
    auto* page = new CustomerDetailScreen("none");
    w.stack->push(page);
    struct Case {
        double balance;
        const char* label;
        const char* value;
        QColor color;
    };
    // A balance of -0.009 keeps the owes label but takes the teal colour and shows "Rs 0.01". A
    // balance of -250 reads as an advance in teal. A balance of 1200 owes, shown in amber with a
    // thousands separator.
    for (const Case& c : {Case{-0.009, "Udhaar (owes you)", "Rs 0.01", AppColors::teal800()},
                          Case{-250, "Advance paid", "Rs 250", AppColors::teal800()},
                          Case{1200, "Udhaar (owes you)", "Rs 1,200", AppColors::amberInk()}}) {
        page->showLedger(Json{{"customer", Json{{"uid", "none"}, {"name", "Bilal"}, {"balance", c.balance}}},
                              {"entries", Json::array()}});
        EXPECT_EQ(page->balanceRow()->labelText()->text(), c.label) << c.balance;
        EXPECT_EQ(page->balanceRow()->valueText()->text(), c.value) << c.balance;
        EXPECT_EQ(page->balanceRow()->valueText()->currentColor(), c.color) << c.balance;
    }
    EXPECT_EQ(page->ledgerHeader()->titleLabel()->text(), "Ledger");
}

TEST_F(CustomersTest, TheLedgerTakesOnlyTheEntriesItCanShowNewestFirst) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    auto* page = new CustomerDetailScreen("none");
    w.stack->push(page);
    const Json sale{{"kind", "sale"}, {"ref", "S-00001"}, {"debit", 100}};
    const Json payment{{"kind", "payment"}, {"ref", "R-00001"}, {"credit", 40}, {"uid", "p1"}};
    struct Case {
        Json answer;
        std::vector<std::string> refs;  // newest first
        std::string name;
    };
    // Non-object entries such as 7, "x" and null are dropped, and the remaining entries are
    // reversed, so the payment comes first. A customer that is not an object gives an empty name.
    // Entries that are not an array, an answer that is an array, and a null answer all give an
    // empty ledger.
    for (const Case& c :
         {Case{Json{{"customer", Json{{"name", "Bilal"}}}, {"entries", Json::array({sale, 7, "x", nullptr, payment})}},
               {"R-00001", "S-00001"},
               "Bilal"},
          Case{Json{{"customer", 5}, {"entries", Json::object()}}, {}, ""}, Case{Json::array({sale}), {}, ""},
          Case{Json(), {}, ""}}) {
        page->showLedger(c.answer);
        std::vector<std::string> refs;
        for (const Json& e : page->entries()) refs.push_back(textOf(e["ref"]).toStdString());
        EXPECT_EQ(refs, c.refs) << c.answer.dump();
        EXPECT_EQ(page->ledger()->count(), int(c.refs.size())) << c.answer.dump();
        EXPECT_EQ(page->nameText()->text().toStdString(), c.name) << c.answer.dump();
    }
    // After the reversal, index 0 is the payment, which opens. The sale at index 1 does not, and
    // index 2, which is past the end, gives false.
    page->showLedger(Json{{"entries", Json::array({sale, payment})}});
    EXPECT_TRUE(page->opens(0));
    EXPECT_FALSE(page->opens(1));
    EXPECT_FALSE(page->opens(2));
}

TEST_F(CustomersTest, TheCustomerPageShowsTheButtonsOfTheUsersRights) {
    signIn(kOwner);
    const QString uid = customer("Bilal", "0300-7654321", 500);
    ShellWindow w({1280, 800});
    struct Case {
        const char* user;
        bool receive, edit, del;
    };
    // The owner sees all three buttons. View-only sees none of them. The delete-only profile sees
    // Delete alone.
    for (const Case& c : {Case{kOwner, true, true, true}, Case{kViewOnly, false, false, false},
                          Case{kDeleteOnly, false, false, true}}) {
        signIn(c.user);
        auto* page = new CustomerDetailScreen(uid);
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->view()));
        // The pump lets layout settle before visibility and widths are read.
        pump(10);
        EXPECT_EQ(page->receiveButton()->isVisible(), c.receive) << c.user;
        EXPECT_EQ(page->editButton()->isVisible(), c.edit) << c.user;
        EXPECT_EQ(page->deleteButton()->isVisible(), c.del) << c.user;
        // Delete alone takes the whole row.
        if (c.del && !c.edit)
            EXPECT_EQ(page->deleteButton()->width(), page->deleteButton()->parentWidget()->width()) << c.user;
        // Closing the page and pumping removes it before the next profile pushes a fresh one.
        PageStack::closePage(page);
        pump(10);
    }
    // Without the customers right, the page shows the no-access state instead of loading. The
    // waitUntil result is not asserted, but the checks that follow catch a timeout.
    signIn(kNothing);
    auto* page = new CustomerDetailScreen(uid);
    w.stack->push(page);
    waitUntil([&] { return page->noAccess()->isVisible(); });
    EXPECT_TRUE(page->noAccess()->isVisible());
    EXPECT_EQ(page->noAccess()->state()->titleLabel()->text(), "No access");
    EXPECT_EQ(page->noAccess()->state()->messageLabel()->text(), "Ask the owner for Customers access.");
}

TEST_F(CustomersTest, TheLedgerNewestFirstWhereOnlyPaymentsOpen) {
    signIn(kOwner);
    const QString uid = customer("Bilal", "0300-7654321", 500);
    // The opening balance of 500 and this 200 payment make two ledger entries, and the payment is
    // newer.
    post("/payments", Json{{"customer_uid", uid}, {"amount", 200}, {"method", "easypaisa"}});
    ShellWindow w({1280, 800});
    auto* page = new CustomerDetailScreen(uid);
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->view()));
    ASSERT_EQ(page->entries().size(), 2u);
    EXPECT_EQ(page->ledgerHeader()->titleLabel()->text(), "Ledger (2)");
    // Newest first, so the payment comes first and the opening entry second. The header counts
    // both.
    const Json& payment = page->entries()[0];
    const Json& opening = page->entries()[1];
    // The tile helpers are static and take the raw entry. The payment subtracts 200, in teal, and
    // carries the running balance 500 - 200 = 300.
    EXPECT_EQ(_LedgerTile::title(payment), "Payment R-00001");
    EXPECT_TRUE(_LedgerTile::subtitle(payment).endsWith(" · Easypaisa"));
    EXPECT_EQ(_LedgerTile::amount(payment, "Rs"), "- Rs 200");
    EXPECT_EQ(_LedgerTile::amountColor(payment), AppColors::teal800());
    EXPECT_EQ(_LedgerTile::balance(payment, "Rs"), "Balance Rs 300");
    // The opening entry: no date, no number.
    EXPECT_EQ(_LedgerTile::title(opening), "Opening balance");
    EXPECT_EQ(_LedgerTile::subtitle(opening), "");
    EXPECT_EQ(_LedgerTile::amount(opening, "Rs"), "+ Rs 500");
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 300");
    EXPECT_FALSE(page->opens(1));
    // A sale entry is built locally only to check its title. Known kinds map to labels, and an
    // unknown kind is shown unchanged.
    const Json sale{{"kind", "sale"}, {"uid", "s1"}, {"ref", "S-00001"}, {"detail", "Tea x 2"}, {"debit", 100}};
    EXPECT_EQ(_LedgerTile::title(sale), "Sale S-00001");
    EXPECT_EQ(_ledgerKind("return"), "Returned to supplier");
    EXPECT_EQ(_ledgerKind("odd"), "odd");

    // A tap on the payment opens its page.
    const int before = w.stack->depth();
    RowList* rows = page->ledger()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before + 1; }));
    auto* paymentPage = dynamic_cast<PaymentDetailScreen*>(w.stack->top());
    ASSERT_TRUE(paymentPage);
    ASSERT_TRUE(loaded(paymentPage->view()));
    EXPECT_EQ(paymentPage->row("Method")->valueText()->text(), "Easypaisa");
    EXPECT_EQ(paymentPage->row("Balance now")->valueText()->text(), "Rs 300");
    // Deleting it: the customer owes the amount again, the open page shows it.
    click(paymentPage->deleteButton());
    confirm(w.window, "Delete");
    // The payment page closes itself. The customer page reloads on its own, which drops the entry
    // and brings the balance back to 500.
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before; }));
    EXPECT_EQ(w.toast(), "Payment deleted.");
    ASSERT_TRUE(waitUntil([&] { return page->entries().size() == 1; }));
    EXPECT_EQ(page->balanceRow()->valueText()->text(), "Rs 500");
    // The opening entry opens nothing.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    pump(20);
    EXPECT_EQ(w.stack->depth(), before);

    // Deleting the customer without history closes the page.
    click(page->deleteButton());
    confirm(w.window, "Delete");
    // The stack goes one below its earlier depth, so the customer page itself has closed. The
    // customer had no history left, so it was deleted outright.
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before - 1; }));
    EXPECT_EQ(w.toast(), "Customer deleted.");
    EXPECT_EQ(customerCount(), 0);
}

TEST_F(CustomersTest, APaymentTakenWithASaleIsNotDeletedHere) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    auto* page = new PaymentDetailScreen("p1");
    w.stack->push(page);
    struct Case {
        Json saleUid;
        bool forSale;
    };
    // Only a non-empty sale uid marks the payment as taken with a sale. A null uid and an empty
    // one both count as no sale.
    for (const Case& c : {Case{"s1", true}, Case{Json(), false}, Case{"", false}}) {
        // The record has no balance, and its customer name is empty. The same record is reused for
        // every case, and only the sale fields change.
        Json p{{"ref", "R-00004"},        {"date", "2025-03-05 10:00:00"},
               {"customer_name", ""},     {"method", "cash"},
               {"sale_uid", c.saleUid},   {"sale_ref", c.forSale ? "S-00009" : ""},
               {"note", "With the bill"}, {"amount", 400}};
        page->showPayment(p);
        // A payment tied to a sale shows its sale ref and a sale note, and offers no Delete.
        // Otherwise Delete shows and the sale row stays hidden.
        EXPECT_EQ(!page->row("For sale")->isHidden(), c.forSale);
        EXPECT_EQ(page->row("For sale")->valueText()->text(), c.forSale ? "S-00009" : "");
        EXPECT_FALSE(page->row("Note")->isHidden());
        EXPECT_EQ(!page->saleNote()->isHidden(), c.forSale);
        EXPECT_EQ(!page->deleteButton()->isHidden(), !c.forSale);
        // An empty customer name shows "-". The date shows as a date alone, without its time.
        EXPECT_EQ(page->row("Customer")->valueText()->text(), "-");
        EXPECT_TRUE(page->row("Balance now")->isHidden());
        EXPECT_EQ(page->row("Amount")->valueText()->text(), "Rs 400");
        EXPECT_EQ(page->row("Date")->valueText()->text(), "05 Mar 2025");
    }
}

// ---- the customers list

TEST_F(CustomersTest, TheListRulesOfBalancesCountsAndEmptyStates) {
    using S = CustomersScreen::State;
    // Any balance whose size is below 0.01 counts as settled, for example ±0.009. From 0.01 up it
    // owes, and from -0.01 down it is an advance.
    for (const auto& [balance, state] : std::vector<std::pair<double, S>>{
             {0.009, S::settled}, {-0.009, S::settled}, {0.01, S::owes}, {-0.01, S::advance}, {0, S::settled}})
        EXPECT_EQ(CustomersScreen::stateOf(balance), state) << balance;
    EXPECT_EQ(CustomersScreen::countText(1), "1 customer");
    EXPECT_EQ(CustomersScreen::countText(1200), "1,200 customers");
    // With the udhaar filter and a search, the title stays but the message goes. On "all", a
    // search gives "No match".
    EXPECT_EQ(CustomersScreen::emptyTitle("udhaar", ""), "No udhaar");
    EXPECT_EQ(CustomersScreen::emptyMessage("udhaar", ""), "No customer owes you money.");
    EXPECT_EQ(CustomersScreen::emptyTitle("udhaar", "ali"), "No udhaar");
    EXPECT_EQ(CustomersScreen::emptyMessage("udhaar", "ali"), "");
    EXPECT_EQ(CustomersScreen::emptyTitle("all", "ali"), "No match");
    EXPECT_EQ(CustomersScreen::emptyTitle("all", ""), "No customers yet");
    // The narrow subtitle counts visits and the wide one counts bills. Each leaves out a missing
    // phone, and the wide one also uses the address.
    const Json noPhone{{"visits", 0}, {"balance", 0.009}, {"spent", 0}};
    EXPECT_EQ(CustomersScreen::narrowSubtitle(noPhone), "0 visit(s)");
    EXPECT_EQ(CustomersScreen::wideSubtitle(noPhone), "0 bills");
    const Json full{{"phone", "0300-1234567"}, {"address", "Gulberg"}, {"visits", 1}, {"last_visit", "2025-03-05"}};
    EXPECT_EQ(CustomersScreen::narrowSubtitle(full), "0300-1234567 · 1 visit(s) · last 05 Mar");
    EXPECT_EQ(CustomersScreen::wideSubtitle(full), "0300-1234567 · Gulberg · 1 bill");
    // A settled balance gives no pill text at all.
    EXPECT_EQ(CustomersScreen::pillText(Json{{"balance", 250.5}}, "Rs"), "Owes Rs 250.50");
    EXPECT_EQ(CustomersScreen::pillText(Json{{"balance", -40}}, "Rs"), "Advance Rs 40");
    EXPECT_EQ(CustomersScreen::pillText(Json{{"balance", -0.009}}, "Rs"), "");
    // The flag picks the format. Without it, 1234.5 rounds to the whole 1,235. With it, the amount
    // shows two decimals as 1,234.50.
    EXPECT_EQ((_SpentText{1234.5, "Rs", false}.amount()), "Rs 1,235");
    EXPECT_EQ((_SpentText{1234.5, "Rs", true}.amount()), "Rs 1,234.50");
}

TEST_F(CustomersTest, TheNarrowListFiltersSearchesAndTotals) {
    signIn(kOwner);
    customer("Ahmed Ali", "0300-1111112", 0);
    customer("Bilal", "0300-2222223", 700);
    customer("Zara", "0300-3333334", -50);
    // At 600 pixels wide the screen uses the narrow list with a floating add button.
    ShellWindow w({600, 900});
    auto* page = new CustomersScreen("all");
    w.stack->push(page);
    ASSERT_TRUE(loaded(page->list()->view()));
    EXPECT_FALSE(page->wide());
    EXPECT_TRUE(page->floatingAdd()->isVisible());
    EXPECT_EQ(page->list()->data().rows().size(), 3u);
    // Only one of the three customers owes, so the total bar shows that customer's 700 as udhaar.
    EXPECT_EQ(page->totalBar()->labelText()->text(), "3 customers");
    EXPECT_EQ(page->totalBar()->valueText()->text(), "Udhaar Rs 700");
    EXPECT_EQ(page->listKey(false), "cust||all");

    // Picking the udhaar chip changes the list key and reloads, leaving the one customer who owes.
    click(page->chips()->chip("udhaar"));
    ASSERT_TRUE(loaded(page->list()->view()));
    EXPECT_EQ(page->listKey(false), "cust||udhaar");
    ASSERT_EQ(page->list()->data().rows().size(), 1u);
    EXPECT_EQ(asStr(page->list()->data().rows()[0]["name"]), "Bilal");
    EXPECT_EQ(page->totalBar()->labelText()->text(), "1 customer");

    // Return commits the search. No one who owes matches it, so the empty state keeps the filter's
    // title and hides its message.
    QTest::keyClicks(page->search()->lineEdit(), "zara");
    QTest::keyClick(page->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->query() == "zara" && !page->list()->view()->loading(); }));
    EXPECT_TRUE(page->list()->data().rows().empty());
    EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No udhaar");
    EXPECT_FALSE(page->list()->emptyState()->messageLabel()->isVisibleTo(page));
    // Clearing the search and pressing Return again empties the query before the next step.
    page->search()->lineEdit()->clear();
    QTest::keyClick(page->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->query().isEmpty() && !page->list()->view()->loading(); }));

    // Nobody owes any more: the header has no value and the faint tint.
    post("/payments", Json{{"customer_uid", asStr(page->list()->data().rows()[0]["uid"])}, {"amount", 700}});
    ASSERT_TRUE(waitUntil([&] { return page->list()->data().rows().empty() && !page->list()->view()->loading(); }));
    EXPECT_EQ(page->list()->emptyState()->titleLabel()->text(), "No udhaar");
    EXPECT_TRUE(page->list()->emptyState()->messageLabel()->isVisibleTo(page));
    click(page->chips()->chip("all"));
    // On "all", nobody owes any more, so the total bar has no value.
    ASSERT_TRUE(loaded(page->list()->view()));
    EXPECT_EQ(page->totalBar()->valueText()->text(), "");
    EXPECT_FALSE(page->owesAny());

    // A tap on a row opens the customer's page.
    const int before = w.stack->depth();
    // Tapping the first row pushes that customer's page.
    RowList* rows = page->list()->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == before + 1; }));
    EXPECT_TRUE(dynamic_cast<CustomerDetailScreen*>(w.stack->top()));
}

TEST_F(CustomersTest, AccessToTheListByRight) {
    customer("Ahmed Ali", "0300-1111112", 0);
    ShellWindow w({1280, 800});
    signIn(kNothing);
    // Without the customers right, the list shows the no-access state but keeps the "Customers"
    // title in its bar.
    auto* closed = new CustomersScreen("all");
    w.stack->push(closed);
    waitUntil([&] { return closed->noAccess()->isVisible(); });
    EXPECT_TRUE(closed->noAccess()->isVisible());
    EXPECT_EQ(closed->noAccess()->state()->titleLabel()->text(), "No access");
    EXPECT_EQ(closed->bar()->titleText()->text(), "Customers");

    // Sales without customers: the list and adding, rows that do not open.
    signIn(kSalesOnly);
    auto* page = new CustomersScreen("all");
    w.stack->push(page);
    // At 1280 pixels wide the screen switches to the wide table, and the narrow bar is hidden.
    ASSERT_TRUE(loaded(page->wideView()));
    EXPECT_TRUE(page->wide());
    EXPECT_FALSE(page->noAccess()->isVisible());
    EXPECT_TRUE(page->addButton()->isVisible());
    EXPECT_FALSE(page->bar()->isVisible());
    EXPECT_EQ(page->wideView()->rows().size(), 1u);
    // Without the customers right, tapping a row leaves the stack as it was.
    const int before = w.stack->depth();
    RowList* rows = page->wideList();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    pump(30);
    EXPECT_EQ(w.stack->depth(), before);
    // Adding goes through the new customer sheet.
    click(page->addButton());
    auto* sheet = shown<_RecordSheet>(w.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText()->text(), "New customer");
}

// ---- pictures

TEST_F(CustomersTest, Gallery) {
    signIn(kOwner);
    // The data is shared by every size: one customer owes, one is settled, one has paid in
    // advance, and there is one part payment.
    const QString bilal = customer("Bilal Hardware", "0300-2222223", 1250.5);
    customer("Ahmed Ali", "0321-1111112", 0);
    customer("Zara Khan", "0333-3333334", -300);
    post("/payments", Json{{"customer_uid", bilal}, {"amount", 250}, {"method", "jazzcash"}, {"note", "Part"}});
    const QString payment = asStr(asList(get("/payments?customer=" + bilal))[0]["uid"]);
    // Outside the loop: a dismissed sheet's opener may finish after its window has gone.
    std::optional<bool> payDone;
    std::optional<bool> edited;
    // Each size gets a fresh window, and the list waits on whichever view its layout uses.
    for (const auto& size : kGallerySizes) {
        ShellWindow w(size.size);
        auto* list = new CustomersScreen("all");
        w.stack->push(list);
        ASSERT_TRUE(waitUntil([&] {
            return list->wide() ? (list->wideView()->result() != nullptr) : (list->list()->view()->result() != nullptr);
        }));
        // renderGallery calls back for each look. In the "ur" look it also checks that every text
        // on the screen is translated.
        renderGallery(w.window, "customers-list", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(list)) << size.name.toStdString();
        });
        auto* page = new CustomerDetailScreen(bilal);
        w.stack->push(page);
        ASSERT_TRUE(loaded(page->view()));
        renderGallery(w.window, "customers-customer", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(page)) << size.name.toStdString();
        });
        auto* paid = new PaymentDetailScreen(payment);
        w.stack->push(paid);
        ASSERT_TRUE(loaded(paid->view()));
        renderGallery(w.window, "customers-payment", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(paid)) << size.name.toStdString();
        });
        // The payment page is closed before the sheet opens, so the sheet opens over the customer
        // page.
        PageStack::closePage(paid);
        pump(10);
        startDetached(awaitInto(receivePaymentSheet(page, page->customer()), &payDone));
        auto* pay = shown<_PaySheet>(w.window);
        ASSERT_TRUE(pay);
        renderGallery(w.window, "customers-pay-sheet", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(pay)) << size.name.toStdString();
        });
        openSheet(w.window)->dismiss();
        // Waiting for no open sheet keeps shown<> from finding the dismissed pay sheet instead of
        // the record sheet.
        ASSERT_TRUE(waitUntil([&] { return !openSheet(w.window); }));
        startDetached(awaitInto(
            editRecordSheet(page, "/customers", customerFields(), "Edit customer", page->customer()), &edited));
        auto* record = shown<_RecordSheet>(w.window);
        ASSERT_TRUE(record);
        renderGallery(w.window, "customers-record-sheet", {size}, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(record)) << size.name.toStdString();
        });
        // The record sheet is dismissed and events are pumped, so it finishes before the window
        // goes at the end of the loop.
        openSheet(w.window)->dismiss();
        pump(20);
    }
}

}  // namespace customers_tests
}  // namespace kasro::test
