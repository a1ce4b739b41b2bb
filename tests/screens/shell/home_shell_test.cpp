// The home shell, its side menu, header and account menu; pictures in build/gallery/shell-*.png.
#include "screens/shell/home_shell.h"

#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <stdexcept>

#include "app_state/stock_alerts.h"
#include "app_state/updates.h"
#include "core/detached_task.h"
#include "core/notify.h"
#include "screens/common/alerts_center.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/common/sync_words.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/desktop_header.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"
#include "widgets/guarded.h"
#include "widgets/kit_text.h"
#include "widgets/page_frame.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// Fixture for the home shell tests. Each test starts with stock alert reads going to the scripted
// fake service, empty product and batch lists, and an inventory summary with nothing out of stock,
// so badges and banners change only when a test scripts them.
class HomeShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The counts are scripted through the fake service; the routed read has its own test.
        StockAlerts::fetchForTests = [](QString path, ApiClient::Query query) {
            return ApiClient::instance().remoteGet(path, query);
        };
        route("GET /api/medicines", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        route("GET /api/inventory/batches", FakeAnswer::json(Json{{"rows", Json::array()}, {"total", 0}}));
        // With nothing out of stock, the Inventory tile starts by showing its key rather than a
        // count. DrawerBadgesKeysAndKindFeatures and Gallery route their own counts after this.
        summary(0);
    }
    void TearDown() override {
        // The hook is cleared before the base teardown, the reverse of the order SetUp used.
        StockAlerts::fetchForTests = nullptr;
        ShellTest::TearDown();
    }
    // Routes GET /api/inventory/summary to a fixed answer in which only the out-of-stock count
    // varies. Low, expiring and expired batches stay at zero and the alert window at 30 days. A
    // later call takes the place of the earlier one, so a test can change the count midway and
    // refresh StockAlerts to see it.
    void summary(int out) {
        Json s = Json::object();
        s["out"] = out;
        s["low"] = 0;
        s["expiring"] = 0;
        s["expired_batches"] = 0;
        s["alert_days"] = 30;
        route("GET /api/inventory/summary", FakeAnswer::json(s));
    }
};

// A cashier with no rights gets only the home tab. The narrow bottom bar and sell button stay
// hidden, and the selling key F2 and the sales key F3 answer with the permission toast instead of
// switching tab.
TEST_F(HomeShellTest, CashierWithoutRightsHasOnlyHomeAndTheBusinessEntries) {
    signIn(kCashier);
    ShellWindow w({600, 900});
    EXPECT_EQ(HomeShell::_tabs(), QStringList{"home"});
    EXPECT_FALSE(w.shell->bottomBar()->isVisible());
    EXPECT_FALSE(w.shell->sellButton()->isVisible());
    w.key(Qt::Key_F2);
    EXPECT_EQ(w.toast(), "You do not have permission for this.");
    EXPECT_EQ(w.shell->currentTab(), "home");
    // The toast is hidden between the two keys, so the second check reads the toast raised by F3
    // and not the one F2 left behind.
    w.frame->hideToast();
    w.key(Qt::Key_F3);
    EXPECT_EQ(w.toast(), "You do not have permission for this.");

    w.shell->nav()->openMenu();
    // The slide-in menu opens over time, so the wait lets it reach the open state before its tiles
    // and groups are read.
    waitUntil([&] { return w.shell->menuOpen(); });
    ASSERT_TRUE(w.shell->menuOpen());
    AppDrawer* menu = w.shell->slideDrawer();
    EXPECT_EQ(w.tiles(menu),
              (QStringList{"Home", "Settings", "App updates", "User manual", "Support", "Open web app"}));
    EXPECT_EQ(menu->groupLabels(), QStringList{"BUSINESS"});
    // The offline shop has no web app entry; its cashier cannot tap the sync chip.
    runTask(session().saveSettings(oneSetting(QStringLiteral("shop_mode"), QStringLiteral("offline"))));
    // The pump lets the shell react to the saved setting. The same drawer object is read again and
    // must now lack Open web app.
    pump(5);
    EXPECT_EQ(w.tiles(menu), (QStringList{"Home", "Settings", "App updates", "User manual", "Support"}));
    EXPECT_FALSE(w.shell->header()->syncChip()->tappable());
    EXPECT_EQ(w.shell->header()->syncChip()->label(), "Offline plan");
    // A tile opens its page full window and leaves the user on Home.
    QTest::mouseClick(menu->tile(QStringLiteral("Settings")), Qt::LeftButton);
    pump(10);
    EXPECT_FALSE(w.shell->menuOpen());
    // Depth 2 means the Settings PageFrame was pushed on the window stack over the shell, so the
    // shell itself stays on Home beneath it.
    ASSERT_EQ(w.stack->depth(), 2);
    EXPECT_EQ(qobject_cast<PageFrame*>(w.stack->top())->title(), "Settings");
}

