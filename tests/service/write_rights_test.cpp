// One table of changes made by the owner, managers and cashiers: each change is made through the app's
// own router on a fresh store, and the same change is pushed and imported to the service, which must
// answer as the router did (a cashier never imports).
#include <QDateTime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/perms.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/local_api.h"
#include "data/store.h"
#include "service_fixture.h"
#include "support/coro.h"
#include "sync/sync_service.h"

namespace kasro::test {
namespace {

// One row of the members table, run by runPhase: the role picks the service account that pushes
// and imports, and the role with grants picks the router's Caller through callerOf.
struct Member {
    const char* name;
    const char* role;
    std::optional<QStringList> grants;  // none: no grant list
    // runPhase(0) runs only the phase-0 rows and runPhase(1) only the phase-1 rows; phase 1 first
    // sets the shop's manager and cashier lists to "sales.add", matching the grants here.
    int phase;                          // the service holds one manager and one cashier grant list at a time
};

// Built once on first call; a member's index k goes into every tag, so each member's seeded uids
// differ from every other member's.
const std::vector<Member>& members() {
    static const std::vector<Member> list{
        {"owner", "owner", std::nullopt, 0},
        {"manager", "manager", std::nullopt, 0},
        {"default cashier", "cashier", QStringList{QStringLiteral("sales")}, 0},
        {"sales-only manager", "manager", QStringList{QStringLiteral("sales.add")}, 1},
        {"sales-only cashier", "cashier", QStringList{QStringLiteral("sales.add")}, 1},
    };
    return list;
}

// The owner's records a change works on, by uid, on either side.
struct Shop {
    // openStore fills product, customer, purchase, batch, sale and payment; purchaseMove and
    // salePayment stay empty, and no router step reads them.
    QString product, batch, customer, purchase, purchaseMove, sale, salePayment, payment;
};

// What the app's router is asked for the change; every call must pass for the change to count as made.
using RouterSteps = std::function<void(const Shop&, const std::function<void(QString, QString, Json)>&)>;
// The rows pushed (and imported) for the same change, given the seed's rows by name.
using PushRows = std::function<Json(const std::map<QString, Json>& seed, const QString& tag)>;

// One row of the change table: router says what the app is asked, rows says what goes to the
// service, and table is checked on both sides of the verdict.
struct Change {
    const char* what;
    RouterSteps router;
    PushRows rows;
    const char* table;  // the table whose row the service names when it refuses
};

// Joins prefix and tag, e.g. "m" with tag "t2x5p" gives "mt2x5p"; every seeded or pushed uid is
// built this way, so rows from different tags never clash.
std::string uidOf(const char* prefix, const QString& tag) {
    return QString(QString::fromLatin1(prefix) + tag).toStdString();
}

// A sale request with one line of the owner's product and batch; the keys in extra are added at
// the top level or replace keys there, e.g. customer_uid, discount, date or paid.
Json saleBody(const Shop& s, double qty, double price, Json extra = Json::object()) {
    Json b{{"lines",
            Json::array({{{"medicine_uid", s.product}, {"batch_uid", s.batch}, {"qty", qty}, {"price", price}}})}};
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    return b;
}

// Copies a row and overwrites only the given fields, so the uid stays and the pushed row edits the
// seeded one; passing "uid" in fields (as the new-line change does) makes a new row instead.
Json changed(const Json& row, Json fields) {
    Json out = row;
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = it.value();
    return out;
}

// A new sale pushed with one line: its uid is the tag.
Json pushedSale(const std::map<QString, Json>& seed, const QString& tag, double qty, double price, Json extra) {
    // The "n" prefix keeps the new sale apart from the seeded sale, whose uid starts with "s".
    const std::string uid = uidOf("n", tag);
    // Totals follow from qty and price, e.g. 5 at 100 gives subtotal, total and paid of 500,
    // before extra replaces any of them.
    Json sale{{"uid", uid},
              {"no", nullptr},
              {"customer_uid", nullptr},
              {"date", "2026-12-10 10:00:00"},
              {"subtotal", qty * price},
              {"discount", 0},
              {"tax", 0},
              {"total", qty * price},
              {"paid", qty * price}};
    // Applied after the defaults, so e.g. {"paid", 0} turns the sale to credit and {"no", 1}
    // claims a number.
    for (auto it = extra.begin(); it != extra.end(); ++it) sale[it.key()] = it.value();
    // The line's cost of 40 matches the seeded batch cost; amount is qty times price.
    const Json line{{"uid", "l" + uid},
                    {"sale_uid", uid},
                    {"medicine_uid", seed.at(QStringLiteral("product"))["uid"]},
                    {"batch_uid", seed.at(QStringLiteral("batch"))["uid"]},
                    {"qty", qty},
                    {"price", price},
                    {"cost", 40},
                    {"amount", qty * price}};
    // Only the sale and its line are pushed, with no stock move or payment row.
    return {{"sales", {sale}}, {"sale_items", {line}}};
}

// Each change pairs what the app's router is asked with the rows that make the same change at the
// service; its index i goes into the tags.
const std::vector<Change>& changes() {
    using Do = std::function<void(QString, QString, Json)>;
    static const std::vector<Change> list{
        {"a stock move of +1e9",
         [](const Shop& s, const Do& call) {
             // The router adjusts the batch by 1e9; the push is a new stock move with reason
             // "adjust" whose src_uid is the batch.
             call("POST", "inventory/batches/" + s.batch + "/adjust", {{"qty", 1e9}});
         },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             return Json{{"stock_moves",
                          {{{"uid", uidOf("x", tag)},
                            {"medicine_uid", seed.at(QStringLiteral("product"))["uid"]},
                            {"batch_uid", seed.at(QStringLiteral("batch"))["uid"]},
                            {"date", "2026-12-10 10:00:00"},
                            {"qty_delta", 1e9},
                            {"reason", "adjust"},
                            {"src_uid", seed.at(QStringLiteral("batch"))["uid"]}}}}};
         },
         "stock_moves"},
        {"the owner's purchase stock move rewritten to 999,999,999,999",
         [](const Shop& s, const Do& call) {
             // Here the push rewrites the seeded purchase move in place (same uid) rather than
             // adding a move, while the router can only reach it by an adjustment.
             call("POST", "inventory/batches/" + s.batch + "/adjust", {{"qty", 999'999'999'999.0}});
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"stock_moves",
                          {changed(seed.at(QStringLiteral("purchaseMove")), {{"qty_delta", 999'999'999'999.0}})}}};
         },
         "stock_moves"},
        {"a batch repriced from 40/100 to 0.01/1",
         [](const Shop& s, const Do& call) {
             // The router buys 1 unit on the existing batch at cost 0.01 and price 1; the push
             // rewrites the seeded batch's cost and price directly.
             call(
                 "POST", "purchases",
                 {{"paid", 0},
                  {"lines",
                   {{{"medicine_uid", s.product}, {"batch_uid", s.batch}, {"qty", 1}, {"cost", 0.01}, {"price", 1}}}}});
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"batches", {changed(seed.at(QStringLiteral("batch")), {{"cost", 0.01}, {"price", 1}})}}};
         },
         "batches"},
        {"a customer payment of 1e9",
         [](const Shop& s, const Do& call) {
             // A new payment of 1e9 against the owner's customer, pushed as a fresh payments row
             // with no number.
             call("POST", "payments", {{"customer_uid", s.customer}, {"amount", 1e9}});
         },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             return Json{{"payments",
                          {{{"uid", uidOf("x", tag)},
                            {"no", nullptr},
                            {"customer_uid", seed.at(QStringLiteral("customer"))["uid"]},
                            {"date", "2026-12-10 10:00:00"},
                            {"amount", 1e9},
                            {"method", "cash"}}}}};
         },
         "payments"},
        {"the owner's payment cut to 0.01",
         [](const Shop& s, const Do& call) {
             // Both steps must pass: the owner's 500 payment is deleted and a 0.01 payment is
             // posted in its place, which the push does by rewriting the seeded payment's amount.
             call("DELETE", "payments/" + s.payment, Json::object());
             call("POST", "payments", {{"customer_uid", s.customer}, {"amount", 0.01}});
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"payments", {changed(seed.at(QStringLiteral("payment")), {{"amount", 0.01}})}}};
         },
         "payments"},
        {"a customer's opening balance changed",
         [](const Shop& s, const Do& call) {
             // Name and phone are sent as seeded, so only the opening balance differs, from 0 to
             // 5000.
             call("PUT", "customers/" + s.customer,
                  {{"name", "Asad"}, {"phone", "03001234567"}, {"opening_balance", 5000}});
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"customers", {changed(seed.at(QStringLiteral("customer")), {{"opening_balance", 5000}})}}};
         },
         "customers"},
        {"a new line of 1,000 units at 0 on the owner's sale",
         [](const Shop& s, const Do& call) {
             // The owner's sale of 7 at 100 is deleted and posted again with an extra line of
             // 1,000 at price 0.
             call("DELETE", "sales/" + s.sale, Json::object());
             Json body = saleBody(s, 7, 100, {{"customer_uid", s.customer}});
             body["lines"].push_back(
                 {{"medicine_uid", s.product}, {"batch_uid", s.batch}, {"qty", 1000}, {"price", 0}});
             call("POST", "sales", body);
         },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             // The seeded line is copied under a new uid with qty 1000, price 0 and amount 0, so
             // it is a second line on the seeded sale.
             return Json{{"sale_items",
                          {changed(seed.at(QStringLiteral("saleLine")),
                                   {{"uid", uidOf("x", tag)}, {"qty", 1000}, {"price", 0}, {"amount", 0}})}}};
         },
         "sale_items"},
        {"the owner's sale moved to another customer",
         [](const Shop& s, const Do& call) {
             // Posted again without customer_uid; the push sets customer_uid to null and
             // customer_name to "Walk-in".
             call("DELETE", "sales/" + s.sale, Json::object());
             call("POST", "sales", saleBody(s, 7, 100));
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"sales",
                          {changed(seed.at(QStringLiteral("sale")),
                                   {{"customer_uid", nullptr}, {"customer_name", "Walk-in"}})}}};
         },
         "sales"},
        {"the owner's sale moved to another date",
         [](const Shop& s, const Do& call) {
             call("DELETE", "sales/" + s.sale, Json::object());
             // With the clock fixed at 2024-06-01, the router's date is one month back; the push
             // likewise moves the seeded 2026-12-01 date to 2026-11-01.
             call("POST", "sales", saleBody(s, 7, 100, {{"customer_uid", s.customer}, {"date", "2024-05-01"}}));
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{{"sales", {changed(seed.at(QStringLiteral("sale")), {{"date", "2026-11-01 10:00:00"}})}}};
         },
         "sales"},
        {"the owner's sale rewritten from 700 to 1",
         [](const Shop& s, const Do& call) {
             call("DELETE", "sales/" + s.sale, Json::object());
             // A discount of 699 on 7 at 100: 700 - 699 = 1, which the push writes as total and
             // paid.
             call("POST", "sales", saleBody(s, 7, 100, {{"customer_uid", s.customer}, {"discount", 699}}));
         },
         [](const std::map<QString, Json>& seed, const QString&) {
             return Json{
                 {"sales", {changed(seed.at(QStringLiteral("sale")), {{"discount", 699}, {"total", 1}, {"paid", 1}})}}};
         },
         "sales"},
        {"a second sale numbered 1", [](const Shop& s, const Do& call) { call("POST", "sales", saleBody(s, 1, 100)); },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             // The pushed sale claims number 1; when the change is made, no stored sale may keep
             // "no" equal to 1.
             return pushedSale(seed, tag, 1, 100, {{"no", 1}});
         },
         "sales"},
        {"a new sale with a discount of 499",
         [](const Shop& s, const Do& call) {
             // 5 at 100 is 500; less 499 leaves total and paid of 1.
             call("POST", "sales", saleBody(s, 5, 100, {{"discount", 499}}));
         },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             return pushedSale(seed, tag, 5, 100, {{"discount", 499}, {"total", 1}, {"paid", 1}});
         },
         "sales"},
        {"a new sale below the list price",
         [](const Shop& s, const Do& call) { call("POST", "sales", saleBody(s, 1, 50)); },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             // Price 50 against the product's 100; a refusal must name sale_items, the line's
             // table, not sales.
             return pushedSale(seed, tag, 1, 50, Json::object());
         },
         "sale_items"},
        {"a new sale on credit",
         [](const Shop& s, const Do& call) {
             // A named customer paying 0; callerOf ties this to the "sale.udhaar" right.
             call("POST", "sales", saleBody(s, 1, 100, {{"customer_uid", s.customer}, {"paid", 0}}));
         },
         [](const std::map<QString, Json>& seed, const QString& tag) {
             return pushedSale(seed, tag, 1, 100,
                               {{"customer_uid", seed.at(QStringLiteral("customer"))["uid"]}, {"paid", 0}});
         },
         "sales"},
        {"a new product",
         [](const Shop&, const Do& call) {
             // The pushed medicine leaves out cost, as does the router call.
             call("POST", "medicines", {{"name", "Brufen"}, {"price", 20}});
         },
         [](const std::map<QString, Json>&, const QString& tag) {
             return Json{{"medicines", {{{"uid", uidOf("x", tag)}, {"name", "Brufen"}, {"price", 20}}}}};
         },
         "medicines"},
    };
    return list;
}

