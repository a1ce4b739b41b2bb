// The cached book lines brought up to date after each kind of write, against a whole derivation of the
// same rows: every line, its place and number, and the answers read from them.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/clock.h"
#include "data/sync_tables.h"
#include "purchases_fixture.h"
#include "sync/sync_service.h"

using namespace kasro;
using kasro::test::runTask;

namespace {

// Adds a chart of accounts, three products, two suppliers and two customers to the purchases
// fixture. Each product gets a purchase of 200 units at 4.25 from the first supplier, so sales
// have stock. The lists collect uids for the steps to pick from and delete.
class BooksIncrementalTest : public kasro::test::PurchasesTest {
protected:
    void SetUp() override {
        PurchasesTest::SetUp();
        job([](Db& c) { Books::ensureChart(c); });
        for (const char* name : {"Panadol", "Brufen", "Ponstan"}) products << product(QString::fromLatin1(name));
        suppliers << supplier(QStringLiteral("Sami Traders"), 2000) << supplier(QStringLiteral("Noor Pharma"));
        customers << customer(QStringLiteral("Ali"), QStringLiteral("0300"), 400)
                  << customer(QStringLiteral("Sana"), QStringLiteral("0301"));
        for (const QString& p : products)
            purchases << textOf(
                buy(purchaseBody(Json::array({line(p, 200, 4.25)}), {{"supplier_uid", toStd(suppliers[0])}}))["uid"]);
        // Money to pay suppliers and expenses from.
        runTask(Repo::job(&Books::saveAccount,
                          Json{{"name", "Cash in Hand"}, {"account_type", "asset"}, {"opening_balance", 100000}},
                          std::optional<qint64>(idOf("1001"))));
    }

    qint64 idOf(const QString& code) {
        return job([code](Db& c) {
            return asInt(c.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({code})));
        });
    }
    // Takes the first value of each row as text. This relies on Json keeping the query's column
    // order.
    QStringList column(const QString& sql) {
        return job([sql](Db& c) {
            QStringList out;
            for (const Json& r : c.query(sql)) out << textOf(r.begin().value());
            return out;
        });
    }

    // The kept list against a whole derivation, line by line. Answers whether the read derived every
    // line again.
    bool expectSameAsWhole(const std::string& step) {
        SCOPED_TRACE(step);
        // fullBuildCount is read before and right after Books::lines. The _build call that follows
        // also derives every line, but it happens after afterRead is taken, so it does not affect
        // the answer.
        const qint64 before = Books::fullBuildCount();
        qint64 afterRead = 0;
        job([&afterRead](Db& c) {
            const auto kept = Books::lines(c);
            afterRead = Books::fullBuildCount();
            const BookLines whole = Books::_build(c);
            // A failed ASSERT leaves only the lambda. Callers detect it through HasFatalFailure.
            ASSERT_EQ(kept->size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) {
                const BookLine& a = (*kept)[i];
                const BookLine& b = whole[i];
                // Every field is compared, including the line's position and id, so a kept list
                // with the right lines in the wrong order or numbering fails.
                ASSERT_TRUE(a.date == b.date && a.accountId == b.accountId && a.isDebit == b.isDebit &&
                            a.amount == b.amount && a.description == b.description && a.refType == b.refType &&
                            a.refUid == b.refUid && a.at == b.at && a.id == b.id)
                    << "line " << i << ": " << a.refType.toStdString() << ":" << a.refUid.toStdString() << " '"
                    << a.description.toStdString() << "' against " << b.refType.toStdString() << ":"
                    << b.refUid.toStdString() << " '" << b.description.toStdString() << "'";
            }
        });
        return afterRead != before;
    }

