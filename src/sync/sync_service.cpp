#include "sync/sync_service.h"

namespace kasro {

std::atomic<bool> SyncService::serviceNumbering{false};

}  // namespace kasro
