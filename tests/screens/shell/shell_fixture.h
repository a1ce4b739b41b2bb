// The signed-in shell as the root gate holds it, for screen tests that start from the shell:
//
//     class MyScreenTest : public ShellTest {};
//     TEST_F(MyScreenTest, ...) {
//         signIn(kOwner);
//         ShellWindow w({1280, 800});
//         w.stack->push(new MyPage);  // or open it through the menu, a key, the table
//     }
//
// The session is SessionTest's: a fresh in-memory store behind the local router, fake platform
// facilities and a fake service for everything the router does not answer.
#pragma once

#include <QSize>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app_state/bill_book.h"
#include "app_state/session_fixture.h"
#include "app_state/stock_alerts.h"
#include "app_state/updates.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/store.h"
#include "screens/common/pos_fullscreen.h"
#include "screens/shell/app_drawer.h"
#include "screens/shell/home_shell.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"

namespace kasro::test {

// The window as the root gate holds the shell: a frame over a page stack whose first page is the shell.
struct ShellWindow {
    explicit ShellWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        shell = new HomeShell;
        stack = new PageStack(shell);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(20);
    }
    ~ShellWindow() { delete window; }
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    void resize(QSize size) {
        window->resize(size);
        pump(20);
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(shell->window()->focusWidget() ? shell->window()->focusWidget() : shell, Qt::Key(key), mods);
        pump(10);
    }
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    QString openSheetText() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished())
                for (KitText* t : s->findChildren<KitText*>())
                    if (t->text().contains(QStringLiteral("change(s)")) ||
                        t->text().contains(QStringLiteral("records")))
                        return t->text();
        return {};
    }
    QStringList tiles(AppDrawer* drawer) const {
        QStringList out;
        for (_DrawerTile* t : drawer->tiles()) out.append(t->item().label);
        return out;
    }
    QString selected(AppDrawer* drawer) const {
        for (_DrawerTile* t : drawer->tiles())
            if (t->selected()) return t->item().label;
        return {};
    }
    QWidget* window;
    HomeShell* shell;
    PageStack* stack;
    AppFrame* frame;
};

// SessionTest with the shell's services reset around each test, committed writes bumping the data
// bus, and a signed-in user.
class ShellTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Committed writes reach the views as in the app: every live and paged list reloads.
        Repo::setOnChange([this] {
            ++changeSignals;
            DataBus::instance().bump();
        });
        StockAlerts::instance()._reset();
        Updates::instance()._reset();
        PosFullScreen::exit();
        // The process's book of bills outlives a test: lines left on it by an earlier test name products
        // of that test's store, and the bill would not save here.
        if (BillBook* book = BillBook::existing()) {
            for (const Bill& b : book->bills()) book->close(b);
            for (const Bill& b : book->held()) book->dropHeld(b);
            // A quotation page tested alone asks the unread book for a quotation.
            book->_dropPendingQuote();
        }
    }
    void TearDown() override {
        HomeShell::tabPageMaker = nullptr;
        PosFullScreen::exit();
        StockAlerts::instance()._reset();
        Updates::instance()._reset();
        SessionTest::TearDown();
    }
    // Signs the user (a JSON user record) in to shop 7, "Bilal Store", with the extra settings saved first.
    void signIn(const char* user, Session::Settings extra = {}) {
        extra.insert(QStringLiteral("shop_id"), QStringLiteral("7"));
        runTask(session().saveSettings(extra));
        Json a = Json::object();
        a["user"] = Json::parse(user);
        a["branch"] = Json::object();
        a["shop"] = Json{{"name", "Bilal Store"}};
        runTask(session()._keepAccount(a));
        ApiClient::instance().token = "t";
        pump(5);
    }
    static constexpr const char* kOwner = R"({"role":"owner","name":"ali raza khan","email":"ali@shop.pk"})";
    static constexpr const char* kCashier = R"({"role":"cashier","name":"Sana","perms":[]})";
};

}  // namespace kasro::test
