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
        sql("INSERT INTO sales(uid, customer_uid, customer_name, customer_phone, date, subtotal, discount, tax, total, "
            "paid, note, created_at) VALUES (?, ?, '', '', ?, ?, 0, 0, ?, ?, '', ?)",
            Json::array({uid, customer.isEmpty() ? Json() : Json(customer), date, total, total, paid, date}));
        return uid;
    }
    QHash<QString, double> dues(const QString& kind, const std::vector<Repo::DueDoc>& docs) {
        return job([=](Db& c) { return Repo::_fifoDues(c, kind, docs); });
    }
    QHash<QString, double> saleDues(const QStringList& uids) {
        std::vector<Repo::DueDoc> docs;
        for (const QString& u : uids) {
            const Json r =
                rows("SELECT customer_uid, total - paid AS open FROM sales WHERE uid = ?", Json::array({u}))[0];
            docs.push_back({u, textOf(r["customer_uid"]), Repo::round2(asDouble(r["open"]))});
        }
        return dues("sale", docs);
    }
};

}  // namespace

TEST_F(DuesTest, BalanceSettlesOnTheNewestSalesFirst) {
    struct Case {
        double opening, payment, older, newer;
    };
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
    EXPECT_DOUBLE_EQ(d.value(same2), 30);
    EXPECT_DOUBLE_EQ(d.value(same1), 10);
    EXPECT_DOUBLE_EQ(d.value(walkIn), 150);
    EXPECT_DOUBLE_EQ(d.value(ghost), 70);
    EXPECT_DOUBLE_EQ(d.value(settled), 0);
    EXPECT_EQ(d.size(), 5);
}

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
    write([&](Txn& t) { Repo::_move(t, tea, batch, "return", Repo::toDb(), "back", -4, batch); });
    sql("UPDATE batches SET cost = 9 WHERE uid = ?", Json::array({batch}));  // the frozen cost of 5 still counts
    // A return recorded without a frozen cost is valued at the batch's cost.
    const QString other = receive(tea, 10, {}, 2);
    sql("UPDATE batches SET supplier_uid = 's1' WHERE uid = ?", Json::array({other}));
    sql("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
        "VALUES ('r2', ?, ?, '2024-05-03', -1.5, 'return', 'back', '')",
        Json::array({tea, other}));
    const auto d = dues("purchase", {{"p-old", "s1", 80}, {"p-new", "s1", 50}});
    EXPECT_DOUBLE_EQ(d.value("p-new"), 50);
    EXPECT_DOUBLE_EQ(d.value("p-old"), 57);  // 130 - 20 - 3 = 107 owed
}

TEST_F(DuesTest, ManyCustomersAreReadInGroupsBelowTheVariableLimit) {
    std::vector<Repo::DueDoc> docs;
    for (int i = 0; i < 7; ++i) {
        const QString who = customer(QStringLiteral("C%1").arg(i));
        const QString s = saleRow(who, "2024-05-01 10:00:00", 10 + i);
        payment(who, 5);
        docs.push_back({s, who, double(10 + i)});
    }
    const auto d = job([docs](Db& c) {
        const int old = sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 3);
        auto out = Repo::_fifoDues(c, "sale", docs);
        sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, old);
        return out;
    });
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(d.value(docs[size_t(i)].uid), 5 + i);
}
