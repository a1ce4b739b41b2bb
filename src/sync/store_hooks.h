// The store's two hooks as start-up sets them: every store write passes the connectivity gate, and
// every committed change bumps the data bus and tells the sync service.
#pragma once

namespace kasro {

// UI thread; makes the gate and the sync service first, so the worker only reads what exists. Sets
// the numbering seam too.
void installStoreHooks();

// Points Repo::serviceNumbers at SyncService::serviceNumbering: the store asks, never includes sync.
void installNumberingSeam();

}  // namespace kasro
