// Shop, team, branches, rights between shops, photos, support and the web host, against the running program.
#include <QDir>
#include <QFile>

#include "service_fixture.h"

namespace kasro::test {
namespace {

using ServiceShop = ServiceTest;

// An 8-byte PNG signature followed by 40 'x' bytes, base64-encoded as a data URL. The photo test
// checks that the served image starts with that signature.
std::string pngData() {
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x');
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// A minimal product row for sync pushes, with updated_at 100.
Json product(const char* uid) { return {{"uid", uid}, {"updated_at", 100}, {"name", "Panadol"}, {"price", 30}}; }

TEST_F(ServiceShop, RolesGetTheirRights) {
    const Account owner = signUp(QStringLiteral("rights@shop.pk"));
    const Account manager = staff(owner, QStringLiteral("m@rights.pk"), QStringLiteral("manager"));
    const Account cashier = staff(owner, QStringLiteral("c@rights.pk"), QStringLiteral("cashier"));
    // A new shop grants the cashier "sales".
    EXPECT_EQ(cashier.answer["user"]["perms"], Json::array({"sales"}));
    EXPECT_EQ(cashier.answer["user"]["role"], "cashier");

    EXPECT_EQ(get("/team", cashier.token).code(), "NO_PERMISSION");
    EXPECT_EQ(get("/team", cashier.token).message(), "You do not have permission for this.");
    // A manager cannot change role rights or rebuild accounts but may rename the shop. A cashier
    // can read money accounts but not the chart.
    EXPECT_EQ(put("/shop/permissions", {{"roles", {{"cashier", {"sales"}}}}}, manager.token).status, 403);
    EXPECT_EQ(post("/accounts/rebuild", Json::object(), manager.token).status, 403);
    EXPECT_EQ(post("/accounts/rebuild", Json::object(), owner.token).status, 200);
    EXPECT_EQ(put("/shop", {{"name", "Cashier Shop"}}, cashier.token).status, 403);
    EXPECT_EQ(put("/shop", {{"name", "Manager Shop"}}, manager.token).status, 200);
    EXPECT_EQ(get("/accounts/chart", cashier.token).status, 403);
    EXPECT_EQ(get("/money-accounts", cashier.token).status, 200);

    // The owner's grants reach the cashier at the next check-in, cleaned.
    const Reply g =
        put("/shop/permissions", {{"roles", {{"cashier", {"sales.add", "accounts", "bogus"}}}}}, owner.token);
    ASSERT_EQ(g.status, 200) << g.raw;
    EXPECT_EQ(g.body["roles"]["cashier"], Json::array({"sales", "sales.add", "accounts"}));
    EXPECT_EQ(g.body["modules"].size(), 9u);
    // The cashier's existing token sees the new rights on /auth/me without signing in again.
    EXPECT_EQ(get("/auth/me", cashier.token).body["user"]["perms"], Json::array({"sales", "sales.add", "accounts"}));
    EXPECT_EQ(get("/accounts/chart", cashier.token).status, 200);

    // A cashier without the delete right cannot delete a sale through a push: the whole push is refused.
    const Reply s =
        post("/sync/push",
             {{"changes",
               {{"sales",
                 {{{"uid", "s1"}, {"updated_at", 10}, {"date", "2026-01-01 10:00:00"}, {"total", 5}, {"paid", 5}}}}}}},
             cashier.token);
    ASSERT_EQ(s.status, 200) << s.raw;
    const Reply d = post(
        "/sync/push", {{"changes", {{"sales", {{{"uid", "s1"}, {"updated_at", 20}, {"deleted", 1}}}}}}}, cashier.token);
    EXPECT_EQ(d.status, 403) << d.raw;
    EXPECT_EQ(d.code(), "NO_PERMISSION");
    const Json kept = get("/sync/pull?since=0", owner.token).body["changes"]["sales"];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["total"], 5.0);
    EXPECT_EQ(kept[0]["deleted"], 0);
}

TEST_F(ServiceShop, TeamChangesRevokeAndCountDevices) {
    const Account owner = signUp(QStringLiteral("team@shop.pk"));
    const Account cashier = staff(owner, QStringLiteral("c@team.pk"), QStringLiteral("cashier"));
    // Staff creation plus this login give the cashier 2 devices in the team list.
    login(QStringLiteral("c@team.pk"), QStringLiteral("staff-pass"));
    Json users = get("/team", owner.token).body["users"];
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]["role"], "owner");
    EXPECT_EQ(users[0]["me"], true);
    EXPECT_EQ(users[1]["devices"], 2);
    EXPECT_FALSE(users[1]["last_seen_at"].get<std::string>().empty());

