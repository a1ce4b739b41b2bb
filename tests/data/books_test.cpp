// The books: chart of accounts, postings derived from the stored rows, the line cache and the money check.
// The store operations that write sales, payments, purchases, stock moves and vouchers are not built yet,
// so the fixtures below insert those rows with plain SQL, shaped as those operations store them.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/records.h"
#include "store_fixture.h"

using namespace kasro;
using kasro::test::runTask;
using kasro::test::StoreTest;

namespace {

// One posting as read back: debit code, credit code, amount, description.
struct Posting {
    QString debit;
    QString credit;
    double amount;
    QString description;
    QString refType;
    QString refUid;
    // The reference is compared only where both sides name one, so that short expectations may leave it out.
    bool operator==(const Posting& o) const {
        // An empty reference on either side counts as a match. For example, an expected refType of
        // "" accepts an actual "sale", while "sale" against "payment" fails. This is why most
        // expectations below pass "", "" and still compare every posting.
        auto same = [](const QString& a, const QString& b) { return a.isEmpty() || b.isEmpty() || a == b; };
        // qFuzzyCompare tolerates tiny floating differences, such as the 0.4 that comes out of
        // 100.40 minus 100, where plain == could fail.
        return debit == o.debit && credit == o.credit && qFuzzyCompare(amount, o.amount) &&
               description == o.description && same(refType, o.refType) && same(refUid, o.refUid);
    }
};

// Lets gtest print a Posting in failure messages as debit/credit, amount, quoted description and
// type:uid.
std::ostream& operator<<(std::ostream& os, const Posting& p) {
    return os << p.debit.toStdString() << "/" << p.credit.toStdString() << " " << p.amount << " '"
              << p.description.toStdString() << "' " << p.refType.toStdString() << ":" << p.refUid.toStdString();
}

class BooksTest : public StoreTest {
protected:
    // Every posting of the books, in order, each a debit line followed by its credit line.
    std::vector<Posting> postings() {
        // Reads every account's id and code first, so that each line's accountId can be shown as
        // its code. An id missing from the chart comes out as an empty code from codes.value.
        return job([](Db& c) {
            QHash<qint64, QString> codes;
            for (const Json& a : Books::_accounts(c)) codes.insert(asInt(a["id"]), textOf(a["code"]));
            const auto lines = Books::lines(c);
            std::vector<Posting> out;
            // An odd count would mean a posting with only one half. The loop below would then skip
            // that last line, so this check reports it.
            EXPECT_EQ(lines->size() % 2, 0u);
            for (size_t i = 0; i + 1 < lines->size(); i += 2) {
                const BookLine& d = (*lines)[i];
                const BookLine& k = (*lines)[i + 1];
                // Both halves of a posting agree on everything but the account and the side.
                EXPECT_TRUE(d.isDebit);
                EXPECT_FALSE(k.isDebit);
                EXPECT_EQ(d.amount, k.amount);
                EXPECT_GT(d.amount, 0);
                EXPECT_EQ(d.description, k.description);
                EXPECT_EQ(d.refUid, k.refUid);
                EXPECT_EQ(d.date, k.date);
                // Line ids are expected to run from 1 in list order. At i = 0 the debit is id 1
                // and the credit id 2; at i = 2 they are 3 and 4.
                EXPECT_EQ(d.id, qint64(i + 1));
                EXPECT_EQ(k.id, qint64(i + 2));
                out.push_back(
                    {codes.value(d.accountId), codes.value(k.accountId), d.amount, d.description, d.refType, d.refUid});
            }
            return out;
        });
    }
    // Filters by the source row's uid, so a test can check one row's postings without depending on
    // the order of the others.
    std::vector<Posting> postingsOf(const QString& refUid) {
        std::vector<Posting> out;
        for (const Posting& p : postings())
            if (p.refUid == refUid) out.push_back(p);
        return out;
    }
    Json chart() {
        return job([](Db& c) { return Books::chart(c); });
    }
    // Returns a null Json when no account has the code, so a missing account shows up as a failed
    // field comparison rather than a crash in the loop.
    Json account(const Json& chart, const QString& code) {
        for (const Json& a : chart)
            if (textOf(a["code"]) == code) return a;
        return Json();
    }
    // A committed store change, as the store's writers raise it.
    void changed() {
        // An empty write transaction. The cache test shows that one such call makes the next read
        // rebuild the lines, so fixtures call it after inserting rows with plain SQL.
        write([](Txn&) {});
    }
    // Turns a thrown ApiException into a value so that tests can compare messages directly. When
    // needFunds does not throw, it returns a sentinel whose message is "passed", with an empty
    // code and status 0.
    ApiException needFundsError(const Json& account, double amount) {
        try {
            job([&](Db& c) { Books::needFunds(c, account, amount); });
        } catch (const ApiException& e) {
            return e;
        }
        return {QStringLiteral("passed"), QString(), 0};
    }

