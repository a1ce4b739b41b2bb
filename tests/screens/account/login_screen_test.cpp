// The sign-in screen against the fake service: what it sends, what it refuses before sending, where
// failures land, the shop-switch question and the ways to the other account pages.
#include "screens/account/login_screen.h"

#include <QLineEdit>

#include "screens/account/account_fixture.h"
#include "screens/account/password_reset_screens.h"
#include "screens/account/register_screen.h"
#include "screens/common/account_kit.h"
#include "widgets/keyboard.h"
#include "widgets/kit_marks.h"

namespace kasro::test {
namespace {

// LoginTest adds helpers that fill the sign-in page's two fields and read back the failure text it
// shows, on top of the fixture's page stack, whose first page is the login screen.
class LoginTest : public AccountPagesTest {
protected:
    // Each field goes through the fixture's type, which clears the edit before typing, so calling
    // fill again in a loop replaces the previous row's values instead of appending to them.
    void fill(const QString& email, const QString& password) {
        type(login->emailField()->lineEdit(), email);
        type(login->passwordField()->lineEdit(), password);
    }
    // Returns an empty string while the error box is hidden, so a test can compare against "" for
    // no failure; any stale text in a hidden box still reads as empty.
    QString shownFailure() const {
        return login->errorBox()->isVisible() ? login->errorBox()->textLabel()->shownText() : QString();
    }
};

// The email is typed with a space on each side and must reach the service trimmed, while a
// one-character password passes the page's checks, so no length rule applies on this page.
TEST_F(LoginTest, SendsTheTrimmedEmailAndAcceptsAOneCharacterPassword) {
    route("POST /api/auth/login", FakeAnswer::json(answer(5, "online")));
    fill(" ali@shop.pk ", "x");
    click(login->signInButton());
    ASSERT_TRUE(waitFor([&] { return session().signedIn(); }));
    // front() is the first request the fake service recorded, which here can only be the login
    // post.
    const Json body = service.requests().front().json();
    EXPECT_EQ(body["login"], "ali@shop.pk");
    EXPECT_EQ(body["password"], "x");
    EXPECT_EQ(body["client"], "mobile");
    EXPECT_FALSE(login->errorBox()->isVisible());
}

// EnterMovesFocus is installed just for this test: Return in the email field moves the focus to
// the password field, and Return there starts the sign-in.
TEST_F(LoginTest, EnterMovesToThePasswordThenSignsIn) {
    EnterMovesFocus::install();
    route("POST /api/auth/login", FakeAnswer::json(answer(5, "online")));
    login->emailField()->lineEdit()->setFocus();
    QTest::keyClicks(login->emailField()->lineEdit(), "ali@shop.pk");
    QTest::keyClick(login->emailField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(login->passwordField()->lineEdit()->hasFocus());
    QTest::keyClicks(login->passwordField()->lineEdit(), "secret");
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return session().signedIn(); }));
    EnterMovesFocus::uninstall();
}

// All rows run on the same page in turn, and fill clears both fields first, so one row's text
// never leaks into the next.
TEST_F(LoginTest, FieldMessagesBlockTheRequest) {
    struct Row {
        QString email, password, emailError, passwordError;
    };
    const std::vector<Row> rows = {
        {"ali@shop", "secret", "Enter a valid email", ""},
        {"  ", "secret", "Enter your email", ""},
        {"ali@shop.pk", "", "", "Enter your password"},
    };
    for (const Row& r : rows) {
        fill(r.email, r.password);
        click(login->signInButton());
        settle();
        // error() is an optional, and value_or("") turns no error into "", which the rows use to
        // mean that no error is expected.
        EXPECT_EQ(login->emailField()->error().value_or(""), r.emailError) << r.email.toStdString();
        EXPECT_EQ(login->passwordField()->error().value_or(""), r.passwordError);
    }
    // Checked once after all three rows: any request at all would mean some row slipped past the
    // field checks.
    EXPECT_EQ(service.requestCount(), 0u);
}

// The hold keeps the login answer from being delivered, so the page stays mid-request while a
// second click and a Return are tried; only after release and the page finishing is the single
// request counted.
TEST_F(LoginTest, ASecondPressWhileSigningInSendsNothing) {
    auto held = std::make_shared<AnswerHold>();
    route("POST /api/auth/login", FakeAnswer::json(answer(5, "online")).heldBy(held));
    fill("ali@shop.pk", "secret");
    click(login->signInButton());
    // Waiting until one request is parked proves the first press reached the service before the
    // busy state is checked.
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    EXPECT_TRUE(login->running());
    EXPECT_TRUE(login->signInButton()->isBusy());
    click(login->signInButton());
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
    // settle gives any request started by the second click or the Return time to reach the service
    // before the release, so the count at the end would include it.
    settle();
    held->release();
    ASSERT_TRUE(waitFor([&] { return !login->running(); }));
    EXPECT_EQ(service.requestCount(), 1u);
}

