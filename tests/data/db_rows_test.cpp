// Db::each: rows read by position, with the same lenient texts and numbers as the records' readers.
#include <gtest/gtest.h>

#include "data/db.h"
#include "data/records.h"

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
