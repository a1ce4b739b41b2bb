/*
 * Checks the worker behind AppDb and the Db connection it hands to jobs. Jobs passed to run
 * execute in queue order on one thread that is not the caller's. A job's ApiException reaches the
 * awaiting code unchanged, and an SQL failure arrives as an ApiException with code "db_error".
 * drain blocks until detached jobs finish, and timers on the calling thread keep firing while a
 * job runs. Rows come back as JSON objects in column order with SQLite's types, and Db caches
 * prepared statements per SQL text up to a bound, resets them between uses and empties the cache
 * on close.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "core/detached_task.h"
#include "data/app_db.h"
#include "support/coro.h"

using namespace kasro;
using kasro::test::runTask;

namespace {
// All five jobs are queued before any is awaited, so the worker holds several at once. threads
// records, in execution order, the thread that ran each job.
QCoro::Task<std::vector<int>> queueInOrder(AppDb* db, std::vector<Qt::HANDLE>* threads) {
    std::vector<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(db->run([i, threads](Db&) {
            threads->push_back(QThread::currentThreadId());
            return i;
        }));
    // The tasks are awaited in the order they were queued, so order pairs each result with the job
    // that made it.
    for (auto& t : tasks) order.push_back(co_await std::move(t));
    co_return order;
}
}  // namespace

TEST(AppDbWorker, JobsRunInOrderOnOneWorkerThread) {
    AppDb db(QStringLiteral(":memory:"));
    std::vector<Qt::HANDLE> threads;
    auto order = runTask(queueInOrder(&db, &threads));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 5u);
    for (auto t : threads) {
        EXPECT_EQ(t, threads.front());
        // No job body runs on the calling thread, although all of them share one worker thread.
        EXPECT_NE(t, QThread::currentThreadId());
    }
}

TEST(AppDbWorker, ApiExceptionArrivesUnchangedAndOtherErrorsBecomeDatabaseErrors) {
    AppDb db(QStringLiteral(":memory:"));
    try {
        runTask(db.run([](Db&) -> int {
            throw ApiException(QStringLiteral("Nothing left in this batch"), QStringLiteral("bad_request"), 400);
        }));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message, "Nothing left in this batch");
        EXPECT_EQ(e.code, "bad_request");
        EXPECT_EQ(e.status, 400);
    }
    try {
        // The engine's own error is not an ApiException, so it is wrapped: the code becomes
        // "db_error" and the message keeps the engine's text, which names the table.
        runTask(db.run([](Db& c) { c.exec(QStringLiteral("SELECT * FROM missing_table")); }));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code, "db_error");
        EXPECT_TRUE(e.message.contains("missing_table"));
    }
}

TEST(AppDbWorker, DrainWaitsForEveryJobQueuedBeforeIt) {
    AppDb db(QStringLiteral(":memory:"));
    std::atomic<int> finished{0};
    // Started without waiting, as the application's background work is; drain must not return
    // while they are still queued or running.
    for (int i = 0; i < 3; ++i)
        startDetached(db.run([&finished](Db&) {
            QThread::msleep(30);
            ++finished;
        }));
    // Each job sleeps 30 ms, so three take about 90 ms. If drain returned while a job was still
    // queued or sleeping, finished would be below 3.
    db.drain();
    EXPECT_EQ(finished.load(), 3);
}

TEST(AppDbWorker, UiTimerKeepsFiringDuringALongJob) {
    AppDb db(QStringLiteral(":memory:"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    runTask(db.run([](Db&) { QThread::msleep(200); }));
    // A 20 ms timer across a 200 ms job would tick about ten times if the loop were never blocked;
    // 4 leaves room for a loaded machine.
    EXPECT_GE(ticks, 4);
}

TEST(AppDbWorker, RowsKeepColumnOrderAndSqliteTypes) {
    AppDb db(QStringLiteral(":memory:"));
    Json rows = runTask(db.run([](Db& c) {
        c.exec(QStringLiteral("CREATE TABLE t (z TEXT, a INTEGER, m REAL, n TEXT)"));
        c.run(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?)"),
              Json::array({"x'; DROP TABLE t; --", 3, 2.5, nullptr}));
        return c.query(QStringLiteral("SELECT * FROM t"));
    }));
    ASSERT_EQ(rows.size(), 1u);
    // Keys follow the declared column order z, a, m, n rather than sorted order, INTEGER and REAL
    // come back as 3 and 2.5, and NULL comes back as null.
    EXPECT_EQ(rows[0].dump(), R"({"z":"x'; DROP TABLE t; --","a":3,"m":2.5,"n":null})");
}

// Statements are kept per text and reused, yet each call starts clean: no bindings carried over, no
// read left open, a table changed since is read as it is now, and a repeated name keeps the last value.
TEST(DbStatements, ReusedStatementsStartCleanAndFollowTheSchema) {
    // A file rather than ":memory:", so that a second connection can open the same database.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.db"));
    Db c;
    c.open(path);
    c.exec(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));
    for (int i = 0; i < 3; ++i) c.run(QStringLiteral("INSERT INTO t VALUES (?, ?)"), Json::array({i, "x"}));
    // Three inserts with the same text share a single cached statement.
    EXPECT_EQ(c.cachedStatements(), 1u);
    const QString one = QStringLiteral("SELECT * FROM t WHERE a >= ? ORDER BY a");
    EXPECT_EQ(c.queryOne(one, Json::array({1})).dump(), R"({"a":1,"b":"x"})");  // stopped after one row
    // Another connection can write at once: the reused statement holds no read open.
    Db other;
    other.open(path);
    // With busy_timeout 0, BEGIN EXCLUSIVE fails at once if c still held a read open from
    // queryOne. Its success shows the statement was reset after the first row.
    other.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    other.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(c.query(one, Json::array()).size(), 0u);  // no value bound: a is compared with null
    c.exec(QStringLiteral("ALTER TABLE t ADD COLUMN c TEXT DEFAULT 'new'"));
    // The cached SELECT * picks up column c added after it was first prepared, filled with its
    // default.
    EXPECT_EQ(c.queryOne(one, Json::array({2})).dump(), R"({"a":2,"b":"x","c":"new"})");
    // Two result columns share the name v, so the later one, b's "x", overwrites a's 0 in the row
    // object.
    EXPECT_EQ(c.queryOne(QStringLiteral("SELECT a AS v, b AS v FROM t WHERE a = 0")).dump(), R"({"v":"x"})");
    // kCachedStatements + 10 distinct texts are run, yet the cache stops growing at
    // kCachedStatements.
    for (int i = 0; i < int(Db::kCachedStatements) + 10; ++i) c.scalar(QStringLiteral("SELECT %1").arg(i));
    EXPECT_EQ(c.cachedStatements(), Db::kCachedStatements);
    c.close();
    EXPECT_EQ(c.cachedStatements(), 0u);
}
