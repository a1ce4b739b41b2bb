// Running coroutines to completion inside a test.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kasro::test {

namespace detail {
// Kept on the heap and shared with the driving coroutine: when a test gives up waiting, the coroutine
// may still finish later and must not write into the test's finished stack frame.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
struct VoidOutcome {
    std::exception_ptr error;
    bool done = false;
};

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::shared_ptr<VoidOutcome> out) {
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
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
    auto out = std::make_shared<detail::Outcome<T>>();
    detail::drive(std::move(task), out);
    detail::spinUntil(out->done, timeoutMs);
    if (out->error) std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 30000) {
    auto out = std::make_shared<detail::VoidOutcome>();
    detail::driveVoid(std::move(task), out);
    detail::spinUntil(out->done, timeoutMs);
    if (out->error) std::rethrow_exception(out->error);
}

// Helpers for tests that leave a task running. A lambda coroutine with captures must not stand in for
// these: its frame refers to the closure object, which an immediately invoked lambda destroys at the
// end of the statement while the coroutine still runs (and GCC 12 mishandles captured lambdas passed
// into coroutines). A test uses captureless coroutines taking what they need by value (pointers to
// its own objects are fine), like these.

// Awaits the task and stores its result at *out.
template <class T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}
// Awaits the task, then sets *done.
inline QCoro::Task<> awaitThenSet(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}
inline QCoro::Task<> awaitThenSet(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}
// Counts a call, for a hook that only counts how often it ran.
inline QCoro::Task<> countCall(int* calls) {
    ++*calls;
    co_return;
}
// Ends at once.
inline QCoro::Task<> finished() { co_return; }
// Answers the value at once.
template <class T>
QCoro::Task<T> taskOf(T value) {
    co_return value;
}

// Processes events until the condition holds; false when it did not within the time. The time is
// generous on purpose: it only bounds a failing test, a passing one returns as soon as the condition
// holds, so a loaded machine does not make it fail.
template <class F>
bool waitUntil(F condition, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Processes events for the given time (for timers and queued signals).
inline void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Handles what is already posted (queued signals and resumptions, zero-time single shots, deferred
// deletes) without waiting for anything that lies ahead: for waits a test drives itself.
inline void settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace kasro::test
