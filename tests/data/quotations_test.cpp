/*
 * Tests how quotations are created under different sale rights, read back, listed and searched,
 * turned into sales and deleted. Each test builds products, stock batches and customers through
 * the SalesTest fixture, calls the repository through runTask on a Repo::job, and checks both the
 * reply and the rows left in the tables. Refusals are caught with apiErrorOf, whose ApiException
 * gives the status, message and code that the tests compare. Order matters within a test: stock
 * must be received before a conversion can draw on it, and a quotation must exist before it is
 * converted or deleted.
 */
#include <gtest/gtest.h>

#include "core/rounding.h"
#include "sales_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::runTask;

namespace {

// Each helper wraps one repository call and blocks in runTask until it finishes, so a test reads
// as a plain sequence of steps.
class QuotationsTest : public kasro::test::SalesTest {
protected:
    // Defaults to all three SaleRights flags set, so a refusal is only tested where a test passes
    // narrower rights.
    Json quote(const Json& body, SaleRights rights = {true, true, true}) {
        return runTask(Repo::job(&Repo::createQuotation, body, rights));
    }
    // The body carries payment fields such as paid, method and account_code, and udhaar is passed
    // straight through. The credit test shows that false gives a 403 when the payment is partial.
    Json convert(const QString& uid, const Json& body = Json::object(), bool udhaar = true) {
        return runTask(Repo::job(&Repo::convertQuotation, uid, body, udhaar));
    }
    Json doc(const QString& uid) { return runTask(Repo::job(&Repo::quotation, uid)); }
    // An empty status or q is sent as an empty QString, which the list test treats as no filter.
    Json list(const QString& status = {}, const QString& q = {}) {
        Repo::QuotationsQuery query;
        query.status = status;
        query.q = q;
        return runTask(Repo::job(&Repo::quotationsPage, query));
    }
    // Copies each key of extra over {"lines": l}, so an extra "lines" key would replace l. For
    // example, withLines(x, {{"discount", 5}}) gives {"lines": x, "discount": 5}.
    static Json withLines(const Json& l, Json extra = Json::object()) {
        Json b = Json::object({{"lines", l}});
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
        return b;
    }
};

}  // namespace

TEST_F(QuotationsTest, WithoutThePriceRightQuotedPricesFallBackToTheDefaultWithoutRefusal) {
    const QString tea = product("Tea", {{"price", 12}});
    const QString sugar = product("Sugar", {{"price", 8}});
    const QString salt = product("Salt", {{"price", 3}});
    const QString early = receive(tea, 2, "2025-01-01", 5, 11);
    const QString late = receive(tea, 5, "2026-01-01", 5, 14);
    receive(sugar, 5, {}, 4, 0);  // a batch without its own price: the list price stands
    const SaleRights cashier{false, false, false};
    // There are four product lines with prices the cashier has no right to set, followed by two
    // entries that are not objects; the row count below shows that those two produce no item.
    const Json l = Json::parse(R"([{"qty": 1, "price": 1}, {"qty": 1, "price": 1}, {"qty": 1, "price": 1},
                                   {"qty": 1, "price": 99}, "junk", 5])");
    Json body = l;
    body[0]["medicine_uid"] = toStd(tea);
    body[1]["medicine_uid"] = toStd(sugar);
    body[2]["medicine_uid"] = toStd(salt);  // no stock at all: the list price
    body[3]["medicine_uid"] = toStd(tea);
    body[3]["batch_uid"] = toStd(late);
    const Json reply = quote(withLines(body), cashier);
    EXPECT_EQ(textOf(reply["no"]), "Q-00001");
    const Json items = rows("SELECT medicine_uid, qty, price, amount, pack_size FROM quotation_items ORDER BY rowid");
    ASSERT_EQ(items.size(), 4u);
    // The tea line without a batch takes 11 from the early batch. Sugar's batch has price 0, so
    // the list price 8 stands. Salt has no stock and takes 3. The line naming the late batch takes
    // 14. Every sent price of 1 or 99 is ignored.
    const double want[] = {11, 8, 3, 14};
    for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(asDouble(items[i]["price"]), want[i]) << i;
    // 11 + 8 + 3 + 14 = 36.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT total FROM quotations")), 36);
    // An offer takes no stock and names no batch.
    EXPECT_EQ(count("stock_moves"), 3);
    // The three moves are the three receive calls, and the early batch that priced the first tea
    // line still holds its 2 units.
    EXPECT_DOUBLE_EQ(stockOf(early), 2);

    // The same cashier's sale at a changed price is refused.
    Json priced = lines({{tea, 1}});
    priced[0]["price"] = 1;
    // The same price override that the quote silently dropped is an error on a sale.
    EXPECT_EQ(apiErrorOf([&] { sell(withLines(priced), cashier); }).status, 403);
    // With the right the quoted price stands.
    quote(withLines(priced));
    // quote() defaults to full rights, so the sent price of 1 is stored as given.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT price FROM quotation_items ORDER BY rowid DESC LIMIT 1")), 1);
}

