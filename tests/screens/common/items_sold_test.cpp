// The items sold report: its cells and colours, its totals and filters over the real store, and
// who may open a product from it.
#include "core/theme.h"
#include "screens/common/items_sold_view.h"
#include "screens/products/medicine_detail_screen.h"
#include "screens/reports/report_cards.h"
#include "screens/sales/documents_fixture.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_text.h"
#include "widgets/row_list.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::settle;

// Opens ItemsSoldView at a chosen window width and waits for its loader, over a store where two
// products exist and only one was sold.
class ItemsSoldTest : public DocumentsTest {
protected:
    // The window is resized and settled before the view is built, so it lays out wide (1280) or
    // narrow (600) from the start.
    ItemsSoldView* show(int width = 1280) {
        window->window->resize(width, 800);
        settle();
        auto* view = new ItemsSoldView(QString(), QString(), QStringLiteral("All"), QMargins(12, 0, 12, 20));
        window->add(view);
        loaded(view);
        return view;
    }
    // A failed ASSERT here returns only from this helper; the calling test keeps running.
    static void loaded(ItemsSoldView* v) {
        ASSERT_TRUE(until([&] { return v->loader()->showing() == ReportLoader::Showing::Content; }));
    }
    // One sale of two Tea and nothing of Soap, so the sold filter lists one item and the all-items
    // filter lists two.
    void stock() {
        tea = stocked("Tea", 100, 10);
        soap = stocked("Soap", 40, 4);
        storeSale(Json::object({{"lines", Json::array({saleLine(tea, 2)})}}));
    }
    // Kept as the stored product answers so tests can refer to them after stocking.
    Json tea;
    Json soap;
};

TEST_F(ItemsSoldTest, CellsShowLevelsAndColourWhatMatters) {
    const Json row = Json::parse(R"({"name":"Tea","unit":"Tablet","opening":12,"added":0,"sold":5,"amount":500.4,
                                     "closing":0,"bills":3})");
    QStringList texts;
    for (const auto& c : ItemsSoldView::cells(row)) texts << c.text;
    // Column order is opening, added, sold, amount, closing. Amount 500.4 rounds to "Rs 500". The
    // unit follows opening and sold but not the zero added or closing.
    EXPECT_EQ(texts, QStringList({"12 Tablet", "0", "5 Tablet", "Rs 500", "0"}));
    EXPECT_TRUE(ItemsSoldView::cells(row)[2].bold);
    // A positive added quantity gets a plus sign before it.
    EXPECT_TRUE(ItemsSoldView::cells(Json{{"added", 6}, {"unit", "Tablet"}})[1].text.startsWith("+ 6"));

    struct Case {
        const char* row;
        const char* key;
        QColor colour;
    };
    // sold is teal above zero and muted at zero; closing is red at or below zero and ink above;
    // zero added is muted; a non-numeric value falls back to muted.
    for (const Case& c : std::vector<Case>{{R"({"sold":5})", "sold", AppColors::teal700()},
                                           {R"({"sold":0})", "sold", AppColors::muted()},
                                           {R"({"closing":0})", "closing", AppColors::redInk()},
                                           {R"({"closing":-2})", "closing", AppColors::redInk()},
                                           {R"({"closing":3})", "closing", AppColors::ink()},
                                           {R"({"added":0})", "added", AppColors::muted()},
                                           {R"({"opening":"x"})", "opening", AppColors::muted()}})
        EXPECT_EQ(ItemsSoldView::toneOf(Json::parse(c.row), c.key), c.colour) << c.row << " " << c.key;

    EXPECT_EQ(ItemsSoldView::subOf(row), "3 bills");
    // Category and bills are joined with a comma, and 1200 is grouped as "1,200".
    EXPECT_EQ(ItemsSoldView::subOf(Json{{"category", "Tea"}, {"bills", 1200}}), "Tea, 1,200 bills");
    // Without bills or category, only the unit is shown.
    EXPECT_EQ(ItemsSoldView::subOf(Json{{"unit", "Tablet"}}), "Tablet");
}