TEST_F(HomeShellTest, ATabPageThatFailsToBuildShowsTheNoticeAndTheRestWorks) {
    signIn(kOwner);
    // The tab page maker is swapped for one that throws for the sales tab and returns a bare
    // widget named after the tab for every other tab. This shows how the shell handles one tab
    // page that cannot be built.
    HomeShell::tabPageMaker = [](const QString& tab) -> QWidget* {
        if (tab == QLatin1String("sales")) throw std::runtime_error("broken sales page");
        auto* page = new QWidget;
        page->setObjectName(tab + QStringLiteral("Page"));
        return page;
    };
    ShellWindow w({600, 900});
    // Clicks the bottom bar item whose object name is the tab key, then pumps events so the tab
    // switch and the page build finish.
    auto tap = [&](const char* tab) {
        QTest::mouseClick(w.shell->bottomBar()->findChild<_NavItem*>(QString::fromLatin1(tab)), Qt::LeftButton);
        pump(10);
    };
    tap("sales");
    EXPECT_EQ(w.shell->currentTab(), "sales");
    // The slot for the failing tab holds a FailedPart notice rather than nothing. Its wording must
    // also be fully translated.
    auto* failed = qobject_cast<FailedPart*>(w.shell->page(QStringLiteral("sales")));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->findChild<KitText*>()->text(), "This part could not be shown. Please go back and try again.");
    EXPECT_TRUE(fullyTranslated(failed));
    // The other tabs, the menu and the keys keep working.
    tap("customers");
    EXPECT_EQ(w.shell->currentTab(), "customers");
    EXPECT_TRUE(w.shell->page(QStringLiteral("customers"))->isVisible());
    w.key(Qt::Key_F1);
    EXPECT_EQ(w.shell->currentTab(), "home");
    w.shell->nav()->openMenu();
    waitUntil([&] { return w.shell->menuOpen(); });
    EXPECT_TRUE(w.shell->menuOpen());
}

TEST_F(HomeShellTest, WideMenuPagesReplaceEachOtherAndTheHighlightFollows) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // At 1280 wide the shell is in its wide layout: fixed drawer and header shown, bottom bar
    // hidden.
    ASSERT_TRUE(w.shell->wide());
    EXPECT_TRUE(w.shell->fixedDrawer()->isVisible());
    EXPECT_TRUE(w.shell->header()->isVisible());
    EXPECT_FALSE(w.shell->bottomBar()->isVisible());
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Home");

    // F6 opens Customers as a menu page. Its widget is kept so the test can prove that F5 pushes a
    // new page rather than reusing this one.
    w.key(Qt::Key_F6);
    EXPECT_EQ(w.shell->openTitle().value_or(""), "Customers");
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Customers");
    QWidget* customers = w.shell->menuStack()->top();
    w.key(Qt::Key_F5);
    // Customers closed late, after Products took its place: the newer title stays.
    EXPECT_EQ(w.shell->openTitle().value_or(""), "Products");
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Products");
    // Depth 2 is the menu stack's base plus the newest menu page. The replaced Customers page is
    // no longer on top.
    EXPECT_EQ(w.shell->menuStack()->depth(), 2);
    EXPECT_NE(w.shell->menuStack()->top(), customers);
    // The header and drawer stay beside the page: it sits in the nested stack.
    EXPECT_EQ(w.stack->depth(), 1);

    // The nav tick is read before closing. Closing the last menu page must bump it exactly once,
    // clear the open title and move the highlight back to Home.
    const qint64 ticks = w.shell->nav()->tick()->value();
    PageStack::closePage(w.shell->menuStack()->top());
    pump(10);
    EXPECT_FALSE(w.shell->openTitle().has_value());
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Home");
    EXPECT_EQ(w.shell->nav()->tick()->value(), ticks + 1);

    // From the fixed menu, Products opens beside it and is highlighted.
    QTest::mouseClick(w.shell->fixedDrawer()->tile(QStringLiteral("Products")), Qt::LeftButton);
    pump(10);
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Products");
    // On the wide shell, F1 also takes the menu stack back to its base and returns the highlight
    // to Home.
    w.key(Qt::Key_F1);
    EXPECT_EQ(w.shell->menuStack()->depth(), 1);
    EXPECT_EQ(w.selected(w.shell->fixedDrawer()), "Home");
}

