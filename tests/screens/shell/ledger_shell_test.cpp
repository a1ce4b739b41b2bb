// The chart, an account's ledger and the journal end to end from the signed-in shell of an offline
// shop over the real store: a cash sale from the selling screen shows in Cash in Hand's ledger and in
// the journal, opens from there, and leaves both when it is deleted.
#include <QTest>

#include "screens/accounts/accounts_shell_fixture.h"
#include "screens/accounts/chart_view.h"
#include "screens/accounts/journal_view.h"
#include "screens/accounts/ledger_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/selling/pos_screen.h"
#include "widgets/ancestor.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/row_list.h"

namespace kasro::test {
namespace {

// Fixture for the end-to-end ledger test: it drives the signed-in shell through the real store,
// and its helpers find widgets, tap them and then settle before the test reads the screen.
class LedgerShellTest : public AccountsShellFixture {
protected:
    // Every wait in this test passes the same limit of 10000 to waitUntil, which checks done until
    // it holds.
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    // Returns the first visible child of type T in findChildren order, or nullptr when none is
    // visible.
    template <class T>
    static T* shown(QWidget* window) {
        for (T* w : window->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A page counts only if it is visible and is the top of its own PageStack; pages covered on a
    // stack, or with no stack, are passed over.
    template <class Page>
    static Page* onTop(QWidget* window) {
        for (Page* p : window->findChildren<Page*>()) {
            PageStack* stack = PageStack::of(p);
            if (p->isVisible() && stack && stack->top() == p) return p;
        }
        return nullptr;
    }
    // Opens a menu entry by its label. The last tile with a matching label wins, and the helper
    // asserts that one was found.
    static void drawer(ShellWindow& w, const QString& label) {
        _DrawerTile* tile = nullptr;
        for (_DrawerTile* t : w.shell->fixedDrawer()->tiles())
            if (t->item().label == label) tile = t;
        ASSERT_TRUE(tile) << label.toStdString();
        tapOn(tile);
        settle();
    }
    // Finds a button that is showing the given label inside a sheet that has not finished, so a
    // button left in a closed dialog is never returned.
    static KitButton* openButton(QWidget* window, const QString& label) {
        for (KitButton* b : window->findChildren<KitButton*>()) {
            auto* sheet = findAncestor<AppSheet>(b);
            if (sheet && !sheet->isFinished() && b->shownLabel() == label && b->isVisibleTo(sheet)) return b;
        }
        return nullptr;
    }
    // Cash in Hand is found by its code "1001" in the chart's asset group, and the result points
    // into that group's own list.
    static const Json* cashIn(ChartView* chart) {
        for (const Json* a : chart->group(QStringLiteral("asset"))->accounts())
            if (asStr((*a)["code"]) == "1001") return a;
        return nullptr;
    }
    // Clicks a third of the way across the row at its vertical centre, which lands inside the row,
    // then settles.
    static void tapRow(RowList* list, int row) {
        const QRect r = list->rowRect(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + r.width() / 3, r.center().y()));
        settle();
    }
};

TEST_F(LedgerShellTest, ACashSaleShowsInTheChartTheLedgerAndTheJournalAndLeavesThemWhenDeleted) {
    // An offline shop, with one stocked product priced at 860.
    signIn(kOwner, {{QStringLiteral("shop_mode"), QStringLiteral("offline")}});
    stocked(QStringLiteral("Tea Chest"), 860);
    ShellWindow w({1600, 900});

    // A cash sale of Rs 860 on the selling screen.
    w.key(Qt::Key_F2);
    PosScreen* pos = nullptr;
    // The lambda assigns pos, so the screen is kept for later use once it is shown and done
    // loading.
    ASSERT_TRUE(until([&] { return (pos = shown<PosScreen>(w.window)) && !pos->loading(); }));
    Json tea;
    for (const Json& p : pos->catalogue().products())
        if (asStr(p.value("name", Json())) == "Tea Chest") tea = p;
    // A default Json is not an object, so this assertion fails when Tea Chest is missing from the
    // catalogue.
    ASSERT_TRUE(tea.is_object());
    pos->_add(tea);
    pump(10);
    // Saving waits for the bill panel's PayAccountChips to report loaded; the panel may not exist
    // at first, hence the null check.
    ASSERT_TRUE(until([&] {
        auto* chips = pos->billPanel() ? pos->billPanel()->findChild<PayAccountChips*>() : nullptr;
        return chips && chips->loaded();
    }));
    tapOn(pos->billPanel()->saveButton());
    ASSERT_TRUE(until([&] { return count(QStringLiteral("sales")) == 1; }));
    settle();
    // Returns the stack to its first page before the menu is used.
    w.stack->popToFirst();
    pump(10);

    // Chart of accounts: Cash in Hand, "Cash" and "Built-in", Rs 860.
    drawer(w, QStringLiteral("Chart of accounts"));
    ChartView* chart = nullptr;
    ASSERT_TRUE(until([&] { return (chart = shown<ChartView>(w.window)) && chart->view()->hasData(); }));
    const Json* cash = cashIn(chart);
    ASSERT_TRUE(cash);
    EXPECT_EQ(asStr((*cash)["name"]), "Cash in Hand");
    // The tags must be exactly Cash and then Built-in, in that order.
    EXPECT_EQ(_ChartGroup::tagsOf(*cash), (QStringList{"Cash", "Built-in"}));
    EXPECT_EQ(_money((*cash)["balance"]), "Rs 860");

    // Its ledger: one payment line in, opening 0 from the start, closing 860; Print takes that answer.
    RowList* assets = chart->group(QStringLiteral("asset"))->list();
    // The row index is cash's position in accounts(), matched by pointer. For example, a third
    // asset account gives row 2.
    int row = 0;
    for (const Json* a : chart->group(QStringLiteral("asset"))->accounts()) {
        if (a == cash) break;
        ++row;
    }
    tapRow(assets, row);
    LedgerScreen* ledger = nullptr;
    ASSERT_TRUE(until([&] { return (ledger = onTop<LedgerScreen>(w.window)) && ledger->view()->hasData(); }));
    ASSERT_EQ(ledger->lines().size(), 1u);
    // A tile built from the ledger's only line gives the subtitle, amount and tap state checked
    // below.
    const _LineTile line{ledger->lines()[0], true, false};
    EXPECT_TRUE(line.subtitle().endsWith(" · Payment")) << line.subtitle().toStdString();
    EXPECT_EQ(line.amount(), "Debit (in) Rs 860");
    EXPECT_FALSE(line.tappable());
    EXPECT_EQ(ledger->openingRow()->valueText()->text(), "Rs 0 (from the start)");
    EXPECT_EQ(ledger->closingRow()->valueText()->text(), "Rs 860");
    tapOn(ledger->printButton());
    // Printing is counted through the fake platform's list of printed jobs.
    ASSERT_TRUE(until([&] { return platform.printing->printed.size() == 1; }));
    PageStack::of(ledger)->pop();
    settle();

    // Journal, source "Sale": the sale's lines without the pill; a line opens the sale.
    drawer(w, QStringLiteral("Journal"));
    JournalView* journal = nullptr;
    ASSERT_TRUE(until([&] { return (journal = shown<JournalView>(w.window)) && journal->list()->view()->result(); }));
    // findData gives the index of the "sale" source, and it must be past the first entry.
    const int sale = journal->sourceBox()->findData(QStringLiteral("sale"));
    ASSERT_GT(sale, 0);
    journal->sourceBox()->setCurrentIndex(sale);
    // setCurrentIndex does not emit activated in Qt, so the signal the view listens for is sent by
    // hand.
    Q_EMIT journal->sourceBox()->activated(sale);
    ASSERT_TRUE(until([&] { return !journal->list()->view()->loading() && journal->source() == "sale"; }));
    const Json& rows = journal->list()->data().rows();
    // A sale posts at least two lines, and every line shown must come from a sale.
    ASSERT_GE(rows.size(), 2u);
    for (const Json& r : rows) EXPECT_EQ(asStr(r["ref_type"]), "sale");
    EXPECT_FALSE(journal->totals()->pill()->isVisibleTo(journal->totals()));
    EXPECT_TRUE((_LineTile{rows[0], false, true}.subtitle().endsWith(" · Sale")));
    tapRow(journal->list()->list(), 0);
    SaleDetailScreen* salePage = nullptr;
    ASSERT_TRUE(until([&] { return (salePage = onTop<SaleDetailScreen>(w.window)) != nullptr; }));
    ASSERT_TRUE(until([&] { return salePage->view()->showing() == AsyncViewBase::Showing::Content; }));

    // Delete the sale: the journal drops its lines by itself, and the chart shows Cash in Hand at 0.
    tapOn(salePage->deleteButton());
    KitButton* confirm = nullptr;
    ASSERT_TRUE(until([&] { return (confirm = openButton(w.window, QStringLiteral("Delete"))) != nullptr; }));
    tapOn(confirm);
    // The confirmed delete takes the sale page off the top of its stack.
    ASSERT_TRUE(until([&] { return onTop<SaleDetailScreen>(w.window) == nullptr; }));
    // The journal must empty itself without being reopened, and 149 checks that it is still the
    // same view instance.
    EXPECT_TRUE(until([&] { return !journal->list()->view()->loading() && journal->list()->data().rows().empty(); }));
    EXPECT_EQ(shown<JournalView>(w.window), journal);
    drawer(w, QStringLiteral("Chart of accounts"));
    // Both the chart and Cash in Hand are looked up again on each poll rather than reusing the
    // earlier cash pointer.
    ASSERT_TRUE(until([&] {
        chart = shown<ChartView>(w.window);
        const Json* c = chart ? cashIn(chart) : nullptr;
        return c && _money((*c)["balance"]) == "Rs 0";
    }));
}

}  // namespace
}  // namespace kasro::test
