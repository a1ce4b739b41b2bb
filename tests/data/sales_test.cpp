/*
 * Checks Repo's sale routines, first the pure bill figures without a database, then saving,
 * reading and deleting sales in a SalesTest store. Sales are saved through the fixture's sell,
 * which runs Repo::createSale as a job with the given rights (all three true unless a case passes
 * fewer); the checks then read rows back with plain SQL. The fixture's clock stands at 2024-06-01
 * 08:09:10, so a missing or unreadable date becomes that stamp and a batch dated 2024-05-31 counts
 * as expired. Stock comes from receive, and the batch that expires first is sold first unless a
 * line names one.
 */
#include <gtest/gtest.h>

#include "sales_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::runTask;
using kasro::test::SalesTest;

namespace {

// Keys in extra are copied over the body after "lines" is set, so an extra "lines" key would
// replace the given lines.
Json body(const Json& lines, Json extra = Json::object()) {
    Json b = Json::object({{"lines", lines}});
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    return b;
}

}  // namespace

// ---------------------------------------------------------------- bill figures

TEST(SaleFigures, LineAmountPricesWholePacksByTheRoundedPackPrice) {
    struct Case {
        double qty, price;
        Json pack;
        double amount;
    };
    // Whole packs are priced per pack and rounded before multiplying, so 240 units come to 10.00
    // rather than the 10.008 of 240 × 0.0417 per unit. A qty that is not whole packs is priced per
    // unit and then rounded, and 3 × 2.345 = 7.035 becomes 7.04.
    const Case cases[] = {
        {240, 0.0417, 24, 10.00},  // 10 packs at round2(1.0008) = 1.00
        {36, 0.0417, 24, 1.50},    // not whole packs: round2(1.5012)
        {120, 0.0834, 12, 10.00}, {30, 0.0834, 12, 2.50},
        {3, 2.345, 1, 7.04},      {2, 1.5, "junk", 3.00},  // an unreadable pack size is a single unit
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Repo::lineAmount(c.qty, c.price, c.pack), c.amount) << c.qty << " at " << c.price;
}

TEST(SaleFigures, TotalsApplyDiscountThenTax) {
    const Json lines = Json::array({Json::object({{"qty", 2}, {"price", 100}, {"pack_size", 1}})});
    struct Case {
        const char* type;
        double discount, tax, wantDiscount, wantTax, wantTotal;
    };
    // The discount is taken first and tax is charged on what is left: 15% of 200 is 30, 8% of the
    // remaining 170 is 13.60, and the total is 183.60. A full discount therefore leaves no tax.
    const Case cases[] = {
        {"percent", 15, 8, 30, 13.60, 183.60}, {"percent", 120, 8, 200, 0, 0},  // above 100 counts as 100
        {"amount", 250, 5, 200, 0, 0},                                          // cut to the subtotal
        {"amount", -20, 0, 0, 0, 200},                                          // a negative discount counts as none
        {"percent", -10, 0, 0, 0, 200},        {"flat", 15, 0, 15, 0, 185},     // any other type is an amount
    };
    for (const Case& c : cases) {
        const Json t = Repo::totals(lines, c.type, c.discount, c.tax);
        EXPECT_DOUBLE_EQ(asDouble(t["subtotal"]), 200);
        EXPECT_DOUBLE_EQ(asDouble(t["discount"]), c.wantDiscount) << c.type << " " << c.discount;
        EXPECT_DOUBLE_EQ(asDouble(t["tax"]), c.wantTax) << c.type << " " << c.discount;
        EXPECT_DOUBLE_EQ(asDouble(t["total"]), c.wantTotal) << c.type << " " << c.discount;
    }
}

TEST(SaleFigures, AddMonthsRollsAnOutOfRangeDayOver) {
    // January 31 plus a month is February 31, which rolls past the end of February: 28 days in
    // 2023 give March 3, and 29 days in 2024 give March 2. Any time of day is dropped from the
    // answer.
    EXPECT_EQ(Repo::_addMonths("2023-01-31", 1), "2023-03-03");
    EXPECT_EQ(Repo::_addMonths("2024-01-31 10:00:00", 1), "2024-03-02");
    // 2025 has no February 29, so the date rolls to March 1. Text that is not a date comes back
    // unchanged.
    EXPECT_EQ(Repo::_addMonths("2024-02-29 09:00:00", 12), "2025-03-01");
    EXPECT_EQ(Repo::_addMonths("2024-11-15", 3), "2025-02-15");
    EXPECT_EQ(Repo::_addMonths("2024-03-15", -3), "2023-12-15");
    EXPECT_EQ(Repo::_addMonths("not a date", 1), "not a date");
}

TEST(SaleFigures, ExtrasReadLeniently) {
    // A null value gives an empty order type and an empty lines object.
    const Json none = Repo::_extrasOf(Json());
    EXPECT_EQ(textOf(none["order_type"]), "");
    EXPECT_TRUE(none["lines"].is_object() && none["lines"].empty());
    // Empty text, broken JSON, a JSON array, and an object whose order_type is a number each give
    // the empty result.
    for (const char* bad : {"", "{", "[1]", "{\"order_type\": 5, \"lines\": []}"}) {
        const Json e = Repo::_extrasOf(Json(bad));
        EXPECT_EQ(textOf(e["order_type"]), "") << bad;
        EXPECT_TRUE(e["lines"].empty()) << bad;
    }
    // Well-formed text keeps its order type and its lines, which are keyed by product.
    const Json ok = Repo::_extrasOf(Json(R"({"order_type":"delivery","lines":{"m1":{"note":"hot","serials":[]}}})"));
    EXPECT_EQ(textOf(ok["order_type"]), "delivery");
    EXPECT_EQ(textOf(ok["lines"]["m1"]["note"]), "hot");
}

// ---------------------------------------------------------------- saving