    // The email differs only in letter case from the cashier's, and is still refused with 409.
    EXPECT_EQ(post("/team", {{"name", "Dup"}, {"email", "C@TEAM.pk"}, {"role", "cashier"}, {"password", "xxxxxx"}},
                   owner.token)
                  .status,
              409);
    const qint64 id = users[1]["id"].get<qint64>();
    const std::string path = "/team/" + std::to_string(id);
    // Changing the role to manager makes the cashier's old token answer 401, and a new login
    // carries the manager role.
    ASSERT_EQ(put(path, {{"name", "Staff Person"}, {"email", "c@team.pk"}, {"role", "manager"}, {"active", true}},
                  owner.token)
                  .status,
              200);
    EXPECT_EQ(get("/auth/me", cashier.token).status, 401);
    EXPECT_EQ(login(QStringLiteral("c@team.pk"), QStringLiteral("staff-pass")).answer["user"]["role"], "manager");

    // An inactive member cannot sign in. Deleting twice gives 200 and then 404, and the owner
    // deleting themselves gets 400.
    ASSERT_EQ(put(path, {{"name", "Staff Person"}, {"email", "c@team.pk"}, {"role", "manager"}, {"active", false}},
                  owner.token)
                  .status,
              200);
    EXPECT_EQ(post("/auth/login", {{"login", "c@team.pk"}, {"password", "staff-pass"}}).status, 401);
    EXPECT_EQ(del(path, owner.token).status, 200);
    EXPECT_EQ(del(path, owner.token).status, 404);
    EXPECT_EQ(del("/team/" + std::to_string(owner.userId), owner.token).status, 400);
}

TEST_F(ServiceShop, OneShopsTokenCannotReachAnothersRecords) {
    const Account a = signUp(QStringLiteral("a@shop.pk"));
    const Account b = signUp(QStringLiteral("b@shop.pk"));
    const Account bCashier = staff(b, QStringLiteral("c@b.pk"), QStringLiteral("cashier"));
    // B holds a product, a customer, a product photo and a support request, all of which A's token
    // then tries to reach.
    post("/sync/push",
         {{"changes", {{"medicines", {product("bmed")}}, {"customers", {{{"uid", "bc"}, {"name", "B"}}}}}}}, b.token);
    ASSERT_EQ(put("/item-image/m/bmed", {{"data", pngData()}}, b.token).status, 200);
    const Reply req = multipart(
        "/support/requests",
        {{"topic", "problem", "", ""}, {"subject", "B help", "", ""}, {"message", "Help us please", "", ""}}, b.token);
    ASSERT_EQ(req.status, 200);
    const std::string bUser = std::to_string(bCashier.userId);
    const std::string bShop = std::to_string(b.shopId);

    // Every reach into B's team, branches, photos and support answers 404, except branch entry,
    // which answers 403 or higher. A's own lists stay empty.
    EXPECT_EQ(put("/team/" + bUser, {{"name", "X Y"}, {"email", "x@y.pk"}, {"role", "cashier"}}, a.token).status, 404);
    EXPECT_EQ(del("/team/" + bUser, a.token).status, 404);
    EXPECT_EQ(get("/team", a.token).body["users"].size(), 1u);
    EXPECT_GE(post("/branches/" + bShop + "/enter", Json::object(), a.token).status, 403);
    EXPECT_EQ(put("/branches/" + bShop, {{"name", "Taken"}}, a.token).status, 404);
    EXPECT_EQ(post("/branches/" + bShop + "/close", Json::object(), a.token).status, 404);
    EXPECT_EQ(put("/item-image/m/bmed", {{"data", pngData()}}, a.token).status, 404);
    EXPECT_EQ(del("/item-image/m/bmed", a.token).status, 404);
    EXPECT_EQ(get("/support/requests/" + std::to_string(req.body["id"].get<qint64>()), a.token).status, 404);
    EXPECT_TRUE(get("/support/requests", a.token).body.empty());
    EXPECT_TRUE(get("/sync/pull?since=0", a.token).body["changes"].empty());
    EXPECT_EQ(get("/accounts/chart", a.token).status, 200);
    // A's push of B's uid makes A's own row and leaves B's alone.
    post("/sync/push", {{"changes", {{"customers", {{{"uid", "bc"}, {"updated_at", 99}, {"name", "Mine"}}}}}}},
         a.token);
    EXPECT_EQ(get("/sync/pull?since=0", b.token).body["changes"]["customers"][0]["name"], "B");
}

