// The Team page with its person sheet, and the Roles & permissions page, over a fake service;
// pictures in build/gallery/team-*.png and roles-*.png.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "app_state/session_fixture.h"
#include "app_state/stock_alerts.h"
#include "app_state/updates.h"
#include "core/perms.h"
#include "core/records.h"
#include "screens/common/account_kit.h"
#include "screens/settings/roles_screen.h"
#include "screens/settings/staff_screen.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/home_shell.h"
#include "support/coro.h"
#include "support/gallery.h"
#include "support/manual_timers.h"
#include "support/translation.h"
#include "widgets/feedback.h"
#include "widgets/floating_button.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_views.h"
#include "widgets/page_frame.h"
#include "widgets/page_stack.h"
#include "widgets/pull_refresh.h"
#include "widgets/seg_buttons.h"

namespace kasro::test {
namespace {

// A window as the application has it: a frame (toasts, sheets) over a page stack.
struct PageWindow {
    // Toasts stay until the test moves the clock: a busy machine must not let "Saved." go before it
    // is read.
    ManualTimers timers;
    // Builds the window with no margins so the frame fills it, then shows it and pumps events so
    // the layout has a size before any page is pushed and measured.
    explicit PageWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        // The stack's root is a blank widget, so a pushed page makes the depth 2 and popping it
        // brings the depth back to 1, as the leave tests expect.
        stack = new PageStack(new QWidget);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(10);
    }
    // Deleting the window takes the frame and its children with it through Qt's parent ownership,
    // so each test's window and pages go when the struct leaves scope.
    ~PageWindow() { delete window; }
    // Pushes the page and pumps so it is laid out and has started its first load before the test
    // looks at it.
    void open(QWidget* page) {
        stack->push(page);
        pump(10);
    }
    // Returns an empty string when no toast is shown, so comparing with an expected message fails
    // plainly instead of dereferencing null.
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    // The sheet or confirmation on screen, if any.
    AppSheet* openSheet() const {
        // Walks every sheet under the window and returns the first one not finished, so a sheet
        // that was dismissed but is still a child does not count as open.
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
};

// Clicks the middle of the widget; the ASSERT_TRUE returns early on null, so a missing button
// fails the test instead of crashing it.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    // Pumps after the click so slots run and any sheet or request the click started is on its way
    // before the caller checks.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Ticks a check box where its box is (its row may be wider than its label).
void tick(QCheckBox* box) {
    ASSERT_TRUE(box);
    // Clicks eight pixels in from the left edge at half the height, where the indicator sits; the
    // middle of a wide row could miss it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    pump(5);
}

// Handles events until the condition holds: a wait that never ends is stopped by the per-test time-out.
bool until(const std::function<bool()>& done) {
    // After the wait, settle lets follow-up work finish, and done() is checked once more so the
    // caller asserts on the state as it stands now.
    waitUntil(done);
    settle();
    return done();
}

// A well-formed team member: active by default, not the signed-in user, never seen (empty
// last_seen_at) and with zero devices, so a tile built from it reads "Not signed in yet".
Json person(qint64 id, const char* name, const char* role, bool active = true, const char* email = "x@shop.pk") {
    return Json{{"id", id},         {"name", name}, {"email", email},     {"role", role},
                {"active", active}, {"me", false},  {"last_seen_at", ""}, {"devices", 0}};
}

class StaffRolesTest : public SessionTest {
protected:
    // Puts the language back to English so a test that switched it (the gallery renders Urdu
    // looks) cannot break the English text checks of later tests.
    void TearDown() override {
        setLang(QStringLiteral("en"));
        SessionTest::TearDown();
    }
    static void setLang(const QString& code) { runTask(Lang::instance().set(code)); }
    // Saves the shop id and online or offline mode, then stores the account with the given user
    // JSON and a shop name and sets a non-empty token; the default id "7" is the one the kept
    // roles copy must carry.
    void signIn(const char* user, bool online = true, const QString& shopId = QStringLiteral("7")) {
        Session::Settings s;
        s.insert(QStringLiteral("shop_id"), shopId);
        s.insert(QStringLiteral("shop_mode"), online ? QStringLiteral("online") : QStringLiteral("offline"));
        runTask(session().saveSettings(s));
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::object();
        a["shop"] = Json{{"name", "Bilal Store"}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        pump(5);
    }
    // Picks out the recorded requests with this method and exact path, in the order they were
    // made, so tests can count loads or read the first body sent.
    std::vector<FakeRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    // Waits until the view reports it is no longer loading; it says nothing about whether that
    // ended in content or an error.
    static bool loaded(AsyncViewBase* view) {
        return until([view] { return !view->loading(); });
    }

    // Raw JSON user objects passed to signIn; only the role differs in meaning: the owner can edit
    // roles, the manager sees them read-only.
    static constexpr const char* kOwner = R"({"role":"owner","name":"Asad","email":"asad@shop.pk"})";
    static constexpr const char* kManager = R"({"role":"manager","name":"Bilal","email":"bilal@shop.pk"})";
};

// ---- Team

TEST_F(StaffRolesTest, AnEmptyTeamShowsTheCountZeroAndNoTile) {
    // The count is read from the notice text and must say 0 when the users array is empty.
    signIn(kOwner);
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array()}}));
    PageWindow w({1280, 800});
    auto* page = new StaffScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    EXPECT_TRUE(page->notice()->textLabel()->shownText().startsWith("0 active."));
    EXPECT_TRUE(page->tiles().isEmpty());
    // The static count is fed one real person, a bare number, an object whose active is the string
    // "1", and an object with only a name; only two of these four may be counted, so malformed
    // entries neither break nor inflate the count.
    EXPECT_EQ(StaffScreen::_activeCount(Json{
                  {"users", Json::array({person(1, "A", "cashier"), 5, Json{{"active", "1"}}, Json{{"name", "B"}}})}}),
              2);
}