    // One walk-in sale, with numbers chosen so every line shows. Subtotal 500, less discount 20,
    // plus tax 24, gives total 504. Item cost is 4 × 50 + 2 × 50 = 300. The cash payment of 504
    // has an empty account code, so its method picks the money account.
    void walkInSale() {
        sql("INSERT INTO medicines (uid, name) VALUES ('m1', 'Panadol')");
        sql("INSERT INTO sales (uid, no, customer_name, date, subtotal, discount, tax, total, paid) "
            "VALUES ('s1', 12, '', '2024-05-02 10:15:00', 500, 20, 24, 504, 504)");
        sql("INSERT INTO sale_items (uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount) VALUES "
            "('i1', 's1', 'm1', 'b1', 4, 100, 50, 400), ('i2', 's1', 'm1', 'b1', 2, 50, 50, 100)");
        sql("INSERT INTO payments (uid, no, sale_uid, date, amount, method, account_code) "
            "VALUES ('p1', 3, 's1', '2024-05-02 10:15:00', 504, 'cash', '')");
        changed();
    }
};

// Separator placed between the parts of the descriptions the books build. The expectations join
// their texts with it.
const QString dot = QString::fromUtf8(" \xC2\xB7 ");

}  // namespace

// ---------------------------------------------------------------- small rules

TEST(BooksRules, DaysTimesNumbersAndMoneyCodes) {
    // day keeps the date part of an ISO timestamp. It refuses other layouts, dates that are not
    // zero-padded, and null.
    EXPECT_EQ(Books::day("2024-03-05T10:20:30Z").value_or("none"), "2024-03-05");
    EXPECT_FALSE(Books::day("5/3/2024"));
    EXPECT_FALSE(Books::day("2024-3-5"));
    EXPECT_FALSE(Books::day(Json()));
    // _atOf drops fractional seconds and gives a date alone midnight. It yields empty text for
    // empty input and for a time without seconds.
    EXPECT_EQ(Books::_atOf("2024-03-05T10:20:30.123"), "2024-03-05 10:20:30");
    EXPECT_EQ(Books::_atOf("2024-03-05"), "2024-03-05 00:00:00");
    EXPECT_EQ(Books::_atOf(""), "");
    EXPECT_EQ(Books::_atOf("2024-03-05 10:20"), "");
    // vno picks a prefix by kind, with "V" for an unknown kind, and pads the number to four
    // digits. Longer numbers are not cut, and a null number counts as 0.
    EXPECT_EQ(Books::vno("transfer", 7), "TRF-0007");
    EXPECT_EQ(Books::vno("gift", 12), "V-0012");
    EXPECT_EQ(Books::vno("expense", Json()), "EXP-0000");
    EXPECT_EQ(Books::vno("journal", 12345), "JV-12345");
    // Every non-cash method tried here goes to 1002. Cash, empty and null all go to 1001.
    EXPECT_EQ(Books::moneyCode("jazzcash"), "1002");
    EXPECT_EQ(Books::moneyCode("bank"), "1002");
    EXPECT_EQ(Books::moneyCode("cash"), "1001");
    EXPECT_EQ(Books::moneyCode(""), "1001");
    EXPECT_EQ(Books::moneyCode(Json()), "1001");
    EXPECT_TRUE(Books::isDebitNature("asset"));
    EXPECT_TRUE(Books::isDebitNature("expense"));
    EXPECT_FALSE(Books::isDebitNature("income"));
    EXPECT_TRUE(Books::isLoan("loan_back"));
    EXPECT_FALSE(Books::isLoan("journal"));
}

// ---------------------------------------------------------------- chart

TEST_F(BooksTest, AFreshChartHasTwentyOneAccountsAndShowsTwenty) {
    const Json c = chart();
    // The table holds 21 built-in accounts, but chart returns 20. Account 2002 is left out while
    // it has no lines; the sale test shows it appear once it has them.
    EXPECT_EQ(job([](Db& db) { return asInt(db.scalar("SELECT COUNT(*) FROM acc_accounts")); }), 21);
    ASSERT_EQ(c.size(), 20u);
    QStringList codes;
    for (const Json& a : c) {
        codes << textOf(a["code"]);
        EXPECT_EQ(a["balance"].get<double>(), 0.0);
        EXPECT_EQ(a["lines"], 0);
    }
    EXPECT_FALSE(codes.contains("2002"));
    EXPECT_EQ(codes.first(), "1001");
    EXPECT_EQ(codes.last(), "9001");
    const Json cash = c[0];
    QStringList keys;
    // The exact key order is checked, so adding or moving a chart field changes this expectation.
    for (auto it = cash.begin(); it != cash.end(); ++it) keys << toQString(it.key());
    EXPECT_EQ(keys.join(','),
              "id,code,name,account_type,is_system,is_money,money_kind,active,opening_balance,opening_date,note,"
              "account_title,"
              "account_no,branch,balance,lines,derived");
    EXPECT_EQ(cash["name"], "Cash in Hand");
    EXPECT_EQ(cash["money_kind"], "cash");
    EXPECT_EQ(cash["is_money"], true);
    EXPECT_EQ(cash["derived"], false);
    // This is the same date that the description test expects for a line whose date cannot be
    // read.
    EXPECT_EQ(cash["opening_date"], "2024-06-01");
    // A derived account gets its balance only from postings. The openings test shows that an
    // opening balance set on 1003 is never posted.
    EXPECT_EQ(account(c, "1003")["derived"], true);
    EXPECT_EQ(account(c, "1003")["money_kind"], "");
}

