// The ledger page offscreen over the real books (and the fake service for an online shop): the head,
// the four figures, the lines with their running balance, the period chips, paging, what a line
// opens, Print and Share, and the failures.
#include "screens/accounts/ledger_screen.h"

#include <QScrollArea>

#include "accounts_forms_fixture.h"
#include "core/theme.h"
#include "screens/sales/sale_detail_screen.h"
#include "support/gallery.h"
#include "support/painted_text.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/paged.h"
#include "widgets/range_chips.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// Ledger tests over the fixture's books, or over fake service answers when the shop is online.
class LedgerScreenTest : public AccountsFormsTest {
protected:
    // When a header is given, the page gets the statement key "statement"; otherwise it gets an
    // empty key. The title is left empty in both cases.
    LedgerScreen* open(qint64 id, QWidget* header = nullptr) {
        auto* page = new LedgerScreen(id, {}, header, header ? QStringLiteral("statement") : QString());
        win->stack->push(page);
        pump(5);
        return page;
    }
    // A ledger is loaded once its view has stopped loading and holds data.
    static bool loaded(LedgerScreen* page) {
        return waitUntil([&] { return !page->view()->loading() && page->view()->hasData(); }, 10000);
    }
    static QString value(InfoRow* row) { return row->valueText()->text(); }
    // A ledger answer of the given lines (newest first) as the service sends it.
    static Json answerOf(const Json& lines, double opening = 0, const char* type = "asset", bool active = true) {
        double closing = opening, debit = 0, credit = 0;
        for (const Json& l : lines) {
            debit += asDouble(l.value("debit", Json()));
            credit += asDouble(l.value("credit", Json()));
        }
        closing = lines.empty() ? opening : asDouble(lines[0].value("balance", Json()));
        return Json{
            {"account", {{"id", 5}, {"code", "1010"}, {"name", "Till"}, {"account_type", type}, {"active", active}}},
            {"opening", opening},
            {"closing", closing},
            {"totals", {{"debit", debit}, {"credit", credit}}},
            {"lines", lines}};
    }
    // Every built line is dated the same day, and its balance is given as is, not worked out.
    static Json line(const char* type, const char* uid, double debit, double credit, double balance,
                     const char* description = "Line") {
        return Json{{"date", "2026-03-05"}, {"description", description}, {"debit", debit}, {"credit", credit},
                    {"balance", balance},   {"ref_type", type},           {"ref_uid", uid}};
    }
    // A cash money account named Till with an opening of 1000 unless told otherwise.
    qint64 till(double opening = 1000) {
        return addAccount({{"name", "Till"},
                           {"account_type", "asset"},
                           {"is_money", true},
                           {"money_kind", "cash"},
                           {"opening_balance", opening}});
    }
};

