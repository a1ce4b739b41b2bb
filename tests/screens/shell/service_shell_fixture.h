// The whole application signed in over the local Kasro service: the real program answers on an
// ephemeral port, the app's own session signs in with Session::signIn, and the root view (root gate,
// home shell, message host) stands in a window with the start-up hooks installed. For the end-to-end
// tests of tests/service (they have the service program).
#pragma once

#include <httplib.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/clock.h"
#include "data/api_client.h"
#include "data/store_fixture.h"
#include "screens/account/login_screen.h"
#include "screens/root/root_gate.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/home_shell.h"
#include "service/service_fixture.h"
#include "support/coro.h"
#include "support/fake_platform.h"
#include "support/manual_timers.h"
#include "sync/online_gate.h"
#include "sync/store_hooks.h"
#include "sync/sync_service.h"
#include "sync/sync_steps.h"
#include "widgets/feedback.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro::test {

class ServiceShellTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Clock::reset();  // the device and the service share the real clock
        service.start();
        platform = installFakePlatform();
        ApiClient& api = ApiClient::instance();
        api.setBaseUrl(service.baseUrl());
        api.token.reset();
        api.onAuthLost = {};
        Session::instance()._reset();
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        OnlineGate::instance()._reset();
        StockAlerts::instance()._reset();
        installRouterSeam();
        installStoreHooks();
        installSyncSteps();
        RootGate::fadeMs = 0;
        http = std::make_unique<httplib::Client>("127.0.0.1", service.port);
        http->set_read_timeout(30, 0);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        pump(50);  // let detached work (revocations, sync stops) end while the service still runs
        runTask(SyncService::instance().stop());
        SyncService::instance()._reset();
        OnlineGate::instance()._reset();
        StockAlerts::instance()._reset();
        ApiClient::instance().token.reset();
        ApiClient::instance().onAuthLost = {};
        ApiClient::instance().setBaseUrl(QString());
        Session::instance()._reset();
        LocalApi::caller = {};
        RootGate::fadeMs = 250;
        PlatformRegistry::instance().clear();
        service.stop();
        StoreTest::TearDown();
    }

    // ---- the service, spoken to directly (as another device or the test itself)
    Reply call(const std::string& method, const std::string& path, const Json& body = {}, const QString& token = {}) {
        httplib::Headers headers{{"Accept", "application/json"}};
        if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
        const std::string full = "/api" + path;
        const std::string text = body.is_null() ? std::string() : body.dump();
        httplib::Result r = method == "GET"    ? http->Get(full, headers)
                            : method == "POST" ? http->Post(full, headers, text, "application/json")
                            : method == "PUT"  ? http->Put(full, headers, text, "application/json")
                                               : http->Delete(full, headers);
        Reply out;
        if (!r) return out;
        out.status = r->status;
        out.raw = r->body;
        out.body = Json::parse(r->body, nullptr, false);
        return out;
    }
    QString token() const { return ApiClient::instance().token.value_or(QString()); }

    // A new shop on the service, signed up through the e-mail code of its log.
    void signUpShop(const QString& email, const QString& mode = QStringLiteral("online"),
                    const QString& password = QStringLiteral("secret-pass")) {
        ASSERT_EQ(call("POST", "/auth/email-code", Json{{"email", email}, {"purpose", "signup"}}).status, 200);
        const Reply r = call("POST", "/auth/signup",
                             Json{{"shop_name", "Bilal Store"},
                                  {"owner_name", "Ali Raza"},
                                  {"phone", "0300 1234567"},
                                  {"email", email},
                                  {"password", password},
                                  {"mode", mode},
                                  {"email_code", service.codeFor(email)},
                                  {"client", "mobile"},
                                  {"device", "Windows test"}});
        ASSERT_EQ(r.status, 200) << r.raw;
    }

    // The root view in a window, the session restored (signed out) and then signed in by the app.
    void openSignedIn(const QString& email, const QString& password = QStringLiteral("secret-pass"),
                      QSize size = {1280, 800}) {
        runTask(Session::instance().restore());
        app = new KasroApp;
        app->resize(size);
        app->show();
        pump(20);
        runTask(Session::instance().signIn(email, password));
        waitFor([this] { return home() != nullptr; });
        pump(20);
    }

    // ---- the window
    HomeShell* home() const { return app ? qobject_cast<HomeShell*>(app->gate()->screen()) : nullptr; }
    bool showsSignIn() const { return app && qobject_cast<LoginScreen*>(app->gate()->screen()) != nullptr; }
    AppFrame* frame() const { return app ? app->findChild<AppFrame*>() : nullptr; }
    QString toast() const {
        AppFrame* f = frame();
        return f && f->currentToast() ? f->currentToast()->message() : QString();
    }
    // The page on top of the shell's page stack (a menu page opened from the drawer).
    QWidget* topPage() const {
        HomeShell* shell = home();
        if (!shell) return nullptr;
        if (PageStack* stack = PageStack::of(shell)) return stack->top();
        return nullptr;
    }
    // The shown page of a kind (a menu page sits inside the shell on the wide layout, over it on the narrow one).
    template <class T>
    T* shownPage() const {
        if (!app) return nullptr;
        T* found = nullptr;
        for (T* page : app->findChildren<T*>())
            if (page->isVisible()) found = page;
        return found;
    }
    // Opens a menu entry by its label, as a tap on the drawer's tile does.
    void openMenuEntry(const QString& label) {
        HomeShell* shell = home();
        ASSERT_TRUE(shell);
        AppDrawer* drawer = shell->wide() ? shell->fixedDrawer() : nullptr;
        if (!drawer) {
            shell->nav()->openMenu();
            pump(10);
            drawer = shell->slideDrawer();
        }
        ASSERT_TRUE(drawer);
        QWidget* tile = drawer->tile(label);
        ASSERT_TRUE(tile) << label.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        pump(20);
    }

    // Processes events until the condition holds, for as long as it takes (a second argument, once a
    // deadline, is ignored): a wait that never ends is stopped by the per-test time-out.
    static bool waitFor(const std::function<bool()>& done, int = 0) { return waitUntil(done); }

    // The kit's timers wait on the manual clock: a toast stays until the test moves the clock on, and
    // no pass, poll or debounce starts in the middle of a test's steps on a loaded machine.
    ManualTimers timers;
    QTemporaryDir dir;
    LocalService service{dir.path()};
    FakePlatform platform{};
    std::unique_ptr<httplib::Client> http;
    KasroApp* app = nullptr;
};

}  // namespace kasro::test
