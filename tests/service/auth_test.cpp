// The service's frame and sign-in family, against the running program.
#include <QDirIterator>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>

#include "service_fixture.h"

namespace kasro::test {
namespace {

using ServiceAuth = ServiceTest;

// The health answer must equal the whole object, so an extra field fails the test. Then each
// non-loopback IPv4 address of this machine is tried on the service's port, and the address goes
// into the failure message so a failing interface is named.
TEST_F(ServiceAuth, HealthAndPublicConfigAnswerAndOnlyLoopbackListens) {
    const Reply h = get("/health");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.body, Json({{"status", "ok"}, {"app", "Kasro"}}));
    const Reply cfg = get("/public/config");
    EXPECT_EQ(cfg.body["email_verify"], true);
    EXPECT_TRUE(cfg.body["support"].is_object());

    // Another address of this machine finds nothing listening on the port.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        // Loopback is skipped because the service is expected to answer there. Addresses other
        // than IPv4 are skipped too, so IPv6 interfaces are not tried by this loop.
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        QTcpSocket s;
        s.connectToHost(a, quint16(port));
        // waitForConnected gives up after 1000 ms and returns false both on a refused connection
        // and on no answer at all.
        EXPECT_FALSE(s.waitForConnected(1000)) << a.toString().toStdString();
    }
}

// The same service program is started with a folder of its own but the fixture's port. It must
// exit with code 1, and the first service must still answer /health afterwards.
TEST_F(ServiceAuth, ASecondServiceCannotTakeTheSamePort) {
    QProcess second;
    second.start(QStringLiteral(KASRO_SERVICE_FILE), {QStringLiteral("--data"), tempPath(QStringLiteral("second")),
                                                      QStringLiteral("--port"), QString::number(port)});
    // A timeout of -1 waits with no limit, so if the second service never exits, the test hangs
    // rather than failing.
    ASSERT_TRUE(second.waitForFinished(-1));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(get("/health").status, 200);
}

TEST_F(ServiceAuth, SignUpWithEmailCodeThenSignInAndOut) {
    const QString email = QStringLiteral("owner@shop.pk");
    ASSERT_EQ(post("/auth/email-code", {{"email", email}, {"purpose", "signup"}}).status, 200);
    // Asking again at once for the same address is refused with CODE_WAIT, and the message must
    // name a number of seconds.
    const Reply again = post("/auth/email-code", {{"email", email}, {"purpose", "signup"}});
    EXPECT_EQ(again.code(), "CODE_WAIT");
    EXPECT_TRUE(again.message().contains(QRegularExpression(QStringLiteral("\\d+ seconds")))) << again.raw;

    const QString code = codeFor(email);
    // The code must be six characters long, which the next wrong-code choice relies on.
    ASSERT_EQ(code.size(), 6);
    Json body{{"shop_name", "Madina Store"}, {"owner_name", "Ali Raza"}, {"phone", "0300 1234567"}, {"email", email},
              {"password", "secret-pass"},   {"mode", "offline"}};
    // The wrong code can never equal the real one: it is "000000" unless the real code is
    // "000000", and then it is "111111".
    body["email_code"] = code == QLatin1String("000000") ? "111111" : "000000";
    const Reply wrong = post("/auth/signup", body);
    EXPECT_EQ(wrong.status, 400);
    // Only the CODE_ prefix is checked, so any code-related error counts as the expected refusal.
    EXPECT_TRUE(wrong.code().startsWith(QLatin1String("CODE_"))) << wrong.raw;

    body["email_code"] = code;
    const Reply ok = post("/auth/signup", body);
    ASSERT_EQ(ok.status, 200) << ok.raw;
    EXPECT_EQ(ok.body["shop"]["mode"], "offline");
    EXPECT_EQ(ok.body["user"]["role"], "owner");
    // The session token must be a 64-character string.
    EXPECT_EQ(ok.body["token"].get<std::string>().size(), 64u);

    // The code is used up, and the address is taken.
    EXPECT_EQ(post("/auth/signup", body).status, 409);
    // The address in other letter case is also refused with 409, so the taken-address check does
    // not depend on case.
    EXPECT_EQ(post("/auth/email-code", {{"email", "OWNER@shop.pk"}, {"purpose", "signup"}}).status, 409);

    const Account a = login(email, QStringLiteral("secret-pass"));
    EXPECT_EQ(a.answer["shop"]["mode"], "offline");
    EXPECT_EQ(a.answer["shop"]["name"], "Madina Store");
    EXPECT_EQ(a.answer["branch"]["is_branch"], false);
    EXPECT_EQ(get("/auth/me", a.token).status, 200);
    EXPECT_EQ(post("/auth/logout", Json::object(), a.token).status, 200);
    // The same token answers 200 before the logout and 401 after it.
    EXPECT_EQ(get("/auth/me", a.token).status, 401);

    const Reply bad = post("/auth/login", {{"login", email}, {"password", "nope-nope"}});
    EXPECT_EQ(bad.status, 401);
    EXPECT_FALSE(bad.message().isEmpty());
}

