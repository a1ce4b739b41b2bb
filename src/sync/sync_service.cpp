#include "sync/sync_service.h"

#include "core/detached_task.h"
#include "data/store.h"
#include "sync/session.h"
#include "sync/sync_tables.h"

namespace kasro {

std::atomic<bool> SyncService::serviceNumbering{false};

SyncService& SyncService::instance() {
    static SyncService* service = new SyncService;
    return *service;
}

void SyncService::_setState(State state) {
    m_state = state;
    Q_EMIT updated();
}

QCoro::Task<> SyncService::init() {
    Session& session = Session::instance();
    m_lastSync = session.setting(QStringLiteral("sync_last"));
    if (session.signedIn() && session.isOnlineMode() && session.setting(QStringLiteral("upload_pending")) != "1") {
        co_await start();
        co_return;
    }
    m_state = State::Offline;
    co_await recount();
    startDetached(syncCatalog());
}

QCoro::Task<> SyncService::start() {
    m_running = true;
    serviceNumbering = true;
    _setState(State::Idle);
    co_await _pass();
}

QCoro::Task<> SyncService::stop(bool flush) {
    if (flush && m_running) {
        try {
            co_await _pass();
        } catch (...) {
        }
    }
    m_running = false;
    serviceNumbering = false;
    m_state = State::Offline;
    // The count is read right after a stop (shop switch, sign-out): make it current.
    co_await recount();
}

QCoro::Task<> SyncService::_pass() {
    // Push and pull are not built yet: nothing leaves the device, so the count stays as it is.
    co_return;
}

QCoro::Task<> SyncService::recount() {
    try {
        m_pending = co_await Repo::call([](Db& db) {
            qint64 n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_tombstones")).get<qint64>();
            for (const SyncTable& t : syncTables())
                n += db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.name + QStringLiteral(" WHERE dirty = 1"))
                         .get<qint64>();
            return n;
        });
    } catch (...) {
        // An unreadable database keeps the last count; the next change counts again.
    }
    Q_EMIT updated();
}

QCoro::Task<> SyncService::wipeLocal() {
    co_await Repo::call([](Db& db) {
        db.transaction([&] {
            // The triggers stay quiet while applying is 1; a rollback restores the 0 as well.
            db.run(QStringLiteral("UPDATE sync_flag SET applying = 1"));
            const auto& tables = syncTables();
            for (auto it = tables.rbegin(); it != tables.rend(); ++it)
                db.run(QStringLiteral("DELETE FROM ") + it->name);
            for (const char* table :
                 {"sync_tombstones", "catalog_hidden", "acc_vouchers", "acc_accounts", "move_costs"})
                db.run(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            db.run(QStringLiteral("UPDATE sync_flag SET applying = 0"));
        });
    });
    m_pending = 0;
    Repo::notifyChanged();
    Q_EMIT updated();
}

QCoro::Task<> SyncService::syncCatalog() {
    // The shared-catalogue pull is not built yet.
    co_return;
}

void SyncService::changed() {
    if (!m_running) return;
    startDetached(recount());
}

void SyncService::resumed() {
    // A pass, or a catalogue pull, once those are built.
}

}  // namespace kasro