TEST_F(SalesTest, SaleWritesItsRowsMovesAndPaymentInOrder) {
    // Tea lists at 12. Batch early (3 units, expiring 2025) sells at 11, and batch late (expiring
    // 2026) has price 0, so its units go at the list price.
    const QString tea = product("Tea", {{"price", 12}});
    const QString early = receive(tea, 3, "2025-01-01", 5, 11, "A1");
    const QString late = receive(tea, 10, "2026-01-01", 6, 0, "B2");
    // Selling 5 takes all 3 units of early first, because it expires first, and then 2 units of
    // late.
    const Json reply = sell(body(lines({{tea, 5}}), {{"uid", "00000000000000aa"},
                                                     {"date", "2024-05-20 14:30"},
                                                     {"method", "bank"},
                                                     {"account_code", "1002"},
                                                     {"note", "  keep  "},
                                                     {"room_name", "  Hall  "}}));
    // The given uid is kept, and the first sale in an empty store is numbered S-00001.
    EXPECT_EQ(reply, Json::parse(R"({"uid":"00000000000000aa","no":"S-00001","duplicate":false})"));

    const Json s = rows("SELECT * FROM sales")[0];
    // A date given only to the minute is stored with the seconds added.
    EXPECT_EQ(textOf(s["date"]), "2024-05-20 14:30:00");
    EXPECT_DOUBLE_EQ(asDouble(s["subtotal"]), 57);  // 3 at 11 + 2 at the list price 12
    EXPECT_DOUBLE_EQ(asDouble(s["total"]), 57);
    // With no paid figure in the body, the sale counts as paid in full: 57.
    EXPECT_DOUBLE_EQ(asDouble(s["paid"]), 57);
    // The note is stored exactly as typed, while the room name is trimmed.
    EXPECT_EQ(textOf(s["note"]), "  keep  ");
    EXPECT_EQ(textOf(s["room_name"]), "Hall");
    EXPECT_TRUE(s["customer_uid"].is_null());
    EXPECT_TRUE(s["extras_json"].is_null());
    // created_at comes from the fixture's clock, not from the sale's own date.
    EXPECT_EQ(textOf(s["created_at"]), "2024-06-01 08:09:10");

    // One sale_items row is written for each batch taken, in the order the batches were taken.
    const Json items = rows("SELECT batch_uid, qty, price, cost, amount, pack_size FROM sale_items ORDER BY rowid");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(textOf(items[0]["batch_uid"]), early);
    EXPECT_DOUBLE_EQ(asDouble(items[0]["amount"]), 33);
    // Each item carries its batch's cost, 5, not the selling price.
    EXPECT_DOUBLE_EQ(asDouble(items[0]["cost"]), 5);
    EXPECT_EQ(textOf(items[1]["batch_uid"]), late);
    EXPECT_DOUBLE_EQ(asDouble(items[1]["price"]), 12);

    const Json moves = rows(
        "SELECT batch_uid, qty_delta, ref, src_uid, date FROM stock_moves WHERE reason = 'sale' "
        "ORDER BY rowid");
    // Each batch taken gets one sale move with a negative quantity, the sale number as ref, the
    // sale uid as src_uid and the sale's date.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(asDouble(moves[0]["qty_delta"]), -3);
    EXPECT_EQ(textOf(moves[1]["ref"]), "S-00001");
    EXPECT_EQ(textOf(moves[1]["src_uid"]), "00000000000000aa");
    EXPECT_EQ(textOf(moves[1]["date"]), "2024-05-20 14:30:00");
    // Batch late had 10 units and 2 were sold.
    EXPECT_DOUBLE_EQ(stockOf(late), 8);

    // The full payment is saved as payment number 1, with the sale's method and account code.
    const Json pay = rows("SELECT no, sale_uid, amount, method, account_code, date FROM payments")[0];
    EXPECT_EQ(asInt(pay["no"]), 1);
    EXPECT_EQ(textOf(pay["sale_uid"]), "00000000000000aa");
    EXPECT_DOUBLE_EQ(asDouble(pay["amount"]), 57);
    EXPECT_EQ(textOf(pay["method"]), "bank");
    EXPECT_EQ(textOf(pay["account_code"]), "1002");

    // The next sale takes the next number; a sale saved while the service numbers shows "-new".
    EXPECT_EQ(textOf(sell(body(lines({{tea, 1}})))["no"]), "S-00002");
    // While SyncService::serviceNumbering is set, the sale is numbered "S-new", and its stock
    // moves carry the same ref.
    SyncService::serviceNumbering = true;
    EXPECT_EQ(textOf(sell(body(lines({{tea, 1}})))["no"]), "S-new");
    EXPECT_EQ(textOf(value("SELECT ref FROM stock_moves ORDER BY rowid DESC LIMIT 1")), "S-new");
}

