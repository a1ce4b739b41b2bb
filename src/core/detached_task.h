// Starting a task without waiting for it.
#pragma once

#include <QCoroTask>
#include <QDebug>
#include <exception>
#include <utility>

namespace kasro {

// Runs the task to its end on its own; a failure goes to the debug log and no further, so use it
// only for best-effort work (revocations, background refreshes) whose own code reports what matters.
inline void startDetached(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Zone error: ") + QString::fromUtf8(error.what());
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Zone error: unknown");
        }
    }(std::move(task));
}

}  // namespace kasro
