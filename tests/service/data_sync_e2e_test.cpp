// End to end over the local service: an online owner sells on F2, sees the sale wait on the Data &
// sync page, syncs it, saves a backup file and opens its folder; then the service publishes 1.2.0
// build 15, "App updates" finds it, a damaged installer is refused and deleted, and the good one is
// verified, started with its switches and the app leaves.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "app_state/bill_book.h"
#include "app_state/updates.h"
#include "core/records.h"
#include "screens/common/update_dialog.h"
#include "screens/selling/checkout_screen.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "screens/shell/service_shell_fixture.h"
#include "screens/sync/data_sync_screen.h"
#include "screens/sync/updates_screen.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

class DataSyncEndToEnd : public ServiceShellTest {
protected:
    void SetUp() override {
        ServiceShellTest::SetUp();
        Updates::instance()._reset();
        // No pass of its own while the test looks at what waits: only "Sync now" sends.
        SyncService::Timing timing;
        timing.change = std::chrono::hours(1);
        timing.periodic = std::chrono::hours(1);
        SyncService::instance().setTiming(timing);
    }
    void TearDown() override {
        if (!launched.isEmpty()) QDir(QFileInfo(launched).absolutePath()).removeRecursively();
        if (!backupDir.isEmpty()) QDir(backupDir).removeRecursively();
        Updates::instance()._reset();
        ServiceShellTest::TearDown();
    }
    // The service's admin command, run on its folder.
    int admin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(KASRO_SERVICE_FILE), QStringList{QStringLiteral("--data"), service.dataDir()} + args);
        p.waitForFinished(30000);
        return p.exitCode();
    }
    QString product(const QString& name) {
        const Json body{{"name", name}, {"price", 100}, {"reorder_level", 10}};
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        write([&](Txn& t) {
            const Json batch{
                {"medicine_uid", uid}, {"batch_no", "B1"}, {"cost", 60}, {"price", 100}, {"received_at", Repo::toDb()}};
            const QString batchUid = t.insert(QStringLiteral("batches"), batch);
            Repo::_move(t, uid, batchUid, QStringLiteral("opening"), Repo::toDb(), QString(), 10);
        });
        return uid;
    }
    qint64 number(const QString& statement) {
        return job([statement](Db& db) -> qint64 { return asInt(db.scalar(statement)); });
    }
    QString countOf(DataSyncScreen* page, const QString& label) const {
        for (const auto& line : page->countLines())
            if (line.first == label) return line.second;
        return {};
    }
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(10);
    }
    _UpdateDialog* dialog() const {
        _UpdateDialog* found = nullptr;
        for (_UpdateDialog* d : app->findChildren<_UpdateDialog*>())
            if (d->isVisible()) found = d;
        return found;
    }

    QString launched;
    QStringList switches;
    QByteArray launchedBytes;
    std::optional<int> exitCode;
    QString backupDir;
};

