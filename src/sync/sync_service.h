// The synchronisation service of an online shop: the running flag and numbering, the two timers, the
// pass (token check, push, pull, shared catalogue, books upload, sync_last) with its failure verdict
// for the connectivity gate, the pending count and the local wipe.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"
#include "core/kit_timer.h"
#include "data/api_exception.h"

namespace kasro {

class ApiClient;
class Db;
struct SyncTable;

class SyncService : public QObject {
    Q_OBJECT
public:
    // offline: not running; idle: running, the last pass succeeded; syncing: a pass is under way;
    // error: running, the last pass failed; signedOut: the service refused the signed-in user.
    enum class State { Offline, Idle, Syncing, Error, SignedOut };

    // The steps of a pass that the push and pull work fills in; tests replace them. Each may fail
    // with ApiException; an empty step does nothing.
    struct Steps {
        std::function<QCoro::Task<>()> push;
        std::function<QCoro::Task<>()> pull;
        std::function<QCoro::Task<>()> catalog;
    };
    // The books' own upload, set by the books upload work: whether anything waits, then the upload.
    // Until it is set the pass sends no books.
    struct BooksUpload {
        std::function<QCoro::Task<bool>()> hasPendingUpload;
        std::function<QCoro::Task<qint64>(ApiClient&)> uploadTo;
    };
    // Waits and the clock; tests shorten the waits and fix the clock.
    struct Timing {
        std::chrono::milliseconds change{3000};         // a pass this long after the last local change
        std::chrono::milliseconds periodic{60000};      // a pass this often while running
        std::chrono::milliseconds catalogAge{1800000};  // on resume, a catalogue pull once the last is older
        std::function<QDateTime()> now;                 // empty: Clock::now
    };

    // One per program, on the UI thread.
    static SyncService& instance();

    // True exactly while synchronisation runs: the service then hands out document numbers, so the
    // store leaves `no` empty. Written by the service on the UI thread, read by the store on the worker.
    static std::atomic<bool> serviceNumbering;

    State state() const { return m_state; }
    QString lastError() const { return m_lastError; }
    // End of the last successful pass, from the setting sync_last at start-up.
    std::optional<QDateTime> lastSync() const { return m_lastSync; }
    // Local changes not sent yet: changed rows of the synchronised tables plus tombstones.
    qint64 pending() const { return m_pending; }
    qint64 clockOffset() const { return m_clockOffset; }
    void setClockOffset(qint64 ms) { m_clockOffset = ms; }
    bool busy() const { return m_busy; }
    bool again() const { return m_again; }
    bool running() const { return m_running; }
    bool catalogBusy() const { return m_catalogBusy; }
    std::optional<QDateTime> lastCatalogAt() const { return m_lastCatalogAt; }
    bool booksBusy() const { return m_booksBusy; }
    const KitTimer& changeTimer() const { return m_changeTimer; }
    const KitTimer& periodicTimer() const { return m_periodicTimer; }

    // Once at start-up, after the session knows its token: starts sync for a signed-in online shop
    // whose records are not waiting for their upload, else goes offline. A failure reaches the caller.
    QCoro::Task<> init();
    QCoro::Task<> start();
    // Never fails. Waits for a pass in flight: with flush that pass ends on its own and one last pass
    // follows (its errors ignored); without, the pass stops at its next step and writes nothing more.
    // A books upload under way is waited for as well.
    QCoro::Task<> stop(bool flush = false);
    // One pass; does nothing while not running. With throwErrors the pass's failure reaches the caller.
    QCoro::Task<> sync(bool throwErrors = false);
    // Empties the synchronised tables, tombstones, hidden-catalogue marks and the books in one
    // transaction with the change triggers silenced, then signals the change. The same transaction
    // puts sync_cursor, profile_at and profile_pushed back to "0": an empty database never keeps a
    // cursor that would skip the rows it no longer holds.
    // Empties the synchronised tables, the deletion markers, the hidden-catalogue marks and the books
    // in one transaction. With shopGone (the shop itself was deleted) the same transaction also
    // empties the shop's settings (Session::shopDataKeys) and its cached alert counts, and the
    // open and held bills go from memory.
    QCoro::Task<> wipeLocal(bool shopGone = false);
    // The whole device's records as one document for the service's import (device_upload.cpp). With
    // sent, each row's uid and updated_at by table go there as they were read (the caller keeps it).
    static QCoro::Task<Json> buildSnapshot(Json* sent = nullptr);
    // Sends every record of this device to the service once, marks what the service now holds as
    // sent and pulls again from the start. Waits for a pass in flight and runs while no pass runs.
    QCoro::Task<> uploadAll();
    // Pulls the shared catalogue; never fails; a call while one runs is dropped.
    QCoro::Task<> syncCatalog();
    // Counts the pending changes again and notifies; never fails.
    QCoro::Task<> recount();

