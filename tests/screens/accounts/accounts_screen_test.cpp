// The accounts page offscreen: who may see it, its titles, the overview's figures and where they
// lead, the books check card and its rebuild. Figures come from the fake service (an online shop)
// where a case needs exact answers, else from this device's books.
#include <QTest>

#include "accounts_screen_fixture.h"
#include "screens/accounts/ledger_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_layout.h"
#include "widgets/range_chips.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// A cashier with only the "sales" right opens each of the three sections in turn. Each must show
// the lock with its title and message, keep the bar titled "Accounts" and build no view. Across
// all three, the fake service must get no request at all.
TEST_F(AccountsScreenTest, WithoutTheRightNothingIsAskedAndTheLockIsShown) {
    // The shop is signed in online, so any accounting read that slipped past the lock would reach
    // the fake service and be counted.
    signInOnline(R"({"role":"cashier","name":"Sana","perms":["sales"]})");
    for (const char* section : {"overview", "statements", "loans"}) {
        AccountsScreen* s = open(QString::fromLatin1(section));
        settle();
        ASSERT_TRUE(s->noAccess()) << section;
        EXPECT_EQ(s->noAccess()->titleLabel()->text(), "No access");
        EXPECT_EQ(s->noAccess()->messageLabel()->text(), "Ask the owner to give you the Accounts permission.");
        EXPECT_TRUE(s->bar()->isVisible());
        EXPECT_EQ(s->bar()->titleText()->text(), "Accounts");
        EXPECT_EQ(s->view(), nullptr);
    }
    // Pumping first gives any delayed request time to be sent, so a late read still fails the
    // count.
    pump(50);
    EXPECT_EQ(service.requestCount(), 0u);
}

// For statements the title follows the asked tab, while an empty or unknown tab ("xx") keeps the
// "Statements" title. The subtitle depends only on the section.
TEST_F(AccountsScreenTest, TitlesFollowTheSectionAndTheAskedTab) {
    struct Case {
        const char* section;
        const char* tab;
        const char* title;
        const char* subtitle;
    };
    const Case cases[] = {
        {"overview", "", "Overview", "Money, udhaar, payable, stock and profit from your books"},
        {"loans", "", "Loans", "Money you borrowed or lent, and what is left to pay back"},
        {"statements", "tb", "Trial balance", "Profit and loss, balance sheet and trial balance"},
        {"statements", "bs", "Balance sheet", "Profit and loss, balance sheet and trial balance"},
        {"statements", "", "Statements", "Profit and loss, balance sheet and trial balance"},
        {"statements", "xx", "Statements", "Profit and loss, balance sheet and trial balance"},
    };
    // The owner may see every section, so each case builds a view and its head.
    signInAs(kOwner);
    for (const Case& c : cases) {
        // Each open() pushes a new screen onto the same window's stack, so the one just opened is
        // on top and its head is the one read.
        AccountsScreen* s = open(QString::fromLatin1(c.section), QString::fromLatin1(c.tab));
        EXPECT_EQ(s->head()->titleLabel()->text(), c.title) << c.section << c.tab;
        EXPECT_EQ(s->head()->subtitleLabel()->text(), c.subtitle);
        EXPECT_TRUE(s->head()->isVisible());
    }
    // Narrow: the bar carries the title, no subtitle.
    AccountsScreen* narrow = open(QStringLiteral("statements"), QStringLiteral("tb"), {600, 900});
    // At 600 wide the head is hidden and the bar shows the tab's title instead.
    EXPECT_TRUE(narrow->bar()->isVisible());
    EXPECT_EQ(narrow->bar()->titleText()->text(), "Trial balance");
    EXPECT_FALSE(narrow->head()->isVisible());
    // "xx" opens the profit and loss tab.
    auto* st = qobject_cast<_StatementsView*>(open(QStringLiteral("statements"), QStringLiteral("xx"))->view());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->tab(), "pl");
    EXPECT_EQ(st->tabChips()->selected(), "pl");
}

