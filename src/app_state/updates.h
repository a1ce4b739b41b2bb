// In-app updates: the feed on the web host, whether its build is newer or required, the versions the
// user skipped or put off, and the installer's download, checksum and start.
//
// Only what is safe reaches the disk or a process: the feed and the installer come over https (or
// plain http to this computer, where the local service runs), never with the token, and no redirect
// leads elsewhere; a version text outside [0-9A-Za-z.+-]{1,32} fails the check; the installer goes
// into a private temporary folder, is hashed as written and is started only when its SHA-256 matches.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_version.h"
#include "core/json.h"

class QNetworkAccessManager;

namespace kasro {

enum class UpdateStage { idle, checking, downloading, installing };

// One entry of the update feed.
struct UpdateInfo {
    QString version;
    qint64 build = 0;
    QString url;  // absolute address of the installer
    QString notes;
    qint64 size = 0;  // bytes; the progress total when the download announces no length
    QString sha256;   // lower-case hex; an entry without it cannot be installed
    qint64 minBuild = 0;
    QString platform;  // the computer the installer is for ("windows", "linux", "macos"); empty: unnamed

    // A higher build and a higher version than this app's (both).
    bool isNewer() const;
    // Builds below minBuild may not keep running without it.
    bool isRequired() const { return minBuild > appBuild(); }

    // Reads one feed document; a relative url is taken against the web host.
    static UpdateInfo fromJson(const Json& map, const QString& webHost);
    // -1, 0 or 1: a against b by their dot-separated numbers, anything from "+" on ignored.
    static int compareVersions(const QString& a, const QString& b);
    // The only version texts shown, compared or put in a file name.
    static bool validVersion(const QString& version);
    // 64 hexadecimal digits.
    static bool validDigest(const QString& sha256);
    // https, or http to this computer.
    static bool safeAddress(const QString& url);
};

class Updates : public QObject {
    Q_OBJECT
public:
    // Waits; tests shorten them.
    struct Timing {
        std::chrono::milliseconds feed{15000};     // the whole feed request
        std::chrono::milliseconds answer{30000};   // the installer's answer to start
        std::chrono::milliseconds exitDelay{800};  // after the installer started
        std::chrono::milliseconds firstCheck{5000};
        std::chrono::milliseconds period{21600000};  // 6 hours
    };
    // Starts the verified installer with the switches; false when it could not be started. Empty: the
    // platform's own (Windows: with the switches; elsewhere the file is made executable for this user
    // alone and started without them).
    using Launcher = std::function<bool(const QString& file, const QStringList& switches)>;
    // Leaves the application with the code. Empty: the event loop's exit.
    using Exit = std::function<void(int code)>;

    static Updates& instance();

    // Automatic checks run in a normal run; not under the test runner unless a test says so.
    static bool supported();
    static void setSupported(std::optional<bool> on) { s_supported = on; }
    // The maker's web host: the service's address without its "/api".
    static QString webHost();
    // The switches of a silent install.
    static QStringList installSwitches();
    // The computer this build runs on, as the feed's file and its "platform" key name it.
    static QString platformName();
    // Tests: the computer to act as (the local service publishes a Windows installer); none: this one.
    static void setPlatformForTests(std::optional<QString> name) { s_platform = std::move(name); }
    // The feed's path on the web host: this computer's own.
    static QString feedPath() {
        return QStringLiteral("/downloads/latest-") + platformName() + QStringLiteral(".json");
    }
    // An entry this computer may install: unnamed or named for it.
    static bool forThisComputer(const UpdateInfo& info);

    const std::optional<UpdateInfo>& latest() const { return m_latest; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    // The last check's sentence when it found no entry to read: no connection, nothing published for
    // this computer, an unreadable entry or one for another computer. Empty after a good read.
    QString error() const { return m_error; }
    // The last check reached the web host and nothing is published there for this computer.
    bool notPublished() const { return m_notPublished; }
    UpdateStage stage() const { return m_stage; }
    double progress() const { return m_progress; }
    // Bytes of the installer received so far.
    qint64 received() const { return m_received; }
    bool busy() const { return m_stage == UpdateStage::downloading || m_stage == UpdateStage::installing; }

    // The update to offer; none when nothing newer, skipped, put off or dismissed.
    static const std::optional<UpdateInfo>& available() { return instance().m_available; }
    static void setAvailable(std::optional<UpdateInfo> info);
    // Arms the automatic checks once (only when supported); later calls do nothing.
    static void start();
    static bool started() { return instance().m_started; }

    // Reads the feed; none on a failure (error then says why). While another stage runs: latest at once.
    QCoro::Task<std::optional<UpdateInfo>> check();
    // Downloads, verifies and starts the installer, then leaves the application. Fails with
    // ApiException whose message is the sentence to show.
    QCoro::Task<> install(UpdateInfo info);
    static QCoro::Task<bool> shouldPrompt(UpdateInfo info);
    // Stores the version as skipped (an empty one clears it) and withdraws the offer.
    QCoro::Task<> skip(UpdateInfo info);
    // Puts the version off for this run.
    void later(const UpdateInfo& info);
    // "Later" for the offered update unless it is required.
    static void dismiss();
    static QCoro::Task<bool> autoCheck();
    QCoro::Task<> setAutoCheck(bool on);
    static QCoro::Task<QString> skipped();
    bool isPutOff(const QString& version) const { return m_putOff.contains(version); }
    // The shell's name for isRequired.
    static bool required(const UpdateInfo& info) { return info.isRequired(); }

    Launcher launcher;
    Exit exitApp;
    Timing timing;
    // Bytes of the installer handed to the disk writer and not written yet at which the download
    // pauses until the writer catches up (tests make it small).
    static constexpr qint64 kWriteQueueLimit = 8 * 1024 * 1024;
    qint64 writeQueueLimit = kWriteQueueLimit;

    // Back to the start values (tests).
    void _reset();
    // The temporary folder of the last download (tests read what was written).
    QString _downloadFolder() const;

Q_SIGNALS:
    // Stage, progress, error, latest, putOff or the settings changed.
    void changed();
    void availableChanged();

private:
    Updates() = default;
    void notify() { Q_EMIT changed(); }
    QNetworkAccessManager& net();
    QCoro::Task<> _download(UpdateInfo info, QString file);
    bool _launch(const QString& file);
    static void _autoCheck();

    static inline std::optional<bool> s_supported;
    static inline std::optional<QString> s_platform;
    std::optional<UpdateInfo> m_latest;
    std::optional<QDateTime> m_lastChecked;
    QString m_error;
    bool m_notPublished = false;
    UpdateStage m_stage = UpdateStage::idle;
    double m_progress = 0;
    qint64 m_received = 0;
    QTimer* m_timer = nullptr;
    QSet<QString> m_putOff;
    std::optional<UpdateInfo> m_available;
    bool m_started = false;
    QNetworkAccessManager* m_net = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The shop keeps its records online and this device's data still waits to be sent there.
bool deviceDataWaitingUpload();

}  // namespace kasro
