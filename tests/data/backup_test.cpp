/*
 * Checks Backup end to end. The file name is made from a slug of the shop name and today's date.
 * The snapshot holds format, schema, exported_at, shop and one array per sync table, in syncTables
 * order, with row columns in wire order. The page-by-page text equals the snapshot's compact dump.
 * save writes into "Kasro Backups" under the documents folder and replaces a same-day file. A
 * failed write keeps the earlier file whole and leaves no temporary file, and a folder that cannot
 * be made is reported as an ApiException. BackupTest adds a TempHome to StoreTest's store helpers
 * so that the documents folder is temporary.
 */
#include "data/backup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "core/records.h"
#include "data/sync_tables.h"
#include "store_fixture.h"
#include "support/api_error.h"
#include "support/temp_home.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::runTask;
using kasro::test::StoreTest;
using kasro::test::TempHome;

namespace {

// The documents folder of these tests is a temporary one (TempHome).
class BackupTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Stops the test before any save resolves paths under a home that could not be created.
        ASSERT_TRUE(m_home.isValid());
    }
    QString backupsFolder() const { return QDir(m_home.documents()).filePath("Kasro Backups"); }
    static Json shop() { return Json::object({{"name", "Al-Noor Store #2"}, {"currency", "PKR"}}); }

    TempHome m_home;
};