TEST_F(SalesTest, RepeatedUidAnswersTheFirstSaleAndWritesNothing) {
    const QString tea = product("Tea");
    const QString sugar = product("Sugar");
    receive(tea, 10);
    receive(sugar, 10);
    const Json first = sell(body(lines({{tea, 1}}), {{"uid", "1111222233334444"}}));
    // processEvents drains the change signal from the first sale, so before counts only what the
    // retry sends.
    const qint64 moves = count("stock_moves");
    QCoreApplication::processEvents();
    const int before = changeSignals;
    // This retry has the same uid but other lines, a discount and no rights. The duplicate is
    // answered before the lines or rights are checked, so no permission error comes back.
    const Json again = sell(body(lines({{sugar, 4}}), {{"uid", "1111222233334444"}, {"discount", 5}}), {});
    EXPECT_EQ(textOf(again["uid"]), "1111222233334444");
    EXPECT_EQ(textOf(again["no"]), textOf(first["no"]));
    EXPECT_TRUE(asBool(again["duplicate"]));
    EXPECT_EQ(count("sales"), 1);
    EXPECT_EQ(count("stock_moves"), moves);
    // The one payment row belongs to the first sale.
    EXPECT_EQ(count("payments"), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(changeSignals, before + 1);  // a retry still tells the screens

    // A write block comes before the duplicate answer: the same retry now fails with code
    // read_only, status 402 and the block's own message.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Reconnecting to the shop")); });
    const ApiException gated = apiErrorOf([&] { sell(body(lines({{tea, 1}}), {{"uid", "1111222233334444"}})); });
    EXPECT_EQ(gated.message, "Reconnecting to the shop");
    EXPECT_EQ(gated.code, "read_only");
    EXPECT_EQ(gated.status, 402);
}

// walkIn is saved with an empty phone, while ali has a phone.
TEST_F(SalesTest, SellingRightsAreCheckedInOrder) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString batch = receive(tea, 50, {}, 5, 10);
    const QString walkIn = customer("Ali", "");
    const QString ali = customer("Ali", "0300");
    Json line = Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}})});

    // A discount given without the rights fails first, with code NO_PERMISSION and status 403.
    const ApiException discount = apiErrorOf([&] { sell(body(line, {{"discount", 2}}), {}); });
    EXPECT_EQ(discount.message,
              "The shop owner has not let you give a discount. Ask them to turn it on under Roles & permissions.");
    EXPECT_EQ(discount.code, "NO_PERMISSION");
    EXPECT_EQ(discount.status, 403);

    // Without the price right, a price 0.008 above the list price of 10 still passes, but a price
    // 0.02 above it does not.
    line[0]["price"] = 10.008;
    EXPECT_FALSE(asBool(sell(body(line), {})["duplicate"]));
    line[0]["price"] = 10.02;
    const ApiException price = apiErrorOf([&] { sell(body(line), {}); });
    EXPECT_EQ(price.message,
              "The shop owner has not let you change the selling price. Ask them to turn it on under "
              "Roles & permissions.");
    // A null price falls back to the list price, so the checks below are not about price.
    line[0]["price"] = Json();

    // Zero, negative, and negative-as-text paid figures all mean udhaar. Its checks run in this
    // order: first a saved customer, then a phone, then the right to sell on udhaar.
    for (const Json& paid : {Json(0), Json(-50), Json("-50")}) {
        SCOPED_TRACE(paid.dump());
        EXPECT_EQ(apiErrorOf([&] {
                      sell(body(line, {{"paid", paid}}), {});
                  }).message,
                  "To give udhaar (unpaid amount), pick a saved customer");
        EXPECT_EQ(apiErrorOf([&] {
                      sell(body(line, {{"paid", paid}, {"customer_uid", toStd(walkIn)}}), {});
                  }).message,
                  "Add the customer's phone number to give udhaar");
        EXPECT_EQ(apiErrorOf([&] {
                      sell(body(line, {{"paid", paid}, {"customer_uid", toStd(ali)}}), {});
                  }).message,
                  "The shop owner has not let you sell on udhaar. Ask them to turn it on under Roles & permissions.");
    }
    // A phone typed with the bill is enough.
    const Json credit =
        sell(body(line, {{"paid", -50}, {"customer_uid", toStd(walkIn)}, {"customer_phone", " 0311 "}}));
    // With every right, a paid of -50 is stored as 0. The walk-in's saved name is copied onto the
    // bill along with the typed phone, trimmed, and no payment row is written.
    const Json s = rows("SELECT paid, customer_name, customer_phone FROM sales WHERE uid = ?",
                        Json::array({textOf(credit["uid"])}))[0];
    EXPECT_DOUBLE_EQ(asDouble(s["paid"]), 0);
    EXPECT_EQ(textOf(s["customer_name"]), "Ali");
    EXPECT_EQ(textOf(s["customer_phone"]), "0311");
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM payments WHERE sale_uid = ?", Json::array({textOf(credit["uid"])}))),
              0);
    // Paid above the total is the total.
    const Json over = sell(body(line, {{"paid", 500}}));
    // A paid figure above the 10 total is stored as 10.
    EXPECT_DOUBLE_EQ(asDouble(value("SELECT paid FROM sales WHERE uid = ?", Json::array({textOf(over["uid"])}))), 10);
    // 50 units less the three sales of 1 unit that went through.
    EXPECT_DOUBLE_EQ(stockOf(batch), 47);
}

// Batch a holds 3 units, expiring first, at 9; batch b holds 10 units at 10.
TEST_F(SalesTest, LinesShareWhatEarlierLinesTook) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString a = receive(tea, 3, "2025-01-01", 5, 9);
    const QString b = receive(tea, 10, "2026-01-01", 5, 10);
    // The first line empties batch a; the second chose a and is passed on to b.
    Json ls = Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 3}, {"pack_size", 1}}),
                           Json::object({{"medicine_uid", toStd(tea)}, {"qty", 2}, {"batch_uid", toStd(a)}})});
    // Line one takes all 3 units of a. Line two named a but finds it emptied by line one, so its 2
    // units come from b.
    sell(body(ls));
    EXPECT_DOUBLE_EQ(stockOf(a), 0);
    EXPECT_DOUBLE_EQ(stockOf(b), 8);

    // This batch expires on 2024-05-31, the day before the fixture's today.
    const QString old = receive(tea, 5, "2024-05-31");  // expired yesterday
    // A named batch that has expired is refused with the batch message. It does not fall back to
    // another batch the way an emptied batch does above.
    const ApiException expired = apiErrorOf([&] {
        sell(body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"batch_uid", toStd(old)}})})));
    });
    EXPECT_EQ(expired.message, "The chosen batch of Tea has no stock left or has expired. Pick another batch.");

    // A shortage on the last line undoes everything, a shared product taken over on the way included.
    sharedProduct("c000000000000001", "Shared Soap");
    const qint64 sales = count("sales");
    // The shared product is taken over as the sale starts. Its shortage fails the sale, and the
    // takeover is undone with everything else, as the medicines check below shows.
    const ApiException shortage = apiErrorOf([&] { sell(body(lines({{"c000000000000001", 1}, {tea, 9}}))); });
    EXPECT_EQ(shortage.message,
              "Not enough stock for Shared Soap: 0 available, selling 1. Add stock with a purchase "
              "first.");
    // The zero line is dropped, and the two remaining tea lines add up to 9.5 against 8 available.
    // Only b's 8 units count, because batch old has expired.
    const ApiException teaShort = apiErrorOf([&] { sell(body(lines({{tea, 1}, {tea + "", 0}, {tea, 8.5}}))); });
    EXPECT_EQ(teaShort.message, "Not enough stock for Tea: 8 available, selling 9.5. Add stock with a purchase first.");
    EXPECT_EQ(count("sales"), sales);
    EXPECT_TRUE(value("SELECT uid FROM medicines WHERE uid = 'c000000000000001'").is_null());
    EXPECT_DOUBLE_EQ(stockOf(b), 8);
}

