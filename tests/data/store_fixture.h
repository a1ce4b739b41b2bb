// A fresh store per test: a private in-memory database, open hooks, no sync numbering, a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "core/clock.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/store.h"
#include "support/coro.h"
#include "sync/sync_service.h"

namespace kasro::test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(8, 9, 10)));
        m_db = std::make_unique<AppDb>(QStringLiteral(":memory:"));
        Repo::useDb(m_db.get());
        Repo::setWriteBlock({});
        Repo::setOnChange([this] { ++changeSignals; });
        SyncService::serviceNumbering = false;
    }
    void TearDown() override {
        QCoreApplication::processEvents();  // deliver queued change signals while the fixture lives
        Repo::setOnChange({});
        Repo::setWriteBlock({});
        SyncService::serviceNumbering = false;
        Repo::useDb(nullptr);
        m_db.reset();
        Clock::reset();
    }

    // Runs fn(Db&) as one job on the store's worker.
    template <class F>
    auto job(F fn) {
        return runTask(Repo::call(std::move(fn)));
    }
    // Runs body(Txn&) through the write gate.
    template <class F>
    auto write(F body) {
        return runTask(Repo::write(std::move(body)));
    }
    // Plain SQL for rows whose store operations are not built yet.
    void sql(const QString& statement, const Json& params = Json::array()) {
        job([statement, params](Db& c) { c.run(statement, params); });
    }

    int changeSignals = 0;
    std::unique_ptr<AppDb> m_db;
};

}  // namespace kasro::test
