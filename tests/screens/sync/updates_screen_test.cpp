// The App updates page and the update popup over a fake web host (the fake service's origin):
// what they show before and after a check, skip, later, the switch, a required update and a
// download under way or failed; pictures in build/gallery/updates-*.png.
#include "screens/sync/updates_screen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProgressBar>
#include <QTest>

#include "app_state/updates.h"
#include "core/detached_task.h"
#include "screens/common/update_dialog.h"
#include "screens/sync/sync_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_switch.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"

namespace kasro::test {
namespace {

// The installer the fake host serves on the successful download. newer() publishes the SHA-256 of
// exactly these 40000 bytes, so the 1000-byte body served first fails the hash and shows as
// damaged, while this body passes and gets launched.
const QByteArray kInstaller = QByteArray(40000, 'z');

// Each test signs in the owner with the shop in offline mode and swaps the Updates singleton's
// launcher and exit hooks. A finished download then only records the installer path and exit code,
// instead of starting a program or ending the test process.
class UpdatesScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn(kOwner, {{"shop_mode", "offline"}});
        Updates& u = Updates::instance();
        // Returning true tells Updates the installer started. The path kept in `launched` is what
        // the download test checks and what TearDown deletes.
        u.launcher = [this](const QString& file, const QStringList&) {
            launched = file;
            return true;
        };
        // Kept as an optional so a test can tell "never asked to exit" apart from exit code 0.
        u.exitApp = [this](int code) { exitCode = code; };
        // With no wait, the download test only needs to advance the test clock by this delay (0
        // ms) to let the exit run.
        u.timing.exitDelay = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        // Removes the whole folder the installer was saved in, only when a launch happened, so
        // downloads do not pile up between tests.
        if (!launched.isEmpty()) QDir(QFileInfo(launched).absolutePath()).removeRecursively();
        // `page` is a QPointer, so if a test already deleted the page it reads null here and the
        // delete does nothing. The page goes before the window that holds it.
        delete page;
        window.reset();
        ShellTest::TearDown();
    }
    // Built from Updates::feedPath(), so the fake route stays on the same path the check requests.
    static std::string feedRoute() { return "GET " + Updates::feedPath().toStdString(); }
    void publish(const Json& feed) { route(feedRoute(), FakeAnswer::json(feed)); }
    // Builds a feed one step ahead of this app (1.1.3 build 14, per the first test), at version
    // 1.2.0 build 15, carrying the hash of kInstaller. Keys in `extra` replace or add to these.
    static Json newer(const Json& extra = Json::object()) {
        Json feed{
            {"version", "1.2.0"},
            {"build", 15},
            {"url", "/downloads/Kasro-Setup-1.2.0.exe"},
            {"notes", "Faster bills and a new report."},
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex())}};
        for (const auto& [k, v] : extra.items()) feed[k] = v;
        return feed;
    }
    // Each call makes a new window, so a second call destroys the previous one. The pump lets the
    // page's first load finish before tests read it.
    UpdatesScreen* open(QSize size = {1280, 800}) {
        window = std::make_unique<SyncPageWindow>(size);
        page = new UpdatesScreen;
        window->stack->push(page);
        pump(10);
        return page;
    }
    // Null while no window exists or no popup is open. Tests use this to wait for the popup to
    // appear or close.
    _UpdateDialog* dialog() const { return window ? window->window->findChild<_UpdateDialog*>() : nullptr; }
    // Reads the stored settings through a database job, so tests see what was saved rather than
    // what the page shows.
    QString setting(const char* key) {
        const Json map = job([](Db& db) { return Repo::getSettings(db); });
        return asStr(map.value(key, Json()));
    }
    // Opens the popup for the entry, the way the shell's banner does.
    void popup(const UpdateInfo& info) {
        // popupClosed turns true only when the popup's task ends, so it stays false for as long as
        // the dialog is held open.
        startDetached(awaitThenSet(showUpdatePopup(page, info), &popupClosed));
        waitUntil([&] { return dialog() != nullptr; });
        ASSERT_TRUE(dialog());
    }
    // Sends the key to the open sheet, so a sheet must be open when this is called.
    void key(int k) {
        QTest::keyClick(window->openSheet(), Qt::Key(k));
        pump(10);
    }

    std::unique_ptr<SyncPageWindow> window;
    QPointer<UpdatesScreen> page;
    bool popupClosed = false;
    QString launched;
    std::optional<int> exitCode;
};