    // What the screens read from the books, as text.
    std::string answers() {
        // The ids are looked up first, each in its own job, then captured by value into the single
        // job below.
        const qint64 cash = idOf("1001");
        const qint64 receivable = idOf("1003");
        const qint64 payable = idOf("2001");
        const qint64 stock = idOf("1004");
        return job([=](Db& c) {
            Json all = Json::array();
            all.push_back(Books::trialBalance(c, std::nullopt));
            all.push_back(Books::chart(c));
            all.push_back(Books::summary(c, QStringLiteral("2024-01-01"), std::nullopt));
            all.push_back(Books::check(c));
            all.push_back(Books::balanceSheet(c, std::nullopt));
            for (qint64 id : {cash, receivable, payable, stock}) all.push_back(Books::ledger(c, id, {}));
            // Two pages of 40 lines each, so paging over the kept list is compared as well.
            Books::JournalQuery page;
            page.limit = 40;
            page.paged = true;
            all.push_back(Books::journal(c, page));
            page.offset = 40;
            all.push_back(Books::journal(c, page));
            // All the answers are dumped into one string, so two whole answer sets compare with a
            // single ==.
            return all.dump();
        });
    }

    // The answers of a new session: no list held, the file's kept books as the last session left them.
    std::string sessionAnswers() {
        // Dropping the list held in memory makes the next read start from the kept tables in the
        // file.
        Books::resetCache();
        return answers();
    }
    // The answers from every line derived again (the kept books then hold them anew).
    std::string wholeAnswers() {
        // Deleting book_kept removes what the kept books are checked against, so the next read
        // must derive every line. The expectation below checks that it does so exactly once.
        sql(QStringLiteral("DELETE FROM book_kept"));
        Repo::notifyChanged();
        Books::resetCache();
        const qint64 before = Books::fullBuildCount();
        std::string out = answers();
        EXPECT_EQ(Books::fullBuildCount(), before + 1);
        return out;
    }
    // A few writes of several kinds.
    void someWrites(int n) {
        for (int i = 0; i < n; ++i) {
            // Sales fall on 2024-05-03 and later days, with zero-padded days. Quantities alternate
            // between 1 and 2, and customers alternate.
            sales << textOf(
                sell(Json{{"lines", lines({{products[i % 3], 1.0 + i % 2}})},
                          {"date", toStd(QStringLiteral("2024-05-%1 10:00").arg(3 + i, 2, 10, QLatin1Char('0')))},
                          {"customer_uid", toStd(customers[i % 2])}})["uid"]);
            payments << textOf(runTask(Repo::job(
                &Repo::addPayment,
                Json{{"customer_uid", toStd(customers[i % 2])}, {"amount", 20 + i}, {"method", "cash"}}))["uid"]);
        }
        pay(Json{{"supplier_uid", toStd(suppliers[0])}, {"amount", 25}});
    }

    QStringList products, suppliers, customers, purchases, sales, payments, supplierPayments;
    std::vector<qint64> vouchers;
};

// A pulled row applied as a sync pull applies it, then the change signalled.
void pull(const QString& table, Json row) {
    // The row is applied inside one transaction with the flag set to 1, and the flag is reset
    // before commit. The change is signalled only after the transaction, as a pull does.
    runTask(Repo::call([table, row](Db& c) {
        c.transaction([&] {
            SyncService::_setFlag(c, 1);
            SyncService::_applyRow(c, *syncTable(table), row, 0, true);
            SyncService::_setFlag(c, 0);
        });
        Repo::notifyChanged();
    }));
}

