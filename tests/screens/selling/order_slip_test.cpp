// The kitchen order slip of a bill: its lines in their levels, header, label and note, and printing.
#include "screens/selling/order_slip.h"

#include "app_state/cart_model.h"
#include "app_state/session_fixture.h"
#include "support/fake_platform.h"
#include "widgets/kit_fixture.h"

namespace kasro {
namespace {

using test::runTask;

// Rice in boxes of 12 Pcs, sold by the box.
Json rice() {
    // Stock of 100 Pcs leaves room for the 36 Pcs, three boxes, that the first test puts on the
    // bill.
    return Json::parse(R"({"uid":"rice","name":"Rice","unit":"Pcs","pack_size":12,"pack_unit":"Box",
                           "sell_unit":"pack","price":10,"stock":100})");
}
// A one-level product whose uid and unit the test chooses; an empty unit is passed on as given.
Json plain(const char* uid, const char* unit) {
    Json p = Json::parse(R"({"name":"Naan","price":30,"stock":100})");
    p["uid"] = uid;
    p["unit"] = unit;
    return p;
}

class OrderSlipTest : public test::SessionTest {
protected:
    // A restaurant with tables on and one room, Hall, holding table 4, which the header test seats
    // the bill at.
    void SetUp() override {
        SessionTest::SetUp();
        settings({{"shop_name", "Noor Cafe"},
                  {"biz_kind", "restaurant"},
                  {"tables_on", "1"},
                  {"rooms_json", R"([{"name":"Hall","tables":["4"]}])"}});
    }
    // Saves through the session and waits for the task, so the next orderSlipOf call already reads
    // the new values.
    void settings(const Session::Settings& map) { runTask(session().saveSettings(map)); }
};

TEST_F(OrderSlipTest, LinesCountInTheirLevelsWithNotesTrimmed) {
    CartModel bill;
    ASSERT_FALSE(bill.add(rice()));
    // The key names the line at its box level; 36 is in base Pcs, so the slip reads 36 / 12 = 3
    // boxes.
    ASSERT_FALSE(bill.setQty("rice#12", 36));
    ASSERT_FALSE(bill.add(plain("naan", "Plate")));
    // A fractional quantity is kept and printed as 2.25, not rounded.
    ASSERT_FALSE(bill.setQty("naan", 2.25));
    bill.setLineNote("naan", "  extra crisp ");
    bill.setNote("  Quick please  ");
    // The result tests false when there is nothing to print, as the zero-quantity case further
    // down shows.
    const auto slip = orderSlipOf(bill);
    ASSERT_TRUE(slip);
    ASSERT_EQ(slip->lines.size(), 2);
    EXPECT_EQ(slip->lines[0].qty, "3");
    EXPECT_EQ(slip->lines[0].unit, "Box of 12");
    EXPECT_EQ(slip->lines[1].qty, "2.25");
    EXPECT_EQ(slip->lines[1].unit, "Plate");
    EXPECT_EQ(slip->lines[1].note, "extra crisp");
    EXPECT_EQ(slip->note, "Quick please");
    EXPECT_EQ(slip->header, "Dine in");  // a new bill eats in; it has no table
    // The total adds each line in its own level: 3 boxes + 2.25 plates = 5.25, not 36 + 2.25.
    EXPECT_DOUBLE_EQ(Receipt::slipTotalQty(slip->lines), 5.25);

    // The same rice sold in single units counts in the base unit.
    ASSERT_FALSE(bill.setLevel("rice#12", 1));
    // After the level drops to 1, the same 36 Pcs print as 36 in the base unit.
    const auto units = orderSlipOf(bill);
    EXPECT_EQ(units->lines[0].qty, "36");
    EXPECT_EQ(units->lines[0].unit, "Pcs");
}

TEST_F(OrderSlipTest, HeaderFollowsKitchenTablesAndQuotations) {
    CartModel bill;
    ASSERT_FALSE(bill.add(plain("naan", "")));
    // The lines are copied, changed and put back with _setLines, which models a stored line that
    // add would not make.
    QList<CartLine> lines = bill.lines();
    lines[0].unit.clear();  // a stored line without a unit
    bill._setLines(lines);
    bill.setOrderType("dine_in");
    bill.setTable("Hall", "4");
    // Order type, room and table are joined with " · ".
    EXPECT_EQ(orderSlipOf(bill)->header, "Dine in · Hall · Table 4");
    EXPECT_EQ(orderSlipOf(bill)->lines[0].unit, "");
    settings({{"biz_kind", "pharmacy"}});
    // Outside a restaurant the order type is left out, but the room and table stay.
    EXPECT_EQ(orderSlipOf(bill)->header, "Hall · Table 4");
    settings({{"biz_kind", "restaurant"}, {"tables_on", "0"}});
    // With tables off, only the order type is left.
    EXPECT_EQ(orderSlipOf(bill)->header, "Dine in");
    settings({{"tables_on", "1"}});
    bill.setQuote(true);
    // A quotation gets an empty header even with a table set.
    EXPECT_EQ(orderSlipOf(bill)->header, "");
}

TEST_F(OrderSlipTest, PrintingGoesToTheDialogOnlyWithSomethingToPrint) {
    test::KitWindow w(600);
    CartModel bill;
    ASSERT_FALSE(bill.add(plain("naan", "Plate")));
    // The fake platform records each print; one PDF must reach it.
    runTask(printOrderSlip(w.page, bill));
    ASSERT_EQ(platform.printing->printed.size(), 1);
    EXPECT_EQ(platform.printing->printed[0].name, "order-slip.pdf");

    QList<CartLine> zero = bill.lines();
    zero[0].qty = 0;
    bill._setLines(zero);
    // A bill whose only line has quantity 0 gives no slip.
    EXPECT_FALSE(orderSlipOf(bill));
    runTask(printOrderSlip(w.page, bill));
    // Printing with no slip neither prints nor shows a toast.
    EXPECT_EQ(platform.printing->printed.size(), 1);
    EXPECT_EQ(w.frame->currentToast(), nullptr);
}

}  // namespace
}  // namespace kasro
