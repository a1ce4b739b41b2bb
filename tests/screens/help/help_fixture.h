// The help area's test frame: a signed-in session of a chosen role and data mode over the fake
// service, and a window as the application has it (a frame for toasts and sheets over a page stack).
#pragma once

#include <QTest>
#include <QVBoxLayout>

#include "app_state/session_fixture.h"
#include "core/lang.h"
#include "widgets/feedback.h"
#include "widgets/page_stack.h"

namespace kasro::test {

struct HelpWindow {
    explicit HelpWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(10);
    }
    ~HelpWindow() { delete window; }
    void open(QWidget* page) {
        stack->push(page);
        pump(10);
    }
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    AppSheet* openSheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    QWidget* window;
    PageStack* stack;
    AppFrame* frame;
};

inline void clickOn(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

// Handles events until the condition holds, for as long as it takes: a condition that never holds is
// a hung test, which the test main's per-test time-out stops and names (a deadline here would race a
// loaded machine).
inline bool until(const std::function<bool()>& done) {
    waitUntil(done);
    settle();
    return done();
}

class HelpTest : public SessionTest {
protected:
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        SessionTest::TearDown();
    }
    void signIn(const QString& role, bool online = true, const QString& shopName = QStringLiteral("Bilal Store")) {
        Session::Settings s;
        s.insert(QStringLiteral("shop_id"), QStringLiteral("7"));
        s.insert(QStringLiteral("shop_name"), shopName);
        s.insert(QStringLiteral("shop_mode"), online ? QStringLiteral("online") : QStringLiteral("offline"));
        runTask(session().saveSettings(s));
        Json a = Json::object();
        a["user"] = Json{{"role", role}, {"name", "Asad"}, {"email", "asad@shop.pk"}};
        a["branch"] = Json::object();
        a["shop"] = Json{{"name", shopName}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        pump(5);
    }
    std::vector<FakeRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : service.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
};

}  // namespace kasro::test
