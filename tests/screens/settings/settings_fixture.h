// A signed-in session on a fresh store with a window to hold a settings card or page.
#pragma once

#include <QLineEdit>
#include <QTest>

#include "app_state/session_fixture.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"

namespace kasro::test {

class SettingsTest : public SessionTest {
protected:
    void TearDown() override {
        delete window;
        window = nullptr;
        settle();
        SessionTest::TearDown();
    }
    // Signs in with the given user record and extra settings of the shop.
    void signIn(const char* user, Session::Settings extra = {}) {
        extra.insert(QStringLiteral("shop_id"), QStringLiteral("7"));
        if (!extra.contains(QStringLiteral("shop_mode")))
            extra.insert(QStringLiteral("shop_mode"), QStringLiteral("offline"));
        runTask(session().saveSettings(extra));
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::object();
        a["shop"] = Json{{"name", "Bilal Store"}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        settle();
    }
    template <class W>
    W* show(W* widget, QSize size = {1280, 800}) {
        window = new KitWindow(size.width(), size.height());
        window->add(widget);
        settle();
        return widget;
    }
    QString toast() const {
        return window && window->frame->currentToast() ? window->frame->currentToast()->message() : QString();
    }
    static void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
        settle();
    }
    // No deadline (a second argument, once one, is ignored): a wait that never ends is stopped by the
    // per-test time-out.
    static bool waitFor(const std::function<bool()>& done, int = 0) { return waitUntil(done); }
    void addProduct(const QString& uid, double reorder) {
        sql("INSERT INTO medicines(uid, name, reorder_level) VALUES (?, ?, ?)", Json::array({uid, uid, reorder}));
    }
    QString stored(const QString& key) { return settingsInDb().value(key); }

    KitWindow* window = nullptr;
    static constexpr const char* kOwner = R"({"role":"owner","name":"Ali","email":"ali@shop.pk"})";
    static constexpr const char* kManager = R"({"role":"manager","name":"Sana"})";
    static constexpr const char* kCashier = R"({"role":"cashier","name":"Sana","perms":["sales"]})";
};

}  // namespace kasro::test
