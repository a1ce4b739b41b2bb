// The database file: the schema of a new file, the change triggers, the upgrades and the open's failures.
#include "data/app_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <functional>

#include "data/books.h"
#include "data/sync_tables.h"
#include "support/coro.h"
#include "support/temp_dir.h"

using namespace kasro;
using kasro::test::runTask;

namespace kasro::test {

// The schema tests' fixture, and the friend of AppDb: its static members reach the schema steps.
class AppDbSchemaTest : public TempDirTest {
public:
    // The schema steps of AppDb are private, so this friend fixture re-exposes each one as a
    // static forwarder. Free helpers such as makeOldFile can then queue a single step in a batch.
    // These steps take no Db, so the caller collects their statements and runs them itself.
    static void catalogTables(AppDb::Batch& batch) { AppDb::_catalogTables(batch); }
    static void moveCostTable(AppDb::Batch& batch) { AppDb::_moveCostTable(batch); }
    static void searchIndexes(AppDb::Batch& batch) { AppDb::_searchIndexes(batch); }
    static void listIndexes(AppDb::Batch& batch) { AppDb::_listIndexes(batch); }
    static void numberIndexes(AppDb::Batch& batch) { AppDb::_numberIndexes(batch); }
    static void quotationIndexes(AppDb::Batch& batch) { AppDb::_quotationIndexes(batch); }
    static void customerSums(AppDb::Batch& batch) { AppDb::_customerSums(batch); }
    static void quotationSearchIndex(AppDb::Batch& batch) { AppDb::_quotationSearchIndex(batch); }
    static void quotationTextIndex(AppDb::Batch& batch) { AppDb::_quotationTextIndex(batch); }
    static void productMovesIndex(AppDb::Batch& batch) { AppDb::_productMovesIndex(batch); }
    static void productTotals(AppDb::Batch& batch) { AppDb::_productTotals(batch); }
    static void periodIndexes(AppDb::Batch& batch) { AppDb::_periodIndexes(batch); }
    static void saleDues(AppDb::Batch& batch) { AppDb::_saleDues(batch); }
    static void batchStock(AppDb::Batch& batch) { AppDb::_batchStock(batch); }
    static void saleTombstones(AppDb::Batch& batch) { AppDb::_saleTombstones(batch); }
    // table turns a SyncTable into its CREATE TABLE text, and triggers turns it into its list of
    // trigger statements. Fed an asOf-trimmed table, they rebuild the layout an older version had.
    static QString table(const SyncTable& t) { return AppDb::_table(t); }
    static QStringList triggers(const SyncTable& t) { return AppDb::_triggers(t); }
    // addColumns, unlike the other steps, is handed the live Db, so what it queues can depend on
    // what the file already holds. AddColumnsSkipsATableMissingFromTheFile pins which statements
    // it leaves out.
    static void addColumns(Db& db, AppDb::Batch& batch, const AppDb::Additions& additions) {
        AppDb::_addColumns(db, batch, additions);
    }
    // openError turns an SQLite result code, a detail text and the file path into the ApiException
    // the user sees; AppDbOpenError pins the sentence chosen for each code.
    static ApiException openError(int sqliteCode, const QString& detail, const QString& path) {
        return AppDb::openError(sqliteCode, detail, path);
    }
};

}  // namespace kasro::test

namespace {

using Schema = kasro::test::AppDbSchemaTest;

// Each helper wraps one statement in a job given to AppDb::run and blocks on it with runTask, so a
// test reads top to bottom. The sql and params are captured by value, so the job holds its own
// copies; params are bound positionally and default to none.
Json query(AppDb& db, const QString& sql, Json params = Json::array()) {
    return runTask(db.run([sql, params](Db& c) { return c.query(sql, params); }));
}
// Returns a single value as Json, which the tests compare straight against plain numbers and
// strings.
Json scalar(AppDb& db, const QString& sql, Json params = Json::array()) {
    return runTask(db.run([sql, params](Db& c) { return c.scalar(sql, params); }));
}
// Discards any result; it is used for writes whose effect the test reads back afterwards.
void exec(AppDb& db, const QString& sql, Json params = Json::array()) {
    runTask(db.run([sql, params](Db& c) { c.run(sql, params); }));
}

// Milliseconds since the Unix epoch, the unit the change triggers write into updated_at and into
// the tombstones' deleted_at.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
// The triggers' stamp goes through a julian-day real and is cut to whole milliseconds, so it may read 1 ms early.
qint64 justBefore() { return nowMs() - 1; }

// EXPECT is used rather than ASSERT because a gtest ASSERT can only sit in a function returning
// void. If the open fails, readAll yields an empty array and the later byte comparison shows the
// failure.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// What SQLite will do for a statement: its query plan's lines.
QString planOf(Db& c, const QString& sql, const Json& args = Json::array()) {
    // EXPLAIN QUERY PLAN gives one row per plan step, and its detail text names each index used.
    // The tests search that text for "COVERING INDEX", meaning the table rows are not read, and
    // for "TEMP B-TREE", meaning a sort was needed. The args fill the statement's ? placeholders
    // so the plan is made for the real shape of the query.
    QString out;
    for (const auto& r : c.query("EXPLAIN QUERY PLAN " + sql, args))
        out += QString::fromStdString(r["detail"].get<std::string>()) + '\n';
    return out;
}

// Names of one sqlite_master type, in name order. Objects whose names start with sqlite_, such as
// the automatic indexes SQLite makes for PRIMARY KEY and UNIQUE, are left out.
QStringList namesOf(Db& c, const char* type) {
    QStringList out;
    for (const auto& r :
         c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name"),
                 Json::array({type})))
        out << QString::fromStdString(r["name"].get<std::string>());
    return out;
}

// Everything that matters of a schema: the columns of each table (as a set: ALTER appends), the text of every
// trigger and index, and which tables exist.
Json schemaOf(Db& c) {
    // Keys read "table NAME", "trigger NAME" or "index NAME". Two schemas can then be compared key
    // by key, and an object present on one side only shows up as a missing key.
    Json out = Json::object();
    for (const QString& t : namesOf(c, "table")) {
        QStringList cols;
        for (Json r : c.query("PRAGMA table_info(" + t + ")")) {
            r.erase("cid");  // position: ALTER appends, so old files differ here
            cols << QString::fromStdString(r.dump());
        }
        // Sorting the dumped column rows turns them into a set. A file that gained a column by
        // ALTER then matches a fresh file that declares the same column elsewhere in its list.
        std::sort(cols.begin(), cols.end());
        out["table " + t.toStdString()] = cols.join('\n');
    }
    // Triggers and indexes are compared by their stored CREATE text. A table's own text is not
    // taken here, only its column set above, because an ALTER-grown table lists its columns in
    // another order.
    for (const auto& r : c.query("SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'index') AND "
                                 "name NOT LIKE 'sqlite_%'"))
        out[r["type"].get<std::string>() + " " + r["name"].get<std::string>()] = r["sql"];
    return out;
}

// The reference layout. An in-memory AppDb has the full current schema in place by its first run
// job, with no open() call made first.
Json freshSchema() {
    AppDb db(QStringLiteral(":memory:"));
    return runTask(db.run([](Db& c) { return schemaOf(c); }));
}

// ---- Files in the layouts of older versions ----

// The version that added a column to a synchronised table; columns not named here were there from version 1.
int addedIn(const QString& table, const QString& col) {
    // The map is built once, on the first call; C++ initialises a function-local static a single
    // time. Keys are "table.column", and any column not listed falls back to version 1 through the
    // second argument of QHash::value.
    static const QHash<QString, int> added = [] {
        QHash<QString, int> m;
        for (const char* c : {"pack_unit", "pack_size", "strip_unit", "strip_size", "buy_unit", "sell_unit",
                              "strip_barcode", "pack_barcode"})
            m.insert(QStringLiteral("medicines.") + c, 4);
        for (const char* t : {"sale_items", "purchase_items", "quotation_items"})
            m.insert(QString(t) + ".pack_size", 4);
        m.insert("payments.account_code", 5);
        m.insert("supplier_payments.account_code", 5);
        m.insert("categories.image_v", 7);
        for (const char* c :
             {"item_kind", "name_ur", "track_serial", "warranty_months", "is_addon", "variant_group", "image_v"})
            m.insert(QStringLiteral("medicines.") + c, 7);
        for (const char* c : {"room_name", "table_name", "extras_json"}) m.insert(QStringLiteral("sales.") + c, 7);
        m.insert("medicines.options_json", 8);
        return m;
    }();
    return added.value(table + '.' + col, 1);
}

