// The selling screen from the signed-in shell over the real store: the payment card's money accounts
// follow the books within the session, and a scanner burst for a code no product has is answered
// wherever the focus is on the screen, with a message that goes away and stays with the screen.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "screens/accounts/accounts_shell_fixture.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/cash_bank.h"
#include "screens/home/dashboard_screen.h"
#include "screens/selling/pos_browser.h"
#include "screens/selling/pos_screen.h"
#include "screens/selling/sale_done.h"
#include "screens/shell/shell_fixture.h"
#include "support/manual_timers.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"
#include "widgets/pay_account_chips.h"
#include "widgets/scan_listener.h"
#include "widgets/search_field.h"

namespace kasro::test {
namespace {

class SellingShellTest : public AccountsShellFixture {
protected:
    template <class T>
    static T* shown(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    PosScreen* sellTab(ShellWindow& w) {
        w.key(Qt::Key_F2);
        PosScreen* pos = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }, 10000));
        return pos;
    }
    // The payment card's chips as drawn, once read.
    static QStringList chipTexts(PosScreen* pos) {
        QStringList out;
        auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
        if (!chips || !chips->loaded() || !chips->isVisible()) return out;
        for (PayAccountChip* c : chips->chips()) out << c->shownText();
        return out;
    }
    static bool chipsShow(PosScreen* pos, const QStringList& want) {
        return waitUntil([&] { return chipTexts(pos) == want; }, 10000);
    }
    // A scanner gun's burst into whatever has the focus: fast keys with the keyboard's time stamps.
    static void burst(const QString& code) {
        static ulong at = 1'000'000;
        at += 10'000;
        auto send = [&](int key, const QString& text) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
            e.setTimestamp(at);
            QApplication::sendEvent(target, &e);
            at += 10;
        };
        for (QChar c : code) send(Qt::Key_0 + c.digitValue(), QString(c));
        send(Qt::Key_Return, QStringLiteral("\r"));
        settle();
    }
    int beeps(const char* which) const {
        int n = 0;
        for (const QUrl& u : platform.sounds->played) n += u.toString() == QLatin1String(which) ? 1 : 0;
        return n;
    }
    static QString toastOf(ShellWindow& w) {
        Toast* t = w.frame->currentToast();
        return t && t->isVisible() ? t->message() : QString();
    }
};

TEST_F(SellingShellTest, ThePaymentCardsMoneyFollowsSalesDepositsAndPaymentsWithinTheSession) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Tea Chest"), 1660);
    const Json customer = runTask(ApiClient::instance().post(
        "/customers", Json{{"name", "Ahmed Ali"}, {"phone", ""}, {"address", ""}, {"opening_balance", 5000}}));
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);

    PosScreen* pos = sellTab(w);
    ASSERT_TRUE(pos && pos->wide());
    pos->_add(pos->catalogue().at(0));
    ASSERT_TRUE(chipsShow(pos, {"Cash in Hand  Rs 0", "Bank and Wallets  Rs 0"}))
        << chipTexts(pos).join(" | ").toStdString();

    // A cash sale: the next bill's card shows the money it brought.
    tapOn(pos->billPanel()->saveButton());
    SaleReceiptScreen* done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = shown<SaleReceiptScreen>(w.window)) != nullptr; }, 10000));
    tapOn(done->closeButton());
    ASSERT_TRUE(waitUntil([&] { return shown<SaleReceiptScreen>(w.window) == nullptr; }, 10000));
    pos->_add(pos->catalogue().at(0));
    EXPECT_TRUE(chipsShow(pos, {"Cash in Hand  Rs 1,660", "Bank and Wallets  Rs 0"}))
        << chipTexts(pos).join(" | ").toStdString();

    // A deposit into the bank on Cash / Bank, and a payment taken elsewhere.
    QTest::mouseClick(w.shell->fixedDrawer()->tile(QStringLiteral("Cash / Bank")), Qt::LeftButton);
    pump(10);
    MoneyLedgerScreen* page = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (page = shown<MoneyLedgerScreen>(w.window)) && page->list().size() == 2; }, 10000));
    const qint64 cashId = asInt(page->list()[0]["id"]);
    const qint64 bankId = asInt(page->list()[1]["id"]);
    tapOn(page->card(bankId)->depositButton());
    _AddMoneyDialog* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = openDialog<_AddMoneyDialog>(w.window)) != nullptr; }, 10000));
    pump(5);
    typeText(add->amountField()->lineEdit(), "50000");
    tapOn(add->saveButton());
    ASSERT_TRUE(waitUntil([&] { return openDialog<_AddMoneyDialog>(w.window) == nullptr; }, 10000));
    runTask(ApiClient::instance().post(
        "/payments", Json{{"customer_uid", customer["uid"]}, {"amount", 2500}, {"method", "cash"}, {"note", ""}}));
    auto balance = [&](qint64 id) {
        MoneyAccountCard* card = page->card(id);
        return card ? card->balanceText()->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return balance(cashId) == "Rs 4,160" && balance(bankId) == "Rs 50,000"; }, 10000))
        << balance(cashId).toStdString() << " " << balance(bankId).toStdString();

    // Back on the selling screen the card reads as Cash / Bank does, with no restart.
    pos = sellTab(w);
    ASSERT_TRUE(pos);
    EXPECT_TRUE(chipsShow(pos, {"Cash in Hand  Rs 4,160", "Bank and Wallets  Rs 50,000"}))
        << chipTexts(pos).join(" | ").toStdString();
}