TEST_F(HomeShellTest, KeysAreBlockedByDialogsAndPushedPagesButNotByMenuPages) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    w.key(Qt::Key_F8);
    ASSERT_EQ(w.shell->openTitle().value_or(""), "Reports");
    w.key(Qt::Key_F3);  // a menu page does not block
    EXPECT_EQ(w.shell->currentTab(), "sales");
    // startDetached runs the sign-out question without awaiting it. Its dialog is therefore still
    // open when F1 is pressed, and the tab must stay on sales.
    startDetached(confirmSignOut(w.shell));
    pump(10);
    w.key(Qt::Key_F1);
    EXPECT_EQ(w.shell->currentTab(), "sales");
    // Escape goes to the focused widget, or to the window when nothing has focus, to dismiss the
    // sign-out dialog before a pushed page is tried.
    QTest::keyClick(w.window->focusWidget() ? w.window->focusWidget() : w.window, Qt::Key_Escape);
    pump(20);
    // A page pushed on the window stack blocks F1 as well. Once it is popped, F1 works again and
    // reaches home.
    w.stack->push(new PageFrame(QStringLiteral("Scanner")));
    pump(5);
    w.key(Qt::Key_F1);
    EXPECT_EQ(w.shell->currentTab(), "sales");
    w.stack->pop();
    pump(5);
    w.key(Qt::Key_F1);
    EXPECT_EQ(w.shell->currentTab(), "home");
    // Modifiers leave F-keys alone.
    w.key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w.shell->currentTab(), "home");
}

// A menu page opened in the wide layout is dropped when the window narrows. The sales and sell tab
// pages survive both resizes as the very same widgets.
TEST_F(HomeShellTest, NarrowingDropsTheMenuPageAndKeepsTheTabPages) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    w.key(Qt::Key_F3);
    QWidget* sales = w.shell->page(QStringLiteral("sales"));
    ASSERT_NE(sales, nullptr);
    w.key(Qt::Key_F2);
    QWidget* sell = w.shell->page(QStringLiteral("sell"));
    w.key(Qt::Key_F5);
    ASSERT_EQ(w.shell->menuStack()->depth(), 2);

    w.resize({600, 900});
    EXPECT_FALSE(w.shell->wide());
    EXPECT_EQ(w.shell->menuStack()->depth(), 1);
    EXPECT_FALSE(w.shell->openTitle().has_value());
    EXPECT_TRUE(w.shell->bottomBar()->isVisible());
    EXPECT_TRUE(w.shell->sellButton()->isVisible());
    EXPECT_TRUE(w.shell->nav()->sellButton());
    EXPECT_FALSE(w.shell->fixedDrawer()->isVisible());
    // The menu stack has no style sheet when narrow and gets one back when wide, as the next
    // resize checks.
    EXPECT_TRUE(w.shell->menuStack()->styleSheet().isEmpty());

    w.resize({1280, 800});
    EXPECT_FALSE(w.shell->menuStack()->styleSheet().isEmpty());
    // Pointer equality with the widgets kept earlier proves the tab pages were not rebuilt by the
    // resizes.
    EXPECT_EQ(w.shell->page(QStringLiteral("sales")), sales);
    EXPECT_EQ(w.shell->page(QStringLiteral("sell")), sell);

    // Narrow: the back key on Sales goes Home and the shell stays.
    w.resize({600, 900});
    QTest::mouseClick(w.shell->bottomBar()->item(QStringLiteral("sales")), Qt::LeftButton);
    pump(5);
    EXPECT_EQ(w.shell->currentTab(), "sales");
    EXPECT_TRUE(w.shell->bottomBar()->item(QStringLiteral("sales"))->selected());
    // Alt+Left acts as the back key. From Sales it returns home without popping anything, so the
    // window stack stays at depth 1 and the shell stays visible.
    w.key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(w.shell->currentTab(), "home");
    EXPECT_EQ(w.stack->depth(), 1);
    EXPECT_TRUE(w.shell->isVisible());
    // The sell button switches to selling.
    QTest::mouseClick(w.shell->sellButton(), Qt::LeftButton);
    pump(5);
    EXPECT_EQ(w.shell->currentTab(), "sell");
    EXPECT_TRUE(w.shell->sellButton()->selected());
}

