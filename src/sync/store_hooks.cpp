#include "sync/store_hooks.h"

#include "data/data_bus.h"
#include "data/store.h"
#include "sync/online_gate.h"
#include "sync/sync_service.h"

namespace kasro {

void installStoreHooks() {
    OnlineGate::instance();
    SyncService::instance();
    Repo::setWriteBlock(&OnlineGate::storeWriteBlock);
    Repo::setOnChange([] {
        DataBus::instance().bump();
        SyncService::instance().changed();
    });
    installNumberingSeam();
}

void installNumberingSeam() {
    Repo::serviceNumbers = [] { return SyncService::serviceNumbering.load(); };
}

}  // namespace kasro