// Every refused creation must leave both quotation tables empty, and a negative discount is
// clamped rather than refused.
TEST_F(QuotationsTest, CreationRefusalsWriteNothing) {
    const QString tea = product("Tea");
    struct Case {
        Json body;
        SaleRights rights;
        const char* message;
        int status;
    };
    // The cases cover a discount without the second right (403), an unknown customer (404), a zero
    // quantity, lines that are not a list, and an unknown product (each 400).
    const Case cases[] = {
        {withLines(lines({{tea, 1}}), {{"discount", 5}}), {true, false, true}, nullptr, 403},
        {withLines(lines({{tea, 1}}), {{"customer_uid", "nobody"}}), allRights(), "Customer not found", 404},
        {withLines(lines({{tea, 0}})), allRights(), "Add at least one product", 400},
        {withLines(Json("not a list")), allRights(), "Add at least one product", 400},
        {withLines(lines({{"missing", 1}})), allRights(), "One of the products was not found", 400},
    };
    for (const Case& c : cases) {
        const ApiException e = apiErrorOf([&] { quote(c.body, c.rights); });
        EXPECT_EQ(e.status, c.status) << c.body.dump();
        // A null message means only the status is checked for that case.
        if (c.message) {
            EXPECT_EQ(e.message, c.message);
        }
    }
    EXPECT_EQ(count("quotations"), 0);
    EXPECT_EQ(count("quotation_items"), 0);
    // A negative discount counts as none, and needs no right.
    quote(withLines(lines({{tea, 2}}), {{"discount", -30}}), {true, false, true});
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT discount FROM quotations")), 0);
    // Two units give a total of 20, which is 10 each from the product's default price, with
    // nothing taken off.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT total FROM quotations")), 20);
}