// Copies a synced table and drops every column added after the given version. For example,
// asOf(sales, 6) loses room_name, table_name and extras_json (added in 7) but keeps every other
// column.
SyncTable asOf(const SyncTable& t, int version) {
    SyncTable old = t;
    old.cols.removeIf([&](const QString& c) { return addedIn(t.name, c) > version; });
    return old;
}

// Writes a file of the given version with one product, one account, a sync cursor and a left-over apply mark.
void makeOldFile(const QString& path, int version, bool booksAsView = false) {
    // A bare Db is used, not AppDb, so no open-time or upgrade step touches the file while it is
    // written in the old layout.
    Db c;
    c.open(path);
    AppDb::Batch batch;
    // Each step is gated on the version that brought it in. Statements pile up in the batch in
    // order and are executed together only after every step for this version has been queued.
    if (version >= 2) Schema::catalogTables(batch);
    if (version >= 3) {
        // The accounts table is spelled out version by version because its columns grew in 7, 10
        // and 12. EveryOldVersionEndsWithTheNewSchemaAndKeepsItsRows then checks that those
        // columns are filled in after the upgrade.
        QString accounts =
            "CREATE TABLE acc_accounts(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT "
            "NULL, "
            "account_type TEXT NOT NULL, is_system INTEGER NOT NULL DEFAULT 0, is_money INTEGER NOT NULL DEFAULT 0, "
            "status "
            "INTEGER NOT NULL DEFAULT 1, opening_balance REAL NOT NULL DEFAULT 0, opening_date TEXT, note TEXT NOT "
            "NULL "
            "DEFAULT '', created_at TEXT, uploaded INTEGER NOT NULL DEFAULT 0";
        if (version >= 7) accounts += ", money_kind TEXT NOT NULL DEFAULT ''";
        if (version >= 10)
            accounts +=
                ", account_title TEXT NOT NULL DEFAULT '', account_no TEXT NOT NULL DEFAULT '', branch TEXT NOT NULL "
                "DEFAULT ''";
        if (version >= 12) accounts += ", remote_id INTEGER";
        batch << accounts + ")";
        if (booksAsView)  // a damaged layout: the books are a view, which cannot take new columns
            batch << "ALTER TABLE acc_accounts RENAME TO acc_accounts_data"
                  << "CREATE VIEW acc_accounts AS SELECT * FROM acc_accounts_data";
        // Vouchers gain party in version 6 and remote_id in 12; their date index exists from
        // version 3 on.
        batch
            << QString(
                   "CREATE TABLE acc_vouchers(id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, no INTEGER NOT "
                   "NULL, date TEXT NOT NULL, debit_account_id INTEGER NOT NULL, credit_account_id INTEGER NOT NULL, "
                   "amount REAL NOT NULL, note TEXT NOT NULL DEFAULT ''") +
                   (version >= 6 ? ", party TEXT NOT NULL DEFAULT ''" : "") +
                   ", staff TEXT, created_at TEXT, updated_at TEXT, deleted INTEGER NOT NULL DEFAULT 0, uploaded "
                   "INTEGER "
                   "NOT NULL DEFAULT 0" +
                   (version >= 12 ? ", remote_id INTEGER" : "") + ")"
            << "CREATE INDEX IF NOT EXISTS ix_acc_vouchers_date ON acc_vouchers(date)";
    }
    // move_costs only exists from version 9. Version7GainsOptionsMoveCostsAndAccountFields expects
    // the upgrade to create it, and AFailedUpgradeLeavesTheFileAtItsOldVersion expects it to stay
    // absent when the upgrade fails.
    if (version >= 9) Schema::moveCostTable(batch);
    // sync_flag is seeded with applying = 1, as if a pull had been cut short. The upgrade tests
    // expect it back at 0 after open, while the failed-upgrade test expects it still at 1.
    batch << "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)"
          << "CREATE TABLE sync_flag(applying INTEGER NOT NULL DEFAULT 0)"
          << "INSERT INTO sync_flag(applying) VALUES (1)"
          << "CREATE TABLE sync_tombstones(tbl TEXT NOT NULL, uid TEXT NOT NULL, deleted_at INTEGER NOT NULL, PRIMARY "
             "KEY(tbl, uid))";
    // Each synced table gets its trimmed layout together with triggers made for that layout. An
    // old file's update trigger therefore watches only the old columns, which is why upgrades must
    // rebuild it.
    for (const SyncTable& t : syncTables()) {
        const SyncTable old = asOf(t, version);
        batch << Schema::table(old) << Schema::triggers(old);
    }
    // The plain indexes every version had. Each spec is split at '(': "sales(date)" gives table
    // "sales", and col "date" once chopped drops the ')'. The result is "CREATE INDEX
    // ix_sales_date ON sales(date)", the same naming a fresh file uses.
    for (const char* ix :
         {"medicines(name)", "medicines(category_uid)", "batches(medicine_uid)", "batches(expiry)",
          "stock_moves(batch_uid)", "stock_moves(medicine_uid)", "stock_moves(src_uid)", "sales(date)",
          "sales(customer_uid)", "sale_items(sale_uid)", "sale_items(medicine_uid)", "payments(customer_uid)",
          "payments(sale_uid)", "purchases(date)", "purchases(supplier_uid)", "purchase_items(purchase_uid)",
          "supplier_payments(supplier_uid)", "quotation_items(quotation_uid)"}) {
        const QString s(ix);
        const QString table = s.section('(', 0, 0), col = s.section('(', 1).chopped(1);
        batch << "CREATE INDEX ix_" + table + "_" + col + " ON " + s;
    }
    // Search indexes arrive in version 11. The list indexes come in two shapes: the partial ones
    // below for versions 11 and 12, and the step's own form from 13.
    if (version >= 11) {
        Schema::searchIndexes(batch);
        // The list-order indexes as versions 11 and 12 made them; version 13 carries the flag too.
        if (version >= 13)
            Schema::listIndexes(batch);
        else
            batch << "CREATE INDEX ix_medicines_list ON medicines(name COLLATE NOCASE, uid) WHERE active = 1"
                  << "CREATE INDEX ix_catalog_medicines_list ON catalog_medicines(name COLLATE NOCASE, uid) WHERE "
                     "active = 1";
    }
    if (version >= 14) {
        Schema::numberIndexes(batch);
        Schema::quotationIndexes(batch);
    }
    // Each later step enters at the version that made it. Books::keptSchema supplies ready-made
    // statements and is appended to the batch directly.
    if (version >= 15) Schema::customerSums(batch);
    if (version >= 16) Schema::quotationSearchIndex(batch);
    if (version >= 17) Schema::quotationTextIndex(batch);
    if (version >= 18) Schema::productMovesIndex(batch);
    if (version >= 20) Schema::productTotals(batch);
    if (version >= 21) Schema::periodIndexes(batch);
    if (version >= 22) batch << Books::keptSchema();
    if (version >= 23) Schema::saleDues(batch);
    if (version >= 24) Schema::batchStock(batch);
    if (version >= 25) Schema::saleTombstones(batch);
    // Statements run one at a time in queue order. Triggers and indexes name tables queued before
    // them, so the order of the steps above matters.
    for (const QString& sql : batch) c.exec(sql);
    // Rows as the sync service left them: applied quietly, so stamped by the service and not dirty.
    c.run("INSERT INTO medicines(uid, name, price, updated_at, dirty) VALUES ('m1', 'Panadol', 12.5, 111, 0)");
    // The cursor value 12345 lets the upgrade tests tell a kept cursor from one reset to "0",
    // which happens for files older than version 7.
    c.run("INSERT INTO settings(key, value) VALUES ('sync_cursor', '12345')");
    if (version >= 3)
        c.run(QString("INSERT INTO %1(code, name, account_type) VALUES ('1000', 'Cash', 'asset')")
                  .arg(booksAsView ? "acc_accounts_data" : "acc_accounts"));
    // user_version is written last. It is the number the upgrade tests read back: kVersion after a
    // successful open, or still the old version after a failed one.
    c.setUserVersion(version);
    c.close();
}

