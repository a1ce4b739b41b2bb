// The synchronisation service. For now only its process-wide numbering flag, which the store reads.
#pragma once

#include <atomic>

namespace kasro {

class SyncService {
public:
    // True exactly while synchronisation runs: the service then hands out document numbers, so the
    // store leaves `no` empty. Written by the service on the UI thread, read by the store on the worker.
    static std::atomic<bool> serviceNumbering;
};

}  // namespace kasro