// Five entries come back but the last is a plain string, so four tiles are expected; three are
// active, since the fourth person is built inactive.
TEST_F(StaffRolesTest, TilesShowEachPersonAndOnlyStaffOpenTheSheet) {
    signIn(kOwner);
    Json me = person(2, "Bilal", "manager");
    me["me"] = true;
    me["last_seen_at"] = "2026-12-14 10:00:00";
    me["devices"] = 2;
    // An empty name, empty email and a last_seen_at that is not a date check the fallbacks: "?"
    // for the letter, "No email", and "Not signed in yet" instead of a broken date.
    Json unreadable = person(4, "", "helper", false, "");
    unreadable["last_seen_at"] = "yesterday-ish";
    route("GET /api/team",
          FakeAnswer::json(Json{{"users", Json::array({person(1, "asad", "owner"), me, person(3, "Sana", "cashier"),
                                                       unreadable, "not a person"})}}));
    PageWindow w({1280, 800});
    auto* page = new StaffScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    const QList<_StaffTile*> tiles = page->tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_TRUE(page->notice()->textLabel()->shownText().startsWith("3 active."));

    EXPECT_FALSE(tiles[0]->opens());
    // The owner's name is lower-case "asad", yet the letter is "A": the tile upper-cases the first
    // letter.
    EXPECT_EQ(tiles[0]->letter(), "A");
    EXPECT_EQ(tiles[0]->rolePill()->shownText(), "Owner");
    // Each role gets its own tone: owner ok, manager info, cashier neutral.
    EXPECT_EQ(tiles[0]->rolePill()->tone(), Tone::ok);
    EXPECT_EQ(tiles[1]->nameText()->shownText(), "Bilal (you)");
    EXPECT_EQ(tiles[1]->rolePill()->tone(), Tone::info);
    EXPECT_TRUE(tiles[1]->seenText()->shownText().startsWith("Last seen "));
    // The signed-in person with devices 2 gets " · 2 device(s)" after the last-seen text.
    EXPECT_TRUE(tiles[1]->seenText()->shownText().endsWith(" · 2 device(s)"));
    EXPECT_EQ(tiles[2]->rolePill()->tone(), Tone::neutral);
    EXPECT_EQ(tiles[2]->seenText()->shownText(), "Not signed in yet");
    EXPECT_EQ(tiles[3]->letter(), "?");
    EXPECT_EQ(tiles[3]->emailText()->shownText(), "No email");
    EXPECT_EQ(tiles[3]->seenText()->shownText(), "Not signed in yet");
    EXPECT_EQ(tiles[3]->rolePill()->shownText(), "Helper");
    EXPECT_TRUE(tiles[3]->offPill()->isVisible());
    EXPECT_FALSE(tiles[2]->offPill()->isVisible());

    // The owner's tile does not open.
    click(tiles[0]->card());
    // No sheet after clicking the owner's tile: owners cannot be edited here.
    EXPECT_EQ(w.openSheet(), nullptr);
    // "me" as a manager opens on Manager; any other role opens on Cashier.
    const std::vector<std::pair<int, QString>> opens = {{1, "manager"}, {2, "cashier"}, {3, "cashier"}};
    for (const auto& [index, role] : opens) {
        click(page->tiles()[index]->card());
        AppSheet* sheet = w.openSheet();
        ASSERT_TRUE(sheet) << index;
        auto* body = sheet->findChild<_StaffSheet*>();
        ASSERT_TRUE(body);
        EXPECT_EQ(body->role(), role) << index;
        EXPECT_EQ(body->titleText()->shownText(), "Edit person");
        // The password field starts empty when editing, since the existing password is never
        // shown.
        EXPECT_TRUE(body->passwordField()->text().isEmpty());
        // Dismissed without saving: no reload.
        const size_t gets = requestsTo("GET", "/api/team").size();
        sheet->dismiss();
        pump(10);
        EXPECT_EQ(requestsTo("GET", "/api/team").size(), gets);
    }
}