// Fixture for tests that need a real file on disk; it also inherits the schema forwarders.
class AppDbFile : public Schema {
protected:
    // Returns the same path every time within one test, so reopening the file with a new AppDb
    // reaches the same file.
    QString file() const { return tempPath("kasro.db"); }
};

}  // namespace

// The counts pin the whole fresh layout. Adding or dropping any table, trigger or ix_ index breaks
// this test, and the counts and the list of non-synced tables here must be updated with it.
TEST_F(AppDbFile, NewFileGetsTheWholeSchema) {
    AppDb db(file());
    runTask(db.open());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        const QStringList tables = namesOf(c, "table");
        EXPECT_EQ(tables.size(), 58) << tables.join(' ').toStdString();
        int synced = 0;
        // syncTable returns null for a name outside the synced list, so adding up the comparisons
        // counts the synced tables.
        for (const QString& t : tables) synced += syncTable(t) != nullptr;
        EXPECT_EQ(synced, 14);
        QStringList others = tables;
        // The remaining tables, already in name order from namesOf, must match this text exactly.
        // The _config, _content, _data, _docsize and _idx names are the shadow tables SQLite's
        // FTS5 keeps for each full-text table.
        others.removeIf([](const QString& t) { return syncTable(t) != nullptr; });
        EXPECT_EQ(
            others.join(' '),
            "acc_accounts acc_vouchers batch_stock book_kept book_lines book_sums books_touched catalog_categories "
            "catalog_hidden catalog_medicines "
            "catalog_medicines_search catalog_medicines_search_config catalog_medicines_search_content "
            "catalog_medicines_search_data catalog_medicines_search_docsize catalog_medicines_search_idx "
            "catalog_medicines_search_keys customer_sums medicines_search medicines_search_config "
            "medicines_search_content "
            "medicines_search_data medicines_search_docsize medicines_search_idx medicines_search_keys "
            "move_costs product_listed product_totals quotations_search quotations_search_config "
            "quotations_search_content "
            "quotations_search_data quotations_search_docsize quotations_search_idx quotations_search_keys "
            "sale_open sale_open_sums sale_tombstones settings sold_month_days sold_month_items sold_months "
            "sync_flag sync_tombstones");
        // The trigger count covers every synced table's insert, update and delete triggers, plus
        // whatever the other steps add.
        EXPECT_EQ(namesOf(c, "trigger").size(), 145);
        // Only indexes named ix_ are counted; SQLite's automatic indexes carry sqlite_ names and
        // are already excluded by namesOf.
        EXPECT_EQ(namesOf(c, "index").filter(QRegularExpression("^ix_")).size(), 39);
        // A fresh file starts with one sync_flag row at applying 0, so local writes set off the
        // change triggers.
        EXPECT_EQ(c.query("SELECT * FROM sync_flag").dump(), R"([{"applying":0}])");
        // Expects WAL journalling and synchronous FULL (reported as 2), with foreign key
        // enforcement off (0).
        EXPECT_EQ(c.scalar("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(c.scalar("PRAGMA synchronous"), 2);  // FULL
        EXPECT_EQ(c.scalar("PRAGMA foreign_keys"), 0);

        // The statements are stored as written.
        EXPECT_EQ(
            c.scalar("SELECT sql FROM sqlite_master WHERE name = 'purchases'"),
            "CREATE TABLE purchases(uid TEXT PRIMARY KEY, no INTEGER, supplier_uid TEXT, invoice_no TEXT, date TEXT, "
            "total REAL NOT NULL DEFAULT 0, paid REAL NOT NULL DEFAULT 0, note TEXT, created_at TEXT, updated_at "
            "INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 1)");
        // UPDATE OF lists the watched columns and leaves out updated_at and dirty, so the sync
        // service can clear dirty without marking the row again. The stamp subtracts 2440587.5,
        // the Unix epoch as a Julian day, and multiplies by 86400000 milliseconds per day, giving
        // epoch milliseconds.
        EXPECT_EQ(
            c.scalar("SELECT sql FROM sqlite_master WHERE name = 'trg_payments_upd'"),
            "CREATE TRIGGER trg_payments_upd AFTER UPDATE OF no, customer_uid, sale_uid, date, amount, method, note, "
            "created_at, account_code ON payments WHEN (SELECT applying FROM sync_flag LIMIT 1) = 0 BEGIN UPDATE "
            "payments SET updated_at = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER), dirty = 1 WHERE "
            "uid = NEW.uid; END");
        // INSERT OR REPLACE over the (tbl, uid) key means a second delete of the same uid
        // overwrites the tombstone's time instead of failing on the key.
        EXPECT_EQ(
            c.scalar("SELECT sql FROM sqlite_master WHERE name = 'trg_medicines_del'"),
            "CREATE TRIGGER trg_medicines_del AFTER DELETE ON medicines WHEN (SELECT applying FROM sync_flag LIMIT 1) "
            "= 0 BEGIN INSERT OR REPLACE INTO sync_tombstones(tbl, uid, deleted_at) VALUES ('medicines', OLD.uid, "
            "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END");
        EXPECT_EQ(c.scalar("SELECT sql FROM sqlite_master WHERE name = 'ix_quotation_items_quotation_uid'"),
                  "CREATE INDEX ix_quotation_items_quotation_uid ON quotation_items(quotation_uid)");
    }));
    // A file-backed AppDb creates the file on open; the existence check runs after the object has
    // been used.
    EXPECT_TRUE(QFile::exists(file()));
}

TEST(AppDbSchema, ColumnTypesFollowTheLists) {
    AppDb db(QStringLiteral(":memory:"));
    // table, column -> type, not null, default
    const std::vector<std::tuple<const char*, const char*, const char*, int, Json>> cases{
        {"sales", "customer_name", "TEXT", 0, nullptr},
        {"sales", "no", "INTEGER", 0, nullptr},
        {"sales", "total", "REAL", 1, "0"},
        {"sale_items", "pack_size", "INTEGER", 1, "1"},
        {"purchase_items", "pack_size", "INTEGER", 1, "1"},
        {"quotation_items", "pack_size", "INTEGER", 1, "1"},
        {"medicines", "image_v", "INTEGER", 1, "0"},
        {"categories", "image_v", "INTEGER", 1, "0"},
        {"medicines", "active", "INTEGER", 1, "1"},
        {"customers", "active", "INTEGER", 1, "1"},
        {"suppliers", "active", "INTEGER", 1, "1"},
        {"categories", "active", "INTEGER", 1, "1"},
        {"stock_moves", "dirty", "INTEGER", 1, "1"},
        {"stock_moves", "updated_at", "INTEGER", 1, "0"},
    };
    for (const auto& [table, col, type, notNull, dflt] : cases) {
        // The const char* names are turned into QStrings and captured by value for the job.
        const Json row = runTask(db.run([t = QString(table), c = QString(col)](Db& d) {
            return d.queryOne("SELECT type, \"notnull\", dflt_value FROM pragma_table_info(?) WHERE name = ?",
                              Json::array({t, c}));
        }));
        // ASSERT leaves the whole test here, since the three checks below would only read nulls
        // for a missing column.
        ASSERT_FALSE(row.is_null()) << table << "." << col;
        EXPECT_EQ(row["type"], type) << table << "." << col;
        EXPECT_EQ(row["notnull"], notNull) << table << "." << col;
        EXPECT_EQ(row["dflt_value"], dflt) << table << "." << col;
    }
}

