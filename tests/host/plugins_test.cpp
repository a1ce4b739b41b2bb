// The real platform plugins, registered with a recording registrar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include "platform/plugin_entry_points.h"
#include "support/coro.h"
#include "support/temp_dir.h"

namespace kasro {
namespace {

// Keeps the facility handed to each add call, replacing any earlier one, and discards top-level
// event handlers.
class RecordingRegistrar final : public PluginRegistrar {
public:
    void addShortSounds(std::unique_ptr<ShortSounds> f) override { sounds = std::move(f); }
    void addCamera(std::unique_ptr<Camera> f) override { camera = std::move(f); }
    void addFilePicker(std::unique_ptr<FilePicker> f) override { picker = std::move(f); }
    void addSecureStorage(std::unique_ptr<SecureStorage> f) override { storage = std::move(f); }
    void addPrinting(std::unique_ptr<Printing> f) override { printing = std::move(f); }
    void addSharing(std::unique_ptr<Sharing> f) override { sharing = std::move(f); }
    void addLinkLauncher(std::unique_ptr<LinkLauncher> f) override { links = std::move(f); }
    void addTopLevelEventHandler(std::function<bool(QWidget*, QEvent*)>) override {}

    std::unique_ptr<ShortSounds> sounds;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<FilePicker> picker;
    std::unique_ptr<SecureStorage> storage;
    std::unique_ptr<Printing> printing;
    std::unique_ptr<Sharing> sharing;
    std::unique_ptr<LinkLauncher> links;
};

// An 80x200 mm receipt page with no margins, drawn as two pages. With drawable false, the draw
// callback returns false before painting, which must lead to an empty PDF.
PrintDocument receiptDocument(bool drawable = true) {
    PrintDocument document;
    document.name = QStringLiteral("S-00012");
    document.layout =
        QPageLayout(QPageSize(QSizeF(80, 200), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
    document.draw = [drawable](QPagedPaintDevice& device) {
        if (!drawable) return false;
        QPainter painter(&device);
        painter.drawText(QPointF(20, 40), QStringLiteral("TOTAL 18,800"));
        device.newPage();
        painter.drawText(QPointF(20, 40), QStringLiteral("Thank you"));
        return true;
    };
    return document;
}

// Each entry point must hand over its facility. The camera check runs only where no camera is
// listed, and the final call with a null registrar must return without effect.
TEST(HostPlugins, EachPluginProvidesItsFacility) {
    RecordingRegistrar registrar;
    KasroShortSoundsPluginRegister(registrar.ref());
    KasroCameraPluginRegister(registrar.ref());
    KasroFilePickerPluginRegister(registrar.ref());
    KasroSecureStoragePluginRegister(registrar.ref());
    KasroPrintingPluginRegister(registrar.ref());
    KasroSharingPluginRegister(registrar.ref());
    KasroLinkLauncherPluginRegister(registrar.ref());
    EXPECT_TRUE(registrar.sounds && registrar.camera && registrar.picker && registrar.storage && registrar.printing &&
                registrar.sharing && registrar.links);
    // A machine without cameras has none to list and none to open.
    if (registrar.camera->cameras().isEmpty()) {
        EXPECT_EQ(registrar.camera->open(QString()), nullptr);
    }
    // No registrar: nothing happens.
    KasroLinkLauncherPluginRegister(nullptr);
}

// The session bus is pointed at a socket that does not exist, so no keyring answers. The variable
// is restored at the end, or unset again if it was unset before.
TEST(HostPlugins, SecureStorageWithoutKeyringReportsFailureAndKeepsNothing) {
    // No session bus: no keyring can be reached.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kasro-test-bus");
    RecordingRegistrar registrar;
    KasroSecureStoragePluginRegister(registrar.ref());
    SecureStorage& storage = *registrar.storage;

    const SecureResult written = test::runTask(storage.write(QStringLiteral("token"), QStringLiteral("secret-token")));
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.isEmpty());
    const SecureResult read = test::runTask(storage.read(QStringLiteral("token")));
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.value.has_value());
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// Local files, scripts, network shares, malformed text and the empty string must all be refused.
TEST(HostPlugins, LinkLauncherRefusesLinksThatAreNotPhoneChatOrWeb) {
    RecordingRegistrar registrar;
    KasroLinkLauncherPluginRegister(registrar.ref());
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "smb://server/share", "not a link", ""})
        EXPECT_FALSE(registrar.links->open(QUrl(QString::fromUtf8(link)))) << link;
}

// The three patterns count "/Type /Page" objects without counting "/Type /Pages", and two drawn
// pages must give exactly 2. A document without a draw callback, and one whose callback fails,
// both give empty output.
TEST(HostPlugins, PrintingWritesThePdfOfTheDocument) {
    RecordingRegistrar registrar;
    KasroPrintingPluginRegister(registrar.ref());
    const QByteArray pdf = registrar.printing->pdf(receiptDocument());
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
    EXPECT_TRUE(registrar.printing->pdf(receiptDocument(false)).isEmpty());
    EXPECT_TRUE(registrar.printing->pdf(PrintDocument{}).isEmpty());
}

class SharingTest : public test::TempDirTest {};

// Answers the save dialog that the sharing plugin opens.
void answerSaveDialog(const QString& path) {
    QTimer::singleShot(0, [path] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                if (path.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(path);
                    static_cast<QDialog*>(dialog)->accept();
                }
                return;
            }
        }
        answerSaveDialog(path);
    });
}

// The suggested name "../S-00012" does not change where the file goes: the result path must be
// exactly the chosen target. Cancelling must report Cancelled and leave no file under the
// suggested name.
TEST_F(SharingTest, SavesThePdfWhereTheUserChoosesOrNothingWhenCancelled) {
    RecordingRegistrar registrar;
    KasroSharingPluginRegister(registrar.ref());
    const QByteArray pdf("%PDF-1.4 test");

    const QString target = tempPath(QStringLiteral("receipt.pdf"));
    answerSaveDialog(target);
    const ShareResult shared = test::runTask(registrar.sharing->sharePdf(nullptr, pdf, QStringLiteral("../S-00012")));
    EXPECT_EQ(shared.status, ShareResult::Shared);
    EXPECT_EQ(shared.path, target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pdf);

    answerSaveDialog(QString());
    const ShareResult cancelled = test::runTask(registrar.sharing->sharePdf(nullptr, pdf, QStringLiteral("S-00013")));
    EXPECT_EQ(cancelled.status, ShareResult::Cancelled);
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("S-00013.pdf"))));
}

}  // namespace
}  // namespace kasro
