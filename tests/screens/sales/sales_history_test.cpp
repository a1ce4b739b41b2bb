// The Sales page: its counts, totals and badges for the answers it may get, the empty views, the
// search and the two views, over the real store where the store matters.
#include <QLineEdit>

#include "documents_fixture.h"
#include "screens/common/items_sold_view.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/sales/sales_screen.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// Each test builds a SalesScreen on the fixture's window and real store. It feeds the screen
// either through the store, with storeSale, or by handing it a page directly with _apply, which
// skips the load.
class SalesHistoryTest : public DocumentsTest {
protected:
    // The window is resized and settled before the screen exists, so the screen lays out at that
    // width from the start. The tests use 600 and 1280. The screen is returned only after its
    // first load has finished.
    SalesScreen* show(int width) {
        window->window->resize(width, 800);
        settle();
        auto* screen = new SalesScreen;
        window->add(screen);
        loaded(screen);
        return screen;
    }
    // Waits until the view has stopped loading and holds a result. A load that never ends, or ends
    // without a result, fails the calling test when until gives up.
    static void loaded(SalesScreen* s) {
        ASSERT_TRUE(until([&] { return !s->view()->loading() && s->view()->result(); }));
    }
    // A page as the list would hand it over, from an answer of the store's shape.
    static PagedData page(const Json& answer) {
        // Builds the PagedData the list would hand over. The total and the shared rows are copied
        // out of one parsed PageResult, and that result is kept beside them, so the counts, the
        // rows and the sums all come from the same answer.
        PagedData d;
        auto result = std::make_shared<PageResult>(PageResult::from(answer, 0));
        d.total = result->total;
        d.rowsShared = std::make_shared<const Json>(result->rows);
        d.result = result;
        return d;
    }
    // Focuses the line edit and types the text key by key, then presses Return. It settles
    // afterwards, so whatever the screen does on Return has run before the caller checks.
    static void typeIn(SearchField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        settle();
    }
    // Collects the ref of each row the screen holds, in order. It is used to wait for the store's
    // sales to reach the screen and to check their order.
    static QStringList refs(SalesScreen* s) {
        QStringList out;
        for (const Json& row : s->data().rows()) out << asStr(row.value("ref", Json()));
        return out;
    }
};

// One row of the table below. answer is a store answer in which ONE marks a bill row. narrow and
// wide are the expected count texts, pageNote says whether the shown-bills note is visible, total
// is the shown total, and scope is the note under the second and third tiles.
struct CountCase {
    const char* name;
    const char* answer;
    const char* narrow;
    const char* wide;
    bool pageNote;
    const char* total;
    const char* scope;
};

TEST_F(SalesHistoryTest, CountsAndTotalsFollowTheAnswer) {
    // The bill that replaces each ONE. In the no-sum case two copies of its total of 100 add up to
    // the expected Rs 200.
    const char* one = R"({"uid":"a","ref":"S-00001","total":100,"discount":5,"due":0})";
    const std::vector<CountCase> cases = {
        {"one bill", R"({"rows":[ONE],"total":1,"sum":{"total":100,"discount":5,"due":0}})", "1 sale", "1 bill", false,
         "Rs 100", "on these bills"},
        {"three bills", R"({"rows":[ONE,ONE,ONE],"total":3,"sum":{"total":300,"discount":15,"due":40}})", "3 sales",
         "3 bills", false, "Rs 300", "on these bills"},
        {"thousands", R"({"rows":[ONE],"total":1234,"sum":{"total":100,"discount":0,"due":0}})", "1,234 sales",
         "1,234 bills", false, "Rs 100", "on these bills"},
        // Without the sums the page's own rows are added up, and the page says so.
        {"no sum", R"({"rows":[ONE,ONE],"total":2})", "2 sales", "2 bills", true, "Rs 200", "on this page"},
    };
    // One screen serves every case. Each _apply replaces the shown page, so the cases also check
    // that nothing from the previous answer stays on screen.
    auto* s = show(600);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ONE is replaced as text before parsing. For example, the three-bill answer becomes a
        // rows array holding three copies of the bill above.
        s->_apply(page(Json::parse(QString::fromLatin1(c.answer).replace("ONE", one).toStdString())));
        EXPECT_EQ(s->countText()->shownText(), c.narrow);
        // The counts come from the answer's total, not from its rows. The thousands case has one
        // row but shows 1,234, with a group separator.
        EXPECT_EQ(s->tileNotes()[0]->shownText(), c.wide);
        EXPECT_EQ(!s->pageNote()->isHidden(), c.pageNote);
        // The note's text is checked in every case, so the note keeps its text even while it is
        // hidden.
        EXPECT_EQ(s->pageNote()->shownText(), "Totals of the bills shown");
        EXPECT_EQ(s->totalText()->shownText(), c.total);
        EXPECT_EQ(s->tileValues()[0]->shownText(), c.total);
        EXPECT_EQ(s->tileNotes()[1]->shownText(), c.scope);
        EXPECT_EQ(s->tileNotes()[2]->shownText(), c.scope);
    }
}