// An online overview with no range sent: one summary request, no loans request, all eight tiles
// and both cards filled from summaryWith(). It also checks where a money row and the two kinds of
// tile lead.
TEST_F(AccountsScreenTest, TheOverviewAsksForAllTimeAndShowsEveryFigure) {
    signInOnline();
    // Both routes are needed because the overview also reads the books check for its card.
    route("GET /api/accounts/summary", FakeAnswer::json(summaryWith()));
    route("GET /api/accounts/check", FakeAnswer::json(Json{{"balanced", true}}));
    AccountsScreen* s = open(QStringLiteral("overview"));
    _OverviewView* o = s->overview();
    ASSERT_TRUE(o);
    ASSERT_TRUE(loaded(o->live()));
    // The key joins "ov", the range label and the from and to days with "|". All time leaves both
    // days empty, giving "ov|All||"; compare "ov|Today|<day>|<day>" in the range test.
    EXPECT_EQ(o->key(), "ov|All||");
    const auto summary = asked("/api/accounts/summary");
    ASSERT_EQ(summary.size(), 1u);
    // Empty days are not sent at all.
    EXPECT_EQ(summary[0].param("from"), std::nullopt);
    EXPECT_EQ(summary[0].param("to"), std::nullopt);
    // Both loan figures came with the summary: no loans request.
    EXPECT_TRUE(asked("/api/accounts/loans").empty());

    struct Tile {
        const char* label;
        const char* value;
        const char* sub;
    };
    const Tile tiles[] = {
        {"Cash in hand", "Rs 1,500", "As at 15 Dec 2026"},
        // Every money row but 1001, an owner-made cash account too.
        {"Bank and wallets", "Rs 250", "As at 15 Dec 2026"},
        {"Customers udhaar", "Rs 700", "As at 15 Dec 2026"},
        {"Suppliers payable", "Rs 300", "As at 15 Dec 2026"},
        {"Stock at cost", "Rs 9,000", "As at 15 Dec 2026"},
        {"Net profit", "Rs 400", "All"},
        {"Loans taken", "Rs 3,000", "Left to pay back"},
        {"Loans given", "Rs 400", "Left to receive back"},
    };
    // The tiles come in a fixed order, so index 5 is always "Net profit"; the sign test relies on
    // that. The bank figure is 200 + 50 = 250, from accounts 1002 and 1010.
    ASSERT_EQ(o->tiles().size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o->tiles()[i]->labelText()->text(), tiles[i].label);
        EXPECT_EQ(o->tiles()[i]->valueText()->text(), tiles[i].value) << tiles[i].label;
        EXPECT_EQ(o->tiles()[i]->subText()->text(), tiles[i].sub) << tiles[i].label;
    }
    // Wide: rows of 3, the last one filled with an empty cell.
    QList<TileRow*> rows = o->figures()->findChildren<TileRow*>(Qt::FindDirectChildrenOnly);
    // Eight tiles in rows of three make 3, 3 and 2. The last row's layout holds three items: two
    // tiles and the filler cell.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->layout()->count(), 3);
    EXPECT_EQ(rows[2]->findChildren<StatTile*>().size(), 2);
    // Money card: one row per account and the total of all.
    EXPECT_EQ(o->moneyCard()->findChildren<_TapRow*>(QStringLiteral("moneyRow")).size(), 3);
    // The money card's total is 1500 + 200 + 50 = 1,750 over all three rows, 1001 included.
    EXPECT_TRUE(shown(o->moneyCard()).contains("Rs 1,750"));
    // A money row opens that account's ledger.
    QWidget* before = topPage();
    // Taps land where the window shows the row: bring it into view first.
    _TapRow* till = o->moneyCard()->findChildren<_TapRow*>(QStringLiteral("moneyRow"))[2];
    o->list()->ensureWidgetVisible(till);
    pump(10);
    tapOn(till);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LedgerScreen*>(topPage()) != nullptr; }, 5000));
    EXPECT_EQ(qobject_cast<LedgerScreen*>(topPage())->accountId(), 9);
    // Popping the ledger and waiting for the overview to be on top again makes sure the next text
    // checks read a page that is shown.
    win->stack->pop();
    waitUntil([&] { return topPage() == before; });
    ASSERT_EQ(topPage(), before);
    // Either of two labels is accepted for the period line.
    EXPECT_TRUE(shown(o->figures()).contains("Muddat: All") || shown(o->figures()).contains("Period: All"));
    // The period card: the split between sales, gross and net.
    const QStringList period = shown(o->periodCard());
    for (const char* t : {"Sales", "Rs 2,400", "Cost of products and discounts", "Rs 1,200", "Other income", "Rs 100",
                          "Operating expenses", "Rs 900", "Net profit"})
        EXPECT_TRUE(period.contains(QString::fromLatin1(t))) << t;

    // Narrow: four rows of two.
    win->window->resize(600, 900);
    pump(30);
    rows = o->figures()->findChildren<TileRow*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(rows.size(), 4);

    // "Net profit" switches the same page to the statements, on its own default range and tab.
    win->window->resize(1280, 800);
    pump(20);
    // The tap changes the section of the same screen `s` rather than pushing a page. The
    // statements view starts on "pl" over all time, not on the overview's range.
    tapOn(o->tile(QStringLiteral("Net profit"))->card());
    waitUntil([&] { return s->section() == QLatin1String("statements"); });
    EXPECT_EQ(s->section(), "statements");
    EXPECT_EQ(s->head()->titleLabel()->text(), "Statements");
    auto* st = qobject_cast<_StatementsView*>(s->view());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->tab(), "pl");
    EXPECT_TRUE(st->range().isAllTime);
}

