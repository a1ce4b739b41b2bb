/*
 * Tests the store layer in two parts. First the pure Repo helpers: document numbers, date
 * normalising and half-open ranges, two-place rounding, uids, error values, paging bounds and
 * answer shapes, and the check on names used in SQL text. Then, through the StoreTest fixture, the
 * write frame: write runs a Txn body on the database worker, the change counter rises once per
 * write and a change hook is queued to the UI thread, a write block refuses before the body runs,
 * and a thrown error rolls the whole body back. The rest covers paging with counts and sums,
 * settings defaults, table counts, hiding and Books money accounts.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include "core/records.h"
#include "store_fixture.h"
#include "support/api_error.h"
#include "support/coro.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::runTask;
using kasro::test::StoreTest;

// ---------------------------------------------------------------- pure helpers

TEST(RepoHelpers, DocumentNumbers) {
    struct Case {
        const char* prefix;
        Json no;
        const char* shown;
    } cases[] = {
        {"S", 12, "S-00012"},   {"P", "7", "P-00007"}, {"Q", 0, "Q-new"},
        {"Q", Json(), "Q-new"}, {"Q", "abc", "Q-new"}, {"S", 123456, "S-123456"},
        {"R", 3.9, "R-00003"},  {"S", -4, "S-new"},    {"S", " 42 ", "S-00042"},
    };
    // Whole numbers, or text holding one, are padded to five digits after the prefix and a dash; a
    // fraction is truncated (3.9 gives R-00003), six digits are kept whole, and zero, negatives or
    // anything unparsable show "new".
    for (const auto& c : cases) EXPECT_EQ(Repo::docNo(c.prefix, c.no), c.shown) << c.no.dump();
}

TEST(RepoHelpers, NormDate) {
    // Fixing the clock makes toDb, todayKey and the time filled into a bare date predictable;
    // Clock::reset at the end keeps the fixed time out of later tests.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(8, 9, 10)));
    EXPECT_EQ(Repo::toDb(), "2024-06-01 08:09:10");
    EXPECT_EQ(Repo::todayKey(), "2024-06-01");
    // A bare date takes the current time of day, 08:09:10 from the fixed clock.
    EXPECT_EQ(Repo::normDate("2024-03-05").value_or("none"), "2024-03-05 08:09:10");
    // Missing seconds become :00.
    EXPECT_EQ(Repo::normDate("2024-03-05T10:20").value_or("none"), "2024-03-05 10:20:00");
    // Surrounding spaces, fractional seconds and the trailing Z are dropped.
    EXPECT_EQ(Repo::normDate(" 2024-03-05 10:20:30.123Z ").value_or("none"), "2024-03-05 10:20:30");
    // Other date layouts, numbers and null give no value.
    EXPECT_FALSE(Repo::normDate("05/03/2024"));
    EXPECT_FALSE(Repo::normDate(20240305));
    EXPECT_FALSE(Repo::normDate(Json()));
    Clock::reset();
}

TEST(RepoHelpers, RangeIsHalfOpenAndAddDaysRollsOver) {
    // The end date is made exclusive by moving it one day on, so 2024-02-28 becomes the leap day
    // 2024-02-29; a missing start becomes 0000-00-00.
    EXPECT_EQ(Repo::range(Json(), "2024-02-28"), (std::vector<QString>{"0000-00-00", "2024-02-29"}));
    EXPECT_EQ(Repo::range("2024-12-01", "2024-12-31"), (std::vector<QString>{"2024-12-01", "2025-01-01"}));
    // Unpadded or day-first dates are not read, so both ends fall back to the widest span.
    EXPECT_EQ(Repo::range("2024-1-5", "31/12/2024"), (std::vector<QString>{"0000-00-00", "9999-12-31"}));
    EXPECT_EQ(Repo::addDays("2023-02-28", 1), "2023-03-01");
    EXPECT_EQ(Repo::addDays("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(Repo::addDays("2024-01-31", 30), "2024-03-01");
    EXPECT_EQ(Repo::addDays("2024-13-01", 0), "2025-01-01");  // month 13 rolls into the next year
}

TEST(RepoHelpers, Numbers) {
    // 2.125 is exact in binary, so this is a true half, and it rounds away from zero in both
    // signs.
    EXPECT_DOUBLE_EQ(Repo::round2(2.125), 2.13);
    EXPECT_DOUBLE_EQ(Repo::round2(-2.125), -2.13);
    EXPECT_DOUBLE_EQ(Repo::round2(2.3449), 2.34);
    EXPECT_DOUBLE_EQ(Repo::round2(2.3451), 2.35);
    // _n reads numbers leniently, giving 0 for text that is no number and for null.
    EXPECT_DOUBLE_EQ(Repo::_n(3), 3.0);
    EXPECT_DOUBLE_EQ(Repo::_n("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(Repo::_n("abc"), 0.0);
    EXPECT_DOUBLE_EQ(Repo::_n(Json()), 0.0);
    EXPECT_EQ(Repo::_clip("abcdef", 3), "abc");
    EXPECT_EQ(Repo::_clip("ab", 3), "ab");
    // _pad makes at least two digits.
    EXPECT_EQ(Repo::_pad(7), "07");
    EXPECT_EQ(Repo::_pad(12), "12");
}

TEST(RepoHelpers, NewUidsAreSixteenLowercaseHexDigitsAndDistinct) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}$"));
    QSet<QString> seen;
    // All 2000 draws must match the pattern and none may repeat.
    for (int i = 0; i < 2000; ++i) {
        const QString uid = Repo::newUid();
        ASSERT_TRUE(hex.match(uid).hasMatch()) << uid.toStdString();
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST(RepoHelpers, ErrorConstructors) {
    const ApiException bad = Repo::_bad("Name is required");
    EXPECT_EQ(bad.message, "Name is required");
    EXPECT_EQ(bad.code, "bad_request");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(Repo::_notFound("x").code, "not_found");
    EXPECT_EQ(Repo::_notFound("x").status, 404);
    EXPECT_EQ(Repo::_conflict("x").code, "conflict");
    EXPECT_EQ(Repo::_conflict("x").status, 409);
    // The action phrase is set into a fixed sentence; this error carries its own upper-case code
    // and status 403.
    const ApiException noRight = Repo::_noRight("give a discount");
    EXPECT_EQ(noRight.message,
              "The shop owner has not let you give a discount. Ask them to turn it on under Roles & permissions.");
    EXPECT_EQ(noRight.code, "NO_PERMISSION");
    EXPECT_EQ(noRight.status, 403);
}

TEST(RepoHelpers, PagingBoundsAndAnswerShape) {
    // _cap clamps a page size to between 1 and 50000 and uses the second argument when none is
    // given; _skip turns a missing or negative offset into 0.
    EXPECT_EQ(Repo::_cap(0, 500), 1);
    EXPECT_EQ(Repo::_cap(-3, 500), 1);
    EXPECT_EQ(Repo::_cap(60000, 500), 50000);
    EXPECT_EQ(Repo::_cap(std::nullopt, 500), 500);
    EXPECT_EQ(Repo::_skip(-5), 0);
    EXPECT_EQ(Repo::_skip(std::nullopt), 0);
    EXPECT_EQ(Repo::_skip(20), 20);

    const Json rows = Json::array({Json{{"uid", "a"}}});
    // _paged adds a sum key only when the sums are a non-empty map; an empty map and no argument
    // give the same shape.
    EXPECT_EQ(Repo::_paged(rows, 1, Json::object()).dump(), R"({"rows":[{"uid":"a"}],"total":1})");
    EXPECT_EQ(Repo::_paged(rows, 1).dump(), R"({"rows":[{"uid":"a"}],"total":1})");
    EXPECT_EQ(Repo::_paged(rows, 9, Json{{"total", 5.5}}).dump(),
              R"({"rows":[{"uid":"a"}],"total":9,"sum":{"total":5.5}})");
    // _rowsOf keeps only the map entries of rows and gives an empty list for any other input.
    EXPECT_EQ(Repo::_rowsOf(Json{{"rows", Json::array({Json{{"a", 1}}, 3})}}).dump(), R"([{"a":1}])");
    EXPECT_EQ(Repo::_rowsOf(Json("x")).dump(), "[]");
    // _row drops the dirty key and keeps the other fields in order.
    EXPECT_EQ(Repo::_row(Json{{"uid", "a"}, {"dirty", 1}, {"name", "n"}}).dump(), R"({"uid":"a","name":"n"})");
}

TEST(RepoHelpers, OnlyPlainNamesReachSqlText) {
    // _ident refuses anything but a plain name with DbError, so a semicolon, a space or an empty
    // name all throw.
    EXPECT_EQ(Repo::_ident("sale_items"), "sale_items");
    EXPECT_THROW(Repo::_ident("sales; DROP TABLE sales"), DbError);
    EXPECT_THROW(Repo::_ident(""), DbError);
    EXPECT_THROW(Repo::_ident("a b"), DbError);
}

// ---------------------------------------------------------------- the write frame

TEST_F(StoreTest, InsertKeepsOrMakesTheUidAndLeavesTheCallersMapAlone) {
    // given keeps its uid, blank has an empty one and none has none; the latter two must get fresh
    // uids.
    const Json given{{"uid", "abc123"}, {"name", "Walk-in"}};
    const Json blank{{"uid", ""}, {"name", "B"}};
    const Json none{{"name", "C"}};
    // write runs the lambda as one transaction and hands back what it returns; insert returns the
    // uid it stored.
    const auto uids = write([&](Txn& t) {
        return std::vector<QString>{t.insert("customers", given), t.insert("customers", blank),
                                    t.insert("customers", none)};
    });
    EXPECT_EQ(uids[0], "abc123");
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}$"));
    EXPECT_TRUE(hex.match(uids[1]).hasMatch());
    EXPECT_TRUE(hex.match(uids[2]).hasMatch());
    // The caller's maps are unchanged afterwards: the fresh uid goes only into the stored row.
    EXPECT_EQ(blank.dump(), R"({"uid":"","name":"B"})");
    EXPECT_FALSE(none.contains("uid"));
    // Sorted by name descending, Walk-in comes before C and B.
    const Json names = job([](Db& c) { return c.query("SELECT uid, name FROM customers ORDER BY name DESC"); });
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]["uid"], "abc123");  // Walk-in
    EXPECT_EQ(changeSignals, 1);           // one write, one signal
    // Inserting given a second time repeats uid abc123 and surfaces as a db_error.
    EXPECT_EQ(apiErrorOf([&] { write([&](Txn& t) { return t.insert("customers", given); }); }).code, "db_error");
}

TEST_F(StoreTest, UpdateRemoveAndRemoveWhere) {
    write([](Txn& t) {
        t.insert("customers", Json{{"uid", "c1"}, {"name", "A"}, {"phone", "1"}});
        t.insert("customers", Json{{"uid", "c2"}, {"name", "B"}, {"phone", "1"}});
        t.insert("customers", Json{{"uid", "c3"}, {"name", "C"}, {"phone", "2"}});
    });
    const qint64 before = Repo::changeCounter();
    const auto counts = write([](Txn& t) {
        t.update("customers", "c1", Json::object());  // nothing to set: no statement
        t.update("customers", "c3", Json{{"name", "Cee"}, {"note", "x"}});
        // Phone "1" matches c1 and c2, and removing an unknown uid deletes nothing, so the counts
        // are 2 and 0.
        return std::pair{t.removeWhere("customers", "phone", "1"), t.remove("customers", "missing")};
    });
    EXPECT_EQ(counts.first, 2);
    EXPECT_EQ(counts.second, 0);
    // The whole write, with its several statements, raises the change counter by exactly one.
    EXPECT_EQ(Repo::changeCounter(), before + 1);
    const Json rest = job([](Db& c) { return c.query("SELECT uid, name, note FROM customers"); });
    EXPECT_EQ(rest.dump(), R"([{"uid":"c3","name":"Cee","note":"x"}])");
}

TEST_F(StoreTest, NextNoFollowsTheHighestNumberUnlessTheServiceNumbers) {
    // An empty table starts at 1.
    EXPECT_EQ(write([](Txn& t) { return t.nextNo("sales"); }), std::optional<qint64>(1));
    write([](Txn& t) {
        for (int i = 1; i <= 7; ++i) t.insert("sales", Json{{"uid", QStringLiteral("s%1").arg(i)}, {"no", i}});
        t.remove("sales", "s7");
    });
    // Rows 1 to 7 were added and s7 removed, so the highest number left is 6 and the next is 7: a
    // freed top number is handed out again.
    EXPECT_EQ(write([](Txn& t) { return t.nextNo("sales"); }), std::optional<qint64>(7));
    EXPECT_EQ(write([](Txn& t) { return t.nextNo("purchases"); }), std::optional<qint64>(1));  // per table
    // With service numbering on, nextNo gives no number and the document shows as S-new.
    SyncService::serviceNumbering = true;
    const auto none = write([](Txn& t) { return t.nextNo("sales"); });
    EXPECT_FALSE(none);
    EXPECT_EQ(Repo::docNo("S", none ? Json(*none) : Json()), "S-new");
}

TEST_F(StoreTest, RefusedWriteChangesNothingAndSignalsNothing) {
    // Pumping first lets any signal already queued from earlier work arrive before the counts are
    // taken.
    test::pump(1);
    const int signalsBefore = changeSignals;
    const qint64 counterBefore = Repo::changeCounter();
    // The write block returns a message to refuse; write then throws read_only with status 402
    // without running the body.
    Repo::setWriteBlock([] { return std::optional<QString>("Connect to the internet to make changes."); });
    bool bodyRan = false;
    const ApiException e = apiErrorOf([&] {
        write([&](Txn& t) {
            bodyRan = true;
            t.insert("customers", Json{{"name", "A"}});
        });
    });
    EXPECT_EQ(e.message, "Connect to the internet to make changes.");
    EXPECT_EQ(e.code, "read_only");
    EXPECT_EQ(e.status, 402);
    EXPECT_FALSE(bodyRan);

    // Settings are no store write: they pass the gate and raise no signal.
    runTask(Repo::job(&Repo::saveSettings, Json{{"shop_name", "Noor Store"}, {"tax_percent", 5}}));
    // Settings are read back as text, so the number 5 returns as "5".
    const Json settings = runTask(Repo::job(&Repo::getSettings));
    EXPECT_EQ(settings["shop_name"], "Noor Store");
    EXPECT_EQ(settings["tax_percent"], "5");

    // Twenty rounds of event processing give a queued change hook time to run, so its absence
    // below means something.
    test::pump(20);
    EXPECT_EQ(changeSignals, signalsBefore);
    EXPECT_EQ(Repo::changeCounter(), counterBefore);
    EXPECT_EQ(job([](Db& c) { return asInt(c.scalar("SELECT COUNT(*) FROM customers")); }), 0);
}

TEST_F(StoreTest, AnErrorInsideTheBodyRollsEverythingBack) {
    const qint64 counterBefore = Repo::changeCounter();
    const ApiException e = apiErrorOf([&] {
        write([](Txn& t) {
            t.insert("customers", Json{{"uid", "c1"}, {"name", "A"}});
            t.insert("sales", Json{{"uid", "s1"}, {"no", 1}});
            // The throw comes after both inserts, so the rollback has to undo rows in two tables.
            throw Repo::_bad("Nothing left in this batch");
        });
    });
    EXPECT_EQ(e.message, "Nothing left in this batch");
    EXPECT_EQ(e.status, 400);
    test::pump(20);
    EXPECT_EQ(changeSignals, 0);
    EXPECT_EQ(Repo::changeCounter(), counterBefore);
    EXPECT_EQ(job([](Db& c) {
                  return asInt(c.scalar("SELECT (SELECT COUNT(*) FROM customers) + (SELECT COUNT(*) FROM sales)"));
              }),
              0);
    // The connection is usable again after the rollback.
    write([](Txn& t) { t.insert("customers", Json{{"uid", "c1"}, {"name", "A"}}); });
    test::pump(20);  // the hook is queued to this thread; a fast job can answer before it runs
    EXPECT_EQ(changeSignals, 1);
}

TEST_F(StoreTest, ChangeSignalArrivesOnTheUiThreadAfterTheCommit) {
    Qt::HANDLE signalThread = nullptr;
    Qt::HANDLE bodyThread = nullptr;
    qint64 counterSeen = -1;
    // The hook records which thread it runs on and reads the counter there, showing the counter
    // has already moved when the signal arrives.
    Repo::setOnChange([&] {
        signalThread = QThread::currentThreadId();
        counterSeen = Repo::changeCounter();
    });
    const qint64 before = Repo::changeCounter();
    write([&](Txn& t) {
        bodyThread = QThread::currentThreadId();
        t.insert("customers", Json{{"name", "A"}});
    });
    test::pump(20);
    EXPECT_NE(bodyThread, QThread::currentThreadId());  // the body ran on the worker
    EXPECT_EQ(signalThread, QThread::currentThreadId());
    // before + 1 means the commit and counter update came before the hook ran.
    EXPECT_EQ(counterSeen, before + 1);
}

// ---------------------------------------------------------------- paging

TEST_F(StoreTest, PageCountsAndSumsCoverEveryMatchingRow) {
    // Sales s1 to s5 have totals of 10.004 times their number, 150.06 together, and paid 10 for
    // odd numbers, 30 together, so total minus paid sums to 120.06; the sale with a note is
    // filtered out by the query.
    write([](Txn& t) {
        for (int i = 1; i <= 5; ++i)
            t.insert("sales", Json{{"uid", QStringLiteral("s%1").arg(i)},
                                   {"no", i},
                                   {"total", 10.004 * i},
                                   {"paid", i % 2 ? 10.0 : 0.0}});
        t.insert("sales", Json{{"uid", "other"}, {"no", 9}, {"total", 1000}, {"note", "skip"}});
    });
    const QString sql = "SELECT uid, total, paid FROM sales WHERE note IS NULL ORDER BY no";
    // Each sum pairs an answer key with an SQL aggregate over the same filtered rows.
    const Repo::Sums sums{{"total", "SUM(total)"}, {"due", "SUM(total - paid)"}};
    // With counting on, a limit of 2 and an offset of 4 over five rows leave only s5, while total
    // and sums still cover all five.
    const auto page = job([&](Db& c) { return Repo::_page(c, sql, Json::array(), true, 500, 2, 4, sums); });
    ASSERT_EQ(page.rows.size(), 1u);  // the short last page
    EXPECT_EQ(page.rows[0]["uid"], "s5");
    EXPECT_EQ(page.total, 5);
    EXPECT_EQ(page.sums.dump(), R"({"total":150.06,"due":120.06})");

    // With counting off, no sums are computed and total is only the number of rows read.
    const auto plain = job([&](Db& c) { return Repo::_page(c, sql, Json::array(), false, 500, 0, -5, sums); });
    ASSERT_EQ(plain.rows.size(), 1u);  // a limit of 0 reads 1, an offset of -5 reads 0
    EXPECT_EQ(plain.rows[0]["uid"], "s1");
    EXPECT_EQ(plain.total, 1);
    EXPECT_TRUE(plain.sums.empty());
}

// ---------------------------------------------------------------- settings, shop, counts

TEST_F(StoreTest, ShopInfoAndNumericSettings) {
    // An empty store gives blank shop fields with currency Rs, a reorder default of 10 and no tax.
    Json shop = job([](Db& c) { return Repo::shopInfo(c); });
    EXPECT_EQ(shop.dump(), R"({"name":"","address":"","phone":"","currency":"Rs","receipt_note":""})");
    EXPECT_DOUBLE_EQ(job([](Db& c) { return Repo::reorderDefault(c); }), 10);
    EXPECT_DOUBLE_EQ(job([](Db& c) { return Repo::_taxPercent(c); }), 0);

    runTask(Repo::job(&Repo::saveSettings, Json{{"shop_name", "Noor"},
                                                {"currency", "PKR"},
                                                {"phone", "0300"},
                                                {"reorder_default", "-4"},
                                                {"tax_percent", "17.5"}}));
    shop = runTask(Repo::job(&Repo::shopInfo));
    EXPECT_EQ(shop.dump(), R"({"name":"Noor","address":"","phone":"0300","currency":"PKR","receipt_note":""})");
    // A negative reorder default reads as 0.
    EXPECT_DOUBLE_EQ(job([](Db& c) { return Repo::reorderDefault(c); }), 0);
    EXPECT_DOUBLE_EQ(job([](Db& c) { return Repo::_taxPercent(c); }), 17.5);

    runTask(Repo::job(&Repo::saveSettings, Json{{"reorder_default", "lots"}, {"currency", ""}}));
    // Unparsable text for the reorder default falls back to 10, and a blank currency falls back to
    // Rs.
    EXPECT_DOUBLE_EQ(job([](Db& c) { return Repo::reorderDefault(c); }), 10);
    EXPECT_EQ(runTask(Repo::job(&Repo::shopInfo))["currency"], "Rs");
}

TEST_F(StoreTest, CountsEverySynchronisedTableInOrder) {
    write([](Txn& t) {
        t.insert("customers", Json{{"name", "A"}});
        t.insert("customers", Json{{"name", "B"}});
        t.insert("stock_moves", Json{{"reason", "adjust"}});
    });
    const Json counts = runTask(Repo::job(&Repo::counts));
    QStringList names;
    // Counts keep a fixed table order, so the key list is compared as one string, and tables
    // without rows still appear.
    for (auto it = counts.begin(); it != counts.end(); ++it) names << toQString(it.key());
    EXPECT_EQ(
        names.join(','),
        "categories,medicines,suppliers,customers,purchases,batches,purchase_items,supplier_payments,sales,sale_items,"
        "payments,quotations,quotation_items,stock_moves");
    EXPECT_EQ(counts["customers"], 2);
    EXPECT_EQ(counts["stock_moves"], 1);
    EXPECT_EQ(counts["sales"], 0);
}

TEST_F(StoreTest, HideIsHarmlessTwice) {
    write([](Txn& t) {
        // Hiding the same row twice leaves one catalog_hidden entry and raises no error.
        Repo::_hide(t, "medicines", "m1");
        Repo::_hide(t, "medicines", "m1");
    });
    EXPECT_EQ(job([](Db& c) { return c.query("SELECT tbl, uid FROM catalog_hidden"); }).dump(),
              R"([{"tbl":"medicines","uid":"m1"}])");
}

// ---------------------------------------------------------------- money accounts

TEST_F(StoreTest, MoneyAccountChecksTheChosenAccount) {
    // An empty code answers at once, without making the chart.
    EXPECT_EQ(write([](Txn& t) { return Books::moneyAccount(t, Json("  ")); }), "");
    // Null is handled like blank text.
    EXPECT_EQ(write([](Txn& t) { return Books::moneyAccount(t, Json()); }), "");
    // Neither blank call made any accounts.
    EXPECT_EQ(job([](Db& c) { return asInt(c.scalar("SELECT COUNT(*) FROM acc_accounts")); }), 0);

    // The code is trimmed before checking; this call finds 1001 valid although the table was empty
    // just before, so the chart exists by the time the code is checked.
    EXPECT_EQ(write([](Txn& t) { return Books::moneyAccount(t, Json(" 1001 ")); }), "1001");
    const ApiException e = apiErrorOf([&] { write([](Txn& t) { return Books::moneyAccount(t, Json("9999")); }); });
    EXPECT_EQ(e.message, "Choose a cash, bank or wallet account from the chart of accounts");
    EXPECT_EQ(e.code, "bad_request");
    EXPECT_EQ(e.status, 400);
    // Not a money account, or archived: refused as well.
    sql("UPDATE acc_accounts SET status = 0 WHERE code = '1002'");
    // 1002 was archived by the update above; 3001 is refused as not a money account.
    EXPECT_EQ(apiErrorOf([&] { write([](Txn& t) { return Books::moneyAccount(t, Json("1002")); }); }).status, 400);
    EXPECT_EQ(apiErrorOf([&] { write([](Txn& t) { return Books::moneyAccount(t, Json("3001")); }); }).status, 400);
}

TEST_F(StoreTest, MoneyAccountsListActiveMoneyAccountsWithBalances) {
    // Fixture rows by plain SQL: the voucher writes are not built yet.
    sql("INSERT INTO acc_accounts (code, name, account_type, is_money, status, money_kind) VALUES "
        "('1010', 'JazzCash', 'asset', 1, 1, ''), ('1011', 'Drawer 2', 'asset', 1, 1, 'cash'), ('1012', 'Old', "
        "'asset', 1, 0, '')");
    // One payment of 250 with no account code.
    sql("INSERT INTO payments (uid, no, date, amount, method, account_code) VALUES ('p1', 1, '2024-05-01 10:00:00', "
        "250, 'cash', '')");
    const Json list = runTask(Repo::job(&Books::moneyAccounts));
    // 1012 is archived and left out, so four active money accounts remain, led by 1001 from the
    // chart, whose balance takes the 250 payment that named no account.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["code"], "1001");
    EXPECT_EQ(list[0]["name"], "Cash in Hand");
    EXPECT_EQ(list[0]["kind"], "cash");
    EXPECT_DOUBLE_EQ(list[0]["balance"].get<double>(), 250);
    EXPECT_EQ(list[1]["kind"], "bank");
    EXPECT_EQ(list[2]["code"], "1010");
    // 1010 was stored with an empty money_kind and is listed as bank, while 1011 keeps cash.
    EXPECT_EQ(list[2]["kind"], "bank");
    EXPECT_EQ(list[3]["kind"], "cash");
    EXPECT_DOUBLE_EQ(list[3]["balance"].get<double>(), 0);
    QStringList keys;
    for (auto it = list[0].begin(); it != list[0].end(); ++it) keys << toQString(it.key());
    // Each entry has exactly these keys, in this order.
    EXPECT_EQ(keys.join(','), "id,code,name,kind,balance");
}