// Covers both badgeOf on single rows and the udhaar line, which follows the summed due.
TEST_F(SalesHistoryTest, TheBadgeAndTheUdhaarLineFollowWhatIsStillOwed) {
    struct Case {
        double total;
        double due;
        const char* badge;
    };
    // These cases sit on the rounding edges. 479.995 due on 480 still reads as fully owed, 200 of
    // 480 reads as Partial, and 0.009 or 0 gives no badge.
    for (const Case& c : std::vector<Case>{
             {480, 479.995, "Udhaar"}, {480, 480, "Udhaar"}, {480, 200, "Partial"}, {480, 0.009, ""}, {480, 0, ""}}) {
        SCOPED_TRACE(c.due);
        EXPECT_EQ(SalesScreen::badgeOf(Json{{"total", c.total}, {"due", c.due}}), c.badge);
    }
    auto* s = show(600);
    // A summed due of 0.005 counts as nothing owed, so the udhaar line stays hidden.
    s->_apply(page(Json{{"rows", Json::array({Json{{"total", 480}, {"due", 0.005}}})},
                        {"total", 1},
                        {"sum", Json{{"total", 480}, {"discount", 0}, {"due", 0.005}}}}));
    EXPECT_TRUE(s->udhaarText()->isHidden());
    // With 200 due, the line appears and shows the summed due, formatted as Rs 200.
    s->_apply(page(Json{{"rows", Json::array({Json{{"total", 480}, {"due", 200}}})},
                        {"total", 1},
                        {"sum", Json{{"total", 480}, {"discount", 0}, {"due", 200}}}}));
    EXPECT_FALSE(s->udhaarText()->isHidden());
    EXPECT_EQ(s->udhaarText()->shownText(), "Udhaar Rs 200");
}

TEST_F(SalesHistoryTest, AnEmptyPeriodSaysWhichPeriodAndWhichSearch) {
    const Json tea = stocked("Tea", 100, 10);
    auto* s = show(600);
    // The default range is Today. The empty message names the period in lower case.
    EXPECT_EQ(s->range().label, "Today");
    EXPECT_EQ(s->emptyView()->titleLabel()->shownText(), "No sales");
    EXPECT_EQ(s->emptyView()->messageLabel()->shownText(), "No sales for today.");
    EXPECT_TRUE(s->emptyView()->isVisibleTo(window->window));

    // A sale today is not in this week's search for "zz".
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 1)})}}));
    // Waits until the screen has picked up the stored sale, so the later empty result comes from
    // the new range and the search, not from a screen that had not yet seen the sale.
    ASSERT_TRUE(until([&] { return refs(s) == QStringList{"S-00001"}; }));
    s->setRange(DateRangeChoice::thisWeek());
    typeIn(s->search(), QStringLiteral("zz"));
    loaded(s);
    EXPECT_TRUE(s->data().rows().empty());
    // The list key is built as sales, the range label, the from and to dates, and the query,
    // joined by bars.
    EXPECT_EQ(s->listKey(), "sales|This week|" + DateRangeChoice::thisWeek().fromYmd() + "|" +
                                DateRangeChoice::thisWeek().toYmd() + "|zz");
    EXPECT_EQ(s->emptyView()->messageLabel()->shownText(), "No sales for this week matching \"zz\".");
}