// Cake is a made item with its own cost of 12.5; flour is a raw material.
TEST_F(SalesTest, MadeItemsRawMaterialsAndExtras) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString cake = product("Cake", {{"price", 40}, {"cost", 12.5}, {"item_kind", "made"}});
    const QString flour = product("Flour", {{"item_kind", "raw"}});
    receive(tea, 10);
    receive(flour, 10);

    // Extras are notes and serials per product. The tea entry's note is trimmed, and its serials
    // are trimmed, de-duplicated, emptied of blanks and cut to 40 characters. The entry for a
    // product not on the bill and the plain string are both dropped.
    const Json extras = Json::array({
        Json::object({{"medicine_uid", toStd(tea)},
                      {"note", "  no sugar "},
                      {"serials", Json::array({"A1", " A1 ", "", std::string(45, 'x')})}}),
        Json::object({{"medicine_uid", "someone-else"}, {"note", "dropped"}}),
        "not a map",
    });
    const Json reply = sell(body(lines({{cake, 2}, {tea, 1}}), {{"order_type", "dine_in"}, {"extras", extras}}));
    const Json items = rows("SELECT medicine_uid, batch_uid, cost, price, amount FROM sale_items ORDER BY rowid");
    // A made item takes no batch and moves no stock. Its cost is the product's 12.5, and its
    // amount is 2 × 40 = 80.
    EXPECT_TRUE(items[0]["batch_uid"].is_null());
    EXPECT_DOUBLE_EQ(asDouble(items[0]["cost"]), 12.5);
    EXPECT_DOUBLE_EQ(asDouble(items[0]["amount"]), 80);
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM stock_moves WHERE medicine_uid = ?", Json::array({cake}))), 0);
    const Json stored =
        Json::parse(textOf(value("SELECT extras_json FROM sales WHERE uid = ?", Json::array({textOf(reply["uid"])})))
                        .toStdString());
    EXPECT_EQ(stored["order_type"], "dine_in");
    EXPECT_EQ(stored["lines"].size(), 1u);
    EXPECT_EQ(stored["lines"][toStd(tea)]["note"], "no sugar");
    EXPECT_EQ(stored["lines"][toStd(tea)]["serials"], Json::array({"A1", std::string(40, 'x')}));

    // takeaway with no extras still stores an extras text with empty lines, while the order type
    // drive_thru stores no extras at all.
    const Json takeaway = sell(body(lines({{tea, 1}}), {{"order_type", "takeaway"}}));
    EXPECT_EQ(textOf(value("SELECT extras_json FROM sales WHERE uid = ?", Json::array({textOf(takeaway["uid"])}))),
              R"({"order_type":"takeaway","lines":{}})");
    const Json odd = sell(body(lines({{tea, 1}}), {{"order_type", "drive_thru"}}));
    EXPECT_TRUE(value("SELECT extras_json FROM sales WHERE uid = ?", Json::array({textOf(odd["uid"])})).is_null());

    // A raw material on any line fails the whole sale.
    EXPECT_EQ(apiErrorOf([&] {
                  sell(body(lines({{tea, 1}, {flour, 1}})));
              }).message,
              "Flour is a raw material. It is used up, not sold.");
    // A made item sold below its list price still needs the price right.
    Json cheap = lines({{cake, 1}});
    cheap[0]["price"] = 30;
    EXPECT_EQ(apiErrorOf([&] { sell(body(cheap), {}); }).code, "NO_PERMISSION");
}

TEST_F(SalesTest, BadLinesAndBodiesFailClearlyOrAreReadLeniently) {
    const QString tea = product("Tea", {{"price", 10}});
    receive(tea, 100);
    struct Case {
        Json body;
        const char* message;
    };
    // In the first case every line is dropped, for qty 0, a negative qty, an unreadable qty or not
    // being an object, so the bill counts as empty. The unknown "nope" on a dropped line therefore
    // raises no not-found error.
    const Case cases[] = {
        {body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 0}}),
                           Json::object({{"medicine_uid", "nope"}, {"qty", -1}, {"pack_size", "x"}}),
                           Json::object({{"medicine_uid", toStd(tea)}, {"qty", "abc"}}), 42})),
         "Add at least one product"},
        {Json::object(), "Add at least one product"},
        {Json("not a map"), "Add at least one product"},
        {body(lines({{"nope", 1}})), "One of the products was not found"},
        {body(lines({{tea, 2e9}})), "Enter a valid quantity"},
        {body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"price", "1e12"}})})),
         "The selling price is too large"},
        {body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"pack_size", 2.5}})})),
         "Units in one pack must be a whole number"},
        {body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"pack_size", 0}})})),
         "A pack has at least 1 unit"},
        {body(Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"pack_size", "10001"}})})),
         "A pack has at most 10000 units"},
        {body(lines({{tea, 1}}), {{"customer_uid", "ghost"}}), "Customer not found"},
        {body(lines({{tea, 1}}), {{"account_code", "4001"}}),
         "Choose a cash, bank or wallet account from the chart of accounts"},
    };
    // Each case must fail with its own message; the count below shows that none of them stored a
    // sale.
    for (const Case& c : cases) EXPECT_EQ(apiErrorOf([&] { sell(c.body); }).message, c.message) << c.body.dump();
    EXPECT_EQ(count("sales"), 0);

    // Numbers as text, a blank pack size, lines merged on product, batch, price and pack size.
    const Json ls = Json::array({
        Json::object({{"medicine_uid", toStd(tea)}, {"qty", "2"}, {"pack_size", " "}, {"price", "9.5"}}),
        Json::object({{"medicine_uid", toStd(tea)}, {"qty", 3}, {"price", 9.5}, {"batch_uid", ""}}),
        Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"price", 9}}),
    });
    // The first two lines merge into qty 2 + 3 = 5 at 9.5, and the line at 9 stays apart. The
    // subtotal is 5 × 9.5 + 9 = 56.5, less the discount "1" read from text, giving 55.5; the
    // garbage date becomes the fixture's now.
    sell(body(ls, {{"discount", "1"}, {"date", "garbage"}}));
    const Json items = rows("SELECT qty, price FROM sale_items ORDER BY rowid");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(asDouble(items[0]["qty"]), 5);
    EXPECT_DOUBLE_EQ(asDouble(items[1]["price"]), 9);
    const Json s = rows("SELECT date, discount, total FROM sales")[0];
    EXPECT_EQ(textOf(s["date"]), "2024-06-01 08:09:10");
    EXPECT_DOUBLE_EQ(asDouble(s["total"]), 55.5);
}

