// Db::each: rows read by position, with the same lenient texts and numbers as the records' readers;
// Db::queryOneKept: answers kept while the data stays as it was.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/records.h"
#include "data/db.h"

using namespace kasro;

TEST(DbRows, ColumnsReadAsTheLenientReadersReadThem) {
    Db db;
    db.open(QStringLiteral(":memory:"));
    db.exec(QStringLiteral("CREATE TABLE t(a, b)"));
    db.run(QStringLiteral("INSERT INTO t VALUES (?, ?), (?, ?), (?, ?), (?, ?)"),
           Json::array({"12.5", 7, Json(), 2.5, "abc", Json(), QString::fromUtf8("Caf\xC3\xA9"), "x"}));
    std::vector<Json> values;
    std::vector<QString> texts;
    std::vector<double> numbers;
    std::vector<bool> nulls;
    db.each(QStringLiteral("SELECT a, b FROM t WHERE b IS NOT ? ORDER BY rowid"), Json::array({"x"}),
            [&](const Db::Row& r) {
                for (int c = 0; c < 2; ++c) {
                    values.push_back(r.value(c));
                    texts.push_back(r.text(c));
                    numbers.push_back(r.number(c));
                    nulls.push_back(r.isNull(c));
                    // The fast paths agree with the readers on the record value.
                    EXPECT_EQ(r.text(c), textOf(r.value(c)));
                    EXPECT_EQ(r.number(c), asDouble(r.value(c)));
                }
            });
    ASSERT_EQ(values.size(), 6u);  // the row whose b is "x" is left out by the bound parameter
    EXPECT_EQ(texts, (std::vector<QString>{"12.5", "7", "", "2.5", "abc", ""}));
    EXPECT_EQ(numbers, (std::vector<double>{12.5, 7, 0, 2.5, 0, 0}));
    EXPECT_EQ(nulls, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_TRUE(values[1].is_number_integer());
}

// A kept count is given again only while nothing changed: a write here, a commit on another
// connection to the same file, a trigger's rows; inside a transaction it is read afresh, and a rolled
// back write leaves it right.
TEST(DbRows, AKeptAnswerFollowsEveryChangeToTheData) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.db"));
    Db db;
    db.open(path);
    db.exec(
        QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t(a); CREATE TABLE log(a);"
                       "CREATE TRIGGER t_log AFTER INSERT ON t BEGIN INSERT INTO log VALUES (NEW.a); END;"));
    const QString count = QStringLiteral("SELECT COUNT(*) AS n FROM t WHERE a > ?");
    const auto kept = [&](qint64 above) { return asInt(db.queryOneKept(count, Json::array({above}))["n"]); };
    db.run(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    EXPECT_EQ(kept(0), 3);
    EXPECT_EQ(kept(2), 1);  // the arguments are part of what is kept

    db.run(QStringLiteral("DELETE FROM t WHERE a = 3"));
    EXPECT_EQ(kept(0), 2);

    Db other;
    other.open(path);
    other.run(QStringLiteral("INSERT INTO t VALUES (5)"));
    EXPECT_EQ(kept(0), 3);
    EXPECT_EQ(kept(4), 1);

    EXPECT_EQ(asInt(db.queryOneKept(QStringLiteral("SELECT COUNT(*) AS n FROM log"))["n"]), 4);
    other.run(QStringLiteral("DELETE FROM log"));
    EXPECT_EQ(asInt(db.queryOneKept(QStringLiteral("SELECT COUNT(*) AS n FROM log"))["n"]), 0);

    try {
        db.transaction([&] {
            db.run(QStringLiteral("INSERT INTO t VALUES (9)"));
            EXPECT_EQ(kept(0), 4);  // the open write's own row
            throw std::runtime_error("undo");
        });
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(kept(0), 3);
}
