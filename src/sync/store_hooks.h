// What start-up sets from the sync layer for the layers below it: the store's two hooks (every store
// write passes the connectivity gate, every committed change bumps the data bus and tells the sync
// service), the store's numbering seam, the session's calls into sync and the routers' seams.
#pragma once

namespace kasro {

// UI thread; makes the gate and the sync service first, so the worker only reads what exists. Sets
// the numbering seam too.
void installStoreHooks();

// Points Repo::serviceNumbers at SyncService::serviceNumbering: the store asks, never includes sync.
void installNumberingSeam();

// Points Session::sync at the sync service: the session starts, stops and wipes through it without
// including it.
void installSessionSync();

// Points the routers at the session and the sync service, read afresh at every call: the local
// router's caller, the accounting router's seams, and the sync service's books upload. Installs the
// session's sync calls too.
void installRouterSeam();

}  // namespace kasro