// _cleanLines runs inside a write transaction with its last argument true, the form these
// quotation lines use.
TEST_F(SalesTest, QuotationLinesTakeAMissingPriceFromStock) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString first = receive(tea, 5, "2025-01-01", 5, 11);
    const QString zero = receive(tea, 5, "2026-01-01", 5, 0);
    const QString none = product("Jam", {{"price", 7}});
    const Json cleaned = write([=](Txn& t) {
        return Repo::_cleanLines(
            t,
            Json::array({Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}}),
                         Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"batch_uid", toStd(zero)}}),
                         Json::object({{"medicine_uid", toStd(none)}, {"qty", 1}})}),
            true);
    });
    // With no batch named, the price comes from the first batch to expire, so first gives 11. A
    // named batch with price 0 falls back to the list price of 10, and Jam, which has no stock,
    // takes its list price of 7.
    ASSERT_EQ(cleaned.size(), 3u);
    EXPECT_DOUBLE_EQ(asDouble(cleaned[0]["price"]), 11);
    EXPECT_DOUBLE_EQ(asDouble(cleaned[1]["price"]), 10);  // a batch without a price: the list price
    EXPECT_DOUBLE_EQ(asDouble(cleaned[2]["price"]), 7);
    // The cleaned line keeps batch_uid null even though its price came from a batch. It carries
    // the name, base as the list price and pack size 1, and holds qty as a float.
    EXPECT_EQ(cleaned[0], Json::parse(QStringLiteral(R"({"medicine_uid":"%1","qty":1.0,"price":11.0,"batch_uid":null,
        "name":"Tea","base":10.0,"pack_size":1})")
                                          .arg(tea)
                                          .toStdString()));
    (void)first;
}

// ---------------------------------------------------------------- reads

TEST_F(SalesTest, ListRowsCarryNamesItemsAndDues) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString sugar = product("sugar", {{"price", 4}});
    receive(tea, 100);
    receive(sugar, 100);
    const QString ali = customer("Ali Khan");
    const Json a = sell(body(lines({{tea, 10}}), {{"customer_uid", toStd(ali)}, {"paid", 0}, {"date", "2024-05-01"}}));
    const Json b = sell(body(
        lines({{tea, 2}, {sugar, 1.5}, {tea, 0}}),
        {{"customer_uid", toStd(ali)}, {"customer_name", "Ali (shop)"}, {"paid", 0}, {"date", "2024-05-02 09:00:00"}}));
    // A payment of 60 from Ali, tied to no sale.
    payment(ali, 60);
    const Json walkIn =
        sell(body(lines({{tea, 20}}), {{"customer_uid", toStd(ali)}, {"paid", 50}, {"date", "2024-05-03"}}));
    EXPECT_EQ(textOf(walkIn["no"]), "S-00003");
    // The third sale is rewritten as a walk-in that paid 50 of 200, and its payment is untied from
    // Ali too, so Ali's dues come only from sales a and b.
    sql("UPDATE sales SET customer_uid = ?, customer_name = '', paid = 50 WHERE uid = ?",
        Json::array({Json(), textOf(walkIn["uid"])}));  // a walk-in sale paid in part, as an older device stored it
    sql("UPDATE payments SET customer_uid = NULL WHERE sale_uid = ?", Json::array({textOf(walkIn["uid"])}));

    // Rows come newest first, and total counts every matching sale.
    const Json page = salesPage();
    EXPECT_EQ(asInt(page["total"]), 3);
    const Json& rowsOut = page["rows"];
    ASSERT_EQ(rowsOut.size(), 3u);
    EXPECT_EQ(textOf(rowsOut[0]["customer"]), "Walk-in");
    // A walk-in row's due is its own unpaid part: 200 − 50.
    EXPECT_DOUBLE_EQ(asDouble(rowsOut[0]["due"]), 150);
    EXPECT_EQ(textOf(rowsOut[1]["customer"]), "Ali (shop)");
    // The zero-qty line is dropped, and the text lists "1.5 x sugar" before "2 x Tea".
    EXPECT_EQ(textOf(rowsOut[1]["items_text"]), "1.5 x sugar, 2 x Tea");
    EXPECT_EQ(asInt(rowsOut[1]["items"]), 2);
    EXPECT_EQ(textOf(rowsOut[1]["ref"]), "S-00002");
    EXPECT_DOUBLE_EQ(asDouble(rowsOut[1]["due"]), 26);  // 26 newest first, then 100 - 60 + 26 - 26
    EXPECT_DOUBLE_EQ(asDouble(rowsOut[1]["bill_due"]), 26);
    EXPECT_EQ(textOf(rowsOut[2]["customer"]), "Ali Khan");
    // Sale a's bill_due stays its own 100, while its due shows the 40 left of Ali's 66 after b
    // took 26.
    EXPECT_DOUBLE_EQ(asDouble(rowsOut[2]["due"]), 40);
    EXPECT_DOUBLE_EQ(asDouble(rowsOut[2]["bill_due"]), 100);
    // A sale with no staff recorded shows null, the row carries no "dirty" key, and total is a
    // float.
    EXPECT_TRUE(rowsOut[2]["staff"].is_null());
    EXPECT_FALSE(rowsOut[2].contains("dirty"));
    EXPECT_TRUE(rowsOut[2]["total"].is_number_float());
    // The sums cover all three rows: 100 + 26 + 200 = 326 in totals, and 150 + 26 + 40 = 216 in
    // dues.
    EXPECT_DOUBLE_EQ(asDouble(page["sum"]["total"]), 326);
    EXPECT_DOUBLE_EQ(asDouble(page["sum"]["due"]), 216);

    // One row of the customer's page still sums the dues of every matching sale.
    Repo::SalesQuery one;
    one.customer = ali;
    one.limit = 1;
    const Json mine = salesPage(one);
    // The total counts both of Ali's sales, though only the newest, b, is returned; the due sum is
    // still 26 + 40 = 66.
    EXPECT_EQ(asInt(mine["total"]), 2);
    ASSERT_EQ(mine["rows"].size(), 1u);
    EXPECT_EQ(textOf(mine["rows"][0]["uid"]), textOf(b["uid"]));
    EXPECT_DOUBLE_EQ(asDouble(mine["sum"]["due"]), 66);
    EXPECT_DOUBLE_EQ(asDouble(mine["sum"]["discount"]), 0);

    // The plain list has no sums and counts what it returns; dues still take the whole customer into account.
    Repo::SalesQuery day;
    day.from = "2024-05-01";
    day.to = "2024-05-01";
    // Repo::sales returns a bare array with no total or sums. Sale a's due stays 40 because the
    // later sale b and the payment still count.
    const Json plain = job([day](Db& c) { return Repo::sales(c, day); });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(textOf(plain[0]["uid"]), textOf(a["uid"]));
    EXPECT_DOUBLE_EQ(asDouble(plain[0]["due"]), 40);
}