// The owner's records in the service's rows, with uids made from the tag.
std::map<QString, Json> seedRows(const QString& tag) {
    // Every uid is a letter prefix plus the tag, e.g. "b" plus the tag for the batch.
    const auto id = [&](const char* name) { return uidOf(name, tag); };
    std::map<QString, Json> r;
    // The seed holds one complete shop state: a purchase of 2000 at 40 (80000), a batch at 40/100,
    // a sale of 7 at 100 (700) with its -7 move and 700 payment, and a separate 500 payment.
    r[QStringLiteral("product")] = {{"uid", id("m")}, {"name", "Panadol"}, {"price", 100}, {"cost", 40}};
    r[QStringLiteral("customer")] = {
        {"uid", id("c")}, {"name", "Asad"}, {"phone", "03001234567"}, {"opening_balance", 0}};
    r[QStringLiteral("purchase")] = {
        {"uid", id("p")}, {"no", nullptr}, {"date", "2026-12-01 09:00:00"}, {"total", 80000}, {"paid", 80000}};
    r[QStringLiteral("batch")] = {
        {"uid", id("b")}, {"medicine_uid", id("m")}, {"purchase_uid", id("p")}, {"cost", 40}, {"price", 100}};
    r[QStringLiteral("purchaseLine")] = {
        {"uid", id("pi")}, {"purchase_uid", id("p")}, {"medicine_uid", id("m")}, {"batch_uid", id("b")}, {"qty", 2000},
        {"cost", 40},      {"amount", 80000}};
    r[QStringLiteral("purchaseMove")] = {
        {"uid", id("mp")},   {"medicine_uid", id("m")}, {"batch_uid", id("b")}, {"date", "2026-12-01 09:00:00"},
        {"qty_delta", 2000}, {"reason", "purchase"},    {"src_uid", id("p")}};
    r[QStringLiteral("sale")] = {{"uid", id("s")},
                                 {"no", nullptr},
                                 {"customer_uid", id("c")},
                                 {"customer_name", "Asad"},
                                 {"date", "2026-12-01 10:00:00"},
                                 {"subtotal", 700},
                                 {"discount", 0},
                                 {"tax", 0},
                                 {"total", 700},
                                 {"paid", 700}};
    r[QStringLiteral("saleLine")] = {{"uid", id("si")},
                                     {"sale_uid", id("s")},
                                     {"medicine_uid", id("m")},
                                     {"batch_uid", id("b")},
                                     {"qty", 7},
                                     {"price", 100},
                                     {"cost", 40},
                                     {"amount", 700}};
    r[QStringLiteral("saleMove")] = {
        {"uid", id("ms")}, {"medicine_uid", id("m")}, {"batch_uid", id("b")}, {"date", "2026-12-01 10:00:00"},
        {"qty_delta", -7}, {"reason", "sale"},        {"src_uid", id("s")}};
    r[QStringLiteral("salePayment")] = {{"uid", id("ps")},
                                        {"no", nullptr},
                                        {"customer_uid", id("c")},
                                        {"sale_uid", id("s")},
                                        {"date", "2026-12-01 10:00:00"},
                                        {"amount", 700},
                                        {"method", "cash"}};
    r[QStringLiteral("payment")] = {{"uid", id("pc")},         {"no", nullptr},
                                    {"customer_uid", id("c")}, {"date", "2026-12-02 10:00:00"},
                                    {"amount", 500},           {"method", "cash"}};
    return r;
}

