// End to end over the local service: the sign-in screen of a machine whose other users mistyped.
#include <QLineEdit>

#include "screens/account/login_screen.h"
#include "screens/common/account_kit.h"
#include "screens/shell/service_shell_fixture.h"
#include "widgets/form.h"

namespace kasro::test {
namespace {

using SignInE2E = ServiceShellTest;

TEST_F(SignInE2E, AnotherLoginsMistakesOnThisMachineNeverKeepTheOwnerOut) {
    signUpShop(QStringLiteral("owner@shop.pk"));
    signUpShop(QStringLiteral("neighbour@shop.pk"));
    // Someone else on this machine gets their own password wrong until their login waits.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(call("POST", "/auth/login", Json{{"login", "neighbour@shop.pk"}, {"password", "not-it"}}).status,
                  401);
    ASSERT_EQ(call("POST", "/auth/login", Json{{"login", "neighbour@shop.pk"}, {"password", "secret-pass"}}).status,
              429);

    runTask(Session::instance().restore());
    app = new KasroApp;
    app->resize(1280, 800);
    app->show();
    pump(20);
    ASSERT_TRUE(showsSignIn());
    auto* login = qobject_cast<LoginScreen*>(app->gate()->screen());
    ASSERT_TRUE(login);
    login->emailField()->lineEdit()->setText(QStringLiteral("owner@shop.pk"));
    login->passwordField()->lineEdit()->setText(QStringLiteral("secret-pass"));
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return home() != nullptr; }));
    EXPECT_EQ(Session::instance().userEmail(), "owner@shop.pk");
}

}  // namespace
}  // namespace kasro::test