// A quotation is accepted even when stock is short. Its document reports the shortage, and
// conversion refuses while leaving the quotation untouched.
TEST_F(QuotationsTest, ShortQuotationIsAcceptedButItsConversionFailsAndLeavesItOpen) {
    const QString tea = product("Tea", {{"price", 10}, {"icon", "kasro:t-shirt"}, {"unit", "box"}});
    receive(tea, 3, "2025-01-01");
    receive(tea, 4, "2024-01-01");  // expired: not sellable
    const QString ali = customer("Ali", "0300");
    const QString cake = product("Cake", {{"price", 40}, {"item_kind", "made"}});
    const QString uid = textOf(quote(withLines(lines({{tea, 5}, {cake, 2}}), {{"customer_uid", toStd(ali)}}))["uid"]);

    const Json d = doc(uid);
    EXPECT_EQ(textOf(d["ref"]), "Q-00001");
    EXPECT_EQ(textOf(d["customer"]), "Ali");
    EXPECT_EQ(textOf(d["customer_phone"]), "0300");
    EXPECT_TRUE(d["sale"].is_null());
    EXPECT_FALSE(d.contains("dirty"));
    ASSERT_EQ(d["items"].size(), 2u);
    // The item order follows the order of the lines sent, so index 1 is the cake and index 0 is
    // the tea.
    EXPECT_EQ(d["items"][1]["short"], false);  // made to order: sold without stock
    const Json& it = d["items"][0];
    EXPECT_EQ(textOf(it["name"]), "Tea");
    EXPECT_EQ(textOf(it["icon"]), "kasro:t-shirt");
    EXPECT_EQ(asInt(it["med_pack_size"]), 1);
    // Only the 3 units of the 2025 batch count; the 4 expired units are left out, which is why 5
    // is short.
    EXPECT_DOUBLE_EQ(asDouble(it["stock"]), 3);
    EXPECT_EQ(it["short"], true);
    // An offer names no batch even when stock exists.
    EXPECT_FALSE(it.contains("batch_uid"));
    EXPECT_TRUE(d["shop"].is_object());

    const ApiException e = apiErrorOf([&] { convert(uid); });
    EXPECT_EQ(e.message, "Not enough stock for Tea: 3 available, selling 5. Add stock with a purchase first.");
    // The failed conversion leaves the status open and writes no sale or payment.
    EXPECT_EQ(textOf(value("SELECT status FROM quotations")), "open");
    EXPECT_EQ(count("sales"), 0);
    EXPECT_EQ(count("payments"), 0);

    EXPECT_EQ(apiErrorOf([&] { doc("nothing"); }).message, "Quotation not found");
    // An unknown uid gives "not found" for reading and a 404 for conversion.
    EXPECT_EQ(apiErrorOf([&] { convert("nothing"); }).status, 404);
}

// Covers what a conversion copies from the quotation, what it recomputes, and how deleting the
// sale reopens the quotation.
TEST_F(QuotationsTest, ConversionCarriesTheQuotedFiguresAndRoundTripsThroughSaleDeletion) {
    const QString tea = product("Tea", {{"price", 100}});
    receive(tea, 20);
    const QString ali = customer("Ali", "0300");
    runTask(Repo::job(&Repo::saveSettings, Json{{"tax_percent", 10}}));
    quote(withLines(lines({{tea, 1}})));
    quote(withLines(lines({{tea, 1}})));
    const QString uid = textOf(quote(withLines(
        lines({{tea, 2}}),
        {{"customer_uid", toStd(ali)}, {"discount", 10}, {"discount_type", "percent"}, {"note", "Red"}}))["uid"]);
    const Json stored = rows("SELECT no, discount, tax, total FROM quotations WHERE uid = ?", Json::array({uid}))[0];
    // The two earlier quotes take numbers 1 and 2, so this one is number 3, shown as Q-00003.
    EXPECT_EQ(asInt(stored["no"]), 3);
    EXPECT_DOUBLE_EQ(asDouble(stored["discount"]), 20);
    // 10 percent of 2 × 100 gives a stored discount of 20. Tax is 10 percent of 180, which is 18,
    // so the total is 180 + 18 = 198.
    EXPECT_DOUBLE_EQ(asDouble(stored["total"]), 198);

    // The tax changed since: the discount stays the stored amount, the tax is today's.
    runTask(Repo::job(&Repo::saveSettings, Json{{"tax_percent", 5}}));
    const Json reply = convert(uid, Json::parse(R"({"paid": -5, "method": "bank"})"));
    EXPECT_EQ(textOf(reply["no"]), "S-00001");
    const Json sale = rows("SELECT * FROM sales")[0];
    EXPECT_EQ(textOf(sale["note"]), "Q-00003: Red");
    EXPECT_DOUBLE_EQ(asDouble(sale["discount"]), 20);
    EXPECT_DOUBLE_EQ(asDouble(sale["tax"]), 9);
    // The kept discount of 20 leaves 180, and today's 5 percent tax adds 9, so the total is 189
    // instead of the quoted 198.
    EXPECT_DOUBLE_EQ(asDouble(sale["total"]), 189);
    EXPECT_DOUBLE_EQ(asDouble(sale["paid"]), 0);  // a negative paid counts as nothing
    EXPECT_EQ(textOf(sale["customer_uid"]), ali);
    // The sale date is the fixture's fixed clock, not the quotation's date.
    EXPECT_EQ(textOf(sale["date"]), "2024-06-01 08:09:10");
    // With paid clamped to 0, no payment row is written.
    EXPECT_EQ(count("payments"), 0);

    Json d = doc(uid);
    EXPECT_EQ(textOf(d["status"]), "converted");
    // The link holds only the sale's uid and its reference number.
    EXPECT_EQ(d["sale"], Json::parse(R"({"uid": ")" + toStd(textOf(reply["uid"])) + R"(", "ref": "S-00001"})"));
    const ApiException again = apiErrorOf([&] { convert(uid); });
    EXPECT_EQ(again.message, "This quotation was already turned into a sale");
    EXPECT_EQ(again.status, 409);
    // Converting twice gives 409 with the code "conflict".
    EXPECT_EQ(again.code, "conflict");

    // Deleting the sale reopens the quotation, which converts again; without a note the sale's note is its number.
    runTask(Repo::job(&Repo::deleteSale, textOf(reply["uid"])));
    EXPECT_EQ(textOf(doc(uid)["status"]), "open");
    EXPECT_TRUE(doc(uid)["sale"].is_null());
    convert(uid);
    EXPECT_EQ(textOf(value("SELECT status FROM quotations WHERE uid = ?", Json::array({uid}))), "converted");
    const QString first = textOf(value("SELECT uid FROM quotations WHERE no = 1"));
    convert(first);
    // Quotation 1 had no note, so its sale's note is just the reference number, with no ": "
    // suffix.
    EXPECT_EQ(textOf(value("SELECT note FROM sales ORDER BY rowid DESC LIMIT 1")), "Q-00001");

    // A sale that vanished without the store's own deletion shows no link.
    sql("DELETE FROM sales WHERE uid = (SELECT sale_uid FROM quotations WHERE uid = ?)", Json::array({first}));
    // The link is only shown while the linked sale row still exists.
    EXPECT_TRUE(doc(first)["sale"].is_null());
}

