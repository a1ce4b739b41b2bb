// The compiler in use keeps the lifetimes of temporaries in co_await expressions: a counted object
// captured by a lambda, the lambda passed through a plain forwarding function to a QCoro coroutine
// and awaited, is made and destroyed equally often. GCC 12 destroys such a closure once too often
// (at -O0 and -O2 alike), which is why the build uses clang 16 and why src/README.md ("Async code")
// keeps lambdas with captures out of co_await expressions. Were CI ever to build with a compiler
// that has the fault, these tests fail.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>
#include <chrono>

#include "support/coro.h"

namespace kasro::test {
namespace {

struct Counts {
    int made = 0;
    int gone = 0;
};
Counts counts;

struct Counted {
    Counted() { ++counts.made; }
    Counted(const Counted&) { ++counts.made; }
    Counted(Counted&&) noexcept { ++counts.made; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { ++counts.gone; }
};

// A coroutine that suspends once (a real event-loop round) before it calls what it was given.
template <class F>
QCoro::Task<int> later(F fn) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(1));
    co_await timer;
    co_return fn();
}
// A plain function (not a coroutine) that forwards to the coroutine, the shape of Repo::call.
template <class F>
QCoro::Task<int> call(F fn) {
    return later(std::move(fn));
}

QCoro::Task<int> assigned() {
    Counted c;
    int x = 0;
    x = co_await call([c] { return 1; });
    co_return x;
}
QCoro::Task<> statement() {
    Counted c;
    co_await call([c] { return 2; });
}
QCoro::Task<int> returned() {
    Counted c;
    co_return co_await call([c] { return 3; });
}

class CoroutineTemporariesTest : public ::testing::Test {
protected:
    void SetUp() override { counts = {}; }
};

TEST_F(CoroutineTemporariesTest, AssignedFromCoAwaitBalancesTheCapturedObject) {
    EXPECT_EQ(runTask(assigned()), 1);
    EXPECT_GT(counts.made, 1);
    EXPECT_EQ(counts.gone, counts.made);
}

TEST_F(CoroutineTemporariesTest, CoAwaitStatementBalancesTheCapturedObject) {
    runTask(statement());
    EXPECT_GT(counts.made, 1);
    EXPECT_EQ(counts.gone, counts.made);
}

TEST_F(CoroutineTemporariesTest, CoReturnCoAwaitBalancesTheCapturedObject) {
    EXPECT_EQ(runTask(returned()), 3);
    EXPECT_GT(counts.made, 1);
    EXPECT_EQ(counts.gone, counts.made);
}

}  // namespace
}  // namespace kasro::test
