/*
 * Exercises Session through the SessionTest fixture: the typed settings readers with their clamps
 * and defaults, saving settings, restoring an account and token at start-up, rights checks,
 * sign-in, sign-up, sign-out, shop switching and profile refresh. Each test drives Session
 * coroutines with runTask against a fake service whose answers are set per method and path with
 * route. Results are then checked in the settings table, the fake keyring
 * (platform.secureStorage), the recorded requests and SyncService. State carries across steps
 * within a test, so the order of saves and restores inside each test matters.
 */
#include "app_state/session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app_state/session_fixture.h"
#include "support/api_error.h"

namespace kasro::test {
namespace {

// The token the sign-in answers in these tests carry: the keyring, ApiClient's token and the
// logout's Authorization header are all compared with it, and no setting or log line may contain
// it.
const QString kToken = QStringLiteral("tok-new-123");

// Stands in for the question asked before taking over another shop: it records the shop name it
// was asked about in *asked and answers go, so a test can check both whether it was asked and what
// it decided.
QCoro::Task<bool> answerWith(bool go, QStringList* asked, QString shopName) {
    *asked << shopName;
    co_return go;
}

// Each row saves one setting and reads it back through its typed reader. The expected values show
// the rules: expiry_alert_days 3 reads 7 and 500 reads 365, with 60 for text or an empty value;
// reorder_default -5 reads 0, with 10 for text; tax_percent keeps any number, negatives included,
// with 0 for text.
TEST_F(SessionTest, ReadersClampAndDefault) {
    struct Case {
        const char* key;
        const char* value;
        std::function<double()> read;
        double expected;
    };
    const std::vector<Case> cases = {
        {"expiry_alert_days", "3", [&] { return session().expiryAlertDays(); }, 7},
        {"expiry_alert_days", "500", [&] { return session().expiryAlertDays(); }, 365},
        {"expiry_alert_days", "abc", [&] { return session().expiryAlertDays(); }, 60},
        {"expiry_alert_days", "", [&] { return session().expiryAlertDays(); }, 60},
        {"expiry_alert_days", "30", [&] { return session().expiryAlertDays(); }, 30},
        {"reorder_default", "-5", [&] { return session().reorderDefault(); }, 0},
        {"reorder_default", "x", [&] { return session().reorderDefault(); }, 10},
        {"reorder_default", "4", [&] { return session().reorderDefault(); }, 4},
        {"tax_percent", "-2", [&] { return session().taxPercent(); }, -2},
        {"tax_percent", "abc", [&] { return session().taxPercent(); }, 0},
        {"tax_percent", "17.5", [&] { return session().taxPercent(); }, 17.5},
    };
    for (const Case& c : cases) {
        // Saves accumulate across rows, so each row overwrites its key; the tax_percent 17.5 and
        // reorder_default 4 left by the last rows of each key are what shop() reports further
        // down.
        runTask(session().saveSettings(oneSetting(c.key, c.value)));
        EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.key << "=" << c.value;
    }
    // Keys never saved read as their defaults.
    EXPECT_EQ(session().shopName(), "My shop");
    EXPECT_EQ(session().currency(), "Rs");
    // rooms keeps only the object entries of the stored list: the number 5 and the string "x" are
    // dropped, leaving the one room.
    runTask(session().saveSettings(oneSetting("rooms_json", R"([5, {"name":"Hall"}, "x"])")));
    EXPECT_EQ(session().rooms(), Json::parse(R"([{"name":"Hall"}])"));
    // Text that does not parse reads as an empty array rather than throwing.
    runTask(session().saveSettings(oneSetting("rooms_json", "{broken")));
    EXPECT_EQ(session().rooms(), Json::array());
    const Json shop = session().shop();
    // shop() puts name first and carries the typed values (17.5 and the number 4), not the stored
    // text.
    EXPECT_EQ(shop.begin().key(), "name");
    EXPECT_EQ(shop["tax_percent"], Json(17.5));
    EXPECT_EQ(shop["reorder_default"], Json(4));
    EXPECT_EQ(shop["currency"], "Rs");
}

// saveSettings swaps in a new map: a copy taken earlier stays as it was, changed fires once per
// save and the row reaches the database. When the write fails the map in memory keeps its earlier
// value.
TEST_F(SessionTest, SaveSettingsReplacesTheMapAndKeepsItOnFailure) {
    runTask(session().saveSettings(oneSetting("phone", "1")));
    const Session::Settings before = session().settingsMap();
    QSignalSpy changed(&session(), &Session::changed);
    runTask(session().saveSettings(oneSetting("address", "Mall Road")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(before.contains("address"));  // an old copy never sees the new save
    EXPECT_EQ(settingsInDb().value("address"), "Mall Road");

    // Detach the fixture's database before attaching one built on a directory, which cannot be
    // opened, so the next save throws ApiException.
    Repo::useDb(nullptr);
    QTemporaryDir dir;
    AppDb broken(dir.path());  // a folder cannot be opened as a database
    Repo::useDb(&broken);
    EXPECT_THROW(runTask(session().saveSettings(oneSetting("phone", "2"))), ApiException);
    // The phone saved before the failure, 1, is still what the session reads.
    EXPECT_EQ(session().setting("phone"), "1");
    // Put the fixture's database back for the teardown and the later tests.
    Repo::useDb(m_db.get());
}

// Each row stores account_json, optionally puts a token in the keyring and restores. signedIn is
// true only with both a readable record and a token; a JSON list counts as an empty record, while
// cut-off or empty text counts as none. No row sets startupError.
TEST_F(SessionTest, RestoreReadsAccountAndToken) {
    struct Case {
        const char* accountJson;
        bool token;
        bool signedIn;
    };
    const Case cases[] = {
        {"[1,2]", true, true},  // a list is an empty record: signed in as the owner "User"
        {R"({"user":{"role":"cashier","name":"Sana"}})", true, true},
        {R"({"user":{"role":"cashier"}})", false, false},  // a record without a token
        {"{damaged", true, false},
        {"", true, false},  // a token without a record
    };
    for (const Case& c : cases) {
        // storeSettings writes straight to the table, so restore reads exactly this text.
        storeSettings({{"account_json", c.accountJson}});
        // The keyring is emptied per row, so a row without a token really starts with none.
        platform.secureStorage->values.clear();
        if (c.token) platform.secureStorage->values["kasro_token"] = "tok-1";
        runTask(session().restore());
        EXPECT_TRUE(session().loaded());
        EXPECT_FALSE(session().startupError());
        EXPECT_EQ(session().signedIn(), c.signedIn) << c.accountJson;
        // Waiting for the background refresh to end keeps one row's request from overlapping the
        // next row's restore.
        ASSERT_TRUE(detachedEnded());  // the profile refresh started by restore ends (the fake answers 404)
    }
    // With an empty record the readers fall back to role owner, name User and an empty email.
    storeSettings({{"account_json", "[1,2]"}});
    platform.secureStorage->values["kasro_token"] = "tok-1";
    runTask(session().restore());
    EXPECT_EQ(session().role(), "owner");
    EXPECT_EQ(session().userName(), "User");
    EXPECT_EQ(session().userEmail(), "");

    // An unreachable keyring reads as no token.
    platform.secureStorage->reachable = false;
    runTask(session().restore());
    EXPECT_FALSE(session().signedIn());
    EXPECT_FALSE(session().startupError());
}

// keep stores an account whose user and branch parts are parsed from the given text, then sets a
// token so the rights readers see a signed-in session.
TEST_F(SessionTest, AccountReadersAndRights) {
    auto keep = [&](const char* user, const char* branch = "{}") {
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::parse(branch);
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
    };
    // A cashier's listed areas are widened: sales adds sales.add, customers adds customers.add and
    // customers.edit, and sale.price, sale.discount and sale.udhaar follow at the end, nine
    // entries from three. Cost visibility and sales.delete stay denied.
    keep(R"({"role":"cashier","perms":["sales","customers","reports"]})");
    EXPECT_EQ(session().permissions(),
              QStringList({"sales", "sales.add", "customers", "customers.add", "customers.edit", "reports",
                           "sale.price", "sale.discount", "sale.udhaar"}));
    EXPECT_FALSE(session().seeCost());
    EXPECT_FALSE(session().can("sales.delete"));

    keep(R"({"role":"cashier","perms":"sales"})");  // not a list: no grant list at all
    EXPECT_TRUE(session().permissions().isEmpty());

    // A manager passes can() for categories.edit and for medicines while only medicines.edit is
    // listed, but not for sales.
    keep(R"({"role":"manager","perms":["medicines.edit"]})");
    EXPECT_TRUE(session().can("categories.edit"));
    EXPECT_TRUE(session().can("medicines"));
    EXPECT_FALSE(session().can("sales"));
    EXPECT_TRUE(session().isManager());

    // Role matching is case-sensitive: Owner is not owner, and an unknown role gets no rights at
    // all.
    keep(R"({"role":"Owner"})");
    EXPECT_FALSE(session().isOwner());
    EXPECT_FALSE(session().can("sales"));

    // An empty role reads as owner, who can do anything. The branch fields are read by JSON type:
    // is_branch as the number 1 and acting as the text "true" both read false, closed as a real
    // boolean reads true, and main_id as the text "12" still reads as the number 12.
    keep(R"({"role":""})", R"({"is_branch":1,"closed":true,"acting":"true","main_id":"12","main_name":"Main"})");
    EXPECT_TRUE(session().isOwner());
    EXPECT_TRUE(session().can("anything at all"));
    EXPECT_FALSE(session().isBranch());
    EXPECT_TRUE(session().branchClosed());
    EXPECT_FALSE(session().branchActing());
    EXPECT_EQ(session().branchMainId(), 12);
    EXPECT_EQ(session().branchMainName(), "Main");
    EXPECT_TRUE(session().canBranches());
}

// deviceName takes its text from the replaceable osVersionText hook, trims it and collapses inner
// whitespace: "  10.0 \t 19045\n" becomes "Windows 10.0 19045". The hook is put back before the
// last check, which only relies on the prefix.
TEST_F(SessionTest, DeviceNameUsesTheSystemText) {
    const auto saved = Session::osVersionText;
    Session::osVersionText = [] { return QStringLiteral("  10.0 \t 19045\n"); };
    EXPECT_EQ(Session::deviceName(), "Windows 10.0 19045");
    Session::osVersionText = saved;
    EXPECT_TRUE(Session::deviceName().startsWith("Windows "));
}

// The login answer names shop 7, the shop already stored, so the take-over question is never asked
// and both categories and the stored shop_name stay. The request body shows the login trimmed but
// the password sent as typed, with client mobile and the device name.
TEST_F(SessionTest, SignInIntoTheSameShopAsksNothingAndKeepsEverything) {
    addCategories(2);
    runTask(session().saveSettings({{"shop_id", "7"}, {"shop_name", "Old name"}, {"phone2", "042"}}));
    route("POST /api/auth/login", FakeAnswer::json(answer(7)));
    QStringList asked;
    runTask(session().signIn("  asad ", "pw ", [&](QString name) { return answerWith(false, &asked, name); }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(session().signedIn());
    EXPECT_EQ(count("categories"), 2);
    EXPECT_EQ(session().setting("shop_name"), "Old name");
    const Json body = service.lastRequest().json();
    EXPECT_EQ(body["login"], "asad");
    EXPECT_EQ(body["password"], "pw ");
    EXPECT_EQ(body["client"], "mobile");
    EXPECT_TRUE(QString::fromStdString(body["device"].get<std::string>()).startsWith("Windows "));
}

// The answer names shop 8 while 7 is stored; declining makes signIn throw a cancelled ApiException
// after asking once, about the shop name from the answer. The fresh token is then revoked by a
// logout that carries it, and the records, the settings and the keyring stay as they were.
TEST_F(SessionTest, SignInIntoAnotherShopDeclinedChangesNothing) {
    addCategories(2);
    runTask(session().saveSettings({{"shop_id", "7"}, {"shop_name", "Old name"}}));
    const Session::Settings before = settingsInDb();
    route("POST /api/auth/login", FakeAnswer::json(answer(8)));
    route("POST /api/auth/logout", FakeAnswer::json(Json::object()));
    QStringList asked;
    const ApiException e = apiErrorOf([&] {
        runTask(session().signIn("asad", "pw", [&](QString name) { return answerWith(false, &asked, name); }));
    });
    EXPECT_EQ(e.message, "Sign-in cancelled. The records on this device were kept.");
    EXPECT_EQ(e.code, "cancelled");
    EXPECT_EQ(asked, QStringList{"Bilal Store"});
    // The logout may still be on its way when signIn throws, so wait until the fake service has
    // seen both requests before reading the last one.
    ASSERT_TRUE(waitForRequests(2));
    const FakeRequest logout = service.lastRequest();
    EXPECT_EQ(logout.path, "/api/auth/logout");
    EXPECT_EQ(logout.header("Authorization"), "Bearer tok-new-123");
    EXPECT_EQ(count("categories"), 2);
    EXPECT_EQ(settingsInDb(), before);
    EXPECT_FALSE(session().hasToken());
    EXPECT_TRUE(platform.secureStorage->values.isEmpty());
}

// Confirming the take-over empties the synchronised tables, the tombstones and the pending queue,
// sets shop_id to 8, sync_cursor to 0 and device_mode to empty, and clears shop_name and
// owner_name before filling them from the answer. The new token lands in the keyring and sync
// starts.
TEST_F(SessionTest, SignInIntoAnotherShopConfirmedWipesAndTakesItOver) {
    addCategories(2);
    sql("DELETE FROM categories WHERE rowid = 1");  // leaves a tombstone
    runTask(session().saveSettings({{"shop_id", "7"},
                                    {"shop_name", "Old name"},
                                    {"owner_name", "Old owner"},
                                    {"sync_cursor", "55"},
                                    {"device_mode", "online"},
                                    {"phone2", "042"},
                                    {"shop_mode", "offline"}}));
    route("POST /api/auth/login", FakeAnswer::json(answer(8, "", Json::parse(R"({"role":"owner"})"))));
    QStringList asked;
    runTask(session().signIn("asad", "pw", [&](QString name) { return answerWith(true, &asked, name); }));
    EXPECT_EQ(count("categories"), 0);
    EXPECT_EQ(count("sync_tombstones"), 0);
    EXPECT_EQ(SyncService::instance().pending(), 0);
    const Session::Settings s = settingsInDb();
    EXPECT_EQ(s.value("shop_id"), "8");
    EXPECT_EQ(s.value("sync_cursor"), "0");
    EXPECT_EQ(s.value("device_mode"), "");
    EXPECT_EQ(s.value("shop_name"), "Bilal Store");  // emptied, then filled from the answer
    EXPECT_EQ(s.value("owner_name"), "");
    EXPECT_EQ(s.value("phone2"), "042");  // not among the keys a sign-in clears
    EXPECT_EQ(s.value("shop_mode"), "");  // the old shop's mode does not carry over
    EXPECT_EQ(platform.secureStorage->values.value("kasro_token"), kToken);
    EXPECT_TRUE(session().signedIn());
    EXPECT_TRUE(SyncService::instance().running());  // nothing said: online
}

// With Session::sync emptied, sign-in, saveShop, restore and signOut still work and SyncService
// never starts, even though the answer says online.
TEST_F(SessionTest, WithoutSynchronisationTheSessionSignsInAndOut) {
    // As a bench runs it: no sync layer installed.
    Session::sync = {};
    runTask(session().saveSettings({{"shop_id", "7"}}));
    route("POST /api/auth/login", FakeAnswer::json(answer(8, "online")));
    route("POST /api/auth/logout", FakeAnswer::json(Json::object()));
    // The lambda agrees to taking over shop 8 in place of the stored 7.
    runTask(session().signIn("asad", "pw", [](QString) -> QCoro::Task<bool> { co_return true; }));
    EXPECT_TRUE(session().signedIn());
    EXPECT_EQ(session().shopId(), "8");
    EXPECT_FALSE(SyncService::instance().running());
    runTask(session().saveShop(oneSetting("shop_name", "New name")));
    runTask(session().restore());
    EXPECT_TRUE(session().signedIn());
    runTask(session().signOut());
    EXPECT_FALSE(session().signedIn());
}

// Three failing sign-ins: an answer built with an empty last field gives the generic message with
// code error, a super-user account is refused with status 403, and a 401 reply's own message
// reaches the caller unchanged.
TEST_F(SessionTest, SignInFailures) {
    route("POST /api/auth/login", FakeAnswer::json(answer(1, "", Json::object(), "")));
    ApiException e = apiErrorOf([&] { runTask(session().signIn("a", "b")); });
    EXPECT_EQ(e.message, "Sign-in failed. Please try again.");
    EXPECT_EQ(e.code, "error");

    route("POST /api/auth/login", FakeAnswer::json(answer(1, "", Json::parse(R"({"is_super":true})"))));
    e = apiErrorOf([&] { runTask(session().signIn("a", "b")); });
    EXPECT_EQ(e.message, "Use a shop account in the app.");
    EXPECT_EQ(e.status, 403);

    route("POST /api/auth/login", FakeAnswer::json(Json::parse(R"({"message":"Wrong password"})"), 401));
    e = apiErrorOf([&] { runTask(session().signIn("a", "b")); });
    EXPECT_EQ(e.message, "Wrong password");
}

// The loop runs once with the keyring unreachable and once readable but refusing writes; the
// readable run also seeds an old token to check that it is removed.
TEST_F(SessionTest, WithoutAKeyringTheSignInHoldsForThisRunOnly) {
    // No keyring at all, and one that reads but refuses the write, go the same way: the sign-in
    // holds in memory, the next start asks again and the shop's data on the device stays.
    for (const bool readable : {false, true}) {
        // Tags each failure with the run it came from.
        SCOPED_TRACE(readable);
        platform.secureStorage->values.clear();
        if (readable) platform.secureStorage->values["kasro_token"] = "old-token";
        platform.secureStorage->reachable = readable;
        platform.secureStorage->writable = false;
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; the
        // lines go into a static list cleared on each run.
        static QStringList logged;
        logged.clear();
        const auto previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        route("POST /api/auth/login", FakeAnswer::json(answer(1, "offline")));
        runTask(session().signIn("a", "b"));
        EXPECT_TRUE(session().signedIn());
        // tokenInMemoryOnly reports that the token lives only in ApiClient for this run.
        EXPECT_TRUE(session().tokenInMemoryOnly());
        EXPECT_EQ(ApiClient::instance().token, kToken);
        EXPECT_EQ(session().shopId(), "1");
        runTask(session().saveShop(oneSetting("phone", "0300")));
        EXPECT_TRUE(detachedEnded());
        qInstallMessageHandler(previous);
        // When the keyring write fails the token must not end up in any stored setting or in any
        // logged line.
        for (const QString& value : settingsInDb()) EXPECT_FALSE(value.contains(kToken)) << value.toStdString();
        for (const QString& line : logged) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        // An older token is not left to sign the next start in.
        EXPECT_FALSE(platform.secureStorage->values.contains("kasro_token"));

        // Clearing the session and ApiClient's token stands in for a restart; restore then finds
        // no token, so the user is signed out while shop 1 and the phone saved meanwhile remain.
        session()._reset();
        ApiClient::instance().token.reset();
        runTask(session().restore());
        EXPECT_FALSE(session().signedIn());
        EXPECT_FALSE(session().tokenInMemoryOnly());
        EXPECT_EQ(session().shopId(), "1");
        EXPECT_EQ(session().setting("phone"), "0300");
        ASSERT_TRUE(detachedEnded());
    }

    // A keyring that keeps the token clears the notice.
    platform.secureStorage->reachable = true;
    platform.secureStorage->writable = true;
    route("POST /api/auth/login", FakeAnswer::json(answer(1, "offline")));
    runTask(session().signIn("a", "b"));
    EXPECT_FALSE(session().tokenInMemoryOnly());
    EXPECT_EQ(platform.secureStorage->values.value("kasro_token"), kToken);
}

// Signs in, saves the shop and lets a profile read be answered 401, collecting every log line
// meanwhile, then checks that neither the settings table nor the log holds the token.
TEST_F(SessionTest, TheTokenReachesNoSettingAndNoLog) {
    static QStringList logged;
    logged.clear();
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    route("POST /api/auth/login", FakeAnswer::json(answer(3)));
    runTask(session().signIn("a", "b"));
    runTask(session().saveShop(oneSetting("phone", "1")));
    route("GET /api/auth/me", FakeAnswer::json(Json::object(), 401));
    runTask(session().refreshProfile());
    EXPECT_TRUE(detachedEnded());
    qInstallMessageHandler(previous);
    for (const QString& value : settingsInDb()) EXPECT_FALSE(value.contains(kToken)) << value.toStdString();
    for (const QString& line : logged) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
}

// Text fields are trimmed before sending (" Shop " goes as "Shop"), the last argument, only
// spaces, leaves email_code out of the body, and app_build is sent as 14. The offline mode chosen
// at sign-up becomes the known mode, so sync stays stopped.
TEST_F(SessionTest, SignUpSendsItsBodyAndKeepsTheRegisteredMode) {
    route("POST /api/auth/signup", FakeAnswer::json(answer(4)));
    QSignalSpy modeChanged(&session(), &Session::modeChanged);
    runTask(session().signUp(" Shop ", " Asad ", " 0300 ", " a@b.pk ", "pw", "offline", "  "));
    const Json body = service.requests().front().json();
    EXPECT_FALSE(body.contains("email_code"));
    EXPECT_EQ(body["shop_name"], "Shop");
    EXPECT_EQ(body["mode"], "offline");
    EXPECT_EQ(body["app_build"], 14);
    EXPECT_EQ(session().mode(), "offline");
    EXPECT_TRUE(session().modeKnown());
    EXPECT_GE(modeChanged.count(), 1);
    EXPECT_FALSE(SyncService::instance().running());
}

// Before any answer the mode reads online but is not known; a login answer saying offline sets it,
// marks it known, keeps sync stopped and emits modeChanged exactly once.
TEST_F(SessionTest, DataModeFollowsTheServiceAnswers) {
    EXPECT_EQ(session().mode(), "online");
    EXPECT_FALSE(session().modeKnown());

    QSignalSpy modeChanged(&session(), &Session::modeChanged);
    route("POST /api/auth/login", FakeAnswer::json(answer(5, "offline")));
    runTask(session().signIn("a", "b"));
    EXPECT_EQ(session().mode(), "offline");
    EXPECT_TRUE(session().modeKnown());
    EXPECT_FALSE(SyncService::instance().running());
    EXPECT_EQ(modeChanged.count(), 1);

    // A value the service does not use keeps the stored one; it survives a restore.
    Json odd = answer(5, "hybrid");
    runTask(session()._keepAccount(odd));
    EXPECT_EQ(session().mode(), "offline");
    EXPECT_EQ(modeChanged.count(), 1);
    // _reset clears only the memory; restore reads offline back from the settings, so sync is not
    // started.
    session()._reset();
    runTask(session().restore());
    EXPECT_EQ(session().mode(), "offline");
    EXPECT_TRUE(session().signedIn());
    EXPECT_FALSE(SyncService::instance().running());  // the mode was known before sync's start-up

    // Branches are refused before sync is touched.
    runTask(SyncService::instance().start());
    // Sync is started here so the check after the refusal shows that switchShop left it running.
    const ApiException e = apiErrorOf([&] { runTask(session().switchShop(9)); });
    EXPECT_EQ(e.message, "Branches need an Online plan.");
    EXPECT_TRUE(SyncService::instance().running());
    for (const FakeRequest& r : service.requests())  // sync's own pass may be on its way; no switch went out
        EXPECT_EQ(r.path.find("/branches"), std::string::npos) << r.path;

    // After a shop move only the new answer counts.
    runTask(session()._moveToShop(answer(6)));
    // answer(6) names no mode, so the stored offline does not carry over and the mode is back to
    // online, not known.
    EXPECT_EQ(session().shopId(), "6");
    EXPECT_EQ(session().mode(), "online");
    EXPECT_FALSE(session().modeKnown());
}

// Online, the answer's biz_kind and logo replace the local ones, owner_name and tables_on are not
// filled, and an empty reorder_default is stored as 10. Offline, missing keys are filled from the
// answer (owner_name, currency Rs, expiry_alert_days 60, tables_on 1 from the text "true", rooms)
// while the local biz_kind and shop_name stay.
TEST_F(SessionTest, KeepAccountFillsTheProfileByTheModeRules) {
    runTask(session().saveSettings({{"shop_name", "Mine"}, {"biz_kind", "salon"}, {"logo", "data:old"}}));
    Json a = answer(1, "online");
    a["shop"]["owner_name"] = "Theirs";
    a["shop"]["biz_kind"] = "bakery";
    a["shop"]["logo"] = "data:new";
    a["shop"]["reorder_default"] = "";
    a["shop"]["tables_on"] = "true";
    runTask(session()._keepAccount(a));
    EXPECT_EQ(session().setting("owner_name"), "");  // online with a name: no fill
    EXPECT_EQ(session().setting("tables_on"), "");
    EXPECT_EQ(session().setting("biz_kind"), "bakery");
    EXPECT_EQ(session().setting("logo"), "data:new");
    EXPECT_EQ(session().setting("reorder_default"), "10");

    a["shop"]["mode"] = "offline";
    a["shop"]["rooms"] = Json::parse(R"([{"name":"Hall"}])");
    a["shop"]["biz_kind"] = "meat";
    runTask(session()._keepAccount(a));
    EXPECT_EQ(session().setting("owner_name"), "Theirs");
    EXPECT_EQ(session().setting("currency"), "Rs");
    EXPECT_EQ(session().setting("expiry_alert_days"), "60");
    EXPECT_EQ(session().setting("tables_on"), "1");
    EXPECT_EQ(session().setting("biz_kind"), "bakery");  // offline: a local kind stays
    EXPECT_EQ(session().setting("shop_name"), "Mine");
    EXPECT_EQ(session().rooms().size(), 1u);
}

// Starts each test signed into shop 1 online with every profile key set to "old", so a later
// refresh shows which keys it replaced.
class SignedInOnline : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        runTask(session().saveSettings({{"shop_id", "1"}, {"shop_mode", "online"}}));
        route("POST /api/auth/login", FakeAnswer::json(answer(1, "online")));
        runTask(session().signIn("a", "b"));
        for (const char* key :
             {"shop_name", "owner_name", "phone", "phone2", "address", "receipt_note", "tax_percent", "currency",
              "expiry_alert_days", "reorder_default", "biz_kind", "tables_on", "rooms_json", "logo", "logo_tag"})
            runTask(session().saveSettings(oneSetting(key, "old")));
        // As at the next start: the 401 hook installed, the profile refresh it starts finished.
        runTask(session().restore());
        // restore starts a detached profile refresh; waiting until refreshing() drops and then
        // clearing the log lets each test count only its own requests.
        ASSERT_TRUE(waitUntil([&] { return !session().refreshing(); }));
        service.clearRequests();
    }
};

// The profile read names shop 2. While a category is unsent the refresh only re-enters branch 1,
// keeping the records, the shop and its settings; once nothing is dirty the next refresh moves to
// shop 2, wipes the records and replaces every "old" profile key, with currency back at Rs.
TEST_F(SignedInOnline, RefreshMovingToAnotherShopWaitsForUnsentChanges) {
    addCategories(2);
    Json other = answer(2, "online");
    other["shop"]["name"] = "Branch two";
    route("GET /api/auth/me", FakeAnswer::json(other));
    runTask(session().refreshProfile());
    // Request 0 is the profile read, request 1 the re-entry into the current shop.
    EXPECT_EQ(service.requests().at(1).path, "/api/branches/1/enter");
    EXPECT_EQ(count("categories"), 2);
    EXPECT_EQ(session().shopId(), "1");
    EXPECT_EQ(session().setting("shop_name"), "old");
    EXPECT_TRUE(SyncService::instance().running());
    EXPECT_FALSE(session().refreshing());

    sql("UPDATE categories SET dirty = 0");
    runTask(session().refreshProfile());
    EXPECT_EQ(count("categories"), 0);
    EXPECT_EQ(session().shopId(), "2");
    EXPECT_EQ(session().setting("shop_name"), "Branch two");
    EXPECT_EQ(session().setting("phone"), "0300");
    for (const char* key : {"phone2", "address", "receipt_note", "tax_percent", "expiry_alert_days", "reorder_default",
                            "biz_kind", "tables_on", "rooms_json", "logo", "logo_tag"})
        EXPECT_NE(session().setting(key), "old") << key;
    EXPECT_EQ(session().setting("currency"), "Rs");
}

// When the profile read names shop 2 but entering branch 1 again succeeds, the records stay and
// the re-entry answer's biz_kind is taken.
TEST_F(SignedInOnline, RefreshEnteringItsOwnShopAgainKeepsTheRecords) {
    addCategories(1);
    route("GET /api/auth/me", FakeAnswer::json(answer(2, "online")));
    Json back = answer(1, "online");
    back["shop"]["biz_kind"] = "toys";
    route("POST /api/branches/1/enter", FakeAnswer::json(back));
    runTask(session().refreshProfile());
    EXPECT_EQ(count("categories"), 1);
    EXPECT_EQ(session().shopId(), "1");
    EXPECT_EQ(session().setting("biz_kind"), "toys");
}

// A second refreshProfile while the first waits on its held answer returns without sending
// anything; after the release only one request has gone out.
TEST_F(SignedInOnline, OneRefreshAtATime) {
    auto held = std::make_shared<AnswerHold>();
    route("GET /api/auth/me", FakeAnswer::json(answer(1, "online")).heldBy(held));
    auto first = session().refreshProfile();
    ASSERT_TRUE(waitForRequests(1));
    runTask(session().refreshProfile());
    held->release();
    runTask(std::move(first));
    EXPECT_EQ(service.requestCount(), 1u);
}

// A 401 on the profile read signs out in the background: the token leaves memory and the keyring,
// account_json is emptied and sync stops, but shop_id stays 1.
TEST_F(SignedInOnline, AnAnswer401SignsOutAndKeepsTheShop) {
    route("GET /api/auth/me", FakeAnswer::json(Json::parse(R"({"message":"Expired"})"), 401));
    QSignalSpy changed(&session(), &Session::changed);
    runTask(session().refreshProfile());
    ASSERT_TRUE(waitUntil([&] { return !session().signedIn(); }));
    ASSERT_TRUE(detachedEnded());
    EXPECT_FALSE(session().signedIn());
    EXPECT_FALSE(session().hasToken());
    EXPECT_FALSE(platform.secureStorage->values.contains("kasro_token"));
    EXPECT_EQ(settingsInDb().value("shop_id"), "1");
    EXPECT_EQ(settingsInDb().value("account_json"), "");
    EXPECT_FALSE(SyncService::instance().running());
}

// switchShop refuses while a category is unsent, sends nothing and leaves sync running; a 409
// passes its message on; once nothing is dirty, switching to 2 wipes the categories and sync keeps
// running.
TEST_F(SignedInOnline, SwitchShop) {
    addCategories(1);
    route("POST /api/branches/2/enter", FakeAnswer::json(answer(2, "online")));
    ApiException e = apiErrorOf([&] { runTask(session().switchShop(2)); });
    EXPECT_TRUE(e.message.startsWith("Some changes on this device are not sent yet."));
    EXPECT_TRUE(SyncService::instance().running());
    EXPECT_EQ(service.requestCount(), 0u);

    sql("UPDATE categories SET dirty = 0");
    route("POST /api/branches/3/enter", FakeAnswer::json(Json::parse(R"({"message":"Closed"})"), 409));
    e = apiErrorOf([&] { runTask(session().switchShop(3)); });
    EXPECT_EQ(e.message, "Closed");
    EXPECT_TRUE(SyncService::instance().running());

    runTask(session().switchShop(2));
    EXPECT_EQ(session().shopId(), "2");
    EXPECT_EQ(count("categories"), 0);
    EXPECT_TRUE(SyncService::instance().running());
}

TEST_F(SignedInOnline, SwitchShopKeepsBooksThatAreNotUploadedYet) {
    // Nothing of the synchronised tables waits, but an account of the books was never uploaded: the
    // move would wipe it.
    sql("INSERT INTO acc_accounts(code, name, account_type) VALUES ('5001', 'Rent', 'expense')");
    route("POST /api/branches/2/enter", FakeAnswer::json(answer(2, "online")));
    const ApiException e = apiErrorOf([&] { runTask(session().switchShop(2)); });
    EXPECT_EQ(e.message,
              "Some changes on this device are not sent yet. Connect to the internet, let them send, then switch.");
    EXPECT_TRUE(SyncService::instance().running());
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_EQ(session().shopId(), "1");
    EXPECT_EQ(count("acc_accounts"), 1);

    // Once the account is marked uploaded the switch goes ahead, and the move empties acc_accounts
    // too.
    sql("UPDATE acc_accounts SET uploaded = 1");
    runTask(session().switchShop(2));
    EXPECT_EQ(session().shopId(), "2");
    EXPECT_EQ(count("acc_accounts"), 0);
}

// signOut revokes the token with a logout carrying it and clears account_json and the keyring
// token, while shop_id, shop_name and shop_mode remain.
TEST_F(SignedInOnline, SignOutKeepsTheShopAndRevokes) {
    route("POST /api/auth/logout", FakeAnswer::json(Json::object()));
    runTask(session().signOut());
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(service.lastRequest().header("Authorization"), "Bearer tok-new-123");
    EXPECT_FALSE(session().signedIn());
    const Session::Settings s = settingsInDb();
    EXPECT_EQ(s.value("shop_id"), "1");
    EXPECT_EQ(s.value("shop_name"), "old");
    EXPECT_EQ(s.value("account_json"), "");
    EXPECT_EQ(s.value("shop_mode"), "online");
    EXPECT_FALSE(platform.secureStorage->values.contains("kasro_token"));
}

// restore on a database that cannot open still ends loaded, with a startupError and no account.
// After the good database is attached, retryStartup first emits changed with loaded false, then
// loads without an error.
TEST_F(SessionTest, RestoreOnAnUnopenableDatabaseReportsTheStartupError) {
    QTemporaryDir dir;
    AppDb broken(dir.path());
    Repo::useDb(&broken);
    platform.secureStorage->values["kasro_token"] = "tok-1";
    runTask(session().restore());
    EXPECT_TRUE(session().loaded());
    ASSERT_TRUE(session().startupError());
    EXPECT_TRUE(session().startupError()->startsWith("The app could not open its data on this device. "));
    EXPECT_FALSE(session().account());

    QList<bool> loadedAtChange;
    // Records loaded at each changed emission to show the order of states retryStartup goes
    // through.
    QObject::connect(&session(), &Session::changed, [&] { loadedAtChange << session().loaded(); });
    Repo::useDb(m_db.get());
    runTask(session().retryStartup());
    EXPECT_EQ(loadedAtChange.first(), false);  // the splash shows again first
    EXPECT_TRUE(session().loaded());
    EXPECT_FALSE(session().startupError());
    // Disconnects the lambda, which captures a local list by reference.
    QObject::disconnect(&session(), &Session::changed, nullptr, nullptr);
}

}  // namespace
}  // namespace kasro::test
