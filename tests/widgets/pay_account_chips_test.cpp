// Payment account chips and the money checks, against a fake service answering "/money-accounts".
#include "widgets/pay_account_chips.h"

#include <QTest>

#include "core/clock.h"
#include "core/records.h"
#include "data/api_client.h"
#include "kit_fixture.h"
#include "support/fake_service.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro {
namespace {

// A fixed start time for Clock. The sixty-second test moves the clock forward from it.
const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0));

// Records each onChanged call as "code,method", so tests compare the sequence of reports.
struct Reported {
    QStringList calls;
    PayAccountChips::OnChanged fn() {
        return [this](const QString& code, const QString& method) { calls << code + "," + method; };
    }
};

// SetUp resets the account cache and fixes the clock. The test service answers only the accounts
// path, with whatever list setAccounts last stored. The mutex guards that list between the handler
// and setAccounts.
class PayChipsTest : public test::KitTest {
protected:
    void SetUp() override {
        MoneyAccountField::resetCache();
        Clock::setFixed(kStart);
        service.setHandler([this](const test::FakeRequest& r) {
            if (r.path != "/api/money-accounts") return test::FakeAnswer::empty(404);
            std::lock_guard lock(mutex);
            return test::FakeAnswer::json(accounts);
        });
        ApiClient::instance().setBaseUrl(service.baseUrl());
        // The accounting router does not serve the list yet: read it from the fake service.
        MoneyAccountField::readList = [] { return ApiClient::instance().remoteGet(QStringLiteral("/money-accounts")); };
    }
    // Restores the captured readList and the base URL and resets the clock and cache, so the next
    // test starts with an empty cache.
    void TearDown() override {
        ApiClient::instance().setBaseUrl({});
        MoneyAccountField::readList = defaultRead;
        Clock::reset();
        MoneyAccountField::resetCache();
        test::KitTest::TearDown();
    }
    void setAccounts(Json list) {
        std::lock_guard lock(mutex);
        accounts = std::move(list);
    }
    // Counts requests to the test service, which is how tests check how many list reads happened.
    size_t reads() const { return service.requestCount(); }
    static void waitLoaded(PayAccountChips* chips) {
        test::waitUntil([&] { return chips->loaded(); });
    }
    // Chips holding an archived code, hidden before the list answers; back once they took the answer.
    PayAccountChips* hiddenUntilRead(test::KitWindow& window, Reported& r) {
        auto* chips = new PayAccountChips(QStringLiteral("1099"), r.fn(), QStringLiteral("Paid from"));
        window.add(chips);
        chips->hide();
        test::waitUntil([&] { return reads() != 0 && chips->loaded(); });
        test::settle();
        return chips;
    }

    test::FakeService service;
    std::mutex mutex;
    // Captured when the fixture is built, before SetUp replaces readList, so TearDown can put the
    // original back.
    const std::function<QCoro::Task<Json>()> defaultRead = MoneyAccountField::readList;
    // The default list has cash with a positive balance and a bank account with a negative one.
    // The negative balance drives the "-" check.
    Json accounts = Json::array({Json{{"code", "1001"}, {"name", "Cash in Hand"}, {"balance", 2400}},
                                 Json{{"code", "1002"}, {"name", "Bank and Wallets"}, {"balance", -50}}});
};

// Each name pattern maps to its method, and code 1001 named "Cash in Hand" gives cash. A kind of
// "cash" alone still gives bank, and so does an empty object.
TEST(PayAccountChipsMethod, TheAccountNameOrCashCodeGivesThePayMethod) {
    const std::vector<std::pair<Json, QString>> cases = {
        {Json{{"code", "1001"}, {"name", "Cash in Hand"}}, "cash"},
        {Json{{"code", "1003"}, {"name", "Meezan Jazz Wallet"}}, "jazzcash"},
        {Json{{"code", "1004"}, {"name", "JazzCash Cheque"}}, "jazzcash"},
        {Json{{"code", "1006"}, {"name", "Easy Paisa Shop"}}, "easypaisa"},
        {Json{{"code", "1007"}, {"name", "EasyPaisa"}}, "easypaisa"},
        {Json{{"code", "1008"}, {"name", "Cheque Box"}}, "cheque"},
        {Json{{"code", "1009"}, {"name", "Shop Check Account"}}, "cheque"},
        {Json{{"code", "1005"}, {"name", "Till 2"}, {"kind", "cash"}}, "bank"},
        {Json{{"code", "1002"}, {"name", "Bank and Wallets"}}, "bank"},
        {Json::object(), "bank"},
    };
    for (const auto& [account, method] : cases)
        EXPECT_EQ(PayAccountChips::methodFor(account), method) << account.dump();
}