TEST_F(SalesTest, SearchMatchesNumbersNamesAndPhones) {
    const QString tea = product("Tea");
    receive(tea, 100);
    const QString ali = customer("Ali", "0300-1234567");
    // Twelve sales with no customer take the numbers S-00001 to S-00012.
    for (int i = 0; i < 12; ++i) sell(body(lines({{tea, 1}})));
    sell(body(lines({{tea, 1}}), {{"customer_uid", toStd(ali)}}));         // S-00013
    sell(body(lines({{tea, 1}}), {{"customer_name", "100% Cotton_Co"}}));  // S-00014
    auto refs = [&](const QString& q) {
        Repo::SalesQuery query;
        query.q = q;
        QStringList out;
        const Json page = salesPage(query);
        for (const Json& r : page["rows"]) out << textOf(r["ref"]);
        return out.join(' ');
    };
    // A full sale number finds only that sale.
    EXPECT_EQ(refs("S-00012"), "S-00012");
    // The query is trimmed and matched against the customer's name without regard to case.
    EXPECT_EQ(refs("  ali "), "S-00013");
    EXPECT_EQ(refs("1234567"), "S-00013");           // the phone; no sale has that number
    // A number too big for 64 bits is not tried as a sale number, and it matches no name or phone.
    EXPECT_EQ(refs("99999999999999999999999"), "");  // beyond 64 bits: names and phones only
    EXPECT_EQ(refs("100%"), "S-00014");              // % and _ are plain characters
    // Because _ is a plain character, "o_t" does not match "Cotton", and "%" matches only the name
    // that contains a %.
    EXPECT_EQ(refs("o_t"), "");
    EXPECT_EQ(refs("%"), "S-00014");
}

TEST_F(SalesTest, ListTotalsFollowEveryChangeAndASavedCustomerIsFoundByName) {
    const QString tea = product("Tea", {{"price", 10}});
    receive(tea, 100);
    const QString ali = customer("Ali Khan");
    sell(body(lines({{tea, 3}}), {{"customer_uid", toStd(ali)}, {"paid", 0}}));
    sell(body(lines({{tea, 1}})));
    Repo::SalesQuery first;
    first.limit = 1;
    const Json before = salesPage(first);
    EXPECT_EQ(asInt(before["total"]), 2);
    // Only the 30 of Ali's unpaid sale is due, since the walk-in sale was paid in full.
    EXPECT_DOUBLE_EQ(asDouble(before["sum"]["due"]), 30);

    // The next page after a sale and a payment counts them both, in the count, the total and the dues.
    sell(body(lines({{tea, 2}})));
    payment(ali, 12);
    Repo::SalesQuery next = first;
    next.offset = 1;
    // The second page counts the new paid sale and Ali's payment of 12: 3 sales, totals of 30 + 10
    // + 20 = 60, and Ali's 30 less 12 leaves 18 due.
    const Json after = salesPage(next);
    EXPECT_EQ(asInt(after["total"]), 3);
    EXPECT_DOUBLE_EQ(asDouble(after["sum"]["total"]), 60);
    EXPECT_DOUBLE_EQ(asDouble(after["sum"]["due"]), 18);

    // A bill stored without its customer's name is found by the saved customer's name.
    sql("UPDATE sales SET customer_name = '' WHERE customer_uid = ?", Json::array({ali}));
    Repo::SalesQuery byName;
    byName.q = "khan";
    const Json found = salesPage(byName);
    // Only Ali's sale matches "khan", found through the saved customer's name, and the row shows
    // that name.
    EXPECT_EQ(asInt(found["total"]), 1);
    ASSERT_EQ(found["rows"].size(), 1u);
    EXPECT_EQ(textOf(found["rows"][0]["customer"]), "Ali Khan");
    EXPECT_DOUBLE_EQ(asDouble(found["rows"][0]["due"]), 18);
}

