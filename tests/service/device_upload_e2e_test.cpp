// A device's records sent to the running service with the full upload, then read back from it.
#include <QProcess>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "data/store_fixture.h"
#include "service_fixture.h"
#include "support/coro.h"
#include "support/fake_platform.h"
#include "sync/store_hooks.h"
#include "sync/sync_service.h"
#include "sync/sync_steps.h"

namespace kasro::test {
namespace {

class ServiceUpload : public StoreTest {
protected:
    int m_detachedBefore = 0;
    void SetUp() override {
        StoreTest::SetUp();
        m_detachedBefore = detachedRunning();
        // Zeroing the shared clock before the service starts lets the first device stamps line up
        // with the service's own readings from the test's first step.
        Clock::reset();  // the service compares the device's times with its own
        service.start();
        platform = installFakePlatform();
        ApiClient& api = ApiClient::instance();
        api.setBaseUrl(service.baseUrl());
        // Token and auth-lost handler are cleared so nothing left by an earlier test signs this
        // one in or reacts when its requests fail.
        api.token.reset();
        api.onAuthLost = {};
        Session::instance()._reset();
        // The sync service is stopped before its state is reset, so a pass left running by an
        // earlier test cannot go on writing into the cleared state.
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        installRouterSeam();
        installSyncSteps();
        // This client talks to the same port directly, not through ApiClient, so the checks read
        // what the service really stores rather than what the device believes it sent.
        http = std::make_unique<httplib::Client>("127.0.0.1", service.port);
    }
    void TearDown() override {
        // Detached work (revocations, sync stops) ends while the service still runs.
        waitUntil([this] { return detachedRunning() <= m_detachedBefore; }, 5000);
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        ApiClient::instance().token.reset();
        ApiClient::instance().onAuthLost = {};
        ApiClient::instance().setBaseUrl(QString());
        Session::instance()._reset();
        LocalApi::caller = {};
        AccountsApi::seams = {};
        PlatformRegistry::instance().clear();
        // The service stops only after sync, session and platform are reset, so no late request
        // from the device lands on a closed port.
        service.stop();
        StoreTest::TearDown();
    }

    // Any method other than "GET" goes out as a JSON POST with the device's current bearer token.
    // A missing reply or a status other than 200 fails the test. Parsing runs with exceptions off,
    // so an unreadable body comes back as a discarded JSON value instead of throwing.
    Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        const httplib::Headers headers{{"Authorization", "Bearer " + token().toStdString()}};
        auto r = method == "GET" ? http->Get("/api" + path, headers)
                                 : http->Post("/api" + path, headers, body.dump(), "application/json");
        EXPECT_TRUE(r);
        if (!r) return Json();
        EXPECT_EQ(r->status, 200) << r->body;
        return Json::parse(r->body, nullptr, false);
    }
    // With no token held this gives an empty string, so the header becomes "Bearer " with nothing
    // after it.
    static QString token() { return ApiClient::instance().token.value_or(QString()); }
    // The rows of one table as the service gives them from the start, by uid.
    std::map<std::string, Json> serviceRows(const std::string& table) {
        std::map<std::string, Json> out;
        // One page of at most 2000 changes from cursor 0; any rows past that limit are not read.
        const Json page = call("GET", "/sync/pull?since=0&limit=2000");
        // A table missing from the page gives an empty map. A repeated uid keeps the last row
        // seen.
        if (page.is_object() && page["changes"].contains(table))
            for (const Json& row : page["changes"][table]) out[row["uid"].get<std::string>()] = row;
        return out;
    }

