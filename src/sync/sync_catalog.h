// The shared product catalogue's pull: the service's common list of products and categories, offered
// to every shop as suggestions, fetched page by page into the local catalogue tables.
#pragma once

#include <QCoroTask>

namespace kasro {

// Pages from the setting catalog_cursor on, at most kCatalogPages of them, each stored in one
// transaction; stops when the service's cursor stays where it was or nothing more follows. The data
// bus is bumped once when any rows arrived, also when a later page fails. Failures reach the caller;
// SyncService::syncCatalog, which runs this as its catalogue step, swallows them.
QCoro::Task<> pullSharedCatalog();

inline constexpr int kCatalogPages = 200;

}  // namespace kasro