TEST_F(SalesTest, DocumentGroupsItemsByProductAndPrice) {
    const QString phone = product("Phone", {{"price", 100}, {"warranty_months", 12}, {"name_ur", "fone"}});
    const QString tea = product("Tea", {{"price", 10}});
    const QString gone = product("Gone", {{"price", 5}});
    // Phone has PH-1 (1 unit, expiring 2026) and PH-2 (5 units, expiring 2025-09-30).
    const QString p1 = receive(phone, 1, "2026-05-01", 60, 0, "PH-1");
    receive(phone, 5, "2025-09-30", 60, 0, "PH-2");
    const QString t1 = receive(tea, 10, "2025-03-01", 5, 0, "T-1");
    receive(gone, 5);
    const QString ali = customer("Ali", "0300", 25);
    // The first phone line names PH-1. The second names no batch and takes PH-2, which expires
    // first. The two tea lines differ only in price.
    Json ls = Json::array({Json::object({{"medicine_uid", toStd(phone)}, {"qty", 1}, {"batch_uid", toStd(p1)}}),
                           Json::object({{"medicine_uid", toStd(phone)}, {"qty", 1}}),
                           Json::object({{"medicine_uid", toStd(tea)}, {"qty", 2}}),
                           Json::object({{"medicine_uid", toStd(tea)}, {"qty", 1}, {"price", 12}}),
                           Json::object({{"medicine_uid", toStd(gone)}, {"qty", 1}})});
    const Json extras =
        Json::array({Json::object({{"medicine_uid", toStd(phone)}, {"serials", Json::array({"IMEI1"})}})});
    const Json r = sell(body(ls, {{"customer_uid", toStd(ali)},
                                  {"paid", 100},
                                  {"date", "2024-02-29 09:00:00"},
                                  {"method", "jazzcash"},
                                  {"order_type", "delivery"},
                                  {"extras", extras}}));
    // Gone's product row is removed after the sale, leaving its sale item with no product.
    sql("DELETE FROM medicines WHERE uid = ?", Json::array({gone}));
    const Json doc = saleDoc(textOf(r["uid"]));

    EXPECT_EQ(textOf(doc["customer"]), "Ali");
    EXPECT_EQ(textOf(doc["customer_address"]), "Mall Road");
    EXPECT_EQ(textOf(doc["ref"]), "S-00001");
    EXPECT_EQ(textOf(doc["method"]), "jazzcash");
    // 200 for the phones + 20 + 12 for the tea + 5 for Gone = 237.
    EXPECT_DOUBLE_EQ(asDouble(doc["total"]), 237);  // the deleted product's row still counts
    // 237 less the 100 paid leaves 137 due on this bill. Ali's opening 25 shows only in the
    // balance, not in due.
    EXPECT_DOUBLE_EQ(asDouble(doc["bill_due"]), 137);
    EXPECT_DOUBLE_EQ(asDouble(doc["due"]), 137);
    EXPECT_DOUBLE_EQ(asDouble(doc["customer_balance"]), 162);  // 25 + 237 - 100
    EXPECT_EQ(textOf(doc["order_type"]), "delivery");
    EXPECT_EQ(textOf(doc["shop"]["currency"]), "Rs");

    const Json& items = doc["items"];
    // Three items: the two phone lines merge, the two tea lines stay apart by price, and Gone's
    // row is not listed.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(textOf(items[0]["name"]), "Phone");
    EXPECT_EQ(textOf(items[0]["name_ur"]), "fone");
    EXPECT_DOUBLE_EQ(asDouble(items[0]["qty"]), 2);
    EXPECT_DOUBLE_EQ(asDouble(items[0]["amount"]), 200);
    // Merged batch numbers are joined with ", ", and the earliest expiry of the group is shown.
    EXPECT_EQ(textOf(items[0]["batch_no"]), "PH-1, PH-2");
    EXPECT_EQ(textOf(items[0]["expiry"]), "2025-09-30");
    EXPECT_EQ(items[0]["serials"], Json::array({"IMEI1"}));
    // Twelve months from 2024-02-29 rolls to 2025-03-01, as with _addMonths above.
    EXPECT_EQ(textOf(items[0]["warranty_until"]), "2025-03-01");
    EXPECT_EQ(textOf(items[1]["name"]), "Tea");
    EXPECT_DOUBLE_EQ(asDouble(items[1]["price"]), 10);
    EXPECT_EQ(textOf(items[1]["batch_no"]), "T-1");
    EXPECT_DOUBLE_EQ(asDouble(items[2]["price"]), 12);
    EXPECT_TRUE(items[2]["warranty_until"].is_null());
    EXPECT_EQ(textOf(items[2]["note"]), "");

    // A walk-in sale has no balance and no method when nothing was paid.
    const Json plain = sell(body(lines({{tea, 1}})));
    // With its payment row removed, the walk-in doc shows no method.
    sql("DELETE FROM payments WHERE sale_uid = ?", Json::array({textOf(plain["uid"])}));
    const Json walkIn = saleDoc(textOf(plain["uid"]));
    EXPECT_TRUE(walkIn["customer_balance"].is_null());
    EXPECT_TRUE(walkIn["method"].is_null());
    EXPECT_EQ(textOf(walkIn["customer"]), "Walk-in");
    EXPECT_EQ(apiErrorOf([&] { saleDoc("nope"); }).status, 404);
    (void)t1;
}

TEST_F(SalesTest, DeletingASaleReturnsItsStockAndReopensItsQuotation) {
    const QString tea = product("Tea", {{"price", 10}});
    const QString cake = product("Cake", {{"price", 40}, {"item_kind", "made"}});
    const QString a = receive(tea, 3, "2025-01-01");
    const QString b = receive(tea, 10, "2026-01-01");
    const QString ali = customer("Ali");
    // The sale takes all 3 units of a and 2 of b. The cake, a made item, moves no stock, and 30 is
    // paid with the sale.
    const Json s = sell(body(lines({{tea, 5}, {cake, 1}}), {{"customer_uid", toStd(ali)}, {"paid", 30}}));
    const QString uid = textOf(s["uid"]);
    payment(ali, 10);  // received later, tied to no sale: it stays
    // A converted quotation that points at the sale.
    sql("INSERT INTO quotations(uid, no, date, total, status, sale_uid) VALUES ('q1', 1, '2024-05-01', 90, "
        "'converted', ?)",
        Json::array({uid}));
    setToday(QDate(2026, 6, 1));  // batch a has expired since: its stock still goes back to it

    EXPECT_TRUE(asBool(job([uid](Db& c) { return Repo::deleteSale(c, uid); })["ok"]));
    const Json back = rows(
        "SELECT batch_uid, qty_delta, ref, src_uid, date FROM stock_moves WHERE reason = 'sale_del' "
        "ORDER BY rowid");
    // One sale_del move per batch adds back what each batch gave, even to a, which has expired
    // since. The moves carry the sale number and today's stamp.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(textOf(back[0]["batch_uid"]), a);
    EXPECT_DOUBLE_EQ(asDouble(back[0]["qty_delta"]), 3);
    EXPECT_EQ(textOf(back[1]["batch_uid"]), b);
    EXPECT_DOUBLE_EQ(asDouble(back[1]["qty_delta"]), 2);
    EXPECT_EQ(textOf(back[1]["ref"]), "S-00001");
    EXPECT_EQ(textOf(back[1]["date"]), "2026-06-01 08:09:10");
    // The sale's own moves are kept, and the new moves bring a and b back to 3 and 10.
    EXPECT_EQ(asInt(value("SELECT COUNT(*) FROM stock_moves WHERE reason = 'sale'")), 2);
    EXPECT_DOUBLE_EQ(stockOf(a), 3);
    EXPECT_DOUBLE_EQ(stockOf(b), 10);
    EXPECT_EQ(count("sales"), 0);
    EXPECT_EQ(count("sale_items"), 0);
    // The sale's payment is removed; the later payment, tied to no sale, stays.
    EXPECT_EQ(count("payments"), 1);
    const Json q = rows("SELECT status, sale_uid FROM quotations")[0];
    // The quotation is reopened and unlinked from the sale.
    EXPECT_EQ(textOf(q["status"]), "open");
    EXPECT_TRUE(q["sale_uid"].is_null());

    // Deleting a second time fails with 404 "Sale not found".
    const ApiException again = apiErrorOf([&] { job([uid](Db& c) { return Repo::deleteSale(c, uid); }); });
    EXPECT_EQ(again.message, "Sale not found");
    EXPECT_EQ(again.status, 404);
}