// The first case trims a padded name and sends no password because none was typed; the second
// types six spaces and expects exactly those six spaces in the body, so the password is neither
// trimmed nor dropped.
TEST_F(StaffRolesTest, EditingSendsThePasswordOnlyWhenTypedAndAsTyped) {
    signIn(kOwner);
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array({person(5, "Sana Khan", "cashier")})}}));
    route("PUT /api/team/5", FakeAnswer::json(Json{{"ok", true}}));
    PageWindow w({1280, 800});
    auto* page = new StaffScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));

    struct Case {
        QString name;
        QString password;
        std::optional<std::string> sent;
    };
    // Six spaces are used because six is the least length the add form accepts, so the value is
    // long enough and still blank.
    const std::vector<Case> cases = {{"  Sana Khan  ", "", std::nullopt}, {"Sana Khan", "      ", "      "}};
    for (const Case& c : cases) {
        // Clears recorded requests each round so the PUT and the reload seen are the ones from
        // this round.
        service.clearRequests();
        click(page->tiles()[0]->card());
        auto* body = w.openSheet()->findChild<_StaffSheet*>();
        ASSERT_TRUE(body);
        // The edit note is checked as visible, so editing differs from adding on screen.
        EXPECT_TRUE(body->editNote()->isVisible());
        body->nameField()->setText(c.name);
        body->passwordField()->setText(c.password);
        // Every case switches the role to manager, so the body must carry the new role along with
        // the trimmed name.
        click(body->roleCard("manager"));
        click(body->saveButton());
        ASSERT_TRUE(until([&] { return !requestsTo("PUT", "/api/team/5").empty(); }));
        const Json sent = requestsTo("PUT", "/api/team/5").front().json();
        EXPECT_EQ(sent["name"], "Sana Khan");
        EXPECT_EQ(sent["role"], "manager");
        EXPECT_EQ(sent["active"], true);
        // The key is present only when a password was typed; an empty field leaves it out of the
        // body entirely.
        EXPECT_EQ(sent.contains("password"), c.sent.has_value());
        if (c.sent) {
            EXPECT_EQ(sent["password"], *c.sent);
        }
        // Saved: toast, the sheet closes, the list reloads quietly.
        ASSERT_TRUE(until([&] { return !requestsTo("GET", "/api/team").empty(); }));
        EXPECT_EQ(w.toast(), "Saved.");
        EXPECT_EQ(w.openSheet(), nullptr);
    }
}

// The 409 answer carries a message and code; the sheet must show that message inside itself and
// stay open with what was typed.
TEST_F(StaffRolesTest, AddingChecksThePasswordLengthAndShowsARefusalInTheSheet) {
    signIn(kOwner);
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array()}}));
    route("POST /api/team",
          FakeAnswer::json(Json{{"message", "This email already has an account."}, {"code", "EMAIL_TAKEN"}}, 409));
    PageWindow w({1280, 800});
    auto* page = new StaffScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    // At 1280 wide the page shows its Add button and hides the floating one; the narrow test below
    // checks the reverse.
    ASSERT_TRUE(page->addButton()->isVisible());
    EXPECT_FALSE(page->floatingAdd()->isVisible());
    click(page->addButton());
    auto* body = w.openSheet()->findChild<_StaffSheet*>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->titleText()->shownText(), "Add a person");
    // A new person starts as cashier, active, and has no Remove button.
    EXPECT_EQ(body->role(), "cashier");
    EXPECT_TRUE(body->activeSwitch()->isChecked());
    EXPECT_EQ(body->removeButton(), nullptr);
    body->nameField()->setText("Sana Khan");
    body->emailField()->setText("sana@shop.pk");

    // Lengths 0 and 5 are under the least of 6, and 101 is over the most of 100, so each save is
    // stopped with a field error and no POST.
    const std::vector<std::pair<QString, std::optional<QString>>> lengths = {
        {"", "At least 6 characters"},
        {"12345", "At least 6 characters"},
        {QString(101, 'x'), "At most 100 characters"}};
    for (const auto& [typed, message] : lengths) {
        body->passwordField()->setText(typed);
        click(body->saveButton());
        EXPECT_EQ(body->passwordField()->error(), message) << typed.size();
    }
    // None of the three refused saves reached the service.
    EXPECT_TRUE(requestsTo("POST", "/api/team").empty());

    // A password of exactly 100 characters passes the length check and is sent.
    body->passwordField()->setText(QString(100, 'x'));
    click(body->saveButton());
    // Waits until the sheet is no longer busy and has a message, which happens once the 409 answer
    // has been handled.
    ASSERT_TRUE(until([&] { return !body->busy() && !body->message()->text().isEmpty(); }));
    EXPECT_EQ(body->message()->text(), "This email already has an account.");
    EXPECT_TRUE(body->message()->isVisible());
    // The same sheet body is still the open one, so the refusal did not close and reopen it.
    EXPECT_EQ(w.openSheet()->findChild<_StaffSheet*>(), body);
    EXPECT_EQ(body->nameField()->text(), "Sana Khan");
    EXPECT_EQ(body->passwordField()->text(), QString(100, 'x'));
    // The POST body carries all 100 characters unchanged.
    EXPECT_EQ(requestsTo("POST", "/api/team").front().json()["password"], std::string(100, 'x'));
}

TEST_F(StaffRolesTest, RemovingAsksThenDeletesAndReloads) {
    signIn(kOwner);
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array({person(9, "Sana Khan", "cashier")})}}));
    route("DELETE /api/team/9", FakeAnswer::json(Json{{"ok", true}}));
    // At 600 wide the layout swaps the Add button for the floating button.
    PageWindow w({600, 900});
    auto* page = new StaffScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    EXPECT_FALSE(page->addButton()->isVisible());
    EXPECT_TRUE(page->floatingAdd()->isVisible());
    click(page->tiles()[0]->card());
    auto* body = w.openSheet()->findChild<_StaffSheet*>();
    ASSERT_TRUE(body);
    click(body->removeButton());
    AppSheet* confirm = nullptr;
    // The confirmation is found as an unfinished sheet holding a confirmOk button, as opposed to
    // the person sheet, which is also still around.
    ASSERT_TRUE(until([&] {
        for (AppSheet* s : w.window->findChildren<AppSheet*>())
            if (!s->isFinished() && s->findChild<KitButton*>(QStringLiteral("confirmOk"))) confirm = s;
        return confirm != nullptr;
    }));
    // The title names the person being removed.
    EXPECT_EQ(confirm->findChild<KitText*>(QStringLiteral("confirmTitle"))->shownText(), "Remove Sana Khan?");
    click(confirm->findChild<KitButton*>(QStringLiteral("confirmOk")));
    ASSERT_TRUE(until([&] { return w.toast() == "Removed."; }));
    EXPECT_EQ(requestsTo("DELETE", "/api/team/9").size(), 1u);
    // At least two team loads: the first load and the reload after deleting.
    ASSERT_TRUE(until([&] { return requestsTo("GET", "/api/team").size() >= 2; }));
}

