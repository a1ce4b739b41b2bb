// The chart of accounts offscreen over the real books: the tags and menus by rights, the search and
// the type filter with their group totals, the archived list, and delete, archive and restore with
// the toast the engine's answer decides.
#include "screens/accounts/chart_view.h"

#include <QMenu>

#include "accounts_forms_fixture.h"
#include "screens/accounts/ledger_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/kit_views.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

class ChartViewTest : public AccountsFormsTest {
protected:
    ChartView* open() {
        auto* view = new ChartView;
        win->stack->push(view);
        EXPECT_TRUE(waitUntil([&] { return view->view()->hasData() && !view->view()->loading(); }, 10000));
        pump(5);
        return view;
    }
    // Lists the names of the accounts a group now holds, in its own order, so after a search it
    // gives only the rows that match.
    static QStringList names(_ChartGroup* g) {
        QStringList out;
        for (const Json* a : g->accounts()) out << asStr((*a)["name"]);
        return out;
    }
    // Every account the view shows, group by group.
    static QStringList shownNames(ChartView* v) {
        QStringList out;
        // The five types go in a fixed order, so the result runs asset to expense. A group hidden
        // inside the view is skipped, which drops any group a filter or search has emptied.
        for (const QString& type : {"asset", "liability", "equity", "income", "expense"})
            if (v->group(type)->isVisibleTo(v)) out << names(v->group(type));
        return out;
    }
    // Types the text into the search field and presses Return to submit it, then pumps so the view
    // can apply the query.
    void search(ChartView* v, const QString& text) {
        typeText(v->search()->lineEdit(), text);
        QTest::keyClick(v->search()->lineEdit(), Qt::Key_Return);
        pump(5);
    }
    // Runs the menu entry and answers the question it asks with its confirm button.
    void removeThrough(ChartView* v, const Json& account, const QString& entry, const QString& title) {
        v->choose(account, entry);
        AppSheet* ask = nullptr;
        // An ASSERT inside a void helper only returns from the helper. The calling test carries on
        // and fails at its next check, such as the toast wait.
        ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
        // The title is looked for among every text in the sheet. On failure those texts are
        // printed, joined by " | ".
        EXPECT_TRUE(textsIn(ask).contains(title)) << textsIn(ask).join(" | ").toStdString();
        // The confirm button has the same label as the menu entry, so "Delete" or "Archive"
        // answers yes.
        tapOn(buttonLabelled(ask, entry));
    }
    bool toastIs(const QString& text) {
        // Waits up to ten seconds for the window's toast to equal the text exactly.
        return waitUntil([&] { return win->toast() == text; }, 10000);
    }
};

TEST_F(ChartViewTest, TagsMenusAndTheSearchFollowTheAccountsAndTheGroupTotalsFollowTheRowsShown) {
    signInAs(kOwner);
    openWindow();
    // The "10" in this name makes it a match for the digit search below by name rather than by
    // code. The money account with an opening balance is tagged "Bank or wallet" and offered
    // Archive.
    addAccount({{"name", "Shop 10 Rent"}, {"account_type", "expense"}});
    addAccount({{"name", "Till"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 250}});
    ChartView* v = open();
    EXPECT_EQ(v->filter(), "all");
    EXPECT_TRUE(v->addButton()->isVisible());
    EXPECT_EQ(v->search()->width(), 280);
    EXPECT_TRUE(v->note()->isVisible());

    // Looks up accounts from the fixture's seeded books by their codes.
    const Json cash = byCode("1001"), records = byCode("1003");
    EXPECT_EQ(_ChartGroup::tagsOf(cash), (QStringList{"Cash", "Built-in"}));
    EXPECT_EQ(_ChartGroup::tagsOf(records), (QStringList{"From records"}));
    EXPECT_EQ(_ChartGroup::tagsOf(byName("Till")), (QStringList{"Bank or wallet"}));
    // The built-in cash account offers no way to remove it, a new expense with no lines offers
    // Delete, and Till offers Archive because its opening balance already counts as a line.
    EXPECT_EQ(ChartView::menuEntries(cash), (QStringList{"Ledger", "Edit"}));
    EXPECT_EQ(ChartView::menuEntries(byName("Shop 10 Rent")), (QStringList{"Ledger", "Edit", "Delete"}));
    EXPECT_EQ(ChartView::menuEntries(byName("Till")), (QStringList{"Ledger", "Edit", "Archive"}));

    // Capitals find the name in any case; only its group shows, totalled over what shows.
    search(v, "CASH IN");
    EXPECT_EQ(v->query(), "CASH IN");
    EXPECT_EQ(v->shownGroups(), (QStringList{"Assets"}));
    EXPECT_EQ(names(v->group("asset")), (QStringList{"Cash in Hand"}));
    // The group total covers only the matching account, so it equals that account's own balance in
    // the _money format.
    EXPECT_EQ(v->group("asset")->totalText()->text(), _money(cash["balance"]));

    // Two digits: every account whose code or name holds them.
    search(v, "10");
    // Expected names are the active accounts in chart() order whose code or name contains "10".
    // Comparing them with shownNames assumes chart() lists the types in the view's
    // asset-to-expense order.
    QStringList expected;
    double assets = 0;
    for (const Json& a : chart()) {
        if (!asBool(a["active"])) continue;
        if (asStr(a["code"]).contains("10") || asStr(a["name"]).contains("10")) expected << asStr(a["name"]);
        // The asset total adds up only the assets matched by code. The Rs 250 check on the next
        // lines pins the result to a known figure, so this loop and the view cannot agree by a
        // shared mistake.
        if (asStr(a["account_type"]) == "asset" && asStr(a["code"]).contains("10")) assets += asDouble(a["balance"]);
    }
    EXPECT_EQ(shownNames(v), expected);
    EXPECT_TRUE(expected.contains("Shop 10 Rent"));
    EXPECT_EQ(v->group("asset")->totalText()->text(), _money(assets));
    EXPECT_EQ(v->group("asset")->totalText()->text(), "Rs 250");

    // Expenses with a search no expense matches: only the tools and the note.
    v->setFilter("expense");
    search(v, "cash");
    EXPECT_TRUE(v->shownGroups().isEmpty());
    EXPECT_TRUE(v->note()->isVisible());
    // Archived with none archived.
    v->setFilter("archived");
    EXPECT_TRUE(v->noArchived()->isVisible());
    EXPECT_EQ(v->noArchived()->titleLabel()->text(), "No archived accounts");
    EXPECT_TRUE(v->shownGroups().isEmpty());

    // The filter and the search survive a reload.
    DataBus::instance().bump();
    ASSERT_TRUE(waitUntil([&] { return !v->view()->loading(); }, 10000));
    EXPECT_EQ(v->filter(), "archived");
    EXPECT_EQ(v->query(), "cash");
}