TEST_F(LedgerScreenTest, AnAccountsLedgerShowsItsHeadFiguresAndLinesAndANewPeriodLoadsAfresh) {
    signInAs(kOwner);
    openWindow();
    const qint64 id = till();
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    // Pays 300 of Rent out of Till, so Till is credited by 300.
    addVoucher({{"kind", "expense"}, {"debit_account_id", rent}, {"credit_account_id", id}, {"amount", 300}});
    LedgerScreen* page = open(id);
    ASSERT_TRUE(loaded(page));
    const Json account = byName("Till");

    EXPECT_EQ(page->bar()->titleText()->text(), "Ledger");
    EXPECT_EQ(page->headLine()->titleText()->text(), "Till");
    EXPECT_EQ(page->headLine()->subtitleText()->text(), asStr(account["code"]) + " · Assets");
    // An active account carries the info tone; an archived one carries warn, as a later test
    // shows.
    EXPECT_EQ(page->badge()->tone(), Tone::info);
    EXPECT_TRUE(page->editButton()->isVisible());
    // Without a header, there is no statement row.
    EXPECT_EQ(page->statementRow(), nullptr);
    // The account's own opening is the opening figure, never a line.
    EXPECT_EQ(value(page->openingRow()), "Rs 1,000 (from the start)");
    EXPECT_EQ(value(page->debitRow()), "Rs 0");
    EXPECT_EQ(value(page->creditRow()), "Rs 300");
    // Closing is 1,000 opening - 300 credit = 700.
    EXPECT_EQ(value(page->closingRow()), "Rs 700");
    ASSERT_EQ(page->lines().size(), 1u);
    // This is the ledger's tile shape: balance shown, account hidden.
    const _LineTile tile{page->lines()[0], true, false};
    EXPECT_TRUE(tile.title().startsWith("EXP-")) << tile.title().toStdString();
    EXPECT_EQ(tile.amount(), "Credit (out) Rs 300");
    EXPECT_EQ(tile.balance(), "Rs 700");
    EXPECT_TRUE(tile.subtitle().endsWith(" · Entry")) << tile.subtitle().toStdString();
    // Reads the text painted on the list's viewport, which proves the line's amount and its number
    // "1" are actually drawn.
    const QStringList drawn = paintedTexts(page->pager()->list()->viewport());
    EXPECT_TRUE(drawn.contains("Credit (out) Rs 300")) << drawn.join(" | ").toStdString();
    EXPECT_TRUE(drawn.contains("1"));
    EXPECT_FALSE(page->emptyState()->isVisibleTo(page->scroller()));

    // Today: a new view with its spinner, then the same account without " (from the start)".
    EXPECT_EQ(page->viewKey(), QStringLiteral("led|%1|All||").arg(id));
    auto* first = page->view();
    ChoiceChip* todayChip = page->chips()->presetChips().value(0);
    ASSERT_TRUE(todayChip);
    // Uses a real mouse click on the chip, not tapOn.
    QTest::mouseClick(todayChip, Qt::LeftButton, {}, todayChip->rect().center());
    EXPECT_EQ(page->range().label, "Today");
    // A new period makes a new view, which starts in Loading. Its key carries dates, which begin
    // with "20".
    EXPECT_NE(page->view(), first);
    EXPECT_TRUE(page->viewKey().startsWith(QStringLiteral("led|%1|Today|20").arg(id)));
    EXPECT_EQ(page->view()->showing(), AsyncViewBase::Showing::Loading);
    ASSERT_TRUE(loaded(page));
    // Within a period, the opening no longer carries the "(from the start)" suffix.
    EXPECT_EQ(value(page->openingRow()), "Rs 1,000");
    EXPECT_EQ(page->_period(), Fmt::date(page->range().fromYmd()) + " to " + Fmt::date(page->range().toYmd()));
    // The same chip again keeps the view.
    auto* today = page->view();
    // Tapping the chip already chosen keeps the current view.
    tapOn(page->chips()->presetChips().value(0));
    EXPECT_EQ(page->view(), today);

    // A data change reloads the same view quietly.
    addVoucher({{"kind", "expense"}, {"debit_account_id", rent}, {"credit_account_id", id}, {"amount", 50}});
    // After a bump on DataBus, the same view reloads without being replaced. It picks up the new
    // line, and closing becomes 700 - 50 = 650.
    DataBus::instance().bump();
    ASSERT_TRUE(waitUntil([&] { return page->lines().size() == 2; }, 10000));
    EXPECT_EQ(page->view(), today);
    EXPECT_EQ(value(page->closingRow()), "Rs 650");
}

TEST_F(LedgerScreenTest, NegativeAmountsAreRedFromHalfACentAndArchivedAccountsSaySo) {
    signInAs(kOwner);
    openWindow();
    // The account id matches nothing. The figures below come from answers handed straight to
    // showLedger.
    LedgerScreen* page = open(999999);
    struct Case {
        double opening;
        double closing;
        bool openingRed;
        bool closingRed;
    };
    // Red starts at half a cent below zero: -0.005 is red, -0.004 is not. -12 is red, while 0 and
    // 3 are not.
    for (const Case& c : {Case{-0.004, -0.005, false, true}, Case{-12, 0, true, false}, Case{0, 3, false, false}}) {
        Json a = answerOf(Json::array(), c.opening);
        a["closing"] = c.closing;
        page->showLedger(a);
        EXPECT_EQ(page->openingRow()->valueText()->currentColor() == AppColors::redInk(), c.openingRed) << c.opening;
        EXPECT_EQ(page->closingRow()->valueText()->currentColor() == AppColors::redInk(), c.closingRed) << c.closing;
    }
    // A running balance below -0.004 is red too; -0.004 is muted.
    const Json red = line("payment", "p1", 0, 5, -0.005), plain = line("payment", "p2", 0, 5, -0.004);
    EXPECT_EQ((_LineTile{red, true, false}.balanceColor()), AppColors::redInk());
    EXPECT_EQ((_LineTile{plain, true, false}.balanceColor()), AppColors::muted());
    // Unreadable figures count as 0; a line with neither side shows as a credit.
    const Json odd{{"debit", "x"}, {"credit", nullptr}, {"balance", "?"}, {"description", "Odd"}};
    EXPECT_EQ((_LineTile{odd, true, false}.amount()), "Credit (out) Rs 0");
    EXPECT_EQ((_LineTile{odd, true, false}.balance()), "Rs 0");

    // For a liability that is not active, the subtitle adds "Archived" and the badge turns warn.
    // With no lines, the empty state shows.
    page->showLedger(answerOf(Json::array(), 0, "liability", false));
    EXPECT_EQ(page->headLine()->subtitleText()->text(), "1010 · Liabilities · Archived");
    EXPECT_EQ(page->badge()->tone(), Tone::warn);
    EXPECT_TRUE(page->emptyState()->isVisibleTo(page->scroller()));
    EXPECT_EQ(page->emptyState()->titleLabel()->text(), "No entries in this period");
}