TEST_F(BooksTest, TheBuiltInInsertNeverOverwrites) {
    // The first read creates the built-in accounts, so the edits below have rows to change.
    chart();
    // Status 0 is expected to show as active false, and the edited name must survive the next
    // chart read.
    sql("UPDATE acc_accounts SET name = 'Galla', status = 0 WHERE code = '1001'");
    sql("DELETE FROM acc_accounts WHERE code = '4010'");
    const Json c = chart();
    EXPECT_EQ(account(c, "1001")["name"], "Galla");
    EXPECT_EQ(account(c, "1001")["active"], false);
    EXPECT_EQ(account(c, "4010")["name"], "Miscellaneous Expenses");  // a missing one is made again
}

// ---------------------------------------------------------------- postings

TEST_F(BooksTest, AWalkInCashSalePostsItsValueDiscountTaxCostAndPayment) {
    walkInSale();
    // Trace for 1003: 500 − 20 + 24 − 504 = 0. The cost posting does not touch 1003, which leaves
    // it 4 lines. 1004 ends at −300 because an asset credited shows as negative.
    const std::vector<Posting> expected{
        {"1003", "3001", 500, "Sale S-00012" + dot + "Walk-in", "sale", "s1"},
        {"4005", "1003", 20, "Discount on S-00012", "sale", "s1"},
        {"1003", "2002", 24, "Sales tax on S-00012", "sale", "s1"},
        {"4001", "1004", 300, "Cost of products sold, S-00012", "sale", "s1"},
        {"1001", "1003", 504, "Payment received for S-00012" + dot + "Walk-in", "payment", "p1"},
    };
    EXPECT_EQ(postings(), expected);
    const Json c = chart();
    EXPECT_EQ(account(c, "1003")["balance"].get<double>(), 0.0);
    EXPECT_EQ(account(c, "1003")["lines"], 4);
    EXPECT_EQ(account(c, "2002")["balance"].get<double>(), 24.0);   // shown now that it has lines
    EXPECT_EQ(account(c, "3001")["balance"].get<double>(), 500.0);  // income shows on its natural side
    EXPECT_EQ(account(c, "1001")["balance"].get<double>(), 504.0);
    EXPECT_EQ(account(c, "1004")["balance"].get<double>(), -300.0);
    // 21, because 2002 now has a line and is shown.
    EXPECT_EQ(c.size(), 21u);
}

TEST_F(BooksTest, SalesWithoutDiscountTaxOrCountedCost) {
    sql("INSERT INTO customers (uid, name) VALUES ('c1', '  Bilal  ')");
    sql("INSERT INTO medicines (uid, name, item_kind) VALUES ('made1', 'Cake', 'made'), ('m1', 'Tea', '')");
    // s1 takes its name from the customers row, trimmed to "Bilal". s2 has a NULL number, so its
    // description reads S-new. Both have a total equal to the subtotal, so no discount or tax line
    // appears.
    sql("INSERT INTO sales (uid, no, customer_uid, customer_name, date, subtotal, total) VALUES "
        "('s1', 1, 'c1', '', '2024-05-02 10:00:00', 200, 200), ('s2', NULL, NULL, 'Ayesha', '2024-05-03', 90, 90)");
    // s1: a made item without a batch carries no cost; one with a batch does; s2 sells an ordinary item.
    sql("INSERT INTO sale_items (uid, sale_uid, medicine_uid, batch_uid, qty, cost) VALUES "
        "('i1', 's1', 'made1', '', 2, 40), ('i2', 's1', 'made1', 'b9', 1, 15), ('i3', 's2', 'made1', NULL, 1, 30)");
    changed();
    // Only i2 has a batch, so the cost is 1 × 15 = 15. i1 has an empty batch and i3 a NULL one,
    // and neither adds cost.
    EXPECT_EQ(postingsOf("s1"), (std::vector<Posting>{{"1003", "3001", 200, "Sale S-00001" + dot + "Bilal", "", ""},
                                                      {"4001", "1004", 15, "Cost of products sold, S-00001", "", ""}}));
    EXPECT_EQ(postingsOf("s2"), (std::vector<Posting>{{"1003", "3001", 90, "Sale S-new" + dot + "Ayesha", "", ""}}));
}