// With no code, the two default chips show before the answer, with cash checked. After the answer,
// balances are added to the labels. The default choice is reported only after a settle.
TEST_F(PayChipsTest, AnEmptyCodeShowsCashSelectedAndReportsItAfterTheFrame) {
    test::KitWindow window(800);
    Reported r;
    auto* chips = new PayAccountChips(QString(), r.fn(), QStringLiteral("Received into"));
    window.add(chips);
    // Before the answer: the two stand-ins, cash shown as chosen, nothing reported.
    ASSERT_EQ(chips->chips().size(), 2);
    EXPECT_EQ(chips->chips()[0]->shownText(), "Cash in Hand");
    EXPECT_TRUE(chips->chips()[0]->isChecked());
    waitLoaded(chips);
    ASSERT_EQ(chips->chips().size(), 2);
    EXPECT_TRUE(chips->chips()[0]->isChecked());
    EXPECT_EQ(chips->chips()[0]->shownText(), "Cash in Hand  Rs 2,400");
    EXPECT_TRUE(chips->chips()[1]->shownText().contains("-")) << chips->chips()[1]->shownText().toStdString();
    test::settle();
    EXPECT_EQ(r.calls, QStringList{"1001,cash"});

    // A tap reports even on the chosen chip; the caller's code decides what shows.
    QTest::mouseClick(chips->chips()[1], Qt::LeftButton);
    EXPECT_EQ(r.calls.last(), "1002,bank");
    EXPECT_TRUE(chips->chips()[0]->isChecked());
    chips->setSelectedCode("1002");
    EXPECT_TRUE(chips->chips()[1]->isChecked());
    EXPECT_FALSE(chips->chips()[0]->isChecked());
    // An archived account passed back becomes cash again, without a new read.
    chips->setSelectedCode("1099");
    test::settle();
    EXPECT_EQ(r.calls.last(), "1001,cash");
    EXPECT_EQ(reads(), 1u);
}

// With no cash account, no chip is checked, yet the first account is reported.
TEST_F(PayChipsTest, AListWithoutCashReportsItsFirstAccount) {
    setAccounts(Json::array({Json{{"code", "1003"}, {"name", "Meezan Bank"}, {"balance", 10}},
                             Json{{"code", "1004"}, {"name", "Jazz"}, {"balance", 5}}}));
    test::KitWindow window(800);
    Reported r;
    auto* chips = new PayAccountChips(QString(), r.fn(), QStringLiteral("Paid from"));
    window.add(chips);
    waitLoaded(chips);
    ASSERT_EQ(chips->chips().size(), 2);
    for (PayAccountChip* chip : chips->chips()) EXPECT_FALSE(chip->isChecked());
    test::settle();
    EXPECT_EQ(r.calls, QStringList{"1003,bank"});
}

// Hidden chips still read the list once and hold both accounts, but report nothing.
TEST_F(PayChipsTest, ChipsHiddenBeforeTheAnswerKeepTheListAndReportNothing) {
    test::KitWindow window(800);
    Reported r;
    PayAccountChips* chips = hiddenUntilRead(window, r);
    ASSERT_EQ(reads(), 1u);  // the list was read while they were hidden
    EXPECT_TRUE(chips->loaded());
    EXPECT_EQ(chips->chips().size(), 2);
    EXPECT_TRUE(r.calls.isEmpty());
}