// The rows are a refusal with its message, in English and in Urdu, a dropped connection, and a
// success answer holding only an empty user object; the refusal text is expected unchanged in both
// languages, the other two show the page's own messages.
TEST_F(LoginTest, FailuresShowAsTheyCameAndTheTypedValuesStay) {
    struct Row {
        FakeAnswer answer;
        QString lang;
        QString shown;
    };
    const QString refusal = "Wrong email or password";
    const std::vector<Row> rows = {
        {FakeAnswer::json(Json{{"message", "Wrong email or password"}, {"code", "BAD_LOGIN"}}, 401), "en", refusal},
        {FakeAnswer::json(Json{{"message", "Wrong email or password"}, {"code", "BAD_LOGIN"}}, 401), "ur", refusal},
        {FakeAnswer::dropped(), "en", "No internet connection. Check your network and try again."},
        {FakeAnswer::json(Json{{"user", Json::object()}}), "en", "Sign-in failed. Please try again."},
    };
    for (const Row& r : rows) {
        // The language changes per row; the fixture's TearDown sets it back to English.
        runTask(Lang::instance().set(r.lang));
        route("POST /api/auth/login", r.answer);
        fill("ali@shop.pk", "secret");
        click(login->signInButton());
        // Waiting on failure() as well as !running() avoids reading the page before the failure is
        // recorded.
        ASSERT_TRUE(waitFor([&] { return !login->running() && login->failure(); }));
        EXPECT_EQ(shownFailure(), r.shown) << r.lang.toStdString();
        EXPECT_EQ(login->emailField()->text(), "ali@shop.pk");
        EXPECT_EQ(login->passwordField()->text(), "secret");
        EXPECT_FALSE(session().signedIn());
    }
}

// The device holds shop 7 and two categories while the answer is for shop 8, so the page asks
// before switching; Cancel must leave the categories, the shop id and the signed-out state as they
// were.
TEST_F(LoginTest, AnotherShopIsAskedAboutAndCancelKeepsTheRecords) {
    addCategories(2);
    runTask(session().saveSettings({{"shop_id", "7"}, {"shop_name", "Old name"}}));
    route("POST /api/auth/login", FakeAnswer::json(answer(8)));
    route("POST /api/auth/logout", FakeAnswer::json(Json::object()));
    fill("ali@shop.pk", "secret");
    click(login->signInButton());
    ASSERT_TRUE(waitFor([&] { return openSheet() != nullptr; }));
    AppSheet* sheet = openSheet();
    QStringList texts;
    // The question is searched among all KitText children, and the joined list is printed on
    // failure to show what was there instead.
    for (KitText* t : sheet->findChildren<KitText*>()) texts << t->shownText();
    EXPECT_TRUE(texts.contains("Use Bilal Store on this device?")) << texts.join(" | ").toStdString();
    click(buttonIn(sheet, "Cancel"));
    ASSERT_TRUE(waitFor([&] { return !login->running(); }));
    EXPECT_EQ(shownFailure(), "Sign-in cancelled. The records on this device were kept.");
    EXPECT_EQ(count("categories"), 2);
    EXPECT_EQ(session().shopId(), "7");
    EXPECT_FALSE(session().signedIn());
}

// Shop 8 on the device matches the answer's shop, so sign-in completes and no sheet opens.
TEST_F(LoginTest, TheSameShopIsNotAskedAbout) {
    runTask(session().saveSettings({{"shop_id", "8"}}));
    route("POST /api/auth/login", FakeAnswer::json(answer(8, "online")));
    fill("ali@shop.pk", "secret");
    click(login->signInButton());
    ASSERT_TRUE(waitFor([&] { return session().signedIn(); }));
    EXPECT_EQ(openSheet(), nullptr);
}

// Forgot password hands the trimmed email to the next page, or an empty field with the focus in
// it; the register link opens its page, which fetches the public configuration.
TEST_F(LoginTest, LinksOpenTheOtherAccountPages) {
    type(login->emailField()->lineEdit(), "  ali@shop.pk ");
    click(login->forgotButton());
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 2; }));
    auto* forgot = qobject_cast<ForgotPasswordScreen*>(stack->top());
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->emailField()->text(), "ali@shop.pk");
    click(forgot->backButton());
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 1; }));

    login->emailField()->lineEdit()->clear();
    click(login->forgotButton());
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 2; }));
    forgot = qobject_cast<ForgotPasswordScreen*>(stack->top());
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->emailField()->text(), "");
    EXPECT_TRUE(waitFor([&] { return forgot->emailField()->lineEdit()->hasFocus(); }));
    // Back to the sign-in page alone before the register link is tried.
    stack->popToFirst();
    settle();

    route("GET /api/public/config", FakeAnswer::json(Json{{"email_verify", false}}));
    click(login->registerButton());
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 2; }));
    EXPECT_TRUE(qobject_cast<RegisterScreen*>(stack->top()));
    // The page may open before its configuration request reaches the service.
    EXPECT_TRUE(waitFor([&] { return service.requestCount() >= 1u; }));
    settle();
    EXPECT_EQ(service.requestCount(), 1u);  // only the configuration: no code, no sign-in
}

// A second sign-in page is pushed, sent off with its answer held, then popped; after release the
// refusal must not reach the deleted page, and the first page must show no failure.
TEST_F(LoginTest, AScreenClosedDuringTheSignInShowsNothingAndDoesNotCrash) {
    auto held = std::make_shared<AnswerHold>();
    route("POST /api/auth/login", FakeAnswer::json(Json{{"message", "Wrong email or password"}}, 401).heldBy(held));
    auto* second = new LoginScreen;
    stack->push(second);
    type(second->emailField()->lineEdit(), "ali@shop.pk");
    type(second->passwordField()->lineEdit(), "secret");
    click(second->signInButton());
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    stack->pop();
    settle();
    held->release();
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 0; }));
    pump(50);  // the answer reaches the client
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_FALSE(login->failure());
}

// The toggle's tooltip names what the next trigger does: "Show password" while the text is hidden,
// "Hide password" while it shows.
TEST_F(LoginTest, PasswordEyeTogglesAndNamesTheNextPress) {
    PasswordField* field = login->passwordField();
    EXPECT_TRUE(field->obscured());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->toggleAction()->toolTip(), "Show password");
    field->toggleAction()->trigger();
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->toggleAction()->toolTip(), "Hide password");
    field->toggleAction()->trigger();
    EXPECT_TRUE(field->obscured());
    EXPECT_EQ(field->toggleAction()->toolTip(), "Show password");
}

}  // namespace
}  // namespace kasro::test
