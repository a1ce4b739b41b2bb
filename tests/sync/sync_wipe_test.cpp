// The local wipe when the device moves to another shop: what goes, what stays, and the cursors.
#include <gtest/gtest.h>

#include "app_state/session_fixture.h"
#include "data/sync_tables.h"
#include "sync/sync_service.h"

namespace kasro::test {
namespace {

class WipeTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        runTask(session().saveSettings({{"shop_id", "1"},
                                        {"sync_cursor", "57"},
                                        {"profile_at", "1700"},
                                        {"profile_pushed", "1600"},
                                        {"catalog_cursor", "33"}}));
        // Two rows in every synchronised table, one of them deleted: a tombstone each.
        for (const SyncTable& t : syncTables()) {
            const QString kept = "a-" + t.name, gone = "b-" + t.name;
            sql("INSERT INTO " + t.name + "(uid) VALUES (?), (?)", Json::array({kept, gone}));
            sql("DELETE FROM " + t.name + " WHERE uid = ?", Json::array({gone}));
        }
        sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 'x')");
        sql("INSERT INTO catalog_categories(uid, name) VALUES ('c1', 'Shared')");
        sql("INSERT INTO catalog_medicines(uid, name) VALUES ('m1', 'Shared')");
        sql("INSERT INTO acc_accounts(code, name, account_type) VALUES ('5001', 'Rent', 'expense')");
        sql("INSERT INTO acc_vouchers(kind, no, date, debit_account_id, credit_account_id, amount) "
            "VALUES ('payment', 1, '2026-01-05', 1, 1, 500)");
        runTask(SyncService::instance().recount());
    }
    qint64 shopRows() {
        qint64 n = 0;
        for (const SyncTable& t : syncTables()) n += count(t.name);
        return n;
    }
};

TEST_F(WipeTest, AMoveEmptiesTheShopAndItsCursorsStayResetWhenTheCallersSaveFails) {
    ASSERT_EQ(SyncService::instance().pending(), 28);
    // The caller's own save after the wipe fails (it carries shop_id).
    sql("CREATE TRIGGER no_shop_id BEFORE INSERT ON settings WHEN NEW.key = 'shop_id' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    EXPECT_ANY_THROW(runTask(session()._moveToShop(answer(2, "online"))));

    EXPECT_EQ(shopRows(), 0);
    for (const char* table : {"sync_tombstones", "catalog_hidden", "acc_accounts", "acc_vouchers"})
        EXPECT_EQ(count(table), 0) << table;  // no tombstone: the wipe never reaches the service
    EXPECT_EQ(count("catalog_categories") + count("catalog_medicines"), 2);  // shared by every shop
    EXPECT_EQ(SyncService::instance().pending(), 0);
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT applying FROM sync_flag").get<qint64>(); }), 0);
    const Session::Settings stored = settingsInDb();
    for (const char* key : {"sync_cursor", "profile_at", "profile_pushed"}) {
        EXPECT_EQ(stored.value(key), "0") << key;
        EXPECT_EQ(session().setting(key), "0") << key;  // the next pull in this run reads it too
    }
    EXPECT_EQ(stored.value("catalog_cursor"), "33");
    EXPECT_EQ(stored.value("shop_id"), "1");  // the caller's save did not happen

    // Rows written after the wipe are the new shop's own changes again.
    sql("INSERT INTO customers(uid, name) VALUES ('n1', 'New')");
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT dirty FROM customers").get<qint64>(); }), 1);
}

TEST_F(WipeTest, AFailedWipeKeepsEverythingAndSwitchesTheTriggersBackOn) {
    sql("CREATE TRIGGER keep_sales BEFORE DELETE ON sales BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_ANY_THROW(runTask(SyncService::instance().wipeLocal()));
    EXPECT_EQ(shopRows(), 14);
    EXPECT_EQ(count("sync_tombstones"), 14);
    EXPECT_EQ(settingsInDb().value("sync_cursor"), "57");
    EXPECT_EQ(session().setting("sync_cursor"), "57");
    EXPECT_EQ(SyncService::instance().pending(), 28);
    sql("UPDATE customers SET name = 'Changed', dirty = 0");
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT dirty FROM customers").get<qint64>(); }), 1);
}

}  // namespace
}  // namespace kasro::test
