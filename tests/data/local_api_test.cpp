/*
 * Checks the local router LocalApi through the LocalApiTest fixture: which paths it serves, which
 * rights each route row asks for, and what each route reads from bodies and queries. Tests set a
 * caller with as() or through LocalApi::caller, then compare jobs() before and after a call to
 * show that a refusal came before any store job. Refusals are caught with apiErrorOf and compared
 * by message, code and status. Later tests cover the slim product list, its fallback to the full
 * list, and cost fields hidden from callers without the right.
 */
#include "data/product_list_read.h"
#include "local_api_fixture.h"

namespace kasro::test {

namespace {

// A concrete path for a row's pattern: any record id becomes "unknown".
QString pathOf(const LocalApi::Route& row, bool* paged) {
    // Rows whose pattern ends in ", paged" stand for the paged form of a list. The seven
    // characters are chopped and paged is set, so "customers, paged" would give path "customers"
    // and paged true. paged must point to a bool.
    QString path = row.path;
    *paged = path.endsWith(QStringLiteral(", paged"));
    if (*paged) path.chop(7);
    return path.replace(QStringLiteral("{id}"), QStringLiteral("unknown"));
}

// The exact refusal that every missing right must give, message included.
void expectForbidden(const ApiException& e) {
    EXPECT_EQ(e.message, "You do not have permission for this.");
    EXPECT_EQ(e.code, "NO_PERMISSION");
    EXPECT_EQ(e.status, 403);
}

// The generic answer for a path no route serves, unlike a route's own not-found message such as
// "Purchase not found".
void expectNotFound(const ApiException& e) {
    EXPECT_EQ(e.message, "Not found.");
    EXPECT_EQ(e.code, "not_found");
    EXPECT_EQ(e.status, 404);
}

}  // namespace

// For each guarded row, the caller gets every right except the row's keys. row.perm is a list of
// alternatives, each a list of keys; taking out all keys of all alternatives leaves none met. The
// call must end in 403 with no store job. LocalApi::route must map the concrete path back to this
// very row, compared by address, so the refusal is known to come from the row under test.
TEST_F(LocalApiTest, EveryRowRefusesACallerWithoutItsKeysBeforeAnyStoreJob) {
    int checked = 0;
    for (const LocalApi::Route& row : LocalApi::routes()) {
        if (row.perm.empty()) continue;
        QStringList perms = Perms::all();
        for (const QStringList& keys : row.perm)
            for (const QString& key : keys) perms.removeAll(Perms::normalize(key));
        who = callerOf(perms);
        bool paged = false;
        const QString path = pathOf(row, &paged);
        LocalApi::Query query;
        // Without paged=1 the lookup would go to the unpaged form of the path rather than this
        // row.
        if (paged) query.insert(QStringLiteral("paged"), QStringLiteral("1"));
        const qint64 before = jobs();
        const ApiException e = apiErrorOf([&] { call(row.method, path, Json::object({{"qty", 1}}), query); });
        SCOPED_TRACE(QString(row.method + QLatin1Char(' ') + row.path).toStdString());
        expectForbidden(e);
        EXPECT_EQ(jobs(), before);
        // The same row is the one that serves the path.
        EXPECT_EQ(LocalApi::route(row.method, path, paged), &row);
        ++checked;
    }
    // More than 40 guarded rows must be found, so the loop cannot pass by skipping them all.
    EXPECT_GT(checked, 40);
}

// A cashier without the purchases right gets 403 even for a record that does not exist, so the
// right is checked first. The owner, with an empty grant list, reaches the route and its own
// not-found message.
TEST_F(LocalApiTest, ARightComesBeforeTheRecord) {
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales"), QStringLiteral("customers")});
    expectForbidden(apiErrorOf([&] { del(QStringLiteral("purchases/unknown")); }));
    as(QStringLiteral("owner"), QStringList{});  // an owner passes whatever the grant list says
    const ApiException missing = apiErrorOf([&] { del(QStringLiteral("purchases/unknown")); });
    EXPECT_EQ(missing.message, "Purchase not found");
    EXPECT_EQ(missing.status, 404);

    // A failing local call runs its one store job once.
    const qint64 before = jobs();
    EXPECT_EQ(apiErrorOf([&] { get(QStringLiteral("sales/unknown")); }).status, 404);
    // This 404 comes from the store job, unlike the unserved paths in the next test, which run no
    // job.
    EXPECT_EQ(jobs(), before + 1);
}

TEST_F(LocalApiTest, PathsThatNoRouteServes) {
    struct Case {
        const char* method;
        const char* path;
    };
    // Whether the method is wrong for a served path or the path itself is unserved, each pair must
    // end in the generic 404 without a store job.
    for (const Case c :
         {Case{"GET", "supplier-payments"}, Case{"GET", "inventory"}, Case{"GET", "inventory/other"},
          Case{"POST", "inventory/batches/abc"}, Case{"POST", "dashboard"}, Case{"POST", "reports"},
          Case{"POST", "products"}, Case{"POST", "top-sellers"}, Case{"POST", "sales-items"}, Case{"PUT", "medicines"},
          Case{"PUT", "sales/abc"}, Case{"DELETE", "sales"}, Case{"DELETE", "//sales//"},
          Case{"DELETE", "inventory/abc"}, Case{"GET", "accounts"}, Case{"GET", ""}, Case{"GET", "///"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const qint64 before = jobs();
        expectNotFound(apiErrorOf([&] { call(QString::fromLatin1(c.method), QString::fromLatin1(c.path)); }));
        EXPECT_EQ(jobs(), before);
    }
    // Behind its key, an inventory path that serves nothing is refused first.
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales")});
    expectForbidden(apiErrorOf([&] { post(QStringLiteral("inventory/batches/abc")); }));
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("inventory.edit")});
    // With inventory.edit the same path passes the right and then meets the generic 404.
    expectNotFound(apiErrorOf([&] { post(QStringLiteral("inventory/batches/abc")); }));
}

TEST_F(LocalApiTest, PathReadingAndHelpers) {
    // handles accepts leading, trailing and doubled slashes, a query after the path, and deeper
    // segments. It is case-sensitive and needs a whole first segment, so "Sales" and "sale" fail.
    for (const char* p : {"dashboard", "/reports/peak-hours", "categories", "products?catalog=1", "top-sellers",
                          "//medicines//x/", "inventory", "customers", "sales", "payments", "quotations", "suppliers",
                          "supplier-payments", "purchases", "sales-items"})
        EXPECT_TRUE(LocalApi::handles(QString::fromLatin1(p))) << p;
    // "?sales" fails because a query alone names no path.
    for (const char* p : {"", "/", "?sales", "accounts", "money-accounts/1", "auth/login", "sale", "Sales"})
        EXPECT_FALSE(LocalApi::handles(QString::fromLatin1(p))) << p;

    // _flag reads only 1, true, 0 and false; any other text, and an absent value, give no answer.
    EXPECT_EQ(LocalApi::_flag(QStringLiteral("1")), true);
    EXPECT_EQ(LocalApi::_flag(QStringLiteral("true")), true);
    EXPECT_EQ(LocalApi::_flag(QStringLiteral("0")), false);
    EXPECT_EQ(LocalApi::_flag(QStringLiteral("false")), false);
    EXPECT_EQ(LocalApi::_flag(QStringLiteral("no")), std::nullopt);
    EXPECT_EQ(LocalApi::_flag(std::nullopt), std::nullopt);
    // _body turns any body that is not a map into an empty map, which is why an array body later
    // reads as a body without fields.
    EXPECT_EQ(LocalApi::_body(Json::array({1})), Json::object());
    EXPECT_EQ(LocalApi::_body(Json("x")), Json::object());
    EXPECT_EQ(LocalApi::_body(Json::object({{"a", 1}})), Json::object({{"a", 1}}));
}

TEST_F(LocalApiTest, CatalogFlagAndCostsOnProductReads) {
    const QString tea = product(QStringLiteral("Tea"), {{"cost", 4}});
    receive(tea, 10);
    sharedProduct(QStringLiteral("aaaa000000000001"), QStringLiteral("Shared salt"));
    auto namesFor = [&](const char* catalog) {
        LocalApi::Query q;
        if (catalog) q.insert(QStringLiteral("catalog"), QString::fromLatin1(catalog));
        return names(get(QStringLiteral("medicines"), q));
    };
    EXPECT_EQ(namesFor("no"), QStringList({"Tea", "Shared salt"}));  // none: shared products included
    EXPECT_EQ(namesFor(nullptr), QStringList({"Tea", "Shared salt"}));
    // Only "0" drops shared products; "true" keeps them, as no flag does.
    EXPECT_EQ(namesFor("0"), QStringList({"Tea"}));
    EXPECT_EQ(namesFor("true"), QStringList({"Tea", "Shared salt"}));

    // paged=1 with limit 1 answers one row in rows and the full count, 2, in total.
    LocalApi::Query paged{{QStringLiteral("paged"), QStringLiteral("1")},
                          {QStringLiteral("limit"), QStringLiteral("1")}};
    const Json page = get(QStringLiteral("medicines"), paged);
    EXPECT_EQ(page["rows"].size(), 1u);
    EXPECT_EQ(asInt(page["total"]), 2);

    EXPECT_TRUE(get(QStringLiteral("medicines/") + tea).contains("cost"));
    // A cashier with only sales still reads the product, but without cost and value, both at the
    // top and inside each batch.
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales")});
    const Json hidden = get(QStringLiteral("medicines/") + tea);
    EXPECT_EQ(textOf(hidden["name"]), "Tea");
    for (const char* key : {"cost", "value"}) EXPECT_FALSE(hidden.contains(key)) << key;
    ASSERT_FALSE(hidden["batches"].empty());
    EXPECT_FALSE(hidden["batches"][0].contains("cost"));
}

namespace {

// co_return only makes these coroutines; the throw ends the task with the exception, which reaches
// whoever runs it. notFoundAnswer plays a side without the slim path, and refusedAnswer any other
// failure.
QCoro::Task<Json> notFoundAnswer() {
    throw LocalApi::notFound();
    co_return Json();
}
QCoro::Task<Json> refusedAnswer() {
    throw ApiException(QStringLiteral("Server error."), QStringLiteral("error"), 500);
    co_return Json();
}

}  // namespace

// The slim list through the router: the first rows with whether more follow, costs kept from a caller
// who may not see them. A side that does not know it (404) is read through "/products" instead, with
// the same query; any other failure is the read's own.
TEST_F(LocalApiTest, SlimProductListAndTheFullListWhereItIsUnknown) {
    const QString tea = product(QStringLiteral("Tea"), {{"cost", 4}});
    receive(tea, 10);
    product(QStringLiteral("Flour"), {{"item_kind", "raw"}});
    sharedProduct(QStringLiteral("aaaa000000000001"), QStringLiteral("Shared salt"));
    const auto namesOf = [](const ProductList& l) { return names(l.rows); };

    // With true and a limit of 1, only Flour comes back, and more is set because rows follow.
    const ProductList first = runTask(readProductList(true, 1));
    EXPECT_EQ(namesOf(first), QStringList{"Flour"});
    EXPECT_TRUE(first.more);
    const ProductList buying = runTask(readProductList(true, std::nullopt));
    // Without a limit every product comes back, shared one included, in this order. The owner sees
    // Tea's cost of 4 at index 1.
    EXPECT_EQ(namesOf(buying), (QStringList{"Flour", "Tea", "Shared salt"}));
    EXPECT_FALSE(buying.more);
    EXPECT_DOUBLE_EQ(asDouble(buying.rows[1]["cost"]), 4);
    // With false only Tea is listed; neither raw Flour nor the shared product appears. A limit of
    // 5 over one row leaves more false.
    const ProductList selling = runTask(readProductList(false, 5));
    EXPECT_EQ(namesOf(selling), QStringList{"Tea"});
    EXPECT_FALSE(selling.more);
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales")});
    // The same read for a cashier with only sales drops cost from the row.
    const ProductList hidden = runTask(readProductList(false, std::nullopt));
    ASSERT_EQ(hidden.rows.size(), 1u);
    EXPECT_FALSE(hidden.rows[0].contains("cost"));
    as(QStringLiteral("owner"));

    QStringList asked;
    // noSlim records each path with its query keys, answers 404 for the slim path, and passes
    // every other path to the local router.
    const ProductListGet noSlim = [&asked](QString path, ApiClient::Query query) {
        asked << path + QLatin1Char('?') + QStringList(query.keys()).join(QLatin1Char(','));
        return path == QLatin1String("/products/slim") ? notFoundAnswer() : LocalApi::get(path, query);
    };
    const ProductList full = runTask(readProductList(true, 1, noSlim));
    // The fallback asks /products with only the catalog key. The limit of 1 is not applied: all
    // three rows come back and more is false.
    EXPECT_EQ(asked, (QStringList{"/products/slim?catalog,limit", "/products?catalog"}));
    EXPECT_EQ(namesOf(full), (QStringList{"Flour", "Tea", "Shared salt"}));
    EXPECT_FALSE(full.more);
    EXPECT_TRUE(full.rows[1].contains("value"));  // the full record

    const ProductListGet failing = [](QString, ApiClient::Query) { return refusedAnswer(); };
    // A failure other than 404 reaches the caller with its own status, 500.
    EXPECT_EQ(apiErrorOf([&] { runTask(readProductList(false, std::nullopt, failing)); }).status, 500);
}

TEST_F(LocalApiTest, NextBatchNeedsInventoryOrBuying) {
    const QString tea = product(QStringLiteral("Tea"));
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("inventory")});
    EXPECT_EQ(get(QStringLiteral("medicines/") + tea + QStringLiteral("/next-batch")),
              Json::object({{"batch_no", "001"}}));
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("purchases.add")});
    EXPECT_EQ(textOf(get(QStringLiteral("medicines/") + tea + QStringLiteral("/next-batch"))["batch_no"]), "001");
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales"), QStringLiteral("suppliers")});
    const qint64 before = jobs();
    expectForbidden(apiErrorOf([&] { get(QStringLiteral("medicines/") + tea + QStringLiteral("/next-batch")); }));
    EXPECT_EQ(jobs(), before);
}