// An unpaid balance needs both a saved customer and the caller's own credit right; nothing is
// written until both hold.
TEST_F(QuotationsTest, ConversionNeedsTheCallersOwnCreditRight) {
    const QString tea = product("Tea", {{"price", 10}});
    receive(tea, 20);
    const QString ali = customer("Ali", "0300");
    const QString walkIn = textOf(quote(withLines(lines({{tea, 1}})))["uid"]);
    const QString credit = textOf(quote(withLines(lines({{tea, 1}}), {{"customer_uid", toStd(ali)}}))["uid"]);
    EXPECT_EQ(apiErrorOf([&] { convert(walkIn, Json::parse(R"({"paid": 0})")); }).message,
              "To give udhaar (unpaid amount), pick a saved customer");
    // A partial payment without the credit right is refused, even with a saved customer.
    EXPECT_EQ(apiErrorOf([&] { convert(credit, Json::parse(R"({"paid": 4})"), false); }).status, 403);
    EXPECT_EQ(count("sales"), 0);
    convert(credit, Json::parse(R"({"paid": 4, "account_code": "1002"})"), true);
    const Json pay = rows("SELECT amount, account_code FROM payments")[0];
    EXPECT_DOUBLE_EQ(asDouble(pay["amount"]), 4);
    // The payment takes the amount and the account code from the conversion body.
    EXPECT_EQ(textOf(pay["account_code"]), "1002");
    // Paid in full when not told.
    convert(walkIn, Json("not a map"), false);
    // A body that is not a map counts as no payment fields. The full 10 is paid, so no credit
    // right is needed.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT paid FROM sales ORDER BY rowid DESC LIMIT 1")), 10);
}