// The insert gives dirty 0 and updated_at 5, yet the insert trigger overwrites both with 1 and the
// current time, so a local insert is always marked.
TEST(AppDbTriggers, SalesInsertUpdateDelete) {
    AppDb db(QStringLiteral(":memory:"));
    qint64 before = justBefore();
    exec(db, "INSERT INTO sales(uid, no, total, updated_at, dirty) VALUES ('s1', 1, 50, 5, 0)");
    Json row = query(db, "SELECT updated_at, dirty FROM sales WHERE uid = 's1'")[0];
    EXPECT_GE(row["updated_at"].get<qint64>(), before);
    EXPECT_LE(row["updated_at"].get<qint64>(), nowMs());
    EXPECT_EQ(row["dirty"], 1);

    // The sync service clears dirty without marking the row again.
    exec(db, "UPDATE sales SET updated_at = 777 WHERE uid = 's1'");
    exec(db, "UPDATE sales SET dirty = 0 WHERE uid = 's1'");
    EXPECT_EQ(query(db, "SELECT updated_at, dirty FROM sales").dump(), R"([{"updated_at":777,"dirty":0}])");

    // before is taken just before the write; justBefore already allows for the 1 ms the julian-day
    // stamp can read early.
    before = justBefore();
    exec(db, "UPDATE sales SET note = 'gift' WHERE uid = 's1'");
    row = query(db, "SELECT updated_at, dirty FROM sales WHERE uid = 's1'")[0];
    EXPECT_GE(row["updated_at"].get<qint64>(), before);
    EXPECT_EQ(row["dirty"], 1);

    before = justBefore();
    exec(db, "DELETE FROM sales WHERE uid = 's1'");
    Json tomb = query(db, "SELECT tbl, uid, deleted_at FROM sync_tombstones");
    ASSERT_EQ(tomb.size(), 1u);
    EXPECT_EQ(tomb[0]["tbl"], "sales");
    EXPECT_EQ(tomb[0]["uid"], "s1");
    EXPECT_GE(tomb[0]["deleted_at"].get<qint64>(), before);

    // Deleting the same uid again later refreshes the tombstone's time.
    exec(db, "UPDATE sync_tombstones SET deleted_at = 1");
    exec(db, "INSERT INTO sales(uid) VALUES ('s1')");
    before = justBefore();
    exec(db, "DELETE FROM sales WHERE uid = 's1'");
    tomb = query(db, "SELECT deleted_at FROM sync_tombstones");
    ASSERT_EQ(tomb.size(), 1u);
    EXPECT_GE(tomb[0]["deleted_at"].get<qint64>(), before);
}

// For every synced table and every column it sends, the row is reset to updated_at = 1 and dirty =
// 0, then written. A column missing from the update trigger's list fails here, naming
// table.column. Each table holds only its one row, so the unqualified UPDATEs touch only that row.
TEST(AppDbTriggers, EveryWireColumnOfEveryTableMarksTheRow) {
    AppDb db(QStringLiteral(":memory:"));
    runTask(db.run([](Db& c) {
        for (const SyncTable& t : syncTables()) {
            const QString uid = "u_" + t.name;
            c.run("INSERT INTO " + t.name + "(uid) VALUES (?)", Json::array({uid}));
            EXPECT_EQ(c.scalar("SELECT dirty FROM " + t.name), 1) << t.name.toStdString();
            for (const QString& col : t.wireCols()) {
                c.run("UPDATE " + t.name + " SET updated_at = 1, dirty = 0");
                // SQLite's column types do not refuse 7 in a TEXT column, so one value serves
                // every column.
                c.run("UPDATE " + t.name + " SET " + col + " = 7");
                const Json row = c.queryOne("SELECT updated_at, dirty FROM " + t.name);
                EXPECT_EQ(row["dirty"], 1) << t.name.toStdString() << "." << col.toStdString();
                // updated_at above 1 proves the trigger stamped the row again, since it had been
                // set to 1 just before.
                EXPECT_GT(row["updated_at"].get<qint64>(), 1) << t.name.toStdString() << "." << col.toStdString();
            }
            // Deleting the single row must leave exactly one tombstone for this table and uid.
            c.run("DELETE FROM " + t.name);
            EXPECT_EQ(
                c.scalar("SELECT count(*) FROM sync_tombstones WHERE tbl = ? AND uid = ?", Json::array({t.name, uid})),
                1)
                << t.name.toStdString();
        }
    }));
}

// While applying is 1, none of the insert, update or delete triggers acts. m1 keeps its pulled 42
// and 0, m0 keeps 3 and 0 after its rename, and deleting every row leaves no tombstones.
TEST(AppDbTriggers, ApplyingKeepsThemQuiet) {
    AppDb db(QStringLiteral(":memory:"));
    exec(db, "INSERT INTO medicines(uid, name) VALUES ('m0', 'Old')");
    exec(db, "UPDATE medicines SET updated_at = 3, dirty = 0");
    exec(db, "UPDATE sync_flag SET applying = 1");
    exec(db, "INSERT INTO medicines(uid, name, updated_at, dirty) VALUES ('m1', 'Pulled', 42, 0)");
    exec(db, "UPDATE medicines SET name = 'Renamed' WHERE uid = 'm0'");
    EXPECT_EQ(query(db, "SELECT uid, updated_at, dirty FROM medicines ORDER BY uid").dump(),
              R"([{"uid":"m0","updated_at":3,"dirty":0},{"uid":"m1","updated_at":42,"dirty":0}])");
    exec(db, "DELETE FROM medicines");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM sync_tombstones"), 0);
}

// The inner AppDb leaves the mark at 1 when it goes out of scope. A new AppDb on the same file
// must show 0 from its first job.
TEST_F(AppDbFile, OpenResetsALeftOverApplyingMark) {
    {
        AppDb db(file());
        exec(db, "UPDATE sync_flag SET applying = 1");
    }
    AppDb db(file());
    EXPECT_EQ(query(db, "SELECT * FROM sync_flag").dump(), R"([{"applying":0}])");
}

// ---- Upgrades ----

TEST_F(AppDbFile, TheDeletedSalesListMadeByEarlierOpensIsKeptByItsUpgrade) {
    // Copies before version 25 made the list on every open: a file of theirs already holds it, rows included.
    const Json fresh = freshSchema();
    const QString path = tempPath("v24_tombstones.db");
    makeOldFile(path, 24);
    {
        Db c;
        c.open(path);
        // This writes the list and trigger in the form those earlier copies used: the time taken
        // in whole seconds through strftime('%s') times 1000, and no sync_flag check. After the
        // upgrade both objects must read as in a fresh file, so the trigger's text is replaced
        // while the s-gone row is kept.
        c.exec(
            "CREATE TABLE IF NOT EXISTS sale_tombstones(uid TEXT PRIMARY KEY, deleted_at INTEGER NOT NULL);"
            "CREATE TRIGGER IF NOT EXISTS trg_sales_tombstone AFTER DELETE ON sales BEGIN "
            "INSERT OR REPLACE INTO sale_tombstones(uid, deleted_at) "
            "VALUES (OLD.uid, CAST(strftime('%s', 'now') AS INTEGER) * 1000); END");
        c.run("INSERT INTO sale_tombstones(uid, deleted_at) VALUES ('s-gone', 5)");
    }
    AppDb db(path);
    runTask(db.run([&](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        const Json schema = schemaOf(c);
        // Only these two keys are compared here; the rest of the schema is covered by
        // EveryOldVersionEndsWithTheNewSchemaAndKeepsItsRows.
        for (const char* key : {"table sale_tombstones", "trigger trg_sales_tombstone"}) {
            ASSERT_TRUE(fresh.contains(key)) << key;
            EXPECT_EQ(schema.value(key, Json()), fresh[key]) << key;
        }
        EXPECT_EQ(c.query("SELECT uid, deleted_at FROM sale_tombstones").dump(),
                  R"([{"uid":"s-gone","deleted_at":5}])");
        // The trigger still fills it.
        c.run("INSERT INTO sales(uid) VALUES ('s-new')");
        c.run("DELETE FROM sales WHERE uid = 's-new'");
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sale_tombstones WHERE uid = 's-new'"), 1);
    }));
}