// The path takes POST, and DELETE with an id, but GET gives the generic 404.
TEST_F(LocalApiTest, SupplierPaymentsArePostedNeverListed) {
    const QString ali = supplier(QStringLiteral("Ali Traders"));
    cash(500);
    expectNotFound(apiErrorOf([&] { get(QStringLiteral("supplier-payments")); }));
    const Json paid = post(QStringLiteral("supplier-payments"),
                           Json::object({{"supplier_uid", toStd(ali)}, {"amount", 200}, {"method", "cash"}}));
    EXPECT_EQ(count(QStringLiteral("supplier_payments")), 1);
    del(QStringLiteral("supplier-payments/") + textOf(paid["uid"]));
    EXPECT_EQ(count(QStringLiteral("supplier_payments")), 0);
}

// Converting a quotation needs quotations and sales together. Either alone is refused before the
// store runs; both together create a sale.
TEST_F(LocalApiTest, ConvertNeedsBothQuotationsAndSelling) {
    const QString tea = product(QStringLiteral("Tea"));
    receive(tea, 10, {}, 5, 10);
    const Json quote = post(QStringLiteral("quotations"), Json::object({{"lines", lines({{tea, 2}})}}));
    const QString path = QStringLiteral("quotations/") + textOf(quote["uid"]) + QStringLiteral("/convert");

    as(QStringLiteral("cashier"), QStringList{QStringLiteral("quotations")});
    const qint64 before = jobs();
    expectForbidden(apiErrorOf([&] { post(path); }));
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales")});
    expectForbidden(apiErrorOf([&] { post(path); }));
    EXPECT_EQ(jobs(), before);

    as(QStringLiteral("cashier"), QStringList{QStringLiteral("quotations"), QStringLiteral("sales")});
    EXPECT_FALSE(textOf(post(path)["uid"]).isEmpty());
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
}

