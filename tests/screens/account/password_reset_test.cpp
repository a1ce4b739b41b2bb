// The forgotten-password pages against the fake service, the account kit's code field, and
// pictures of every account page for the eye (build/gallery/account-*.png).
#include <QLineEdit>

#include "data/account_requests.h"
#include "screens/account/account_fixture.h"
#include "screens/account/password_reset_screens.h"
#include "screens/account/register_screen.h"
#include "support/api_error.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/app_style.h"

namespace kasro::test {
namespace {

// ResetTest pushes the forgot and reset pages straight onto the stack above the sign-in page, and
// settles so each page is shown and laid out before the test touches it.
class ResetTest : public AccountPagesTest {
protected:
    ForgotPasswordScreen* openForgot(const QString& email) {
        auto* page = new ForgotPasswordScreen(email);
        stack->push(page);
        settle();
        return page;
    }
    ResetPasswordScreen* openReset(const QString& email) {
        auto* page = new ResetPasswordScreen(email);
        stack->push(page);
        settle();
        return page;
    }
};

// requestEmailCode is called without a page: the spaces around the address are stripped and the
// purpose is sent as given.
TEST_F(ResetTest, RequestEmailCodeSendsTheTrimmedAddressToTheService) {
    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()));
    runTask(requestEmailCode("  a@b.pk ", "reset"));
    const FakeRequest sent = service.lastRequest();
    EXPECT_EQ(sent.path, "/api/auth/email-code");
    EXPECT_EQ(sent.json(), (Json{{"email", "a@b.pk"}, {"purpose", "reset"}}));

    // A 429 answer becomes an ApiException that carries the service's code and message unchanged.
    route("POST /api/auth/email-code", FakeAnswer::json(Json{{"code", "CODE_WAIT"}, {"message", "Wait 20 s"}}, 429));
    const ApiException e = apiErrorOf([] { runTask(requestEmailCode("a@b.pk", "signup")); });
    EXPECT_EQ(e.code, "CODE_WAIT");
    EXPECT_EQ(e.message, "Wait 20 s");

    // true, 1, "1" and "true" turn email verification on; false, null and other strings such as
    // "no" leave it off. The value is dumped on failure.
    for (const auto& [value, on] : std::vector<std::pair<Json, bool>>{
             {true, true}, {1, true}, {"1", true}, {"true", true}, {false, false}, {nullptr, false}, {"no", false}})
        EXPECT_EQ(PublicConfig::emailVerify(Json{{"email_verify", value}}), on) << value.dump();
}

// An empty email is refused without a request; a 404 keeps the forgot page on top with the
// service's message; a success replaces the forgot page with the new-password page.
TEST_F(ResetTest, ASentCodeReplacesThePageWithTheNewPasswordPage) {
    ForgotPasswordScreen* forgot = openForgot("");
    click(forgot->sendButton());
    EXPECT_EQ(forgot->emailField()->error(), std::optional<QString>("Enter your email"));
    EXPECT_EQ(service.requestCount(), 0u);

    // Only the surrounding spaces go: the capitals stay in the request body and in the email the
    // reset page receives.
    type(forgot->emailField()->lineEdit(), "  Ali@Shop.pk ");
    route("POST /api/auth/email-code", FakeAnswer::json(Json{{"message", "No such account"}}, 404));
    click(forgot->sendButton());
    ASSERT_TRUE(waitFor([&] { return !forgot->running() && forgot->message()->isVisible(); }));
    EXPECT_EQ(forgot->message()->text(), "No such account");
    EXPECT_EQ(stack->top(), forgot);

    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()));
    click(forgot->sendButton());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ResetPasswordScreen*>(stack->top()) != nullptr; }));
    settle();
    // Depth 2 is the sign-in page plus the reset page; 3 would mean the forgot page stayed
    // underneath.
    EXPECT_EQ(stack->depth(), 2);  // replaced, not stacked
    const Json body = service.lastRequest().json();
    EXPECT_EQ(body, (Json{{"email", "Ali@Shop.pk"}, {"purpose", "reset"}}));
    auto* reset = qobject_cast<ResetPasswordScreen*>(stack->top());
    EXPECT_EQ(reset->email(), "Ali@Shop.pk");
    EXPECT_EQ(reset->message()->text(), "If Ali@Shop.pk has an account, we sent a 6-digit code to it.");
    EXPECT_TRUE(reset->message()->ok());
}