TEST_F(SellingShellTest, AnUnknownScanIsAnsweredWithTheListFocusedAndItsMessageStaysWithTheScreen) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    runTask(ApiClient::instance().post(
        "/medicines",
        Json{{"name", "Tapal Tea"}, {"price", 350}, {"sku", "5001"}, {"opening", Json{{"qty", 10}, {"cost", 200}}}}));
    ManualTimers clock;
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    PosScreen* pos = sellTab(w);
    ASSERT_TRUE(pos && pos->wide());

    // A click on the product list adds it and leaves the focus there; scans then go to the screen.
    PosProductView* list = pos->productView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pos->productModel()->index(0)).center());
    settle();
    ASSERT_EQ(pos->_bill()->lines().size(), 1);
    ASSERT_FALSE(KeyboardScanListener::typingInField());
    const QString unknown = QStringLiteral("4006381333931");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        burst(unknown);
        EXPECT_EQ(toastOf(w), "No product with barcode 4006381333931") << attempt;
        EXPECT_EQ(beeps(Beep::kBad), attempt);
    }
    ASSERT_TRUE(w.frame->currentToast()->actionButton());
    EXPECT_EQ(pos->_bill()->lines().size(), 1);

    // It goes away as error messages do.
    clock.advance(kErrorToastMs);
    EXPECT_EQ(toastOf(w), "");

    // A later scan that sells takes the message away at once.
    burst(unknown);
    ASSERT_EQ(toastOf(w), "No product with barcode 4006381333931");
    burst(QStringLiteral("5001"));
    EXPECT_EQ(toastOf(w), "");
    EXPECT_EQ(pos->_bill()->lines().front().qty, 2);
    EXPECT_EQ(beeps(Beep::kOk), 1);

    // In the search field the same; the code stays chosen, so the next scan types over it.
    QLineEdit* edit = pos->searchField()->lineEdit();
    edit->setFocus();
    burst(unknown);
    EXPECT_EQ(toastOf(w), "No product with barcode 4006381333931");
    EXPECT_EQ(edit->selectedText(), unknown);
    burst(QStringLiteral("5001"));
    EXPECT_EQ(toastOf(w), "");
    EXPECT_EQ(pos->_bill()->lines().front().qty, 3);
    EXPECT_EQ(edit->text(), "");
}

TEST_F(SellingShellTest, AnUnknownScansMessageDoesNotFollowTheOwnerToHomeOrAddStock) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    ManualTimers clock;
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    PosScreen* pos = sellTab(w);
    ASSERT_TRUE(pos && pos->wide());
    pos->productView()->setFocus();
    const QString unknown = QStringLiteral("4006381333931");
    burst(unknown);
    ASSERT_EQ(toastOf(w), "No product with barcode 4006381333931");
    w.key(Qt::Key_F1);
    ASSERT_EQ(w.shell->currentTab(), "home");
    EXPECT_EQ(toastOf(w), "");
    pos = sellTab(w);
    ASSERT_TRUE(pos);
    pos->productView()->setFocus();
    burst(unknown);
    ASSERT_EQ(toastOf(w), "No product with barcode 4006381333931");
    startScreen(pos, QStringLiteral("purchases.add"));
    ASSERT_TRUE(waitUntil([&] { return !pos->isVisible(); }, 10000));
    EXPECT_EQ(toastOf(w), "");
}

}  // namespace
}  // namespace kasro::test
