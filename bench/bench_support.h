// Small helpers the screen benches share: waiting on a condition and painting one frame.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <functional>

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