// With a four-digit code only the code message shows and the password field has no error, even
// though "abc" is too short; the length rule and then the match are checked only once the code has
// six digits.
TEST_F(ResetTest, TheCodeIsCheckedBeforeThePasswords) {
    ResetPasswordScreen* reset = openReset("ali@shop.pk");
    type(reset->codeField()->lineEdit(), "1234");
    type(reset->passwordField()->lineEdit(), "abc");
    click(reset->saveButton());
    settle();
    EXPECT_EQ(reset->message()->text(), "Enter the 6-digit code from the email.");
    EXPECT_FALSE(reset->message()->ok());
    EXPECT_FALSE(reset->passwordField()->error());
    type(reset->codeField()->lineEdit(), "123456");
    click(reset->saveButton());
    settle();
    EXPECT_EQ(reset->passwordField()->error(), std::optional<QString>("At least 6 characters"));
    type(reset->passwordField()->lineEdit(), "secret1");
    type(reset->againField()->lineEdit(), "secret2");
    click(reset->saveButton());
    settle();
    EXPECT_EQ(reset->againField()->error(), std::optional<QString>("Passwords do not match"));
    // None of the three presses reached the service.
    EXPECT_EQ(service.requestCount(), 0u);
}

// The plain widget between sign-in and reset shows that a saved password pops back to the first
// page, not just one page down.
TEST_F(ResetTest, ASavedPasswordLeavesOnlyTheSignInPage) {
    stack->push(new QWidget);  // a page in between goes too
    ResetPasswordScreen* reset = openReset("ali@shop.pk");
    type(reset->codeField()->lineEdit(), "654321");
    type(reset->passwordField()->lineEdit(), "secret1");
    type(reset->againField()->lineEdit(), "secret1");

    // A 400 answer shows the service's message and keeps the entered code for another try.
    route("POST /api/auth/reset-password", FakeAnswer::json(Json{{"message", "That code has expired."}}, 400));
    click(reset->saveButton());
    ASSERT_TRUE(waitFor([&] { return !reset->saving() && service.requestCount() == 1; }));
    settle();
    EXPECT_EQ(reset->message()->text(), "That code has expired.");
    EXPECT_EQ(reset->codeField()->text(), "654321");

    route("POST /api/auth/reset-password", FakeAnswer::json(Json{{"ok", true}}));
    // Return in the confirmation field submits just as the save button does.
    QTest::keyClick(reset->againField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 1; }));
    const FakeRequest sent = service.lastRequest();
    EXPECT_EQ(sent.path, "/api/auth/reset-password");
    // Compared as raw text, so the key order email, code, password is checked too.
    EXPECT_EQ(sent.body, R"({"email":"ali@shop.pk","code":"654321","password":"secret1"})");
    EXPECT_EQ(toastText(), "Password changed. Please sign in.");
    EXPECT_EQ(stack->top(), login);
}

// Resend posts with purpose "reset"; success shows an ok message, and a dropped connection shows
// the offline message marked not ok.
TEST_F(ResetTest, SendANewCodeShowsItsOutcome) {
    ResetPasswordScreen* reset = openReset("ali@shop.pk");
    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()));
    click(reset->resendButton());
    ASSERT_TRUE(waitFor([&] { return service.requestCount() == 1 && !reset->resending(); }));
    settle();
    EXPECT_EQ(reset->message()->text(), "A new code is on its way.");
    EXPECT_EQ(service.lastRequest().json()["purpose"], "reset");

    route("POST /api/auth/email-code", FakeAnswer::dropped());
    click(reset->resendButton());
    // (Qt may send a request again once over a fresh connection when the first was dropped.)
    ASSERT_TRUE(waitFor([&] { return service.requestCount() >= 2 && !reset->resending(); }));
    settle();
    EXPECT_EQ(reset->message()->text(), "No internet connection. Check your network and try again.");
    EXPECT_FALSE(reset->message()->ok());
}