TEST_F(BooksIncrementalTest, RandomWritesOfEveryKindKeepTheLinesOfAWholeDerivation) {
    expectSameAsWhole("start");
    // A fixed seed makes every run take the same steps.
    std::mt19937 random(48);
    auto pick = [&](const auto& list) { return list[int(random() % list.size())]; };
    auto day = [&] {
        // Gives a random day from 01 to 28 of May, at an hour from 10 to 19.
        return QStringLiteral("2024-05-%1 1%2:00").arg(1 + random() % 28, 2, 10, QLatin1Char('0')).arg(random() % 10);
    };
    int renamed = 0;

    using Step = std::pair<const char*, std::function<void()>>;
    const std::vector<Step> steps{
        {"sale",
         [&] {
             Json body{{"lines", lines({{pick(products), double(1 + random() % 3)}})}, {"date", toStd(day())}};
             if (random() % 2) body["customer_uid"] = toStd(pick(customers));
             // Half the sales name a customer and half are partly paid, so both receivable and
             // cash lines occur.
             if (random() % 2) body["paid"] = 5;
             sales << textOf(sell(body)["uid"]);
         }},
        {"payment",
         [&] {
             payments << textOf(
                 runTask(Repo::job(&Repo::addPayment, Json{{"customer_uid", toStd(pick(customers))},
                                                           {"amount", 10 + random() % 50},
                                                           {"method", random() % 2 ? "cash" : "bank"}}))["uid"]);
         }},
        {"purchase",
         [&] {
             purchases << textOf(
                 buy(purchaseBody(Json::array({line(pick(products), 10, 3.3)}),
                                  {{"supplier_uid", toStd(pick(suppliers))}, {"date", toStd(day())}}))["uid"]);
         }},
        {"supplier payment",
         [&] {
             supplierPayments << textOf(
                 pay(Json{{"supplier_uid", toStd(pick(suppliers))}, {"amount", 20 + random() % 30}})["uid"]);
         }},
        {"stock write-off",
         [&] {
             // The batch list is read again on each pick, because purchases keep adding batches.
             const QString batch = pick(column(QStringLiteral("SELECT uid FROM batches ORDER BY rowid")));
             runTask(Repo::job(&Repo::writeOffBatch, batch, QStringLiteral("damaged"), QStringLiteral("dropped")));
         }},
        {"stock count",
         [&] {
             const QString batch = pick(column(QStringLiteral("SELECT uid FROM batches ORDER BY rowid")));
             runTask(Repo::job(&Repo::adjustBatch, batch, double(random() % 40), QString()));
         }},
        {"voucher",
         [&] {
             vouchers.push_back(asInt(runTask(Repo::job(&Books::saveVoucher,
                                                        Json{{"kind", "expense"},
                                                             {"amount", 5 + random() % 20},
                                                             {"debit_account_id", idOf("4003")},
                                                             {"credit_account_id", idOf("1001")},
                                                             {"note", "rent"}},
                                                        std::optional<qint64>(), QString()))["id"]));
         }},
        {"voucher edit",
         [&] {
             // An edit needs an existing voucher, so the step does nothing until one is saved.
             if (vouchers.empty()) return;
             runTask(Repo::job(&Books::saveVoucher,
                               Json{{"kind", "expense"},
                                    {"amount", 7},
                                    {"debit_account_id", idOf("4004")},
                                    {"credit_account_id", idOf("1001")},
                                    {"note", "bill"}},
                               std::optional<qint64>(pick(vouchers)), QString()));
         }},
        {"deletes",
         [&] {
             switch (random() % 5) {
                 case 0:
                     if (!sales.isEmpty())
                         runTask(Repo::job(&Repo::deleteSale, sales.takeAt(int(random() % sales.size()))));
                     break;
                 case 1:
                     if (!payments.isEmpty())
                         runTask(Repo::job(&Repo::deletePayment, payments.takeAt(int(random() % payments.size()))));
                     break;
                 case 2:
                     // Only purchases beyond the fixture's first three are deleted, newest first,
                     // so the starting stock stays.
                     if (purchases.size() > 3) runTask(Repo::job(&Repo::deletePurchase, purchases.takeLast()));
                     break;
                 case 3:
                     if (!supplierPayments.isEmpty())
                         runTask(Repo::job(&Repo::deleteSupplierPayment, supplierPayments.takeLast()));
                     break;
                 default:
                     if (!vouchers.empty()) {
                         runTask(Repo::job(&Books::deleteVoucher, vouchers.back()));
                         vouchers.pop_back();
                     }
             }
         }},
        {"customer edit",
         [&] {
             const QString uid = pick(customers);
             runTask(Repo::job(&Repo::saveCustomer,
                               Json{{"name", toStd(QStringLiteral("Customer %1").arg(++renamed))},
                                    {"phone", toStd(QStringLiteral("031%1").arg(renamed))},
                                    {"opening_balance", double(random() % 3 * 150)}},
                               std::optional<QString>(uid)));
         }},
        {"new customer",
         [&] {
             customers << textOf(runTask(Repo::job(&Repo::saveCustomer,
                                                   Json{{"name", toStd(QStringLiteral("New %1").arg(++renamed))},
                                                        {"phone", toStd(QStringLiteral("032%1").arg(renamed))},
                                                        {"opening_balance", 75}},
                                                   std::optional<QString>()))["uid"]);
         }},
        {"supplier edit",
         [&] {
             runTask(Repo::job(&Repo::saveSupplier,
                               Json{{"name", toStd(QStringLiteral("Supplier %1").arg(++renamed))},
                                    {"opening_balance", double(random() % 3 * 500)}},
                               std::optional<QString>(pick(suppliers))));
         }},
        {"product rename",
         [&] {
             runTask(Repo::job(&Repo::saveMedicine,
                               Json{{"name", toStd(QStringLiteral("Product %1").arg(++renamed))}, {"price", 10}},
                               std::optional<QString>(pick(products))));
         }},
        {"account opening",
         [&] {
             // Either opens a new money account, or reopens the account with code 4003 under a
             // varying opening balance.
             if (random() % 2)
                 runTask(Repo::job(&Books::saveAccount,
                                   Json{{"name", toStd(QStringLiteral("Wallet %1").arg(++renamed))},
                                        {"account_type", "asset"},
                                        {"is_money", true},
                                        {"opening_balance", 300}},
                                   std::optional<qint64>()));
             else
                 runTask(Repo::job(
                     &Books::saveAccount,
                     Json{{"name", "Shop Rent"}, {"account_type", "expense"}, {"opening_balance", 40 + random() % 9}},
                     std::optional<qint64>(idOf("4003"))));
         }},
        {"sync pull",
         [&] {
             switch (random() % 4) {
                 case 0:
                     // renamed++ gives each pulled payment a number of 700 or more that no other
                     // pulled payment shares.
                     pull(QStringLiteral("payments"), Json{{"uid", toStd(Repo::newUid())},
                                                           {"no", 700 + renamed++},
                                                           {"customer_uid", toStd(pick(customers))},
                                                           {"date", toStd(day())},
                                                           {"amount", 33},
                                                           {"method", "cash"},
                                                           {"updated_at", 5}});
                     break;
                 case 1:
                     // A sale that names its customer only through the customer's row.
                     if (!sales.isEmpty())
                         pull(QStringLiteral("sales"), Json{{"uid", toStd(pick(sales))},
                                                            {"discount", 2},
                                                            {"customer_uid", toStd(pick(customers))},
                                                            {"customer_name", ""},
                                                            {"updated_at", 5}});
                     break;
                 case 2:
                     pull(QStringLiteral("batches"),
                          Json{{"uid", toStd(pick(column(QStringLiteral("SELECT uid FROM batches ORDER BY rowid"))))},
                               {"batch_no", toStd(QStringLiteral("L%1").arg(++renamed))},
                               {"updated_at", 5}});
                     break;
                 default:
                     pull(QStringLiteral("customers"), Json{{"uid", toStd(pick(customers))},
                                                            {"name", toStd(QStringLiteral("Pulled %1").arg(++renamed))},
                                                            {"updated_at", 5}});
             }
         }},
    };

    for (int i = 0; i < 120; ++i) {
        // The first steps.size() iterations run each step once in list order, so every kind occurs
        // at least once. The rest are drawn at random.
        const Step& step = steps[i < int(steps.size()) ? size_t(i) : size_t(random() % steps.size())];
        try {
            step.second();
        } catch (const ApiException&) {
            // A write the store refuses (stock already sold, say) changes nothing.
        }
        // Every write is taken in by the documents it touched alone.
        EXPECT_FALSE(expectSameAsWhole(std::to_string(i) + " " + step.first)) << step.first;
        // Stops at the first fatal mismatch rather than piling up errors from a list already known
        // to be wrong.
        if (HasFatalFailure()) return;
    }

    const std::string kept = answers();
    Books::resetCache();
    // Answers read from the list in memory must equal those read after dropping it and starting
    // from the file.
    EXPECT_EQ(kept, answers());
}

