// Starting a task without waiting for it.
#pragma once

#include <QCoroTask>
#include <QDebug>
#include <exception>
#include <utility>

namespace kasro {

// How many detached tasks have not ended yet (UI thread): a test's teardown waits for none, so that
// no task outlives the objects it works on.
inline int& detachedRunning() {
    static int running = 0;
    return running;
}

// Runs the task to its end on its own; a failure goes to the debug log and no further, so use it
// only for best-effort work (revocations, background refreshes) whose own code reports what matters.
inline void startDetached(QCoro::Task<> task) {
    ++detachedRunning();
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Zone error: ") + QString::fromUtf8(error.what());
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Zone error: unknown");
        }
        --detachedRunning();
    }(std::move(task));
}

}  // namespace kasro