TEST_F(LedgerScreenTest, WithoutTheEditRightThereIsNoEditButtonAndAHeaderReplacesTheHead) {
    // This manager has the accounts rights but not the edit right, so the edit button stays
    // hidden.
    signInAs(R"({"role":"manager","name":"Sana","perms":["accounts","accounts.delete"]})");
    openWindow();
    const qint64 cash = asInt(byCode("1001")["id"]);
    LedgerScreen* plain = open(cash);
    ASSERT_TRUE(loaded(plain));
    EXPECT_FALSE(plain->editButton()->isVisibleTo(plain));

    auto* header = new KitText(QStringLiteral("Every rupee in and out"));
    // Given a header, the page takes the given title and shows the header in place of the account
    // head and edit button. It also gets a statement row whose object name is the given key.
    auto* page = new LedgerScreen(cash, QStringLiteral("Cash / Bank"), header, QStringLiteral("statement-key"));
    win->stack->push(page);
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->bar()->titleText()->text(), "Cash / Bank");
    EXPECT_EQ(page->accountHead(), nullptr);
    EXPECT_EQ(page->editButton(), nullptr);
    EXPECT_TRUE(header->isVisible());
    ASSERT_TRUE(page->statementRow());
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("statement-key")), page->statementRow());
    // The statement row names the account from the books and shows its code with "Ledger".
    EXPECT_EQ(page->statementTitle()->text(), "Statement: Cash in Hand");
    EXPECT_EQ(page->statementSub()->text(), "1001 · Ledger");
}

