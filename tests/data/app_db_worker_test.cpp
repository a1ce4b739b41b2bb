#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include "data/app_db.h"
#include "support/coro.h"

using namespace kasro;
using kasro::test::runTask;

namespace {
QCoro::Task<std::vector<int>> queueInOrder(AppDb& db, std::vector<Qt::HANDLE>& threads) {
    std::vector<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(db.run([i, &threads](Db&) {
            threads.push_back(QThread::currentThreadId());
            return i;
        }));
    for (auto& t : tasks) order.push_back(co_await std::move(t));
    co_return order;
}
}  // namespace

TEST(AppDbWorker, JobsRunInOrderOnOneWorkerThread) {
    AppDb db(QStringLiteral(":memory:"));
    std::vector<Qt::HANDLE> threads;
    auto order = runTask(queueInOrder(db, threads));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 5u);
    for (auto t : threads) {
        EXPECT_EQ(t, threads.front());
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
        runTask(db.run([](Db& c) { c.exec(QStringLiteral("SELECT * FROM missing_table")); }));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code, "db_error");
        EXPECT_TRUE(e.message.contains("missing_table"));
    }
}

TEST(AppDbWorker, UiTimerKeepsFiringDuringALongJob) {
    AppDb db(QStringLiteral(":memory:"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    runTask(db.run([](Db&) { QThread::msleep(200); }));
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
    EXPECT_EQ(rows[0].dump(), R"({"z":"x'; DROP TABLE t; --","a":3,"m":2.5,"n":null})");
}