// Each page is popped while its request is held; after release the forgot page must not push the
// new-password page, and the reset page must not raise its toast.
TEST_F(ResetTest, PagesClosedDuringTheirRequestsShowNothing) {
    auto held = std::make_shared<AnswerHold>();
    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()).heldBy(held));
    ForgotPasswordScreen* forgot = openForgot("ali@shop.pk");
    click(forgot->sendButton());
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    stack->pop();
    settle();
    held->release();
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 0; }));
    pump(50);                      // the answer reaches the client
    EXPECT_EQ(stack->depth(), 1);  // no new-password page pushed by a page that is gone

    auto resetHeld = std::make_shared<AnswerHold>();
    route("POST /api/auth/reset-password", FakeAnswer::json(Json::object()).heldBy(resetHeld));
    ResetPasswordScreen* reset = openReset("ali@shop.pk");
    type(reset->codeField()->lineEdit(), "654321");
    type(reset->passwordField()->lineEdit(), "secret1");
    type(reset->againField()->lineEdit(), "secret1");
    click(reset->saveButton());
    ASSERT_TRUE(waitFor([&] { return resetHeld->waiting() == 1; }));
    stack->pop();
    settle();
    resetHeld->release();
    ASSERT_TRUE(waitFor([&] { return resetHeld->waiting() == 0; }));
    pump(50);  // the answer reaches the client
    EXPECT_EQ(toastText(), "");
}

// A paste keeps only the digits, in order, up to six: "12-34 5a6 78" gives 123456, losing the
// separators, the letter, and the 7 and 8. Typed "ab9" keeps just 9.
TEST_F(ResetTest, TheCodeFieldKeepsOnlySixDigitsOfAPaste) {
    CodeField field;
    field.lineEdit()->insert("12-34 5a6 78");
    EXPECT_EQ(field.text(), "123456");
    field.lineEdit()->clear();
    QTest::keyClicks(field.lineEdit(), "ab9");
    EXPECT_EQ(field.text(), "9");
}

// ---- Gallery

TEST_F(ResetTest, Gallery) {
    // The app style is installed for the pictures only and removed at the end.
    AppStyle::install();
    // shoot pushes any page other than the sign-in page, checks fullyTranslated on the window,
    // renders it at each gallery size, then pops it so the next shot starts from the sign-in page
    // alone.
    auto shoot = [&](const QString& name, QWidget* page) {
        if (page != login) stack->push(page);
        settle();
        EXPECT_TRUE(fullyTranslated(window)) << name.toStdString();
        renderGallery(window, QStringLiteral("account-") + name, kGallerySizes);
        if (page != login) stack->pop();
        settle();
    };
    shoot("login", login);
    // "ali@shop" fails the email check and the password is empty, so submit leaves an error on
    // both fields for the errors picture.
    login->emailField()->setText("ali@shop");
    runTask(login->submit());
    shoot("login-errors", login);

    // With email_verify true the register page needs a code; the plain page is pushed by hand so
    // the render waits until codeRequired() reports false.
    route("GET /api/public/config", FakeAnswer::json(Json{{"email_verify", true}}));
    auto* withCode = new RegisterScreen;
    shoot("register-code", withCode);
    route("GET /api/public/config", FakeAnswer::json(Json{{"email_verify", false}}));
    auto* plain = new RegisterScreen;
    stack->push(plain);
    ASSERT_TRUE(waitFor([&] { return plain->codeRequired() == std::optional<bool>(false); }));
    EXPECT_TRUE(fullyTranslated(window));
    renderGallery(window, QStringLiteral("account-register"), kGallerySizes);
    stack->pop();
    settle();

    shoot("forgot", new ForgotPasswordScreen("ali@shop.pk"));
    shoot("reset", new ResetPasswordScreen("ali@shop.pk"));
    AppStyle::uninstall();
}

}  // namespace
}  // namespace kasro::test