TEST_F(DataSyncEndToEnd, ASaleSyncsAndBacksUpThenAVerifiedUpdateStartsAndADamagedOneIsRefused) {
    signUpShop(QStringLiteral("owner@shop.pk"));
    openSignedIn(QStringLiteral("owner@shop.pk"));
    ASSERT_TRUE(home());
    ASSERT_TRUE(Session::instance().isOnlineMode());
    product(QStringLiteral("Tea"));
    runTask(SyncService::instance().sync(true));
    ASSERT_EQ(SyncService::instance().pending(), 0);

    // F2: a bill of one Tea, saved with Ctrl+Enter.
    QTest::keyClick(app->focusWidget() ? app->focusWidget() : home(), Qt::Key_F2);
    pump(20);
    PosScreen* pos = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pos = shownPage<PosScreen>();
        return pos && !pos->catalogue().isEmpty();
    }));
    QLineEdit* search = pos->searchField()->lineEdit();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Tea"));
    QTest::keyClick(search, Qt::Key_Return);
    pump(20);
    ASSERT_EQ(BillBook::instance().current()->lines().size(), 1);
    // Ctrl+Enter saves the bill: at once beside the bill panel, through the checkout on the narrow
    // layout (which one the window takes depends on the menu's docking, settled by its layout).
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    CheckoutScreen* checkout = nullptr;
    ASSERT_TRUE(waitFor([&] {
        checkout = shownPage<CheckoutScreen>();
        return checkout || number("SELECT COUNT(*) FROM sales") == 1;
    }));
    if (checkout) click(checkout->saveButton());
    ASSERT_TRUE(waitFor([&] { return number("SELECT COUNT(*) FROM sales") == 1; }));
    ASSERT_TRUE(waitFor([&] { return pos->saving().isEmpty(); }));

    // Data & sync: the sale's rows wait, then "Sync now" sends them.
    openMenuEntry(QStringLiteral("Data & sync"));
    DataSyncScreen* page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = shownPage<DataSyncScreen>();
        return page && page->counts().has_value();
    }));
    ASSERT_TRUE(waitFor([&] { return SyncService::instance().pending() > 0; }));
    pump(10);
    const qint64 waiting = SyncService::instance().pending();
    EXPECT_EQ(page->syncShortText()->shownText(), QString::number(waiting) + QStringLiteral(" waiting"));
    EXPECT_EQ(countOf(page, QStringLiteral("Sales")), "1");
    click(page->syncNowButton());
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Synced."); }));
    EXPECT_EQ(page->waitingRow()->valueText()->shownText(), "0");
    EXPECT_EQ(page->syncShortText()->shownText(), "Synced");
    EXPECT_EQ(countOf(page, QStringLiteral("Sales")), "1");
    const QString saleUid = textOf(job([](Db& db) { return db.scalar(QStringLiteral("SELECT uid FROM sales")); }));

    // The backup file in Documents/Kasro Backups holds the sale; its folder goes to the launcher.
    click(page->saveBackupButton());
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Backup file saved"); }));
    ASSERT_TRUE(page->backupPath());
    backupDir = QFileInfo(*page->backupPath()).absolutePath();
    EXPECT_EQ(QFileInfo(backupDir).fileName(), "Kasro Backups");
    EXPECT_EQ(QFileInfo(QFileInfo(backupDir).absolutePath()).canonicalFilePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).canonicalFilePath());
    QFile backup(*page->backupPath());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_TRUE(backup.readAll().contains(saleUid.toUtf8()));
    click(page->openFolderButton());
    ASSERT_EQ(platform.links->opened.size(), 1);
    EXPECT_EQ(platform.links->opened[0], QUrl::fromLocalFile(backupDir));

    // The service publishes 1.2.0 build 15.
    const QByteArray installer = QByteArray(300000, 'i') + QByteArray("end");
    const QString setup = dir.filePath(QStringLiteral("setup-in.exe"));
    {
        QFile f(setup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(installer);
    }
    ASSERT_EQ(admin({QStringLiteral("publish-update"), setup, QStringLiteral("--version"), QStringLiteral("1.2.0"),
                     QStringLiteral("--build"), QStringLiteral("15"), QStringLiteral("--notes"),
                     QStringLiteral("Faster bills.")}),
              0);
    const QString served = QDir(service.dataDir()).filePath(QStringLiteral("downloads/Kasro-Setup-1.2.0.exe"));
    // Damaged on the service: same size, other bytes.
    {
        QFile f(served);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("X");
    }
    Updates::setSupported(true);
    // The service's installer is a Windows program: this computer acts as one.
    Updates::setPlatformForTests(QStringLiteral("windows"));
    Updates& u = Updates::instance();
    u.launcher = [this](const QString& file, const QStringList& args) {
        launched = file;
        switches = args;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) launchedBytes = f.readAll();
        return true;
    };
    u.exitApp = [this](int code) { exitCode = code; };
    u.timing.exitDelay = std::chrono::milliseconds(0);

    openMenuEntry(QStringLiteral("App updates"));
    UpdatesScreen* updates = nullptr;
    ASSERT_TRUE(waitFor([&] { return (updates = shownPage<UpdatesScreen>()) != nullptr; }));
    click(updates->checkButton());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    pump(20);
    _UpdateDialog* d = dialog();
    EXPECT_EQ(d->titleText()->shownText(), "Update available");
    EXPECT_EQ(app->findChildren<_UpdateDialog*>().size(), 1);  // one popup, though shell and page both ask
    click(d->updateButton());
    ASSERT_TRUE(waitFor([&] { return d->error().has_value(); }));
    EXPECT_EQ(*d->error(), "The downloaded file is damaged. Please try again.");
    EXPECT_TRUE(QDir(u._downloadFolder()).isEmpty());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(exitCode);

    // Published again whole: verified, started with the four switches, and the app leaves with 0.
    ASSERT_EQ(admin({QStringLiteral("publish-update"), setup, QStringLiteral("--version"), QStringLiteral("1.2.0"),
                     QStringLiteral("--build"), QStringLiteral("15")}),
              0);
    click(d->updateButton());
    ASSERT_TRUE(waitFor([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(QFileInfo(launched).fileName(), "Kasro-Setup-1.2.0.exe");
    EXPECT_EQ(launchedBytes, installer);
    EXPECT_EQ(switches, (QStringList{"/SILENT", "/SP-", "/NOCANCEL", "/CLOSEAPPLICATIONS"}));
}

}  // namespace
}  // namespace kasro::test
