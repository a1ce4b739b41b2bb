// Small helpers the screen benches share: waiting on a condition and painting one frame.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <functional>

#include "core/detached_task.h"

namespace kasro::bench {

// The CPU time this thread has used.
inline qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// This thread's CPU time over a benchmark's loop, as the counter "cpu_ms" per iteration: made just
// before the loop, it reports as it goes. With the store's read on its worker thread, it is what the
// screen itself spends; steadier than wall time on a busy machine.
struct CpuTime {
    explicit CpuTime(benchmark::State& state) : state(state), start(threadCpuNs()) {}
    ~CpuTime() {
        state.counters["cpu_ms"] =
            benchmark::Counter(double(threadCpuNs() - start) / 1e6, benchmark::Counter::kAvgIterations);
    }
    CpuTime(const CpuTime&) = delete;
    CpuTime& operator=(const CpuTime&) = delete;
    benchmark::State& state;
    qint64 start;
};

// The time this thread has spent runnable but waiting for a core (Linux scheduler statistics; 0 where
// they are not kept). A step less this wait is what the same step takes on a machine with a free core.
inline qint64 threadQueuedNs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.size() >= 2 ? parts[1].toLongLong() : 0;
}

// Waits as the app's event loop does: asleep until an event comes (the worker's answer, a paint), so
// the wait takes no core from the database worker on a busy machine and no CPU time of the UI thread;
// the tick wakes it now and then.
inline void until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        // A wait that never ends is a broken bench (a shop too small for what it waits for, a page
        // that never answers): stop it loudly rather than time a step that did not happen.
        if (t.elapsed() > 120000) qFatal("bench: a wait did not end within two minutes");
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Before the program ends: lets what the pages left running end (detached tasks such as picture
// fetches waiting out their pause), so that the leak check at exit sees only real leaks.
inline void settle() {
    until([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return detachedRunning() <= 0;
    });
}

// Runs a task to its end on this thread's event loop.
inline void finish(QCoro::Task<> task) {
    bool done = false;
    [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    until([&] { return done; });
}

// Runs the event loop until `done` holds.
inline void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs what one frame on screen runs: the waiting layout requests, then the update request that paints
// the window's changed parts into its backing store, once. Says whether anything in `window` painted,
// so a bench can tell a real frame from an idle pass. (Grabbing the window after this would paint all
// of it a second time, which no frame on screen does.)
inline bool paintFrame(QWidget* window) {
    struct Watch : QObject {
        QWidget* top = nullptr;
        bool painted = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w == top || top->isAncestorOf(w)) painted = true;
            }
            return false;
        }
    } watch;
    watch.top = window;
    qApp->installEventFilter(&watch);
    QApplication::processEvents();
    qApp->removeEventFilter(&watch);
    return watch.painted;
}

}  // namespace kasro::bench