TEST_F(LocalApiTest, SellingRightsAreReadAtEveryCall) {
    const QString tea = product(QStringLiteral("Tea"));
    receive(tea, 10, {}, 5, 10);
    const Json sale = Json::object({{"lines", lines({{tea, 1}})}, {"discount", 1}});
    QStringList grants{QStringLiteral("sales.add")};
    // The lambda holds grants by reference, so each call rebuilds the caller from the list as it
    // is then. Appending sale.discount below takes effect on the next post without resetting the
    // caller.
    LocalApi::caller = [&] { return callerOf(Perms::effective(QStringLiteral("cashier"), grants)); };

    // A discount from a caller with sales.add alone is refused with a message naming the discount,
    // and no sale is written.
    const ApiException refused = apiErrorOf([&] { post(QStringLiteral("sales"), sale); });
    EXPECT_EQ(refused.code, "NO_PERMISSION");
    EXPECT_TRUE(refused.message.contains(QStringLiteral("give a discount"))) << refused.message.toStdString();
    EXPECT_EQ(count(QStringLiteral("sales")), 0);

    grants << QStringLiteral("sale.discount");
    post(QStringLiteral("sales"), sale);
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
}

TEST_F(LocalApiTest, AShelfCountMustBeGiven) {
    const QString tea = product(QStringLiteral("Tea"));
    const QString batch = receive(tea, 10);
    const QString path = QStringLiteral("inventory/batches/") + batch + QStringLiteral("/adjust");
    // Missing, null, empty, non-numeric, non-finite, boolean and array quantities all give the
    // same 400. None of them touches stock: the one move left is the receipt.
    for (const Json& body :
         {Json::object(), Json::object({{"qty", nullptr}}), Json::object({{"qty", ""}}), Json::object({{"qty", "abc"}}),
          Json::object({{"qty", "nan"}}), Json::object({{"qty", "inf"}}), Json::object({{"qty", true}}),
          Json::object({{"qty", Json::array({3})}})}) {
        const ApiException e = apiErrorOf([&] { post(path, body); });
        EXPECT_EQ(e.message, "Enter the units on the shelf.") << body.dump();
        EXPECT_EQ(e.status, 400);
    }
    EXPECT_DOUBLE_EQ(stockOf(batch), 10);
    EXPECT_EQ(count(QStringLiteral("stock_moves")), 1);

    // A number given as text is read. Then 0 with a note empties the batch, answers ok, and stores
    // the note as the ref of an adjust move.
    post(path, Json::object({{"qty", "7"}}));
    EXPECT_DOUBLE_EQ(stockOf(batch), 7);
    EXPECT_EQ(post(path, Json::object({{"qty", 0}, {"note", "Shelf empty"}})), Json::object({{"ok", true}}));
    EXPECT_DOUBLE_EQ(stockOf(batch), 0);
    const Json last = rows(QStringLiteral("SELECT reason, ref FROM stock_moves ORDER BY rowid DESC LIMIT 1"))[0];
    EXPECT_EQ(textOf(last["reason"]), "adjust");
    EXPECT_EQ(textOf(last["ref"]), "Shelf empty");
}