TEST_F(StaffRolesTest, AnOfflineShopSeesTheOnlineOnlyNoticeOnEveryLayout) {
    // Passing false signs in with shop_mode offline, which these pages meet with their online-only
    // notice.
    signIn(kOwner, false);
    // Both a wide and a narrow window are checked, since Add and floating Add are hidden by
    // separate layout rules.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        PageWindow w(size);
        auto* team = new StaffScreen;
        w.open(team);
        EXPECT_TRUE(team->onlineOnly()->isVisible());
        EXPECT_EQ(team->onlineOnly()->state()->titleLabel()->shownText(), "Team needs an Online plan");
        EXPECT_FALSE(team->addButton()->isVisible());
        EXPECT_FALSE(team->floatingAdd()->isVisible());
        auto* roles = new RolesScreen;
        w.open(roles);
        EXPECT_EQ(roles->onlineOnly()->state()->titleLabel()->shownText(), "Roles & permissions needs an Online plan");
    }
    // Neither page asked the service anything while offline.
    EXPECT_TRUE(requestsTo("GET", "/api/team").empty());
    EXPECT_TRUE(requestsTo("GET", "/api/shop/permissions").empty());
}

// ---- Roles: the rules

TEST_F(StaffRolesTest, RoleSetsComeFromRolesOrTheOlderPermsForm) {
    using Sets = RolesScreen::RoleSets;
    // Runs the set through Perms::clean and compares that list with Perms::all() or a literal
    // list, so the comparison does not hang on the set's own iteration order.
    auto sorted = [](const QSet<QString>& set) {
        QStringList out = Perms::clean(QStringList(set.cbegin(), set.cend()));
        return out;
    };
    // An empty roles object with a perms array is the older form: manager gets every right, and
    // cashier gets what the perms entries switch on.
    const Sets old = RolesScreen::_rolesOf(
        Json{{"roles", Json::object()},
             {"perms", Json::array({Json{{"key", "sales"}, {"on", true}}, Json{{"key", "reports"}, {"on", false}}})}});
    EXPECT_EQ(sorted(old[QStringLiteral("manager")]), Perms::all());
    // Only "sales" was on, and it comes out as sales, sales.add and three sale.* rights; "reports"
    // was off and is absent.
    EXPECT_EQ(sorted(old[QStringLiteral("cashier")]),
              (QStringList{"sales", "sales.add", "sale.price", "sale.discount", "sale.udhaar"}));
    // When only manager is given, cashier comes back empty rather than missing.
    const Sets managerOnly = RolesScreen::_rolesOf(Json{{"roles", {{"manager", {"reports"}}}}});
    EXPECT_TRUE(managerOnly[QStringLiteral("cashier")].isEmpty());
    EXPECT_EQ(sorted(managerOnly[QStringLiteral("manager")]), QStringList{"reports"});
    const Sets cleaned =
        RolesScreen::_rolesOf(Json{{"roles", {{"cashier", {"categories.add", "sales.add", 7}}, {"manager", "x"}}}});
    EXPECT_EQ(sorted(cleaned[QStringLiteral("cashier")]), (QStringList{"sales", "sales.add"}));
    EXPECT_TRUE(cleaned[QStringLiteral("manager")].isEmpty());

    // With no modules, or only unknown and malformed entries, the full set of 9 areas is used.
    EXPECT_EQ(RolesScreen::_modulesOf(Json::object()).size(), 9);
    EXPECT_EQ(RolesScreen::_modulesOf(Json{{"modules", Json::array({Json{{"key", "nope"}}, 3})}}).size(), 9);
    // One known key with an empty label and one unknown key gives a single area, and the empty
    // label is replaced by the area's own name.
    const auto one = RolesScreen::_modulesOf(
        Json{{"modules", Json::array({Json{{"key", "reports"}, {"label", ""}}, Json{{"key", "bogus"}}})}});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], (std::pair<QString, QString>{"reports", "Reports and profit"}));
    // Extras keep the key and label as given.
    EXPECT_EQ(RolesScreen::_extrasOf(Json{{"extras", Json::array({Json{{"key", "cost.view"}, {"label", "Costs"}}})}}),
              (QList<std::pair<QString, QString>>{{"cost.view", "Costs"}}));
}

// ---- Roles: the page

Json permissions(const Json& roles, const Json& modules = nullptr) {
    // Adds modules only when given, so most tests exercise the default of nine areas.
    Json a{{"roles", roles}};
    if (!modules.is_null()) a["modules"] = modules;
    return a;
}

