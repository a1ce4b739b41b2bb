// One product's purchase line and the form's rules without widgets: levels and rates, totals,
// batches, the received lines, the amount paid now, the product order and the search.
#include "screens/purchases/purchase_entry.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/records.h"

namespace kasro::test {
namespace {

// Tablets in strips of 10 and boxes of 100, bought by the box.
Json tablets(Json extra = Json::object()) {
    Json p{{"uid", "m1"},        {"name", "Panadol"},      {"unit", "Tablet"},      {"pack_size", 100},
           {"pack_unit", "Box"}, {"strip_size", 10},       {"strip_unit", "Strip"}, {"buy_unit", "pack"},
           {"sku", "111"},       {"strip_barcode", "222"}, {"pack_barcode", "333"}};
    // Each key of extra replaces or adds to the base record, so a test can change the uid, name or
    // rates and keep the three levels (1, 10, 100) and the codes 111, 222 and 333.
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

// A product with one unit only: it has no strip or pack level unless extra gives one.
Json single(Json extra = Json::object()) {
    Json p{{"uid", "s1"}, {"name", "Sugar"}, {"unit", "Kg"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

// The clock is pinned to 10 March 2026 at 11:00 so that expiry checks compare against a known
// today, and it is released afterwards so that later tests read the real clock.
class PurchaseEntryDated : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 0))); }
    void TearDown() override { Clock::reset(); }
};

TEST(PurchaseEntry, RatesArePrefilledAtTheBuyingLevelAndFollowALevelSwitch) {
    // Cost and price on the product are per tablet while the line opens at the box (size 100), so
    // 0.5 shows as "50" and 0.8 as "80".
    PurchaseEntry box(tablets(Json{{"cost", 0.5}, {"price", 0.8}}));
    EXPECT_EQ(box.levelSize, 100);
    EXPECT_EQ(box.costField, "50");
    EXPECT_EQ(box.priceField, "80");
    // Dropping to the tablet level converts the prefilled cost back to the per-tablet 0.5.
    box.setLevel(1);
    EXPECT_EQ(box.costField, "0.5");
    EXPECT_EQ(box.level().name(), "Tablet");

    // A size below 2 keeps 4 decimals; a larger one is a quantity of at most 2.
    struct Case {
        qint64 size;
        double rate;
        const char* text;
    };
    // Worked cases: at size 1, 0.123456 rounds to 4 places as "0.1235"; at size 10 it becomes
    // 1.23456 and shows as "1.23"; trailing zeros go, so 2.5 stays "2.5" and 0.5 per tablet makes
    // "50" per box.
    const Case cases[] = {{1, 0.123456, "0.1235"}, {10, 0.123456, "1.23"}, {1, 2.5, "2.5"}, {100, 0.5, "50"}};
    for (const Case& c : cases) EXPECT_EQ(box._rateIn(c.size, c.rate), c.text) << c.size << " " << c.rate;

    // Nothing on the product: the fields stay empty.
    const PurchaseEntry bare(tablets());
    EXPECT_EQ(bare.costField, "");
    EXPECT_EQ(bare.priceField, "");
}

TEST(PurchaseEntry, ALevelSwitchConvertsTheQuantityAndLeavesBlankFieldsBlank) {
    struct Case {
        qint64 from;
        const char* qty;
        qint64 to;
        const char* after;
    };
    // Quantities follow the level: 25 tablets become 2 strips and 5 tablets become 1; going down
    // multiplies, so 2 strips are 20 tablets and 2 boxes are 20 strips; a blank quantity stays
    // blank.
    const Case cases[] = {
        {1, "25", 10, "2"}, {1, "5", 10, "1"}, {10, "2", 1, "20"}, {100, "2", 10, "20"}, {1, "", 10, ""}};
    for (const Case& c : cases) {
        PurchaseEntry line(tablets());
        line.levelSize = c.from;
        line.qtyField = c.qty;
        line.setLevel(c.to);
        EXPECT_EQ(line.qtyField, c.after) << c.qty << " from " << c.from << " to " << c.to;
        EXPECT_EQ(line.levelSize, c.to);
    }
    PurchaseEntry line(tablets());
    // A blank cost is not turned into 0 by the switch, while a price typed as 0 is kept as "0" at
    // the new level.
    line.priceField = "0";
    line.setLevel(10);
    EXPECT_EQ(line.costField, "");
    EXPECT_EQ(line.priceField, "0");
    // A size the product does not have changes nothing.
    line.qtyField = "3";
    // 7 is none of the product's sizes (1, 10, 100), so the call is ignored.
    line.setLevel(7);
    EXPECT_EQ(line.levelSize, 10);
    EXPECT_EQ(line.qtyField, "3");
}

TEST(PurchaseEntry, TotalsAndWhichLinesAreReceived) {
    // A box of 12 bought by the box at 100 a box: the total is quantity × cost at that level, so 3
    // gives 300 and 2.5 gives 250.
    PurchaseEntry dozen(single(Json{{"pack_size", 12}, {"pack_unit", "Box"}, {"buy_unit", "pack"}}));
    dozen.costField = "100";
    for (const auto& [qty, total] : {std::pair{"3", 300.0}, std::pair{"2.5", 250.0}}) {
        dozen.qtyField = qty;
        EXPECT_DOUBLE_EQ(dozen.total(), total) << qty;
    }
    // A blank, zero, lone dot or non-numeric quantity does not count the line as received.
    for (const char* qty : {"", "0", ".", "abc"}) {
        dozen.qtyField = qty;
        EXPECT_FALSE(dozen.on()) << qty;
    }

    PurchaseCatalogue products;
    products.set(Json::array({single(Json{{"uid", "a"}, {"name", "A"}}), single(Json{{"uid", "b"}, {"name", "B"}}),
                              single(Json{{"uid", "c"}, {"name", "C"}})}));
    PurchaseEntries entries;
    // Entries are inserted as c, a, b, gone, so the result's order can be checked against the
    // catalogue's a, b, c.
    for (const char* uid : {"c", "a", "b", "gone"}) entries.insert(uid, std::make_shared<PurchaseEntry>(single()));
    entries["c"]->qtyField = "1";
    entries["c"]->costField = "0.125";
    entries["a"]->qtyField = "2";
    entries["a"]->costField = "1.25";
    entries["b"]->qtyField = "0";
    entries["gone"]->qtyField = "5";  // its product is not in the list: never received
    // The result pairs each catalogue index with its entry in catalogue order: a at 0 and c at 2;
    // b, whose quantity is 0, is left out.
    const auto used = purchaseUsed(products, entries);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0].first, 0);
    EXPECT_EQ(used[1].first, 2);
    // 2.50 + 0.13 (each line to the cent).
    EXPECT_DOUBLE_EQ(purchaseTotal(used), 2.63);

    // In the body the invoice number and note are trimmed, the lines follow catalogue order with
    // base-unit pack size 1 and price 0, a new batch has a null batch_uid, and with nothing paid
    // the given account code 1001 goes out empty.
    const Json body = purchaseBody(PurchaseHead{.supplierUid = "s",
                                                .invoiceNo = " INV-1 ",
                                                .date = QDate(2026, 3, 9),
                                                .paid = 0,
                                                .method = "cash",
                                                .accountCode = "1001",
                                                .note = " n ",
                                                .updatePrices = false},
                                   products, used);
    EXPECT_EQ(body.dump(), Json::parse(R"({"supplier_uid":"s","invoice_no":"INV-1","date":"2026-03-09","lines":[
        {"medicine_uid":"a","pack_size":1,"qty":2.0,"cost":1.25,"price":0.0,"batch_no":"","expiry":"","batch_uid":null},
        {"medicine_uid":"c","pack_size":1,"qty":1.0,"cost":0.125,"price":0.0,"batch_no":"","expiry":"","batch_uid":null}],
        "paid":0.0,"method":"cash","account_code":"","note":"n","update_prices":false})")
                               .dump());
}