// Sign rules for the net tile: exactly 0 counts as profit in the good colour, and −0.01 is a loss
// in red. A non-number ("x") also reads as profit.
TEST_F(AccountsScreenTest, ProfitSignAndMissingLoanFigures) {
    struct Case {
        Json net;
        const char* label;
        bool red;
    };
    const Case cases[] = {{0, "Net profit", false}, {-0.01, "Net loss", true}, {"x", "Net profit", false}};
    signInOnline();
    // The check answers an empty object throughout this test; the last check below shows how the
    // card treats it.
    route("GET /api/accounts/check", FakeAnswer::json(Json::object()));
    for (const Case& c : cases) {
        Json period{{"sales", 0}, {"net_profit", c.net}};
        // summaryWith replaces whole top-level keys, so this period block drops every other period
        // figure.
        route("GET /api/accounts/summary", FakeAnswer::json(summaryWith(Json{{"period", period}})));
        _OverviewView* o = open(QStringLiteral("overview"))->overview();
        ASSERT_TRUE(loaded(o->live()));
        StatTile* t = o->tiles()[5];
        EXPECT_EQ(t->labelText()->text(), c.label);
        EXPECT_EQ(t->valueText()->currentColor(), c.red ? AppColors::redInk() : AppColors::good());
        // The expected text comes from Fmt::money itself, so the check does not fix how −0.01 is
        // rounded.
        if (c.red) EXPECT_EQ(t->valueText()->text(), Fmt::money(Json(-0.01), "Rs"));
    }

    // A summary without "loans_taken": the loans are asked for; "Loans given" keeps its own figure.
    service.clearRequests();
    Json s = summaryWith();
    // A null loans_taken makes the overview ask /api/accounts/loans and show its to_pay (1,250).
    // "Loans given" still shows the summary's 400, and the answer's to_receive of 9 is not used.
    s["loans_taken"] = nullptr;
    route("GET /api/accounts/summary", FakeAnswer::json(s));
    route("GET /api/accounts/loans", FakeAnswer::json(Json{{"totals", Json{{"to_pay", 1250}, {"to_receive", 9}}}}));
    _OverviewView* o = open(QStringLiteral("overview"))->overview();
    ASSERT_TRUE(loaded(o->live()));
    EXPECT_EQ(asked("/api/accounts/loans").size(), 1u);
    EXPECT_EQ(o->tile(QStringLiteral("Loans taken"))->valueText()->text(), "Rs 1,250");
    EXPECT_EQ(o->tile(QStringLiteral("Loans given"))->valueText()->text(), "Rs 400");
    // The loans request fails: 0 in the shop's currency, the rest shown.
    route("GET /api/accounts/loans", FakeAnswer::json(Json{{"message", "Down"}}, 500));
    o = open(QStringLiteral("overview"))->overview();
    ASSERT_TRUE(loaded(o->live()));
    ASSERT_TRUE(o->live()->hasData());
    EXPECT_EQ(o->tile(QStringLiteral("Loans taken"))->valueText()->text(), "Rs 0");
    // The check could not be read: its line, the rest of the overview shown.
    EXPECT_TRUE(shown(o->booksCheck()).contains("The books check could not be loaded."));
}

// A cashier with accounts and accounts.edit but not accounts.add can see the overview but gets no
// voucher buttons.
TEST_F(AccountsScreenTest, LoanTilesOpenTheLoansAndRangesMakeANewKey) {
    signInOnline(R"({"role":"cashier","name":"Omar","perms":["accounts","accounts.edit"]})");
    route("GET /api/accounts/summary", FakeAnswer::json(summaryWith()));
    route("GET /api/accounts/check", FakeAnswer::json(Json{{"balanced", true}}));
    AccountsScreen* s = open(QStringLiteral("overview"));
    _OverviewView* o = s->overview();
    ASSERT_TRUE(loaded(o->live()));
    // Without "accounts.add" no voucher buttons: the chips come first.
    EXPECT_TRUE(o->addButtons().isEmpty());
    // Today: a new key, a new request with today's day on both sides.
    const QString today = Fmt::ymd(DateRangeChoice::_today());
    // Preset chip [0] is Today, as the key that follows shows.
    tapOn(o->rangeChips()->presetChips()[0]);
    EXPECT_EQ(o->key(), "ov|Today|" + today + "|" + today);
    ASSERT_TRUE(loaded(o->live()));
    const auto summary = asked("/api/accounts/summary");
    // The second request is the one made after the range changed, and it carries today's day.
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1].param("from"), std::optional<std::string>(today.toStdString()));
    // "Loans given" switches this same screen to the loans section.
    tapOn(o->tile(QStringLiteral("Loans given"))->card());
    waitUntil([&] { return s->section() == QLatin1String("loans"); });
    EXPECT_EQ(s->section(), "loans");
    EXPECT_TRUE(qobject_cast<_LoansView*>(s->view()));
}