TEST_F(BooksTest, PaymentsGoToTheirMoneyAccount) {
    chart();
    // Inserted with status 0, so it is archived. p1 still posts to it through its account code.
    sql("INSERT INTO acc_accounts (code, name, account_type, is_money, status) VALUES ('1010', 'Old wallet', 'asset', "
        "1, 0)");
    sql("INSERT INTO customers (uid, name) VALUES ('c1', 'Bilal')");
    sql("INSERT INTO payments (uid, no, customer_uid, date, amount, method, account_code) VALUES "
        "('p1', 4, 'c1', '2024-05-01', 100, 'cash', '1010'), "  // an archived money account still takes it
        "('p2', 5, 'c1', '2024-05-01', 60, 'jazzcash', ''), "
        "('p3', 6, NULL, '2024-05-01', 10, 'cash', '3001')");  // not a money account: the method decides
    changed();
    // p3 names 3001, which is not a money account, so method cash gives 1001. It has no customer,
    // so it reads Walk-in.
    EXPECT_EQ(postings(), (std::vector<Posting>{
                              {"1010", "1003", 100, "Payment received receipt R-00004" + dot + "Bilal", "", ""},
                              {"1002", "1003", 60, "Payment received receipt R-00005" + dot + "Bilal", "", ""},
                              {"1001", "1003", 10, "Payment received receipt R-00006" + dot + "Walk-in", "", ""},
                          }));
}

TEST_F(BooksTest, PurchasesPostStockAndTheRoundingOfPackPrices) {
    sql("INSERT INTO suppliers (uid, name) VALUES ('sup', 'Hilal Traders')");
    struct Case {
        const char* uid;
        double items;  // value of the purchase's items; the bill says 100.40
        std::vector<Posting> expected;
    } cases[] = {
        {"a",
         100,
         {{"1004", "2001", 100, "Purchase P-00001 (bill INV-9)" + dot + "Hilal Traders", "", ""},
          {"4001", "2001", 0.4, "Rounding of pack prices, P-00001", "", ""}}},
        {"b",
         100.7,
         {{"1004", "2001", 100.7, "Purchase P-00001 (bill INV-9)" + dot + "Hilal Traders", "", ""},
          {"2001", "4001", 0.3, "Rounding of pack prices, P-00001", "", ""}}},
        {"c", 98, {{"1004", "2001", 100.4, "Purchase P-00001 (bill INV-9)" + dot + "Hilal Traders", "", ""}}},
    };
    for (const auto& c : cases) {
        // Clears the previous case, because every case reuses purchase number 1 and the check must
        // see only the current purchase.
        sql("DELETE FROM purchases");
        sql("DELETE FROM purchase_items");
        sql("INSERT INTO purchases (uid, no, supplier_uid, invoice_no, date, total) VALUES (?, 1, 'sup', 'INV-9', "
            "'2024-05-01', 100.40)",
            Json::array({c.uid}));
        // Quantity 2 times cost items / 2 makes the item value equal to c.items exactly.
        sql("INSERT INTO purchase_items (uid, purchase_uid, qty, cost) VALUES (?, ?, 2, ?)",
            Json::array({std::string(c.uid) + "i", c.uid, c.items / 2}));
        changed();
        EXPECT_EQ(postingsOf(c.uid), c.expected) << c.uid;
    }
    // Without items and without a supplier the bill itself is the stock.
    sql("INSERT INTO purchases (uid, no, date, total) VALUES ('d', 2, '2024-05-01', 55)");
    // A gap of exactly 1 is no rounding, even where the doubles give 0.9999... (2.30 - 1.30, 1.30 - 2.30).
    sql("INSERT INTO purchases (uid, no, date, total) VALUES ('e', 3, '2024-05-01', 2.30), ('f', 4, '2024-05-01', "
        "1.30)");
    sql("INSERT INTO purchase_items (uid, purchase_uid, qty, cost) VALUES ('ei', 'e', 1, 1.30), ('fi', 'f', 1, 2.30)");
    changed();
    EXPECT_EQ(postingsOf("d"),
              (std::vector<Posting>{{"1004", "2001", 55, "Purchase P-00002" + dot + "No supplier", "", ""}}));
    // e has a bill of 2.30 and items of 1.30, and f the reverse. Each gap is 1, so stock takes the
    // bill with no rounding line.
    EXPECT_EQ(postingsOf("e"),
              (std::vector<Posting>{{"1004", "2001", 2.3, "Purchase P-00003" + dot + "No supplier", "", ""}}));
    EXPECT_EQ(postingsOf("f"),
              (std::vector<Posting>{{"1004", "2001", 1.3, "Purchase P-00004" + dot + "No supplier", "", ""}}));
}

