/*
 * Tests how a party's balance is spread over its open sales or purchases by Repo::_fifoDues, and
 * whether the kept per-party open sums for sales agree with a walk over the sale rows. DuesTest
 * writes bare sale rows straight into the table and builds the due documents from each row's own
 * total minus paid. KeptSaleDueTest reads the whole-list due both from the kept sums and from
 * _openDue, and compares the kept per-party cents with a fresh grouping of the sales. Each
 * kept-sum test makes writes of one kind and then checks that the two figures still agree.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "sales_fixture.h"

using namespace kasro;
using kasro::test::SalesTest;

namespace {

class DuesTest : public SalesTest {
protected:
    // A bare sale row: the dues read only party, date, total and paid.
    QString saleRow(const QString& customer, const QString& date, double total, double paid = 0) {
        const QString uid = Repo::newUid();
        // An empty customer is stored as NULL, which is how a walk-in sale is written; the date
        // also serves as created_at.
        sql("INSERT INTO sales(uid, customer_uid, customer_name, customer_phone, date, subtotal, discount, tax, total, "
            "paid, note, created_at) VALUES (?, ?, '', '', ?, ?, 0, 0, ?, ?, '', ?)",
            Json::array({uid, customer.isEmpty() ? Json() : Json(customer), date, total, total, paid, date}));
        return uid;
    }
    // Runs _fifoDues on the store's connection through job and returns the due found for each
    // document uid.
    QHash<QString, double> dues(const QString& kind, const std::vector<Repo::DueDoc>& docs) {
        return job([=](Db& c) { return Repo::_fifoDues(c, kind, docs); });
    }
    QHash<QString, double> saleDues(const QStringList& uids) {
        std::vector<Repo::DueDoc> docs;
        for (const QString& u : uids) {
            // Each document's open amount is read back from its row as total minus paid, rounded
            // to cents, so the test gives what the callers would give.
            const Json r =
                rows("SELECT customer_uid, total - paid AS open FROM sales WHERE uid = ?", Json::array({u}))[0];
            docs.push_back({u, textOf(r["customer_uid"]), Repo::round2(asDouble(r["open"]))});
        }
        return dues("sale", docs);
    }
};

}  // namespace

// Both sales are 100 on successive days, so the balance left after the payment fills the newer
// sale first, up to its 100, and the rest falls on the older one.
TEST_F(DuesTest, BalanceSettlesOnTheNewestSalesFirst) {
    struct Case {
        double opening, payment, older, newer;
    };
    // With opening 130 and payment 150 the balance is 130 + 200 - 150 = 180: the newer sale takes
    // 100 and the older takes 80. With 0 and 250 it is -50, so both dues are 0.
    const Case cases[] = {
        {0, 150, 0, 50},  {30, 150, 0, 80}, {130, 150, 80, 100},
        {0, 60, 40, 100}, {0, 250, 0, 0},  // an advance: nothing is owed on either
    };
    for (const Case& c : cases) {
        const QString who = customer("Ali", "0300", c.opening);
        const QString a = saleRow(who, "2024-05-01 10:00:00", 100);
        const QString b = saleRow(who, "2024-05-02 10:00:00", 100);
        payment(who, c.payment);
        const auto d = saleDues({a, b});
        EXPECT_DOUBLE_EQ(d.value(a), c.older) << c.opening << " " << c.payment;
        EXPECT_DOUBLE_EQ(d.value(b), c.newer) << c.opening << " " << c.payment;
        // One document alone gives what the whole list gives.
        EXPECT_DOUBLE_EQ(saleDues({a}).value(a), c.older);
    }
}

// A walk-in sale and a sale whose customer does not exist have no balance to share, so each keeps
// its own total minus paid.
TEST_F(DuesTest, DocumentsWithoutABalanceKeepTheirOwnOpenAmount) {
    const QString ali = customer("Ali");
    const QString same1 = saleRow(ali, "2024-05-01 10:00:00", 30);
    const QString same2 = saleRow(ali, "2024-05-01 10:00:00", 30);  // written later: takes the balance first
    payment(ali, 20);
    const QString walkIn = saleRow({}, "2024-05-01 10:00:00", 200, 50);
    const QString ghost = saleRow("no-such-customer", "2024-05-01 10:00:00", 70);
    const QString settled = saleRow(ali, "2024-04-01 10:00:00", 10, 10);
    payment(ali, 10);
    const auto d = saleDues({same1, same2, walkIn, ghost, settled});
    // Same date for both: same2, written later, is filled first to its full 30, and same1 gets the
    // 10 left.
    EXPECT_DOUBLE_EQ(d.value(same2), 30);
    EXPECT_DOUBLE_EQ(d.value(same1), 10);
    EXPECT_DOUBLE_EQ(d.value(walkIn), 150);
    EXPECT_DOUBLE_EQ(d.value(ghost), 70);
    // A sale paid in full has an open amount of 0, so it stays at 0 whatever the balance.
    EXPECT_DOUBLE_EQ(d.value(settled), 0);
    EXPECT_EQ(d.size(), 5);
}

// The supplier's balance is the two purchases less the stock sent back, and each return is valued
// by the cost it carries, falling back to the batch cost.
TEST_F(DuesTest, PurchasesCountStockReturnedAtItsFrozenCost) {
    sql("INSERT INTO suppliers(uid, name, opening_balance, active) VALUES ('s1', 'Agha', 0, 1)");
    auto purchase = [&](const QString& uid, const QString& date, double total) {
        sql("INSERT INTO purchases(uid, no, supplier_uid, date, total, paid) VALUES (?, NULL, 's1', ?, ?, 0)",
            Json::array({uid, date, total}));
    };
    purchase("p-old", "2024-05-01 10:00:00", 80);
    purchase("p-new", "2024-05-02 10:00:00", 50);
    const QString tea = product("Tea");
    const QString batch = receive(tea, 10, {}, 5);
    sql("UPDATE batches SET supplier_uid = 's1' WHERE uid = ?", Json::array({batch}));
    // Four units go back from the batch received at cost 5, so this return is worth 20.
    write([&](Txn& t) { Repo::_move(t, tea, batch, "return", Repo::toDb(), "back", -4, batch); });
    sql("UPDATE batches SET cost = 9 WHERE uid = ?", Json::array({batch}));  // the frozen cost of 5 still counts
    // A return recorded without a frozen cost is valued at the batch's cost.
    const QString other = receive(tea, 10, {}, 2);
    sql("UPDATE batches SET supplier_uid = 's1' WHERE uid = ?", Json::array({other}));
    // A return row written without a cost: its 1.5 units are valued at the batch cost of 2, which
    // makes 3.
    sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
        "VALUES ('r2', ?, ?, '2024-05-03', -1.5, 'return', 'back', '')",
        Json::array({tea, other}));
    const auto d = dues("purchase", {{"p-old", "s1", 80}, {"p-new", "s1", 50}});
    EXPECT_DOUBLE_EQ(d.value("p-new"), 50);
    // Newest first: p-new takes its full 50, and p-old gets the 57 that is left.
    EXPECT_DOUBLE_EQ(d.value("p-old"), 57);  // 130 - 20 - 3 = 107 owed
}

// Seven customers each owe their sale of 10 + i less a payment of 5; with at most 3 bound
// variables allowed, the customers must be read in several queries.
TEST_F(DuesTest, ManyCustomersAreReadInGroupsBelowTheVariableLimit) {
    std::vector<Repo::DueDoc> docs;
    for (int i = 0; i < 7; ++i) {
        const QString who = customer(QStringLiteral("C%1").arg(i));
        const QString s = saleRow(who, "2024-05-01 10:00:00", 10 + i);
        payment(who, 5);
        docs.push_back({s, who, double(10 + i)});
    }
    const auto d = job([docs](Db& c) {
        // sqlite3_limit returns the limit in force before the change, so it can be put back once
        // the dues are found.
        const int old = sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 3);
        auto out = Repo::_fifoDues(c, "sale", docs);
        sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, old);
        return out;
    });
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(d.value(docs[size_t(i)].uid), 5 + i);
}

namespace {

// The due of the whole sales list both ways: from the kept open sums (nullopt when they are not read)
// and from the walk over every open sale; and whether the kept per-party cents are what the sales give.
class KeptSaleDueTest : public DuesTest {
protected:
    struct Both {
        std::optional<double> kept;
        double walked = 0;
        bool sumsMatch = false;
    };
    // The default bounds take in every dated sale, which is the only case in which the kept sums
    // are read.
    Both both(const QString& from = QStringLiteral("0000-00-00"), const QString& to = QStringLiteral("9999-12-31")) {
        return job([from, to](Db& c) {
            Both out;
            out.kept = Repo::_keptSaleDue(c, from, to);
            out.walked = Repo::round2(Repo::_openDue(c, QStringLiteral("sale"),
                                                     QStringLiteral(" FROM sales s WHERE s.date >= ? AND s.date < ?"),
                                                     Json::array({from, to})));
            // Every party's kept cents against a fresh count from the sales, both ways round.
            const QString fresh = QStringLiteral(
                "SELECT IFNULL(customer_uid, '') AS party, SUM(CAST(ROUND((total - paid) * 100) AS INTEGER)) AS "
                "cents, COUNT(*) AS n FROM sales WHERE total - paid > 0.009 GROUP BY 1");
            // Rows with a count of 0 are left out because the fresh query has no group for a party
            // with no open sale.
            const QString kept = QStringLiteral("SELECT party, cents, n FROM sale_open_sums WHERE n <> 0");
            // EXCEPT in both directions must be empty, so every party's cents and count match
            // exactly and there is no extra or missing party.
            out.sumsMatch =
                asInt(c.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1 EXCEPT %2)").arg(fresh, kept))) == 0 &&
                asInt(c.scalar(QStringLiteral("SELECT COUNT(*) FROM (%2 EXCEPT %1)").arg(fresh, kept))) == 0;
            return out;
        });
    }
    void expectSame(const char* step) {
        const Both b = both();
        ASSERT_TRUE(b.kept.has_value()) << step;
        EXPECT_DOUBLE_EQ(Repo::round2(*b.kept), b.walked) << step;
        EXPECT_TRUE(b.sumsMatch) << step;
    }
};

}  // namespace

TEST_F(KeptSaleDueTest, KeptDueEqualsTheWalkAfterEveryKindOfWrite) {
    const QString ali = customer("Ali", "0300", 25);
    const QString sana = customer("Sana");
    const QString bilal = customer("Bilal", "0301", -40);  // an advance
    const QString a1 = saleRow(ali, "2024-05-01 10:00:00", 100);
    saleRow(ali, "2024-05-02 10:00:00", 60.25, 20);
    // 33.335 checks that the kept cents and the fresh count round the same way.
    saleRow(sana, "2024-05-03 10:00:00", 33.335);  // on the edge of a cent
    saleRow(bilal, "2024-05-03 11:00:00", 30);
    const QString walkIn = saleRow({}, "2024-05-04 10:00:00", 200, 50);
    saleRow("no-such-customer", "2024-05-04 11:00:00", 70);
    payment(ali, 90);
    payment(sana, 10);
    expectSame("start");

    struct Step {
        const char* name;
        QString sql;
        Json args;
    };
    // Every step changes the sales table in a different way that the kept sums must follow. Among
    // them are a change of party, a replace that deletes and then inserts, and an ignored insert
    // that changes nothing.
    const Step steps[] = {
        {"paid in part", "UPDATE sales SET paid = 55 WHERE uid = ?", Json::array({a1})},
        {"paid in full", "UPDATE sales SET paid = total WHERE uid = ?", Json::array({walkIn})},
        {"moved to another customer", "UPDATE sales SET customer_uid = ? WHERE uid = ?", Json::array({sana, a1})},
        {"total raised", "UPDATE sales SET total = total + 12.5 WHERE uid = ?", Json::array({a1})},
        {"a payment deleted (stale customer figures)", "DELETE FROM payments WHERE customer_uid = ?",
         Json::array({ali})},
        {"replaced as a sync pull writes it",
         "INSERT OR REPLACE INTO sales(uid, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
         "tax, total, paid, note, created_at) VALUES (?, ?, '', '', '2024-05-01 10:00:00', 80, 0, 0, 80, 5, '', '')",
         Json::array({a1, bilal})},
        {"an ignored insert of the same uid",
         "INSERT OR IGNORE INTO sales(uid, customer_uid, date, total, paid) VALUES (?, ?, '2024-05-01', 999, 0)",
         Json::array({a1, ali})},
        {"deleted", "DELETE FROM sales WHERE uid = ?", Json::array({a1})},
    };
    for (const Step& s : steps) {
        sql(s.sql, s.args);
        expectSame(s.name);
    }
    // A sale saved through the store, on credit.
    const QString tea = product("Tea");
    receive(tea, 20);
    sell(Json::object({{"lines", lines({{tea, 3}})}, {"customer_uid", toStd(sana)}, {"paid", 0}}));
    // The sale goes through the store's own sell path instead of raw SQL, so its writes must keep
    // the sums too.
    expectSame("sold on credit");
}

// The update and the insert both change the kept sums, and the rollback must undo those changes
// together with the rows.
TEST_F(KeptSaleDueTest, AWriteThatFailsMidwayLeavesTheKeptSumsAsTheRows) {
    const QString ali = customer("Ali");
    const QString a1 = saleRow(ali, "2024-05-01 10:00:00", 100);
    EXPECT_ANY_THROW(write([&](Txn& t) {
        t.db.run(QStringLiteral("UPDATE sales SET paid = 40 WHERE uid = ?"), Json::array({a1}));
        t.db.run(QStringLiteral("INSERT INTO sales(uid, customer_uid, date, total, paid) VALUES ('x', ?, "
                                "'2024-05-02', 50, 0)"),
                 Json::array({ali}));
        throw std::runtime_error("cut off");
        return 0;
    }));
    expectSame("after the rollback");
    // Only the untouched 100 of a1 is left open.
    EXPECT_DOUBLE_EQ(*both().kept, 100);
}

// The kept sums are not read for a list bounded by date, when a sale has no date, or when a
// trigger that keeps them is gone.
TEST_F(KeptSaleDueTest, SumsThatMayHaveMissedWritesOrDaysOutsideTheListAreNotRead) {
    const QString ali = customer("Ali");
    saleRow(ali, "2024-05-01 10:00:00", 100);
    saleRow({}, "2024-05-02 10:00:00", 30);
    // A list of some days only: its due is walked.
    EXPECT_FALSE(both(QStringLiteral("2024-05-02"), QStringLiteral("9999-12-31")).kept.has_value());
    EXPECT_FALSE(both(QStringLiteral("0000-00-00"), QStringLiteral("2024-05-02")).kept.has_value());
    // A sale without a date is in no list of days.
    const QString undated = saleRow(ali, "2024-05-03 10:00:00", 7);
    sql("UPDATE sales SET date = NULL WHERE uid = ?", Json::array({undated}));
    EXPECT_FALSE(both().kept.has_value());
    sql("DELETE FROM sales WHERE uid = ?", Json::array({undated}));
    expectSame("undated sale gone");

    // Another program drops a trigger and writes: the sums are out of step and never read, and the list
    // still shows the walked due.
    sql("DROP TRIGGER trg_sales_open_upd");
    // With the trigger gone this update leaves the sums behind, so Ali owes 40 while the sums
    // still show 100.
    sql("UPDATE sales SET paid = 60 WHERE customer_uid = ?", Json::array({ali}));
    const Both b = both();
    EXPECT_FALSE(b.kept.has_value());
    EXPECT_FALSE(b.sumsMatch);
    // Ali's 40 plus the walk-in's 30.
    EXPECT_DOUBLE_EQ(b.walked, 70);
    EXPECT_DOUBLE_EQ(asDouble(salesPage()["sum"]["due"]), 70);
}

TEST_F(KeptSaleDueTest, TheAllListShowsTheKeptDue) {
    const QString ali = customer("Ali", "0300", 10);
    saleRow(ali, "2024-05-01 10:00:00", 100);
    saleRow(ali, "2024-05-02 10:00:00", 50);
    payment(ali, 130);
    saleRow({}, "2024-05-02 11:00:00", 20, 5);
    // Ali owes 10 + 150 - 130 = 30; the walk-in sale 15.
    EXPECT_DOUBLE_EQ(asDouble(salesPage()["sum"]["due"]), 45);
    // The kept sums answer, not the walk: a kept figure changed by hand shows.
    sql("UPDATE sale_open_sums SET cents = cents + 100 WHERE party = ''");
    sql("UPDATE sales SET note = 'x'");  // a write, so the list's figures are read again
    // The extra 100 cents on the walk-in party add 1 to the 45, which shows that the list read the
    // kept sums.
    EXPECT_DOUBLE_EQ(asDouble(salesPage()["sum"]["due"]), 46);
}