// The "Not linked to anyone" line appears only when |unassigned| is at least 0.01, so ±0.009 hides
// it and ±0.01 shows it. matches=false turns the receivable pill to "Does not match".
TEST_F(AccountsScreenTest, BooksCheckLinesFollowTheAnswer) {
    struct Case {
        double unassigned;
        bool matches;
        bool notLinked;
    };
    const Case cases[] = {
        {0.009, true, false}, {-0.009, true, false}, {0.01, true, true}, {-0.01, true, true}, {0, false, false}};
    signInAs(kOwner);
    openWindow();
    for (const Case& c : cases) {
        const Json block{
            {"ledger", 10}, {"records", 10}, {"customers", 10}, {"unassigned", c.unassigned}, {"matches", c.matches}};
        // The card is built straight from a check answer and pushed alone, so only its own texts
        // are read.
        auto* card = new _BooksCheck(Json{{"balanced", true},
                                          {"total_debit", 5},
                                          {"total_credit", 5},
                                          {"receivable", block},
                                          {"payable", Json{{"matches", true}}}},
                                     {});
        win->stack->push(card);
        pump(10);
        const QStringList texts = shown(card);
        EXPECT_EQ(texts.count("Not linked to anyone"), c.notLinked ? 1 : 0) << c.unassigned;
        QStringList pills;
        for (Pill* p : card->findChildren<Pill*>()) pills << p->shownText();
        // The pills read receivable first, then payable; payable always matches here.
        EXPECT_EQ(pills, (QStringList{c.matches ? "Matches" : "Does not match", "Matches"})) << c.unassigned;
        EXPECT_TRUE(texts.contains("Balanced"));
        EXPECT_TRUE(texts.contains("Debits Rs 5, credits Rs 5"));
    }
    // A missing "balanced" reads as not balanced.
    auto* card = new _BooksCheck(Json{{"total_debit", 1}}, {});
    win->stack->push(card);
    pump(10);
    EXPECT_TRUE(shown(card).contains("Not balanced"));
    ASSERT_TRUE(card->rebuildButton());
}