TEST_F(UpdatesScreenTest, BeforeAnyCheckThePageShowsThisVersionOnly) {
    UpdatesScreen* p = open();
    EXPECT_EQ(p->titleText()->shownText(), "Kasro 1.1.3");
    EXPECT_EQ(p->lineText()->shownText(), "Not checked yet.");
    EXPECT_EQ(p->thisVersionRow()->valueText()->shownText(), "1.1.3 (build 14)");
    EXPECT_EQ(p->latestRow()->valueText()->shownText(), "-");
    EXPECT_EQ(p->checkedRow()->valueText()->shownText(), "Not yet");
    // With nothing newer known, the badge shows the "verified" icon and the update button stays
    // hidden.
    EXPECT_EQ(p->badge()->iconName(), "verified");
    EXPECT_FALSE(p->updateButton()->isVisible());
    // Under the test runner no check runs, and the page says where checks run.
    EXPECT_FALSE(p->checkButton()->isEnabled());
    EXPECT_TRUE(p->unsupportedNote()->isVisible());
    EXPECT_FALSE(p->skippedRow()->isVisible());
    EXPECT_TRUE(p->autoSwitch()->isChecked());
}

TEST_F(UpdatesScreenTest, AManualCheckTellsTheLatestOrWhyItCouldNot) {
    // Lets checks run under the test runner. The first test shows that without this the check
    // button stays disabled.
    Updates::setSupported(true);
    UpdatesScreen* p = open();
    ASSERT_TRUE(p->checkButton()->isEnabled());
    // A server failure (500) is reported as a connection problem: an error toast, and the same
    // text on the page's line.
    route(feedRoute(), FakeAnswer::empty(500));
    clickShown(p->checkButton());
    ASSERT_TRUE(waitUntil([&] { return !window->toast().isEmpty(); }));
    EXPECT_EQ(window->toast(), "Could not check for updates. Check the internet and try again.");
    EXPECT_TRUE(window->toastIsError());
    EXPECT_EQ(p->lineText()->shownText(), "Could not check for updates. Check the internet and try again.");

    // Nothing published for this computer is no fault of the connection.
    route(feedRoute(), FakeAnswer::json(Json{{"message", "Not found."}}, 404));
    clickShown(p->checkButton());
    ASSERT_TRUE(waitUntil([&] { return window->toast() == "No update is published for this computer yet."; }));
    EXPECT_FALSE(window->toastIsError());
    EXPECT_EQ(p->lineText()->shownText(), "No update is published for this computer yet.");

    // Publishes the same version and build as this app. The toast and the page line word the
    // result differently, and the latest row now shows the published version.
    publish(Json{{"version", "1.1.3"}, {"build", 14}});
    clickShown(p->checkButton());
    ASSERT_TRUE(waitUntil([&] { return window->toast() == "You have the latest version."; }));
    EXPECT_EQ(p->lineText()->shownText(), "This is the latest version.");
    EXPECT_EQ(p->latestRow()->valueText()->shownText(), "1.1.3 (build 14)");
    // The text of the check time is not fixed; the test only checks that it is no longer "Not
    // yet".
    EXPECT_NE(p->checkedRow()->valueText()->shownText(), "Not yet");
}

