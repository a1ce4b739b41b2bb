// Fakes of the seven platform facilities and the desktop notifications, installed into the platform registry by tests.
#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "platform/platform_registry.h"

namespace kasro::test {

class FakeShortSounds final : public ShortSounds {
public:
    void preload(const QUrl& source) override { preloaded << source; }
    void play(const QUrl& source, double volume) override {
        played << source;
        volumes << volume;
    }
    QList<QUrl> preloaded;
    QList<QUrl> played;
    QList<double> volumes;
};

class FakeCameraSession final : public CameraSession {
public:
    bool isActive() const override { return error.isEmpty(); }
    QString errorText() const override { return error; }
    QWidget* previewWidget(QWidget* parent) override;
    QSize previewSize() const override { return size; }
    QCoro::Task<QImage> takePicture() override;

    QImage picture;  // what every still shows; a null image makes stills fail
    QString error;
    QSize size{1280, 720};
    int stillsTaken = 0;
    QPointer<QWidget> preview;
};

class FakeCamera final : public Camera {
public:
    QList<CameraDevice> cameras() override { return devices; }
    std::unique_ptr<CameraSession> open(const QString& id) override;

    QList<CameraDevice> devices{{QStringLiteral("cam0"), QStringLiteral("Test camera"), true, false}};
    QImage picture;                            // handed to each session opened from now on
    QString sessionError;                      // likewise
    QStringList opened;                        // ids asked for
    FakeCameraSession* lastSession = nullptr;  // owned by whoever opened it
};

class FakeFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickPicture(QWidget* parent, QString title) override;
    std::optional<QString> next;  // the answer of the next pick; nothing = cancelled
    QStringList titles;
};

class FakeSecureStorage final : public SecureStorage {
public:
    QCoro::Task<SecureResult> read(QString key) override;
    QCoro::Task<SecureResult> write(QString key, QString value) override;
    QCoro::Task<SecureResult> remove(QString key) override;

    QMap<QString, QString> values;
    bool reachable = true;  // false: every call fails like a keyring that cannot be reached
    bool writable = true;   // false: reads answer, writes fail (a locked or read-only collection)
    QString failure = QStringLiteral("No keyring is available.");
};

class FakePrinting final : public Printing {
public:
    QCoro::Task<PrintOutcome> print(QWidget* parent, PrintDocument document) override;
    QByteArray pdf(const PrintDocument& document) override;

    PrintOutcome answer = PrintOutcome::Printed;  // what the print dialog ends with
    QList<PrintDocument> printed;                 // documents sent to the printer
    QList<QByteArray> printedPdf;                 // what each printed document looked like, as PDF
};

class FakeSharing final : public Sharing {
public:
    QCoro::Task<ShareResult> sharePdf(QWidget* parent, QByteArray pdf, QString fileName) override;

    ShareResult::Status answer = ShareResult::Shared;
    QList<QByteArray> shared;
    QStringList fileNames;
};

class FakeLinkLauncher final : public LinkLauncher {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return succeeds;
    }
    bool succeeds = true;
    QList<QUrl> opened;
};

class FakeNotifications final : public Notifications {
public:
    struct Notice {
        int id;
        QString title;
        QString body;
        QString payload;
    };
    QCoro::Task<bool> init(ClickHandler onClick) override;
    QCoro::Task<> show(int id, QString title, QString body, QString payload) override;
    // A click on a notice, as the desktop reports it.
    void click(const QString& payload) {
        if (handler) handler(payload);
    }

    bool available = true;  // false: like a desktop without a notification service
    int inits = 0;
    ClickHandler handler;
    QList<Notice> shown;
};

// The installed fakes; the registry owns them until it is cleared or they are replaced.
struct FakePlatform {
    FakeShortSounds* sounds;
    FakeCamera* camera;
    FakeFilePicker* filePicker;
    FakeSecureStorage* secureStorage;
    FakePrinting* printing;
    FakeSharing* sharing;
    FakeLinkLauncher* links;
    FakeNotifications* notifications;
};

// Clears the registry and installs a fresh fake of every facility.
FakePlatform installFakePlatform();

}  // namespace kasro::test
