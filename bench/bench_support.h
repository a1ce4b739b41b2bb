// Small helpers the screen benches share: waiting on a condition and painting one frame.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kasro::bench {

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