TEST_F(UpdatesScreenTest, ANewerVersionOpensThePopupAndLaterPutsItOff) {
    Updates::setSupported(true);
    UpdatesScreen* p = open();
    // A newer feed found by a manual check opens the popup by itself. It offers skip and later,
    // and shows no progress bar until a download starts.
    publish(newer());
    clickShown(p->checkButton());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    _UpdateDialog* d = dialog();
    EXPECT_EQ(d->titleText()->shownText(), "Update available");
    EXPECT_EQ(d->headline()->shownText(), "Kasro 1.2.0 is ready. You have 1.1.3.");
    ASSERT_TRUE(d->notesBox());
    EXPECT_TRUE(d->skipButton()->isVisible());
    EXPECT_TRUE(d->laterButton()->isVisible());
    EXPECT_FALSE(d->progressBar()->isVisible());
    // Behind it the page shows what is ready.
    EXPECT_EQ(p->titleText()->shownText(), "Version 1.2.0 is ready");
    EXPECT_EQ(p->lineText()->shownText(), "You have 1.1.3.");
    EXPECT_EQ(p->notesText()->shownText(), "Faster bills and a new report.");
    EXPECT_EQ(p->badge()->iconName(), "system_update");
    EXPECT_TRUE(p->updateButton()->isVisible());

    clickShown(d->laterButton());
    // Either the dialog being gone or no sheet being open counts as closed. Putting the update off
    // hides it and marks 1.2.0 as put off, but stores no skip, unlike Skip below.
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr || window->openSheet() == nullptr; }));
    EXPECT_FALSE(Updates::available());
    EXPECT_TRUE(Updates::instance().isPutOff(QStringLiteral("1.2.0")));
    EXPECT_EQ(setting("update_skip"), "");
}

TEST_F(UpdatesScreenTest, SkipThenShowItAgain) {
    UpdatesScreen* p = open();
    publish(newer());
    // Runs the check directly rather than through the page's button. The page's update button then
    // opens the same popup.
    ASSERT_TRUE(runTask(Updates::instance().check()));
    pump(5);
    clickShown(p->updateButton());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Skip stores the version in the update_skip setting, shows the skipped row and closes the
    // sheet.
    clickShown(dialog()->skipButton());
    ASSERT_TRUE(waitUntil([&] { return p->skippedRow()->isVisible(); }));
    EXPECT_EQ(setting("update_skip"), "1.2.0");
    EXPECT_EQ(p->skippedText()->shownText(), "Skipped version: 1.2.0");
    EXPECT_EQ(window->openSheet(), nullptr);

    // Show again clears the stored skip, so a fresh check reports the update once more.
    clickShown(p->showAgainButton());
    ASSERT_TRUE(waitUntil([&] { return !p->skippedRow()->isVisible(); }));
    EXPECT_EQ(setting("update_skip"), "");
    // The next check offers it again.
    ASSERT_TRUE(runTask(Updates::instance().check()));
    EXPECT_TRUE(Updates::available());
}

TEST_F(UpdatesScreenTest, TheSwitchShowsAtOnceAndIsStored) {
    UpdatesScreen* p = open();
    // The switch flips at once on the click, while storing the value happens later; hence the wait
    // for update_auto to read "0".
    clickShown(p->autoSwitch());
    EXPECT_FALSE(p->autoSwitch()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return setting("update_auto") == "0"; }));
    // Deleting the page and opening a new window shows that the switch state is read back from
    // storage.
    delete page;
    UpdatesScreen* again = open();
    ASSERT_TRUE(waitUntil([&] { return !again->autoSwitch()->isChecked(); }));
}

TEST_F(UpdatesScreenTest, ARequiredUpdateOffersOnlyUpdateNowAndCannotBeClosed) {
    UpdatesScreen* p = open();
    (void)p;
    // minBuild 15 is above this app's build 14, which makes the update required: no skip or later,
    // only update now.
    const UpdateInfo required{.version = QStringLiteral("1.2.0"), .build = 15, .minBuild = 15};
    popup(required);
    _UpdateDialog* d = dialog();
    EXPECT_EQ(d->titleText()->shownText(), "Update required");
    EXPECT_FALSE(d->skipButton()->isVisible());
    EXPECT_FALSE(d->laterButton()->isVisible());
    EXPECT_TRUE(d->updateButton()->isVisible());
    // Neither Escape nor a dismiss closes a required popup, so its task never ends and popupClosed
    // stays false.
    key(Qt::Key_Escape);
    window->openSheet()->dismiss();  // a tap outside or back
    pump(10);
    EXPECT_TRUE(dialog());
    EXPECT_FALSE(popupClosed);
}