TEST_F(BooksTest, SupplierPaymentsAndOpenings) {
    sql("INSERT INTO suppliers (uid, name, opening_balance, created_at) VALUES ('sup', 'Hilal', 700, '2024-01-10 "
        "09:00:00')");
    sql("INSERT INTO customers (uid, name, opening_balance, created_at) VALUES ('c1', 'Bilal', 150, '2024-01-11 "
        "09:00:00')");
    // Purchase 31 gives sp1 its P-00031 text. sp2 names no supplier and a purchase uid with no
    // row, so it falls back to "Paid" and "No supplier".
    sql("INSERT INTO purchases (uid, no, supplier_uid, date, total) VALUES ('pu', 31, 'sup', '2024-05-01', 0)");
    sql("INSERT INTO supplier_payments (uid, supplier_uid, purchase_uid, date, amount, method, account_code) VALUES "
        "('sp1', 'sup', 'pu', '2024-05-02', 200, 'bank', ''), ('sp2', '', 'gone', '2024-05-02', 50, 'cash', '')");
    changed();
    // Method bank with an empty account code sends the money out of 1002.
    EXPECT_EQ(postingsOf("sp1"),
              (std::vector<Posting>{{"2001", "1002", 200, "Paid to supplier for P-00031" + dot + "Hilal", "", ""}}));
    EXPECT_EQ(postingsOf("sp2"), (std::vector<Posting>{{"2001", "1001", 50, "Paid" + dot + "No supplier", "", ""}}));
    // Openings carry the party's uid as their reference. A customer's opening is owed to the shop
    // on 1003, and a supplier's is owed by it on 2001, both against 9001.
    EXPECT_EQ(postingsOf("c1"),
              (std::vector<Posting>{{"1003", "9001", 150, "Opening udhaar" + dot + "Bilal", "", ""}}));
    EXPECT_EQ(postingsOf("sup"),
              (std::vector<Posting>{{"9001", "2001", 700, "Opening balance owed" + dot + "Hilal", "", ""}}));
    const auto lines = job([](Db& c) { return Books::lines(c); });
    // The customer opening takes both its day and its timestamp from created_at.
    for (const BookLine& l : *lines) {
        if (l.refUid == "c1") {
            EXPECT_EQ(l.date, "2024-01-11");
            EXPECT_EQ(l.at, "2024-01-11 09:00:00");
        }
    }
}

TEST_F(BooksTest, StockMovesKeepTheirFrozenCost) {
    sql("INSERT INTO suppliers (uid, name) VALUES ('sup', 'Hilal')");
    sql("INSERT INTO medicines (uid, name) VALUES ('m1', 'Panadol')");
    sql("INSERT INTO batches (uid, medicine_uid, supplier_uid, batch_no, cost) VALUES "
        "('b1', 'm1', '', 'B-7', 12.5), ('b2', 'm1', 'sup', '', 4)");
    sql("INSERT INTO stock_moves (uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES "
        "('count', 'm1', 'b1', '2024-05-01', -3, 'adjust'), "
        "('ret', 'm1', 'b1', '2024-05-01', -1, 'return'), "
        "('ret2', 'm1', 'b2', '2024-05-01', -2, 'return'), "
        "('open', 'm1', 'b2', '2024-05-01', 10, 'opening'), "
        "('sold', 'm1', 'b2', '2024-05-01', -5, 'sale'), "
        "('lost', NULL, NULL, '2024-05-01', -5, 'damaged')");
    // A move recorded with the cost of its day keeps that cost.
    sql("INSERT INTO move_costs (uid, unit_cost) VALUES ('open', 3)");
    changed();
    // count: 3 × 12.5 = 37.5 against 4006. ret: batch b1 has no supplier, so 12.5 goes to 4006.
    // ret2: b2 has supplier Hilal, so 2 × 4 = 8 reduces 2001. open: 10 × 3 from move_costs, not
    // the batch's 4. The sale move and the move without a batch post nothing.
    const std::vector<Posting> expected{
        {"4006", "1004", 37.5, "Stock count" + dot + "Panadol (batch B-7)", "", ""},
        {"4006", "1004", 12.5, "Returned (no supplier)" + dot + "Panadol (batch B-7)", "", ""},
        {"2001", "1004", 8, "Returned to supplier" + dot + "Panadol" + dot + "Hilal", "", ""},
        {"1004", "9001", 30, "Opening stock" + dot + "Panadol", "", ""},
    };
    EXPECT_EQ(postings(), expected);
    // The batch's cost changes later: the lines stay as they were.
    sql("UPDATE batches SET cost = 20");
    changed();
    EXPECT_EQ(postings(), expected);
    // The store recorded the batch cost for count, ret and ret2, and left open's 3 as it was. sold
    // and lost get no row.
    EXPECT_EQ(job([](Db& c) { return c.query("SELECT uid, unit_cost FROM move_costs ORDER BY uid"); }).dump(),
              R"([{"uid":"count","unit_cost":12.5},{"uid":"open","unit_cost":3.0},{"uid":"ret","unit_cost":12.5},)"
              R"({"uid":"ret2","unit_cost":4.0}])");
}