TEST_F(HomeShellTest, TheSlideInMenuOpensByADragFromTheEdgeAndCtrlSlashShowsTheKeys) {
    signIn(kOwner);
    ShellWindow w({600, 900});
    QWidget* root = w.shell->nav()->content();
    // A press 5 pixels in from the left edge, then a move to x=40 with the button held, makes the
    // edge drag that opens the slide-in menu. Both events go to the child under the press point.
    QTest::mousePress(root->childAt(5, 300), Qt::LeftButton, {}, QPoint(5, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 300), QPointF(40, 300), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(root->childAt(5, 300), &move);
    waitUntil([&] { return w.shell->menuOpen(); });
    ASSERT_TRUE(w.shell->menuOpen());
    // A tap beside the menu closes it.
    QTest::mouseClick(root->childAt(500, 300), Qt::LeftButton, {}, QPoint(500, 300));
    pump(5);
    EXPECT_FALSE(w.shell->menuOpen());
    // Wide layouts have no slide-in menu.
    w.resize({1280, 800});
    // openMenu is called directly in the wide layout, and it must leave the menu closed.
    w.shell->openMenu();
    EXPECT_FALSE(w.shell->menuOpen());

    // Ctrl+/ opens the key list as an AppSheet. Any sheet that is not finished counts as open.
    w.key(Qt::Key_Slash, Qt::ControlModifier);
    pump(10);
    bool open = false;
    for (AppSheet* s : w.window->findChildren<AppSheet*>()) open |= !s->isFinished();
    EXPECT_TRUE(open);
}

TEST_F(HomeShellTest, FullScreenSellingEndsOnLeavingSellAndOnWideMenuPages) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // The header's full-screen button switches to sell and hides both the drawer and the header.
    // F1 leaves sell, which turns full screen off and brings the drawer back.
    QTest::mouseClick(w.shell->header()->fullScreenButton(), Qt::LeftButton);
    pump(5);
    EXPECT_EQ(w.shell->currentTab(), "sell");
    EXPECT_TRUE(PosFullScreen::active().value());
    EXPECT_FALSE(w.shell->fixedDrawer()->isVisible());
    EXPECT_FALSE(w.shell->header()->isVisible());
    w.key(Qt::Key_F1);
    EXPECT_FALSE(PosFullScreen::active().value());
    EXPECT_TRUE(w.shell->fixedDrawer()->isVisible());

    w.key(Qt::Key_F2);
    // Full screen is set directly on PosFullScreen. On the wide shell, opening Reports with F8 as
    // a menu page must clear it.
    PosFullScreen::active().setValue(true);
    pump(5);
    w.key(Qt::Key_F8);
    EXPECT_FALSE(PosFullScreen::active().value());
    EXPECT_EQ(w.shell->openTitle().value_or(""), "Reports");

    // Narrow: a full-window page leaves full-screen selling on.
    w.resize({600, 900});
    w.key(Qt::Key_F2);
    PosFullScreen::active().setValue(true);
    w.key(Qt::Key_F8);
    EXPECT_TRUE(PosFullScreen::active().value());
    // Depth 2: on the narrow shell, Reports is pushed on the window stack over the selling screen,
    // which keeps its full screen.
    EXPECT_EQ(w.stack->depth(), 2);
}

