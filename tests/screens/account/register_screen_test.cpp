// Shop registration against the fake service: the configuration, the code row and its countdown,
// the sign-up body and where every refusal lands.
#include "screens/account/register_screen.h"

#include <QLineEdit>

#include "screens/account/account_fixture.h"
#include "widgets/kit_fixture.h"

namespace kasro::test {
namespace {

// Each test builds its own RegisterScreen on the fixture's page stack. The page asks for the
// configuration as soon as it is pushed, so every helper that opens it has to route that answer
// first.
class RegisterTest : public AccountPagesTest {
protected:
    // Opens the page with the configuration answered as given.
    RegisterScreen* open(FakeAnswer config) {
        // Routed before the page exists, because pushing the page sends the configuration request
        // at once; a route added later would miss it.
        route("GET /api/public/config", std::move(config));
        auto* page = new RegisterScreen;
        stack->push(page);
        // codeRequired() is empty until the configuration request ends, in success or failure. A
        // 500 still gives it a value (true), so this wait ends for every answer the tests route.
        EXPECT_TRUE(waitFor([&] { return page->codeRequired().has_value(); }));
        // Lets the visibility and enabled states that follow the configuration settle before the
        // tests read them.
        settle();
        return page;
    }
    // The shop name and email carry outer spaces so the tests can see what the sign-up body trims.
    // The two password fields match, so the form passes its own rules.
    static void fillForm(RegisterScreen* page) {
        type(page->shopField()->lineEdit(), " Bilal Store ");
        type(page->ownerField()->lineEdit(), "Bilal Ahmed");
        type(page->phoneField()->lineEdit(), "0300 1234567");
        type(page->emailField()->lineEdit(), " Bilal@Shop.pk ");
        type(page->passwordField()->lineEdit(), "secret1");
        type(page->againField()->lineEdit(), "secret1");
    }
    // Keeps the recorded requests whose path matches exactly, in the order the fake service
    // received them.
    std::vector<FakeRequest> requestsTo(const std::string& path) const {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
};

// A minimal successful sign-up answer. A token plus user and shop objects are enough for the
// session to count as signed in, which is what the sign-up tests wait on.
Json signUpAnswer() {
    Json a = Json::object();
    a["token"] = "tok-1";
    a["user"] = Json{{"role", "owner"}, {"name", "Bilal Ahmed"}, {"email", "Bilal@Shop.pk"}};
    a["shop"] = Json{{"id", 12}, {"name", "Bilal Store"}, {"mode", "offline"}};
    a["branch"] = Json::object();
    return a;
}

TEST_F(RegisterTest, WithoutEmailConfirmationThereIsNoCodeAndNoneIsSent) {
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", false}}));
    EXPECT_FALSE(page->codeRow()->isVisible());
    EXPECT_EQ(page->emailField()->helpText()->text(), "You sign in with this email");
    EXPECT_TRUE(page->createButton()->isEnabled());
    EXPECT_FALSE(page->codeNeeded()->isVisible());

    // Routed only now, so the single sign-up request seen below can come only from the click on
    // the create button.
    route("POST /api/auth/signup", FakeAnswer::json(signUpAnswer()));
    fillForm(page);
    click(page->offlineCard());
    EXPECT_EQ(page->mode(), "offline");
    click(page->createButton());
    // session().signedIn() turns true only after the sign-up answer has been handled, so the
    // request is certain to be recorded by then.
    ASSERT_TRUE(waitFor([&] { return session().signedIn(); }));
    const auto sent = requestsTo("/api/auth/signup");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_EQ(body["shop_name"], "Bilal Store");
    EXPECT_EQ(body["email"], "Bilal@Shop.pk");  // trimmed, case kept
    EXPECT_EQ(body["mode"], "offline");
    EXPECT_EQ(body["app_build"], 14);
    // With email confirmation off, the body leaves out email_code entirely rather than sending it
    // empty.
    EXPECT_FALSE(body.contains("email_code"));
}

TEST_F(RegisterTest, AnUnreadableConfigurationAsksForACode) {
    // An empty 500 answer cannot be read, and the page then acts as if a code is required.
    RegisterScreen* page = open(FakeAnswer::empty(500));
    EXPECT_EQ(page->codeRequired(), std::optional<bool>(true));
    EXPECT_TRUE(page->codeRow()->isVisible());
    EXPECT_EQ(page->emailField()->helpText()->text(), "We send a code here to confirm it");
    EXPECT_FALSE(page->createButton()->isEnabled());
    EXPECT_TRUE(page->codeNeeded()->isVisible());
    // The typing filter drops every non-digit, so "12a3-45 6" ends up as "123456".
    type(page->codeField()->lineEdit(), "12a3-45 6");
    EXPECT_EQ(page->codeField()->text(), "123456");  // digits only, typing filtered
    // The create button depends on the code: with six digits it is enabled. The sign-up refusal
    // test shows five digits keep it disabled.
    EXPECT_TRUE(page->createButton()->isEnabled());

    route("POST /api/auth/signup", FakeAnswer::json(signUpAnswer()));
    fillForm(page);
    click(page->createButton());
    ASSERT_TRUE(waitFor([&] { return session().signedIn(); }));
    EXPECT_EQ(requestsTo("/api/auth/signup").at(0).json()["email_code"], "123456");
}

TEST_F(RegisterTest, TheCreateButtonWaitsForTheConfiguration) {
    auto held = std::make_shared<AnswerHold>();
    route("GET /api/public/config", FakeAnswer::json(Json{{"email_verify", false}}).heldBy(held));
    auto* page = new RegisterScreen;
    stack->push(page);
    // waiting() == 1 proves the configuration request reached the fake service and is being held
    // unanswered.
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    settle();
    EXPECT_FALSE(page->codeRequired().has_value());
    // While the answer is still pending, the form shows the code row and keeps the create button
    // disabled.
    EXPECT_TRUE(page->codeRow()->isVisible());  // unknown counts as required
    EXPECT_FALSE(page->createButton()->isEnabled());
    held->release();
    ASSERT_TRUE(waitFor([&] { return page->codeRequired().has_value(); }));
    EXPECT_TRUE(page->createButton()->isEnabled());
}

TEST_F(RegisterTest, GetCodeCountsDownAndAChangedEmailResetsTheButton) {
    // ManualTimers makes the countdown move only when the test advances it, so each second can be
    // checked exactly.
    ManualTimers clock;
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", true}}));
    EXPECT_EQ(page->codeButtonText(), "Get code");
    click(page->codeButton());
    EXPECT_EQ(page->emailField()->error(), std::optional<QString>("Enter your email"));
    // An empty email is refused on the page itself. The only request counted is the configuration
    // one made on open.
    EXPECT_EQ(service.requestCount(), 1u);  // the configuration only

    type(page->emailField()->lineEdit(), " Owner@Shop.pk ");
    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()));
    click(page->codeButton());
    // The wait ends once the code request has finished and the countdown has started.
    ASSERT_TRUE(waitFor([&] { return !page->codeRunning() && page->secondsLeft() > 0; }));
    const Json body = requestsTo("/api/auth/email-code").at(0).json();
    EXPECT_EQ(body["email"], "owner@shop.pk");
    EXPECT_EQ(body["purpose"], "signup");
    EXPECT_EQ(page->codeButtonText(), "Resend in 60s");
    EXPECT_FALSE(page->codeButton()->isEnabled());
    EXPECT_EQ(toastText(), "Code sent. Check your inbox and spam folder.");
    EXPECT_EQ(page->codeNote()->shownText(), "Code sent to owner@shop.pk. It works for 15 minutes.");
    // The countdown starts at 60. One second of 1000 ms brings the label to 59.
    clock.advance(1000);
    EXPECT_EQ(page->codeButtonText(), "Resend in 59s");
    // 59000 ms more reaches 0; the button then reads "Resend code" and can be clicked again.
    clock.advance(59000);
    EXPECT_EQ(page->secondsLeft(), 0);
    EXPECT_EQ(page->codeButtonText(), "Resend code");
    EXPECT_TRUE(page->codeButton()->isEnabled());

