// The Data & sync page over the offline store and a fake service: the mode, the sync card and its
// words, the counts, "Sync now", the backup file; pictures in build/gallery/data-sync-*.png.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "data/api_exception.h"
#include "screens/common/sync_words.h"
#include "screens/sync/data_sync_screen.h"
#include "screens/sync/sync_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "sync/sync_service.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"

namespace kasro::test {
namespace {

// Tests of the Data & sync page over the offline store and a fake service. open() builds a fresh
// SyncPageWindow, pushes a DataSyncScreen and waits until its counts arrive, so every read after
// it sees a loaded page. Calling open() again replaces the earlier window. startSync sets the sync
// service's steps and starts it; refusePush is a push step that fails with the service's busy
// error. TearDown removes the page, then the window, then any backup folder a test recorded.
class DataSyncTest : public ShellTest {
protected:
    void TearDown() override {
        // page is a QPointer: once a test has deleted the page itself, it reads null here and the
        // delete does nothing.
        delete page;
        page = nullptr;
        window.reset();
        // Only the backup test sets this, so its saved file and folder do not stay behind.
        if (!backupDir.isEmpty()) QDir(backupDir).removeRecursively();
        ShellTest::TearDown();
    }
    DataSyncScreen* open(QSize size = {1280, 800}) {
        window = std::make_unique<SyncPageWindow>(size);
        page = new DataSyncScreen;
        window->stack->push(page);
        // The counts load asynchronously; reading the page before they arrive would see empty
        // lines.
        EXPECT_TRUE(waitUntil([&] { return page->counts().has_value(); }));
        pump(5);
        return page;
    }
    // Sync runs for the signed-in online shop with steps of the test's own.
    void startSync(SyncService::Steps steps = {}) {
        SyncService::instance().setSteps(std::move(steps));
        runTask(SyncService::instance().start());
        pump(5);
    }
    static QCoro::Task<> refusePush() {
        throw ApiException(QStringLiteral("The service is busy. Try again soon."), QStringLiteral("busy"), 503);
        // The co_return makes this a coroutine, so the throw surfaces when the sync pass awaits
        // the step.
        co_return;
    }

    std::unique_ptr<SyncPageWindow> window;
    QPointer<DataSyncScreen> page;
    QString backupDir;
};

TEST_F(DataSyncTest, AnOfflineShopKeepsItsDataOnThisDevice) {
    signIn(kOwner, {{"shop_mode", "offline"}});
    DataSyncScreen* p = open();
    EXPECT_EQ(p->modeTitle()->text(), "Offline plan");
    EXPECT_EQ(p->modeBadge()->iconName(), "smartphone");
    EXPECT_EQ(p->modeBadge()->tone(), Tone::neutral);
    EXPECT_FALSE(p->syncCard()->isVisible());
    EXPECT_FALSE(p->uploadNotice()->isVisible());
    EXPECT_TRUE(p->backupCard()->isVisible());
    // What the drawer's tile and the header's chip read.
    EXPECT_EQ(syncShort(), "Offline plan");
    EXPECT_EQ(syncLine(), "Data on this device");
    EXPECT_EQ(syncIcon(), "smartphone");
    EXPECT_EQ(syncTone(), Tone::neutral);
}

TEST_F(DataSyncTest, AFirstUploadDueShowsTheOwnerTheNoticeAndNoSyncCard) {
    const struct {
        const char* user;
        bool notice;
        bool backup;
    } cases[] = {{kOwner, true, true}, {R"({"role":"manager","name":"Sana"})", false, true}, {kCashier, false, false}};
    for (const auto& c : cases) {
        signIn(c.user, {{"shop_mode", "online"}, {"upload_pending", "1"}});
        DataSyncScreen* p = open();
        EXPECT_EQ(p->modeTitle()->text(), "Online plan") << c.user;
        EXPECT_EQ(p->uploadNotice()->isVisible(), c.notice) << c.user;
        EXPECT_FALSE(p->syncCard()->isVisible()) << c.user;
        EXPECT_EQ(p->backupCard()->isVisible(), c.backup) << c.user;
        EXPECT_EQ(syncShort(), "Data not sent");
        // Each case signs in anew, so the page and window are dropped before the next open.
        delete page;
        window.reset();
    }
}

TEST_F(DataSyncTest, WaitingAndUnsentChangesReadAsCountsWithTheirIconAndTone) {
    signIn(kOwner, {{"shop_mode", "online"}});
    startSync();
    // 3 new categories read as 3 changes waiting once recount has run.
    addCategories(3);
    runTask(SyncService::instance().recount());
    DataSyncScreen* p = open();
    ASSERT_TRUE(p->syncCard()->isVisible());
    EXPECT_EQ(syncShort(), "3 waiting");
    EXPECT_EQ(p->syncShortText()->shownText(), "3 waiting");
    EXPECT_EQ(p->syncBadge()->iconName(), "cloud_upload");
    EXPECT_EQ(p->syncBadge()->tone(), Tone::info);
    EXPECT_EQ(p->waitingRow()->valueText()->shownText(), "3");
    EXPECT_TRUE(p->uploadAllButton()->isVisible());  // the owner's

    // A failed pass: the count not sent, the crossed-out cloud, the error as the line.
    SyncService::instance().setSteps({.push = &DataSyncTest::refusePush});
    runTask(SyncService::instance().sync());
    pump(5);
    EXPECT_EQ(syncShort(), "3 not sent");
    EXPECT_EQ(p->syncShortText()->shownText(), "3 not sent");
    EXPECT_EQ(p->syncBadge()->iconName(), "cloud_off");
    EXPECT_EQ(p->syncBadge()->tone(), Tone::bad);
    EXPECT_EQ(p->syncLineText()->shownText(), "The service is busy. Try again soon.");

    // Counted labels translate whole.
    runTask(Lang::instance().set(QStringLiteral("ur")));
    // The count sits inside one translated label rather than being joined to a translated word.
    EXPECT_EQ(p->syncShortText()->shownText(), "3 nahi gaye");
    runTask(Lang::instance().set(QStringLiteral("en")));
}

TEST_F(DataSyncTest, CountsShowTheTenTablesAndFollowEachChange) {
    signIn(kOwner, {{"shop_mode", "offline"}});
    DataSyncScreen* p = open();
    QStringList labels;
    // The page lists ten counted tables, in this order.
    for (const auto& line : p->countLines()) labels << line.first;
    EXPECT_EQ(labels, (QStringList{"Products", "Categories", "Stock batches", "Sales", "Quotations", "Purchases",
                                   "Customers", "Suppliers", "Customer payments", "Supplier payments"}));
    sql("INSERT INTO customers(uid, name) VALUES ('k1', 'Asad'), ('k2', 'Bilal')");
    // The insert is raw SQL, so the change is announced by hand for the page to recount.
    Repo::notifyChanged();
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& line : p->countLines())
            if (line.first == "Customers") return line.second == "2";
        return false;
    }));
}