// Where the notes cannot say what moved, every line is derived again.
TEST_F(BooksIncrementalTest, WhatTheNotesCannotSayDerivesEverythingAgain) {
    sell(Json{{"lines", lines({{products[0], 2}})}, {"date", "2024-05-02 10:00"}});
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a new day", [] { Clock::setFixed(QDateTime(QDate(2024, 6, 2), QTime(8, 0))); }},
        {"an account's code",
         [this] { sql(QStringLiteral("UPDATE acc_accounts SET code = '1009' WHERE code = '1002'")); }},
        {"an undated row on the new day",
         [this] {
             sql(QStringLiteral("INSERT INTO payments(uid, date, amount, method) VALUES ('undated', '', 15, 'cash')"));
             // The payment has an empty date, and the day then changes, so the dates of its lines
             // change with no row written.
             Clock::setFixed(QDateTime(QDate(2024, 6, 3), QTime(8, 0)));
         }},
    };
    // The cases run one after another on the same store; the fixed clock set by one stays for the
    // next.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        expectSameAsWhole("before");
        k.change();
        Repo::notifyChanged();
        // Here the read must derive every line again, so expectSameAsWhole returns true.
        EXPECT_TRUE(expectSameAsWhole("after"));
    }
}

// A read inside an open write sees the write's rows, and a rollback leaves the kept list as it was.
TEST_F(BooksIncrementalTest, AReadInsideAWriteSeesItAndARollbackLeavesTheList) {
    expectSameAsWhole("start");
    const qint64 cash = idOf("1001");
    double inside = 0;
    const qint64 before = Books::fullBuildCount();
    try {
        write([&](Txn& t) {
            t.insert("payments", Json{{"uid", "p1"}, {"amount", 900}, {"method", "cash"}, {"date", "2024-05-01"}});
            // Reads the lines through the open transaction's connection, so the uncommitted
            // payment is seen.
            const auto seen = Books::lines(t.db);
            for (const BookLine& l : *seen)
                if (l.accountId == cash) inside += l.isDebit ? l.amount : -l.amount;
            // Throwing rolls the write back, payment included.
            throw std::runtime_error("cancelled");
        });
    } catch (const std::exception&) {
    }
    // The lines on account 1001 add its 100000 opening balance and the 900 cash payment seen
    // inside the write.
    EXPECT_DOUBLE_EQ(inside, 100000 + 900);
    // The read inside the write derived no full list, and the list held outside was left
    // untouched.
    EXPECT_EQ(Books::fullBuildCount(), before);  // the kept list brought up to date in a copy
    Repo::notifyChanged();
    EXPECT_FALSE(expectSameAsWhole("after the rollback"));
}