// The GET gives both roles' sets; the PUT answers with different sets so the test can tell whether
// the page takes the answer's sets after saving.
TEST_F(StaffRolesTest, TicksFollowTheRulesAndOneSaveSendsBothRoles) {
    signIn(kOwner);
    route("GET /api/shop/permissions",
          FakeAnswer::json(
              permissions({{"manager", {"sales", "sales.add"}},
                           {"cashier", {"customers", "customers.add", "customers.edit", "customers.delete"}}})));
    route("PUT /api/shop/permissions",
          FakeAnswer::json(permissions({{"manager", {"reports"}}, {"cashier", {"suppliers"}}})));
    PageWindow w({1280, 800});
    auto* page = new RolesScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    EXPECT_EQ(page->matrixAreas().size(), 9);
    // Reports has only an Open right, so its other three columns show dashes; inventory has two
    // such columns.
    EXPECT_EQ(page->dashesOf("reports"), 3);
    EXPECT_EQ(page->dashesOf("inventory"), 2);
    // Loaded from the service by the owner, so neither the kept-copy notice nor the manager notice
    // shows, and the save bar waits for a change.
    EXPECT_FALSE(page->cachedNotice()->isVisible());
    EXPECT_FALSE(page->managerNotice()->isVisible());
    EXPECT_FALSE(page->saveBar()->isVisible());
    // The page opens on cashier.
    EXPECT_EQ(page->roleOnShow(), "cashier");
    EXPECT_EQ(page->canHeader()->titleLabel()->shownText(), "Cashier can");
    EXPECT_TRUE(page->box("customers.delete")->isChecked());

    // Unticking Open clears the area's actions.
    tick(page->box("customers"));
    for (const char* name : {"customers", "customers.add", "customers.edit", "customers.delete"})
        EXPECT_FALSE(page->box(name)->isChecked()) << name;
    EXPECT_TRUE(page->saveBar()->isVisible());
    // Ticking Delete ticks Open; an extra right adds nothing else.
    tick(page->box("suppliers.delete"));
    EXPECT_TRUE(page->box("suppliers")->isChecked());
    EXPECT_FALSE(page->box("suppliers.add")->isChecked());
    tick(page->box("sale.price"));
    // After the three clicks cashier holds exactly suppliers, its delete, and the one extra right;
    // the customers rights are gone.
    EXPECT_EQ(page->sets()->value("cashier"), (QSet<QString>{"suppliers", "suppliers.delete", "sale.price"}));

    // Switching keeps both roles' ticks.
    click(page->segments()->buttons()[0]);
    EXPECT_EQ(page->roleOnShow(), "manager");
    EXPECT_EQ(page->canHeader()->titleLabel()->shownText(), "Manager can");
    EXPECT_TRUE(page->box("sales.add")->isChecked());
    EXPECT_FALSE(page->box("suppliers")->isChecked());
    // Reports is ticked on manager while cashier's changes wait unsaved.
    tick(page->box("reports"));
    click(page->segments()->buttons()[1]);
    EXPECT_TRUE(page->box("suppliers.delete")->isChecked());

    click(page->saveButton());
    ASSERT_TRUE(until([&] { return !page->busy() && !page->dirty(); }));
    const Json sent = requestsTo("PUT", "/api/shop/permissions").front().json();
    // One PUT carries both roles, with the reports right added at the end of manager's list.
    EXPECT_EQ(sent, (Json{{"roles",
                           {{"manager", {"sales", "sales.add", "reports"}},
                            {"cashier", {"suppliers", "suppliers.delete", "sale.price"}}}}}));
    EXPECT_EQ(w.toast(), "Saved. Staff see the change the next time their app checks in.");
    EXPECT_FALSE(page->saveBar()->isVisible());
    // The answer's sets replace the page's and the answer is kept with this shop's id.
    EXPECT_EQ(page->sets()->value("cashier"), QSet<QString>{"suppliers"});
    // Waits until the kept text ends an array with suppliers, which matches the answer's cashier
    // list; the sent list ends with sale.price instead.
    ASSERT_TRUE(until([&] { return session().setting("roles_matrix_json").contains("suppliers\"]"); }));
    const Json kept = Json::parse(session().setting("roles_matrix_json").toStdString());
    // The kept copy carries the shop id "7" from signIn, which the offline test relies on.
    EXPECT_EQ(kept["_shop_id"], "7");
}

TEST_F(StaffRolesTest, TheCatalogueAreaIsNamedInTheShopsOwnWords) {
    // Each row gives a shop kind, the catalogue label that must appear, and the label that must
    // not.
    const struct {
        const char* kind;
        const char* label;
        const char* notShown;
    } cases[] = {
        {"general", "Products and categories", "Medicines and categories"},
        {"", "Products and categories", "Medicines and categories"},
        {"pharmacy", "Medicines and categories", "Products and categories"},
    };
    for (const auto& c : cases) {
        // Signs in again each round so every page starts from the same session before biz_kind is
        // set.
        signIn(kOwner);
        // An empty kind falls back to the general wording.
        runTask(session().saveSettings(oneSetting(QStringLiteral("biz_kind"), QString::fromLatin1(c.kind))));
        route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"manager", {"sales"}}})));
        PageWindow w({1280, 800});
        auto* page = new RolesScreen;
        w.open(page);
        ASSERT_TRUE(loaded(page->view()));
        EXPECT_TRUE(page->matrixLabels().contains(QLatin1String(c.label))) << c.kind;
        EXPECT_FALSE(page->matrixLabels().contains(QLatin1String(c.notShown))) << c.kind;
    }
}