TEST_F(ChartViewTest, DeleteArchiveAndRestoreAskAndTheToastFollowsTheEnginesAnswer) {
    signInAs(kOwner);
    openWindow();
    addAccount({{"name", "Spare"}, {"account_type", "expense"}});
    addAccount({{"name", "Old Till"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 90}});
    // A one-paisa journal gives Rent and Owner real lines, so Rent must be archived. Spare has no
    // lines, and Old Till has only its opening.
    const qint64 used = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    const qint64 owner = addAccount({{"name", "Owner"}, {"account_type", "equity"}});
    addVoucher({{"kind", "journal"}, {"debit_account_id", used}, {"credit_account_id", owner}, {"amount", 0.01}});
    ChartView* v = open();

    // No lines: Delete, "Delete this account?", deleted.
    removeThrough(v, byName("Spare"), "Delete", "Delete this account?");
    ASSERT_TRUE(toastIs("Account deleted"));
    ASSERT_TRUE(waitUntil([&] { return !shownNames(v).contains("Spare"); }, 10000));

    // Only its own opening: offered Archive, yet the engine deletes it.
    const Json till = byName("Old Till");
    // The opening balance counts as one line, which is why the menu offers Archive. The engine
    // still deletes the account, and byName then returns a null Json.
    EXPECT_EQ(asInt(till["lines"]), 1);
    removeThrough(v, till, "Archive", "Archive this account?");
    ASSERT_TRUE(toastIs("Account deleted"));
    EXPECT_TRUE(byName("Old Till").is_null());

    // Real lines: archived, listed under Archived only, restored from there.
    removeThrough(v, byName("Rent"), "Archive", "Archive this account?");
    ASSERT_TRUE(toastIs("Account archived"));
    ASSERT_TRUE(waitUntil([&] { return !shownNames(v).contains("Rent"); }, 10000));
    v->setFilter("archived");
    EXPECT_EQ(v->shownGroups(), (QStringList{"Archived"}));
    EXPECT_EQ(names(v->archivedGroup()), (QStringList{"Rent"}));
    // The archived group shows no total at all, not even zero.
    EXPECT_EQ(v->archivedGroup()->totalText(), nullptr);
    const Json rent = byName("Rent");
    EXPECT_EQ(_ChartGroup::tagsOf(rent), (QStringList{"Archived"}));
    EXPECT_EQ(ChartView::menuEntries(rent), (QStringList{"Ledger", "Edit", "Restore"}));
    // Restore is chosen directly, with no confirm answered, and the toast alone shows the result.
    v->choose(rent, "Restore");
    ASSERT_TRUE(toastIs("Account restored"));
    // With Rent restored, the archived list is empty, so its empty state shows again.
    ASSERT_TRUE(waitUntil([&] { return v->noArchived()->isVisible(); }, 10000));
}