TEST_F(LocalApiTest, WriteOffAndUseReadTheirBodies) {
    const QString tea = product(QStringLiteral("Tea"));
    const QString batch = receive(tea, 6);
    // An empty body writes off the whole batch, all 6 units, recorded as expired.
    const Json off = post(QStringLiteral("inventory/batches/") + batch + QStringLiteral("/write-off"));
    EXPECT_DOUBLE_EQ(asDouble(off["removed"]), 6);
    EXPECT_EQ(textOf(rows(QStringLiteral("SELECT reason FROM stock_moves ORDER BY rowid DESC LIMIT 1"))[0]["reason"]),
              "expired");

    const QString flour = product(QStringLiteral("Flour"), {{"item_kind", "raw"}});
    const QString sack = receive(flour, 20);
    // The text quantity "2.5" is read as a number, so 20 - 2.5 = 17.5, and the numeric note 7 is
    // stored as the text "7".
    post(QStringLiteral("medicines/") + flour + QStringLiteral("/use"), Json::object({{"qty", "2.5"}, {"note", 7}}));
    EXPECT_DOUBLE_EQ(stockOf(sack), 17.5);
    EXPECT_EQ(textOf(rows(QStringLiteral("SELECT ref FROM stock_moves ORDER BY rowid DESC LIMIT 1"))[0]["ref"]), "7");
    // An array body reads as a map with no fields, so the quantity is missing.
    const ApiException none =
        apiErrorOf([&] { post(QStringLiteral("medicines/") + flour + QStringLiteral("/use"), Json::array()); });
    EXPECT_EQ(none.message, "Enter how much was used");
}

