// Sync push, pull, import and the shared catalogue, against the running program.
#include <QDir>
#include <QFile>
#include <set>
#include <thread>

#include "service_fixture.h"

namespace kasro::test {
namespace {

using ServiceSync = ServiceTest;

// Builds a sale row for a push with the given uid, updated_at and total, which also fills subtotal
// and paid. The no field is null, so the service assigns the number.
Json sale(const char* uid, qint64 at, double total) {
    return {{"uid", uid},
            {"updated_at", at},
            {"no", nullptr},
            {"customer_uid", nullptr},
            {"date", "2026-12-14 10:00:00"},
            {"subtotal", total},
            {"discount", 0},
            {"tax", 0},
            {"total", total},
            {"paid", total},
            {"deleted", 0}};
}

// Wraps changes with the device's current time, which the service uses to carry device times onto
// its own clock, as DeviceTimesBecomeServiceTimes checks.
Json push(const Json& changes, qint64 clientNow) { return {{"client_now", clientNow}, {"changes", changes}}; }

TEST_F(ServiceSync, PushNumbersOnceRejectsOlderAndPullsDeletions) {
    const Account a = signUp(QStringLiteral("sync@shop.pk"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Json first = push({{"sales", {sale("s1", now - 1000, 500)}}}, now);
    Reply r = post("/sync/push", first, a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["ok"], true);
    EXPECT_TRUE(r.body["rejected"].empty());

    // A pull from version 0 returns all the shop's changes; the version it returns is the cursor
    // for later pulls.
    Reply p = get("/sync/pull?since=0&limit=2000", a.token);
    ASSERT_EQ(p.body["changes"]["sales"].size(), 1u);
    EXPECT_EQ(p.body["changes"]["sales"][0]["no"], 1);
    EXPECT_EQ(p.body["changes"]["sales"][0]["total"], 500.0);
    const qint64 v1 = p.body["version"].get<qint64>();
    EXPECT_TRUE(p.body["shop"].contains("logo_tag"));
    EXPECT_TRUE(p.body.contains("server_time"));

    // The same uid and time again changes nothing, not even the version.
    ASSERT_EQ(post("/sync/push", first, a.token).status, 200);
    p = get("/sync/pull?since=" + std::to_string(v1), a.token);
    EXPECT_TRUE(p.body["changes"].empty());
    EXPECT_EQ(p.body["version"], v1);

    // A second sale is numbered after the first.
    post("/sync/push", push({{"sales", {sale("s2", now - 900, 70)}}}, now), a.token);
    p = get("/sync/pull?since=" + std::to_string(v1), a.token);
    EXPECT_EQ(p.body["changes"]["sales"][0]["no"], 2);

    // An older edit comes back rejected with the service's row.
    r = post("/sync/push", push({{"sales", {sale("s1", now - 5000, 1)}}}, now), a.token);
    ASSERT_EQ(r.body["rejected"].size(), 1u);
    EXPECT_EQ(r.body["rejected"][0]["table"], "sales");
    EXPECT_EQ(r.body["rejected"][0]["uid"], "s1");
    EXPECT_EQ(r.body["rejected"][0]["row"]["total"], 500.0);

    // A deletion from one device reaches another device's pull.
    const Account other = login(QStringLiteral("sync@shop.pk"), QStringLiteral("secret-pass"));
    // The second login's pull from 0 gives the version before the deletion, so a pull from there
    // holds only the deletion.
    const qint64 v2 = get("/sync/pull?since=0", other.token).body["version"].get<qint64>();
    // The deletion row carries only uid, updated_at and deleted; its time now is newer than s2's
    // now − 900, so it is accepted.
    r = post("/sync/push", push({{"sales", {{{"uid", "s2"}, {"updated_at", now}, {"deleted", 1}}}}}, now), a.token);
    ASSERT_EQ(r.status, 200);
    p = get("/sync/pull?since=" + std::to_string(v2), other.token);
    ASSERT_EQ(p.body["changes"]["sales"].size(), 1u);
    EXPECT_EQ(p.body["changes"]["sales"][0]["uid"], "s2");
    EXPECT_EQ(p.body["changes"]["sales"][0]["deleted"], 1);

    // An older edit of a deleted row is rejected with the deletion.
    r = post("/sync/push", push({{"sales", {sale("s2", now - 800, 70)}}}, now), a.token);
    ASSERT_EQ(r.body["rejected"].size(), 1u);
    EXPECT_EQ(r.body["rejected"][0]["row"]["deleted"], 1);
}

// Eight threads push one sale each at once over raw HTTP; every push must get 200, and the pulled
// numbers must be exactly 1 to 8, with no gap or repeat.
TEST_F(ServiceSync, DevicesPushingAtOnceGetDistinctNumbers) {
    const Account a = signUp(QStringLiteral("many@shop.pk"));
    std::vector<std::thread> devices;
    std::vector<int> statuses(8, 0);
    for (int i = 0; i < 8; ++i) {
        devices.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            const std::string uid = "s" + std::to_string(i);
            const Json body = push({{"sales", {sale(uid.c_str(), 100 + i, 10)}}}, 0);
            auto r = c.Post("/api/sync/push", {{"Authorization", "Bearer " + a.token.toStdString()}}, body.dump(),
                            "application/json");
            // A failed connection leaves that thread's status at 0, which fails the check below.
            if (r) statuses[size_t(i)] = r->status;
        });
    }
    for (auto& t : devices) t.join();
    EXPECT_EQ(statuses, std::vector<int>(8, 200));
    std::set<qint64> numbers;
    const Json sales = get("/sync/pull?since=0", a.token).body["changes"]["sales"];
    for (const Json& s : sales) numbers.insert(s["no"].get<qint64>());
    EXPECT_EQ(numbers, (std::set<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The device clock runs an hour behind, so the row stamped behind − 10 is expected near now − 10.
// The row keeps its offset from the device clock, while the clock difference is removed. 5000 ms
// of slack covers the gap between reading now and the push.
TEST_F(ServiceSync, DeviceTimesBecomeServiceTimes) {
    const Account a = signUp(QStringLiteral("clock@shop.pk"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A device whose clock runs an hour behind: its row is stamped in service time.
    const qint64 behind = now - 3600 * 1000;
    post("/sync/push", push({{"customers", {{{"uid", "c1"}, {"updated_at", behind - 10}, {"name", "Asad"}}}}}, behind),
         a.token);
    const Json row = get("/sync/pull?since=0", a.token).body["changes"]["customers"][0];
    EXPECT_NEAR(double(row["updated_at"].get<qint64>()), double(now - 10), 5000.0);
}

// Five rows with limit 3 give a page of 3 with more true. Pulling from that page's version gives
// the last 2 with more false. A non-numeric since is answered 400.
TEST_F(ServiceSync, PagesFollowTheVersions) {
    const Account a = signUp(QStringLiteral("pages@shop.pk"));
    Json rows = Json::array();
    for (int i = 0; i < 5; ++i)
        rows.push_back({{"uid", std::string("c").append(std::to_string(i))}, {"updated_at", 10 + i}, {"name", "N"}});
    post("/sync/push", {{"changes", {{"customers", rows}}}}, a.token);
    Reply p = get("/sync/pull?since=0&limit=3", a.token);
    EXPECT_EQ(p.body["changes"]["customers"].size(), 3u);
    EXPECT_EQ(p.body["more"], true);
    p = get("/sync/pull?since=" + std::to_string(p.body["version"].get<qint64>()) + "&limit=3", a.token);
    EXPECT_EQ(p.body["changes"]["customers"].size(), 2u);
    EXPECT_EQ(p.body["more"], false);
    EXPECT_EQ(get("/sync/pull?since=abc", a.token).status, 400);
}

// keep is stored online at updated_at 100, so the device's copy at 50 loses and the name stays
// "Online". new is added, and the two imported sales are numbered 1 and 2. The imported profile,
// with its far-future profile_updated_at, sets the shop name.
TEST_F(ServiceSync, ImportMergesNewerAndRemovesNothing) {
    const Account a = signUp(QStringLiteral("import@shop.pk"));
    post("/sync/push", {{"changes", {{"customers", {{{"uid", "keep"}, {"updated_at", 100}, {"name", "Online"}}}}}}},
         a.token);
    const Json data{
        {"format", "kasro-data"},
        {"schema", 1},
        {"shop", {{"name", "Imported Shop"}, {"currency", "Rs"}, {"profile_updated_at", 9'999'999'999'999}}},
        {"tables",
         {{"customers",
           {{{"uid", "keep"}, {"updated_at", 50}, {"name", "Older device copy"}},
            {{"uid", "new"}, {"updated_at", 60}, {"name", "From device"}}}},
          {"sales", {sale("d1", 70, 10), sale("d2", 71, 20)}}}}};
    const Reply r = post("/sync/import", {{"mode", "merge"}, {"data", data}}, a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    const Json changes = get("/sync/pull?since=0", a.token).body["changes"];
    ASSERT_EQ(changes["customers"].size(), 2u);
    // Only keep's name is checked; new is covered by the count of 2.
    for (const Json& c : changes["customers"]) {
        if (c["uid"] == "keep") {
            EXPECT_EQ(c["name"], "Online");
        }
    }
    ASSERT_EQ(changes["sales"].size(), 2u);
    EXPECT_EQ(changes["sales"][0]["no"], 1);
    EXPECT_EQ(changes["sales"][1]["no"], 2);
    EXPECT_EQ(get("/shop", a.token).body["name"], "Imported Shop");
}

// A cashier's profile in a push is answered 200 but not applied. The owner's profile is applied,
// and a cashier's pull then sees it with a positive profile_updated_at.
TEST_F(ServiceSync, ProfileInAPushIsTheOwnersAndManagersOnly) {
    const Account owner = signUp(QStringLiteral("profile@shop.pk"));
    const Account cashier = staff(owner, QStringLiteral("c@profile.pk"), QStringLiteral("cashier"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json body = {
        {"client_now", now}, {"changes", Json::object()}, {"profile", {{"name", "Cashier Name"}, {"updated_at", now}}}};
    ASSERT_EQ(post("/sync/push", body, cashier.token).status, 200);
    EXPECT_NE(get("/shop", owner.token).body["name"], "Cashier Name");
    body["profile"]["name"] = "Owner Name Shop";
    ASSERT_EQ(post("/sync/push", body, owner.token).status, 200);
    const Json pulled = get("/sync/pull?since=0", cashier.token).body["shop"];
    EXPECT_EQ(pulled["name"], "Owner Name Shop");
    EXPECT_GT(pulled["profile_updated_at"].get<qint64>(), 0);
}

// The address and second phone are set first so before holds non-default values to compare. The
// push then carries tax_percent 5, an empty name and a null currency; only tax_percent is expected
// to change.
TEST_F(ServiceSync, APartialProfileChangesOnlyTheKeysItCarries) {
    const Account owner = signUp(QStringLiteral("partial@shop.pk"));
    ASSERT_EQ(put("/shop", {{"address", "Mall Road"}, {"phone2", "042 111"}}, owner.token).status, 200);
    const Json before = get("/shop", owner.token).body;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json body = {{"client_now", now},
                 {"changes", Json::object()},
                 {"profile", {{"tax_percent", 5}, {"name", ""}, {"currency", nullptr}, {"updated_at", now}}}};
    ASSERT_EQ(post("/sync/push", body, owner.token).status, 200);
    Json after = get("/shop", owner.token).body;
    EXPECT_EQ(after["tax_percent"], 5.0);
    for (const char* key : {"name", "owner_name", "phone", "phone2", "address", "currency", "receipt_note", "biz_kind",
                            "expiry_alert_days", "tables_on", "rooms"})
        EXPECT_EQ(after[key], before[key]) << key;

    // A key of the wrong kind is refused by name, and the rows beside it are not stored.
    const std::vector<std::pair<Json, const char*>> bad{{{{"name", 7}}, "profile.name"},
                                                        {{{"tax_percent", "5"}}, "profile.tax_percent"},
                                                        {{{"rooms", "Hall"}}, "profile.rooms"},
                                                        {{{"tables_on", "yes"}}, "profile.tables_on"}};
    // Each bad profile rides along with a valid sale p1. The 400 must name the offending key, and
    // no sales appear in a later pull, so the whole push was refused. tax_percent stays 5 from the
    // earlier push.
    for (const auto& [profile, named] : bad) {
        Json p = profile;
        p["updated_at"] = now - 50;
        const Reply r = post("/sync/push",
                             {{"client_now", now}, {"changes", {{"sales", {sale("p1", now - 50, 9)}}}}, {"profile", p}},
                             owner.token);
        EXPECT_EQ(r.status, 400) << r.raw;
        EXPECT_NE(r.message().indexOf(QLatin1String(named)), -1) << r.raw;
    }
    EXPECT_FALSE(get("/sync/pull?since=0", owner.token).body["changes"].contains("sales"));
    EXPECT_EQ(get("/shop", owner.token).body["tax_percent"], 5.0);
}

// The catalogue file holds one category and two medicines, the second with no uid. With limit 2,
// the first page holds two of the three rows with more true. The cursor it returns leads to a page
// whose only medicine is the uid-less one.
TEST_F(ServiceSync, SharedCatalogueLoadsByAdminCommandAndPullsByVersion) {
    const Account a = signUp(QStringLiteral("catalog@shop.pk"));
    const QString file = tempPath(QStringLiteral("catalog.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"categories":[{"uid":"cat1","name":"Tablets"}],
               "medicines":[{"uid":"m1","name":"Panadol","category_uid":"cat1","price":30},{"name":"Brufen"}]})");
    f.close();
    // Both admin commands here are expected to return 0.
    ASSERT_EQ(admin({QStringLiteral("load-catalog"), file}), 0);
    Reply r = get("/catalog/pull?since=0&limit=2", a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["categories"].size() + r.body["medicines"].size(), 2u);
    EXPECT_EQ(r.body["more"], true);
    r = get("/catalog/pull?since=" + std::to_string(r.body["cursor"].get<qint64>()) + "&limit=2", a.token);
    ASSERT_EQ(r.body["medicines"].size(), 1u);
    EXPECT_EQ(r.body["medicines"][0]["name"], "Brufen");
    EXPECT_EQ(r.body["more"], false);

    // The admin command sets a shop's mode.
    ASSERT_EQ(admin({QStringLiteral("set-mode"), QString::number(a.shopId), QStringLiteral("offline")}), 0);
    EXPECT_EQ(get("/auth/me", a.token).body["shop"]["mode"], "offline");
}

}  // namespace
}  // namespace kasro::test
