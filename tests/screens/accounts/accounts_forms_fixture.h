// The account, voucher and loan forms over the real books: a signed-in session on a fresh store,
// an offline shop, the accounting routes answered by this device, and a window with a toast and
// sheet host. The forms open their sheets from the window's page.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app_state/session_fixture.h"
#include "core/clock.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/store.h"
#include "screens/accounts/account_form.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/loan_form.h"
#include "screens/accounts/voucher_form.h"
#include "support/coro.h"
#include "widgets/feedback.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/pay_account_chips.h"

namespace kasro::test {

struct AccountsWindow {
    explicit AccountsWindow(QSize size) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        stack = new PageStack(page);
        frame = new AppFrame(stack, window);
        outer->addWidget(frame);
        window->resize(size);
        window->show();
        pump(10);
    }
    ~AccountsWindow() { delete window; }
    AccountsWindow(const AccountsWindow&) = delete;
    AccountsWindow& operator=(const AccountsWindow&) = delete;
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    bool toastIsError() const { return frame->currentToast() && frame->currentToast()->isError(); }
    QWidget* window;
    QWidget* page;
    PageStack* stack;
    AppFrame* frame;
};

// The open sheet holding a T, if any.
template <class T>
T* openDialog(QWidget* window) {
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished())
            if (auto* d = s->findChild<T*>()) return d;
    return nullptr;
}

// The open confirmation, if any: its sheet (a sheet without a form in it).
inline AppSheet* openConfirm(QWidget* window) {
    for (AppSheet* s : window->findChildren<AppSheet*>())
        if (!s->isFinished() && !s->findChild<_AccountDialog*>() && !s->findChild<_VoucherDialog*>() &&
            !s->findChild<_LoanDialog*>())
            return s;
    return nullptr;
}

// The button of that English label inside w.
inline KitButton* buttonLabelled(QWidget* w, const QString& label) {
    if (!w) return nullptr;
    for (KitButton* b : w->findChildren<KitButton*>())
        if (b->label() == label) return b;
    return nullptr;
}

// Every text shown inside w.
inline QStringList textsIn(QWidget* w) {
    QStringList out;
    if (!w) return out;
    for (KitText* t : w->findChildren<KitText*>())
        if (t->isVisibleTo(w)) out << t->text();
    return out;
}

inline void tapOn(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(5);
}

inline void typeText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    pump(2);
}

class AccountsFormsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        MoneyAccountField::resetCache();
        MoneyAccountField::readList = [] { return ApiClient::instance().get(QStringLiteral("/money-accounts")); };
    }
    void TearDown() override {
        delete win;
        win = nullptr;
        settle();
        MoneyAccountField::resetCache();
        Clock::reset();
        SessionTest::TearDown();
    }
    // Signs the user in to an offline shop: the books of this device answer.
    void signInAs(const char* user, Session::Settings extra = {}) {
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
        pump(5);
    }
    void openWindow(QSize size = {1280, 800}) { win = new AccountsWindow(size); }

    Json chart() { return runTask(ApiClient::instance().get(QStringLiteral("/accounts/chart"))); }
    Json account(const char* key, const QString& value) {
        for (const Json& e : chart())
            if (asStr(e.value(key, Json())) == value) return e;
        return Json();
    }
    Json byName(const QString& name) { return account("name", name); }
    Json byCode(const QString& code) { return account("code", code); }
    qint64 addAccount(Json body) {
        return asInt(runTask(ApiClient::instance().post(QStringLiteral("/accounts/chart"), body))["id"]);
    }
    Json addVoucher(Json body) {
        return runTask(ApiClient::instance().post(QStringLiteral("/accounts/vouchers"), body));
    }
    Json vouchers() { return runTask(ApiClient::instance().get(QStringLiteral("/accounts/vouchers"))); }

    // Waits until the sheet holding a T is on screen (the forms load the chart first).
    template <class T>
    T* waitDialog() {
        T* found = nullptr;
        waitUntil([&] { return (found = openDialog<T>(win->window)) != nullptr; }, 10000);
        pump(5);
        return found;
    }
    template <class T>
    bool waitClosed() {
        return waitUntil([&] { return openDialog<T>(win->window) == nullptr; }, 10000);
    }

    static constexpr const char* kOwner = R"({"role":"owner","name":"Ali Raza"})";
    AccountsWindow* win = nullptr;
};

}  // namespace kasro::test
