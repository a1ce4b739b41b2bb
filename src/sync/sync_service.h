// The synchronisation service: its running flag and numbering, the local wipe and the pending count.
// The passes themselves (push, pull, catalogue pull) are not built yet and do nothing.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <atomic>

namespace kasro {

class SyncService : public QObject {
    Q_OBJECT
public:
    enum class State { Offline, Idle, Syncing, Error };

    // One per program, on the UI thread.
    static SyncService& instance();

    // True exactly while synchronisation runs: the service then hands out document numbers, so the
    // store leaves `no` empty. Written by the service on the UI thread, read by the store on the worker.
    static std::atomic<bool> serviceNumbering;

    State state() const { return m_state; }
    bool running() const { return m_running; }
    // Local changes not sent yet: changed rows of the synchronised tables plus tombstones.
    qint64 pending() const { return m_pending; }
    // The setting sync_last as read at init: when the last sync succeeded ("" = never).
    QString lastSync() const { return m_lastSync; }

    // Once at start-up, after the session knows its token: starts sync for a signed-in online shop
    // whose records are not waiting for their upload, else goes offline. A failure reaches the caller.
    QCoro::Task<> init();
    QCoro::Task<> start();
    // Never fails. With flush and sync running, one last pass (its errors ignored) comes first.
    QCoro::Task<> stop(bool flush = false);
    // Empties the synchronised tables, tombstones, hidden-catalogue marks and the books in one
    // transaction with the change triggers silenced, then signals the change.
    QCoro::Task<> wipeLocal();
    // Pulls the shared catalogue; never fails.
    QCoro::Task<> syncCatalog();
    // Counts the pending changes again and notifies; never fails.
    QCoro::Task<> recount();

    // A local change was committed: while sync runs, a pass follows shortly and the count is renewed.
    void changed();
    // The window is shown again.
    void resumed();

Q_SIGNALS:
    void updated();

private:
    SyncService() = default;
    QCoro::Task<> _pass();
    void _setState(State state);

    State m_state = State::Offline;
    bool m_running = false;
    qint64 m_pending = 0;
    QString m_lastSync;
};

}  // namespace kasro
