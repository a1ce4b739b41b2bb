/*
 * Exercises the catalogue side of Repo against a database set up by CatalogueTest: batch expiry
 * and first-expiry-first selling, the paged list that joins the shop's own products with shared
 * catalogue ones, search, filters, product and category reads, sales figures and the till list.
 * Each test writes rows through fixture helpers such as product, receive, sharedProduct and sql,
 * then reads them back through Repo with detail, page, job or runTask and checks the JSON answers.
 * The expiry and sales windows are measured from the fixture's today, which these tests treat as
 * 2024-06-01 until setToday moves it. The CatalogueRules tests call pure Repo helpers and need no
 * database.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "catalogue_fixture.h"

using namespace kasro;
using kasro::test::apiErrorOf;
using kasro::test::CatalogueTest;
using kasro::test::runTask;

namespace {

// Collects the uid of each batch in the order given, so a whole sell order can be compared as one
// list.
QStringList batchUids(const Json& batches) {
    QStringList out;
    for (const Json& b : batches) out << textOf(b["uid"]);
    return out;
}

// Builds a list query with only the search text and paging set; every other field keeps its
// default, and an unset limit or offset is left for Repo to decide.
Repo::MedicineQuery query(const QString& q = {}, std::optional<qint64> limit = std::nullopt,
                          std::optional<qint64> offset = std::nullopt) {
    Repo::MedicineQuery m;
    m.q = q;
    m.limit = limit;
    m.offset = offset;
    return m;
}

}  // namespace

// ---------------------------------------------------------------- expiry and first-expiry-first order

TEST_F(CatalogueTest, BatchExpiringTodayIsSellableUntilTheNextDay) {
    // The product's own price is 10, as price_min below shows once a batch is received without a
    // price.
    const QString med = product("Paracetamol", Json::object({{"reorder_level", 1}}));
    // receive takes a quantity, an expiry, then an optional cost and price. The four batches are:
    // today's (5 units, cost 2, price 12), an undated one, and two with the same later expiry.
    // Stock counts all 5 + 3 + 2 + 4 = 14, since a batch expiring today can still be sold.
    const QString today = receive(med, 5, "2024-06-01", 2, 12);
    const QString undated = receive(med, 3, "");
    const QString later1 = receive(med, 2, "2024-07-01", 2, 15);
    const QString later2 = receive(med, 4, "2024-07-01");

    Json rec = detail(med);
    EXPECT_DOUBLE_EQ(asDouble(rec["stock"]), 14);
    EXPECT_DOUBLE_EQ(asDouble(rec["expired"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(rec["next_price"]), 12);  // the batch sold first
    EXPECT_DOUBLE_EQ(asDouble(rec["price_min"]), 10);   // a batch without a price sells at the product's
    EXPECT_DOUBLE_EQ(asDouble(rec["price_max"]), 15);
    // The sell order is first-expiry-first. The two 2024-07-01 batches stay in the order they were
    // received, and the undated batch comes last.
    Json sell = job([&](Db& c) { return Repo::_sellBatches(c, med); });
    EXPECT_EQ(batchUids(sell[toStd(med)]), (QStringList{today, later1, later2, undated}));
    // The detail lists the same order, with the status of each batch.
    const Json b0 = rec["batches"][0];
    EXPECT_EQ(textOf(b0["uid"]), today);
    EXPECT_FALSE(asBool(b0["expired"]));
    // On its expiry day a batch has 0 days left, is not yet expired, and already counts as
    // expiring.
    EXPECT_EQ(asInt(b0["days_left"]), 0);
    EXPECT_TRUE(asBool(b0["expiring"]));
    // The undated batch, last in the list, has no days_left and never reads as expiring.
    EXPECT_TRUE(rec["batches"][3]["days_left"].is_null());
    EXPECT_FALSE(asBool(rec["batches"][3]["expiring"]));

    // One day later the first batch is expired. Its 5 units move from stock (14 − 5 = 9) to
    // expired, and the next price comes from later1 at 15.
    setToday(QDate(2024, 6, 2));
    rec = detail(med);
    EXPECT_DOUBLE_EQ(asDouble(rec["stock"]), 9);
    EXPECT_DOUBLE_EQ(asDouble(rec["expired"]), 5);
    // Value counts only unexpired stock at cost: later1's 2 units at 2, plus the 4 and 3 units
    // received without a cost at 5 each, giving 4 + 20 + 15 = 39.
    EXPECT_DOUBLE_EQ(asDouble(rec["value"]), 2 * 2 + 4 * 5 + 3 * 5);
    EXPECT_DOUBLE_EQ(asDouble(rec["next_price"]), 15);
    EXPECT_TRUE(asBool(rec["batches"][0]["expired"]));
    // Past the expiry date, days_left goes negative.
    EXPECT_EQ(asInt(rec["batches"][0]["days_left"]), -1);
    // Called without a product uid, _sellBatches still answers a map keyed by product uid, and the
    // expired batch has dropped out of it.
    sell = job([&](Db& c) { return Repo::_sellBatches(c); });
    EXPECT_EQ(batchUids(sell[toStd(med)]), (QStringList{later1, later2, undated}));
}

TEST_F(CatalogueTest, OnlyExpiredStockLeavesTheProductLowAtItsOwnPrice) {
    // reorder_level 0 with a product price of 40. The only batch received is already expired and
    // carries its own price of 55.
    const QString med = product("Syrup", Json::object({{"reorder_level", 0}, {"price", 40}}));
    receive(med, 6, "2024-05-31", 3, 55);
    const Json rec = detail(med);
    // With nothing sellable, stock is 0, and 0 ≤ reorder_level 0 marks the product low.
    EXPECT_DOUBLE_EQ(asDouble(rec["stock"]), 0);
    EXPECT_DOUBLE_EQ(asDouble(rec["expired"]), 6);
    EXPECT_TRUE(asBool(rec["is_low"]));
    // No sellable batch sets a price, so all three price figures fall back to the product's 40,
    // not the expired batch's 55.
    for (const char* k : {"price_min", "price_max", "next_price"}) EXPECT_DOUBLE_EQ(asDouble(rec[k]), 40) << k;
    // Negative and empty batches never sell; an emptied batch leaves the detail list.
    const QString b = receive(med, 2, "2024-08-01");
    // Adjusting the new batch to 0 empties it. Only the expired 6-unit batch stays in the detail
    // list.
    runTask(Repo::job(&Repo::adjustBatch, b, 0, {}));
    EXPECT_EQ(detail(med)["batches"].size(), 1u);
}

// ---------------------------------------------------------------- the product list

TEST_F(CatalogueTest, OwnProductsThenSharedOnesArePagedAsOneList) {
    // Seven own products match 'vita'; 'Other thing' does not.
    for (int i = 1; i <= 7; ++i) product(QStringLiteral("Vita own %1").arg(i));
    product("Other thing");
    for (int i = 1; i <= 4; ++i) sharedProduct(QStringLiteral("s%1").arg(i), QStringLiteral("Vita shared %1").arg(i));
    sharedProduct("s5", "Vita hidden");
    // s6 is inactive and s5 is hidden below, so only s1–s4 are listed. The total is 7 own + 4
    // shared = 11.
    sharedProduct("s6", "Vita inactive", {}, {}, 7, 0);
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 's5')");

    // A page of 10 takes all 7 own rows first, then the first 3 shared rows, which are flagged as
    // catalog.
    Json first = page(query("vita", 10, 0));
    EXPECT_EQ(asInt(first["total"]), 11);
    EXPECT_EQ(asInt(first["own"]), 7);
    ASSERT_EQ(first["rows"].size(), 10u);
    EXPECT_EQ(textOf(first["rows"][6]["name"]), "Vita own 7");
    EXPECT_FALSE(asBool(first["rows"][6]["catalog"]));
    EXPECT_EQ(names(Json(std::vector<Json>(first["rows"].begin() + 7, first["rows"].end()))),
              (QStringList{"Vita shared 1", "Vita shared 2", "Vita shared 3"}));
    EXPECT_TRUE(asBool(first["rows"][7]["catalog"]));

    // Offset 10 skips the 7 own and 3 shared rows already shown, leaving only Vita shared 4.
    Json second = page(query("vita", 10, 10));
    EXPECT_EQ(names(second["rows"]), QStringList{"Vita shared 4"});
    EXPECT_EQ(asInt(second["total"]), 11);

    // Without counting, an empty own page still finds where the shared list continues.
    Repo::MedicineQuery plain = query("vita", 10, 10);
    plain.count = false;
    Json uncounted = page(plain);
    EXPECT_EQ(names(uncounted["rows"]), QStringList{"Vita shared 4"});
    EXPECT_EQ(asInt(uncounted["own"]), 7);
    // Without counting, the test expects a total of 8 rather than the counted 11. That is the 7
    // own plus the 1 shared row on this page.
    EXPECT_EQ(asInt(uncounted["total"]), 8);

    Repo::MedicineQuery ownOnly = query("vita");
    // With catalog off, shared products leave both the rows and the total.
    ownOnly.catalog = false;
    EXPECT_EQ(asInt(page(ownOnly)["total"]), 7);
    Repo::MedicineQuery filtered = query("vita");
    filtered.filter = "all";  // any filter leaves the shared list out
    EXPECT_EQ(asInt(page(filtered)["total"]), 7);

    // An owned shared product is listed once, as the shop's own.
    runTask(Repo::job(&Repo::adoptMedicine, "s1"));
    Json after = page(query("vita shared"));
    EXPECT_EQ(asInt(after["own"]), 1);
    EXPECT_EQ(asInt(after["total"]), 4);
}

// The plain list's totals are kept by triggers: after any mix of writes to own products, shared ones
// and hidden marks (replacing, ignored and uid-changing ones too) they are what counting gives.
TEST_F(CatalogueTest, KeptListTotalsMatchACountAfterEveryKindOfWrite) {
    // Six uids are used by both product tables and the hidden marks. Writes therefore often
    // collide: replacements, ignored inserts and uid changes onto taken uids all occur.
    const QStringList uids{"u0", "u1", "u2", "u3", "u4", "u5"};
    // A null category covers rows without one; the counting query below groups those under ''.
    const Json categories = Json::array({nullptr, "c1", "c2"});
    // A shared product is listed only when it is active, no own product has its uid, and it is not
    // hidden as a medicine.
    const QString sharedCond = QStringLiteral(
        "m.active = 1 AND NOT EXISTS (SELECT 1 FROM medicines o WHERE o.uid = m.uid) AND NOT EXISTS (SELECT 1 FROM "
        "catalog_hidden h WHERE h.tbl = 'medicines' AND h.uid = m.uid)");
    // The seed is fixed, so every run replays the same 120 writes and a failing step can be
    // reproduced.
    std::mt19937 random(48);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto uid = [&] { return uids[pick(int(uids.size()))]; };
    const auto category = [&] { return categories[size_t(pick(3))]; };
    const std::vector<std::function<void()>> writes = {
        [&] {
            // pick(3) ? 1 : 0 makes two of every three inserted rows active. When the uid is
            // taken, SQLite's REPLACE deletes the old row before inserting, and the kept totals
            // must follow that deletion too.
            sql("INSERT OR REPLACE INTO medicines(uid, name, active, category_uid) VALUES (?, 'A', ?, ?)",
                Json::array({uid(), pick(3) ? 1 : 0, category()}));
        },
        [&] {
            sql("INSERT OR IGNORE INTO medicines(uid, name, active, category_uid) VALUES (?, 'B', 1, ?)",
                Json::array({uid(), category()}));
        },
        [&] {
            sql("UPDATE medicines SET active = ?, category_uid = ? WHERE uid = ?",
                Json::array({pick(2), category(), uid()}));
        },
        [&] {
            // UPDATE OR IGNORE skips the row when its new uid would break a uniqueness rule. When
            // both picks give the same uid, nothing moves.
            sql("UPDATE OR IGNORE medicines SET uid = ? WHERE uid = ?", Json::array({uid(), uid()}));
        },
        [&] { sql("DELETE FROM medicines WHERE uid = ?", Json::array({uid()})); },
        [&] {
            sql("INSERT OR REPLACE INTO catalog_medicines(uid, name, active, category_uid) VALUES (?, 'S', ?, ?)",
                Json::array({uid(), pick(3) ? 1 : 0, category()}));
        },
        [&] {
            sql("UPDATE catalog_medicines SET active = ?, category_uid = ? WHERE uid = ?",
                Json::array({pick(2), category(), uid()}));
        },
        [&] { sql("DELETE FROM catalog_medicines WHERE uid = ?", Json::array({uid()})); },
        [&] {
            // About one mark in four is for the categories table. Neither rule above counts those
            // marks, so they must leave the product totals unchanged.
            sql("INSERT OR IGNORE INTO catalog_hidden(tbl, uid) VALUES (?, ?)",
                Json::array({pick(4) ? "medicines" : "categories", uid()}));
        },
        [&] { sql("INSERT OR REPLACE INTO catalog_hidden(tbl, uid) VALUES ('medicines', ?)", Json::array({uid()})); },
        [&] {
            sql("UPDATE OR IGNORE catalog_hidden SET uid = ? WHERE uid = ?", Json::array({uid(), uid()}));
        },
        [&] { sql("DELETE FROM catalog_hidden WHERE uid = ?", Json::array({uid()})); },
    };
    // The reference figures: active own products and listed shared products counted from scratch,
    // per kind and per category, with a null category written as ''.
    const QString counted =
        QStringLiteral(
            "SELECT kind, category, COUNT(*) AS n FROM (SELECT 'own' AS kind, IFNULL(category_uid, '') AS category "
            "FROM "
            "medicines WHERE active = 1 UNION ALL SELECT 'shared', IFNULL(category_uid, '') FROM catalog_medicines m "
            "WHERE %1) GROUP BY kind, category ORDER BY kind, category")
            .arg(sharedCond);
    // 120 random writes. After each one, the kept totals are checked against counting, first for
    // the whole table and then through the list once per category.
    for (int step = 0; step < 120; ++step) {
        writes[size_t(pick(int(writes.size())))]();
        // product_totals may keep rows whose count has fallen to 0. Those are filtered out so only
        // nonzero totals are compared.
        ASSERT_EQ(rows("SELECT kind, category, n FROM product_totals WHERE n <> 0 ORDER BY kind, category").dump(),
                  rows(counted).dump())
            << "step " << step;
        for (const Json& c : categories) {
            const QString cat = c.is_null() ? QString() : textOf(c);
            SCOPED_TRACE(testing::Message() << "step " << step << " category " << cat.toStdString());
            // An empty category means no category filter, so the null entry checks the list's
            // overall own count and total.
            const QString byCategory = cat.isEmpty() ? QString() : QStringLiteral(" AND category_uid = ?");
            const Json args = cat.isEmpty() ? Json::array() : Json::array({cat});
            const qint64 own = asInt(value("SELECT COUNT(*) FROM medicines WHERE active = 1" + byCategory, args));
            const qint64 shared =
                asInt(value("SELECT COUNT(*) FROM catalog_medicines m WHERE " + sharedCond + byCategory, args));
            // A one-row page at offset 1 must still report the full own count and total, both
            // taken from direct counting.
            Repo::MedicineQuery q = query({}, 1, 1);
            q.category = cat;
            const Json answer = page(q);
            ASSERT_EQ(asInt(answer["own"]), own);
            ASSERT_EQ(asInt(answer["total"]), own + shared);
        }
    }
}

TEST_F(CatalogueTest, SearchMatchesNamesAndExactBarcodesAndTakesWildcardsLiterally) {
    // The search terms below cover a literal '%', a literal '_', a match on the generic name, and
    // barcode matches on own and shared products.
    product("Zinc 50% cream", Json::object({{"generic", "zinc oxide"}}));
    product("Zinc 500", Json::object({{"strip_size", 10}, {"strip_barcode", "STRIP-1"}, {"sku", "UNIT-1"}}));
    product("Zinc_x");
    sharedProduct("sz", "Shared zinc", "SKU-9");
    sharedProduct("sy", "Other shared", "STRIP-1");

    auto found = [&](const QString& q) { return names(page(query(q))["rows"]); };
    // '50%' finds only the name that contains '50%'. Read as a LIKE wildcard, the '%' would also
    // have let 'Zinc 500' through.
    EXPECT_EQ(found("50%"), QStringList{"Zinc 50% cream"});
    // The '_' is taken literally too, so only 'Zinc_x' matches.
    EXPECT_EQ(found("c_x"), QStringList{"Zinc_x"});
    EXPECT_EQ(found("OXIDE"), QStringList{"Zinc 50% cream"});
    // The surrounding spaces are trimmed before the barcode comparison.
    EXPECT_EQ(found(" STRIP-1 "), (QStringList{"Zinc 500", "Other shared"}));  // own by strip code, shared by sku
    EXPECT_EQ(found("UNIT"), QStringList{});                                   // barcodes match whole
    EXPECT_EQ(found("SKU-9"), QStringList{"Shared zinc"});
    // Quote and comment characters are searched as plain text and match nothing.
    EXPECT_EQ(found("' OR 1=1 --"), QStringList{});
}

TEST_F(CatalogueTest, FiltersLowOutExpiredAndInactive) {
    // Stock 5 at reorder level 5 counts as low, since low means stock at or below the level.
    const QString low = product("Low", Json::object({{"reorder_level", 5}}));
    receive(low, 5);
    // Out has no stock at all, so it is listed under both low and out.
    const QString out = product("Out", Json::object({{"reorder_level", 0}}));
    const QString made = product("Made", Json::object({{"item_kind", "made"}, {"reorder_level", 3}}));
    receive(made, -2);  // a batch the detail would list, were the product not made to order
    const QString old = product("Old", Json::object({{"reorder_level", 0}}));
    // Old holds an expired batch alongside 9 fresh units, which is enough for the expired filter
    // to pick it.
    receive(old, 4, "2024-01-01");
    receive(old, 9);
    const QString fine = product("Fine", Json::object({{"reorder_level", 1}}));
    receive(fine, 50);
    const QString gone = product("Gone");
    receive(gone, 1);
    // Gone is set inactive directly in the table; only the inactive filter lists it.
    sql("UPDATE medicines SET active = 0 WHERE uid = ?", Json::array({gone}));
    sharedProduct("s1", "Shared");

    auto listed = [&](const QString& filter) {
        Repo::MedicineQuery q;
        q.filter = filter;
        return names(page(q)["rows"]);
    };
    EXPECT_EQ(listed("low"), (QStringList{"Low", "Out"}));
    EXPECT_EQ(listed("out"), QStringList{"Out"});
    EXPECT_EQ(listed("expired"), QStringList{"Old"});
    EXPECT_EQ(listed("inactive"), QStringList{"Gone"});
    // With no filter, active own products and the shared one form a single list sorted by name,
    // and the inactive Gone is left out.
    EXPECT_EQ(listed(""), (QStringList{"Fine", "Low", "Made", "Old", "Out", "Shared"}));
    // Made is never low, despite stock −2 against reorder level 3, and lists no batches.
    EXPECT_FALSE(asBool(detail(made)["is_low"]));
    EXPECT_TRUE(detail(made)["batches"].empty());
    (void)out;
}

// The alerts name the products that ran out: those that had stock, never those added without any.
TEST_F(CatalogueTest, RanOutListsOnlyProductsThatHadStock) {
    // Never stocked had no stock to lose, so it is not listed.
    product("Never stocked");
    const QString sold = product("Sold out");
    receive(sold, 3);
    // Sold out reached 0 through a −3 receipt. Stocked still holds 2, so only Sold out is listed.
    receive(sold, -3);
    const QString stocked = product("Stocked");
    receive(stocked, 2);
    Repo::MedicineQuery q;
    q.filter = QStringLiteral("ran_out");
    EXPECT_EQ(names(page(q)["rows"]), QStringList{"Sold out"});
}

TEST_F(CatalogueTest, ProductRecordReadsStoredValuesLeniently) {
    // A product with all three packing levels, bought by the pack, before the stored row is
    // altered below.
    const QString med = product("Packs", Json::object({{"unit", "Tab"},
                                                       {"strip_size", 10},
                                                       {"pack_size", 100},
                                                       {"sku", "U1"},
                                                       {"strip_barcode", "S1"},
                                                       {"pack_barcode", "P1"},
                                                       {"buy_unit", "pack"}}));
    // Writes values straight to the row: pack_size 1, options as a JSON array, an unknown
    // item_kind and track_serial 2.
    sql("UPDATE medicines SET pack_size = 1, options_json = '[1,2]', item_kind = 'weird', track_serial = 2 WHERE uid = "
        "?",
        Json::array({med}));
    const Json rec = detail(med);
    // With pack_size 1 the pack level reads as gone, so its unit and barcode come back empty.
    EXPECT_EQ(textOf(rec["pack_unit"]), "");
    EXPECT_EQ(textOf(rec["pack_barcode"]), "");
    EXPECT_EQ(textOf(rec["buy_unit"]), "strip");  // pack level gone: the strip is bought
    EXPECT_EQ(textOf(rec["strip_barcode"]), "S1");
    // Stored options that are not an object read as null.
    EXPECT_TRUE(rec["options"].is_null());
    // An unknown item_kind reads as ''.
    EXPECT_EQ(textOf(rec["item_kind"]), "");
    // A track_serial of 2 reads as true.
    EXPECT_TRUE(asBool(rec["track_serial"]));
    // The row's dirty column is not part of the answer.
    EXPECT_FALSE(rec.contains("dirty"));
    // With no alert setting saved, the default is 60 days.
    EXPECT_EQ(asInt(rec["alert_days"]), 60);
    sql("UPDATE medicines SET options_json = '{\"base\":\"Shirt\"}' WHERE uid = ?", Json::array({med}));
    EXPECT_EQ(textOf(detail(med)["options"]["base"]), "Shirt");
    // A stored value nested past the reading limit reads as no options instead of failing the product.
    const std::string deep = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    sql("UPDATE medicines SET options_json = ? WHERE uid = ?", Json::array({deep, med}));
    EXPECT_TRUE(detail(med)["options"].is_null());

    // An unknown uid gives a 404.
    EXPECT_EQ(apiErrorOf([&] { detail("nope"); }).status, 404);
}

TEST_F(CatalogueTest, SharedProductDetailAndHiddenOnes) {
    sharedCategory("c1", "Shared cat");
    // The arguments are uid, name, sku, category and price: sku '111', category c1 and price 9.
    sharedProduct("s1", "Shared one", "111", "c1", 9);
    sharedProduct("s2", "Shared two");
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('medicines', 's2')");
    const Json rec = detail("s1");
    EXPECT_TRUE(asBool(rec["catalog"]));
    // The shared product answers with unit 'Unit', its category's name, and its price as
    // next_price. It has no sales, no batches and no icon key.
    EXPECT_EQ(textOf(rec["unit"]), "Unit");
    EXPECT_EQ(textOf(rec["category"]), "Shared cat");
    EXPECT_DOUBLE_EQ(asDouble(rec["next_price"]), 9);
    EXPECT_EQ(asInt(rec["sold_30d"]), 0);
    EXPECT_TRUE(rec["last_sale"].is_null());
    EXPECT_TRUE(rec["batches"].empty());
    EXPECT_FALSE(rec.contains("icon"));
    // A hidden shared product reads as not found.
    EXPECT_EQ(apiErrorOf([&] { detail("s2"); }).message, "Product not found");
}

TEST_F(CatalogueTest, SalesFigures) {
    const QString a = product("A");
    const QString b = product("B");
    // Each call writes a sale with one item. The sale total stays 0, because the figures below
    // count quantities and bills.
    auto sale = [&](const QString& uid, const QString& date, const QString& med, double qty) {
        sql("INSERT INTO sales(uid, date, total) VALUES (?, ?, 0)", Json::array({uid, date}));
        sql("INSERT INTO sale_items(uid, sale_uid, medicine_uid, qty) VALUES (?, ?, ?, ?)",
            Json::array({Repo::newUid(), uid, med, qty}));
    };
    sale("x1", "2024-05-03 10:00:00", a, 2);  // 29 days back: inside both windows
    sale("x2", "2024-05-02 10:00:00", a, 5);  // 30 days back: a top seller, not in the 30 days of the detail
    sale("x3", "2024-06-01 07:00:00", a, 1.25);
    sale("x4", "2024-05-31 09:00:00", b, 1);
    sale("x5", "2024-04-01 09:00:00", b, 1);
    const Json rec = detail(a);
    // Sold in 30 days: 2 + 1.25 = 3.25. x2, exactly 30 days back, falls outside this window.
    EXPECT_DOUBLE_EQ(asDouble(rec["sold_30d"]), 3.25);
    EXPECT_EQ(textOf(rec["last_sale"]), "2024-06-01 07:00:00");
    // Top sellers count bills over a longer window: A has 3 (x1, x2, x3) and B has 1. x5 on
    // 2024-04-01 is therefore outside it.
    const Json top = runTask(Repo::job(&Repo::topSellers));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(textOf(top[0]["uid"]), a);
    EXPECT_EQ(asInt(top[0]["bills"]), 3);
    EXPECT_EQ(asInt(top[1]["bills"]), 1);
}

TEST_F(CatalogueTest, TillListLeavesRawMaterialsOutAndCarriesSellableBatches) {
    const QString pill = product("Pill", Json::object({{"price", 3}}));
    // Pill's batch has price 0, and the till shows the product's price of 3 for it.
    const QString b1 = receive(pill, 4, "2024-09-01", 1, 0);
    receive(pill, 2, "2024-01-01");  // expired
    product("Flour", Json::object({{"item_kind", "raw"}}));
    sharedProduct("s1", "Shared");

    // For the till: raw materials and shared products are left out, only sellable batches are
    // listed, and no cost is sent.
    const Json till = runTask(Repo::job(&Repo::products, false));
    EXPECT_EQ(names(till), QStringList{"Pill"});
    ASSERT_EQ(till[0]["batches"].size(), 1u);
    EXPECT_EQ(textOf(till[0]["batches"][0]["uid"]), b1);
    EXPECT_DOUBLE_EQ(asDouble(till[0]["batches"][0]["price"]), 3);
    EXPECT_FALSE(till[0]["batches"][0].contains("cost"));

    // For buying, raw materials and shared products are listed too, and the shared one carries no
    // batches.
    const Json buying = runTask(Repo::job(&Repo::products, true));
    EXPECT_EQ(names(buying), (QStringList{"Flour", "Pill", "Shared"}));
    EXPECT_TRUE(buying[2]["batches"].empty());
}

TEST_F(CatalogueTest, CategoriesOwnAndShared) {
    const QString own =
        textOf(runTask(Repo::job(&Repo::saveCategory, Json::object({{"name", "Tablets"}}), std::nullopt))["uid"]);
    product("In tablets", Json::object({{"category_uid", toStd(own)}}));
    sharedCategory("c1", " tablets ");  // same name as an own one
    sharedCategory("c2", "Empty");      // nothing in it
    sharedCategory("c3", "Antibiotics");
    sharedCategory("c4", "hidden");
    sharedProduct("s1", "Amox", {}, "c3");
    sharedProduct("s2", "Tab", {}, "c1");
    sharedProduct("s3", "Gone", {}, "c4");
    sql("INSERT INTO catalog_hidden(tbl, uid) VALUES ('categories', 'c4')");

    const Json cats = runTask(Repo::job(&Repo::categories));
    // ' tablets ' equals the own 'Tablets' once trimmed and compared without case, so only the own
    // one is listed. Empty has no products and c4 is hidden, so both are left out.
    EXPECT_EQ(names(cats), (QStringList{"Antibiotics", "Tablets"}));
    EXPECT_TRUE(asBool(cats[0]["catalog"]));
    EXPECT_EQ(asInt(cats[0]["medicines"]), 1);
    EXPECT_EQ(textOf(cats[0]["description"]), "");
    EXPECT_FALSE(asBool(cats[1]["catalog"]));
    EXPECT_EQ(asInt(cats[1]["medicines"]), 1);
    // active is answered as a JSON boolean.
    EXPECT_TRUE(cats[1]["active"].is_boolean());
}

// ---------------------------------------------------------------- pure rules

TEST(CatalogueRules, PackingLevels) {
    // As the assertions show, the arguments are pack size, strip size, pack and strip units, buy
    // and sell units, then strip and pack barcodes. With both sizes 1 every level collapses: the
    // units and barcodes empty, and buying and selling are per 'unit'.
    Json p = Repo::packing(1, 1, "Box", "Strip", "pack", "pack", "S", "P");
    EXPECT_EQ(
        p.dump(),
        R"({"pack_unit":"","pack_size":1,"strip_unit":"","strip_size":1,"buy_unit":"unit","sell_unit":"unit","strip_barcode":"","pack_barcode":""})");
    // Blank or null unit names fall back to Box and Strip, the unknown buy unit 'bogus' comes back
    // as 'pack', and barcodes are trimmed.
    p = Repo::packing(100, 10, " ", Json(), "bogus", "pack", " S1 ", "P1");
    EXPECT_EQ(textOf(p["pack_unit"]), "Box");
    EXPECT_EQ(textOf(p["strip_unit"]), "Strip");
    EXPECT_EQ(textOf(p["buy_unit"]), "pack");
    EXPECT_EQ(textOf(p["sell_unit"]), "pack");
    EXPECT_EQ(textOf(p["strip_barcode"]), "S1");
    // Pack size 1 removes only the pack level. A 'pack' buy unit and a null sell unit both come
    // back as 'strip', and the strip keeps its given name.
    p = Repo::packing(1, 12, "Carton", "Sheet", "pack", Json(), Json(), "P");
    EXPECT_EQ(textOf(p["buy_unit"]), "strip");
    EXPECT_EQ(textOf(p["sell_unit"]), "strip");
    EXPECT_EQ(textOf(p["strip_unit"]), "Sheet");
}

TEST(CatalogueRules, BarcodeLevelPrefersTheLargestLevel) {
    const Json rec = Json::object({{"sku", "123"}, {"strip_barcode", "123"}, {"pack_barcode", "999"}});
    // '123' is both the sku and the strip barcode, and the strip, being the larger level, wins.
    // The input is trimmed first.
    EXPECT_EQ(Repo::barcodeLevel(rec, " 123 ").value_or("none"), "strip");
    EXPECT_EQ(Repo::barcodeLevel(rec, "999").value_or("none"), "pack");
    // Partial codes never match, and an empty code does not match an empty sku.
    EXPECT_FALSE(Repo::barcodeLevel(rec, "12"));
    EXPECT_FALSE(Repo::barcodeLevel(Json::object({{"sku", ""}}), ""));
}

TEST(CatalogueRules, PackSizesQuantitiesAndKinds) {
    // Each case gives an input and either the size expected or the error message expected instead.
    struct Case {
        Json in;
        qint64 size;
        const char* error;
    } cases[] = {
        {Json(), 1, nullptr},
        {" ", 1, nullptr},
        {" 12 ", 12, nullptr},
        {10000, 10000, nullptr},
        {2.0, 2, nullptr},
        {"2.5", 0, "Units in one pack must be a whole number"},
        {"ab", 0, "Units in one pack must be a whole number"},
        {0, 0, "A pack has at least 1 unit"},
        {"-3", 0, "A pack has at least 1 unit"},
        {10001, 0, "A pack has at most 10000 units"},
    };
    for (const auto& c : cases) {
        if (c.error)
            EXPECT_EQ(apiErrorOf([&] { Repo::_packIn(c.in); }).message, c.error) << c.in.dump();
        else
            EXPECT_EQ(Repo::_packIn(c.in), c.size) << c.in.dump();
    }
    // packOf is the lenient reader: 3.9 is cut to 3, and 0 or unreadable text gives 1.
    EXPECT_EQ(Repo::packOf("3.9"), 3);
    EXPECT_EQ(Repo::packOf(0), 1);
    EXPECT_EQ(Repo::packOf("x"), 1);
    // _qtyText keeps at most two decimals and drops trailing zeros: 0.254 gives '0.25' and 2.999
    // gives '3'.
    EXPECT_EQ(Repo::_qtyText(12.0), "12");
    EXPECT_EQ(Repo::_qtyText(2.5), "2.5");
    EXPECT_EQ(Repo::_qtyText(0.254), "0.25");
    EXPECT_EQ(Repo::_qtyText(2.999), "3");
    // _expiryKey keeps a leading YYYY-MM-DD after trimming; any other form, or null, gives ''.
    EXPECT_EQ(Repo::_expiryKey(" 2024-05-01 10:00:00"), "2024-05-01");
    EXPECT_EQ(Repo::_expiryKey("05/2024"), "");
    EXPECT_EQ(Repo::_expiryKey(Json()), "");
    // _kindOf accepts only the exact lower-case kind.
    EXPECT_EQ(Repo::_kindOf(Json::object({{"item_kind", "raw"}})), "raw");
    EXPECT_EQ(Repo::_kindOf(Json::object({{"item_kind", "Raw"}})), "");
}

TEST_F(CatalogueTest, AlertDaysAreKeptInRange) {
    // Each pair is a stored value and the days read back. Below 7 is raised to 7, above 365 is
    // lowered to 365, anything that is not a whole number gives 60, and spaces are trimmed.
    const std::pair<const char*, qint64> cases[] = {{"3", 7}, {"1000", 365}, {"12.5", 60}, {"abc", 60}, {" 30 ", 30}};
    // With nothing saved yet, the reading is 60.
    EXPECT_EQ(runTask(Repo::job(&Repo::alertDays)), 60);
    for (const auto& [stored, days] : cases) {
        runTask(Repo::job(&Repo::saveSettings, Json::object({{"expiry_alert_days", stored}})));
        EXPECT_EQ(runTask(Repo::job(&Repo::alertDays)), days) << stored;
    }
}
