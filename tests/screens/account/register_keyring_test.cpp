// Shop registration on a machine whose keyring refuses the token: the service accepted the sign-up,
// the page shows the session's message, the device stays signed out and nothing crashes (the
// sign-up once awaited a temporary task here, which GCC 12 destroyed twice).
#include "screens/account/account_fixture.h"
#include "screens/account/register_screen.h"
#include "widgets/kit_fixture.h"

namespace kasro::test {
namespace {

class RegisterKeyringTest : public AccountPagesTest {};

TEST_F(RegisterKeyringTest, ARefusingKeyringGivesTheSessionsMessageAndNoSignIn) {
    platform.secureStorage->reachable = false;
    route("GET /api/public/config", FakeAnswer::json(Json{{"email_verify", false}}));
    Json answer = Json::object();
    answer["token"] = "tok-1";
    answer["user"] = Json{{"role", "owner"}, {"name", "Bilal Ahmed"}, {"email", "bilal@shop.pk"}};
    answer["shop"] = Json{{"id", 12}, {"name", "Bilal Store"}, {"mode", "offline"}};
    answer["branch"] = Json::object();
    route("POST /api/auth/signup", FakeAnswer::json(answer));

    auto* page = new RegisterScreen;
    stack->push(page);
    ASSERT_TRUE(waitFor([&] { return page->codeRequired().has_value(); }));
    page->shopField()->lineEdit()->setText(QStringLiteral("Bilal Store"));
    page->ownerField()->lineEdit()->setText(QStringLiteral("Bilal Ahmed"));
    page->phoneField()->lineEdit()->setText(QStringLiteral("0300 1234567"));
    page->emailField()->lineEdit()->setText(QStringLiteral("bilal@shop.pk"));
    page->passwordField()->lineEdit()->setText(QStringLiteral("secret1"));
    page->againField()->lineEdit()->setText(QStringLiteral("secret1"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        runTask(page->submit());
        EXPECT_EQ(page->formMessage()->text(),
                  "Could not keep the sign-in on this device. Check the system keyring and try again.");
        EXPECT_TRUE(page->formMessage()->isVisible());
        EXPECT_FALSE(page->running());
        EXPECT_FALSE(session().signedIn());
        EXPECT_FALSE(ApiClient::instance().token.has_value());
    }
    EXPECT_TRUE(platform.secureStorage->values.isEmpty());
}

}  // namespace
}  // namespace kasro::test