TEST_F(LedgerScreenTest, PrintAndShareUseTheAnswerOnScreenAndDoNothingBeforeIt) {
    signInAs(kOwner, {{"shop_mode", "online"}});
    openWindow();
    // The hold keeps the ledger answer back. Print and Share tapped before it arrives produce
    // nothing.
    auto hold = std::make_shared<AnswerHold>();
    route("GET /api/accounts/ledger/5",
          FakeAnswer::json(answerOf(Json::array({line("payment", "p1", 860, 0, 860)}))).heldBy(hold));
    LedgerScreen* page = open(5);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 10000));
    tapOn(page->printButton());
    tapOn(page->shareButton());
    settle();
    EXPECT_TRUE(platform.printing->printed.isEmpty());
    EXPECT_TRUE(platform.sharing->shared.isEmpty());
    hold->release();
    ASSERT_TRUE(loaded(page));
    // Only the one ledger request has been made so far.
    EXPECT_EQ(service.requestCount(), 1u);

    tapOn(page->printButton());
    ASSERT_TRUE(waitUntil([&] { return platform.printing->printed.size() == 1; }, 10000));
    tapOn(page->shareButton());
    ASSERT_TRUE(waitUntil([&] { return platform.sharing->shared.size() == 1; }, 10000));
    // The shared file is named after the account code from the answer, 1010.
    EXPECT_EQ(platform.sharing->fileNames.value(0), "ledger-1010.pdf");
    // Neither asked the books again.
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(LedgerScreenTest, AServiceAnswerCarryingTheAccountsOwnOpeningLineFoldsItIntoTheOpening) {
    signInAs(kOwner, {{"shop_mode", "online"}});
    openWindow();
    // The acct_opening line for account 5 is folded into the opening (500) and leaves the list,
    // while cust_opening stays. Balances are then rerun from 500, oldest first: 500 + 40 = 540,
    // then the sale's 200 gives 740. Debits shrink from 740 to 240.
    Json answer = answerOf(Json::array({line("sale", "s1", 200, 0, 700), line("acct_opening", "5", 500, 0, 500),
                                        line("cust_opening", "5", 40, 0, 0)}));
    // The account's opening balance, when the answer gives it, is what marks such a line.
    for (const Json& openedAt : {Json(), Json(500)}) {
        SCOPED_TRACE(openedAt.dump());
        if (!openedAt.is_null()) answer["account"]["opening_balance"] = openedAt;
        route("GET /api/accounts/ledger/5", FakeAnswer::json(answer));
        LedgerScreen* page = open(5);
        ASSERT_TRUE(loaded(page));
        ASSERT_EQ(page->lines().size(), 2u);
        EXPECT_EQ(asStr(page->lines()[0]["ref_type"]), "sale");
        EXPECT_EQ(asStr(page->lines()[1]["ref_type"]), "cust_opening");
        EXPECT_EQ(value(page->openingRow()), "Rs 500 (from the start)");
        EXPECT_EQ(value(page->debitRow()), "Rs 240");
        EXPECT_EQ(asDouble(page->lines()[0]["balance"]), 740);
    }
    // The All period sends empty from and to, with no limit or paged. The whole ledger comes in
    // one request and is paged on the page itself.
    const FakeRequest sent = service.lastRequest();
    EXPECT_EQ(sent.param("from").value_or(""), "");
    EXPECT_EQ(sent.param("to").value_or(""), "");
    EXPECT_FALSE(sent.param("limit").has_value());
    EXPECT_FALSE(sent.param("paged").has_value());
}

TEST_F(LedgerScreenTest, OverFiftyLinesPageOnWideAndLoadMoreOnNarrowCountingFromTheNewest) {
    signInAs(kOwner, {{"shop_mode", "online"}});
    Json lines = Json::array();
    for (int i = 120; i >= 1; --i)
        lines.push_back(line("payment", "p", i, 0, i, toStd(QStringLiteral("Line %1").arg(i)).c_str()));
    route("GET /api/accounts/ledger/5", FakeAnswer::json(answerOf(lines)));
    // Above 900 wide, the page shows a pager; at or below, it shows "load more". Either way, 50
    // lines show first.
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        openWindow(size);
        LedgerScreen* page = open(5);
        ASSERT_TRUE(loaded(page));
        LocalPager* pager = page->pager();
        const bool wide = size.width() > 900;
        EXPECT_EQ(pager->pager()->isVisibleTo(pager), wide);
        EXPECT_EQ(pager->loadMore()->isVisibleTo(pager), !wide);
        EXPECT_EQ(pager->end() - pager->begin(), 50);
        if (wide) {
            // The pager offers sizes 25, 50 and 100. next() moves the start to 50, and a size of
            // 100 moves the end to 100.
            EXPECT_EQ(pager->pager()->offeredSizes(), (QList<int>{25, 50, 100}));
            pager->ctrl()->next();
            EXPECT_EQ(pager->begin(), 50);
            pager->ctrl()->setSize(100);
            EXPECT_EQ(pager->end(), 100);
        } else {
            // Load more adds the next 50, so the end reaches 100.
            tapOn(pager->loadMore()->button());
            EXPECT_EQ(pager->end(), 100);
        }
        // Number 1 is the newest line.
        pump(5);
        // The newest line, numbered 1, is drawn on the viewport.
        const QStringList drawn = paintedTexts(pager->list()->viewport());
        EXPECT_TRUE(drawn.contains("Line 120")) << size.width() << drawn.mid(0, 6).join(" | ").toStdString();
        // Clears win so openWindow builds a fresh window at the next size.
        delete win;
        win = nullptr;
    }
}

