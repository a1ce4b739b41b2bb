// Starting a task without waiting for it.
#pragma once

#include <QCoroTask>
#include <utility>

namespace kasro {

// Runs the task to its end on its own; a failure is dropped, so use it only for best-effort work
// (revocations, background refreshes) whose own code reports what matters.
inline void startDetached(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

}  // namespace kasro