TEST_F(AccountsScreenTest, OnlyTheOwnerRebuildsAndARebuildReloadsTheOverview) {
    // A manager, even with accounts.add, gets no rebuild button. The shop is offline here, so the
    // check is worked out from this device's books.
    signInAs(R"({"role":"manager","name":"Omar","perms":["accounts","accounts.add"]})");
    {
        AccountsScreen* s = open(QStringLiteral("overview"));
        ASSERT_TRUE(loaded(s->overview()->live()));
        EXPECT_EQ(s->overview()->booksCheck()->rebuildButton(), nullptr);
        EXPECT_TRUE(shown(s->overview()->booksCheck()).contains("Balanced"));
    }
    signInAs(kOwner);
    AccountsScreen* s = open(QStringLiteral("overview"));
    _OverviewView* o = s->overview();
    ASSERT_TRUE(loaded(o->live()));
    _BooksCheck* check = o->booksCheck();
    ASSERT_TRUE(check->rebuildButton());
    // Cancel: nothing sent, the button still there to press.
    tapOn(check->rebuildButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    tapOn(buttonLabelled(ask, "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return openConfirm(win->window) == nullptr; }, 5000));
    EXPECT_FALSE(check->busy());
    EXPECT_TRUE(check->rebuildButton()->isEnabled());
    EXPECT_EQ(win->toast(), "");
    // Rebuild: the toast, then the overview reads again.
    const qint64 before = o->live()->generation();
    tapOn(check->rebuildButton());
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    tapOn(buttonLabelled(ask, "Rebuild"));
    ASSERT_TRUE(waitUntil([&] { return win->toast() == "Books rebuilt and balanced"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return o->live()->generation() > before && !o->live()->loading(); }, 10000));
    EXPECT_FALSE(check->busy());
}

// A 403 from the rebuild shows the service's message as an error toast. The card leaves its busy
// state, and the generation stays the same, so there is no reload.
TEST_F(AccountsScreenTest, ARefusedRebuildIsAnErrorToastAndNoReload) {
    signInOnline();
    route("GET /api/accounts/summary", FakeAnswer::json(summaryWith()));
    route("GET /api/accounts/check", FakeAnswer::json(Json{{"balanced", false}}));
    route("POST /api/accounts/rebuild", FakeAnswer::json(Json{{"message", "Only the owner can rebuild."}}, 403));
    _OverviewView* o = open(QStringLiteral("overview"))->overview();
    ASSERT_TRUE(loaded(o->live()));
    const qint64 before = o->live()->generation();
    tapOn(o->booksCheck()->rebuildButton());
    AppSheet* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
    tapOn(buttonLabelled(ask, "Rebuild"));
    ASSERT_TRUE(waitUntil([&] { return win->toastIsError(); }, 10000));
    EXPECT_EQ(win->toast(), "Only the owner can rebuild.");
    EXPECT_FALSE(o->booksCheck()->busy());
    EXPECT_TRUE(o->booksCheck()->rebuildButton()->isEnabled());
    // Pumping gives any reload time to start before the generation is compared.
    pump(50);
    EXPECT_EQ(o->live()->generation(), before);
}

}  // namespace
}  // namespace kasro::test

namespace kasro::test {
namespace {

// ---- pictures

TEST_F(AccountsScreenTest, Gallery) {
    signInAs(kOwner);
    openWindow();
    // The vouchers below post against the device's cash account 1001, giving the loans and
    // statement pages something to show.
    const qint64 cash = asInt(byCode("1001")["id"]);
    addVoucher({{"kind", "loan_taken"}, {"party", "Rehman Traders"}, {"money_account_id", cash}, {"amount", 5000}});
    addVoucher({{"kind", "loan_given"}, {"party", "Staff Imran"}, {"money_account_id", cash}, {"amount", 800}});
    addVoucher({{"kind", "expense"},
                {"debit_account_id", asInt(byCode("4003")["id"])},
                {"credit_account_id", cash},
                {"amount", 1200}});
    struct Shot {
        const char* name;
        const char* section;
        const char* tab;
    };
    const Shot shots[] = {{"overview", "overview", ""},
                          {"profit-loss", "statements", "pl"},
                          {"balance-sheet", "statements", "bs"},
                          {"trial-balance", "statements", "tb"},
                          {"loans", "loans", ""}};
    // Each shot waits for the live view of whichever section opened, then renders every gallery
    // size. Urdu renders must have no untranslated text.
    for (const Shot& s : shots) {
        AccountsScreen* page = open(QString::fromLatin1(s.section), QString::fromLatin1(s.tab));
        LiveView<Json>* live = nullptr;
        if (auto* o = page->overview()) live = o->live();
        if (auto* st = qobject_cast<_StatementsView*>(page->view())) live = st->live();
        if (auto* l = qobject_cast<_LoansView*>(page->view())) live = l->live();
        ASSERT_TRUE(loaded(live)) << s.name;
        renderGallery(win->window, QStringLiteral("accounts-") + QString::fromLatin1(s.name), kGallerySizes,
                      [&](const GalleryLook& look) {
                          if (look.lang == "ur")
                              EXPECT_TRUE(fullyTranslated(page)) << s.name << look.size.toStdString();
                      });
        win->window->resize(1280, 800);
        pump(20);
    }
    // A person's history over the loans.
    auto* loans = qobject_cast<_LoansView*>(win->stack->top()->findChild<_LoansView*>());
    ASSERT_TRUE(loans);
    ASSERT_FALSE(loans->cards().isEmpty());
    tapOn(loans->cards()[0]->findChild<KitButton*>(QStringLiteral("history")));
    // An entry tile appearing shows that the history has loaded before the picture is taken.
    ASSERT_TRUE(waitUntil([&] { return win->window->findChild<_LoanEntryTile*>() != nullptr; }, 10000));
    auto* history = win->window->findChild<LiveView<Json>*>(QStringLiteral("loanHistory"));
    renderGallery(win->window, QStringLiteral("accounts-loan-history"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(history->parentWidget())) << look.size.toStdString();
    });
    // The page a user without the right sees.
    signInAs(R"({"role":"cashier","name":"Sana","perms":["sales"]})");
    AccountsScreen* locked = open(QStringLiteral("overview"));
    renderGallery(win->window, QStringLiteral("accounts-no-access"), kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(locked)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