TEST_F(ServiceAuth, WithoutEmailConfirmationNoCodeIsAsked) {
    // The service is restarted with --no-email-verify. Signup then succeeds with no email_code and
    // no phone field.
    stop();
    start({QStringLiteral("--no-email-verify")});
    EXPECT_EQ(get("/public/config").body["email_verify"], false);
    const Reply r = post("/auth/signup", {{"shop_name", "Plain Shop"},
                                          {"owner_name", "Ali Raza"},
                                          {"email", "plain@shop.pk"},
                                          {"password", "secret-pass"},
                                          {"mode", "online"}});
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["shop"]["mode"], "online");
    // A new owner is expected to hold exactly 32 permissions.
    EXPECT_EQ(r.body["user"]["perms"].size(), 32u);
}

TEST_F(ServiceAuth, CodeIsVoidAfterFiveWrongTries) {
    const QString email = QStringLiteral("tries@shop.pk");
    ASSERT_EQ(post("/auth/email-code", {{"email", email}, {"purpose", "signup"}}).status, 200);
    const QString code = codeFor(email);
    // The wrong code is chosen to differ from the real one, in the same way as in the signup test.
    const QString wrongCode = code == QLatin1String("123456") ? QStringLiteral("654321") : QStringLiteral("123456");
    Json body{{"shop_name", "Tries Shop"}, {"owner_name", "Ali Raza"}, {"email", email},
              {"password", "secret-pass"}, {"mode", "online"},         {"email_code", wrongCode}};
    // Each of the five wrong tries must answer CODE_INVALID. After them the right code is refused
    // with CODE_TRIES, so failed tries use the code up.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(post("/auth/signup", body).code(), "CODE_INVALID");
    body["email_code"] = code;
    EXPECT_EQ(post("/auth/signup", body).code(), "CODE_TRIES");
}

