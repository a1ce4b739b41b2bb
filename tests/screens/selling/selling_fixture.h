// A test session with a book of bills over memory and a shown window for the selling sheets. The
// shared list of money accounts starts and ends each test empty.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <memory>

#include "app_state/bill_book.h"
#include "app_state/session_fixture.h"
#include "core/clock.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"
#include "widgets/pay_account_chips.h"

namespace kasro::test {

class SellingTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2025, 6, 14), QTime(9, 7, 33)));
        book = std::make_unique<BillBook>(
            BillBook::Hooks{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            [](QString) -> QCoro::Task<> { co_return; }, [] { return QStringLiteral("7"); }});
        runTask(book->load());
        window = std::make_unique<KitWindow>(1280, 800);
        MoneyAccountField::resetCache();
    }
    void TearDown() override {
        MoneyAccountField::resetCache();
        window.reset();
        settle();
        book.reset();
        Clock::reset();
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
        SessionTest::TearDown();
    }

    void settings(const Session::Settings& map) { runTask(session().saveSettings(map)); }
    void signInAs(const char* user) {
        Json a = Json::object();
        a["user"] = Json::parse(user);
        runTask(Session::instance()._keepAccount(a));
    }
    QWidget* context() const { return window->page; }
    // The content of the open sheet of that type, none when no such sheet is open.
    template <class T>
    T* openSheet() const {
        settle();
        for (T* found : window->window->findChildren<T*>()) {
            auto* sheet = findAncestor<AppSheet>(found);
            if (sheet && !sheet->isFinished()) return found;
        }
        return nullptr;
    }
    QString toast() const {
        Toast* t = window->frame->currentToast();
        return t ? t->message() : QString();
    }
    // Replaces the field's text by typing, as the user does.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    static Json product(const char* uid, const char* name, double stock, double price = 50) {
        return Json{{"uid", uid}, {"name", name}, {"stock", stock}, {"price", price}};
    }
    // A bill with one line of tea, open in the book.
    Bill billWithTea() {
        Bill bill = book->current();
        bill->add(product("tea", "Tea", 100));
        return bill;
    }

    std::unique_ptr<BillBook> book;
    std::unique_ptr<KitWindow> window;
};

}  // namespace kasro::test
