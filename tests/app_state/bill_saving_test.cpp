// Bill checks, the request bodies and saving a bill into the real store on a test session.
#include "app_state/bill_saving.h"

#include <gtest/gtest.h>

#include "app_state/halls.h"
#include "app_state/session.h"
#include "core/lang.h"
#include "core/tr.h"
#include "data/sales_fixture.h"

namespace kasro::test {
namespace {

QStringList keyList(const Json& record) {
    // The keys in the order the object yields them. Tests compare exact lists, so the order of
    // body keys is checked too.
    QStringList out;
    for (auto it = record.begin(); it != record.end(); ++it) out << toQString(it.key());
    return out;
}

QString problemOf(const std::shared_ptr<CartModel>& bill) {
    // Returns the message of a BillProblem, or "(saved)" when the submit completes. Other
    // exceptions, such as ApiException, pass through.
    try {
        runTask(submitBill(bill));
    } catch (const BillProblem& p) {
        return p.message;
    }
    return QStringLiteral("(saved)");
}

}  // namespace

// A session over the store with the posting seam pointed at the store's own operations.
class BillSavingTest : public SalesTest {
protected:
    void SetUp() override {
        SalesTest::SetUp();
        Session::instance()._reset();
        signInAs(R"({"role":"owner"})");
        defaults = billRoutes();
        // Replaces the post route with a fake. It records each path and body, runs duringPost, can
        // throw, then performs the store's own quotation or sale save.
        billRoutes().post = [this](QString path, Json body) {
            // The values go in as coroutine parameters, so the frame keeps its own copies after
            // the wrapping lambda returns.
            return [](decltype(this) t, QString path, Json body) -> QCoro::Task<Json> {
                t->posts.push_back({path, body});
                if (t->duringPost) t->duringPost();
                // The throw comes after the record, so a failed attempt's body is still in posts.
                if (t->failPost) throw ApiException(QStringLiteral("The store is busy"), QStringLiteral("error"), 500);
                const Session& s = Session::instance();
                // Rights are read at post time, so a later signInAs changes what the store is
                // allowed to take.
                const SaleRights rights{s.can("sale.price"), s.can("sale.discount"), s.can("sale.udhaar")};
                // The path "/quotations" creates a quotation. Any other path saves a sale.
                auto saving = path == QLatin1String("/quotations") ? Repo::job(&Repo::createQuotation, body, rights)
                                                                   : Repo::job(&Repo::saveSale, body, rights);
                Json answer = co_await std::move(saving);
                // Drops the stored sale from the answer, so a test can show the save still ends
                // without it.
                if (t->withoutDetail) answer.erase("sale");
                co_return answer;
            }(this, std::move(path), std::move(body));
        };
        // Tea sells at 64 a Cup. Two receipts of 8 and 40 give the 48 in stock, and batchA is the
        // receipt of 8.
        tea = product("Tea", Json{{"price", 64}, {"unit", "Cup"}});
        batchA = receive(tea, 8, {}, 5, 64);
        receive(tea, 40, {}, 5, 64);
    }
    void TearDown() override {
        // Puts the real routes back, so tests outside this suite do not post into this fake.
        billRoutes() = defaults;
        Session::instance()._reset();
        SalesTest::TearDown();
    }

    void signInAs(const char* user) {
        Json a = Json::object();
        // Kept as the account's "user" object, whose role and perms decide what the session can
        // do.
        a["user"] = Json::parse(user);
        runTask(Session::instance()._keepAccount(a));
    }
    void setting(const QString& key, const QString& value) {
        runTask(Session::instance().saveSettings(oneSetting(key, value)));
    }
    // Tea as the catalogue offers it for selling.
    Json teaRecord() {
        // Stock 48 matches the two receipts. Only batchA is offered, with its 8.
        Json p = Json::object({{"uid", toStd(tea)}, {"name", "Tea"}, {"unit", "Cup"}, {"price", 64}, {"stock", 48}});
        p["batches"] = Json::array({Json{{"uid", toStd(batchA)}, {"qty", 8}, {"price", 64}}});
        return p;
    }
    // A bill of ten cups of tea without a batch: Rs 640.
    std::shared_ptr<CartModel> bill640() {
        auto bill = std::make_shared<CartModel>();
        Json p = teaRecord();
        // Without batches the line takes no batch. Quantity 10 at 64 makes the subtotal 640.
        p.erase("batches");
        EXPECT_FALSE(bill->add(p));
        bill->setQty(tea, 10);
        return bill;
    }