// Groups the named rows by service table; payments and stock_moves each get two rows, so saleMove
// and salePayment reach the service only through here.
Json seedChanges(const std::map<QString, Json>& r) {
    return {{"medicines", {r.at(QStringLiteral("product"))}},
            {"customers", {r.at(QStringLiteral("customer"))}},
            {"purchases", {r.at(QStringLiteral("purchase"))}},
            {"batches", {r.at(QStringLiteral("batch"))}},
            {"purchase_items", {r.at(QStringLiteral("purchaseLine"))}},
            {"sales", {r.at(QStringLiteral("sale"))}},
            {"sale_items", {r.at(QStringLiteral("saleLine"))}},
            {"payments", {r.at(QStringLiteral("salePayment")), r.at(QStringLiteral("payment"))}},
            {"stock_moves", {r.at(QStringLiteral("purchaseMove")), r.at(QStringLiteral("saleMove"))}}};
}

// Every row of a changes map stamped with one time.
Json stamped(Json changes, qint64 at) {
    // Each table's rows are taken by reference, so the stamp lands in the copy that is returned.
    for (auto& [table, rows] : changes.items())
        for (Json& row : rows) row["updated_at"] = at;
    return changes;
}

// Checks that each push or import the service accepts is one the router lets the same member make,
// and each it refuses is one the router refuses.
class WriteRights : public ServiceTest {
protected:
    // The store is closed before the service fixture tears down, so LocalApi and Repo no longer
    // point at it.
    void TearDown() override {
        closeStore();
        ServiceTest::TearDown();
    }