TEST_F(BooksTest, TheOtherStockReasonsAndVoucherTexts) {
    chart();
    sql("INSERT INTO medicines (uid, name) VALUES ('m1', ' Flour ')");
    sql("INSERT INTO batches (uid, medicine_uid, supplier_uid, batch_no, cost) VALUES ('b1', 'm1', NULL, '', 2)");
    // Batch cost 2 gives use 8, exp 2, dmg 4, and more 5 × 2 = 10 into stock. The sale_del and
    // purchase moves post nothing, as the expectation shows.
    sql("INSERT INTO stock_moves (uid, medicine_uid, batch_uid, date, qty_delta, reason) VALUES "
        "('use', 'm1', 'b1', '2024-05-01', -4, 'used'), ('exp', 'm1', 'b1', '2024-05-01', -1, 'expired'), "
        "('dmg', 'm1', 'b1', '2024-05-01', -2, 'damaged'), ('more', 'm1', 'b1', '2024-05-01', 5, 'adjust'), "
        "('back', 'm1', 'b1', '2024-05-01', 3, 'sale_del'), ('in', 'm1', 'b1', '2024-05-01', 9, 'purchase')");
    // Builds a subquery for an account's id by code, so that voucher rows can name accounts that
    // the chart created.
    auto id = [](const char* code) {
        return QStringLiteral("(SELECT id FROM acc_accounts WHERE code = '%1')").arg(code);
    };
    const struct {
        const char* kind;
        const char* debit;
        const char* credit;
        const char* party;
    } vouchers[] = {
        {"income", "1002", "3002", ""},          {"journal", "1002", "9001", ""},
        {"journal", "5002", "1001", ""},         {"journal", "4010", "5001", ""},
        {"loan_given", "1005", "1001", ""},      {"loan_back", "1001", "1005", "Imran"},
        {"loan_repay", "2003", "1001", "Imran"},
    };
    // n becomes each voucher's id, from 1 to 7, which is the refUid the expectations use.
    int n = 0;
    for (const auto& v : vouchers) {
        ++n;
        sql(QStringLiteral("INSERT INTO acc_vouchers (id, kind, no, date, debit_account_id, credit_account_id, amount, "
                           "party) VALUES (?, ?, 1, '2024-05-03', %1, %2, 10, ?)")
                .arg(id(v.debit), id(v.credit)),
            Json::array({n, v.kind, v.party}));
    }
    changed();
    // A journal's text depends on its accounts: 9001 gives Opening balance, debit 5002 gives Owner
    // took money, and 4010/5001 falls back to Journal entry. A loan_given with an empty party
    // keeps its trailing space.
    const std::vector<Posting> expected{
        {"4007", "1004", 8, "Raw material used" + dot + "Flour", "stock", "use"},
        {"4006", "1004", 2, "Expired stock written off" + dot + "Flour", "stock", "exp"},
        {"4006", "1004", 4, "Damaged stock written off" + dot + "Flour", "stock", "dmg"},
        {"1004", "4006", 10, "Stock count" + dot + "Flour", "stock", "more"},
        {"1002", "3002", 10, "INC-0001" + dot + "Other Income", "voucher", "1"},
        {"1002", "9001", 10, "JV-0001" + dot + "Opening balance", "voucher", "2"},
        {"5002", "1001", 10, "JV-0001" + dot + "Owner took money", "voucher", "3"},
        {"4010", "5001", 10, "JV-0001" + dot + "Journal entry", "voucher", "4"},
        {"1005", "1001", 10, "LG-0001" + dot + "Loan given to ", "voucher", "5"},
        {"1001", "1005", 10, "LB-0001" + dot + "Loan received back from Imran", "voucher", "6"},
        {"2003", "1001", 10, "LR-0001" + dot + "Loan paid back to Imran", "voucher", "7"},
    };
    EXPECT_EQ(postings(), expected);
}

