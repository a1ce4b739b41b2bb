// The connectivity gate of an online shop: polls the service's health, counts failures (its own
// checks and failed sync passes), refuses store writes and covers the application while the service
// cannot be reached, and swallows the back action meanwhile.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QMutex>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/kit_timer.h"

namespace kasro {

class OnlineGate : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>()>;
    struct Timing {
        std::chrono::milliseconds pollEvery{12000};     // while the service is up
        std::chrono::milliseconds retryEvery{5000};     // while down or after a failure
        std::chrono::milliseconds probeTimeout{12000};  // a health request is abandoned after this
    };
    static constexpr int kDownAfter = 2;
    static const QString& refusalText();

    // One per program, on the UI thread.
    static OnlineGate& instance();

    // ---- state
    bool down() const { return m_down; }
    bool syncFailed() const { return m_syncFailed; }
    int failures() const { return m_failures; }
    bool checking() const { return m_checking; }
    bool attached() const { return m_attached; }
    bool foreground() const { return m_foreground; }
    // The period of the running poll timer; none when no timer runs.
    std::optional<std::chrono::milliseconds> period() const { return m_period; }

    // The refusal text while writes must be refused.
    std::optional<QString> writeBlock() const;
    // Down while the gate applies: the connect screen covers the application exactly then.
    bool blocked() const;
    // Whether the gate applies now (signed in to an online shop).
    bool applies() const { return m_applies ? m_applies() : false; }

    // ---- operations
    // Once per process: follows the session, watches the lifecycle and the back action.
    void attach();
    // One health check; a call while one is in flight does nothing.
    QCoro::Task<> check();
    // The sync service's verdict after a pass.
    void reported(bool reachable);
    void setForeground(bool front);
    void watchBack();
    // What an application state means for polling: in front, behind, or no change (inactive).
    static std::optional<bool> frontOf(Qt::ApplicationState state);

    // The health request: GET base + "/health", no token, no retry, judged by isHealthAnswer.
    static QCoro::Task<bool> ping();
    static bool isHealthAnswer(int status, const QByteArray& body);

    // The store's write gate: asked on the database worker, it reads the snapshot the gate keeps.
    static std::optional<QString> storeWriteBlock();

    // ---- seams for tests
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    void setApplies(std::function<bool()> applies);
    void setTiming(const Timing& timing) { m_timing = timing; }
    static const Timing& timing() { return instance().m_timing; }
    // Back to the start values (tests); stays attached.
    void _reset();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnlineGate();
    bool _onlinePlan() const;
    void _follow();
    void _up();
    void _failed(bool look = false);
    void _setDown(bool value);
    void _schedule(std::optional<bool> down = std::nullopt);
    void _stopTimer();
    void _clear();
    void _announceBack();
    void _notify();
    void _refreshSnapshot();
    static bool _isBackAction(QEvent* event);

    Probe m_probe;
    std::function<bool()> m_applies;
    bool m_down = false;
    bool m_syncFailed = false;
    int m_failures = 0;
    bool m_checking = false;
    bool m_attached = false;
    bool m_lastApplies = false;
    bool m_foreground = true;
    KitTimer m_timer;  // repeating; tests move it on the manual clock
    std::optional<std::chrono::milliseconds> m_period;
    bool m_watchingBack = false;
    Timing m_timing;
    // Bumped by _reset, so that a probe from before it changes nothing when it ends.
    quint64 m_generation = 0;

    // What writeBlock answered at the last change, for the database worker.
    mutable QMutex m_snapshotMutex;
    std::optional<QString> m_snapshot;
};

}  // namespace kasro
