// The bill being built: stock room, pack levels, batch split, notifications and the stored form.
#include "app_state/cart_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/records.h"

namespace kasro::test {
namespace {

// Rice in boxes of 12 Pcs, sold by the box.
Json rice(double stock) {
    Json p = Json::parse(R"({"uid":"rice","name":"Rice","unit":"Pcs","pack_size":12,"pack_unit":"Box",
                             "sell_unit":"pack","price":10})");
    p["stock"] = stock;
    return p;
}

// Tea with batches A (8 at 5) and B (40 at 6), strips of 6, sold by the unit.
Json tea() {
    return Json::parse(R"({"uid":"tea","name":"Tea","unit":"Pcs","strip_size":6,"sell_unit":"unit","price":7,
        "stock":48,"batches":[{"uid":"A","batch_no":"a1","expiry":"2026-01-01","qty":8,"price":5},
                              {"uid":"B","qty":40,"price":6},{"qty":3,"price":1}]})");
}

QStringList keysOf(const Json& record) {
    QStringList out;
    for (auto it = record.begin(); it != record.end(); ++it) out << toQString(it.key());
    return out;
}

}  // namespace

TEST(CartModelTest, AddClampsToStockAndPackLevels) {
    CartModel bill;
    QSignalSpy spy(&bill, &CartModel::changed);
    EXPECT_FALSE(bill.add(rice(30)));
    ASSERT_EQ(bill.lines().size(), 1);
    EXPECT_EQ(bill.lines()[0].lineSize, 12);
    EXPECT_EQ(bill.lines()[0].qty, 12);
    EXPECT_EQ(bill.lines()[0].key(), "rice#12");
    EXPECT_EQ(bill.lines()[0].lineUnit(), "Box");
    EXPECT_EQ(bill.lines()[0].shownPrice(), 120);
    EXPECT_EQ(spy.count(), 1);

    // 40 does not fit 30: whole boxes only, with the stock in levels.
    EXPECT_EQ(bill.setQty("rice", 40), QString("Only 2 Box + 6 Pcs in stock."));
    EXPECT_EQ(bill.lines()[0].qty, 24);
    // A third box does not fit any more.
    EXPECT_EQ(bill.add(rice(30)), QString("Only 2 Box + 6 Pcs of Rice in stock."));
    EXPECT_EQ(bill.lines()[0].qty, 24);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(bill.setQty("rice#12", 2.3456));
    EXPECT_EQ(bill.lines()[0].qty, 2.35);
    EXPECT_FALSE(bill.setQty("rice", 0));
    EXPECT_TRUE(bill.isEmpty());

    // A box that no longer fits comes on as one unit.
    CartModel few;
    EXPECT_FALSE(few.add(rice(7)));
    EXPECT_EQ(few.lines()[0].lineSize, 1);
    EXPECT_EQ(few.lines()[0].qty, 1);

    CartModel none;
    QSignalSpy noneSpy(&none, &CartModel::changed);
    EXPECT_EQ(none.add(rice(0)), QString("Rice is out of stock."));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(noneSpy.count(), 0);

    // A made product is never refused or clamped and takes no batches.
    Json cake = Json::parse(R"({"uid":"cake","name":"Cake","item_kind":"made","stock":0,"price":300,
                                "batches":[{"uid":"X","qty":1,"price":1}]})");
    EXPECT_FALSE(none.add(cake));
    EXPECT_FALSE(none.setQty("cake", 500));
    EXPECT_EQ(none.lines()[0].qty, 500);
    EXPECT_TRUE(none.lines()[0].batches.isEmpty());
    EXPECT_FALSE(none.lines()[0].batchUid);
}