// Covers status filters, text search over name, phone and reference, the per-page count and sum,
// and the order of the rows.
TEST_F(QuotationsTest, ListFiltersSearchesAndSums) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString sugar = product("Sugar", {{"price", 5}});
    receive(tea, 20);
    const QString ali = customer("Ali Raza", "0345");
    quote(withLines(lines({{tea, 1}, {sugar, 2}}), {{"date", "2024-05-01 10:00"}}));
    const QString converted = textOf(
        quote(withLines(lines({{tea, 2}}), {{"customer_uid", toStd(ali)}, {"date", "2024-05-03 10:00"}}))["uid"]);
    quote(withLines(lines({{tea, 3}}), {{"customer_name", "  Sana  "}, {"date", "2024-05-02 10:00"}}));
    // Converting Q-00002 leaves two quotations open and one converted.
    convert(converted);

    const Json all = list("all");
    EXPECT_EQ(asInt(all["total"]), 3);
    // The totals are 10 + 2 × 5 = 20, then 2 × 10 = 20, then 3 × 10 = 30, which sum to 70.
    EXPECT_DOUBLE_EQ(asDouble(all["sum"]["total"]), 70);
    const Json& r = all["rows"];
    // Rows come newest date first, so the 05-03 quote leads, then 05-02, then 05-01.
    EXPECT_EQ(textOf(r[0]["ref"]), "Q-00002");
    // The typed customer name is stored without its surrounding spaces.
    EXPECT_EQ(textOf(r[1]["customer"]), "Sana");
    // A quotation without a customer lists as "Walk-in".
    EXPECT_EQ(textOf(r[2]["customer"]), "Walk-in");
    EXPECT_EQ(asInt(r[2]["items"]), 2);
    // The total stays a float even when it is a whole number.
    EXPECT_TRUE(r[0]["total"].is_number_float());
    EXPECT_FALSE(r[0].contains("rid"));
    EXPECT_FALSE(r[0].contains("dirty"));

    EXPECT_EQ(asInt(list("open")["total"]), 2);
    EXPECT_EQ(asInt(list("converted")["total"]), 1);
    // An unrecognised status such as "closed" filters nothing, just like "all".
    EXPECT_EQ(asInt(list("closed")["total"]), 3);
    EXPECT_EQ(textOf(list({}, "raza")["rows"][0]["ref"]), "Q-00002");
    EXPECT_EQ(textOf(list({}, "0345")["rows"][0]["ref"]), "Q-00002");
    EXPECT_EQ(textOf(list({}, "Q-00003")["rows"][0]["customer"]), "Sana");
    // A number too large for a quotation number matches nothing and does not fail.
    EXPECT_EQ(asInt(list({}, "99999999999999999999")["total"]), 0);
    // The count and total of every filter agree with the rows it lists.
    for (const QString status : {"open", "converted", ""})
        for (const QString q : {"", "a", "0345", "2", "SANA", "Q-00001"}) {
            const Json page = list(status, q);
            double sum = 0;
            for (const Json& row : page["rows"]) sum += asDouble(row["total"]);
            EXPECT_EQ(asInt(page["total"]), qint64(page["rows"].size()))
                << status.toStdString() << " " << q.toStdString();
            EXPECT_DOUBLE_EQ(asDouble(page["sum"]["total"]), sum) << status.toStdString() << " " << q.toStdString();
        }
    Repo::QuotationsQuery plain;
    plain.limit = 1;
    // With limit 1, the plain query returns a single row.
    EXPECT_EQ(runTask(Repo::job(&Repo::quotations, plain)).size(), 1u);
}