TEST_F(UpdatesScreenTest, ADownloadUnderWayLocksTheDialogAndAFailureShowsUntilTheRetry) {
    open();
    publish(newer());
    // check() returns an optional entry; with the newer feed published it holds 1.2.0.
    const UpdateInfo info = *runTask(Updates::instance().check());
    // The hold keeps the fake answer back until release(), so the dialog can be checked while the
    // download is under way.
    auto hold = std::make_shared<AnswerHold>();
    route("GET /downloads/Kasro-Setup-1.2.0.exe",
          FakeAnswer::raw(200, std::string(1000, 'x'), "application/octet-stream").heldBy(hold));
    popup(info);
    _UpdateDialog* d = dialog();
    clickShown(d->updateButton());
    ASSERT_TRUE(waitUntil([&] { return Updates::instance().stage() == UpdateStage::downloading; }));
    EXPECT_FALSE(d->skipButton()->isVisible());
    EXPECT_FALSE(d->laterButton()->isVisible());
    EXPECT_FALSE(d->updateButton()->isEnabled());
    EXPECT_TRUE(d->progressBar()->isVisible());
    EXPECT_EQ(d->progressBar()->maximum(), 0);  // running without a value before the first byte
    EXPECT_EQ(d->progressText()->shownText(), "Downloading 0%");
    // Pressing Escape during a download leaves the dialog open.
    key(Qt::Key_Escape);
    EXPECT_TRUE(dialog());

    // Damaged: the text shows and "Update now" works again; a second attempt clears it first.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return d->error().has_value(); }));
    EXPECT_EQ(*d->error(), "The downloaded file is damaged. Please try again.");
    EXPECT_TRUE(d->errorBox()->isVisible());
    EXPECT_TRUE(d->updateButton()->isEnabled());
    EXPECT_TRUE(d->laterButton()->isVisible());
    EXPECT_TRUE(launched.isEmpty());

    auto second = std::make_shared<AnswerHold>();
    // This answer carries the real installer bytes and is also held, so the test can see the error
    // cleared at the click, before any byte arrives.
    route("GET /downloads/Kasro-Setup-1.2.0.exe",
          FakeAnswer::raw(200, kInstaller.toStdString(), "application/octet-stream").heldBy(second));
    clickShown(d->updateButton());
    EXPECT_FALSE(d->error().has_value());
    EXPECT_FALSE(d->errorBox()->isVisible());
    second->release();
    // Once the installer has started, the app leaves after its wait, which runs on the test's clock.
    ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }));
    // Runs the exit wait on the fake timers; with the 0 ms delay set in SetUp, this is an advance
    // of 0.
    timers.advance(int(Updates::instance().timing.exitDelay.count()));
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    // The saved file takes its name from the last part of the feed's url.
    EXPECT_EQ(QFileInfo(launched).fileName(), "Kasro-Setup-1.2.0.exe");
    EXPECT_EQ(d->progressText()->shownText(), "Installing...");
}

TEST_F(UpdatesScreenTest, Gallery) {
    UpdatesScreen* p = open();
    publish(newer());
    ASSERT_TRUE(runTask(Updates::instance().check()));
    // Skipping 1.1.9 while 1.2.0 is offered puts both the skipped row and the ready update into
    // the pictures. loadSettings makes the page read the stored skip.
    runTask(Updates::instance().skip(UpdateInfo{.version = QStringLiteral("1.1.9")}));
    runTask(p->loadSettings());
    // The callback runs once for each look. For the "ur" language every text on the page must be
    // translated, and a failure reports the look's size.
    renderGallery(window->window, QStringLiteral("updates"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(p)) << look.size.toStdString();
    });
    // Then the same looks are rendered for the popup of the latest entry.
    popup(*Updates::instance().latest());
    renderGallery(window->window, QStringLiteral("updates-dialog"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(dialog())) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