    BillRoutes defaults;
    std::vector<std::pair<QString, Json>> posts;
    std::function<void()> duringPost;
    bool failPost = false;
    bool withoutDetail = false;  // the save answers without the stored sale
    QString tea;
    QString batchA;
};

TEST_F(BillSavingTest, ChecksComeInOrder) {
    auto empty = std::make_shared<CartModel>();
    // An empty quotation is refused too: "Add products first" is the first check for both kinds.
    empty->setQuote(true);
    EXPECT_EQ(problemOf(empty), "Add products first.");

    auto bill = bill640();
    CartLine zero = bill->lines()[0];
    zero.qty = 0;
    zero.name = "Zero";
    CartLine negative = bill->lines()[0];
    negative.price = -1;
    negative.name = "Minus";
    // Lines are checked one after another, each completely. With Zero first its quantity is
    // reported; with Minus first its price is.
    bill->_setLines({zero, negative});
    EXPECT_EQ(problemOf(bill), "The quantity of Zero must be more than 0.");
    bill->_setLines({negative, zero});
    EXPECT_EQ(problemOf(bill), "The price of Minus cannot be less than 0.");
    EXPECT_TRUE(posts.empty());
    // A refused bill posts nothing and gets no sale uid.
    EXPECT_FALSE(bill->ref());
}

TEST_F(BillSavingTest, DiscountLimits) {
    auto bill = std::make_shared<CartModel>();
    Json p = teaRecord();
    p.erase("batches");
    p["price"] = 64;
    bill->add(p);  // subtotal 64
    // A fixed discount may exceed the 64 subtotal by less than 0.01: 64.009 passes and 64.01
    // fails. A percentage may reach 100 but not 100.01.
    const struct {
        bool percent;
        double value;
        std::optional<QString> sentence;
    } cases[] = {
        {false, 64.009, std::nullopt},
        {false, 64.01, QString("The discount (Rs 64.01) is more than the bill (Rs 64).")},
        {true, 100, std::nullopt},
        {true, 100.01, QString("A discount cannot be more than 100%.")},
    };
    for (const auto& c : cases) {
        bill->setDiscount(c.percent, c.value);
        EXPECT_EQ(discountError(*bill), c.sentence) << c.value;
        EXPECT_EQ(billProblem(*bill), c.sentence) << c.value;
    }
    // A stored negative discount is read as it is and refused.
    Json stored = bill->toJson();
    // fromJson keeps -1 as stored, so the lower limit is checked apart from the setter.
    stored["discount"] = -1;
    EXPECT_EQ(discountError(*CartModel::fromJson(stored)), QString("The discount cannot be less than 0."));
}

TEST_F(BillSavingTest, PaidNowAndUdhaar) {
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    auto bill = bill640();
    bill->setPayMode("partial");
    // Spaces around the amount are accepted. The refusal is about udhaar, not about an unreadable
    // entry.
    bill->setPaidText(" 200 ");
    EXPECT_EQ(problemOf(bill), "The full amount must be paid. You cannot sell on udhaar.");
    bill->setPaidText("abc");
    EXPECT_EQ(problemOf(bill), "Enter the amount paid.");
    bill->setPaidText("");
    EXPECT_EQ(billProblem(*bill), QString("Enter the amount paid."));
    bill->setPaidText("640");
    // At the full 640, billPaid is nullopt: nothing is owed.
    EXPECT_EQ(billPaid(*bill), std::nullopt);

    signInAs(R"({"role":"cashier","perms":["sales.add","sale.udhaar"]})");
    bill->setPaidText("200");
    // With the udhaar right, paying 200 of 640 still needs a saved customer.
    EXPECT_EQ(problemOf(bill), "Udhaar needs a saved customer. Choose or add one.");
    bill->setPayMode("udhaar");
    EXPECT_EQ(billProblem(*bill), QString("Udhaar needs a saved customer. Choose or add one."));
    bill->setCustomer(customer("Ali"), "Ali", "0300");
    bill->setPayMode("udhaar");
    // In udhaar mode with a customer, paid is 0.
    EXPECT_EQ(billPaid(*bill), 0.0);
    EXPECT_EQ(billProblem(*bill), std::nullopt);

    // Paid in full at or above the total: paid goes as null, no right or customer needed.
    signInAs(R"({"role":"cashier","perms":["sales.add"]})");
    auto full = bill640();
    full->setPayMode("partial");
    full->setPaidText("640");
    const BillSaved saved = runTask(submitBill(full));
    // A full payment goes as null for paid.
    EXPECT_TRUE(posts.back().second["paid"].is_null());
    EXPECT_EQ(asDouble(saved.sale["total"]), 640);
}

TEST_F(BillSavingTest, SavesASaleAndReadsItBack) {
    setting("tables_on", "1");
    // Tables on, one hall with tables 1 and 2, and a pharmacy: lines go with medicine_uid and
    // pack_size.
    setting("rooms_json", R"([{"name":"Hall","tables":["1","2"]}])");
    setting("biz_kind", "pharmacy");
    auto bill = std::make_shared<CartModel>();
    ASSERT_FALSE(bill->add(teaRecord()));
    bill->setQty(tea, 2);
    bill->setLineNote(bill->lines()[0].key(), "hot");
    bill->setTable("Hall", "2");
    bill->setNote("  thanks ");
    const BillSaved saved = runTask(submitBill(bill));
    EXPECT_FALSE(saved.quote);
    EXPECT_EQ(saved.no, "S-00001");
    // The sale uid the bill keeps as its ref is the uid of the stored sale.
    EXPECT_EQ(saved.uid, *bill->ref());
    EXPECT_EQ(asStr(saved.sale["uid"]), saved.uid);
    EXPECT_EQ(asDouble(saved.sale["total"]), 128);

    const Json body = posts.back().second;
    EXPECT_EQ(posts.back().first, "/sales/receipt");
    // The exact keys of a sale body, in order.
    EXPECT_EQ(keyList(body), QStringList({"uid", "customer_uid", "customer_name", "customer_phone", "lines", "discount",
                                          "discount_type", "note", "paid", "method", "account_code", "room_name",
                                          "table_name", "order_type", "extras"}));
    EXPECT_EQ(keyList(body["lines"][0]), QStringList({"medicine_uid", "pack_size", "qty", "price", "batch_uid"}));
    // A price left at the list price goes as -1.0.
    EXPECT_EQ(body["lines"][0]["price"], -1.0);
    // The note is sent trimmed.
    EXPECT_EQ(body["note"], "thanks");
    EXPECT_EQ(body["order_type"], "");  // no kitchen for a pharmacy, but the table still goes
    EXPECT_EQ(body["table_name"], "2");
    // Line notes go in extras, keyed by line.
    EXPECT_EQ(body["extras"][0]["note"], "hot");
    EXPECT_TRUE(body["customer_uid"].is_null());

    // Takeaway, or tables off: no table keys.
    setting("biz_kind", "restaurant");
    bill->setOrderType("takeaway");
    runTask(submitBill(bill));
    // Takeaway sends no table_name. With tables off, dine_in sends no room_name either.
    EXPECT_FALSE(posts.back().second.contains("table_name"));
    EXPECT_EQ(posts.back().second["order_type"], "takeaway");
    setting("tables_on", "0");
    bill->setOrderType("dine_in");
    runTask(submitBill(bill));
    EXPECT_FALSE(posts.back().second.contains("room_name"));
}

TEST_F(BillSavingTest, TheSaleUidLastsWhileTheBillIsUnchanged) {
    auto bill = bill640();
    failPost = true;
    // A failed post still fixes the bill's ref, and the retry below reuses the same uid.
    EXPECT_THROW(runTask(submitBill(bill)), ApiException);
    const auto first = bill->ref();
    ASSERT_TRUE(first);
    EXPECT_THROW(runTask(submitBill(bill)), ApiException);
    EXPECT_EQ(posts[1].second["uid"], posts[0].second["uid"]);

    // The change gives the next attempt a new uid.
    bill->setDiscount(false, 10);
    failPost = false;
    runTask(submitBill(bill));
    EXPECT_NE(bill->ref(), first);
    EXPECT_EQ(asStr(posts.back().second["uid"]), *bill->ref());
    // The same unchanged bill again is the same sale: the store answers the stored one.
    const BillSaved again = runTask(submitBill(bill));
    EXPECT_EQ(again.no, "S-00001");
    EXPECT_EQ(count("sales"), 1);

    // Quotations take a new uid on every attempt and leave the bill's uid alone.
    bill->setQuote(true);
    const auto ref = bill->ref();
    const BillSaved q1 = runTask(submitBill(bill));
    runTask(submitBill(bill));
    EXPECT_TRUE(q1.quote);
    EXPECT_EQ(q1.no, "Q-00001");
    EXPECT_TRUE(q1.sale.is_null());
    EXPECT_NE(posts[posts.size() - 1].second["uid"], posts[posts.size() - 2].second["uid"]);
    EXPECT_EQ(count("quotations"), 2);
    EXPECT_EQ(bill->ref(), ref);
    // A quotation body carries only the first eight keys of a sale body.
    EXPECT_EQ(keyList(posts.back().second), QStringList({"uid", "customer_uid", "customer_name", "customer_phone",
                                                         "lines", "discount", "discount_type", "note"}));
}

TEST_F(BillSavingTest, RightsShapeTheBody) {
    signInAs(R"({"role":"cashier","perms":["sales.add","sale.price","quotations.add"]})");
    auto bill = bill640();
    bill->setDiscount(false, 5);
    bill->setPrice(tea, 64.00005);  // stored 64.0001: within 0.0001 of the list price
    // Rights of price but not discount: the discount of 5 goes as 0, and the price within 0.0001
    // of the list goes as -1. A bill without a batch sends no batch_uid.
    Json body = saleBody(*bill, "u", std::nullopt, {true, false}, false, true);
    EXPECT_EQ(body["discount"], 0.0);
    EXPECT_EQ(body["lines"][0]["price"], -1.0);
    EXPECT_FALSE(body["lines"][0].contains("batch_uid"));
    bill->setPrice(tea, 70);
    // With the price right the changed price 70 goes out. Without it, -1 goes, meaning the list
    // price.
    EXPECT_EQ(billLines(*bill, {true, false})[0]["price"], 70.0);
    EXPECT_EQ(billLines(*bill, {false, false})[0]["price"], -1.0);
    // Without sale.discount the discount goes as 0, and the store takes the bill.
    const BillSaved saved = runTask(submitBill(bill));
    EXPECT_EQ(posts.back().second["discount"], 0.0);
    // 10 cups at 70 with no discount is 700.
    EXPECT_EQ(asDouble(saved.sale["total"]), 700);

    signInAs(R"({"role":"cashier","perms":["customers"]})");
    // Without sales.add a sale is refused. A quotation without quotations.add is refused in its
    // own words.
    EXPECT_EQ(problemOf(bill), "You cannot make sales.");
    bill->setQuote(true);
    EXPECT_EQ(problemOf(bill), "You cannot make quotations.");
}

TEST_F(BillSavingTest, SerialNumbersAreNeededForASaleOnly) {
    auto bill = std::make_shared<CartModel>();
    Json phone = teaRecord();
    phone["name"] = "Phone";
    // track_serial asks for a serial number before a sale. The quotation below needs none.
    phone["track_serial"] = true;
    bill->add(phone);
    EXPECT_EQ(problemOf(bill), "Enter the serial or IMEI number of Phone.");
    EXPECT_EQ(billProblem(*bill), QString("Enter the serial or IMEI number of Phone."));
    bill->setQuote(true);
    EXPECT_EQ(billProblem(*bill), std::nullopt);
    EXPECT_TRUE(runTask(submitBill(bill)).quote);
}

TEST_F(BillSavingTest, TheSaleIsTakenFromTheSaveAnswerInOneRequest) {
    auto bill = bill640();
    const BillSaved saved = runTask(submitBill(bill));
    // The stored sale comes with the save answer, with no second request. It matches what the
    // store reads for that uid.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.back().first, "/sales/receipt");
    EXPECT_EQ(saved.no, "S-00001");
    EXPECT_EQ(saved.sale, runTask(Repo::job(&Repo::sale, saved.uid)));
    EXPECT_EQ(asStr(saved.sale["items"][0]["name"]), "Tea");
}

TEST_F(BillSavingTest, ASaveAnswerWithoutTheStoredSaleStillEndsTheSave) {
    withoutDetail = true;
    auto bill = bill640();
    const BillSaved saved = runTask(submitBill(bill));
    // Without the stored sale, the result is built from the uid, the S-00001 number as ref, the
    // 640 total and no items.
    EXPECT_EQ(saved.sale,
              Json::parse(R"({"uid":")" + saved.uid.toStdString() + R"(","ref":"S-00001","total":640.0,"items":[]})"));
}

TEST_F(BillSavingTest, ABillIsLeftAloneWhileItsSaleIsPosted) {
    auto bill = bill640();
    CartMessage answer;
    // Runs while the post is in flight. The add is refused, the note is dropped and saving() is
    // true; afterwards the mark is gone and the total is still 640.
    duringPost = [&] {
        answer = bill->add(teaRecord());
        bill->setNote("changed");
        EXPECT_TRUE(bill->saving());
    };
    const BillSaved saved = runTask(submitBill(bill));
    EXPECT_EQ(answer, QString("This bill is being saved."));
    EXPECT_FALSE(bill->saving());
    EXPECT_EQ(bill->note(), "");
    EXPECT_EQ(asDouble(saved.sale["total"]), 640);
    EXPECT_EQ(bill->ref(), saved.uid);

    // The mark ends with a failed attempt too.
    failPost = true;
    bill->setNote("again");
    // A failed attempt also clears the saving mark.
    EXPECT_THROW(runTask(submitBill(bill)), ApiException);
    EXPECT_FALSE(bill->saving());
}

TEST_F(BillSavingTest, ErrorTexts) {
    EXPECT_EQ(billErrorText(std::make_exception_ptr(BillProblem("Add products first."))), "Add products first.");
    // A BillProblem or an ApiException gives its own message. Any other exception gives the
    // general retry text.
    EXPECT_EQ(billErrorText(std::make_exception_ptr(ApiException("Customer not found", "not_found", 404))),
              "Customer not found");
    EXPECT_EQ(billErrorText(std::make_exception_ptr(std::runtime_error("x"))),
              "Something went wrong. Please try again.");
    // The refusal of a bill being saved reads in Roman Urdu too.
    runTask(Lang::instance().set(QStringLiteral("ur")));
    EXPECT_EQ(kasro::tr(QStringLiteral("This bill is being saved.")), "Yeh bill save ho raha hai.");
    runTask(Lang::instance().set(QStringLiteral("en")));
}

TEST_F(BillSavingTest, HallsForSelling) {
    const struct {
        const char* tablesOn;
        const char* rooms;
        QStringList names;
    } cases[] = {
        {"0", R"([{"name":"Hall","tables":["1"]}])", {}},
        {"1",
         R"([{"name":"Hall","tables":["1",{"name":"2"}]},{"name":"Roof","tables":[{"x":1},{"name":""}]},
                  {"name":"Yard","tables":"1,2"},"junk"])",
         {"Hall"}},
        {"1", "not json", {}},
        {"1", R"({"name":"Hall"})", {}},
    };
    for (const auto& c : cases) {
        setting("tables_on", c.tablesOn);
        setting("rooms_json", c.rooms);
        QStringList names;
        for (const Json& hall : saleHalls()) names << asStr(hall["name"]);
        EXPECT_EQ(names, c.names) << c.rooms;
    }
    // hallTables keeps plain strings and name fields. It drops null names and the empty string but
    // keeps " ".
    EXPECT_EQ(hallTables(Json::parse(R"({"tables":["1",{"name":"2"},{"name":null},""," "]})")),
              QStringList({"1", "2", " "}));
    EXPECT_TRUE(orderTakesTable("dine_in"));
    // No order type counts as dine-in and takes a table. Unknown or null types have an empty
    // label.
    EXPECT_TRUE(orderTakesTable(""));
    EXPECT_FALSE(orderTakesTable("takeaway"));
    EXPECT_FALSE(orderTakesTable("delivery"));
    EXPECT_EQ(orderTypeLabel("delivery"), "Delivery");
    EXPECT_EQ(orderTypeLabel("drive"), "");
    EXPECT_EQ(orderTypeLabel(Json()), "");
}

}  // namespace kasro::test