TEST(CartModelTest, PackLineRoomWhenSetQtyRemovesTheLine) {
    CartModel bill;
    bill.add(rice(30));
    bill.add(rice(30));  // 24
    Json unitRice = rice(30);
    unitRice["sell_unit"] = "unit";
    ASSERT_FALSE(bill.addLevel(unitRice, 1));  // a unit line beside the box line
    EXPECT_EQ(bill.qtyOf("rice"), 25);
    // The box line's room is 30 - 1 = 29: 40 keeps two boxes.
    EXPECT_TRUE(bill.setQty("rice#12", 40));
    EXPECT_EQ(bill.lines()[0].qty, 24);
    // The unit line's room is what the box line leaves: 6.
    EXPECT_EQ(bill.setQty("rice", 9), QString("Only 2 Box + 6 Pcs in stock."));
    EXPECT_EQ(bill.lines()[1].qty, 6);

    // After the stock fell to 25, the box line's room is 7: not one box fits, so the line goes.
    CartModel small;
    small.add(rice(30));
    small.addLevel(unitRice, 1);
    EXPECT_TRUE(small.setQty("rice", 25));  // clamped to the room of 18
    EXPECT_EQ(small.lines()[1].qty, 18);
    small.updateStock({{"rice", 25}}, {});
    EXPECT_EQ(small.setQty("rice#12", 13), QString("Only 2 Box + 1 Pcs in stock."));
    ASSERT_EQ(small.lines().size(), 1);
    EXPECT_EQ(small.lines()[0].key(), "rice");
}

TEST(CartModelTest, BatchSplitPricesAndLevels) {
    CartModel bill;
    ASSERT_FALSE(bill.add(tea()));
    const CartLine& line = bill.lines()[0];
    EXPECT_EQ(line.batches.size(), 2);  // the entry without a uid is skipped
    EXPECT_EQ(line.batchUid, QString("A"));
    EXPECT_EQ(line.key(), "tea@A");
    EXPECT_EQ(line.price, 5);
    EXPECT_FALSE(bill.setQty("tea", 12));
    EXPECT_EQ(bill.lineTotal(bill.lines()[0]), 64);  // 8 at 5 + 4 at 6
    EXPECT_EQ(bill.overflow(bill.lines()[0]), 4);
    EXPECT_EQ(bill.subtotal(), 64);

    // A price set by hand prices every part.
    bill.setPrice("tea", 5.5);
    EXPECT_EQ(bill.lineTotal(bill.lines()[0]), 66);
    bill.setPrice("tea", 5.123456);
    EXPECT_EQ(bill.lines()[0].price, 5.1235);
    QSignalSpy spy(&bill, &CartModel::changed);
    bill.setPrice("tea", -1);
    EXPECT_EQ(bill.lines()[0].price, 5.1235);
    EXPECT_EQ(spy.count(), 0);
    bill.setPrice("tea", 5);

    // 17 units to strips of 6: two strips.
    EXPECT_FALSE(bill.setQty("tea", 17));
    EXPECT_FALSE(bill.setLevel("tea", 6));
    EXPECT_EQ(bill.lines()[0].qty, 12);
    EXPECT_TRUE(bill.lines()[0].key().endsWith("#6"));
    EXPECT_EQ(bill.lines()[0].key(), "tea@A#6");
    // A level the product does not have changes nothing.
    bill.setLevel("tea", 50);
    EXPECT_EQ(spy.count(), 3);

    // A box of 50 with 30 in stock: not even one box fits; the line stays as it was.
    Json box = Json::parse(R"({"uid":"box","name":"Nails","unit":"Pcs","pack_size":50,"sell_unit":"unit","stock":30,
                               "price":1})");
    CartModel nails;
    nails.add(box);
    nails.setQty("box", 4);
    QSignalSpy nailSpy(&nails, &CartModel::changed);
    EXPECT_EQ(nails.setLevel("box", 50), QString("Only 30 Pcs in stock."));
    EXPECT_EQ(nails.lines()[0].qty, 4);
    EXPECT_EQ(nails.lines()[0].lineSize, 1);
}