// Shown again, the chips report cash from the earlier read without a new request.
TEST_F(PayChipsTest, ChipsShownAgainAfterAHiddenAnswerTakeTheListAndChooseAnAccount) {
    test::KitWindow window(800);
    Reported r;
    PayAccountChips* chips = hiddenUntilRead(window, r);
    ASSERT_TRUE(r.calls.isEmpty());
    // Back on screen (the sale switched from udhaar to paid in full): the list read before serves.
    chips->show();
    waitLoaded(chips);
    test::settle();
    EXPECT_EQ(reads(), 1u);
    ASSERT_EQ(r.calls, QStringList{"1001,cash"});
    // A code chosen while they were hidden again is checked when they come back.
    chips->hide();
    chips->setSelectedCode(QStringLiteral("1077"));
    test::settle();
    EXPECT_EQ(r.calls.size(), 1);
    chips->show();
    test::settle();
    EXPECT_EQ(r.calls.last(), "1001,cash");
}

// The cache lasts sixty seconds from the start of the read. At 59 seconds a second row reuses it
// with balances, and at 75 seconds a new read happens.
TEST_F(PayChipsTest, OneReadServesSixtySecondsFromItsStart) {
    test::KitWindow window(800);
    auto open = [&] {
        auto* chips = new PayAccountChips(QStringLiteral("1001"), {}, QStringLiteral("Paid from"));
        window.add(chips);
        waitLoaded(chips);
        return chips;
    };
    open();
    Clock::setFixed(kStart.addSecs(59));
    // The second row shows the same balances from the one read, not the stand-ins.
    const PayAccountChips* second = open();
    EXPECT_EQ(reads(), 1u);
    ASSERT_EQ(second->accounts().size(), 2);
    EXPECT_EQ(second->chips()[0]->shownText(), "Cash in Hand  Rs 2,400");
    Clock::setFixed(kStart.addSecs(75));
    open();
    EXPECT_EQ(reads(), 2u);
}

// The first request answers 500. The default chips then show no balance and report nothing. The
// next chips read again and get balances.
TEST_F(PayChipsTest, AFailedReadShowsTheStandInsAndReadsAgainNextTime) {
    service.enqueue(test::FakeAnswer::json({{"error", "no"}}, 500));
    test::KitWindow window(800);
    Reported r;
    auto* first = new PayAccountChips(QString(), r.fn(), QStringLiteral("Paid from"));
    window.add(first);
    waitLoaded(first);
    ASSERT_EQ(first->chips().size(), 2);
    EXPECT_EQ(first->chips()[1]->shownText(), "Bank and Wallets");  // no balance
    test::settle();
    EXPECT_TRUE(r.calls.isEmpty());  // stand-ins never choose
    auto* second = new PayAccountChips(QString(), r.fn(), QStringLiteral("Paid from"));
    window.add(second);
    waitLoaded(second);
    EXPECT_EQ(reads(), 2u);
    EXPECT_EQ(second->chips()[0]->shownText(), "Cash in Hand  Rs 2,400");
}

// Joins the texts of the first AppSheet found under the frame. It is empty when no sheet is open.
QString sheetText(test::KitWindow& window) {
    QStringList out;
    if (auto* sheet = window.frame->findChild<AppSheet*>())
        for (KitText* t : sheet->findChildren<KitText*>()) out << t->text();
    return out.join("\n");
}

