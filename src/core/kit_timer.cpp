/*
 * Implements KitTimer as a wrapper over a QTimer, plus one process-wide manual clock for tests.
 * While that clock is on, start() records a due time and a start number and adds the timer to the
 * shared waiting list instead of arming the QTimer; advance() then fires due timers one at a time.
 * The destructor calls stop(), so the waiting list never keeps a destroyed timer.
 */
#include "core/kit_timer.h"

#include <QList>
#include <algorithm>

namespace kasro {

namespace {

struct KitManualClock {
    bool on = false;
    qint64 now = 0;
    quint64 starts = 0;
    QList<KitTimer*> waiting;
};

KitManualClock& kitManualClock() {
    static KitManualClock clock;
    return clock;
}

}  // namespace

KitTimer::KitTimer(QObject* parent) : QObject(parent) {
    m_qtimer.setSingleShot(true);
    connect(&m_qtimer, &QTimer::timeout, this, &KitTimer::timeout);
}

KitTimer::~KitTimer() { stop(); }

void KitTimer::start(int ms) {
    // Stopping first means a restart never leaves the timer twice in the waiting list or armed on
    // both clocks.
    stop();
    m_interval = std::max(ms, 0);
    KitManualClock& clock = kitManualClock();
    if (!clock.on) {
        m_qtimer.start(m_interval);
        return;
    }
    m_manual = true;
    // A repeating timer with no wait would fire for ever within one advance.
    m_due = clock.now + (m_single ? m_interval : std::max(m_interval, 1));
    m_order = ++clock.starts;
    clock.waiting.append(this);
}

void KitTimer::setSingleShot(bool single) {
    m_single = single;
    m_qtimer.setSingleShot(single);
}

void KitTimer::stop() {
    m_qtimer.stop();
    if (m_manual) {
        m_manual = false;
        kitManualClock().waiting.removeOne(this);
    }
}

bool KitTimer::isActive() const { return m_manual || m_qtimer.isActive(); }

void KitTimer::setManualClock(bool on) {
    KitManualClock& clock = kitManualClock();
    if (!on) {
        // Clearing m_manual as well means a later stop() or destruction does not look for the
        // timer in the emptied list.
        for (KitTimer* timer : std::as_const(clock.waiting)) timer->m_manual = false;
        clock.waiting.clear();
    }
    clock.on = on;
}

bool KitTimer::manualClock() { return kitManualClock().on; }

void KitTimer::advance(int ms) {
    KitManualClock& clock = kitManualClock();
    // A negative ms counts as 0, so the clock never moves back.
    const qint64 until = clock.now + std::max(ms, 0);
    for (;;) {
        // The next timer due: a timeout may start or stop others, so look again after each one.
        const auto next = std::min_element(clock.waiting.cbegin(), clock.waiting.cend(), [](KitTimer* a, KitTimer* b) {
            return a->m_due != b->m_due ? a->m_due < b->m_due : a->m_order < b->m_order;
        });
        // A timer due exactly at until still fires; later ones stay waiting.
        if (next == clock.waiting.cend() || (*next)->m_due > until) break;
        KitTimer* timer = *next;
        clock.now = timer->m_due;
        timer->stop();
        if (!timer->m_single) timer->start(timer->m_interval);  // the next round, counted from now
        // Example: a repeating 100 ms timer started at 0 fires at 100 and 200 in advance(250), and
        // the clock ends at 250 with the next round due at 300.
        Q_EMIT timer->timeout();
    }
    clock.now = until;
}

}  // namespace kasro