TEST_F(LedgerScreenTest, OnlySalePurchaseAndVoucherLinesOpenAndALoanLineFindsNoJournalEntry) {
    signInAs(kOwner, {{"shop_mode", "online"}});
    openWindow();
    // The acct_opening line is folded away, leaving five lines: payment, stock, voucher 7, voucher
    // x and sale. Of these, only the vouchers and the sale can be tapped.
    route("GET /api/accounts/ledger/5",
          FakeAnswer::json(
              answerOf(Json::array({line("payment", "p1", 1, 0, 1), line("acct_opening", "5", 0, 0, 0),
                                    line("stock", "m1", 1, 0, 1), line("voucher", "7", 0, 1, 0, "LT-0001 Loan"),
                                    line("voucher", "x", 0, 1, 0, "EXP-0002"), line("sale", "s9", 1, 0, 1)}))));
    // The voucher lookup returns a journal entry with id 8 and one whose id is "x".
    route("GET /api/accounts/vouchers",
          FakeAnswer::json(Json::array({Json{{"id", 8}, {"kind", "journal"}}, Json{{"id", "x"}}})));
    LedgerScreen* page = open(5);
    ASSERT_TRUE(loaded(page));
    QStringList tappable;
    for (const Json& l : page->lines())
        if (_LineTile{l, true, false}.tappable()) tappable << asStr(l["ref_type"]);
    EXPECT_EQ(tappable, (QStringList{"voucher", "voucher", "sale"}));
    const size_t before = service.requestCount();
    // Tapping the payment or stock line makes no request.
    for (int i : {0, 1}) runTask(page->_openLine(i));  // payment, stock (the opening was folded away)
    EXPECT_EQ(service.requestCount(), before);
    // "LT-" looks among the journal entries for voucher 7 and opens nothing.
    runTask(page->_openLine(2));
    const FakeRequest asked = service.lastRequest();
    EXPECT_EQ(asked.path, "/api/accounts/vouchers");
    EXPECT_EQ(asked.param("kind"), "journal");
    EXPECT_EQ(asked.param("limit"), "50000");
    EXPECT_EQ(openDialog<_VoucherDialog>(win->window), nullptr);
    // A voucher id that does not read asks nothing.
    runTask(page->_openLine(3));
    EXPECT_EQ(service.requestCount(), before + 1);
    // The kind comes from the description's prefix: EXP is expense, INC is income, TRF is
    // transfer, and LG falls to journal.
    EXPECT_EQ(_voucherKindOf("EXP-0002 Rent"), "expense");
    EXPECT_EQ(_voucherKindOf("INC-1"), "income");
    EXPECT_EQ(_voucherKindOf("TRF-1"), "transfer");
    EXPECT_EQ(_voucherKindOf("LG-1"), "journal");

    // A failed lookup is an error toast.
    route("GET /api/accounts/vouchers", FakeAnswer::json(Json{{"message", "Books are busy"}}, 400));
    runTask(page->_openLine(2));
    EXPECT_TRUE(win->toastIsError());
    EXPECT_EQ(win->toast(), "Books are busy");

    // A sale line opens the sale's page.
    startDetached(page->_openLine(4));
    ASSERT_TRUE(waitUntil([&] { return win->stack->top() && qobject_cast<SaleDetailScreen*>(win->stack->top()); }));
}

TEST_F(LedgerScreenTest, AnUnknownAccountShowsTheErrorView) {
    signInAs(kOwner);
    openWindow();
    // An unknown account ends in the error view with "Account not found", and Print then does
    // nothing.
    LedgerScreen* page = open(987654);
    ASSERT_TRUE(waitUntil([&] { return page->view()->showing() == AsyncViewBase::Showing::Error; }, 10000));
    EXPECT_EQ(page->view()->errorView()->messageLabel()->text(), "Account not found");
    tapOn(page->printButton());
    settle();
    EXPECT_TRUE(platform.printing->printed.isEmpty());
}

TEST_F(LedgerScreenTest, Gallery) {
    signInAs(kOwner);
    openWindow();
    // Till opens at 5000, with three rent payments of 300, 1250.5 and 80 for the gallery shots.
    const qint64 id = till(5000);
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    for (double amount : {300.0, 1250.5, 80.0})
        addVoucher({{"kind", "expense"}, {"debit_account_id", rent}, {"credit_account_id", id}, {"amount", amount}});
    LedgerScreen* page = open(id);
    ASSERT_TRUE(loaded(page));
    renderGallery(win->window, "ledger", kGallerySizes, [&](const GalleryLook& look) {
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(page)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