TEST_F(StaffRolesTest, AFailedSaveKeepsTheTicksAndTheSaveBar) {
    signIn(kOwner);
    // Both roles start empty, so every tick is a change.
    route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"manager", {}}, {"cashier", {}}})));
    route("PUT /api/shop/permissions",
          FakeAnswer::json(Json{{"message", "Only the shop owner can do this."}, {"code", "NO_PERMISSION"}}, 403));
    PageWindow w({600, 900});
    auto* page = new RolesScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    // Ticking an action also ticks its area's Open, checked below to survive the failed save.
    tick(page->box("quotations.add"));
    click(page->saveButton());
    // Waits for an error toast, which the 403 answer brings up with the service's message.
    ASSERT_TRUE(until([&] { return w.toastIsError(); }));
    EXPECT_EQ(w.toast(), "Only the shop owner can do this.");
    // The page stays dirty with its save bar and ticks, so the owner can try again.
    EXPECT_TRUE(page->dirty());
    EXPECT_TRUE(page->saveBar()->isVisible());
    EXPECT_TRUE(page->box("quotations")->isChecked());
}

TEST_F(StaffRolesTest, OnlyReportsGivesOneRowWithOpenAndThreeDashes) {
    signIn(kOwner);
    // Modules list only reports, so the matrix has one row and no sales box.
    route("GET /api/shop/permissions",
          FakeAnswer::json(permissions({{"cashier", {"reports"}}}, Json::array({Json{{"key", "reports"}}}))));
    PageWindow w({1280, 800});
    auto* page = new RolesScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    EXPECT_EQ(page->matrixAreas(), QStringList{"reports"});
    EXPECT_EQ(page->matrixLabels(), QStringList{"Reports and profit"});
    EXPECT_EQ(page->dashesOf("reports"), 3);
    // Reports is ticked because cashier's set holds it.
    EXPECT_TRUE(page->box("reports")->isChecked());
    EXPECT_EQ(page->box("sales"), nullptr);
    // Extras are not narrowed by the modules list: the row count is one while four extras remain.
    EXPECT_EQ(page->extraNames().size(), 4);
}

// A manager signs in; the page shows the manager notice and cannot be edited.
TEST_F(StaffRolesTest, AManagerSeesTheRightsReadOnly) {
    signIn(kManager);
    route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"cashier", {"sales"}}})));
    PageWindow w({1280, 800});
    auto* page = new RolesScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    EXPECT_TRUE(page->managerNotice()->isVisible());
    EXPECT_FALSE(page->editable());
    EXPECT_TRUE(page->box("sales")->isChecked());
    // Read-only, yet drawn as plainly as the owner's ticks: not greyed out as if switched off.
    EXPECT_TRUE(page->box("sales")->isEnabled());
    // The boxes stay enabled so they draw as normal, but take no keyboard focus.
    EXPECT_EQ(page->box("sales")->focusPolicy(), Qt::NoFocus);
    // Clicking a ticked box and an unticked one changes neither.
    tick(page->box("sales"));
    tick(page->box("reports"));
    EXPECT_TRUE(page->box("sales")->isChecked());
    EXPECT_FALSE(page->box("reports")->isChecked());
    // Calling the toggle directly is refused too, so the page stays clean and shows no save bar.
    page->_toggle("reports", true);
    EXPECT_FALSE(page->dirty());
    EXPECT_FALSE(page->saveBar()->isVisible());
}

// The GET is dropped for every case, so what shows depends only on the stored copy.
TEST_F(StaffRolesTest, WithoutAConnectionOnlyThisShopsKeptCopyIsShown) {
    signIn(kOwner);
    const Json copy = permissions({{"manager", {"reports"}}, {"cashier", {"sales"}}});
    struct Case {
        const char* what;
        QString stored;
        bool shows;
    };
    Json mine = copy;
    mine["_shop_id"] = "7";
    Json other = copy;
    other["_shop_id"] = "8";
    // Only a parseable copy whose _shop_id equals this shop's "7" is used; none, bad JSON, another
    // shop's id or no id at all give the error state.
    const std::vector<Case> cases = {{"this shop's copy", QString::fromStdString(mine.dump()), true},
                                     {"no copy", QString(), false},
                                     {"not JSON", QStringLiteral("{broken"), false},
                                     {"another shop's copy", QString::fromStdString(other.dump()), false},
                                     {"a copy without its shop", QString::fromStdString(copy.dump()), false}};
    route("GET /api/shop/permissions", FakeAnswer::dropped());
    for (const Case& c : cases) {
        // Stores each case's text in roles_matrix_json before the page opens, so the page reads it
        // on its fallback.
        runTask(session().saveSettings(oneSetting("roles_matrix_json", c.stored)));
        PageWindow w({1280, 800});
        auto* page = new RolesScreen;
        w.open(page);
        ASSERT_TRUE(loaded(page->view())) << c.what;
        if (!c.shows) {
            EXPECT_EQ(page->view()->showing(), AsyncViewBase::Showing::Error) << c.what;
            continue;
        }
        ASSERT_EQ(page->view()->showing(), AsyncViewBase::Showing::Content) << c.what;
        EXPECT_TRUE(page->cachedNotice()->isVisible());
        EXPECT_FALSE(page->managerNotice()->isVisible());
        EXPECT_TRUE(page->box("sales")->isChecked());
        // A kept copy is read-only even for the owner, so ticks do nothing and no save bar
        // appears.
        EXPECT_FALSE(page->editable());
        tick(page->box("sales"));
        EXPECT_TRUE(page->box("sales")->isChecked());
        EXPECT_FALSE(page->saveBar()->isVisible());
        // "Try again" goes back to the service.
        const size_t before = requestsTo("GET", "/api/shop/permissions").size();
        // Try again asks the service once more rather than reusing the kept copy.
        click(page->tryAgainButton());
        ASSERT_TRUE(until([&] { return requestsTo("GET", "/api/shop/permissions").size() > before; }));
    }
}