    // A fresh store with the owner's records, made through the router as the owner.
    Shop openStore() {
        // Each call starts from nothing: the previous database is dropped and an in-memory one
        // takes its place, with the clock fixed at 2024-06-01 08:09:10.
        closeStore();
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(8, 9, 10)));
        m_db = std::make_unique<AppDb>(QStringLiteral(":memory:"));
        Repo::useDb(m_db.get());
        Repo::setWriteBlock({});
        SyncService::serviceNumbering = false;
        // The lambda reads m_who at each call, so routerLets switches the caller by assigning
        // m_who alone.
        LocalApi::caller = [this] { return m_who; };
        // The owner's records are always made as the owner, whoever is tested afterwards.
        m_who = callerOf(QStringLiteral("owner"), std::nullopt);
        Shop s;
        s.product = textOf(call("POST", "medicines", {{"name", "Panadol"}, {"price", 100}, {"cost", 40}})["uid"]);
        s.customer = textOf(call("POST", "customers", {{"name", "Asad"}, {"phone", "03001234567"}})["uid"]);
        // The purchase line names no batch, so the batch made for it is read back from
        // purchase_items below.
        s.purchase = textOf(
            call("POST", "purchases",
                 {{"paid", 0},
                  {"lines", {{{"medicine_uid", s.product}, {"qty", 2000}, {"cost", 40}, {"price", 100}}}}})["uid"]);
        s.batch = textOf(runTask(Repo::call([uid = s.purchase](Db& db) {
            return db.scalar(QStringLiteral("SELECT batch_uid FROM purchase_items WHERE purchase_uid = ?"),
                             Json::array({uid}));
        })));
        // A sale of 7 at 100 to the customer, then a 500 payment, mirroring the seeded sale and
        // payment.
        s.sale = textOf(call("POST", "sales", saleBody(s, 7, 100, {{"customer_uid", s.customer}}))["uid"]);
        s.payment = textOf(call("POST", "payments", {{"customer_uid", s.customer}, {"amount", 500}})["uid"]);
        return s;
    }
    // Does nothing with no store open; the caller is cleared and Repo let go of the database
    // before it is destroyed, then the clock is freed.
    void closeStore() {
        if (!m_db) return;
        LocalApi::caller = {};
        Repo::useDb(nullptr);
        m_db.reset();
        Clock::reset();
    }
    // perms come from the role and grants; seeCost and the three sale rights are then read from
    // those perms.
    static Caller callerOf(const QString& role, const std::optional<QStringList>& grants) {
        Caller c;
        c.role = role;
        c.perms = Perms::effective(role, grants);
        c.seeCost = c.can(QStringLiteral("cost.view"));
        c.rights = {c.can(QStringLiteral("sale.price")), c.can(QStringLiteral("sale.discount")),
                    c.can(QStringLiteral("sale.udhaar"))};
        return c;
    }
    // Any method other than POST or PUT is sent as a delete, and the body is not used for it.
    Json call(const QString& method, const QString& path, const Json& body) {
        if (method == QLatin1String("POST")) return runTask(LocalApi::post(path, body));
        if (method == QLatin1String("PUT")) return runTask(LocalApi::put(path, body));
        return runTask(LocalApi::del(path));
    }

    // Whether the app's router lets the member make the change on a fresh copy of the owner's records.
    bool routerLets(const Member& m, const Change& c) {
        // A fresh store per change, so an earlier change (such as a deleted sale) never shapes a
        // later verdict.
        const Shop s = openStore();
        // Switched after openStore, so only the change's own steps run as the member.
        m_who = callerOf(QString::fromLatin1(m.role), m.grants);
        // Any ApiException from any step counts as a refusal; other exceptions are not caught.
        try {
            c.router(s, [this](QString method, QString path, Json body) { call(method, path, body); });
        } catch (const ApiException&) {
            return false;
        }
        return true;
    }

    void runPhase(int phase);

    std::unique_ptr<AppDb> m_db;
    Caller m_who;
};