// For each version from 1 up to kVersion - 1, an old file is upgraded and compared with the fresh
// schema both ways. Every fresh key must match, and no extra key may remain, so a left-over old
// index or trigger fails as well. The seeded rows must survive unchanged.
TEST_F(AppDbFile, EveryOldVersionEndsWithTheNewSchemaAndKeepsItsRows) {
    const Json fresh = freshSchema();
    for (int version = 1; version < AppDb::kVersion; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Each version gets its own file so the runs do not see each other's files.
        const QString path = tempPath(QString("v%1.db").arg(version));
        makeOldFile(path, version);
        AppDb db(path);
        runTask(db.run([&](Db& c) {
            EXPECT_EQ(c.userVersion(), AppDb::kVersion);
            const Json schema = schemaOf(c);
            for (auto it = fresh.begin(); it != fresh.end(); ++it)
                EXPECT_EQ(schema.value(it.key(), Json()), it.value()) << it.key();
            // This reverse check catches objects the upgrade should have dropped, such as a
            // superseded index.
            for (auto it = schema.begin(); it != schema.end(); ++it) EXPECT_TRUE(fresh.contains(it.key())) << it.key();
            EXPECT_EQ(c.query("SELECT uid, name, price, updated_at, dirty FROM medicines").dump(),
                      R"([{"uid":"m1","name":"Panadol","price":12.5,"updated_at":111,"dirty":0}])");
            // The apply mark that makeOldFile wrote as 1 is back at 0.
            EXPECT_EQ(c.scalar("SELECT applying FROM sync_flag"), 0);
            // Before version 7 the next pull starts over to fill the new columns.
            EXPECT_EQ(c.scalar("SELECT value FROM settings WHERE key = 'sync_cursor'"), version < 7 ? "0" : "12345");
            if (version >= 3) {
                EXPECT_EQ(
                    c.query("SELECT code, name, money_kind, account_title, account_no, branch FROM acc_accounts")
                        .dump(),
                    R"([{"code":"1000","name":"Cash","money_kind":"","account_title":"","account_no":"","branch":""}])");
                // The service ids are not known until the next books upload.
                EXPECT_TRUE(c.scalar("SELECT remote_id FROM acc_accounts").is_null());
            }
        }));
    }
}

// A version-7 file must gain options_json (a version-8 column), the move_costs table (from 9) and
// the three account fields (from 10).
TEST_F(AppDbFile, Version7GainsOptionsMoveCostsAndAccountFields) {
    makeOldFile(file(), 7);
    AppDb db(file());
    runTask(db.run([](Db& c) {
        const auto has = [&](const char* table, const char* col) {
            return !c.queryOne("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", Json::array({table, col}))
                        .is_null();
        };
        EXPECT_TRUE(has("medicines", "options_json"));
        EXPECT_TRUE(has("move_costs", "unit_cost"));
        for (const char* col : {"account_title", "account_no", "branch"}) EXPECT_TRUE(has("acc_accounts", col)) << col;
        // The update trigger of medicines was made anew: it watches the new column.
        c.run("UPDATE medicines SET options_json = '{}' WHERE uid = 'm1'");
        EXPECT_EQ(c.scalar("SELECT dirty FROM medicines WHERE uid = 'm1'"), 1);
        EXPECT_EQ(c.scalar("SELECT value FROM settings WHERE key = 'sync_cursor'"), "12345");
    }));
}

// The uids that the trigram index of a product table answers for a phrase, in uid order.
QStringList searchHits(Db& c, const QString& table, const QString& phrase) {
    QStringList out;
    for (const auto& r :
         c.query(QStringLiteral("SELECT uid FROM %1_search WHERE %1_search MATCH ? ORDER BY uid").arg(table),
                 Json::array({phrase})))
        out << QString::fromStdString(r["uid"].get<std::string>());
    return out;
}

// Rows present in the version-10 file before open must turn up in the search index the upgrade
// creates: m1 from makeOldFile, plus m2 and c1 added here. The keys table holds one entry per own
// product, so 2.
TEST_F(AppDbFile, Version10GainsTheProductSearchFilledFromItsRows) {
    makeOldFile(file(), 10);
    {
        Db c;
        c.open(file());
        c.run(
            "INSERT INTO catalog_medicines(uid, name, generic, sku) VALUES ('c1', 'Shared Panadol', 'paracetamol', "
            "'555')");
        c.run("INSERT INTO medicines(uid, name, generic, sku) VALUES ('m2', 'Brufen', 'ibuprofen', '777')");
    }
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        EXPECT_EQ(searchHits(c, "medicines", "\"nado\""), QStringList{"m1"});
        EXPECT_EQ(searchHits(c, "medicines", "\"PROFEN\""), QStringList{"m2"});
        EXPECT_EQ(searchHits(c, "catalog_medicines", "\"paracet\""), QStringList{"c1"});
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM medicines_search_keys"), 2);
        // The rows of the file keep their sync state: filling the index is no change of theirs.
        EXPECT_EQ(c.scalar("SELECT dirty FROM medicines WHERE uid = 'm1'"), 0);
        // Each plan is made with one bound "x". The barcode and sku lookups must each use their
        // own index by name.
        const auto uses = [&](const QString& sql) { return planOf(c, sql, Json::array({"x"})); };
        EXPECT_TRUE(uses("SELECT uid FROM medicines WHERE pack_barcode = ? AND pack_barcode <> ''")
                        .contains("ix_medicines_pack_barcode"));
        EXPECT_TRUE(
            uses("SELECT uid FROM catalog_medicines WHERE sku = ? AND sku <> ''").contains("ix_catalog_medicines_sku"));
    }));
}

// A version-13 file gains the number indexes. Taking MAX(no) then reads the last entry of
// ix_<table>_no instead of scanning the table.
TEST_F(AppDbFile, Version13ReadsTheNextNumbersAndTheBatchStockFromIndexes) {
    makeOldFile(file(), 13);
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        const auto plan = [&](const QString& sql) { return planOf(c, sql); };
        // Numbers come from the index: no scan of the table however long the history.
        for (const QString table : {"sales", "payments", "purchases", "quotations"}) {
            const QString p = plan("SELECT IFNULL(MAX(no), 0) + 1 AS n FROM " + table);
            EXPECT_TRUE(p.contains("ix_" + table + "_no")) << p.toStdString();
            EXPECT_FALSE(p.contains("SCAN " + table)) << p.toStdString();
        }
        // Voucher numbers are counted within a kind, and the plan must use ix_acc_vouchers_kind_no
        // for that.
        const QString vouchers = plan("SELECT IFNULL(MAX(no), 0) + 1 FROM acc_vouchers WHERE kind = 'payment'");
        EXPECT_TRUE(vouchers.contains("ix_acc_vouchers_kind_no")) << vouchers.toStdString();
        // Both the grouped sum per batch and the sum for a single batch must be answered from
        // ix_stock_moves_batch_qty without reading table rows.
        for (const QString sql : {"SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves GROUP BY batch_uid",
                                  "SELECT SUM(qty_delta) FROM stock_moves WHERE batch_uid = 'b1'"}) {
            const QString p = plan(sql);
            EXPECT_TRUE(p.contains("COVERING INDEX ix_stock_moves_batch_qty")) << p.toStdString();
        }
    }));
}

