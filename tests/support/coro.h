// Running coroutines to completion inside a test.
#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kasro::test {

namespace detail {
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, bool& done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
inline void spinUntil(const bool& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.elapsed() > timeoutMs) throw std::runtime_error("task did not finish in time");
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
}  // namespace detail

// Runs the task on a nested event loop until it finishes; its exception is rethrown here.
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 30000) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    detail::drive(std::move(task), out, error, done);
    detail::spinUntil(done, timeoutMs);
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 30000) {
    std::exception_ptr error;
    bool done = false;
    detail::driveVoid(std::move(task), error, done);
    detail::spinUntil(done, timeoutMs);
    if (error) std::rethrow_exception(error);
}

// Processes events for the given time (for timers and queued signals).
inline void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace kasro::test