TEST_F(BooksTest, AccountOpeningsAndVouchers) {
    chart();
    // 1020 opens as an asset debit of 5000, and 2010 as a liability credit of 800 with no opening
    // date.
    sql("INSERT INTO acc_accounts (code, name, account_type, is_money, opening_balance, opening_date) VALUES "
        "('1020', 'Meezan Bank', 'asset', 1, 5000, '2024-02-01'), ('2010', 'Committee', 'liability', 0, 800, NULL)");
    sql("UPDATE acc_accounts SET opening_balance = 300 WHERE code IN ('1003', '2003')");  // derived: never posted
    // Voucher 6 is deleted, and voucher 7 names account id 99999, which has no row. Neither
    // appears in the expected postings.
    sql("INSERT INTO acc_vouchers (id, kind, no, date, debit_account_id, credit_account_id, amount, note, party, "
        "created_at, deleted) VALUES "
        "(1, 'journal', 3, '2024-05-01', (SELECT id FROM acc_accounts WHERE code = '1001'), (SELECT id FROM "
        "acc_accounts WHERE code = '5001'), 1000, '', '', '2024-05-01 11:12:13', 0), "
        "(2, 'journal', 4, '2024-05-01', (SELECT id FROM acc_accounts WHERE code = '1001'), (SELECT id FROM "
        "acc_accounts WHERE code = '5001'), 10, 'March', '', NULL, 0), "
        "(3, 'expense', 1, '2024-05-02', (SELECT id FROM acc_accounts WHERE code = '4003'), (SELECT id FROM "
        "acc_accounts WHERE code = '1001'), 400, '', '', NULL, 0), "
        "(4, 'loan_taken', 1, '2024-05-02', (SELECT id FROM acc_accounts WHERE code = '1001'), (SELECT id FROM "
        "acc_accounts WHERE code = '2003'), 50, '', 'Imran', NULL, 0), "
        "(5, 'transfer', 1, '2024-05-02', (SELECT id FROM acc_accounts WHERE code = '1002'), (SELECT id FROM "
        "acc_accounts WHERE code = '1001'), 25, '', '', NULL, 0), "
        "(6, 'expense', 2, '2024-05-02', (SELECT id FROM acc_accounts WHERE code = '4003'), (SELECT id FROM "
        "acc_accounts WHERE code = '1001'), 99, '', '', NULL, 1), "
        "(7, 'expense', 3, '2024-05-02', 99999, (SELECT id FROM acc_accounts WHERE code = '1001'), 99, '', '', NULL, "
        "0)");
    changed();
    const std::vector<Posting> expected{
        {"1020", "9001", 5000, "Opening balance" + dot + "Meezan Bank", "", ""},
        {"9001", "2010", 800, "Opening balance" + dot + "Committee", "", ""},
        {"1001", "5001", 1000, "JV-0003" + dot + "Money from owner", "", ""},
        {"1001", "5001", 10, "JV-0004" + dot + "Money from owner: March", "", ""},
        {"4003", "1001", 400, "EXP-0001" + dot + "Shop Rent", "", ""},
        {"1001", "2003", 50, "LT-0001" + dot + "Loan taken from Imran", "", ""},
        {"1002", "1001", 25, "TRF-0001" + dot + "Transfer Cash in Hand to Bank and Wallets", "", ""},
    };
    EXPECT_EQ(postings(), expected);
    const auto lines = job([](Db& c) { return Books::lines(c); });
    EXPECT_EQ((*lines)[0].at, "2024-02-01 00:00:00");
    EXPECT_EQ((*lines)[4].at, "2024-05-01 11:12:13");
    EXPECT_EQ((*lines)[6].at, "2024-05-01 00:00:00");
    const Json c = chart();
    EXPECT_EQ(account(c, "2010")["balance"].get<double>(), 800.0);  // a liability shows its credit as positive
    // 1001: journals 1000 and 10, expense −400, loan +50, transfer −25, which comes to 635.
    EXPECT_EQ(account(c, "1001")["balance"].get<double>(), 1000 + 10 - 400 + 50 - 25);
}

TEST_F(BooksTest, LongDescriptionsAreCutAndDeletedSalesLeaveNoLines) {
    const QString longName(300, QLatin1Char('x'));
    // A 300-character name with an unreadable date. Only a subtotal is set, so exactly one
    // posting, two lines, is expected.
    sql("INSERT INTO sales (uid, no, customer_name, date, subtotal) VALUES ('s1', 1, ?, 'bad date', 10)",
        Json::array({longName}));
    changed();
    const auto lines = job([](Db& c) { return Books::lines(c); });
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].description.size(), 255);
    EXPECT_EQ((*lines)[0].date, "2024-06-01");  // an unreadable date counts today
    EXPECT_EQ((*lines)[0].at, "");
    sql("DELETE FROM sales");
    changed();
    EXPECT_TRUE(postings().empty());
}