    // A local change was committed: while sync runs, a pass follows shortly and the count is renewed.
    void changed();
    // The window is shown again, or the service can be reached again.
    void resumed();

    void setSteps(Steps steps) { m_steps = std::move(steps); }
    void setBooksUpload(BooksUpload upload) { m_books = std::move(upload); }
    void setTiming(Timing timing);
    const Timing& timing() const { return m_timing; }

    // ---- for the steps of a pass
    // Throws when the pass in flight was told to stop: a step calls it before it applies a page or
    // writes a cursor, so a stopped pass leaves the database as it was.
    void _checkLive() const;
    bool _cancelled() const { return m_cancel; }
    // A settings key as the session holds it ("" when absent).
    static QString _setting(const QString& key);
    // Silences (1) or restores (0) the change triggers; worker only, inside the step's transaction.
    static void _setFlag(Db& db, int value);

    // The text form of sync_last: local time, "T", milliseconds, no zone.
    static QString _lastText(const QDateTime& moment);
    // sync_last read back; none when empty or unreadable.
    static std::optional<QDateTime> _readLast(const QString& text);

    // ---- push and pull (sync_push.cpp, sync_pull.cpp)
    // Sends the unsent rows, tombstones and a newer shop profile; fails with the first error.
    QCoro::Task<> _push();
    // One push request's rows: the oldest changes, table by table in list order (withRows), then the
    // tombstones as deleted rows, at most the push budget in all. Worker only.
    static Json _pushBatch(Db& db, bool withRows);
    // Marks what the service accepted of those changes (a row or tombstone renewed since stays) and
    // applies its verdict on the refused rows. True when a refused row took the service's version.
    // Worker only.
    static bool _markPushed(Db& db, const Json& changes, const Json& rejected);
    // The shop profile as the push sends it, without its time.
    static Json _profile();
    // Applies the service's changes page by page; fails with the first error.
    QCoro::Task<> _pull();
    // A setting as a whole number; 0 when missing or unreadable.
    static qint64 _settingNumber(const QString& key);
    // Writes one row object of the service into its table. Worker only, inside the caller's
    // transaction with the change triggers silenced; clockOffset turns device times into service times.
    static void _applyRow(Db& db, const SyncTable& table, const Json& row, qint64 clockOffset, bool force = false);
    // The shop object of an answer: low-stock default, logo, profile.
    QCoro::Task<> _applyShop(Json answer);
    // The service clock of an answer.
    void _saveShopState(const Json& answer);
    // Fetches the logo of that tag; any failure leaves the settings for the next pull.
    QCoro::Task<> _fetchLogo(QString tag);
    // The failure of an answer that lacks what the exchange needs: the service's own JSON without it
    // is a service error (the service is reachable), anything else reads as a lost connection.
    static ApiException _badAnswer(const Json& answer);

    // Back to the start values: steps, books hook, timing and every field (tests).
    void _reset();

Q_SIGNALS:
    // The state, the last error, the last sync or the pending count changed.
    void updated();
    // A pass ended (after its closing steps).
    void passEnded();
    // A books upload ended; the next one may start.
    void booksEnded();

private:
    SyncService();
    QCoro::Task<> _pass(bool throwErrors);
    QCoro::Task<> _countPending();
    QCoro::Task<> _sendBooks();
    // One books upload, marked busy while it runs; with onlyWhenPending it first asks whether
    // anything waits. Never fails: what is not sent goes with the next books upload.
    QCoro::Task<> _uploadBooks(bool onlyWhenPending);
    QDateTime _now() const;
    // The upload's first step: the local deletions go as deleted rows through the push.
    QCoro::Task<> _sendTombstones();

    State m_state = State::Offline;
    QString m_lastError;
    std::optional<QDateTime> m_lastSync;
    qint64 m_pending = 0;
    qint64 m_clockOffset = 0;
    KitTimer m_changeTimer;  // tests move both on the manual clock
    KitTimer m_periodicTimer;
    bool m_busy = false;
    bool m_again = false;
    bool m_running = false;
    bool m_catalogBusy = false;
    std::optional<QDateTime> m_lastCatalogAt;
    bool m_booksBusy = false;
    // stop() is under way: no new pass starts except stop's own last one.
    int m_stopping = 0;
    // The pass in flight must stop at its next step.
    bool m_cancel = false;

    Steps m_steps;
    BooksUpload m_books;
    Timing m_timing;
};

using SyncState = SyncService::State;

}  // namespace kasro