TEST_F(AppDbFile, Version14KeepsEachCustomersFiguresAndReadsTheListInNameOrder) {
    makeOldFile(file(), 14);
    {
        Db c;
        c.open(file());
        // k3 is inactive but has a payment, and s4 has no customer. Together they test what the
        // sums include.
        for (const char* sql :
             {"INSERT INTO customers(uid, name, active) VALUES ('k1', 'Asma', 1), ('k2', 'bilal', 1), ('k3', 'Chand', "
              "0)",
              "INSERT INTO sales(uid, customer_uid, date, total) VALUES ('s1', 'k1', '2024-05-02', 0.1), "
              "('s2', 'k1', '2024-05-01', 0.2), ('s3', 'k2', '2024-05-03', 5), ('s4', NULL, '2024-05-04', 7)",
              "INSERT INTO payments(uid, customer_uid, amount) VALUES ('p1', 'k1', 0.3), ('p2', 'k3', 4)"})
            c.run(sql);
    }
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        // Trace: k1 has two sales, 0.1 + 0.2 = 0.30000000000000004 as doubles, and its latest date
        // 2024-05-02 comes from s1, even though s1 was inserted first; k1 also paid 0.3. k2 has
        // one sale of 5 and no payments. k3 gets a row despite being inactive, with no visits and
        // 4 paid. The customerless sale is left out. The dump tells 5.0 from 0, so the integer
        // zeros are part of what is checked.
        EXPECT_EQ(
            c.query("SELECT * FROM customer_sums ORDER BY customer_uid").dump(),
            R"([{"customer_uid":"k1","visits":2,"spent":0.30000000000000004,"last_visit":"2024-05-02","paid":0.3,"stale":0},)"
            R"({"customer_uid":"k2","visits":1,"spent":5.0,"last_visit":"2024-05-03","paid":0,"stale":0},)"
            R"({"customer_uid":"k3","visits":0,"spent":0,"last_visit":null,"paid":4.0,"stale":0}])");
        // A page of active customers by name walks the list index and sorts nothing.
        QString plan;
        // A page of active customers joined to their sums and sorted by name without case must
        // walk ix_customers_list and need no TEMP B-TREE sort.
        for (const auto& r : c.query("EXPLAIN QUERY PLAN SELECT * FROM (SELECT c.* FROM customers c LEFT JOIN "
                                     "customer_sums f ON f.customer_uid = c.uid WHERE c.active = 1) ORDER BY name "
                                     "COLLATE NOCASE LIMIT 50"))
            plan += QString::fromStdString(r["detail"].get<std::string>()) + '\n';
        EXPECT_TRUE(plan.contains("ix_customers_list")) << plan.toStdString();
        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
    }));
}

// quotations_search is filled from existing rows at upgrade and also carries status and total.
// "ahme" matches only q1's customer name. "034" matches q2's phone 0345 but not q1's, and q2 has a
// NULL name.
TEST_F(AppDbFile, Version16GainsTheQuotationsTextIndexFilledFromItsRows) {
    makeOldFile(file(), 16);
    {
        Db c;
        c.open(file());
        c.run(
            "INSERT INTO quotations(uid, no, customer_name, customer_phone, total, status, dirty) VALUES "
            "('q1', 1, 'Zara Ahmed', '0300 1234', 12.5, 'open', 0), ('q2', 2, NULL, '0345', 3, 'converted', 0)");
    }
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        EXPECT_EQ(c.query("SELECT uid, status, total FROM quotations_search WHERE quotations_search MATCH ? "
                          "ORDER BY uid",
                          Json::array({"\"ahme\""}))
                      .dump(),
                  R"([{"uid":"q1","status":"open","total":12.5}])");
        EXPECT_EQ(c.query("SELECT uid FROM quotations_search WHERE quotations_search MATCH '\"034\"'").dump(),
                  R"([{"uid":"q2"}])");
        // One key per quotation, so 2.
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM quotations_search_keys"), 2);
        // Filling the index is no change of the rows: they keep their sync state.
        EXPECT_EQ(c.scalar("SELECT SUM(dirty) FROM quotations"), 0);
    }));
}

// Trace of the own totals: m1 (no category, shown as ''), m2 in c1, m4 in c2 and s1 (no category)
// are counted, while the inactive m3 is not. That gives own '' = 2, c1 = 1, c2 = 1. Among shared
// rows, s1 is left out because an own row has its uid, s3 is hidden for medicines, and s4 is
// inactive. s5 stays, because its hidden entry is under categories, so shared '' = 1 and c1 = 1
// (s2).
TEST_F(AppDbFile, Versions18And19KeepTheProductListTotalsFilledFromTheirRows) {
    for (int version : {18, 19}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const QString path = tempPath(QString("totals%1.db").arg(version));
        makeOldFile(path, version);
        {
            Db c;
            c.open(path);
            for (const char* sql :
                 {"INSERT INTO medicines(uid, name, active, category_uid, dirty) VALUES ('m2', 'Brufen', 1, 'c1', 0), "
                  "('m3', 'Calpol', 0, 'c1', 0), ('m4', 'Disprin', 1, 'c2', 0), ('s1', 'Taken over', 1, NULL, 0)",
                  "INSERT INTO catalog_medicines(uid, name, active, category_uid) VALUES ('s1', 'Taken over', 1, "
                  "NULL), "
                  "('s2', 'Shared', 1, 'c1'), ('s3', 'Hidden', 1, 'c1'), ('s4', 'Off', 0, NULL), ('s5', 'Other', 1, "
                  "NULL)",
                  "INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 's3'), ('categories', 's5')"})
                c.run(sql);
        }
        AppDb db(path);
        runTask(db.run([](Db& c) {
            EXPECT_EQ(c.userVersion(), AppDb::kVersion);
            // m1 (the old file's own row), m2, m4 and s1 are listed as own; s2 and s5 as shared.
            EXPECT_EQ(c.query("SELECT kind, category, n FROM product_totals ORDER BY kind, category").dump(),
                      R"([{"kind":"own","category":"","n":2},{"kind":"own","category":"c1","n":1},)"
                      R"({"kind":"own","category":"c2","n":1},{"kind":"shared","category":"","n":1},)"
                      R"({"kind":"shared","category":"c1","n":1}])");
            // Filling them is no change of the rows: they keep their sync state.
            EXPECT_EQ(c.scalar("SELECT SUM(dirty) FROM medicines"), 0);
            // And they follow the next write.
            c.run("DELETE FROM medicines WHERE uid = 's1'");
            EXPECT_EQ(c.query("SELECT kind, category, n FROM product_totals WHERE category = '' ORDER BY kind").dump(),
                      R"([{"kind":"own","category":"","n":1},{"kind":"shared","category":"","n":2}])");
        }));
    }
}

// Upgrading a version-20 file drops ix_sale_items_sale_uid and relies on ix_sale_items_lines
// instead. SQLite keeps the table order written with CROSS JOIN, so sales are walked first and
// each sale's lines are read from the covering index. The values come back as reals, 2.0, 30.0 and
// 4.0, since those columns are REAL.
TEST_F(AppDbFile, Version20ReadsAPeriodsSoldLinesAndPaymentsFromTheIndexesAlone) {
    makeOldFile(file(), 20);
    {
        Db c;
        c.open(file());
        c.run("INSERT INTO sales(uid, date, total) VALUES ('s1', '2024-05-02 10:00:00', 30)");
        c.run(
            "INSERT INTO sale_items(uid, sale_uid, medicine_uid, qty, amount, cost) VALUES ('i1', 's1', 'm1', 2, 30, "
            "4)");
    }
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        const auto plan = [&](const QString& sql) { return planOf(c, sql); };
        // The one entry a line has is the wider one: the index on the sale alone is gone.
        EXPECT_TRUE(c.queryOne("SELECT 1 FROM sqlite_master WHERE name = 'ix_sale_items_sale_uid'").is_null());
        const QString walk =
            "SELECT si.medicine_uid, si.qty, si.amount, si.cost FROM sales s CROSS JOIN sale_items si "
            "ON si.sale_uid = s.uid WHERE s.date >= '2024-05-01' AND s.date < '2024-06-01'";
        EXPECT_TRUE(plan(walk).contains("COVERING INDEX ix_sale_items_lines")) << plan(walk).toStdString();
        EXPECT_EQ(c.query(walk).dump(), R"([{"medicine_uid":"m1","qty":2.0,"amount":30.0,"cost":4.0}])");
        const QString bill = "SELECT uid FROM sale_items WHERE sale_uid = 's1'";
        EXPECT_TRUE(plan(bill).contains("ix_sale_items_lines")) << plan(bill).toStdString();
        // The payment totals of a period, grouped by method, must come from ix_payments_date
        // alone.
        const QString money =
            "SELECT IFNULL(method, 'cash') AS method, COUNT(*), SUM(amount) FROM payments WHERE "
            "date >= '2024-05-01' AND date < '2024-06-01' GROUP BY IFNULL(method, 'cash')";
        EXPECT_TRUE(plan(money).contains("COVERING INDEX ix_payments_date")) << plan(money).toStdString();
    }));
}