// The count and total of a search are read from the text index when few quotations hold the text: they
// must still be those of the rows the list shows, through every kind of write, for texts whose case the
// index folds further than the list's own test (beyond the alphabet, the Kelvin sign), literal % _ and
// ", a number, and texts too short for the index.
TEST_F(QuotationsTest, TheSearchCountAndTotalAgreeWithTheRowsThroughEveryWrite) {
    // Writes rows directly by SQL, not through the repository, so only the table's own triggers
    // and index keep up; a null name or phone is stored as SQL NULL.
    const auto add = [&](const char* uid, int no, const char* name, const char* phone, const char* status,
                         double total) {
        sql("INSERT INTO quotations(uid, no, customer_name, customer_phone, date, total, status) "
            "VALUES (?, ?, ?, ?, '2024-05-01 10:00', ?, ?)",
            Json::array({uid, no, name ? Json(name) : Json(), phone ? Json(phone) : Json(), total, status}));
    };
    add("a", 1, "Zara Ahmed", "0300-1234567", "open", 10.25);
    add("b", 2, "zara AHMED", nullptr, "converted", 20.5);
    add("c", 3, "Ünal Öz", "0345", "open", 3.1);
    add("d", 4, "ünal öz", "0345 777", "open", 4.2);
    add("e", 1234, "50% off_shop", "1234", "converted", 7);
    add("f", 7, "Ali \"Quote\" Khan", "", "open", 1.15);
    add("g", 12, "\u212Aamran", "5012", "open", 2.5);  // a Kelvin sign, folded to k by the index only
    add("h", 8, nullptr, "0300 999", "open", 0.1);
    // The texts cover case-folded letters, a Kelvin sign, literal % and _, a double quote, parts
    // of phones and numbers, a padded text, a miss, and a short mixed text.
    const QStringList searches = {"zara",    "ZARA", "ünal", "ÜNAL",      "Ünal öz", "kamran", "Kam",
                                  "50%",     "f_s",  "0%",   "\"Quote\"", "0300-12", "0300",   "1234",
                                  "Q-01234", "12",   "7",    "  zara  ",  "ar",      "xyz",    "1ª"};
    const auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const QString status : {"open", "converted", ""})
            for (const QString& q : searches) {
                const Json page = list(status, q);
                double sum = 0;
                for (const Json& row : page["rows"]) sum += asDouble(row["total"]);
                const std::string what = status.toStdString() + " '" + q.toStdString() + "'";
                EXPECT_EQ(asInt(page["total"]), qint64(page["rows"].size())) << what;
                // The page sum is compared with the row sum rounded to two places, because adding
                // totals like 10.25 and 3.1 in floating point leaves small errors.
                EXPECT_DOUBLE_EQ(asDouble(page["sum"]["total"]), round2(sum)) << what;
            }
    };
    check("inserts");
    // Each write here is of a different kind: a rename with a new total, a status change, a phone
    // change, a delete, and a replace of e that moves it to a new date and status.
    sql("UPDATE quotations SET customer_name = 'Sara Ahmed', total = 11 WHERE uid = 'a'");
    sql("UPDATE quotations SET status = 'converted' WHERE uid = 'c'");
    sql("UPDATE quotations SET customer_phone = '0300 1234' WHERE uid = 'f'");
    sql("DELETE FROM quotations WHERE uid = 'd'");
    sql("INSERT OR REPLACE INTO quotations(uid, no, customer_name, customer_phone, date, total, status) "
        "VALUES ('e', 1234, 'Zara Shop', '1234', '2024-05-02 10:00', 9, 'open')");
    check("updates, a delete and a replacement");
    // A pulled row is written with the change triggers quiet; the index follows all the same.
    sql("UPDATE sync_flag SET applying = 1");
    // The pulled change also moves the row to a new uid.
    sql("UPDATE quotations SET uid = 'z', customer_name = 'Ünal Zara' WHERE uid = 'b'");
    sql("UPDATE sync_flag SET applying = 0");
    check("a pulled change");
    EXPECT_EQ(asInt(list({}, "Ünal Zara")["total"]), 1);
    // Only the renamed a row now holds "sara"; the replaced e row holds "Zara", not "Sara".
    EXPECT_EQ(asInt(list({}, "sara")["total"]), 1);

    // Held by more than the index is read for: the count tests each quotation instead, and agrees with
    // the same test made on the table.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO quotations(uid, no, customer_name, customer_phone, date, total, status) "
        "SELECT 'm' || i, 100 + i, 'Zara ' || i, '0311' || i, '2024-06-01', 1.5, "
        "CASE WHEN i % 3 = 0 THEN 'converted' ELSE 'open' END FROM n",
        Json::array({QuotationsRepo::kNarrowSearch + 10}));
    // Each broad text is paired with the number that the table-side test compares against no,
    // where -1 matches no quotation.
    const std::vector<std::pair<QString, int>> broad = {
        {"zara", -1}, {"0311", 311}, {"0311999", 311999}, {"zara 12", 12}};
    for (const QString status : {"open", "converted", ""})
        for (const auto& [q, number] : broad) {
            const Json page = list(status, q);
            const QString where = status.isEmpty() ? QString() : " AND status = '" + status + "'";
            // The reference count uses plain LIKE over the whole table, which in SQLite ignores
            // ASCII case. It matches the list's own test here because every broad text is ASCII.
            const Json want = rows(
                "SELECT COUNT(*) AS n, IFNULL(SUM(total), 0) AS total FROM quotations WHERE "
                "(customer_name LIKE ? OR customer_phone LIKE ? OR no = ?)" +
                    where,
                Json::array({toStd("%" + q + "%"), toStd("%" + q + "%"), number}))[0];
            EXPECT_EQ(asInt(page["total"]), asInt(want["n"])) << status.toStdString() << " " << q.toStdString();
            EXPECT_DOUBLE_EQ(asDouble(page["sum"]["total"]), round2(asDouble(want["total"])))
                << status.toStdString() << " " << q.toStdString();
        }
}

