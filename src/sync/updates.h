// The in-app updates as far as the shell needs them: the newest update found and the start of the
// checks. The checks themselves come with the updates area; until then nothing is ever found.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace kasro {

// One entry of the update feed.
struct UpdateInfo {
    QString version;
    qint64 minBuild = 0;  // above this app's build: the update must be installed
};

class Updates : public QObject {
    Q_OBJECT
public:
    static Updates& instance();
    // This app's own build number.
    static constexpr qint64 kBuild = 1;

    static const std::optional<UpdateInfo>& available() { return instance().m_available; }
    static void setAvailable(std::optional<UpdateInfo> info);
    // Starts the checks once per process; later calls do nothing.
    static void start();
    static bool started() { return instance().m_started; }
    static QCoro::Task<bool> shouldPrompt(UpdateInfo info);
    static bool required(const UpdateInfo& info) { return info.minBuild > kBuild; }
    void _reset();

Q_SIGNALS:
    void availableChanged();

private:
    Updates() = default;
    std::optional<UpdateInfo> m_available;
    bool m_started = false;
};

// The shop keeps its records online and this device's data still waits to be sent there.
bool deviceDataWaitingUpload();

}  // namespace kasro