    // A refusal to send again so soon names its own wait.
    route("POST /api/auth/email-code",
          FakeAnswer::json(Json{{"code", "CODE_WAIT"}, {"message", "Wait 30 seconds before asking again."}}, 429));
    // A 429 CODE_WAIT answer restarts the countdown. Its message contains 30 seconds, and the
    // button shows 30s rather than the usual 60.
    click(page->codeButton());
    ASSERT_TRUE(waitFor([&] { return !page->codeRunning(); }));
    EXPECT_EQ(page->codeButtonText(), "Resend in 30s");
    EXPECT_EQ(page->formMessage()->text(), "Wait 30 seconds before asking again.");
    page->codeField()->lineEdit()->setText("12");
    // Changing the email stops the countdown and restores "Get code". The code already typed
    // stays, even though it was set without the typing filter.
    type(page->emailField()->lineEdit(), "other@shop.pk");
    EXPECT_EQ(page->codeButtonText(), "Get code");
    EXPECT_TRUE(page->codeButton()->isEnabled());
    EXPECT_EQ(page->codeField()->text(), "12");  // kept

    // This message states no wait, so the countdown falls back to the full 60 seconds.
    route("POST /api/auth/email-code",
          FakeAnswer::json(Json{{"code", "CODE_WAIT"}, {"message", "Please wait before asking again."}}, 429));
    click(page->codeButton());
    ASSERT_TRUE(waitFor([&] { return !page->codeRunning(); }));
    EXPECT_EQ(page->codeButtonText(), "Resend in 60s");
}

// An EMAIL_TAKEN refusal is shown under the email field only. The form message stays hidden and
// the button returns to "Get code" with no countdown.
TEST_F(RegisterTest, CodeRequestRefusalsLandWhereTheyBelong) {
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", true}}));
    type(page->emailField()->lineEdit(), "owner@shop.pk");
    route("POST /api/auth/email-code",
          FakeAnswer::json(Json{{"code", "EMAIL_TAKEN"}, {"message", "This email already has an account."}}, 409));
    click(page->codeButton());
    ASSERT_TRUE(waitFor([&] { return !page->codeRunning(); }));
    EXPECT_EQ(page->emailField()->error(), std::optional<QString>("This email already has an account."));
    EXPECT_FALSE(page->formMessage()->isVisible());
    EXPECT_EQ(page->codeButtonText(), "Get code");

    // A dropped connection clears the earlier email error, puts the no-connection text in the form
    // message and leaves the typed email as it was.
    route("POST /api/auth/email-code", FakeAnswer::dropped());
    click(page->codeButton());
    ASSERT_TRUE(waitFor([&] { return !page->codeRunning(); }));
    EXPECT_FALSE(page->emailField()->error());
    EXPECT_EQ(page->formMessage()->text(), "No internet connection. Check your network and try again.");
    EXPECT_EQ(page->emailField()->text(), "owner@shop.pk");
}

TEST_F(RegisterTest, SignUpRefusalsLandWhereTheyBelong) {
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", true}}));
    fillForm(page);
    // Five digits leave the create button disabled, so the click has no effect. submit() is then
    // called directly to reach the code rule.
    page->codeField()->lineEdit()->setText("12345");
    click(page->createButton());  // disabled: nothing happens
    runTask(page->submit());
    EXPECT_EQ(page->codeField()->error(),
              std::optional<QString>("Click Get code, then enter the 6 digits from the email"));
    EXPECT_TRUE(requestsTo("/api/auth/signup").empty());

    page->codeField()->lineEdit()->setText("123456");
    // CODE_WRONG belongs to the code field, so the message appears there and not in the form
    // message.
    route("POST /api/auth/signup",
          FakeAnswer::json(Json{{"code", "CODE_WRONG"}, {"message", "That code is not right."}}, 400));
    runTask(page->submit());
    EXPECT_EQ(page->codeField()->error(), std::optional<QString>("That code is not right."));
    EXPECT_FALSE(page->formMessage()->isVisible());

    // Any other refusal code goes to the form message and clears the earlier code error.
    route("POST /api/auth/signup", FakeAnswer::json(Json{{"code", "SHOP_LIMIT"}, {"message", "Too many shops."}}, 400));
    runTask(page->submit());
    EXPECT_FALSE(page->codeField()->error());
    EXPECT_EQ(page->formMessage()->text(), "Too many shops.");
    // Trimming happens only in the body that is sent; the fields keep exactly what was typed.
    EXPECT_EQ(page->shopField()->text(), " Bilal Store ");  // typed values stay
    EXPECT_FALSE(page->running());

    // Field rules block the request and show under their fields.
    type(page->ownerField()->lineEdit(), "Sara3");
    type(page->phoneField()->lineEdit(), "12345");
    type(page->againField()->lineEdit(), "other");
    const size_t before = requestsTo("/api/auth/signup").size();
    runTask(page->submit());
    EXPECT_EQ(page->ownerField()->error(), std::optional<QString>("Use letters only"));
    EXPECT_EQ(page->phoneField()->error(), std::optional<QString>("Enter a real phone number, like 0300 1234567"));
    EXPECT_EQ(page->againField()->error(), std::optional<QString>("Passwords do not match"));
    EXPECT_EQ(requestsTo("/api/auth/signup").size(), before);
}

TEST_F(RegisterTest, ADeviceOfAnotherShopAsksFirstAndCancelSendsNothing) {
    // A shop id saved on the device makes the page ask before it starts a new shop here.
    runTask(session().saveSettings(oneSetting("shop_id", "7")));
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", false}}));
    fillForm(page);
    click(page->createButton());
    ASSERT_TRUE(waitFor([&] { return openSheet() != nullptr; }));
    QStringList texts;
    for (KitText* t : openSheet()->findChildren<KitText*>()) texts << t->text();
    EXPECT_TRUE(texts.contains("Start a new shop here?"));
    click(buttonIn(openSheet(), "Cancel"));
    settle();
    // Gives any stray request time to reach the fake service before the test checks that none was
    // sent.
    pump(50);
    EXPECT_TRUE(requestsTo("/api/auth/signup").empty());
    EXPECT_FALSE(page->running());
    EXPECT_EQ(session().shopId(), "7");
}

// FieldPair stacks its two widgets below a width of 500 and places them side by side from 500, so
// 499 and 500 test both sides of the limit.
TEST_F(RegisterTest, PairsStandSideBySideFromAFormWidthOf500) {
    auto* left = new QWidget;
    auto* right = new QWidget;
    FieldPair pair(left, right);
    pair.show();
    pair.resize(499, 200);
    settle();
    EXPECT_FALSE(pair.sideBySide());
    pair.resize(500, 200);
    settle();
    EXPECT_TRUE(pair.sideBySide());
    EXPECT_EQ(left->y(), right->y());
}

TEST_F(RegisterTest, PhoneTypingKeepsOnlyPhoneCharacters) {
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", false}}));
    // Phone typing keeps digits, "+", "-" and spaces and drops everything else: "+92 (300)
    // 123-4567x" becomes "+92 300 123-4567".
    type(page->phoneField()->lineEdit(), "+92 (300) 123-4567x");
    EXPECT_EQ(page->phoneField()->text(), "+92 300 123-4567");
    // Twenty-five digits typed are cut to the field's 20-character limit.
    type(page->phoneField()->lineEdit(), QString(25, '1'));
    EXPECT_EQ(page->phoneField()->text().size(), 20);
}

// The code answer is held, the page is popped while waiting, and only then is the answer released.
// With the page gone, no toast appears and the stack stays at its first page.
TEST_F(RegisterTest, APageClosedDuringItsRequestsShowsNothing) {
    auto held = std::make_shared<AnswerHold>();
    route("POST /api/auth/email-code", FakeAnswer::json(Json::object()).heldBy(held));
    RegisterScreen* page = open(FakeAnswer::json(Json{{"email_verify", true}}));
    type(page->emailField()->lineEdit(), "owner@shop.pk");
    click(page->codeButton());
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    stack->pop();
    settle();
    held->release();
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 0; }));
    pump(50);  // the answer reaches the client
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(toastText(), "");
}

}  // namespace
}  // namespace kasro::test