TEST_F(DataSyncTest, SyncNowSaysWhatHappened) {
    // Running: one pass and "Synced.".
    signIn(kOwner, {{"shop_mode", "online"}});
    startSync();
    DataSyncScreen* p = open();
    clickShown(p->syncNowButton());
    ASSERT_TRUE(waitUntil([&] { return window->toast() == "Synced."; }));
    EXPECT_FALSE(window->toastIsError());
    EXPECT_FALSE(p->syncing());

    // Stopped: nothing was sent, and the toast says why instead of "Synced.".
    runTask(SyncService::instance().stop());
    // The earlier "Synced." is hidden, so the next toast can only come from this attempt.
    window->frame->hideToast();
    runTask(syncNowWithToast(p));
    EXPECT_EQ(window->toast(), "Sync off");
    EXPECT_TRUE(window->toastIsError());

    // Waiting for the first upload: the line that asks for it.
    runTask(session().saveSettings(oneSetting(QStringLiteral("upload_pending"), QStringLiteral("1"))));
    runTask(syncNowWithToast(p));
    EXPECT_EQ(window->toast(), syncLine());
    EXPECT_EQ(window->toast(), "Send this device's data online.");
}

TEST_F(DataSyncTest, TheBackupFileHoldsTheRecordsAndItsFolderOpens) {
    signIn(kOwner, {{"shop_mode", "offline"}});
    sql("INSERT INTO customers(uid, name) VALUES ('k1', 'Asad')");
    DataSyncScreen* p = open();
    // The open-folder button appears only after a backup has been saved.
    EXPECT_FALSE(p->openFolderButton()->isVisible());
    clickShown(p->saveBackupButton());
    ASSERT_TRUE(waitUntil([&] { return window->toast() == "Backup file saved"; }));
    ASSERT_TRUE(p->backupPath());
    const QString path = *p->backupPath();
    // Recorded so TearDown removes the folder and its file.
    backupDir = QFileInfo(path).absolutePath();
    EXPECT_EQ(QFileInfo(backupDir).fileName(), "Kasro Backups");
    EXPECT_EQ(p->backupPathLabel()->text(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The customer inserted before saving is in the file.
    EXPECT_TRUE(file.readAll().contains("Asad"));
    EXPECT_FALSE(p->savingBackup());
    EXPECT_EQ(p->saveBackupButton()->label(), "Save backup file");

    clickShown(p->openFolderButton());
    // The folder is opened once, through the platform's link opener, as a local file URL.
    ASSERT_EQ(platform.links->opened.size(), 1);
    EXPECT_EQ(platform.links->opened[0], QUrl::fromLocalFile(backupDir));
}

TEST_F(DataSyncTest, Gallery) {
    signIn(kOwner, {{"shop_mode", "online"}});
    startSync();
    addCategories(2);
    runTask(SyncService::instance().recount());
    DataSyncScreen* p = open();
    renderGallery(window->window, QStringLiteral("data-sync"), kGallerySizes, [&](const GalleryLook& look) {
        // Columns sit side by side only at the wide size.
        EXPECT_EQ(p->columns()->sideBySide(), look.size == QLatin1String("wide"));
        if (look.lang == QLatin1String("ur")) EXPECT_TRUE(fullyTranslated(p)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