// Trace: b1 has 10 - 2.35 = 7.65, stored as 765 cents; b2 has 4, stored as 400. b3's 0.001 is not
// a whole hundredth, so it holds 0 cents with stale set (2 here) and is summed from its moves. The
// move with a NULL batch adds no row.
TEST_F(AppDbFile, Version23KeepsEachBatchsStockFilledFromItsMoves) {
    makeOldFile(file(), 23);
    {
        Db c;
        c.open(file());
        c.run(
            "INSERT INTO stock_moves(uid, batch_uid, qty_delta) VALUES ('a', 'b1', 10), ('b', 'b1', -2.35), ('c', "
            "'b2', "
            "4), ('d', 'b3', 0.001), ('e', NULL, 1)");
    }
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        // upgrading() reads false once the open has finished.
        EXPECT_FALSE(AppDb::upgrading());
        // A move that is not in whole hundredths leaves its batch to be summed from its moves.
        EXPECT_EQ(c.query("SELECT * FROM batch_stock ORDER BY batch_uid").dump(),
                  R"([{"batch_uid":"b1","cents":765,"stale":0},{"batch_uid":"b2","cents":400,"stale":0},)"
                  R"({"batch_uid":"b3","cents":0,"stale":2}])");
        c.run("INSERT INTO stock_moves(uid, batch_uid, qty_delta) VALUES ('f', 'b2', -1.5)");
        // The insert trigger keeps the figure current: 400 - 150 = 250.
        EXPECT_EQ(c.scalar("SELECT cents FROM batch_stock WHERE batch_uid = 'b2'"), 250);
    }));
}

// A version-12 file carries the partial list indexes makeOldFile writes for 11 and 12. After the
// upgrade, counting active rows must be answered by the list index alone. Only m1 exists, active
// by default, so the count is 1.
TEST_F(AppDbFile, Version12CountsTheActiveProductsFromTheListIndexAlone) {
    makeOldFile(file(), 12);
    AppDb db(file());
    runTask(db.run([](Db& c) {
        EXPECT_EQ(c.userVersion(), AppDb::kVersion);
        for (const QString table : {"medicines", "catalog_medicines"}) {
            const QString count = "SELECT COUNT(*) FROM " + table + " WHERE active = 1";
            const QString plan = planOf(c, count);
            EXPECT_TRUE(plan.contains("COVERING INDEX ix_" + table + "_list")) << plan.toStdString();
        }
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM medicines WHERE active = 1"), 1);
    }));
}

// Every way a product row changes reaches its index entry, sync applies included.
TEST_F(AppDbFile, Versions13And14ReadTheQuotationsListInOrderAndCountFromTheIndex) {
    // Both versions start from the list-index layouts of 13 and later and must reach the same
    // plans after upgrading.
    for (const int version : {13, 14}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const QString path = tempPath(QString("q%1.db").arg(version));
        makeOldFile(path, version);
        AppDb db(path);
        runTask(db.run([](Db& c) {
            EXPECT_EQ(c.userVersion(), AppDb::kVersion);
            const auto plan = [&](const QString& sql, const Json& args) { return planOf(c, sql, args); };
            // A page walks the date index and sorts nothing, whatever its status and search; the count
            // and total of a status, searched or not, read the search index alone.
            const QString search =
                " AND (q.customer_name LIKE ? ESCAPE '\\' OR q.customer_phone LIKE ? ESCAPE '\\' OR q.no = ?)";
            const Json searched = Json::array({"open", "%12%", "%12%", 12});
            for (const auto& [where, args] :
                 {std::pair{QString(), Json::array()}, std::pair{QString(" AND +q.status = ?"), Json::array({"open"})},
                  std::pair{QString(" AND +q.status = ?" + search), searched}}) {
                const QString page = plan("SELECT * FROM (SELECT q.*, q.rowid AS rid FROM quotations q WHERE 1 = 1" +
                                              where + ") ORDER BY date DESC, rid DESC LIMIT 50",
                                          args);
                // An ORDER BY served by the date index needs no TEMP B-TREE.
                EXPECT_TRUE(page.contains("ix_quotations_date")) << page.toStdString();
                EXPECT_FALSE(page.contains("TEMP B-TREE")) << page.toStdString();
            }
            for (const auto& [where, args] : {std::pair{QString(" AND q.status = ?"), Json::array({"open"})},
                                              std::pair{QString(" AND q.status = ?" + search), searched}}) {
                // Without the plus, the status term may use ix_quotations_search, and both the
                // count and the total must be read from it alone.
                const QString count = plan("SELECT COUNT(*), SUM(q.total) FROM quotations q WHERE 1 = 1" + where, args);
                EXPECT_TRUE(count.contains("COVERING INDEX ix_quotations_search")) << count.toStdString();
            }
        }));
    }
}

// On a fresh in-memory file, the search entries of both the own and the shared table must follow
// inserts, updates of name or generic, a REPLACE and a uid change made while applying is 1, and
// deletes.
TEST(AppDbSearchIndex, FollowsEveryWriteOfOwnAndSharedProducts) {
    AppDb db(QStringLiteral(":memory:"));
    runTask(db.run([](Db& c) {
        for (const QString table : {"medicines", "catalog_medicines"}) {
            SCOPED_TRACE(table.toStdString());
            const auto hits = [&](const char* phrase) { return searchHits(c, table, phrase); };
            c.run("INSERT INTO " + table + "(uid, name, generic) VALUES ('a', 'Panadol Extra', 'paracetamol')");
            c.run("INSERT INTO " + table + "(uid, name, generic) VALUES ('b', 'Brufen', NULL)");
            EXPECT_EQ(hits("\"panadol\""), QStringList{"a"});
            EXPECT_EQ(hits("\"CETAM\""), QStringList{"a"});

            c.run("UPDATE " + table + " SET name = 'Calpol' WHERE uid = 'a'");
            // The old name is gone from the index after the update, and the new one is found.
            EXPECT_EQ(hits("\"panadol\""), QStringList{});
            EXPECT_EQ(hits("\"calpol\""), QStringList{"a"});
            c.run("UPDATE " + table + " SET generic = 'ibuprofen' WHERE uid = 'b'");
            EXPECT_EQ(hits("\"profen\""), QStringList{"b"});

            // A pulled row is written with the change triggers quiet; its index entry follows all the same.
            c.exec("UPDATE sync_flag SET applying = 1");
            // The replace and the uid change are the two writes that alter a row's identity.
            // Afterwards "calpol" must be gone, and "brufen" must be found under the new uid z.
            c.run("INSERT OR REPLACE INTO " + table + "(uid, name, generic) VALUES ('a', 'Disprin', '')");
            c.run("UPDATE " + table + " SET uid = 'z' WHERE uid = 'b'");
            c.exec("UPDATE sync_flag SET applying = 0");
            EXPECT_EQ(hits("\"calpol\""), QStringList{});
            EXPECT_EQ(hits("\"disprin\""), QStringList{"a"});
            EXPECT_EQ(hits("\"brufen\""), QStringList{"z"});

            c.run("DELETE FROM " + table + " WHERE uid = 'z'");
            EXPECT_EQ(hits("\"brufen\""), QStringList{});
            // One entry and one key per row, nothing left behind.
            EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM " + table + "_search"), 1);
            // After the deletes, exactly one entry and one key remain, both for a.
            EXPECT_EQ(c.query("SELECT uid FROM " + table + "_search_keys").dump(), R"([{"uid":"a"}])");
            c.run("DELETE FROM " + table);
            EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM " + table + "_search"), 0);
            EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM " + table + "_search_keys"), 0);
        }
    }));
}

// A version-6 file has its cursor reset to "0" as soon as it is opened.
TEST_F(AppDbFile, Version6SetsTheSyncCursorToZero) {
    makeOldFile(file(), 6);
    AppDb db(file());
    EXPECT_EQ(scalar(db, "SELECT value FROM settings WHERE key = 'sync_cursor'"), "0");
}