// The books kept in the file: a new session reads them as the last one left them, and writes made
// without a read of the books are taken in from the notes, without deriving every line again.
TEST_F(BooksIncrementalTest, ANewSessionReadsTheKeptBooksAndCatchesUpFromTheNotes) {
    someWrites(3);
    const std::string warm = answers();
    const qint64 full = Books::fullBuildCount();
    // A fresh session gives the same answers from the kept books and builds nothing in full.
    EXPECT_EQ(sessionAnswers(), warm);
    EXPECT_EQ(Books::fullBuildCount(), full);

    // Writes of every kind in one session, none followed by a read of the books.
    Books::resetCache();
    someWrites(2);
    runTask(Repo::job(&Repo::deleteSale, sales.takeFirst()));
    runTask(Repo::job(&Books::saveVoucher,
                      Json{{"kind", "expense"},
                           {"amount", 12},
                           {"debit_account_id", idOf("4003")},
                           {"credit_account_id", idOf("1001")},
                           {"note", "rent"}},
                      std::optional<qint64>(), QString()));
    runTask(Repo::job(&Repo::saveCustomer, Json{{"name", "Ali Raza"}, {"phone", "0300"}, {"opening_balance", 250}},
                      std::optional<QString>(customers[0])));
    const std::string caughtUp = sessionAnswers();
    EXPECT_EQ(Books::fullBuildCount(), full);
    EXPECT_FALSE(expectSameAsWhole("caught up"));
    // What was caught up from the notes equals a derivation of every line.
    EXPECT_EQ(caughtUp, wholeAnswers());

    // A day later, the lines of an undated row move to the new day.
    sql(QStringLiteral("INSERT INTO payments(uid, date, amount, method) VALUES ('undated', '', 15, 'cash')"));
    Repo::notifyChanged();
    // Reads once on the old day, so the kept books hold the undated payment dated that day.
    answers();
    Clock::setFixed(QDateTime(QDate(2024, 6, 2), QTime(8, 0)));
    const qint64 beforeDay = Books::fullBuildCount();
    const std::string nextDay = sessionAnswers();
    // After the day changes, a new session moves the undated lines to 2024-06-02 without a whole
    // derivation.
    EXPECT_EQ(Books::fullBuildCount(), beforeDay);
    EXPECT_FALSE(expectSameAsWhole("the next day"));
    EXPECT_EQ(nextDay, wholeAnswers());
}