// Dates are picked around both month edges to show the range includes its first and last day.
TEST_F(BooksTest, NetsCountBothBoundDays) {
    sql("INSERT INTO payments (uid, no, date, amount, method) VALUES "
        "('a', 1, '2024-02-29 23:59:59', 1, 'cash'), ('b', 2, '2024-03-01 00:00:00', 2, 'cash'), "
        "('c', 3, '2024-03-31 23:59:59', 4, 'cash'), ('d', 4, '2024-04-01', 8, 'cash')");
    changed();
    const auto nets = job([](Db& c) {
        // Makes sure the chart exists before the cash id is read from acc_accounts.
        Books::ensureChart(c);
        const qint64 cash = asInt(c.scalar("SELECT id FROM acc_accounts WHERE code = '1001'"));
        return std::pair{Books::_nets(c, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")).value(cash),
                         Books::_nets(c).value(cash)};
    });
    // March holds b (2) and c (4), for a net of 6 over 2 lines. Feb 29 and April 1 fall outside.
    // Without bounds all four give 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(nets.first.net, 6);
    EXPECT_EQ(nets.first.count, 2);
    EXPECT_EQ(nets.second.net, 15);
    EXPECT_EQ(nets.second.count, 4);
}

// ---------------------------------------------------------------- cache

TEST_F(BooksTest, ReadsWithoutAChangeReuseTheLines) {
    walkInSale();
    const auto first = job([](Db& c) { return Books::lines(c); });
    // Read after the first build, so every later count is measured from here.
    const qint64 builds = Books::buildCount();
    chart();
    chart();
    const auto again = job([](Db& c) { return Books::lines(c); });
    EXPECT_EQ(Books::buildCount(), builds);
    EXPECT_EQ(first.get(), again.get());  // the same shared list

    // One committed change costs exactly one rebuild, however many reads follow it.
    changed();
    chart();
    EXPECT_EQ(Books::buildCount(), builds + 1);
    Books::bumpRevision();  // a books write
    chart();
    EXPECT_EQ(Books::buildCount(), builds + 2);
}

// Tests that lines built inside a write, while that write can still see its own rows, are thrown
// away when the write fails.
TEST_F(BooksTest, LinesSeenInsideAWriteThatRollsBackAreNotKept) {
    chart();
    try {
        write([](Txn& t) {
            t.insert("payments", Json{{"uid", "p1"}, {"amount", 900}, {"method", "cash"}, {"date", "2024-05-01"}});
            EXPECT_EQ(Books::chart(t.db)[0]["balance"].get<double>(), 900.0);  // the write sees its own rows
            // Aborting the write drops the payment, so the 900 seen above must not survive.
            throw Repo::_bad("stop");
        });
    } catch (const ApiException&) {
    }
    // Cash is back to 0, so the list built during the failed write was not reused.
    EXPECT_EQ(account(chart(), "1001")["balance"].get<double>(), 0.0);
}

// ---------------------------------------------------------------- money check

TEST_F(BooksTest, NeedFundsRefusesMoreThanTheBalance) {
    // Cash in Hand now holds 100.
    sql("INSERT INTO payments (uid, no, date, amount, method) VALUES ('p1', 1, '2024-05-01', 100, 'cash')");
    changed();
    EXPECT_EQ(needFundsError("1001", 100.00).message, "passed");
    // 100.004 still passes, while 100.01 fails, so the check allows a difference smaller than a
    // cent.
    EXPECT_EQ(needFundsError("1001", 100.004).message, "passed");
    const ApiException e = needFundsError("1001", 100.01);
    EXPECT_EQ(e.message,
              "Not enough money in Cash in Hand: 100 is there, this needs 100.01. Add money to it or move money into "
              "it first.");
    EXPECT_EQ(e.code, "bad_request");
    EXPECT_EQ(e.status, 400);
    // By id as well; other accounts, unknown ones and nothing to pay always pass.
    const qint64 cashId = job([](Db& c) { return asInt(c.scalar("SELECT id FROM acc_accounts WHERE code = '1001'")); });
    EXPECT_EQ(needFundsError(cashId, 150).status, 400);
    EXPECT_EQ(
        needFundsError("1002", 1).message,
        "Not enough money in Bank and Wallets: 0 is there, this needs 1. Add money to it or move money into it first.");
    // 3001 is not a money account and 7777 has no row, so both pass any amount. Zero and negative
    // needs also pass, even on the empty 1002.
    EXPECT_EQ(needFundsError("3001", 1e6).message, "passed");
    EXPECT_EQ(needFundsError("7777", 1e6).message, "passed");
    EXPECT_EQ(needFundsError("1002", 0).message, "passed");
    EXPECT_EQ(needFundsError("1002", -5).message, "passed");
}

TEST_F(BooksTest, NeedFundsLeavesTheEditedVoucherOut) {
    chart();
    sql("INSERT INTO payments (uid, no, date, amount, method) VALUES ('p1', 1, '2024-05-01', 100, 'cash')");
    // The expense of 80 leaves 20 in cash.
    sql("INSERT INTO acc_vouchers (id, kind, no, date, debit_account_id, credit_account_id, amount) VALUES "
        "(8, 'expense', 1, '2024-05-02', (SELECT id FROM acc_accounts WHERE code = '4003'), (SELECT id FROM "
        "acc_accounts WHERE code = '1001'), 80)");
    changed();
    // 20 left; editing voucher 8 up to 100 is fine because its own 80 comes back.
    EXPECT_THROW(job([](Db& c) { Books::needFunds(c, "1001", 100); }), ApiException);
    // Leaving voucher 8 out gives back its own 80, so 100 is available. 100.5 still exceeds that.
    EXPECT_NO_THROW(job([](Db& c) { Books::needFunds(c, "1001", 100, 8); }));
    EXPECT_THROW(job([](Db& c) { Books::needFunds(c, "1001", 100.5, 8); }), ApiException);
}