TEST_F(SalesTest, ABillAsTheSellingScreenPostsItIsStored) {
    const QString tea = product("Tea", {{"price", 10}, {"pack_size", 12}, {"pack_unit", "Box"}});
    const QString batch = receive(tea, 100, "2025-01-01", 5, 0, "T1");
    const QString ali = customer("Ali", "0300");
    // A bill in the shape the selling screen posts: price -1, blank texts, a discount of 0 as a
    // percent, and extras given per line.
    const Json bill = Json::parse(QStringLiteral(R"({
        "uid": "0123456789abcdef",
        "lines": [
            {"medicine_uid": "%1", "pack_size": 12, "qty": 24, "price": -1, "batch_uid": "%2"},
            {"medicine_uid": "%1", "pack_size": 1, "qty": 3, "price": -1}
        ],
        "customer_uid": "%3", "customer_name": "", "customer_phone": "",
        "discount": 0, "discount_type": "percent", "note": "deliver at 5",
        "paid": 100, "method": "easypaisa", "account_code": "",
        "room_name": "Roof", "table_name": "T4", "order_type": "",
        "extras": [{"medicine_uid": "%1", "note": "extra hot", "serials": []}]
    })")
                                      .arg(tea, batch, ali)
                                      .toStdString());
    // The sale passes with only the third right given. Its total of 270 = 27 units × the list
    // price of 10 shows that price -1 takes the list price.
    const Json reply = sell(bill, SaleRights{false, false, true});
    EXPECT_EQ(textOf(reply["uid"]), "0123456789abcdef");
    const Json doc = saleDoc("0123456789abcdef");
    EXPECT_DOUBLE_EQ(asDouble(doc["total"]), 270);
    EXPECT_DOUBLE_EQ(asDouble(doc["paid"]), 100);
    EXPECT_DOUBLE_EQ(asDouble(doc["bill_due"]), 170);
    // The blank phone on the bill takes the saved customer's phone.
    EXPECT_EQ(textOf(doc["customer_phone"]), "0300");
    EXPECT_EQ(textOf(doc["method"]), "easypaisa");
    EXPECT_EQ(textOf(doc["table_name"]), "T4");
    EXPECT_EQ(textOf(doc["order_type"]), "");
    ASSERT_EQ(doc["items"].size(), 1u);  // one product at one price, sold in boxes and in units
    EXPECT_EQ(asInt(doc["items"][0]["pack_size"]), 12);
    EXPECT_EQ(asInt(doc["items"][0]["med_pack_size"]), 12);
    EXPECT_EQ(textOf(doc["items"][0]["pack_unit"]), "Box");
    // 24 units in boxes plus 3 single units make 27, grouped into one item; stock falls from 100
    // to 73.
    EXPECT_DOUBLE_EQ(asDouble(doc["items"][0]["qty"]), 27);
    EXPECT_EQ(textOf(doc["items"][0]["note"]), "extra hot");
    // A blank account code is stored blank.
    EXPECT_EQ(textOf(value("SELECT account_code FROM payments")), "");
    EXPECT_DOUBLE_EQ(stockOf(batch), 73);

    // Behind a closed gate the sale cannot be deleted and stays whole.
    Repo::setWriteBlock([] { return std::optional<QString>(QStringLiteral("Offline")); });
    const ApiException gated =
        apiErrorOf([&] { runTask(Repo::job(&Repo::deleteSale, QStringLiteral("0123456789abcdef"))); });
    EXPECT_EQ(gated.code, "read_only");
    // The write block is lifted before the counts, which show the sale, both of its items and its
    // stock untouched.
    Repo::setWriteBlock({});
    EXPECT_EQ(count("sales"), 1);
    EXPECT_EQ(count("sale_items"), 2);
    EXPECT_DOUBLE_EQ(stockOf(batch), 73);
}

TEST_F(SalesTest, ASaleDeletedHereOrPulledAsDeletedIsNotStoredAgain) {
    const QString tea = product("Tea", {{"price", 10}});
    receive(tea, 10);
    sell(body(lines({{tea, 2}}), {{"uid", "aaaabbbbccccdddd"}}));
    EXPECT_TRUE(asBool(job([](Db& c) { return Repo::deleteSale(c, QStringLiteral("aaaabbbbccccdddd")); })["ok"]));
    const qint64 moves = count("stock_moves");
    const qint64 items = count("sale_items");
    const qint64 payments = count("payments");

    // A retry arriving after the deletion: refused, and nothing is written.
    const ApiException again = apiErrorOf([&] { sell(body(lines({{tea, 2}}), {{"uid", "aaaabbbbccccdddd"}})); });
    // A sale deleted here is refused with 409 when its uid comes again, and no move, item or
    // payment is written.
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.message, "This sale was deleted.");
    EXPECT_EQ(count("sales"), 0);
    EXPECT_EQ(count("stock_moves"), moves);
    EXPECT_EQ(count("sale_items"), items);
    EXPECT_EQ(count("payments"), payments);

    // Pulled as deleted: the sync apply deletes the row with the change triggers quiet; it stays deleted too,
    // even once the unsent tombstone is gone.
    sell(body(lines({{tea, 1}}), {{"uid", "1111222233334444"}}));
    sql("UPDATE sync_flag SET applying = 1");
    sql("DELETE FROM sales WHERE uid = '1111222233334444'");
    sql("DELETE FROM sync_tombstones");
    sql("UPDATE sync_flag SET applying = 0");
    // The refusal holds with no tombstone row left, so it does not depend on sync_tombstones.
    const ApiException pulled = apiErrorOf([&] { sell(body(lines({{tea, 1}}), {{"uid", "1111222233334444"}})); });
    EXPECT_EQ(pulled.status, 409);
    EXPECT_EQ(pulled.message, "This sale was deleted.");
    EXPECT_EQ(count("sales"), 0);

    // A new uid still sells.
    EXPECT_FALSE(textOf(sell(body(lines({{tea, 1}})))["uid"]).isEmpty());
    // Only the sale with the new uid is stored.
    EXPECT_EQ(count("sales"), 1);
}
