/*
 * Fills the sync service's pass steps: push and pull call the singleton's own exchanges, the
 * catalogue step calls pullSharedCatalog.
 */
#include "sync/sync_steps.h"

#include "sync/sync_catalog.h"
#include "sync/sync_service.h"

namespace kasro {

void installSyncSteps() {
    SyncService& sync = SyncService::instance();
    SyncService::Steps steps;
    steps.push = [&sync] { return sync._push(); };
    steps.pull = [&sync] { return sync._pull(); };
    steps.catalog = &pullSharedCatalog;
    sync.setSteps(std::move(steps));
}

}  // namespace kasro