TEST_F(HomeShellTest, BannersAndDataModeTracking) {
    // The shop is online while this device is offline. The shell moves device_mode to online and
    // sets upload_pending to 1, which brings up the upload banner and the "Data not sent" sync
    // word.
    signIn(kOwner, {{"shop_mode", "online"}, {"device_mode", "offline"}});
    ShellWindow w({1280, 800});
    waitUntil([&] { return session().setting(QStringLiteral("device_mode")) == QLatin1String("online"); });
    EXPECT_EQ(session().setting(QStringLiteral("device_mode")), "online");
    EXPECT_EQ(session().setting(QStringLiteral("upload_pending")), "1");
    ASSERT_NE(w.shell->banner(), nullptr);
    EXPECT_EQ(w.shell->banner()->objectName(), "uploadBanner");
    bool found = false;
    for (KitText* t : w.shell->banner()->findChildren<KitText*>())
        found |= t->shownText() == "Your shop is Online now. Send this device's data online.";
    EXPECT_TRUE(found);
    EXPECT_EQ(syncShort(), "Data not sent");

    // Sending asks first, then reports the service's refusal plainly.
    route("POST /api/sync/import", FakeAnswer::json(Json{{"message", "The records could not be joined."}}, 500));
    std::optional<bool> sent;
    // awaitInto stores the task's result in sent when the task ends. This lets the test answer the
    // confirm sheet while the send is still waiting on it.
    startDetached(awaitInto(sendDeviceDataOnline(w.shell), &sent));
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : w.window->findChildren<AppSheet*>())
            if (!s->isFinished()) ask = s;
        return ask != nullptr;
    }));
    // Accepting the question lets the send go on to the failing import route.
    ask->closeWith(true);
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    EXPECT_FALSE(*sent);
    EXPECT_EQ(w.toast(), "The records could not be joined.");

    // Updates: only one that must be installed shows its banner.
    runTask(session().saveSettings(oneSetting(QStringLiteral("upload_pending"), QString())));
    pump(5);
    EXPECT_EQ(w.shell->banner(), nullptr);
    // A build one above appBuild() with no minimum build is optional and shows no banner. The next
    // one sets minBuild to appBuild()+1, which is above the running build, so it must be
    // installed: its banner shows, the shell prompts and Updates reports started.
    Updates::setAvailable(UpdateInfo{.version = QStringLiteral("2.1.0"), .build = appBuild() + 1});
    pump(10);
    EXPECT_EQ(w.shell->banner(), nullptr);
    Updates::setAvailable(
        UpdateInfo{.version = QStringLiteral("2.2.0"), .build = appBuild() + 1, .minBuild = appBuild() + 1});
    waitUntil([&] { return w.shell->banner() != nullptr; });
    ASSERT_NE(w.shell->banner(), nullptr);
    EXPECT_EQ(static_cast<UpdateBanner*>(w.shell->banner())->text(),
              "Please update to version 2.2.0 to keep using the app.");
    EXPECT_TRUE(w.shell->prompting());
    EXPECT_TRUE(Updates::started());
}

TEST_F(HomeShellTest, ASignInWithoutAKeyringSaysItWillNotBeRemembered) {
    // Secure storage is marked unreachable before the sign-in. The session cannot keep the
    // sign-in, so the shell shows the keyring banner inside a visible banner box.
    platform.secureStorage->reachable = false;
    route("POST /api/auth/login", FakeAnswer::json(answer(7, "offline")));
    runTask(session().signIn("a", "b"));
    ASSERT_TRUE(session().signedIn());
    ShellWindow w({1280, 800});
    waitUntil([&] { return w.shell->keyringBanner() != nullptr; });
    ASSERT_NE(w.shell->keyringBanner(), nullptr);
    EXPECT_TRUE(w.shell->bannerBox()->isVisible());
    EXPECT_EQ(w.shell->keyringBanner()->textLabel()->shownText(),
              "This computer has no keyring, so Kasro cannot remember your sign-in. You will sign in again next "
              "time.");
    EXPECT_TRUE(fullyTranslated(w.shell->keyringBanner()));
}

TEST_F(HomeShellTest, AnUnknownModeChangesNothing) {
    // Only device_mode is set, to offline, without the online shop mode used above. After pumping,
    // device_mode stays offline, upload_pending stays empty and no banner appears.
    signIn(kOwner, {{"device_mode", "offline"}});
    ShellWindow w({1280, 800});
    pump(20);
    EXPECT_EQ(session().setting(QStringLiteral("device_mode")), "offline");
    EXPECT_TRUE(session().setting(QStringLiteral("upload_pending")).isEmpty());
    EXPECT_EQ(w.shell->banner(), nullptr);
}

