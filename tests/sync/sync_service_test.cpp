#include "sync/sync_service.h"

#include <gtest/gtest.h>

#include "sync/session_fixture.h"

namespace kasro::test {
namespace {

TEST_F(SessionTest, PendingCountsChangedRowsAndTombstones) {
    addCategories(3);
    sql("UPDATE categories SET dirty = 0 WHERE rowid = 1");
    sql("DELETE FROM categories WHERE rowid = 2");
    runTask(SyncService::instance().recount());
    EXPECT_EQ(SyncService::instance().pending(), 2);  // one changed row, one tombstone
}

TEST_F(SessionTest, WipeLocalEmptiesTheShopsRecordsQuietly) {
    addCategories(2);
    sql("DELETE FROM categories WHERE rowid = 1");
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 'x')");
    sql("INSERT INTO catalog_categories(uid, name) VALUES ('c1', 'Shared')");
    sql("INSERT INTO acc_accounts(code, name, account_type) VALUES ('5001', 'Rent', 'expense')");
    runTask(session().saveSettings(oneSetting("phone", "1")));
    QCoreApplication::processEvents();
    const int signalsBefore = changeSignals;

    runTask(SyncService::instance().wipeLocal());
    QCoreApplication::processEvents();
    for (const char* table : {"categories", "sync_tombstones", "catalog_hidden", "acc_accounts"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("catalog_categories"), 1);  // the shared catalogue is no shop record
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT applying FROM sync_flag").get<qint64>(); }), 0);
    EXPECT_EQ(settingsInDb().value("phone"), "1");
    EXPECT_EQ(SyncService::instance().pending(), 0);
    EXPECT_EQ(changeSignals, signalsBefore + 1);
}

TEST_F(SessionTest, NumberingRunsFromStartToStopAndRestoreClearsIt) {
    runTask(SyncService::instance().start());
    EXPECT_TRUE(SyncService::serviceNumbering);
    runTask(SyncService::instance().stop(true));
    EXPECT_FALSE(SyncService::serviceNumbering);
    EXPECT_EQ(SyncService::instance().state(), SyncService::State::Offline);

    SyncService::serviceNumbering = true;  // as left by a run that ended abruptly
    runTask(session().restore());
    EXPECT_FALSE(SyncService::serviceNumbering);  // signed out: sync stays off
}

}  // namespace
}  // namespace kasro::test