TEST_F(StaffRolesTest, LeavingWithUnsavedTicksAsksFirst) {
    signIn(kOwner);
    route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"cashier", {}}})));
    PageWindow w({1280, 800});
    auto* page = new RolesScreen;
    w.open(page);
    ASSERT_TRUE(loaded(page->view()));
    // Clean: back closes at once.
    QPointer<RolesScreen> alive(page);
    tick(page->box("sales"));
    ASSERT_TRUE(page->dirty());

    // Finds the discard confirmation by its confirmOk button among the unfinished sheets.
    auto confirm = [&] {
        AppSheet* found = nullptr;
        until([&] {
            for (AppSheet* s : w.window->findChildren<AppSheet*>())
                if (!s->isFinished() && s->findChild<KitButton*>(QStringLiteral("confirmOk"))) found = s;
            return found != nullptr;
        });
        return found;
    };
    // Back (the stack's pop) is held back and asks; Cancel keeps the page and its ticks.
    w.stack->pop();
    AppSheet* asked = confirm();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->findChild<KitText*>(QStringLiteral("confirmTitle"))->shownText(), "Discard changes?");
    EXPECT_EQ(w.stack->depth(), 2);
    click(asked->findChild<KitButton*>(QStringLiteral("confirmCancel")));
    pump(10);
    ASSERT_TRUE(alive);
    // After Cancel the page is alive and still dirty.
    EXPECT_TRUE(page->dirty());
    // Escape asks too; Discard closes the page.
    page->setFocus();
    // Escape goes through the same ask; OK then deletes the page and the depth drops to 1.
    QTest::keyClick(page, Qt::Key_Escape);
    asked = confirm();
    ASSERT_TRUE(asked);
    click(asked->findChild<KitButton*>(QStringLiteral("confirmOk")));
    ASSERT_TRUE(until([&] { return !alive; }));
    EXPECT_EQ(w.stack->depth(), 1);
}

TEST_F(StaffRolesTest, TheWideShellKeepsARolesPageWithUnsavedTicksUntilTheUserDiscards) {
    signIn(kOwner);
    // Resets the shared alerts and updates state and sends alert fetches through the fake service
    // so the shell's start-up talks only to routes set here.
    StockAlerts::instance()._reset();
    StockAlerts::fetchForTests = [](QString path, ApiClient::Query query) {
        return ApiClient::instance().remoteGet(path, query);
    };
    Updates::instance()._reset();
    // Empty answers for every path opened here, so no request goes without an answer.
    route("GET /api/medicines", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
    route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
    route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"cashier", {}}})));
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array()}}));
    {
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* shell = new HomeShell;
        auto* frame = new AppFrame(new PageStack(shell), &window);
        outer->addWidget(frame);
        window.resize(1280, 800);
        window.show();
        pump(20);
        // The shell must be in its wide layout, where the drawer stays fixed and menu pages go on
        // the shell's own stack.
        ASSERT_TRUE(shell->wide());
        // Opens Roles & permissions from the fixed drawer and ticks a box so the page is dirty.
        click(shell->fixedDrawer()->tile(QStringLiteral("Roles & permissions")));
        ASSERT_TRUE(until([&] { return window.findChild<RolesScreen*>() != nullptr; }));
        QPointer<RolesScreen> roles = window.findChild<RolesScreen*>();
        ASSERT_TRUE(loaded(roles->view()));
        tick(roles->box("sales"));
        ASSERT_TRUE(roles->dirty());

        auto confirm = [&] {
            AppSheet* found = nullptr;
            until([&] {
                for (AppSheet* s : window.findChildren<AppSheet*>())
                    if (!s->isFinished() && s->findChild<KitButton*>(QStringLiteral("confirmOk"))) found = s;
                return found != nullptr;
            });
            return found;
        };
        // Another menu page: held back, asked, and not opened.
        click(shell->fixedDrawer()->tile(QStringLiteral("Team")));
        AppSheet* asked = confirm();
        ASSERT_TRUE(asked);
        click(asked->findChild<KitButton*>(QStringLiteral("confirmCancel")));
        pump(10);
        ASSERT_TRUE(roles);
        EXPECT_EQ(window.findChild<StaffScreen*>(), nullptr);
        EXPECT_EQ(shell->openTitle(), std::optional<QString>("Roles & permissions"));
        EXPECT_EQ(shell->menuStack()->depth(), 2);
        // A tab: the same; Discard then closes the page.
        shell->goTo(QStringLiteral("home"));
        asked = confirm();
        ASSERT_TRUE(asked);
        click(asked->findChild<KitButton*>(QStringLiteral("confirmOk")));
        ASSERT_TRUE(until([&] { return !roles; }));
        EXPECT_EQ(shell->menuStack()->depth(), 1);
        // Without unsaved ticks the page goes at once.
        click(shell->fixedDrawer()->tile(QStringLiteral("Roles & permissions")));
        ASSERT_TRUE(until([&] { return window.findChild<RolesScreen*>() != nullptr; }));
        click(shell->fixedDrawer()->tile(QStringLiteral("Team")));
        ASSERT_TRUE(until([&] { return window.findChild<StaffScreen*>() != nullptr; }));
        EXPECT_EQ(window.findChild<RolesScreen*>(), nullptr);
    }
    // Clears the test hook and resets the shared state again so later tests do not inherit them.
    StockAlerts::fetchForTests = nullptr;
    StockAlerts::instance()._reset();
    Updates::instance()._reset();
}

