// From the signed-in shell of an offline shop over the real store: a page on the shell's stack reads
// the chart through the router and opens the add-money, take-out and transfer forms; the selling
// screen's payment card then shows the new balances and the trial balance still balances.
#include <QTest>

#include "accounts_shell_fixture.h"
#include "screens/accounts/add_money.h"
#include "screens/accounts/take_out.h"
#include "screens/selling/pos_browser.h"
#include "screens/selling/pos_screen.h"
#include "screens/shell/shell_fixture.h"

namespace kasro::test {
namespace {

// What the Cash / Bank page does: reads the chart through the router, then opens one form over
// itself for the account of that code ("add", "take" or "transfer").
QCoro::Task<bool> openFromChart(QWidget* page, QString form, QString code) {
    QPointer<QWidget> guard(page);
    auto reading = ApiClient::instance().get(QStringLiteral("/accounts/chart"));
    const Json chart = co_await std::move(reading);
    if (!guard) co_return false;
    Json account, cash = Json::array(), others = Json::array();
    for (const Json& e : chart) {
        if (asStr(e["code"]) == code) account = e;
        if (!asBool(e["is_money"]) || !asBool(e["active"])) continue;
        (moneyKindOf(e) == QLatin1String("cash") ? cash : others).push_back(e);
    }
    if (form == QLatin1String("add")) {
        auto opening = showAddMoneyForm(guard, chart, account);
        co_return co_await std::move(opening);
    }
    if (form == QLatin1String("take")) {
        auto opening = showTakeOutForm(guard, chart, account);
        co_return co_await std::move(opening);
    }
    for (const Json& e : others) cash.push_back(e);
    auto opening = showTransferForm(guard, cash, asInt(account["id"]));
    co_return co_await std::move(opening);
}

class MoneyShellTest : public AccountsShellFixture {
protected:
    template <class T>
    static T* shown(QWidget* window) {
        for (T* page : window->findChildren<T*>())
            if (page->isVisible()) return page;
        return nullptr;
    }
    // The payment card's chips, once they have their list: code -> the line drawn.
    static QMap<QString, QString> chipLines(PosScreen* pos) {
        QMap<QString, QString> out;
        if (!pos->billPanel()) return out;
        auto* chips = pos->billPanel()->findChild<PayAccountChips*>();
        if (!chips || !chips->loaded()) return out;
        for (PayAccountChip* c : chips->chips()) out[c->code()] = c->shownText();
        return out;
    }
    // F2 with a new bill holding one product, until the payment card has its chips.
    QMap<QString, QString> sellingCard(ShellWindow& w) {
        w.key(Qt::Key_F2);
        PosScreen* pos = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }, 10000));
        if (!pos) return {};
        pos->_newBill();
        for (const Json& p : pos->catalogue().products())
            if (asStr(p.value("name", Json())) == QLatin1String("Tea Chest")) pos->_add(p);
        pump(10);
        QMap<QString, QString> lines;
        EXPECT_TRUE(waitUntil([&] { return !(lines = chipLines(pos)).isEmpty(); }, 10000));
        return lines;
    }
    // Opens the form from the page and waits for its dialog.
    template <class D>
    D* openForm(ShellWindow& w, QWidget* page, const char* form, const char* code) {
        result.reset();
        startDetached(awaitInto(openFromChart(page, QString::fromLatin1(form), QString::fromLatin1(code)), &result));
        D* d = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (d = openDialog<D>(w.window)) != nullptr; }, 10000));
        pump(5);
        return d;
    }
    bool savedWith(ShellWindow& w, const QString& toast) {
        return waitUntil([&] { return result.has_value(); }, 10000) && *result && w.toast() == toast;
    }
    std::optional<bool> result;
};

TEST_F(MoneyShellTest, MoneyAddedTakenOutAndMovedShowsOnTheSellingScreenAndTheBooksBalance) {
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Tea Chest"), 1200);
    ShellWindow w({1600, 900});

    // The selling screen reads its payment accounts first: nothing in them yet.
    QMap<QString, QString> card = sellingCard(w);
    EXPECT_EQ(card.value("1001"), "Cash in Hand  Rs 0");

    auto* page = new QWidget;
    w.stack->push(page);
    pump(10);

    auto* add = openForm<_AddMoneyDialog>(w, page, "add", "1001");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->_src, "owner");
    typeText(add->amountField()->lineEdit(), "8000");
    tapOn(add->saveButton());
    ASSERT_TRUE(savedWith(w, "Rs 8,000 added to Cash in Hand")) << w.toast().toStdString();

    auto* take = openForm<_TakeOutDialog>(w, page, "take", "1001");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->head()->subText()->text(), "In it now: Rs 8,000");
    tapOn(take->purposeTiles()->tile("moved"));
    EXPECT_TRUE(take->intoTiles()->tile(asInt(take->into.value_or(0))));
    typeText(take->amountField()->lineEdit(), "1500");
    tapOn(take->saveButton());
    ASSERT_TRUE(savedWith(w, "Rs 1,500 taken out of Cash in Hand")) << w.toast().toStdString();

    auto* move = openForm<_TransferDialog>(w, page, "transfer", "1002");
    ASSERT_TRUE(move);
    typeText(move->amountField()->lineEdit(), "800");
    tapOn(move->saveButton());
    ASSERT_TRUE(savedWith(w, "Rs 800 moved from Bank and Wallets to Cash in Hand")) << w.toast().toStdString();

    // Once the chips' list is read again, the payment card shows what the forms did.
    w.stack->popToFirst();
    pump(10);
    Clock::setFixed(Clock::now().addSecs(61));
    card = sellingCard(w);
    EXPECT_EQ(card.value("1001"), "Cash in Hand  Rs 7,300");
    EXPECT_EQ(card.value("1002"), "Bank and Wallets  Rs 700");

    // The books: three vouchers, and the trial balance still balances.
    EXPECT_EQ(asList(runTask(ApiClient::instance().get(QStringLiteral("/accounts/vouchers")))).size(), 3u);
    const Json trial = runTask(ApiClient::instance().get(QStringLiteral("/accounts/trial-balance")));
    EXPECT_TRUE(asBool(trial["balanced"])) << trial.dump();
}

}  // namespace
}  // namespace kasro::test
