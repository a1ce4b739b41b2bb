// The unit picker, the category strip and the step bar, offscreen.
#include "screens/products/product_parts.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "screens/products/product_form_fixture.h"
#include "screens/products/product_form_model.h"
#include "support/coro.h"
#include "widgets/choice_chip.h"
#include "widgets/paint_button.h"

namespace kasro::test {
namespace {

using namespace product_form;

// Owns the widget under test: it is sized, shown and given events so layout settles before checks,
// and deleted when the holder leaves scope.
struct ShownWidget {
    explicit ShownWidget(QWidget* w, QSize size = {700, 600}) : widget(w) {
        w->resize(size);
        w->show();
        pump(10);
    }
    ~ShownWidget() { delete widget; }
    QWidget* widget;
};

TEST(UnitTiles, FamiliesShowByTheShopAndTheValueAndOtherHoldsATypedUnit) {
    QStringList reported;
    // Only the count family is passed, yet liquid is shown as well because the value Litre belongs
    // to it.
    auto* tiles = new UnitTiles("Litre", [&](const QString& u) { reported << u; }, {"count"});
    ShownWidget s(tiles);
    EXPECT_EQ(tiles->shownGroups(), (QStringList{"count", "liquid"}));
    EXPECT_TRUE(tiles->chip("Litre")->isChecked());
    EXPECT_FALSE(tiles->chip("Ml")->isChecked());
    EXPECT_TRUE(tiles->moreChip()->isVisible());
    EXPECT_FALSE(tiles->ownField()->isVisible());
    press(tiles->moreChip());
    // More reveals all six families and then hides itself.
    EXPECT_EQ(tiles->shownGroups().size(), 6);
    EXPECT_FALSE(tiles->moreChip()->isVisible());
    EXPECT_FALSE(tiles->moreChip()->isChecked());

    // Other with an empty field reports an empty unit; a chip afterwards closes the field.
    press(tiles->otherChip());
    EXPECT_TRUE(tiles->otherChip()->isChecked());
    EXPECT_TRUE(tiles->ownField()->isVisible());
    EXPECT_FALSE(tiles->chip("Litre")->isChecked());
    QTest::keyClicks(tiles->ownField(), "thaan");
    press(tiles->chip("Piece"));
    EXPECT_FALSE(tiles->ownField()->isVisible());
    EXPECT_TRUE(tiles->chip("Piece")->isChecked());
    // Pressing Other with an empty field reports ""; each keystroke then reports the text with a
    // capital first letter, and the chip reports Piece.
    EXPECT_EQ(reported, (QStringList{"", "T", "Th", "Tha", "Thaa", "Thaan", "Piece"}));
}

TEST(UnitTiles, AUnitOfOnesOwnReopensUnderOtherAndAllFamiliesHideMoreUnits) {
    // A unit no chip lists opens under Other with its text in the field.
    auto* typed = new UnitTiles("Thaan", {}, {"count"});
    ShownWidget s(typed);
    EXPECT_TRUE(typed->other());
    EXPECT_TRUE(typed->otherChip()->isChecked());
    EXPECT_EQ(typed->ownField()->text(), "Thaan");
    // A later value from the host leaves Other as it is.
    typed->setValue("Piece");
    EXPECT_TRUE(typed->other());
    EXPECT_FALSE(typed->chip("Piece")->isChecked());

    // unitGroupsFor("") yields every family, so there is nothing more to reveal.
    auto* all = new UnitTiles("piece", {}, unitGroupsFor(""));
    ShownWidget a(all);
    EXPECT_FALSE(all->moreChip()->isVisible());
    EXPECT_FALSE(all->other());  // listed once case is ignored, though no chip matches exactly
    EXPECT_FALSE(all->chip("Piece")->isChecked());
}

TEST(CategoryStrip, TilesSelectionAndTheNewTile) {
    QStringList picked;
    auto* strip = new CategoryStrip([&](const QString& uid) { picked << uid; });
    ShownWidget s(strip);
    // Tile 0 stands for the empty uid and tiles 1 and 2 for c1 and c2, as the presses below
    // report.
    strip->setCategories(Json::parse(R"([{"uid":"c1","name":"Pain relief"},{"uid":"c2","name":"Cold and flu"}])"));
    // An unknown uid leaves every tile unselected.
    strip->setSelected("gone");
    pump(5);
    ASSERT_EQ(strip->tiles().size(), 4);
    for (PaintButton* t : strip->tiles()) EXPECT_FALSE(strip->isSelected(t));
    // The new tile stays hidden until a handler is set.
    EXPECT_FALSE(strip->newTile()->isVisible());
    EXPECT_EQ(strip->scroller()->height(), CategoryStrip::kStripHeight);
    EXPECT_EQ(strip->tiles()[1]->width(), CategoryStrip::kTileWidth);

    strip->setSelected("");
    EXPECT_TRUE(strip->isSelected(strip->tiles()[0]));
    press(strip->tiles()[2]);
    press(strip->tiles()[0]);
    EXPECT_EQ(picked, (QStringList{"c2", ""}));

    int asked = 0;
    strip->setOnNew([&] { ++asked; });
    pump(5);
    EXPECT_TRUE(strip->newTile()->isVisible());
    press(strip->newTile());
    EXPECT_EQ(asked, 1);
    // Pressing the new tile asks for a new category but reports no pick.
    EXPECT_EQ(picked.size(), 2);
}

TEST(FormTabBar, TabsShareTheWidthWithinTheirBoundsAndScroll) {
    // Width over count, held between bounds: 1200/2 = 600 falls to 400, 600/8 = 75 rises to 118,
    // and 600/3 = 200 is kept.
    EXPECT_EQ(FormTabBar::tabWidth(1200, 2), 400);
    EXPECT_EQ(FormTabBar::tabWidth(600, 8), 118);
    EXPECT_EQ(FormTabBar::tabWidth(600, 3), 200);

    QList<int> tapped;
    auto* bar = new FormTabBar([&](int i) { tapped << i; });
    ShownWidget s(bar, {600, 80});
    QList<FormTabBar::Tab> eight;
    for (int i = 0; i < 8; ++i) eight << FormTabBar::Tab{"Details", i < 2, i == 0};
    bar->setTabs(eight, 1);
    pump(5);
    ASSERT_EQ(bar->buttons().size(), 8);
    EXPECT_EQ(bar->buttons()[3]->width(), 118);
    // Eight tabs at 118 make 944, wider than 600, so the bar scrolls.
    EXPECT_GT(bar->horizontalScrollBar()->maximum(), 0);
    press(bar->buttons()[1]);
    EXPECT_EQ(tapped, (QList<int>{1}));

    bar->resize(1200, 80);
    bar->setTabs({{"Details", true, false}, {"Price", false, false}}, 0);
    pump(5);
    EXPECT_EQ(bar->buttons()[0]->width(), 400);
    // Two tabs at 400 make 800, within 1200, so there is nothing to scroll.
    EXPECT_EQ(bar->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace kasro::test