// A kept figure that disagrees with what it was kept from is found by its stamp and derived again.
TEST_F(BooksIncrementalTest, AKeptBookThatDisagreesWithItsStampIsDerivedAgain) {
    someWrites(2);
    const std::string right = answers();
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"a stamp edited behind the store's back",
         "UPDATE book_kept SET value = '1;2024-06-01;3;100' WHERE name = 'stamp'"},
        {"a stamp of other rules", "UPDATE book_kept SET value = '0' || substr(value, 2) WHERE name = 'stamp'"},
        {"a missing stamp (a half-written upgrade)", "DELETE FROM book_kept"},
        {"lines lost", "DELETE FROM book_lines WHERE fam = 0 AND pos > 2"},
        {"a sum edited",
         "UPDATE book_sums SET cents = cents + 500 WHERE account_id = (SELECT MIN(account_id) FROM book_sums)"},
        {"the notes' triggers dropped", "DROP TRIGGER books_payments_payment_ins"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Books::resetCache();
        sql(QString::fromLatin1(k.sql));
        // With the trigger gone, this payment is written with no note, so only the stamp check can
        // notice it.
        if (std::string_view(k.what) == "the notes' triggers dropped")
            // A row written while nothing noted it.
            runTask(Repo::job(&Repo::addPayment,
                              Json{{"customer_uid", toStd(customers[1])}, {"amount", 41}, {"method", "cash"}}));
        Repo::notifyChanged();
        const qint64 full = Books::fullBuildCount();
        const std::string read = sessionAnswers();
        // Each tampering is found at the first read and costs exactly one full build.
        EXPECT_EQ(Books::fullBuildCount(), full + 1);
        EXPECT_FALSE(expectSameAsWhole("derived again"));
        // The dropped-trigger case adds a payment, so its answers differ from right by that
        // payment.
        if (std::string_view(k.what) != "the notes' triggers dropped") EXPECT_EQ(read, right);
        // A second session answers the same, which shows the derived books were kept again.
        EXPECT_EQ(read, sessionAnswers());
    }
}

// A write that fails midway leaves no note and the kept books as they were; a keeping of the books that
// fails midway leaves them and the notes for the next read, and the read still answers right.
TEST_F(BooksIncrementalTest, AFailureInTheMiddleOfAWriteLeavesTheKeptBooksRight) {
    someWrites(1);
    const std::string right = answers();
    try {
        write([&](Txn& t) {
            t.insert("payments", Json{{"uid", "p1"}, {"amount", 900}, {"method", "cash"}, {"date", "2024-05-01"}});
            throw std::runtime_error("power cut");
        });
    } catch (const std::exception&) {
    }
    Repo::notifyChanged();
    // The rolled-back payment left no note, and the kept books still give the answers from before
    // it.
    EXPECT_EQ(sessionAnswers(), right);

    // The kept tables refuse the next write, as a full disk would.
    sql(
        QStringLiteral("CREATE TEMP TRIGGER refuse_sums BEFORE INSERT ON main.book_sums BEGIN SELECT RAISE(ABORT, "
                       "'disk full'); END"));
    someWrites(1);
    const std::string whileFailing = sessionAnswers();
    EXPECT_FALSE(expectSameAsWhole("while the kept books fail"));
    // The notes are still there, because the keeping that would consume them failed.
    EXPECT_TRUE(
        job([](Db& c) { return !c.queryOne(QStringLiteral("SELECT 1 FROM books_touched LIMIT 1")).is_null(); }));
    sql(QStringLiteral("DROP TRIGGER temp.refuse_sums"));
    Repo::notifyChanged();
    const qint64 full = Books::fullBuildCount();
    EXPECT_EQ(sessionAnswers(), whileFailing);
    // Once inserts are allowed again, the next session takes in the left-over notes without a full
    // build.
    EXPECT_EQ(Books::fullBuildCount(), full);  // taken in from the notes left behind
    EXPECT_EQ(whileFailing, wholeAnswers());
}

}  // namespace