TEST_F(LocalApiTest, ShopChoicesReadAndWrittenThroughTheirRows) {
    const QString tea = product(QStringLiteral("Tea"));
    product(QStringLiteral("Milk"), {{"reorder_level", 3}});

    // The low-stock level: a body without a level in range is refused before the store is asked.
    const Json before = get(QStringLiteral("inventory/reorder"));
    // Text, negative, above-100000, huge, null and boolean levels, and a missing one, are each
    // refused with no store job, and the reorder read stays as it was.
    for (const Json& body : {Json::object(), Json::object({{"level", "abc"}}), Json::object({{"level", -1}}),
                             Json::object({{"level", 100001}}), Json::object({{"level", 1e300}}),
                             Json::object({{"level", nullptr}}), Json::object({{"level", true}})}) {
        const qint64 jobsBefore = jobs();
        const ApiException e = apiErrorOf([&] { put(QStringLiteral("inventory/reorder"), body); });
        EXPECT_EQ(e.message, "Enter a level from 0 to 100000") << body.dump();
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(jobs(), jobsBefore) << body.dump();
    }
    EXPECT_EQ(get(QStringLiteral("inventory/reorder")), before);
    // The text "7" is read as a level.
    const Json set = put(QStringLiteral("inventory/reorder"), Json::object({{"level", "7"}, {"scope", "default"}}));
    EXPECT_EQ(asInt(set["level"]), 7);
    EXPECT_EQ(asInt(set["changed"]), 1);  // Milk keeps its own level
    EXPECT_EQ(asInt(get(QStringLiteral("inventory/reorder"))["on_level"]), 1);
    // Scope all changes both products, Milk included, and Tea ends at 9.
    EXPECT_EQ(
        asInt(put(QStringLiteral("inventory/reorder"), Json::object({{"level", 9}, {"scope", "all"}}))["changed"]), 2);
    EXPECT_EQ(asInt(value(QStringLiteral("SELECT reorder_level FROM medicines WHERE uid = ?"), Json::array({tea}))), 9);

    // The categories page's remembered kind of shop: only text is kept.
    EXPECT_EQ(get(QStringLiteral("categories/suggest-kind")), Json::object({{"kind", ""}}));
    // Only text is stored: a missing kind, a number or null each give 400.
    for (const Json& body : {Json::object(), Json::object({{"kind", 3}}), Json::object({{"kind", nullptr}})})
        EXPECT_EQ(apiErrorOf([&] { put(QStringLiteral("categories/suggest-kind"), body); }).status, 400) << body.dump();
    EXPECT_EQ(put(QStringLiteral("categories/suggest-kind"), Json::object({{"kind", "bakery"}})),
              Json::object({{"kind", "bakery"}}));
    EXPECT_EQ(get(QStringLiteral("categories/suggest-kind")), Json::object({{"kind", "bakery"}}));

    // The near-expiry window and the data page's row counts.
    EXPECT_EQ(get(QStringLiteral("inventory/expiry-days")), Json::object({{"days", 60}}));
    // The window comes from expiry_alert_days, stored as the text "30" and answered as the number
    // 30; it is 60 when unset.
    runTask(Repo::job(&Repo::saveSettings, Json{{"expiry_alert_days", "30"}}));
    EXPECT_EQ(get(QStringLiteral("inventory/expiry-days")), Json::object({{"days", 30}}));
    EXPECT_EQ(asInt(get(QStringLiteral("dashboard/counts"))["medicines"]), 2);

    // The rows keep the rights of the screens that use them.
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("sales")});
    expectForbidden(apiErrorOf([&] { put(QStringLiteral("inventory/reorder"), Json::object({{"level", 1}})); }));
    expectForbidden(apiErrorOf([&] { get(QStringLiteral("inventory/expiry-days")); }));
    expectForbidden(apiErrorOf([&] { get(QStringLiteral("categories/suggest-kind")); }));
    EXPECT_EQ(asInt(get(QStringLiteral("inventory/reorder"))["level"]), 9);
}