TEST(PurchaseEntry, ThePaidAmountOfEachMode) {
    struct Case {
        const char* mode;
        const char* typed;
        double paid;
    };
    // full pays the whole 120 whatever is typed; credit pays 0 even with 50 typed; partial pays
    // what is typed, 0 when blank, and is capped at the total, so 500 pays 120.
    const Case cases[] = {
        {"full", "", 120}, {"credit", "50", 0}, {"partial", "", 0}, {"partial", "40", 40}, {"partial", "500", 120}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(purchasePaidNow(c.mode, 120, c.typed), c.paid) << c.mode << c.typed;
}

TEST_F(PurchaseEntryDated, BatchesOfferedLabelledAndChosen) {
    // The first batch is marked expired; b2 has no batch number, 250 tablets left and per-tablet
    // price 0.9 and cost 0.6; b3 has only a number and 7 left.
    const Json batches = Json::array(
        {Json{{"uid", "old"}, {"batch_no", "001"}, {"expiry", "2026-01-01"}, {"expired", true}},
         Json{{"uid", "b2"}, {"batch_no", ""}, {"expiry", "2027-05-01"}, {"qty", 250}, {"price", 0.9}, {"cost", 0.6}},
         Json{{"uid", "b3"}, {"batch_no", "004"}, {"qty", 7}}});
    PurchaseEntry line(tablets(Json{{"cost", 0.5}, {"batches", batches}}));
    // The expired batch is not offered, leaving b2 and b3.
    ASSERT_EQ(line.batchList.size(), 2u);
    EXPECT_EQ(asStr(line.batchList[0]["uid"]), "b2");
    // Worked label at the box level: 250 tablets are 2 boxes (200) and 5 strips (50), 0.9 per
    // tablet is Rs 90 per box, and an empty batch number reads "no batch no".
    EXPECT_EQ(purchaseBatchLabel(line.batchList[0], line, "Rs"),
              "Previous: no batch no · exp 01 May 2027 · 2 Box + 5 Strip left · Rs 90 per Box");
    // For a line of a single-unit product, b3 with no expiry or price shows only its number and
    // its 7 left.
    EXPECT_EQ(purchaseBatchLabel(line.batchList[1], PurchaseEntry(single()), "Rs"), "Previous: 004 · 7 left");

    line.qtyField = "2";
    // Picking a previous batch takes its expiry and converts its per-tablet cost and price to the
    // box level: 0.6 to "60" and 0.9 to "90".
    line.pickBatch("b2");
    EXPECT_EQ(line.batchMode, "prev");
    EXPECT_EQ(line.expiryDate, QDate(2027, 5, 1));
    EXPECT_EQ(line.costField, "60");
    EXPECT_EQ(line.priceField, "90");
    // The map is in base units: 2 boxes go out as 200 tablets and the cost as 0.6 per tablet,
    // along with the chosen batch's uid and expiry.
    Json map = line.lineMap(tablets());
    EXPECT_EQ(map["batch_uid"], "b2");
    EXPECT_EQ(map["expiry"], "2027-05-01");
    EXPECT_EQ(map["qty"], 200.0);
    EXPECT_DOUBLE_EQ(map["cost"].get<double>(), 0.6);

    // Back to a new batch: the expiry goes, the rates and the quantity stay.
    line.pickBatch("new");
    EXPECT_EQ(line.batchMode, "new");
    EXPECT_FALSE(line.expiryDate.has_value());
    EXPECT_EQ(line.costField, "60");
    EXPECT_EQ(line.qtyField, "2");
    EXPECT_TRUE(line.lineMap(tablets())["batch_uid"].is_null());
    // In custom mode the typed batch number is trimmed in the map.
    line.pickBatch("custom");
    line.batchNoField = " B-7 ";
    EXPECT_EQ(line.lineMap(tablets())["batch_no"], "B-7");
    // An expired or unknown uid changes nothing.
    line.pickBatch("old");
    EXPECT_EQ(line.batchMode, "custom");

    // Something to clear: on, another batch mode, or an expiry.
    PurchaseEntry fresh(tablets());
    EXPECT_FALSE(fresh.hasSomethingToClear());
    // Any expiry counts as something to clear; a date before the pinned 10 March is expired, and
    // that day itself is not.
    fresh.expiryDate = QDate(2026, 3, 9);
    EXPECT_TRUE(fresh.hasSomethingToClear());
    EXPECT_TRUE(fresh.expired());
    fresh.expiryDate = QDate(2026, 3, 10);
    EXPECT_FALSE(fresh.expired());
}

TEST_F(PurchaseEntryDated, TheFirstReasonNotToSave) {
    PurchaseCatalogue products;
    products.set(
        Json::array({single(Json{{"uid", "a"}, {"name", "Atta"}}), single(Json{{"uid", "b"}, {"name", "Besan"}})}));
    PurchaseEntries entries;
    // With no entries, the first problem asks for a quantity.
    EXPECT_EQ(purchaseProblem(products, purchaseUsed(products, entries)),
              "Type the quantity on the products you received.");
    for (const char* uid : {"a", "b"}) {
        entries.insert(uid, std::make_shared<PurchaseEntry>(single()));
        entries[uid]->qtyField = "1";
    }
    // Besan expired yesterday while Atta's expiry is today, so the message names Besan even though
    // Atta comes first.
    entries["b"]->expiryDate = QDate(2026, 3, 9);
    entries["a"]->expiryDate = QDate(2026, 3, 10);
    EXPECT_EQ(purchaseProblem(products, purchaseUsed(products, entries)),
              "Besan has already expired. Expired stock cannot be received.");
    entries["b"]->expiryDate = QDate(2026, 3, 10);
    // With both expiries on today nothing stops the save.
    EXPECT_EQ(purchaseProblem(products, purchaseUsed(products, entries)), std::nullopt);
}

TEST(PurchaseCatalogue, OrderSearchAndBarcodes) {
    Json list = Json::array({single(Json{{"uid", "1"}, {"name", "zinc"}, {"stock", 5}}),
                             single(Json{{"uid", "2"}, {"name", "Apple"}, {"stock", 5}, {"is_low", true}}),
                             single(Json{{"uid", "3"}, {"name", "banana"}, {"stock", 0}}),
                             single(Json{{"uid", "4"}, {"name", "Aspirin"}, {"catalog", true}}),
                             single(Json{{"uid", "5"}, {"name", "apricot"}, {"stock", 9}}),
                             tablets(Json{{"uid", "6"}, {"name", "Panadol"}, {"generic", "Paracetamol"}, {"stock", 0}}),
                             single(Json{{"uid", "7"}, {"name", "Biryani"}, {"item_kind", "made"}})});
    // Made to order holds no stock: it is left out.
    list = purchaseSorted(list);
    // The sorted list agrees with the comparator on its first two records.
    EXPECT_TRUE(purchaseByRank(list[0], list[1]));
    QStringList order;
    for (const Json& p : list) order << asStr(p["uid"]);
    // In this data the two with stock 0 come first (banana, Panadol), then the low one (Apple),
    // then apricot and zinc by name, and the catalog entry last; Biryani, made to order, is gone.
    EXPECT_EQ(order, (QStringList{"3", "6", "2", "5", "1", "4"}));

    PurchaseCatalogue products;
    products.set(list);
    auto names = [&](const QString& q) {
        QStringList out;
        for (int i : products.search(q)) out << asStr(products.at(i)["name"]);
        return out;
    };
    // Search is a case-insensitive substring match on the name, answered in list order, so "AP"
    // finds Apple and apricot but not Aspirin.
    EXPECT_EQ(names("AP"), (QStringList{"Apple", "apricot"}));
    // The generic name is searched as well: "cetam" finds Panadol through Paracetamol.
    EXPECT_EQ(names("cetam"), (QStringList{"Panadol"}));
    // A code is trimmed and must match whole: " 222 " finds the strip code, and "22" finds
    // nothing.
    EXPECT_EQ(names(" 222 "), (QStringList{"Panadol"}));
    EXPECT_EQ(names("22"), QStringList());
    EXPECT_EQ(products.search("").size(), 6);

    // find resolves a barcode to its product and level: 222 is the strip level and 333 the box of
    // 100; a partial code finds nothing.
    const auto strip = products.find("222");
    ASSERT_TRUE(strip.has_value());
    EXPECT_EQ(strip->level.kind(), "strip");
    EXPECT_EQ(products.find("333")->level.size(), 100);
    EXPECT_FALSE(products.find("33").has_value());

    products.prepend(single(Json{{"uid", "new"}, {"name", "Fresh"}}));
    // A uid already in the list is not added again: the size stays 7 and uid 3 keeps its place at
    // 1, behind the newly prepended product.
    products.prepend(single(Json{{"uid", "3"}, {"name", "banana again"}}));
    EXPECT_EQ(products.size(), 7);
    EXPECT_EQ(asStr(products.at(0)["uid"]), "new");
    EXPECT_EQ(products.indexOf("3"), 1);
}

// The list ordered before its search index is built answers every search and barcode as the indexed
// one does; an index built for an earlier revision of the list is not taken.
TEST(PurchaseCatalogue, OrderedListAnswersAsTheIndexedOneUntilItsIndexIsTaken) {
    Json list = Json::array();
    for (int i = 0; i < 40; ++i) {
        const QString n = QString::number(i);
        // Made items (i 0, 13, 26, 39) drop out; strip codes are shared by pairs through i / 2,
        // and the two 12-digit codes recur every 9th and 6th record.
        Json extra{{"uid", toStd("u" + n)},
                   {"name", toStd((i % 3 ? "Tab " : "syrup ") + n)},
                   {"generic", i % 4 ? Json(toStd("Para" + n)) : Json()},
                   {"stock", i % 5},
                   {"is_low", i % 7 == 0},
                   {"catalog", i % 11 == 0},
                   {"item_kind", i % 13 == 0 ? "made" : ""},
                   // Codes shared by neighbours, a 12-digit code and one with a leading zero.
                   {"sku", toStd(i % 9 == 0 ? QString("012345678905") : "9" + n)},
                   {"strip_barcode", toStd("77" + QString::number(i / 2))},
                   {"pack_barcode", toStd(i % 6 == 0 ? QString("123456789012") : "PB" + n)}};
        list.push_back(i % 2 ? tablets(extra) : single(extra));
    }
    PurchaseCatalogue indexed;
    // take builds the search index, while takeOrdered only orders the list, as the indexed() check
    // shows.
    indexed.take(list);
    PurchaseCatalogue ordered;
    ordered.takeOrdered(list);
    ASSERT_FALSE(ordered.indexed());
    ASSERT_EQ(ordered.size(), indexed.size());
    // The queries cover blank, case, generic, partial and whole codes, padding spaces, shared
    // codes and a code with and without its leading zero.
    const QStringList queries = {
        "",     "tab", "SYRUP 1", "para1",        "9",           "91",           "7710",         "771", "pb12",
        "PB12", "zz",  " 7 ",     "012345678905", "12345678905", "123456789012", "0123456789012"};
    // Both catalogues must agree on every search, on every barcode's product and level, and on
    // every record by position.
    const auto same = [&](const PurchaseCatalogue& c) {
        for (const QString& q : queries) {
            SCOPED_TRACE(q.toStdString());
            EXPECT_EQ(c.search(q), indexed.search(q));
            const auto mine = c.find(q), theirs = indexed.find(q);
            ASSERT_EQ(mine.has_value(), theirs.has_value());
            if (mine) {
                EXPECT_EQ(asStr(mine->product["uid"]), asStr(theirs->product["uid"]));
                EXPECT_EQ(mine->level, theirs->level);
            }
        }
        for (int i = 0; i < indexed.size(); ++i) EXPECT_EQ(c.at(i), indexed.at(i));
    };
    same(ordered);
    EXPECT_EQ(ordered.indexOf("u3"), indexed.indexOf("u3"));

    // A build tagged with an earlier revision is refused and leaves the list unindexed; one with
    // the current revision is taken, and the answers stay the same afterwards.
    const auto build = ordered.indexBuilder();
    EXPECT_FALSE(ordered.adoptIndex(build(), ordered.revision() - 1));
    EXPECT_FALSE(ordered.indexed());
    EXPECT_TRUE(ordered.adoptIndex(build(), ordered.revision()));
    EXPECT_TRUE(ordered.indexed());
    same(ordered);
}

// Names are ordered as their lower-cased texts compare, whatever their script or case, and a name
// that is not text orders as its text does; ties keep the order they came in.
TEST(PurchaseCatalogue, NamesOrderAsTheirLowerCasedTexts) {
    // The names mix case, accented Latin, Arabic, an emoji, a ligature, an empty name, digits,
    // punctuation, a number and null.
    const std::vector<Json> names = {"b",
                                     "B",
                                     "apple",
                                     "Apple",
                                     "\u00c9mile",
                                     "\u00e9mile",
                                     "emile",
                                     "Zeta",
                                     "zeta",
                                     "\u00c4rzte",
                                     "\u00e4",
                                     "a",
                                     "",
                                     "10",
                                     "9",
                                     "[x]",
                                     "_x",
                                     "\u0628\u0627\u062f\u0627\u0645",
                                     "Ab\U0001F600",
                                     "ab\uFB01",
                                     "AB",
                                     12,
                                     nullptr};
    Json list = Json::array();
    for (size_t i = 0; i < names.size(); ++i)
        list.push_back(single(Json{{"uid", toStd("u" + QString::number(i))}, {"name", names[i]}, {"stock", 1}}));
    std::vector<std::pair<QString, QString>> expected;
    // The expected order is a stable sort of the lower-cased texts; QString's operator< compares
    // UTF-16 code units, so "10" comes before "9" and ties like "b" and "B" keep their input
    // order.
    for (const Json& p : list) expected.emplace_back(asStr(p["name"]).toLower(), asStr(p["uid"]));
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList want, got;
    for (const auto& [name, uid] : expected) want << uid;
    for (const Json& p : purchaseSorted(list)) got << asStr(p["uid"]);
    EXPECT_EQ(got, want);
}

// A product put first while the index of the loaded list is built elsewhere leaves that build its
// records as they were; its index, of an earlier revision, is not taken.
TEST(PurchaseCatalogue, AChangeWhileTheIndexIsBuiltGoesToACopy) {
    Json list = Json::array();
    for (int i = 0; i < 5; ++i)
        list.push_back(single(Json{
            {"uid", toStd("u" + QString::number(i))}, {"name", toStd("Item " + QString::number(i))}, {"stock", i}}));
    PurchaseCatalogue products;
    products.takeOrdered(list);
    EXPECT_EQ(products.indexOf("u3"), 3);
    // The builder and the revision are taken before the change, as a build run elsewhere would
    // hold them.
    const auto build = products.indexBuilder();
    const int revision = products.revision();
    products.prepend(single(Json{{"uid", "new"}, {"name", "Fresh"}}));
    // The records the build was given are no longer the list's: it stops, and its index is not taken.
    const PurchaseIndex built = build();
    EXPECT_TRUE(built.words.isEmpty());
    EXPECT_FALSE(products.adoptIndex(built, revision));
    // After the prepend the list still answers as indexed and finds the new product at 0, and u3
    // has moved from 3 to 4.
    EXPECT_TRUE(products.indexed());
    EXPECT_EQ(products.size(), 6);
    EXPECT_EQ(products.indexOf("u3"), 4);
    EXPECT_EQ(products.search("fresh"), QList<int>{0});
}

// An index build whose list has gone (the page closed) stops instead of reading every record; one
// whose list is still held reads them all.
TEST(PurchaseCatalogue, AnIndexBuildStopsOnceItsListHasGone) {
    Json list = Json::array();
    for (int i = 0; i < 3000; ++i)
        list.push_back(single(Json{{"uid", toStd("u" + QString::number(i))}, {"name", "Item"}, {"stock", 1}}));
    std::function<PurchaseIndex()> build;
    {
        PurchaseCatalogue products;
        products.takeOrdered(list);
        // While the catalogue lives, a build reads every record: 3000 words for 3000 records.
        EXPECT_EQ(products.indexBuilder()().words.size(), 3000);
        build = products.indexBuilder();
    }
    // The catalogue was destroyed at the end of the block, and the builder held past it now
    // returns no words.
    EXPECT_TRUE(build().words.isEmpty());
}

// Records of one answer are read where their keys sat in the record before; records built with their
// keys in other places, or with keys missing, in runs or interleaved, order and search as reading
// each key by name does. Names long alike, in any script or case, order as their lower-cased texts.
TEST(PurchaseCatalogue, RecordsOfMixedMakesOrderAndSearchAsTheirKeysByName) {
    const QStringList names = {"Panadol Extra 500mg Tablets",
                               "panadol extra 500mg syrup",
                               "PANADOL EXTRA 500MG TABLETS",
                               "Panadol Extra 500mg",
                               "Panadol",
                               "\u00c9mile de Paris 100 ml spray",
                               "\u00e9mile de paris 100 ml sprax",
                               "Emile de Paris 100 ml spray",
                               "",
                               "zz"};
    // Same keys, other places; and records without some of them.
    const auto make = [](int kind, int i, const QString& name) {
        const std::string uid = toStd("u" + QString::number(i));
        // Kind 0 writes the keys in one order, kind 1 in the reverse order with an extra price,
        // and kind 2 only uid, name, stock and sku.
        const Json stock = i % 4, low = i % 3 == 0, catalog = i % 17 == 0;
        const std::string generic = toStd("Generic " + QString::number(i % 5));
        const std::string code = toStd("C" + QString::number(i));
        if (kind == 0)
            return Json{{"uid", uid},          {"name", toStd(name)}, {"generic", generic}, {"sku", code},
                        {"strip_barcode", ""}, {"pack_barcode", ""},  {"item_kind", ""},    {"stock", stock},
                        {"is_low", low},       {"catalog", catalog}};
        if (kind == 1)
            return Json{{"catalog", catalog}, {"price", 5},          {"is_low", low},       {"stock", stock},
                        {"item_kind", ""},    {"pack_barcode", ""},  {"strip_barcode", ""}, {"sku", code},
                        {"generic", generic}, {"name", toStd(name)}, {"uid", uid}};
        return Json{{"uid", uid}, {"name", toStd(name)}, {"stock", stock}, {"sku", code}};
    };
    // A short list, and one long enough to be read in parts.
    for (const int copies : {1, 60}) {
        SCOPED_TRACE(copies);
        Json list = Json::array();
        int i = 0;
        for (int copy = 0; copy < copies; ++copy)
            for (const int kind : {0, 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 2, 1, 0, 0})
                for (const QString& name : names) list.push_back(make(kind, i++, name));
        list.push_back(make(0, i++, "Biryani"));
        list.back()["item_kind"] = "made";

        // The reference order drops the made item and stable-sorts with the same comparator, so
        // ties must keep list order.
        Json expected = Json::array();
        for (const Json& p : list)
            if (asStr(p.value("item_kind", Json())) != "made") expected.push_back(p);
        std::stable_sort(expected.begin(), expected.end(), purchaseByRank);
        PurchaseCatalogue products;
        products.takeOrdered(list);
        ASSERT_EQ(products.size(), int(expected.size()));
        for (int at = 0; at < products.size(); ++at) EXPECT_EQ(products.at(at)["uid"], expected[size_t(at)]["uid"]);

        // A build taken at the current revision must be accepted before the searches are compared.
        ASSERT_TRUE(products.adoptIndex(products.indexBuilder()(), products.revision()));
        for (const QString& q : {"500mg tab", "generic 3", "c42", "\u00e9mile", "zz"}) {
            SCOPED_TRACE(q.toStdString());
            QList<int> want;
            for (int at = 0; at < products.size(); ++at) {
                const Json& p = products.at(at);
                // The reference match is a lower-cased substring of the name or generic, or the
                // whole lower-cased sku, so "c42" does not find C420.
                if (asStr(p["name"]).toLower().contains(q) || asStr(p.value("generic", Json())).toLower().contains(q) ||
                    asStr(p["sku"]).toLower() == q)
                    want << at;
            }
            EXPECT_EQ(products.search(q), want);
        }
    }
}

}  // namespace
}  // namespace kasro::test