// quotation_items is not in the file, so nothing is queued for it. Sales in its version-6 layout
// lacks room_name but already has note, giving one ALTER. Payments is already current, so it gets
// no ALTER, yet its update trigger is still dropped and made again. That gives two DROPs and two
// CREATEs.
TEST(AppDbSchema, AddColumnsSkipsATableMissingFromTheFile) {
    Db c;
    c.open(":memory:");
    c.exec(Schema::table(asOf(*syncTable("sales"), 6)));
    c.exec(Schema::table(*syncTable("payments")));
    AppDb::Batch batch;
    Schema::addColumns(
        c, batch,
        {{"quotation_items", {"pack_size"}}, {"sales", {"room_name", "note"}}, {"payments", {"account_code"}}});
    // QStringList::filter keeps the entries containing the given text.
    EXPECT_EQ(batch.filter("quotation_items").size(), 0) << batch.join('\n').toStdString();
    EXPECT_EQ(batch.filter("ALTER TABLE").join('\n'), "ALTER TABLE sales ADD COLUMN room_name TEXT");
    EXPECT_EQ(batch.filter("DROP TRIGGER").join('\n'),
              "DROP TRIGGER IF EXISTS trg_sales_upd\nDROP TRIGGER IF EXISTS trg_payments_upd");
    EXPECT_EQ(batch.filter("CREATE TRIGGER").size(), 2);
}

// With the accounts table turned into a view, ALTER TABLE cannot add columns to it, so the upgrade
// fails with a message naming the view. The second attempt fails the same way.
TEST_F(AppDbFile, AFailedUpgradeLeavesTheFileAtItsOldVersion) {
    makeOldFile(file(), 7, /*booksAsView=*/true);
    AppDb db(file());
    for (int attempt = 0; attempt < 2; ++attempt) {  // a later job tries again and fails the same way
        try {
            runTask(db.open());
            FAIL() << "the upgrade did not fail";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.code, "db_error");
            EXPECT_TRUE(e.message.contains("view")) << e.message.toStdString();
        }
    }
    Db c;
    c.open(file(), false);
    // None of the upgrade's work stuck: the file is still version 7, with no options_json and no
    // move_costs.
    EXPECT_EQ(c.userVersion(), 7);
    EXPECT_TRUE(c.queryOne("SELECT 1 FROM pragma_table_info('medicines') WHERE name = 'options_json'").is_null());
    EXPECT_TRUE(c.queryOne("SELECT 1 FROM sqlite_master WHERE name = 'move_costs'").is_null());
    // Element [1] of the trigger list for medicines is compared with trg_medicines_upd, so the
    // version-7 update trigger is still in place.
    EXPECT_EQ(c.scalar("SELECT sql FROM sqlite_master WHERE name = 'trg_medicines_upd'"),
              Schema::triggers(asOf(*syncTable("medicines"), 7))[1].toStdString());
    // Even the reset of the apply mark was not kept.
    EXPECT_EQ(c.scalar("SELECT applying FROM sync_flag"), 1);
}

// ---- Files this copy cannot open ----

TEST_F(AppDbFile, ALaterVersionIsRefusedAndLeftUntouched) {
    {
        // A bare Db writes a sales table with a column the current layout lacks and sets
        // user_version one past kVersion.
        Db c;
        c.open(file());
        c.exec("CREATE TABLE sales(uid TEXT PRIMARY KEY, total REAL, extra_from_a_later_version TEXT)");
        c.exec("INSERT INTO sales VALUES ('s1', 10, 'x')");
        c.setUserVersion(AppDb::kVersion + 1);
    }
    // The bytes are read after the writing Db has gone out of scope. They must be identical once
    // both refused opens are over.
    const QByteArray before = bytesOf(file());
    {
        AppDb db(file());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                runTask(db.open());
                FAIL() << "a file of a later version was opened";
            } catch (const ApiException& e) {
                EXPECT_TRUE(e.message.contains("older than the data")) << e.message.toStdString();
                EXPECT_EQ(e.code, "db_too_new");
            }
        }
    }
    // The later-version file is left byte for byte as it was.
    EXPECT_EQ(bytesOf(file()), before);
}

TEST_F(AppDbFile, ADamagedOrForeignFileGivesAClearErrorAndStaysAsItIs) {
    // The three cases are 4096 bytes of one letter, which is no SQLite file; a valid SQLite file
    // holding a table AppDb never makes; and a negative user_version.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> cases{
        {"garbage",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'k'));
         }},
        {"another program's database",
         [](const QString& path) {
             Db c;
             c.open(path);
             c.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
         }},
        {"negative version",
         [](const QString& path) {
             Db c;
             c.open(path);
             c.setUserVersion(-3);
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Spaces in the case name become underscores in the file name.
        const QString path = tempPath(QString(name).replace(' ', '_') + ".db");
        make(path);
        const QByteArray before = bytesOf(path);
        {
            AppDb db(path);
            try {
                // The file is opened by the first run job, not by open(), and the refusal arrives
                // through that job.
                runTask(db.run([](Db& c) { return c.scalar("SELECT 1"); }));
                FAIL() << "the file was opened";
            } catch (const ApiException& e) {
                EXPECT_EQ(e.code, "db_error");
                EXPECT_TRUE(e.message.contains("damaged or is not a Kasro data file")) << e.message.toStdString();
            }
        }
        // The file is left byte for byte as it was in every case.
        EXPECT_EQ(bytesOf(path), before);
    }
}

// The first AppDb creates and upgrades the file, then goes out of scope. BEGIN IMMEDIATE in
// another connection then holds the write lock, so the next open fails with the "another copy"
// sentence.
TEST_F(AppDbFile, AFileHeldByAnotherCopyFailsClearlyAndALaterJobOpensIt) {
    {
        AppDb first(file());
        runTask(first.open());
    }
    Db other;
    other.open(file());
    other.exec("BEGIN IMMEDIATE");
    AppDb db(file(), 100);
    try {
        runTask(db.open());
        FAIL() << "opened while another copy held the file";
    } catch (const ApiException& e) {
        EXPECT_TRUE(e.message.contains("another copy of Kasro")) << e.message.toStdString();
    }
    other.exec("COMMIT");
    // After COMMIT, the same AppDb whose open had failed opens the file on its next job and
    // reports kVersion.
    EXPECT_EQ(scalar(db, "PRAGMA user_version"), AppDb::kVersion);
}

// A plain file stands where a folder is needed, so the data folder below it cannot be made and
// open reports that.
TEST_F(AppDbFile, AFolderThatCannotBeMadeGivesAClearError) {
    QFile f(tempPath("plain_file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    AppDb db(tempPath("plain_file/data/kasro.db"));
    try {
        runTask(db.open());
        FAIL() << "no error";
    } catch (const ApiException& e) {
        EXPECT_TRUE(e.message.contains("cannot create its data folder")) << e.message.toStdString();
    }
}

// Each code maps to a sentence containing the given words and the file's name. The extended code
// SQLITE_IOERR_WRITE lands on the read-or-write sentence as well. All of them carry the db_error
// code.
TEST(AppDbOpenError, SqliteCodesBecomeSentencesForTheUser) {
    const std::vector<std::pair<int, const char*>> cases{
        {SQLITE_NOTADB, "damaged"},         {SQLITE_CORRUPT, "damaged"},           {SQLITE_FULL, "disk is full"},
        {SQLITE_BUSY, "another copy"},      {SQLITE_IOERR_WRITE, "read or write"}, {SQLITE_CANTOPEN, "read or write"},
        {SQLITE_READONLY, "read or write"}, {SQLITE_ERROR, "could not open"},
    };
    for (const auto& [code, words] : cases) {
        const ApiException e = Schema::openError(code, "detail", "/x/kasro.db");
        EXPECT_TRUE(e.message.contains(words)) << code << ": " << e.message.toStdString();
        EXPECT_TRUE(e.message.contains("kasro.db")) << code;
        EXPECT_EQ(e.code, "db_error");
    }
}

// The data folder must equal KASRO_DATA_DIR as the tests run. The file is kasro.db inside it, and
// the shared instance uses that same path.
TEST(AppDbPlace, TheFileLiesInTheDataFolder) {
    EXPECT_EQ(AppDb::dbFolder(), qEnvironmentVariable("KASRO_DATA_DIR"));
    EXPECT_EQ(AppDb::filePath(), QDir(qEnvironmentVariable("KASRO_DATA_DIR")).filePath("kasro.db"));
    EXPECT_EQ(AppDb::instance().path(), AppDb::filePath());
}