// Deleting a converted quotation removes it and its items but keeps the sale it produced.
TEST_F(QuotationsTest, DeletingAQuotationKeepsItsSale) {
    const QString tea = product("Tea");
    receive(tea, 5);
    const QString uid = textOf(quote(withLines(lines({{tea, 1}})))["uid"]);
    convert(uid);
    EXPECT_EQ(runTask(Repo::job(&Repo::deleteQuotation, uid)), Json::parse(R"({"ok":true})"));
    EXPECT_EQ(count("quotations"), 0);
    EXPECT_EQ(count("quotation_items"), 0);
    EXPECT_EQ(count("sales"), 1);
    // A second delete of the same uid reports "not found".
    EXPECT_EQ(apiErrorOf([&] { runTask(Repo::job(&Repo::deleteQuotation, uid)); }).message, "Quotation not found");
}

// While the write block returns a message, all seven writes below, across customers, payments and
// quotations, are refused with 402 and that message, and nothing changes.
TEST_F(QuotationsTest, ClosedWriteGateRefusesEveryWriteOfBothFamilies) {
    const QString tea = product("Tea");
    receive(tea, 5);
    const QString ali = customer("Ali", "0300");
    const QString uid = textOf(quote(withLines(lines({{tea, 1}})))["uid"]);
    payment(ali, 5);
    const QString paymentUid = textOf(value("SELECT uid FROM payments"));
    const int before = changeSignals;
    // The block is a callback; a returned message closes the gate, and the message becomes the
    // text of the refusal.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Renew to keep selling")); });
    const std::vector<std::function<void()>> writes = {
        [&] { runTask(Repo::job(&Repo::saveCustomer, Json::parse(R"({"name": "New"})"), std::optional<QString>())); },
        [&] { runTask(Repo::job(&Repo::deleteCustomer, ali)); },
        [&] {
            runTask(Repo::job(&Repo::addPayment, Json::object({{"customer_uid", toStd(ali)}, {"amount", 5}})));
        },
        [&] { runTask(Repo::job(&Repo::deletePayment, paymentUid)); },
        [&] {
            quote(withLines(lines({{tea, 1}})));
        },
        [&] { convert(uid); },
        [&] { runTask(Repo::job(&Repo::deleteQuotation, uid)); },
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        const ApiException e = apiErrorOf(writes[i]);
        EXPECT_EQ(e.status, 402) << i;
        EXPECT_EQ(e.message, "Renew to keep selling") << i;
    }
    // Pending events are processed first, so any change signal queued by a refused write would be
    // counted before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(changeSignals, before);
    // The single customer left is the one made before the block; the blocked saveCustomer added
    // none and the blocked delete kept it.
    EXPECT_EQ(count("customers"), 1);
    EXPECT_EQ(count("payments"), 1);
    EXPECT_EQ(count("quotations"), 1);
    EXPECT_EQ(count("sales"), 0);
}