TEST_F(ItemsSoldTest, SoldItemsAgainstAllItemsWithStock) {
    stock();
    auto* v = show();
    EXPECT_EQ(v->rows().size(), 1u);
    // After stock(), the sold filter has the one Tea row, sold for Rs 200.
    EXPECT_EQ(v->totals(), QStringList({"1", "Rs 200", "1"}));
    EXPECT_TRUE(v->soldChip()->isChecked());
    // With the wide layout, a header band sits above the rows besides the totals.
    EXPECT_EQ(v->list()->rowModel()->before().size(), 2u);  // totals and the wide header band
    // The category drop-down is labelled, beside it on the same line.
    EXPECT_TRUE(v->categoryLabel()->isVisibleTo(v));
    EXPECT_EQ(v->categoryLabel()->shownText(), "Category");
    EXPECT_EQ(v->categoryBox()->accessibleName(), "Category");
    EXPECT_LT(v->categoryLabel()->mapTo(v, QPoint(0, 0)).x(), v->categoryBox()->mapTo(v, QPoint(0, 0)).x());

    // The chosen chip again does not load.
    const qint64 generation = v->loader()->generation();
    click(v->soldChip());
    EXPECT_EQ(v->loader()->generation(), generation);
    EXPECT_TRUE(v->soldChip()->isChecked());

    click(v->allChip());
    EXPECT_GT(v->loader()->generation(), generation);
    loaded(v);
    // The last figure goes from 1 to 2 as Soap, with stock but no sale, joins.
    EXPECT_EQ(v->totals(), QStringList({"1", "Rs 200", "2"}));
    // The list key carries the all-items choice at its end.
    EXPECT_TRUE(v->listKey().endsWith("|true"));

    // A search restarts the list with the spinner.
    v->search()->lineEdit()->setFocus();
    QTest::keyClicks(v->search()->lineEdit(), QStringLiteral("soa"));
    const qint64 beforeSearch = v->loader()->generation();
    QTest::keyClick(v->search()->lineEdit(), Qt::Key_Return);
    // Only Return starts the search; typing alone is not checked here.
    EXPECT_GT(v->loader()->generation(), beforeSearch);
    loaded(v);
    ASSERT_EQ(v->rows().size(), 1u);
    EXPECT_EQ(asStr(v->rows()[0]["name"]), "Soap");
    // The rows are the loader's answer itself, not a copy, across a change of layout too.
    EXPECT_EQ(&v->rows(), &*v->loader()->data());
    window->window->resize(600, 900);
    settle();
    EXPECT_FALSE(v->wide());
    EXPECT_EQ(&v->rows(), &*v->loader()->data());
    ASSERT_EQ(v->rows().size(), 1u);
    // The narrow layout drops the header band, leaving the totals only.
    EXPECT_EQ(v->list()->rowModel()->before().size(), 1u);  // narrow: the totals alone

    // An empty answer: the totals at zero and the empty card.
    v->_apply(Json::object());
    EXPECT_EQ(v->totals(), QStringList({"0", "Rs 0", "0"}));
}

// Opening a product depends on who is signed in when the row is used, not when the view was built.
TEST_F(ItemsSoldTest, NarrowRowsHaveNoHeaderAndOnlyThoseWithTheRightOpenAProduct) {
    stock();
    signInAs(R"({"role":"cashier","name":"Sana","perms":["sales"]})");
    auto* v = show(600);
    EXPECT_FALSE(v->wide());
    EXPECT_EQ(v->list()->rowModel()->before().size(), 1u);
    // A cashier with only the sales permission: open does nothing.
    v->open(0);
    settle();
    EXPECT_EQ(window->window->findChild<MedicineDetailScreen*>(), nullptr);

    // The same view, unchanged; only the signed-in user differs.
    signInAs(R"({"role":"owner","name":"Asad"})");
    RowList* rows = v->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    EXPECT_TRUE(until([&] { return window->window->findChild<MedicineDetailScreen*>() != nullptr; }));
}

}  // namespace
}  // namespace kasro
