// Running coroutines to completion inside a test.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>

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
// No deadline of its own: a task that never ends is a hung test, which the test main's per-test
// time-out stops and names; a deadline here would only race a busy machine.
inline void spinUntil(const bool& done) {
    while (!done) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
}  // namespace detail

// Runs the task on a nested event loop until it finishes; its exception is rethrown here.
// (A second argument, once a deadline, is accepted and ignored: see spinUntil.)
template <class T>
T runTask(QCoro::Task<T> task, int = 0) {
    auto out = std::make_shared<detail::Outcome<T>>();
    detail::drive(std::move(task), out);
    detail::spinUntil(out->done);
    if (out->error) std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void runTask(QCoro::Task<> task, int = 0) {
    auto out = std::make_shared<detail::VoidOutcome>();
    detail::driveVoid(std::move(task), out);
    detail::spinUntil(out->done);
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

// Processes events until the condition holds, for as long as it takes: a condition that never holds
// is a hung test, which the test main's per-test time-out stops and names. Always true (callers
// assert on it); a second argument, once a deadline, is accepted and ignored.
template <class F>
bool waitUntil(F condition, int = 0) {
    while (!condition()) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Processes events for the given time (for timers and queued signals), then what that time left
// posted: on a busy machine the time can be over before the loop first runs, and a chain of posted
// events (a resize, then the layout it asks for) would otherwise be cut after its first link.
inline void settle();
inline void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    settle();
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