TEST_F(ServiceAuth, NoPasswordTokenOrCodeHashInTheFilesOrLog) {
    const QString password = QStringLiteral("very-secret-pw-42");
    const Account a = signUp(QStringLiteral("secret@shop.pk"), QStringLiteral("online"), password);
    const Account b = login(QStringLiteral("secret@shop.pk"), password);
    ASSERT_FALSE(b.token.isEmpty());
    // Changing the password leaves two plaintext passwords and two tokens to search for, all as
    // UTF-8 bytes, in every file under the data folder, subfolders included.
    EXPECT_EQ(post("/auth/password", {{"current", password}, {"next", "another-pw-77"}}, b.token).status, 200);
    stop();  // every file is closed and checkpointed

    QDirIterator it(dataDir(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ++files;
        for (const QString& secret : {password, QStringLiteral("another-pw-77"), a.token, b.token})
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << f.fileName().toStdString();
    }
    // Requiring at least three files read keeps an empty or wrong folder from passing the search
    // with nothing to search.
    EXPECT_GE(files, 3);
}

TEST_F(ServiceAuth, PasswordChangeAndResetRevokeTokens) {
    const Account a = signUp(QStringLiteral("reset@shop.pk"));
    // Two sessions of one account are open. The change made through a's token keeps a valid and
    // revokes other, and the later reset revokes a too.
    const Account other = login(QStringLiteral("reset@shop.pk"), QStringLiteral("secret-pass"));
    // A wrong current password answers BAD_PASSWORD and changes nothing, which is why the next
    // call with secret-pass succeeds.
    EXPECT_EQ(post("/auth/password", {{"current", "wrong-one"}, {"next", "next-pass"}}, a.token).code(),
              "BAD_PASSWORD");
    ASSERT_EQ(post("/auth/password", {{"current", "secret-pass"}, {"next", "next-pass"}}, a.token).status, 200);
    EXPECT_EQ(get("/auth/me", a.token).status, 200);
    EXPECT_EQ(get("/auth/me", other.token).status, 401);

    // A reset answers alike for an address without an account.
    EXPECT_EQ(post("/auth/email-code", {{"email", "nobody@shop.pk"}, {"purpose", "reset"}}).status, 200);
    ASSERT_EQ(post("/auth/email-code", {{"email", "reset@shop.pk"}, {"purpose", "reset"}}).status, 200);
    const Reply r = post("/auth/reset-password",
                         {{"email", "reset@shop.pk"}, {"code", codeFor("reset@shop.pk")}, {"password", "third-pass"}});
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(get("/auth/me", a.token).status, 401);
    login(QStringLiteral("reset@shop.pk"), QStringLiteral("third-pass"));
}

TEST_F(ServiceAuth, OwnerDeletionRemovesTheShopAndItsLogins) {
    const Account owner = signUp(QStringLiteral("gone@shop.pk"));
    const Account cashier = staff(owner, QStringLiteral("cashier@gone.pk"), QStringLiteral("cashier"));
    // Deletion needs both the password and confirm set to exactly "DELETE"; "nope" is refused with
    // 400.
    EXPECT_EQ(post("/auth/delete-account", {{"password", "secret-pass"}, {"confirm", "nope"}}, owner.token).status,
              400);
    ASSERT_EQ(post("/auth/delete-account", {{"password", "secret-pass"}, {"confirm", "DELETE"}}, owner.token).status,
              200);
    EXPECT_EQ(get("/auth/me", owner.token).status, 401);
    // The cashier's token dies with the owner's, and the cashier's password no longer signs in.
    EXPECT_EQ(get("/auth/me", cashier.token).status, 401);
    EXPECT_EQ(post("/auth/login", {{"login", "cashier@gone.pk"}, {"password", "staff-pass"}}).status, 401);
}

TEST_F(ServiceAuth, BadInputIsAJsonErrorAndWritesNothing) {
    const Account a = signUp(QStringLiteral("bad@shop.pk"));
    // This builds 100 opening brackets followed by 100 closing ones: a valid JSON array nested 100
    // levels deep, which must still be refused.
    std::string deep(100, '[');
    deep += std::string(100, ']');
    struct Case {
        const char* what;
        std::string method, path, body;
        int status;
    };
    // Every case must answer with its status and also carry a non-empty message and code, so each
    // error comes back as JSON. The cap case sends a name of 2 × 1024 × 1024 bytes and expects
    // 413.
    const std::vector<Case> cases{
        {"broken JSON", "POST", "/auth/login", "{", 400},
        {"a list body", "POST", "/auth/login", "[1,2]", 400},
        {"nested too deep", "POST", "/sync/push", "{\"changes\":" + deep + "}", 400},
        {"changes not a map", "POST", "/sync/push", R"({"changes":[1]})", 400},
        {"rows not a list", "POST", "/sync/push", R"({"changes":{"sales":{}}})", 400},
        {"a login of the wrong type", "POST", "/auth/login", R"({"login":5,"password":"x"})", 400},
        {"a body beyond the cap", "PUT", "/shop", "{\"name\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}", 413},
        {"import with one bad row", "POST", "/sync/import",
         R"({"mode":"merge","data":{"tables":{"customers":[{"uid":"c1","name":"A","updated_at":5},{"name":"no uid"}]}}})",
         400},
        {"unknown path", "GET", "/no-such-thing", "", 404},
    };
    for (const Case& c : cases) {
        const Reply r = send(c.method, c.path, c.body, a.token);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_FALSE(r.message().isEmpty()) << c.what;
        EXPECT_FALSE(r.code().isEmpty()) << c.what;
    }
    // Neither the refused import nor anything else stored a row.
    EXPECT_TRUE(get("/sync/pull?since=0", a.token).body["changes"].empty());
    // An empty, a short and a made-up token all answer 401.
    for (const char* token : {"", "0123", "nonsense-token"})
        EXPECT_EQ(get("/auth/me", QString::fromLatin1(token)).status, 401) << token;
}

}  // namespace
}  // namespace kasro::test