    // Member order matters: dir is built before service, which takes its path, and is destroyed
    // after it.
    QTemporaryDir dir;
    LocalService service{dir.path()};
    FakePlatform platform{};
    std::unique_ptr<httplib::Client> http;
};

TEST_F(ServiceUpload, AnOfflineDevicesRecordsArriveAndItsDeletionsStayDeleted) {
    Session& s = Session::instance();
    // Sign-up needs an emailed code first; the service keeps that code, and codeFor hands it to
    // signUp.
    ASSERT_TRUE(http->Post("/api/auth/email-code", R"({"email":"up@shop.pk","purpose":"signup"})", "application/json"));
    runTask(s.signUp(QStringLiteral("Madina Store"), QStringLiteral("Ali Raza"), QStringLiteral("0300 1234567"),
                     QStringLiteral("up@shop.pk"), QStringLiteral("secret-pass"), QStringLiteral("online"),
                     service.codeFor(QStringLiteral("up@shop.pk"))));
    ASSERT_TRUE(s.signedIn());
    // With sync stopped, no automatic pass pushes the rows made below, so only uploadAll sends
    // them.
    runTask(SyncService::instance().stop());  // as while the device waits for its upload
    // A cursor of 9 is set so that the later check, which expects it reset to "0" by the upload,
    // has something to detect.
    runTask(s.saveSettings({{"upload_pending", "1"}, {"sync_cursor", "9"}}));

    // The service already holds a customer this device deleted since.
    const Json old = Json{{"uid", "0123456789abcdef"}, {"updated_at", 1000}, {"name", "Old Friend"}, {"deleted", 0}};
    // The merge import puts the customer straight on the service with updated_at 1000, far older
    // than any stamp the local deletion gets.
    call("POST", "/sync/import",
         Json{{"mode", "merge"}, {"data", Json{{"tables", Json{{"customers", Json::array({old})}}}}}});
    ASSERT_EQ(serviceRows("customers").count("0123456789abcdef"), 1u);
    // The same uid is inserted locally so that deleteCustomer leaves a tombstone, which the upload
    // must carry to the service.
    sql("INSERT INTO customers(uid, name) VALUES ('0123456789abcdef', 'Old Friend')");
    runTask(Repo::job(&Repo::deleteCustomer, QStringLiteral("0123456789abcdef")));

    const Json asad = runTask(
        Repo::job(&Repo::saveCustomer, Json{{"name", "Asad"}, {"phone", "0301 7654321"}}, std::optional<QString>()));
    const Json tablets = runTask(Repo::job(&Repo::saveCategory, Json{{"name", "Tablets"}}, std::optional<QString>()));
    // Afterwards the checks below expect no tombstones left, every dirty flag at zero, the cursor
    // at "0" and nothing pending.
    runTask(SyncService::instance().uploadAll());

    const auto customers = serviceRows("customers");
    ASSERT_EQ(customers.count(asad["uid"].get<std::string>()), 1u);
    EXPECT_EQ(customers.at(asad["uid"].get<std::string>())["name"], "Asad");
    EXPECT_EQ(customers.at(asad["uid"].get<std::string>())["phone"], "0301 7654321");
    const auto old_ = customers.find("0123456789abcdef");
    // Either the service dropped the row or kept it marked deleted; both pass.
    EXPECT_TRUE(old_ == customers.end() || old_->second.value("deleted", 0) == 1);  // it does not come back
    EXPECT_EQ(serviceRows("categories").at(tablets["uid"].get<std::string>())["name"], "Tablets");

    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT COUNT(*) FROM sync_tombstones"); }), 0);
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT SUM(dirty) FROM customers"); }), 0);
    EXPECT_EQ(s.setting("sync_cursor"), "0");
    EXPECT_EQ(SyncService::instance().pending(), 0);

    // Sync starts: the pull from the start brings the merged data back; the deletion stays.
    runTask(s.saveSettings(oneSetting("upload_pending", "")));
    runTask(SyncService::instance().start());
    EXPECT_EQ(SyncService::instance().state(), SyncState::Idle) << SyncService::instance().lastError().toStdString();
    // A cursor above zero shows that the pull advanced past the uploaded changes.
    EXPECT_GT(s.setting("sync_cursor").toLongLong(), 0);
    // Only Asad comes back locally, and clean: the pull neither restored the deleted customer nor
    // left Asad dirty.
    EXPECT_EQ(job([](Db& db) { return db.query("SELECT name, dirty FROM customers"); }),
              Json::parse(R"([{"name":"Asad","dirty":0}])"));
    EXPECT_EQ(SyncService::instance().pending(), 0);
}

TEST_F(ServiceUpload, TheSharedCatalogueComesDownToTheLocalListOnly) {
    // The file goes in the temporary folder, which is also the data folder handed to the service
    // binary with --data.
    QFile file(dir.filePath(QStringLiteral("catalogue.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"categories": [{"uid": "cat-1", "name": "Tablets"}],
                   "medicines": [{"uid": "med-1", "name": "Panadol", "category_uid": "cat-1", "price": 30},
                                 {"uid": "med-2", "name": "ORS", "price": 25}]})");
    file.close();
    // The service binary's load-catalog command imports the file into that data folder;
    // waitForFinished(-1) blocks until the process exits.
    QProcess load;
    load.start(QStringLiteral(KASRO_SERVICE_FILE),
               {QStringLiteral("--data"), dir.path(), QStringLiteral("load-catalog"), file.fileName()});
    ASSERT_TRUE(load.waitForFinished(-1));
    ASSERT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();

    Session& s = Session::instance();
    ASSERT_TRUE(
        http->Post("/api/auth/email-code", R"({"email":"cat@shop.pk","purpose":"signup"})", "application/json"));
    runTask(s.signUp(QStringLiteral("Shifa Pharmacy"), QStringLiteral("Sana"), QStringLiteral("0300 1112223"),
                     QStringLiteral("cat@shop.pk"), QStringLiteral("secret-pass"), QStringLiteral("offline"),
                     service.codeFor(QStringLiteral("cat@shop.pk"))));
    // Signing in to an offline shop starts the pull on its own.
    waitUntil([&] { return SyncService::instance().lastCatalogAt().has_value(); });
    ASSERT_TRUE(SyncService::instance().lastCatalogAt().has_value());
    EXPECT_EQ(job([](Db& db) { return db.query("SELECT uid, price FROM catalog_medicines ORDER BY uid"); }),
              Json::parse(R"([{"uid":"med-1","price":30.0},{"uid":"med-2","price":25.0}])"));
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT name FROM catalog_categories"); }), "Tablets");
    // The file holds three records, one category and two medicines, and the cursor is expected to
    // stand at 3 once they are read.
    EXPECT_EQ(s.setting("catalog_cursor"), "3");
    // The catalogue lands only in the catalog_ tables; the shop's own medicines table stays empty.
    EXPECT_EQ(job([](Db& db) { return db.scalar("SELECT COUNT(*) FROM medicines"); }), 0);
}

}  // namespace
}  // namespace kasro::test