// Returns an empty array both for a missing file and for an empty one, which is why the tests
// assert that the content is non-empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(BackupName, SlugOfTheShopNameAndToday) {
    // A fixed clock makes the date suffix known. The cases show the slug rules: lowercase letters,
    // with each run of other characters collapsed to one hyphen and trimmed from both ends. A name
    // with no usable characters becomes "shop", and an empty name becomes "my-shop". Non-ASCII
    // letters are dropped ("Café" gives "caf"), and path parts cannot climb out of the folder.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    const struct {
        const char *name, *file;
    } cases[] = {
        {"Al-Noor Store #2", "kasro-al-noor-store-2-2024-06-01.json"},
        {"#@!& *", "kasro-shop-2024-06-01.json"},
        {"", "kasro-my-shop-2024-06-01.json"},
        {"  Caf\u00e9 -- Lahore  ", "kasro-caf-lahore-2024-06-01.json"},
        {"../../etc/passwd", "kasro-etc-passwd-2024-06-01.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(Backup::_fileName(QString::fromUtf8(c.name)), c.file) << c.name;
    // Undoes the fixed clock so that later tests do not inherit it.
    Clock::reset();
}

TEST_F(BackupTest, SnapshotHoldsEveryTableInListOrderWithNumbersThird) {
    sql("INSERT INTO categories(uid, name) VALUES ('c1', 'Food')");
    sql("INSERT INTO sales(uid, no, date, total) VALUES ('s1', 7, '2024-06-01 08:00:00', 10)");
    sql("INSERT INTO payments(uid, no, date, amount) VALUES ('r1', 3, '2024-06-01 08:00:00', 10)");
    sql("INSERT INTO purchases(uid, no, date, total) VALUES ('p1', 1, '2024-06-01', 10)");
    sql("INSERT INTO quotations(uid, no, date, total) VALUES ('q1', 2, '2024-06-01', 10)");
    // The customers are inserted k2 first, so their storage order differs from their uid order.
    sql("INSERT INTO customers(uid, name) VALUES ('k2', 'Second'), ('k1', 'First')");

    const Json snap = runTask(Backup::snapshot(shop()));
    std::vector<std::string> keys;
    for (auto it = snap.begin(); it != snap.end(); ++it) keys.push_back(it.key());
    // Comparing key lists checks order, not just presence: Json keeps keys in insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "schema", "exported_at", "shop", "tables"}));
    EXPECT_EQ(snap["format"], "kasro-data");
    EXPECT_EQ(snap["schema"], 1);
    // exported_at is the UTC ISO form, with milliseconds, of the local time 2024-06-01 08:09:10.
    EXPECT_EQ(textOf(snap["exported_at"]),
              QDateTime(QDate(2024, 6, 1), QTime(8, 9, 10)).toUTC().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(textOf(snap["exported_at"]).endsWith(".000Z"));
    EXPECT_EQ(snap["shop"], shop());

    const Json& tables = snap["tables"];
    std::vector<std::string> names;
    for (auto it = tables.begin(); it != tables.end(); ++it) names.push_back(it.key());
    std::vector<std::string> want;
    for (const SyncTable& t : syncTables()) want.push_back(toStd(t.name));
    EXPECT_EQ(names, want);
    // A table with no rows still appears, as an empty array.
    EXPECT_TRUE(tables["quotation_items"].is_array() && tables["quotation_items"].empty());

    for (const SyncTable& t : syncTables()) {
        for (const Json& row : tables[toStd(t.name)]) {
            std::vector<std::string> cols;
            for (auto it = row.begin(); it != row.end(); ++it) cols.push_back(it.key());
            std::vector<std::string> expected{"uid", "updated_at"};
            for (const QString& c : t.wireCols()) expected.push_back(toStd(c));
            EXPECT_EQ(cols, expected) << t.name.toStdString();
            // Each row begins with uid and updated_at, then the table's wire columns. For tables
            // with a prefix, "no" is the third key.
            EXPECT_EQ(t.hasPrefix(), cols[2] == "no") << t.name.toStdString();
        }
    }
    EXPECT_EQ(tables["sales"][0]["no"], 7);
    EXPECT_EQ(tables["payments"][0]["no"], 3);
    ASSERT_EQ(tables["customers"].size(), 2u);
    // Rows are listed in storage order, not sorted by uid.
    EXPECT_EQ(tables["customers"][0]["uid"], "k2");  // storage order
}

TEST_F(BackupTest, TheFileTextIsTheSnapshotWrittenPageByPage) {
    // More rows than one page, with gaps in the storage order, and texts that need escaping.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) "
        "INSERT INTO categories(uid, name) SELECT 'c' || i, 'Cat \"' || i || '\" \u00e9' FROM n");
    // Removing every seventh rowid leaves gaps, so the paging cannot assume consecutive rowids.
    // The quotes and é in the names test the escaping.
    sql("DELETE FROM categories WHERE rowid % 7 = 0");
    sql("INSERT INTO sales(uid, no, date, total, note) VALUES ('s1', 1, '2024-06-01 08:00:00', 10.5, NULL)");
    const Json snap = runTask(Backup::snapshot(shop()));
    const QByteArray text = job([](Db& c) { return Backup::_text(c, shop()); });
    // _text builds the text in pages, and the result must match the one-piece dump byte for byte.
    EXPECT_EQ(text.toStdString(), snap.dump());
    // 4500 rows minus the 642 whose rowid is a multiple of 7 leaves 3858.
    EXPECT_EQ(snap["tables"]["categories"].size(), 4500u - 4500u / 7);
}

TEST_F(BackupTest, SaveWritesCompactJsonAndASecondSaveReplacesIt) {
    ASSERT_FALSE(QDir(backupsFolder()).exists());
    const QString path = runTask(Backup::save(QStringLiteral("Al-Noor Store #2"), shop()));
    EXPECT_EQ(path, QDir(backupsFolder()).filePath("kasro-al-noor-store-2-2024-06-01.json"));
    const QByteArray first = readAll(path);
    ASSERT_FALSE(first.isEmpty());
    // The output is compact: keys in snapshot order, no spaces, and no newline anywhere.
    EXPECT_TRUE(first.startsWith(R"({"format":"kasro-data","schema":1,"exported_at":")"));
    EXPECT_FALSE(first.contains('\n'));
    EXPECT_EQ(Json::parse(first.toStdString())["shop"], shop());

    sql("INSERT INTO categories(uid, name) VALUES ('c1', 'Food')");
    EXPECT_EQ(runTask(Backup::save(QStringLiteral("Al-Noor Store #2"), shop())), path);
    EXPECT_TRUE(readAll(path).contains("Food"));
    // A second save of the same shop on the same day yields the same path, so the folder still
    // holds a single file.
    EXPECT_EQ(QDir(backupsFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(BackupTest, AFailedWriteKeepsTheEarlierFileWhole) {
    const QString path = runTask(Backup::save(QStringLiteral("Shop"), shop()));
    const QByteArray first = readAll(path);
    ASSERT_FALSE(first.isEmpty());
    // Enough rows that the second file outgrows a file-size limit: the write fails as on a full disk.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO categories(uid, name) SELECT 'c' || i, 'Category ' || i FROM n");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The 200 added rows make the second file larger than the first file plus 100 bytes, so its
    // write exceeds the limit. SIGXFSZ is ignored so that the process is not killed and the write
    // returns an error instead.
    small.rlim_cur = rlim_t(first.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = apiErrorOf([&] { runTask(Backup::save(QStringLiteral("Shop"), shop())); });
    // The limit and the handler are restored before any assertion can end the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_EQ(readAll(path), first);
    // QDir::Hidden also lists dot-named files, so a leftover temporary file would be counted.
    EXPECT_EQ(QDir(backupsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST_F(BackupTest, AFolderThatCannotBeMadeIsReported) {
    QDir().mkpath(m_home.documents());
    QFile blocker(backupsFolder());
    // A plain file at the folder's path makes creating the folder fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    const auto failure = apiErrorOf([&] { runTask(Backup::save(QStringLiteral("Shop"), shop())); });
    EXPECT_FALSE(failure.message.isEmpty());
}