TEST_F(LocalApiTest, ASaleSaveCanAnswerWithTheStoredSale) {
    const QString tea = product(QStringLiteral("Tea"));
    receive(tea, 10);
    const QString uid = QStringLiteral("a1b2c3");
    const Json body = Json::object({{"uid", toStd(uid)}, {"lines", lines({{tea, 2}})}});
    // sales/receipt keeps the client's uid, reports duplicate false, and answers the stored sale
    // exactly as sales/<uid> reads it.
    const Json saved = post(QStringLiteral("sales/receipt"), body);
    EXPECT_EQ(textOf(saved["uid"]), uid);
    EXPECT_EQ(saved["duplicate"], false);
    EXPECT_EQ(saved["sale"], get(QStringLiteral("sales/") + uid));
    // A retry answers the first sale, with it.
    const Json again = post(QStringLiteral("sales/receipt"), body);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["sale"], saved["sale"]);
    EXPECT_EQ(count(QStringLiteral("sales")), 1);

    // A body with a missing or odd field is refused as the plain save refuses it.
    for (const Json& bad :
         {Json::object(), Json::object({{"lines", "tea"}}),
          Json::object({{"lines", Json::array({Json::object({{"medicine_uid", 3}, {"qty", 1}})})}}),
          Json::object({{"lines", Json::array({Json::object(
                                      {{"medicine_uid", toStd(tea)}, {"qty", 1}, {"price", "1e30"}})})}})}) {
        // Each bad body must be refused by both routes with the same message and status, and none
        // may be stored.
        const ApiException plain = apiErrorOf([&] { post(QStringLiteral("sales"), bad); });
        const ApiException full = apiErrorOf([&] { post(QStringLiteral("sales/receipt"), bad); });
        EXPECT_EQ(full.message, plain.message) << bad.dump();
        EXPECT_EQ(full.status, plain.status) << bad.dump();
    }
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
}

