// End to end over the local service: the owner adds a cashier on the Team page and grants her new
// sales on the Roles page; signed in on her own, she gets exactly those rights in the shell, in the
// local router and at the service.
#include "core/records.h"
#include "data/api_client.h"
#include "screens/common/account_kit.h"
#include "screens/selling/store_selling_fixture.h"
#include "screens/settings/roles_screen.h"
#include "screens/settings/staff_screen.h"
#include "screens/shell/service_shell_fixture.h"
#include "support/api_error.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/seg_buttons.h"

namespace kasro::test {
namespace {

// Fixture adding lookup helpers over the shell that the service fixture opens. Each helper reads
// the live widget tree, so its result changes as screens open and close.
class StaffRolesE2E : public ServiceShellTest {
protected:
    // Finds the first child of type T anywhere under the app window, or null when no app exists
    // yet. The test uses it both to poll for a page to appear and to fetch that page once it has.
    template <class T>
    T* page() const {
        return app ? app->findChild<T*>() : nullptr;
    }
    // Collects the labels of the home shell's fixed drawer tiles in drawer order, so a test can
    // check which menu entries a role sees. It dereferences home() unchecked, so call it only once
    // the home shell is up.
    QStringList menuLabels() const {
        QStringList out;
        for (_DrawerTile* t : home()->fixedDrawer()->tiles()) out << t->item().label;
        return out;
    }
    // Sends one key press to the focused widget, or to the home shell when nothing has focus. It
    // then pumps events so the shortcut's handler, and any toast it raises, have run before the
    // caller checks.
    void key(int key) {
        QWidget* target = app->focusWidget() ? app->focusWidget() : home();
        QTest::keyClick(target, Qt::Key(key));
        pump(10);
    }
};

TEST_F(StaffRolesE2E, TheOwnerAddsACashierGrantsNewSalesAndSheGetsExactlyThat) {
    signUpShop(QStringLiteral("owner@shop.pk"));
    openSignedIn(QStringLiteral("owner@shop.pk"));
    ASSERT_TRUE(home());

    // Team: add Sana as a cashier.
    openMenuEntry(QStringLiteral("Team"));
    // The Team page loads its people asynchronously; waiting for the loading flag to clear keeps
    // the tile count below from being read against an empty list.
    ASSERT_TRUE(waitFor([&] { return page<StaffScreen>() && !page<StaffScreen>()->view()->loading(); }));
    StaffScreen* team = page<StaffScreen>();
    // A freshly signed-up shop has exactly one member, its owner.
    ASSERT_EQ(team->tiles().size(), 1);  // the owner
    QTest::mouseClick(team->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<_StaffSheet>() != nullptr; }));
    _StaffSheet* sheet = page<_StaffSheet>();
    sheet->nameField()->setText(QStringLiteral("Sana Khan"));
    sheet->emailField()->setText(QStringLiteral("sana@shop.pk"));
    sheet->passwordField()->setText(QStringLiteral("sana-pass"));
    QTest::mouseClick(sheet->roleCard(QStringLiteral("cashier")), Qt::LeftButton);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // The toast confirms the save; the tile list refreshes separately, so its new count is awaited
    // on its own.
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Sana Khan can now sign in with sana@shop.pk."); }));
    ASSERT_TRUE(waitFor([&] { return team->tiles().size() == 2; }));
    _StaffTile* sana = nullptr;
    // Tiles are matched by the email in each person record rather than by position.
    for (_StaffTile* t : team->tiles())
        if (asStr(t->person()["email"]) == QLatin1String("sana@shop.pk")) sana = t;
    ASSERT_TRUE(sana);
    EXPECT_EQ(sana->seenText()->shownText(), "Not signed in yet");
    EXPECT_EQ(sana->rolePill()->shownText(), "Cashier");

    // Roles: the cashier may add sales (Open follows).
    openMenuEntry(QStringLiteral("Roles & permissions"));
    // The role permission sets arrive asynchronously; toggling boxes before sets() has a value
    // would act on an unloaded page.
    ASSERT_TRUE(waitFor([&] { return page<RolesScreen>() && page<RolesScreen>()->sets().has_value(); }));
    RolesScreen* roles = page<RolesScreen>();
    // The second segment selects the cashier role, which the next assertion confirms before any
    // box is touched.
    QTest::mouseClick(roles->segments()->buttons()[1], Qt::LeftButton);
    ASSERT_EQ(roles->roleOnShow(), "cashier");
    QTest::mouseClick(roles->box(QStringLiteral("sales.add")), Qt::LeftButton);
    // Ticking the add-sales box also ticks its parent sales box.
    EXPECT_TRUE(roles->box(QStringLiteral("sales"))->isChecked());
    QTest::mouseClick(roles->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return toast() == QLatin1String("Saved. Staff see the change the next time their app checks in."); }));
    // A successful save leaves the page with no unsaved changes.
    EXPECT_FALSE(roles->dirty());

    // Sana on her own session.
    runTask(Session::instance().signOut());
    ASSERT_TRUE(waitFor([&] { return showsSignIn(); }));
    // A fresh sign-in as the new cashier gives a session whose role and rights come from the
    // service, not from the owner's session.
    runTask(Session::instance().signIn(QStringLiteral("sana@shop.pk"), QStringLiteral("sana-pass")));
    ASSERT_TRUE(waitFor([&] { return home() != nullptr; }));
    pump(20);
    EXPECT_EQ(Session::instance().role(), "cashier");
    // Tabs and menu entries follow the cashier's rights: selling and sales are shown, while
    // customers, reports, team and roles are hidden.
    const QStringList tabs = HomeShell::_tabs();
    EXPECT_TRUE(tabs.contains("sell"));
    EXPECT_TRUE(tabs.contains("sales"));
    EXPECT_FALSE(tabs.contains("customers"));
    const QStringList menu = menuLabels();
    for (const char* hidden : {"Customers", "Reports", "Team", "Roles & permissions"})
        EXPECT_FALSE(menu.contains(QString::fromLatin1(hidden))) << hidden;

    // Hiding the previous toast before each key press means each check sees the message that key
    // raised, not a leftover one.
    for (const int fkey : {int(Qt::Key_F6), int(Qt::Key_F8)}) {
        frame()->hideToast();
        key(fkey);
        EXPECT_EQ(toast(), "You do not have permission for this.") << fkey;
    }

    // The router refuses before any read: the database worker is held throughout.
    {
        // While the hold is in place the database worker cannot run, so a 403 here shows the local
        // router refused on the role alone, before any read.
        WorkerHold hold;
        const ApiException refused = apiErrorOf([] {
            auto summary = ApiClient::instance().get(QStringLiteral("/reports/summary"));
            runTask(std::move(summary));
        });
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.code, "NO_PERMISSION");
    }
    // The service refuses her the team.
    const ApiException team403 = apiErrorOf([] {
        auto people = ApiClient::instance().get(QStringLiteral("/team"));
        runTask(std::move(people));
    });
    EXPECT_EQ(team403.status, 403);
}

}  // namespace
}  // namespace kasro::test