// The members of one phase: each change through the router, then pushed and imported by the member.
void WriteRights::runPhase(int phase) {
    // The owner signs up and adds one manager and one cashier; members of the same role share that
    // account.
    const Account owner = signUp(QStringLiteral("owner@members.pk"));
    const Account manager = staff(owner, QStringLiteral("manager@members.pk"), QStringLiteral("manager"));
    const Account cashier = staff(owner, QStringLiteral("cashier@members.pk"), QStringLiteral("cashier"));
    int made = 0, refused = 0;
    {
        // Phase 1 restricts both roles before any member's row is pushed.
        if (phase == 1)
            ASSERT_EQ(put("/shop/permissions", {{"roles", {{"manager", {"sales.add"}}, {"cashier", {"sales.add"}}}}},
                          owner.token)
                          .status,
                      200);
        for (size_t k = 0; k < members().size(); ++k) {
            const Member& m = members()[k];
            if (m.phase != phase) continue;
            const QString role = QString::fromLatin1(m.role);
            // The member's role picks the account that pushes or imports; the owner's token is
            // used for seeding and pulling.
            const Account& who = role == QLatin1String("owner")     ? owner
                                 : role == QLatin1String("manager") ? manager
                                                                    : cashier;
            // The owner's records for every change this member makes, in one request.
            const auto tagOf = [k](size_t i, bool import) {
                // E.g. member 4, change 12, import gives "t4x12i"; push and import of a change
                // each get their own copy of the owner's records.
                return QStringLiteral("t%1x%2%3").arg(k).arg(i).arg(import ? 'i' : 'p');
            };
            // One copy of the owner's records per change and mode (15 changes times 2 modes gives
            // 30), all sent in one push.
            Json seeds = Json::object();
            for (size_t i = 0; i < changes().size(); ++i)
                for (const bool import : {false, true}) {
                    const Json one = seedChanges(seedRows(tagOf(i, import)));
                    for (auto it = one.begin(); it != one.end(); ++it)
                        for (const Json& row : it.value()) seeds[it.key()].push_back(row);
                }
            const qint64 seededAt = QDateTime::currentMSecsSinceEpoch();
            // Seeded rows are stamped 20 seconds before now and each change 10 seconds before its
            // own now, so the change is newer than what it edits.
            const Reply s = post(
                "/sync/push", {{"client_now", seededAt}, {"changes", stamped(seeds, seededAt - 20000)}}, owner.token);
            ASSERT_EQ(s.status, 200) << s.raw;
            // A since far past any version returns just the current version, the starting point
            // for reading what each later request stored.
            qint64 before = get("/sync/pull?since=999999999999999", owner.token).body["version"].get<qint64>();
            for (size_t i = 0; i < changes().size(); ++i) {
                const Change& c = changes()[i];
                // Asked once per change; the same verdict is expected of both the push and the
                // import.
                const bool lets = routerLets(m, c);
                for (const bool import : {false, true}) {
                    const QString tag = tagOf(i, import);
                    const std::string label = std::string(m.name) + (import ? " imports " : " pushes ") + c.what;
                    const std::map<QString, Json> seed = seedRows(tag);
                    // Device clocks in step with the service's, so an import's own times read as newer.
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    // A new customer beside the change: stored only when the whole request is.
                    Json rows = stamped(c.rows(seed, tag), now - 10000);
                    // The probe customer is new and harmless, so finding it stored shows the
                    // request was taken, and its absence on refusal shows nothing of a refused
                    // request was kept.
                    rows["customers"].push_back(
                        {{"uid", uidOf("q", tag)}, {"name", "Probe"}, {"updated_at", now - 10000}});
                    const Reply r =
                        import ? post("/sync/import", {{"mode", "merge"}, {"data", {{"tables", rows}}}}, who.token)
                               : post("/sync/push", {{"client_now", now}, {"changes", rows}}, who.token);
                    // Pulled by the owner since the last version, so only rows stored by this one
                    // request come back; before then moves forward.
                    const Json pulled =
                        get("/sync/pull?since=" + std::to_string(before) + "&limit=2000", owner.token).body;
                    const Json stored = pulled["changes"];
                    before = pulled["version"].get<qint64>();
                    // A cashier never imports, whatever the router lets them do.
                    if (lets && (!import || role != QLatin1String("cashier"))) {
                        ++made;
                        EXPECT_EQ(r.status, 200) << label << ": " << r.raw;
                        // Both the probe's customers table and the change's own table must come
                        // back.
                        EXPECT_TRUE(stored.contains("customers") && stored.contains(c.table)) << label;
                        if (stored.contains("sales"))
                            for (const Json& sale : stored["sales"]) EXPECT_NE(sale["no"], 1) << label;
                    } else {
                        ++refused;
                        // A refusal is either 403 or 400, and not one row, the probe included, may
                        // be stored.
                        EXPECT_TRUE(r.status == 403 || r.status == 400) << label << ": " << r.status << " " << r.raw;
                        EXPECT_TRUE(stored.empty()) << label << ": " << stored.dump();
                        // A cashier's import is refused as a whole, so only other refusals must
                        // name the table and the tag of the offending row.
                        if (!(import && role == QLatin1String("cashier"))) {
                            EXPECT_NE(r.message().indexOf(QString::fromLatin1(c.table)), -1) << label << ": " << r.raw;
                            EXPECT_NE(r.message().indexOf(tag), -1) << label << ": " << r.raw;
                        }
                    }
                }
            }
        }
    }
    // Each phase must both make and refuse at least one change, so a service that accepts
    // everything or refuses everything fails.
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
}

// The owner, the manager with no grant list and the cashier with the default list, against the
// shop's default permissions.
TEST_F(WriteRights, OwnerManagerAndDefaultCashierWriteWhatTheRouterLetsThem) { runPhase(0); }

// A manager and a cashier both limited to "sales.add", with the shop's lists set to the same.
TEST_F(WriteRights, MembersRestrictedToSellingWriteWhatTheRouterLetsThem) { runPhase(1); }

}  // namespace
}  // namespace kasro::test