TEST_F(LocalApiTest, ListsReadTheirQueryKeys) {
    const QString ali = customer(QStringLiteral("Ali"), QStringLiteral("0300"), 50);
    customer(QStringLiteral("Babar"), QStringLiteral("0301"));
    // A missing filter lists everyone; "udhaar" only those who owe.
    EXPECT_EQ(names(get(QStringLiteral("customers"))), QStringList({"Ali", "Babar"}));
    // Ali, created with a third argument of 50, is the only one listed under filter udhaar.
    EXPECT_EQ(names(get(QStringLiteral("customers"), {{QStringLiteral("filter"), QStringLiteral("udhaar")}})),
              QStringList({"Ali"}));
    // A limit that is not a number does not stop the offset of 1 from applying: only the second
    // customer comes back, with the full total of 2.
    const Json page = get(QStringLiteral("customers"), {{QStringLiteral("paged"), QStringLiteral("1")},
                                                        {QStringLiteral("limit"), QStringLiteral("x")},
                                                        {QStringLiteral("offset"), QStringLiteral("1")}});
    EXPECT_EQ(names(page["rows"]), QStringList({"Babar"}));
    EXPECT_EQ(asInt(page["total"]), 2);
    EXPECT_EQ(textOf(get(QStringLiteral("customers/") + ali + QStringLiteral("/ledger"))["customer"]["name"]), "Ali");
}

}  // namespace kasro::test