// A sheet appears only when the balance falls short: 40 against 45.50 asks and shows Rs -5.50. A
// balance short by 0.005 does not ask, and neither does a missing balance. Confirming resolves
// true.
TEST_F(PayChipsTest, EnoughInAsksOnlyWhenTheBalanceFallsShort) {
    test::KitWindow window(800);
    struct Case {
        Json account;
        double amount;
        bool asks;
    };
    const std::vector<Case> cases = {
        {Json{{"code", "1005"}, {"name", "Till"}, {"balance", 40}}, 45.50, true},
        {Json{{"code", "1005"}, {"name", "Till"}, {"balance", 45.495}}, 45.50, false},
        {Json{{"code", "1005"}, {"name", "Till"}, {"balance", 99.995}}, 100, false},
        {Json{{"code", "1005"}, {"name", "Till"}}, 100, false},
    };
    for (const Case& c : cases) {
        std::optional<bool> answer;
        auto task = test::awaitInto(MoneyAccountField::enoughIn(window.page, c.account, c.amount), &answer);
        test::settle();
        auto* sheet = window.frame->findChild<AppSheet*>();
        EXPECT_EQ(sheet != nullptr, c.asks) << c.account.dump();
        if (sheet) {
            const QString text = sheetText(window);
            EXPECT_TRUE(text.contains("Not enough in Till")) << text.toStdString();
            EXPECT_TRUE(text.contains("Rs -5.50")) << text.toStdString();
            QTest::mouseClick(sheet->findChild<KitButton*>(QStringLiteral("confirmOk")), Qt::LeftButton);
            test::settle();
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(*answer);
    }
    // "Cancel" stops the payment.
    std::optional<bool> answer;
    auto task = test::awaitInto(MoneyAccountField::enoughIn(window.page, cases[0].account, 45.5), &answer);
    test::settle();
    QTest::mouseClick(window.frame->findChild<AppSheet*>()->findChild<KitButton*>(QStringLiteral("confirmCancel")),
                      Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);

    // Books that refuse a short account whatever the user says: the same warning, with no
    // "Save anyway" and no "Cancel"; its one button stops the payment.
    std::optional<bool> refused;
    auto refusing = test::awaitInto(MoneyAccountField::enoughIn(window.page, cases[0].account, 45.5, true), &refused);
    test::settle();
    AppSheet* notice = nullptr;
    for (AppSheet* s : window.frame->findChildren<AppSheet*>())
        if (!s->isFinished()) notice = s;
    ASSERT_TRUE(notice);
    EXPECT_TRUE(sheetText(window).contains("Not enough in Till"));
    auto* ok = notice->findChild<KitButton*>(QStringLiteral("confirmOk"));
    EXPECT_EQ(ok->shownLabel(), "OK");
    EXPECT_FALSE(notice->findChild<KitButton*>(QStringLiteral("confirmCancel"))->isVisibleTo(notice));
    QTest::mouseClick(ok, Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(*refused);
    // Enough in the account: no question either way.
    EXPECT_TRUE(test::runTask(MoneyAccountField::enoughIn(window.page, cases[0].account, 40, true)));
}

// An amount of 0 or less, or an empty code, returns true without any read. Otherwise each call
// reads the list again, so two calls make two reads. An unknown code is never short, and a page
// hidden by the time the check runs gives false.
TEST_F(PayChipsTest, EnoughForReadsAfreshAndSkipsNothingToPay) {
    test::KitWindow window(800);
    for (double amount : {-5.0, 0.0}) {
        EXPECT_TRUE(test::runTask(MoneyAccountField::enoughFor(window.page, QStringLiteral("1001"), amount)));
    }
    EXPECT_TRUE(test::runTask(MoneyAccountField::enoughFor(window.page, QString(), 50)));
    EXPECT_EQ(reads(), 0u);
    // Enough in cash: a fresh read each time, no dialog.
    EXPECT_TRUE(test::runTask(MoneyAccountField::enoughFor(window.page, QStringLiteral("1001"), 2400)));
    EXPECT_TRUE(test::runTask(MoneyAccountField::enoughFor(window.page, QStringLiteral("1001"), 100)));
    EXPECT_EQ(reads(), 2u);
    // An unknown account is never found short.
    EXPECT_TRUE(test::runTask(MoneyAccountField::enoughFor(window.page, QStringLiteral("1077"), 1e9)));
    // A page that has gone while the list was read stops the save.
    window.page->hide();
    EXPECT_FALSE(test::runTask(MoneyAccountField::enoughFor(window.page, QStringLiteral("1001"), 100)));
}

}  // namespace
}  // namespace kasro
