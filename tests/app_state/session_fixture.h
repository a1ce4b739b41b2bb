// A signed-out session on a fresh in-memory store, fake platform facilities and a fake service. The
// kit's timers (toasts, debounces, the gate's and the sync service's polling) wait on the manual
// clock: a toast stays until the test moves the clock past it with timers.advance, a search field
// reports on Enter or when the clock moves, and no pass or poll starts on a loaded machine's whim.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/detached_task.h"
#include "core/records.h"
#include "data/accounts_api.h"
#include "data/api_client.h"
#include "data/store_fixture.h"
#include "support/fake_platform.h"
#include "support/fake_service.h"
#include "support/manual_timers.h"
#include "sync/online_gate.h"
#include "sync/store_hooks.h"

namespace kasro::test {

class SessionTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_detachedBefore = detachedRunning();
        platform = installFakePlatform();
        ApiClient& api = ApiClient::instance();
        api.setBaseUrl(service.baseUrl());
        api.token.reset();
        api.onAuthLost = {};
        Session::instance()._reset();
        installRouterSeam();
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        OnlineGate::instance()._reset();
        bizKindRefreshed = false;
        service.setHandler([this](const FakeRequest& r) {
            std::lock_guard lock(m_routesMutex);
            const auto found = m_routes.find(r.method + " " + r.path);
            return found == m_routes.end() ? FakeAnswer::empty(404) : found->second;
        });
    }
    void TearDown() override {
        // Detached work (revocations, sync stops) ends while the fixture lives; a test that left one
        // waiting on purpose is let go after a while.
        detachedEnded(5000);
        ApiClient::instance().token.reset();
        ApiClient::instance().onAuthLost = {};
        ApiClient::instance().setBaseUrl(QString());
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        OnlineGate::instance()._reset();
        Session::instance()._reset();
        installSessionSync();  // a test may have left the session without synchronisation
        LocalApi::caller = {};
        AccountsApi::seams = {};
        AccountsApi::flushLimit = std::chrono::seconds(20);
        AccountsApi::showingLocal().set(false);
        PlatformRegistry::instance().clear();
        StoreTest::TearDown();
    }

    // Answers "METHOD /api/path" with the given answer from now on.
    void route(const std::string& methodAndPath, FakeAnswer answer) {
        std::lock_guard lock(m_routesMutex);
        m_routes[methodAndPath] = std::move(answer);
    }

    Session& session() { return Session::instance(); }

    // Writes settings straight into the table, as a previous run left them.
    void storeSettings(const Session::Settings& map) {
        Json pairs = Json::object();
        for (auto it = map.cbegin(); it != map.cend(); ++it) pairs[toStd(it.key())] = it.value();
        job([pairs](Db& db) { Repo::saveSettings(db, pairs); });
    }
    Session::Settings settingsInDb() {
        const Json stored = job([](Db& db) { return Repo::getSettings(db); });
        Session::Settings out;
        for (auto it = stored.begin(); it != stored.end(); ++it) out.insert(toQString(it.key()), textOf(it.value()));
        return out;
    }
    qint64 count(const QString& table) {
        return job([table](Db& db) { return db.scalar("SELECT COUNT(*) FROM " + table).get<qint64>(); });
    }
    void addCategories(int n, bool dirty = true) {
        for (int i = 0; i < n; ++i)
            sql("INSERT INTO categories(uid, name) VALUES (?, ?)", Json::array({Repo::newUid(), "Cat"}));
        if (!dirty) sql("UPDATE categories SET dirty = 0");
    }
    // Waits until the tasks started detached since the test began (a profile refresh, a books upload,
    // a revocation) have ended.
    bool detachedEnded(int timeoutMs = 30000) {
        return waitUntil([this] { return detachedRunning() <= m_detachedBefore; }, timeoutMs);
    }
    // Waits until the service has seen the given number of requests.
    bool waitForRequests(size_t n) {
        return waitUntil([&] { return service.requestCount() >= n; });
    }

    // A sign-in or profile answer.
    static Json answer(const Json& shopId, const QString& mode = {}, const Json& user = Json::object(),
                       const QString& token = QStringLiteral("tok-new-123")) {
        Json shop = Json::object();
        shop["id"] = shopId;
        shop["name"] = "Bilal Store";
        shop["phone"] = "0300";
        if (!mode.isEmpty()) shop["mode"] = mode;
        Json a = Json::object();
        if (!token.isEmpty()) a["token"] = token;
        a["user"] = user.empty() ? Json::parse(R"({"role":"owner","name":"Asad","email":"a@b.pk"})") : user;
        a["branch"] = Json::object();
        a["shop"] = shop;
        return a;
    }

    ManualTimers timers;
    FakeService service;
    FakePlatform platform{};

private:
    int m_detachedBefore = 0;
    std::mutex m_routesMutex;
    std::map<std::string, FakeAnswer> m_routes;
};

}  // namespace kasro::test