namespace kasro::test {

namespace {

// Whether any map at any depth holds one of the keys.
bool holdsAny(const Json& value, std::initializer_list<const char*> keys) {
    // A map is checked for the keys at its own level first, then each of its values is searched.
    // An array searches each item, and a scalar gives false. The first hit stops the search.
    if (value.is_object()) {
        for (const char* k : keys)
            if (value.contains(k)) return true;
        for (const auto& item : value.items())
            if (holdsAny(item.value(), keys)) return true;
    }
    if (value.is_array())
        for (const Json& item : value)
            if (holdsAny(item, keys)) return true;
    return false;
}

}  // namespace

TEST_F(LocalApiTest, DashboardDaysAndReportCosts) {
    const QString tea = product(QStringLiteral("Tea"), {{"cost", 4}});
    receive(tea, 20, {}, 4, 10);
    post(QStringLiteral("sales"), Json::object({{"lines", lines({{tea, 3}})}}));

    auto series = [&](const char* days) {
        LocalApi::Query q;
        if (days) q.insert(QStringLiteral("days"), QString::fromLatin1(days));
        return get(QStringLiteral("dashboard"), q)["series"].size();
    };
    // Of these, only 7 and 90 choose the window; 14, text and no value all give 30 days.
    EXPECT_EQ(series("14"), 30u);
    EXPECT_EQ(series("7"), 7u);
    EXPECT_EQ(series("90"), 90u);
    EXPECT_EQ(series("x"), 30u);
    EXPECT_EQ(series(nullptr), 30u);

    const std::initializer_list<const char*> costKeys{"cogs", "profit", "margin", "stock_value"};
    // The owner's report and dashboard carry cost figures.
    const Json ownerReport = get(QStringLiteral("reports"));
    EXPECT_TRUE(holdsAny(ownerReport, costKeys));
    EXPECT_TRUE(holdsAny(get(QStringLiteral("dashboard")), costKeys));
    const Json ownerHours = get(QStringLiteral("reports/peak-hours"));

    // A cashier with reports and sales gets the same reads without cogs, profit, margin or
    // stock_value at any depth, yet the report totals remain. Peak hours hold no cost and read the
    // same as for the owner.
    as(QStringLiteral("cashier"), QStringList{QStringLiteral("reports"), QStringLiteral("sales")});
    const Json report = get(QStringLiteral("reports"));
    EXPECT_FALSE(holdsAny(report, costKeys));
    EXPECT_FALSE(report["totals"].empty());
    EXPECT_FALSE(holdsAny(get(QStringLiteral("reports/any-other")), costKeys));
    EXPECT_FALSE(holdsAny(get(QStringLiteral("dashboard"), {{QStringLiteral("days"), QStringLiteral("7")}}), costKeys));
    EXPECT_EQ(get(QStringLiteral("reports/peak-hours")), ownerHours);
    // Dead stock takes its days from the query and hides value and cost from this caller.
    const Json dead = get(QStringLiteral("reports/dead-stock"), {{QStringLiteral("days"), QStringLiteral("7")}});
    EXPECT_EQ(asInt(dead["days"]), 7);
    EXPECT_FALSE(holdsAny(dead, {"value", "cost"}));

    // Sales-items: "filter" = "all" lists the products that moved without selling too.
    const QString salt = product(QStringLiteral("Salt"));
    receive(salt, 5);
    // Salt was only received, never sold, so it is listed only with filter all.
    EXPECT_EQ(names(get(QStringLiteral("sales-items"))), QStringList({"Tea"}));
    EXPECT_EQ(names(get(QStringLiteral("sales-items"), {{QStringLiteral("filter"), QStringLiteral("all")}})),
              QStringList({"Tea", "Salt"}));
}

}  // namespace kasro::test