TEST_F(ChartViewTest, InRomanUrduTheRemoveQuestionIsTranslatedWholeWithTheNameInIt) {
    signInAs(kOwner);
    openWindow();
    addAccount({{"name", "Spare"}, {"account_type", "expense"}});
    const qint64 used = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    const qint64 owner = addAccount({{"name", "Owner"}, {"account_type", "equity"}});
    addVoucher({{"kind", "journal"}, {"debit_account_id", used}, {"credit_account_id", owner}, {"amount", 5}});
    ChartView* v = open();
    // The language changes after the view has opened, so the question must be translated when the
    // sheet is built. runTask waits for the switch to finish.
    runTask(Lang::instance().set(QStringLiteral("ur")));
    const struct {
        const char* name;
        const char* entry;
        QString question;
    } cases[] = {
        {"Spare", "Delete", QStringLiteral("Spare mein koi entry nahi, yeh delete ho jayega.")},
        {"Rent", "Archive",
         QStringLiteral("Rent mein entries hain, is liye yeh archive ho jayega: iski history rahegi, aur restore "
                        "karne tak yeh nayi entries mein istemal nahi ho sakega.")},
    };
    for (const auto& c : cases) {
        v->choose(byName(c.name), c.entry);
        AppSheet* ask = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ask = openConfirm(win->window)) != nullptr; }, 5000));
        EXPECT_TRUE(textsIn(ask).contains(c.question)) << textsIn(ask).join(" | ").toStdString();
        // Answering no leaves both accounts in place, so the next case still finds Rent.
        ask->closeWith(false);
        // Waits until the sheet is gone, or the next case would find the old sheet through
        // openConfirm.
        ASSERT_TRUE(waitUntil([&] { return openConfirm(win->window) == nullptr; }, 5000));
    }
    // Lang is a shared instance, so it is set back to English to keep Urdu out of later tests.
    runTask(Lang::instance().set(QStringLiteral("en")));
}

TEST_F(ChartViewTest, WithTheAccountsRightAloneThereIsNoAddAndTheMenuOffersTheLedgerOnly) {
    // Of the accounts rights, this manager holds only "accounts", so the chart is read-only.
    signInAs(R"({"role":"manager","name":"Sana","perms":["accounts","customers.add"]})");
    openWindow();
    ChartView* v = open();
    EXPECT_EQ(v->addButton(), nullptr);
    EXPECT_EQ(ChartView::menuEntries(byCode("1001")), (QStringList{"Ledger"}));
}

TEST_F(ChartViewTest, ARowOpensItsLedgerAndItsMoreButtonTheMenu) {
    signInAs(kOwner);
    openWindow();
    ChartView* v = open();
    RowList* list = v->group("asset")->list();
    ASSERT_GT(list->rowModel()->rows(), 0);
    const QRect first = list->rowRect(0);
    // Clicks 30 px in from the row's right edge, where the more button sits, which opens the menu
    // rather than the ledger.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.right() - 30, first.center().y()));
    pump(5);
    ASSERT_TRUE(v->menu());
    QStringList entries;
    // Entries are read from each action's data, not its visible text, so the check does not depend
    // on the language.
    for (QAction* a : v->menu()->actions()) entries << a->data().toString();
    EXPECT_EQ(entries, (QStringList{"Ledger", "Edit"}));
    v->menu()->hide();
    // Clicks a quarter of the row width left of centre, well clear of the more button.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center() - QPoint(first.width() / 4, 0));
    LedgerScreen* ledger = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ledger = qobject_cast<LedgerScreen*>(win->stack->top())) != nullptr; }));
    // The first asset row is the built-in account 1001, whose ledger should open.
    EXPECT_EQ(ledger->accountId(), asInt(byCode("1001")["id"]));
}

TEST_F(ChartViewTest, Gallery) {
    signInAs(kOwner);
    openWindow();
    addAccount({{"name", "Till"}, {"account_type", "asset"}, {"is_money", true}, {"opening_balance", 250}});
    const qint64 rent = addAccount({{"name", "Rent"}, {"account_type", "expense"}});
    // The voucher moves 200 from Till to Rent, so both accounts show non-zero balances in the
    // pictures.
    addVoucher({{"kind", "expense"},
                {"debit_account_id", rent},
                {"credit_account_id", asInt(byName("Till")["id"])},
                {"amount", 200}});
    ChartView* v = open();
    renderGallery(win->window, "chart", kGallerySizes, [&](const GalleryLook& look) {
        // Only the Urdu looks are checked for untranslated text. The size is printed on failure.
        if (look.lang == "ur") EXPECT_TRUE(fullyTranslated(v)) << look.size.toStdString();
    });
}

}  // namespace
}  // namespace kasro::test