// ---- Pictures

TEST_F(StaffRolesTest, Gallery) {
    signIn(kOwner);
    // The owner here is the signed-in user and has been seen, so the pictures show both the
    // "(you)" and last-seen text.
    Json me = person(1, "Asad Ali", "owner", true, "asad@shop.pk");
    me["me"] = true;
    me["last_seen_at"] = "2026-12-14 10:00:00";
    me["devices"] = 1;
    route("GET /api/team",
          FakeAnswer::json(Json{{"users", Json::array({me, person(2, "Bilal Ahmed", "manager"),
                                                       person(3, "Sana Khan", "cashier", false, "sana@shop.pk")})}}));
    route("GET /api/shop/permissions",
          FakeAnswer::json(permissions(
              {{"manager", Perms::all()}, {"cashier", {"sales", "sales.add", "customers", "sale.price"}}})));
    {
        PageWindow w({1280, 800});
        auto* page = new StaffScreen;
        w.open(page);
        ASSERT_TRUE(loaded(page->view()));
        // The check runs on the Urdu looks only, asking that every text on the page has a
        // translation.
        renderGallery(w.window, "team", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
            }
        });
        // The third tile is the inactive cashier, so the sheet picture shows an edit with the
        // active switch off.
        click(page->tiles()[2]->card());
        AppSheet* sheet = w.openSheet();
        ASSERT_TRUE(sheet);
        renderGallery(w.window, "team-sheet", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(sheet)) << look.size.toStdString();
            }
        });
    }
    {
        PageWindow w({1280, 800});
        auto* page = new RolesScreen;
        w.open(page);
        ASSERT_TRUE(loaded(page->view()));
        // One tick makes the page dirty so the roles picture includes the save bar.
        tick(page->box("quotations"));
        renderGallery(w.window, "roles", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
            }
        });
    }
    // Signs in again offline so the last picture shows the online-only notice.
    signIn(kOwner, false);
    {
        PageWindow w({1280, 800});
        auto* page = new StaffScreen;
        w.open(page);
        renderGallery(w.window, "team-offline", kGallerySizes, [&](const GalleryLook& look) {
            if (look.lang == QLatin1String("ur")) {
                EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
            }
        });
    }
}

// Presses at the top of the area, drags down past the pull distance and lets go.
void pullDown(QAbstractScrollArea* area) {
    ASSERT_TRUE(area);
    QWidget* v = area->viewport();
    // Starts ten pixels below the top, in the middle of the width.
    const QPointF from(v->width() / 2.0, 10);
    // Goes 16 pixels past the pull distance so the release lands beyond the threshold.
    const QPointF to(from.x(), from.y() + PullToRefresh::kDistance + 16);
    QMouseEvent press(QEvent::MouseButtonPress, from, v->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    // Events are sent straight to the viewport in press, move, release order, as a real drag would
    // give them.
    QApplication::sendEvent(v, &press);
    QMouseEvent move(QEvent::MouseMove, to, v->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(v, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, v->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(v, &release);
    pump(5);
}

TEST_F(StaffRolesTest, PullingTeamOrRolesDownAsksTheServiceAgain) {
    struct Case {
        const char* path;
        std::function<QWidget*()> make;
        std::function<AsyncViewBase*(QWidget*)> view;
    };
    // Each case pairs a page path with how to make the page and reach its view, since the two
    // pages' view() return different types.
    const std::vector<Case> cases = {
        {"/api/team", [] { return new StaffScreen; },
         [](QWidget* p) { return static_cast<AsyncViewBase*>(static_cast<StaffScreen*>(p)->view()); }},
        {"/api/shop/permissions", [] { return new RolesScreen; },
         [](QWidget* p) { return static_cast<AsyncViewBase*>(static_cast<RolesScreen*>(p)->view()); }},
    };
    signIn(kOwner);
    route("GET /api/team", FakeAnswer::json(Json{{"users", Json::array({person(1, "Asad", "owner")})}}));
    route("GET /api/shop/permissions", FakeAnswer::json(permissions({{"cashier", {"sales"}}})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PageWindow w({1280, 800});
        QWidget* page = c.make();
        w.open(page);
        ASSERT_TRUE(loaded(c.view(page)));
        // Counts GETs before the pull so only the new one is seen.
        const size_t before = requestsTo("GET", c.path).size();
        // Pulls on the page's first ScrollColumn, where the pull gesture is listened for.
        pullDown(page->findChild<ScrollColumn*>());
        ASSERT_TRUE(until([&] { return requestsTo("GET", c.path).size() > before; }));
        // The reload must finish too, so the page ends out of its loading state.
        ASSERT_TRUE(loaded(c.view(page)));
    }
}

}  // namespace
}  // namespace kasro::test
