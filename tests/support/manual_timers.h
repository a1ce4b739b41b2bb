// Every KitTimer on a clock the test moves on itself, so that no test waits in real time for a
// toast, a debounce or a poll; back on Qt's clock when it goes, unless an outer one (a fixture's)
// still holds it.
#pragma once

#include <QCoreApplication>

#include "core/kit_timer.h"

namespace kasro::test {

struct ManualTimers {
    ManualTimers() : m_outer(KitTimer::manualClock()) { KitTimer::setManualClock(true); }
    ~ManualTimers() {
        if (!m_outer) KitTimer::setManualClock(false);
    }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;
    // Moves the clock on, firing what falls due, then handles what the timeouts posted.
    void advance(int ms) {
        KitTimer::advance(ms);
        QCoreApplication::processEvents();
    }

private:
    bool m_outer;
};

}  // namespace kasro::test