TEST_F(HomeShellTest, DrawerBadgesKeysAndKindFeatures) {
    // Three out-of-stock items show "3" on the Inventory tile in place of its key, and a count of
    // zero brings back F7. Near expiry appears for a pharmacy but not for a salon.
    summary(3);
    signIn(kOwner, {{"biz_kind", "salon"}});
    ShellWindow w({1280, 800});
    // The refresh is run to completion, so StockAlerts has read the routed summary before the tile
    // is checked.
    runTask(StockAlerts::instance().refresh());
    pump(10);
    AppDrawer* fixed = w.shell->fixedDrawer();
    ASSERT_NE(fixed->tile(QStringLiteral("Inventory")), nullptr);
    EXPECT_EQ(fixed->tile(QStringLiteral("Inventory"))->trailing(), "3");
    EXPECT_EQ(fixed->tile(QStringLiteral("Near expiry")), nullptr);
    EXPECT_EQ(fixed->tile(QStringLiteral("Reports"))->trailing(), "F8");
    summary(0);
    runTask(StockAlerts::instance().refresh());
    pump(10);
    EXPECT_EQ(fixed->tile(QStringLiteral("Inventory"))->trailing(), "F7");
    runTask(session().saveSettings(oneSetting(QStringLiteral("biz_kind"), QStringLiteral("pharmacy"))));
    pump(5);
    EXPECT_NE(fixed->tile(QStringLiteral("Near expiry")), nullptr);
    // The narrow slide-in shows no keys.
    w.resize({600, 900});
    w.shell->openMenu();
    pump(5);
    EXPECT_EQ(w.shell->slideDrawer()->tile(QStringLiteral("Reports"))->trailing(), "");
}

TEST_F(HomeShellTest, NotificationTapsOpenTheirPage) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    // Notify::onTap must be set once the shell exists. An empty tap opens the page AlertsCenter
    // gives for expiry, which is compared by its title.
    ASSERT_TRUE(Notify::onTap);
    Notify::onTap(QString());
    waitUntil([&] { return w.shell->openTitle().has_value(); });
    EXPECT_EQ(w.shell->openTitle().value_or(""), AlertsCenter::pageFor(QStringLiteral("expiry")).first);
    // pageFor hands back a title and a widget. The widget from this extra call was made only for
    // the title comparison and is deleted here.
    delete AlertsCenter::pageFor(QStringLiteral("expiry")).second;
}

TEST_F(HomeShellTest, ShowHomeBuildsEveryTabAfresh) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    w.key(Qt::Key_F3);
    // A QPointer is used so the check can see that showHome destroyed the sales page, not just hid
    // it.
    QPointer<QWidget> sales = w.shell->page(QStringLiteral("sales"));
    HomeShell::showHome();
    pump(5);
    EXPECT_EQ(w.shell->currentTab(), "home");
    EXPECT_TRUE(sales.isNull());
    // A right taken away moves the shell home at the next session change.
    w.key(Qt::Key_F3);
    // Signing in as the cashier, who lacks the sales right, changes the session and moves the
    // shell from sales back home.
    signIn(kCashier);
    EXPECT_EQ(w.shell->currentTab(), "home");
}

TEST(ShellWordsTest, RoleLabelsAndInitials) {
    const std::vector<std::pair<QString, QString>> roles = {
        {"owner", "Owner"}, {"manager", "Manager"}, {"cashier", "Cashier"}, {"", "User"}, {"accountant", "Accountant"}};
    for (const auto& [role, label] : roles) EXPECT_EQ(roleLabel(role), label) << role.toStdString();
    // shell::initialsOf takes the first letter of the first and of the last word: "ali raza khan"
    // gives AK, one word gives one letter and blanks give "?". The kit's initialsOf takes the
    // first two words instead, giving AR.
    EXPECT_EQ(shell::initialsOf("ali raza khan"), "AK");
    EXPECT_EQ(shell::initialsOf("Sana"), "S");
    EXPECT_EQ(shell::initialsOf("   "), "?");
    EXPECT_EQ(initialsOf("ali raza khan"), "AR");  // the kit's own stays as it is
    // _today is only checked for a comma and space, so the test does not depend on the day it
    // runs.
    EXPECT_TRUE(DesktopHeader::_today().contains(", "));
}

