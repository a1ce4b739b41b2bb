/*
 * Fills function seams held by the store, session and routers with lambdas that look up the gate,
 * the sync service and the session at each call, so those layers reach sync without including it.
 */
#include "sync/store_hooks.h"

#include "app_state/session.h"
#include "data/accounts_api.h"
#include "data/books.h"
#include "data/data_bus.h"
#include "data/local_api.h"
#include "data/store.h"
#include "sync/online_gate.h"
#include "sync/sync_service.h"

namespace kasro {

void installStoreHooks() {
    OnlineGate::instance();
    SyncService::instance();
    Repo::setWriteBlock(&OnlineGate::storeWriteBlock);
    // Each committed change bumps the data bus, then restarts the sync service's change timer and
    // recounts pending rows; changed() does nothing while sync is not running.
    Repo::setOnChange([] {
        DataBus::instance().bump();
        SyncService::instance().changed();
    });
    installNumberingSeam();
}

void installNumberingSeam() {
    // Read on every store call, so start() and stop() switching the atomic flag take effect at
    // once.
    Repo::serviceNumbers = [] { return SyncService::serviceNumbering.load(); };
}

void installSessionSync() {
    Session::Sync& seam = Session::sync;
    seam.notNumbering = [] { SyncService::serviceNumbering = false; };
    seam.init = [] { return SyncService::instance().init(); };
    seam.start = [] { return SyncService::instance().start(); };
    seam.stop = [](bool flush) { return SyncService::instance().stop(flush); };
    seam.wipeLocal = [] { return SyncService::instance().wipeLocal(); };
    seam.syncCatalog = [] { return SyncService::instance().syncCatalog(); };
    seam.running = [] { return SyncService::instance().running(); };
    seam.pending = [] { return SyncService::instance().pending(); };
    seam.changed = [] { SyncService::instance().changed(); };
}

void installRouterSeam() {
    installSessionSync();
    LocalApi::caller = [] { return Session::instance().caller(); };
    AccountsApi::Seams& seams = AccountsApi::seams;
    seams.server = [] {
        const Session& s = Session::instance();
        // The same test SyncService::init uses to decide whether to start syncing.
        return s.signedIn() && s.isOnlineMode() && !s.uploadPending();
    };
    seams.pending = [] { return SyncService::instance().pending(); };
    // sync(true) rethrows a failed pass; it returns without a pass while sync is stopped or
    // stopping, and only asks for another pass while one runs.
    seams.sync = [] { return SyncService::instance().sync(true); };
    seams.staff = [] { return Session::instance().userName(); };
    SyncService::instance().setBooksUpload(
        {[] { return Books::hasPendingUpload(); }, [](ApiClient& client) { return Books::uploadTo(client); }});
}

}  // namespace kasro