TEST_F(SalesHistoryTest, BillsComeNewestFirstAndTheSearchFindsThePhone) {
    const Json tea = stocked("Tea", 100, 10);
    const QString zara = customer("Zara Ahmed", "03001234567");
    // The first bill sells 2 teas and is paid 200 in cash. The second sells 3 teas to Zara and is
    // paid 100.
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 2)})}, {"paid", 200}, {"method", "cash"}}));
    storeSale(Json::object({{"lines", Json::array({saleLine(tea, 3)})}, {"customer_uid", toStd(zara)}, {"paid", 100}}));
    auto* s = show(1280);
    // The newer bill, S-00002, is listed first.
    ASSERT_TRUE(until([&] { return refs(s) == QStringList({"S-00002", "S-00001"}); }));
    // Rs 500 is 200 plus 300. The third tile's Rs 200 is what the second bill still owes (300 less
    // 100 paid), because the first bill was paid in full.
    EXPECT_EQ(s->tileValues()[0]->shownText(), "Rs 500");
    EXPECT_EQ(s->tileNotes()[0]->shownText(), "2 bills");
    EXPECT_EQ(s->tileValues()[2]->shownText(), "Rs 200");
    EXPECT_EQ(s->tileNotes()[2]->shownText(), "on these bills");
    EXPECT_FALSE(s->newSaleButton()->isVisibleTo(s));  // outside the shell there is no selling tab

    // Part of Zara's phone number finds only her bill, so the search matches on the customer's
    // phone.
    typeIn(s->search(), QStringLiteral("0300123"));
    ASSERT_TRUE(until([&] { return !s->view()->loading() && refs(s) == QStringList{"S-00002"}; }));
    EXPECT_EQ(s->search()->text(), "0300123");

    // A bill opens its sale page.
    RowList* rows = s->rows();
    // Clicks the centre of the first row's rectangle inside the viewport, where the list takes its
    // mouse input.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    ASSERT_TRUE(until([&] { return window->window->findChild<SaleDetailScreen*>() != nullptr; }));
}

TEST_F(SalesHistoryTest, ItemsSoldAndBackLeavesTheSearchEmpty) {
    auto* s = show(600);
    typeIn(s->search(), QStringLiteral("ali"));
    EXPECT_EQ(s->query(), "ali");
    // In the items view the search box is hidden and the items chip is checked.
    click(s->itemsChip());
    EXPECT_TRUE(s->itemsShown());
    ASSERT_NE(s->itemsView(), nullptr);
    EXPECT_TRUE(s->search()->isHidden());
    EXPECT_TRUE(s->itemsChip()->isChecked());
    // Going back to bills clears both the query and the search text. The list key then ends with a
    // bar, because its query part is empty.
    click(s->billsChip());
    EXPECT_FALSE(s->itemsShown());
    EXPECT_EQ(s->query(), "");
    EXPECT_EQ(s->search()->text(), "");
    EXPECT_TRUE(s->listKey().endsWith('|'));

    // A new range makes a new items view.
    click(s->itemsChip());
    // A QPointer becomes null when the widget it points to is deleted, so it shows whether the old
    // items view is gone.
    QPointer<ItemsSoldView> before = s->itemsView();
    // Changing the range deletes the current items view and builds a new one. The new key holds
    // the month's dates, empty fields and false.
    s->setRange(DateRangeChoice::thisMonth());
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(s->itemsView()->listKey(), "items|" + DateRangeChoice::thisMonth().fromYmd() + "|" +
                                             DateRangeChoice::thisMonth().toYmd() + "|||false");
}

}  // namespace
}  // namespace kasro
