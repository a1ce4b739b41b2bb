// Every KitTimer on a clock the test moves on itself, so that no test waits in real time for a
// toast, a debounce or a poll; back on Qt's clock when it goes.
#pragma once

#include <QCoreApplication>

#include "core/kit_timer.h"

namespace kasro::test {

struct ManualTimers {
    ManualTimers() { KitTimer::setManualClock(true); }
    ~ManualTimers() { KitTimer::setManualClock(false); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;
    // Moves the clock on, firing what falls due, then handles what the timeouts posted.
    void advance(int ms) {
        KitTimer::advance(ms);
        QCoreApplication::processEvents();
    }
};

}  // namespace kasro::test
