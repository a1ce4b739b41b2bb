// The account pages in a window: a signed-out session against the fake service, an application
// frame (toasts and dialogs) holding a page stack whose first page is the sign-in screen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "app_state/session_fixture.h"
#include "core/lang.h"
#include "screens/account/login_screen.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"

namespace kasro::test {

class AccountPagesTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        window = new QWidget;
        auto* box = new QVBoxLayout(window);
        box->setContentsMargins(0, 0, 0, 0);
        login = new LoginScreen;
        stack = new PageStack(login);
        frame = new AppFrame(stack);
        box->addWidget(frame);
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    void TearDown() override {
        delete window;
        settle();
        runTask(Lang::instance().set("en"));
        SessionTest::TearDown();
    }

    // Handles events until the condition holds.
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done); }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // The open confirmation dialog, or null.
    AppSheet* openSheet() const {
        for (AppSheet* s : window->findChildren<AppSheet*>())
            if (!s->isFinished()) return s;
        return nullptr;
    }
    // The sheet's button with the given English label.
    static KitButton* buttonIn(QWidget* where, const QString& label) {
        for (KitButton* b : where->findChildren<KitButton*>())
            if (b->label() == label) return b;
        return nullptr;
    }
    QString toastText() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }

    QWidget* window = nullptr;
    AppFrame* frame = nullptr;
    PageStack* stack = nullptr;
    LoginScreen* login = nullptr;
};

}  // namespace kasro::test