TEST_F(ServiceShop, PhotoUploadRaisesTheImageVersionAndServesWithoutToken) {
    const Account a = signUp(QStringLiteral("photo@shop.pk"));
    post("/sync/push", {{"changes", {{"medicines", {product("m1")}}}}}, a.token);
    // v0 is the sync version before the upload, so a pull since v0 returns only what the upload
    // changed.
    const qint64 v0 = get("/sync/pull?since=0", a.token).body["version"].get<qint64>();
    // Bad base64 gets 400, an unknown product gets 404, and a good upload sets image_v to 1.
    EXPECT_EQ(put("/item-image/m/m1", {{"data", "data:image/png;base64,!!!"}}, a.token).status, 400);
    EXPECT_EQ(put("/item-image/m/nope", {{"data", pngData()}}, a.token).status, 404);
    const Reply up = put("/item-image/m/m1", {{"data", pngData()}}, a.token);
    ASSERT_EQ(up.status, 200) << up.raw;
    EXPECT_EQ(up.body["image_v"], 1);
    const Json pulled = get("/sync/pull?since=" + std::to_string(v0), a.token).body["changes"]["medicines"];
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["image_v"], 1);

    // The image is served by shop id without any token.
    const Reply img = get("/item-image/" + std::to_string(a.shopId) + "/m/m1?v=1");
    EXPECT_EQ(img.status, 200);
    EXPECT_EQ(img.raw.rfind("\x89PNG", 0), 0u);
    // After deletion the same path answers 404. An unknown shop id also gets 404 and leaves no
    // shop-999.db file behind.
    EXPECT_EQ(del("/item-image/m/m1", a.token).status, 200);
    EXPECT_EQ(get("/item-image/" + std::to_string(a.shopId) + "/m/m1?v=2").status, 404);
    EXPECT_EQ(get("/item-image/999/m/m1?v=1").status, 404);
    EXPECT_FALSE(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("shops/shop-999.db"))));
}

TEST_F(ServiceShop, BranchesOpenEnterAndClose) {
    const Account owner = signUp(QStringLiteral("chain@shop.pk"));
    post("/sync/push", {{"changes", {{"medicines", {product("m1")}}}}}, owner.token);
    // copy_products copies the main shop's one product, so the branch lists products 1.
    const Reply made =
        post("/branches",
             {{"name", "Gulberg Branch"}, {"address", ""}, {"phone", ""}, {"phone2", ""}, {"copy_products", true}},
             owner.token);
    ASSERT_EQ(made.status, 200) << made.raw;
    const std::string id = std::to_string(made.body["id"].get<qint64>());
    const Json list = get("/branches", owner.token).body;
    EXPECT_EQ(list["main"]["main"], true);
    ASSERT_EQ(list["branches"].size(), 1u);
    EXPECT_EQ(list["branches"][0]["products"], 1);
    EXPECT_EQ(list["current_id"], owner.shopId);

    // After entering, the owner's token acts in the branch; its pull returns the copied product.
    const Reply entered = post("/branches/" + id + "/enter", Json::object(), owner.token);
    ASSERT_EQ(entered.status, 200) << entered.raw;
    EXPECT_EQ(entered.body["branch"]["is_branch"], true);
    EXPECT_EQ(entered.body["branch"]["acting"], true);
    EXPECT_EQ(entered.body["branch"]["main_id"], owner.shopId);
    EXPECT_EQ(entered.body["shop"]["name"], "Gulberg Branch");
    EXPECT_EQ(get("/sync/pull?since=0", owner.token).body["changes"]["medicines"].size(), 1u);

    // A closed branch refuses pushes with BRANCH_CLOSED until it is reopened. Entering the main
    // shop's own id reports is_branch false.
    ASSERT_EQ(post("/branches/" + id + "/close", Json::object(), owner.token).status, 200);
    EXPECT_EQ(get("/auth/me", owner.token).body["branch"]["closed"], true);
    EXPECT_EQ(post("/sync/push", {{"changes", {{"medicines", {product("m2")}}}}}, owner.token).code(), "BRANCH_CLOSED");
    ASSERT_EQ(post("/branches/" + id + "/reopen", Json::object(), owner.token).status, 200);
    EXPECT_EQ(post("/sync/push", {{"changes", {{"medicines", {product("m2")}}}}}, owner.token).status, 200);
    EXPECT_EQ(post("/branches/" + std::to_string(owner.shopId) + "/enter", Json::object(), owner.token)
                  .body["branch"]["is_branch"],
              false);

    // An offline-plan shop gets a message in place of a branch list.
    const Account offline = signUp(QStringLiteral("offline@shop.pk"), QStringLiteral("offline"));
    EXPECT_EQ(get("/branches", offline.token).message(), "Branches need an Online plan.");
}