TEST(CartModelTest, TwoLinesShareTheBatches) {
    CartModel bill;
    bill.add(tea());
    bill.setQty("tea", 6);
    // A second line of the same product from batch B, then moved to A: the lines merge.
    ASSERT_FALSE(bill.addFromBatch("tea@A", "B"));
    ASSERT_EQ(bill.lines().size(), 2);
    EXPECT_EQ(bill.lines()[1].key(), "tea@B");
    EXPECT_EQ(bill.lines()[1].price, 6);
    bill.setBatch("tea@B", "A");
    ASSERT_EQ(bill.lines().size(), 1);
    EXPECT_EQ(bill.lines()[0].qty, 7);

    // Two lines that both start at A: the second takes what the first left of A, then B.
    CartModel two;
    two.add(tea());
    two.setQty("tea", 6);
    ASSERT_FALSE(two.addLevel(tea(), 6));
    ASSERT_EQ(two.lines().size(), 2);
    EXPECT_EQ(two.lines()[1].key(), "tea@A#6");
    EXPECT_EQ(two.overflow(two.lines()[0]), 0);
    EXPECT_EQ(two.overflow(two.lines()[1]), 4);
    EXPECT_EQ(two.lineTotal(two.lines()[1]), 34);  // 2 at 5 + 4 at 6
    EXPECT_EQ(two.subtotal(), 64);

    // A price set by hand stays when the batch changes; the list price follows the batch.
    CartModel hand;
    hand.add(tea());
    hand.setPrice("tea", 5.5);
    hand.setBatch("tea", "B");
    EXPECT_EQ(hand.lines()[0].price, 5.5);
    EXPECT_EQ(hand.lines()[0].listPrice, 6);
    hand.setBatch("tea", "Z");  // not among the line's batches: nothing
    EXPECT_EQ(hand.lines()[0].batchUid, QString("B"));
    hand.updateStock({}, {{"tea", {CartBatch{"A", "", "", 8, 5}}}});
    EXPECT_EQ(hand.lines()[0].batchUid, QString("A"));
    EXPECT_EQ(hand.lines()[0].price, 5.5);
    EXPECT_EQ(hand.lines()[0].listPrice, 5);

    // A stock refresh that removes the chosen batch moves the line to the first batch left.
    CartModel refreshed;
    refreshed.add(tea());
    refreshed._setRef(QString("r1"));
    QSignalSpy spy(&refreshed, &CartModel::changed);
    refreshed.updateStock({{"tea", 40}}, {{"tea", {CartBatch{"B", "", "", 40, 6}}}});
    EXPECT_EQ(refreshed.lines()[0].batchUid, QString("B"));
    EXPECT_EQ(refreshed.lines()[0].price, 6);
    EXPECT_EQ(refreshed.lines()[0].stock, 40);
    EXPECT_EQ(refreshed.ref(), QString("r1"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(CartModelTest, ChangesDropTheSaleUid) {
    CartModel bill;
    bill.add(rice(30));
    QSignalSpy spy(&bill, &CartModel::changed);
    bill._setRef(QString("u1"));
    bill.setQuote(true);
    EXPECT_EQ(bill.ref(), QString("u1"));
    bill.setNote("x");
    EXPECT_FALSE(bill.ref());
    bill._setRef(QString("u2"));
    bill.setPayMode("full");  // unchanged: nothing at all
    EXPECT_EQ(bill.ref(), QString("u2"));
    bill.setDiscount(false, -5);
    EXPECT_EQ(bill.discount(), 0);
    EXPECT_FALSE(bill.ref());
    bill.setCustomer(QString("c1"), "Ali", "0300", 50);
    bill.setPayMode("partial");
    bill.setWalkIn("Other", "1");  // a saved customer is set: nothing
    EXPECT_EQ(bill.customerName(), "Ali");
    bill.setCustomer();
    EXPECT_EQ(bill.payMode(), "full");
    EXPECT_EQ(spy.count(), 6);

    bill.setTable("Hall", "");
    EXPECT_EQ(bill.room(), "");
    bill.setTable("Hall", "4");
    EXPECT_EQ(bill.tableText(), "Hall · Table 4");
    EXPECT_EQ(CartModel::tableTextOf("", "4"), "Table 4");
    EXPECT_EQ(bill.label(), "Bill 1");
    EXPECT_FALSE(bill.isBlank());

    const QString id = bill.id();
    bill._setRef(QString("u3"));
    bill.clear();
    EXPECT_TRUE(bill.isBlank());
    EXPECT_NE(bill.id(), id);
    EXPECT_FALSE(bill.ref());
    EXPECT_FALSE(bill.quote());
}

TEST(CartModelTest, StoredFormKeepsKeyOrderAndReadsLeniently) {
    CartModel bill(QString("b1"), 3);
    bill.add(tea());
    bill.setLineNote("tea", "less sugar");
    bill.setTable("Hall", "4");
    bill._setHeldAt(99);
    const Json j = bill.toJson();
    EXPECT_EQ(keysOf(j), QStringList({"id",
                                      "number",
                                      "lines",
                                      "customer_uid",
                                      "customer_name",
                                      "customer_phone",
                                      "customer_balance",
                                      "discount",
                                      "discount_percent",
                                      "pay",
                                      "method",
                                      "account",
                                      "paid",
                                      "note",
                                      "quote",
                                      "ref",
                                      "order_type",
                                      "room",
                                      "table",
                                      "held_at"}));
    EXPECT_EQ(keysOf(j["lines"][0]),
              QStringList({"uid", "name", "unit", "list", "price", "stock", "qty", "batch", "batches", "pack_size",
                           "pack_unit", "strip_size", "strip_unit", "line_size", "note"}));
    EXPECT_EQ(keysOf(j["lines"][0]["batches"][0]), QStringList({"uid", "batch_no", "expiry", "qty", "price"}));
    const auto back = CartModel::fromJson(j);
    EXPECT_EQ(back->toJson(), j);

    CartModel plain;
    plain.setOrderType("");
    EXPECT_EQ(keysOf(plain.toJson()).last(), "ref");

    const Json odd = Json::parse(R"({"id":"  ","number":-2,"pay":"card","order_type":"drive","room":"Hall",
        "method":"","discount":-3,"lines":[{"uid":"a","qty":2,"price":5,"line_size":12},
        {"uid":"a","qty":1},{"uid":"","qty":1},{"uid":"b","qty":0},"junk",
        {"uid":"c","qty":"1.5","list":null,"price":4,"made":"1","batch":"  "}]})");
    const auto read = CartModel::fromJson(odd);
    EXPECT_FALSE(read->id().trimmed().isEmpty());
    EXPECT_EQ(read->number(), 1);
    EXPECT_EQ(read->payMode(), "full");
    EXPECT_EQ(read->orderType(), "dine_in");
    EXPECT_EQ(read->room(), "");
    EXPECT_EQ(read->method(), "cash");
    EXPECT_EQ(read->discount(), -3);
    ASSERT_EQ(read->lines().size(), 2);
    EXPECT_EQ(read->lines()[0].lineSize, 1);  // no level of 12
    EXPECT_EQ(read->lines()[0].unit, "Unit");
    EXPECT_EQ(read->lines()[1].listPrice, 4);
    EXPECT_TRUE(read->lines()[1].made);
    EXPECT_FALSE(read->lines()[1].batchUid);

    // Anything but a map is a blank bill.
    EXPECT_TRUE(CartModel::fromJson(Json::array({1, 2}))->isBlank());
}

TEST(CartModelTest, ExtrasGroupNotesAndSerialsByProduct) {
    CartModel bill;
    Json phone = Json::parse(R"({"uid":"ph","name":"Phone","stock":10,"price":100,"track_serial":true,
                                 "pack_size":2,"sell_unit":"unit"})");
    bill.add(phone);
    bill.addLevel(phone, 2);
    EXPECT_EQ(bill.missingSerial()->key(), "ph");
    bill.setLineNote("ph", " less sugar ");
    bill.setLineSerials("ph", "IMEI-7 IMEI-9");
    bill.setLineNote("ph#2", "hot");
    bill.setLineSerials("ph#2", "IMEI-7");
    bill.add(rice(30));
    EXPECT_FALSE(bill.missingSerial());
    const Json extras = bill.extras();
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0],
              Json::parse(R"({"medicine_uid":"ph","note":"less sugar; hot","serials":["IMEI-7","IMEI-9"]})"));
    EXPECT_EQ(CartLine::serialsIn(" a, b;;c  a\n"), QStringList({"a", "b", "c"}));
}

TEST(CartModelTest, DiscountsAndTaxThroughTheStoreTotals) {
    CartModel bill;
    bill.add(rice(30));  // 12 at 10
    bill.setDiscount(true, 150);
    EXPECT_EQ(bill.discountAmount(), 120);
    EXPECT_EQ(bill.total(10), 0);
    bill.setDiscount(false, 20);
    EXPECT_EQ(bill.tax(10), 10);
    EXPECT_EQ(bill.total(10), 110);
}

}  // namespace kasro::test