TEST_F(HomeShellTest, SignOutAsksWithThePendingCountAndCancelKeepsTheSession) {
    signIn(kOwner);
    // Three added categories count as three pending changes after the recount, and the sign-out
    // message names that number. Closing the sheet with false cancels, so the session stays signed
    // in.
    addCategories(3);
    runTask(SyncService::instance().recount());
    ShellWindow w({1280, 800});
    EXPECT_EQ(signOutMessage(),
              "3 change(s) are not sent yet. The app tries to send them now. If there is no internet "
              "they stay on this device.");
    w.shell->header()->userButton()->choose(QStringLiteral("signout"));
    waitUntil([&] { return !w.openSheetText().isEmpty(); });
    EXPECT_TRUE(w.openSheetText().startsWith("3 change(s)"));
    for (AppSheet* s : w.window->findChildren<AppSheet*>()) {
        if (!s->isFinished()) s->closeWith(false);
    }
    pump(10);
    EXPECT_TRUE(session().signedIn());
    // Marking every category clean and recounting leaves nothing pending. That switches the
    // message to the plain one.
    sql("UPDATE categories SET dirty = 0");
    runTask(SyncService::instance().recount());
    EXPECT_EQ(signOutMessage(), "Your records are kept online and on this device. Sign in again to keep working.");

    // The chip reads "Online" when everything is sent.
    SyncService::instance().setSteps({});
    // Starting sync with an empty step list ends with the sync word "Synced", and the chip reads
    // "Online" and becomes tappable.
    runTask(SyncService::instance().start());
    pump(5);
    EXPECT_EQ(syncShort(), "Synced");
    EXPECT_EQ(w.shell->header()->syncChip()->label(), "Online");
    EXPECT_TRUE(w.shell->header()->syncChip()->tappable());
}

TEST_F(HomeShellTest, UserMenuHasItsHeaderAndEntries) {
    signIn(kOwner);
    ShellWindow w({1280, 800});
    UserMenuButton* button = w.shell->header()->userButton();
    EXPECT_EQ(button->initials(), "AK");
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([&] { return button->openMenu() != nullptr; });
    QMenu* menu = button->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList values;
    // Only actions that carry data count as entries, in the order sync, settings, keys, signout.
    // The header rows are the menu's KitText children: name, email, then shop with role.
    for (QAction* a : menu->actions())
        if (!a->data().toString().isEmpty()) values.append(a->data().toString());
    EXPECT_EQ(values, (QStringList{"sync", "settings", "keys", "signout"}));
    QStringList head;
    for (KitText* t : menu->findChildren<KitText*>()) head.append(t->shownText());
    EXPECT_EQ(head, (QStringList{"ali raza khan", "ali@shop.pk", "Bilal Store · Owner"}));
    menu->close();
    pump(5);
    // Choosing settings from code opens Settings as a menu page on the wide shell, judged by the
    // open title.
    button->choose(QStringLiteral("settings"));
    waitUntil([&] { return w.shell->openTitle().has_value(); });
    EXPECT_EQ(w.shell->openTitle().value_or(""), "Settings");
}

TEST_F(HomeShellTest, Gallery) {
    signIn(kOwner);
    summary(2);
    ShellWindow w({1280, 800});
    runTask(StockAlerts::instance().refresh());
    // renderGallery calls this for each look before its picture is taken. The menu is closed every
    // time and opened only for the narrow size, and the Urdu looks must be fully translated.
    renderGallery(w.window, QStringLiteral("shell"), kGallerySizes, [&](const GalleryLook& look) {
        w.shell->closeMenu();
        if (look.size == QLatin1String("narrow")) {
            w.shell->openMenu();
            pump(10);
        }
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(w.shell));
        }
    });
    // The account menu open over the wide shell.
    w.resize({1280, 800});
    w.shell->closeMenu();
    QTest::mouseClick(w.shell->header()->userButton(), Qt::LeftButton);
    pump(20);
    ASSERT_NE(w.shell->header()->userButton()->openMenu(), nullptr);
    // The open QMenu is its own popup window, so it is grabbed on its own. It is then painted onto
    // the window shot at its global position mapped into window coordinates.
    QImage shot = w.window->grab().toImage();
    QMenu* menu = w.shell->header()->userButton()->openMenu();
    QPainter p(&shot);
    const QPoint at = w.window->mapFromGlobal(menu->pos());
    p.drawPixmap(at, menu->grab());
    p.end();
    EXPECT_TRUE(shot.save(galleryDir() + QStringLiteral("/shell-usermenu-wide-emerald-en.png")));
    menu->close();
}

}  // namespace
}  // namespace kasro::test