TEST_F(ServiceShop, ShopProfileReorderAndKind) {
    const Account owner = signUp(QStringLiteral("profile2@shop.pk"));
    Reply r =
        put("/shop", {{"name", "New Name"}, {"logo", "data:image/png;base64,AAAA"}, {"tax_percent", 5}}, owner.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["logo_tag"].get<std::string>().size(), 12u);
    EXPECT_EQ(put("/shop", {{"logo", "javascript:alert(1)"}}, owner.token).status, 400);
    EXPECT_EQ(put("/shop", {{"tax_percent", "five"}}, owner.token).status, 400);
    EXPECT_EQ(put("/shop/kind", {{"biz_kind", "pharmacy"}}, owner.token).status, 200);
    EXPECT_EQ(get("/shop", owner.token).body["biz_kind"], "pharmacy");

    Json own = product("own");
    own["reorder_level"] = 3;
    // "def" is pushed and then updated to level 10, while "own" keeps level 3. Scope "default"
    // then changes exactly one of them, and reorder_default becomes 25.
    post("/sync/push", {{"changes", {{"medicines", {product("def"), own}}}}}, owner.token);
    post("/sync/push", {{"changes", {{"medicines", {{{"uid", "def"}, {"updated_at", 200}, {"reorder_level", 10}}}}}}},
         owner.token);
    r = put("/shop/reorder", {{"level", 25}, {"scope", "default"}}, owner.token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["changed"], 1);
    EXPECT_EQ(get("/shop", owner.token).body["reorder_default"], 25);
    // A negative level is refused with 400.
    EXPECT_EQ(put("/shop/reorder", {{"level", -1}, {"scope", "all"}}, owner.token).status, 400);
}

TEST_F(ServiceShop, SupportRequestsAndTheirMessages) {
    const Account a = signUp(QStringLiteral("help@shop.pk"));
    // A request without a topic is refused with 400.
    EXPECT_EQ(
        multipart("/support/requests", {{"subject", "Hi", "", ""}, {"message", "Help us please", "", ""}}, a.token)
            .status,
        400);
    const Reply made = multipart("/support/requests",
                                 {{"topic", "payment", "", ""},
                                  {"subject", "Payment issue", "", ""},
                                  {"message", "I paid but nothing changed", "", ""}},
                                 a.token);
    ASSERT_EQ(made.status, 200);
    const std::string path = "/support/requests/" + std::to_string(made.body["id"].get<qint64>());
    // A follow-up message with one 300-byte file part joins the thread. The opening message counts
    // 0 files and is not from an admin.
    ASSERT_EQ(multipart(path + "/messages",
                        {{"message", "Any news?", "", ""},
                         {"files", std::string(300, 'j'), "screenshot.jpg", "application/octet-stream"}},
                        a.token)
                  .status,
              200);
    const Json thread = get(path, a.token).body;
    EXPECT_EQ(thread["subject"], "Payment issue");
    EXPECT_EQ(thread["status"], "open");
    ASSERT_EQ(thread["thread"].size(), 2u);
    EXPECT_EQ(thread["thread"][1]["body"], "Any news?");
    EXPECT_EQ(thread["thread"][1]["files"], 1);
    EXPECT_EQ(thread["thread"][0]["files"], 0);
    EXPECT_EQ(thread["thread"][0]["from_admin"], false);
    EXPECT_EQ(get("/support/requests", a.token).body[0]["topic"], "payment");
}

TEST_F(ServiceShop, WebHostServesPlainDownloadNamesOnly) {
    // The feed answers 404 until its file exists in the data dir's downloads folder; after that
    // its JSON is served as written.
    EXPECT_EQ(get("/downloads/latest-windows.json").status, 404);
    QDir().mkpath(QDir(dataDir()).filePath(QStringLiteral("downloads")));
    QFile f(QDir(dataDir()).filePath(QStringLiteral("downloads/latest-windows.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"version":"1.1.4","build":15})");
    f.close();
    // A file outside the downloads folder, to be requested by path tricks.
    QFile secret(tempPath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("nope");
    secret.close();
    const Reply feed = get("/downloads/latest-windows.json");
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.body["build"], 15);
    // A plain "..", an encoded "..", a leading-dot name and an encoded slash after ".." all answer
    // 404.
    for (const char* bad : {"/downloads/../secret.txt", "/downloads/%2e%2e/secret.txt", "/downloads/.hidden",
                            "/downloads/..%2fsecret.txt"})
        EXPECT_EQ(get(bad).status, 404) << bad;
}

}  // namespace
}  // namespace kasro::test
