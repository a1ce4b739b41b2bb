/*
 * Checks the table list that sync works from: its fixed order, lookup by exact name, how numbered
 * tables put their number column first on the wire, and the rules every table's column sets must
 * keep.
 */
#include "data/sync_tables.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace kasro;

// The joined names pin the order as well as the content, and lookup must return the address of the
// list entry itself. Lookup is exact: an empty name and "Sales" with a capital both give null.
TEST(SyncTables, ListOrderAndLookup) {
    QStringList names;
    for (const SyncTable& t : syncTables()) names << t.name;
    EXPECT_EQ(names.join(' '),
              "categories medicines suppliers customers purchases batches purchase_items supplier_payments "
              "sales sale_items payments quotations quotation_items stock_moves");
    for (const SyncTable& t : syncTables()) EXPECT_EQ(syncTable(t.name), &t) << t.name.toStdString();
    for (const char* other : {"catalog_medicines", "settings", "", "Sales"})
        EXPECT_EQ(syncTable(other), nullptr) << other;
}

// Sales has 14 columns of its own, and "no" is put in front on the wire, making 15. Sale_items has
// no prefix, so its wire columns are its columns unchanged.
TEST(SyncTables, WireColsPutTheNumberFirstForNumberedTables) {
    const SyncTable* sales = syncTable("sales");
    ASSERT_NE(sales, nullptr);
    const QStringList wire = sales->wireCols();
    ASSERT_EQ(wire.size(), 15);
    EXPECT_EQ(wire.first(), "no");
    EXPECT_EQ(wire.mid(1), sales->cols);
    EXPECT_EQ(syncTable("sale_items")->wireCols(), syncTable("sale_items")->cols);
    EXPECT_EQ(syncTable("sale_items")->cols.size(), 8);
}

// Reserved bookkeeping names never appear among a table's columns, and each typed set lies inside
// the columns without overlapping the other two.
TEST(SyncTables, Invariants) {
    QSet<QString> numbered;
    for (const SyncTable& t : syncTables()) {
        const QSet<QString> cols(t.cols.begin(), t.cols.end());
        EXPECT_EQ(cols.size(), t.cols.size()) << "repeated column in " << t.name.toStdString();
        for (const char* reserved : {"uid", "no", "updated_at", "dirty"}) EXPECT_FALSE(cols.contains(reserved));
        // Every typed column is a column of the table, and in one set only.
        for (const auto& set : {t.reals, t.ones, t.zeros}) EXPECT_TRUE(cols.contains(set)) << t.name.toStdString();
        EXPECT_FALSE(t.reals.intersects(t.ones) || t.reals.intersects(t.zeros) || t.ones.intersects(t.zeros));
        // Name and prefix are joined, for example "sales:S", so that one set comparison checks
        // both which tables are numbered and their letters.
        if (t.hasPrefix()) numbered << t.name + ':' + t.prefix;
    }
    EXPECT_EQ(numbered, (QSet<QString>{"purchases:P", "sales:S", "payments:R", "quotations:Q"}));
    EXPECT_EQ(syncTable("medicines")->cols.size(), 27);
    EXPECT_EQ(syncTable("medicines")->cols.last(), "options_json");
}
