/*
 * Checks the wide/narrow layout rules: a width of 900 or more counts as wide. Helpers give button
 * sizes, header insets, a content cap and the toast width for each layout. Containers
 * (FormActions, Constrained, DeskColumns, DeskEnd) are shown in a window, checked, then resized
 * across the threshold to show they re-arrange live. The last test installs AppStyle for its
 * duration through a guard and compares line-edit insets inside and outside a webDensity area.
 */
#include "widgets/layout.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>

#include "kit_fixture.h"
#include "widgets/app_style.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"

namespace kasro {
namespace {

using test::KitWindow;

// A page in a 900-wide window is wide; one in an 899-wide window is not.
TEST(LayoutRules, WideFromNineHundred) {
    EXPECT_TRUE(isWideWidth(900));
    EXPECT_FALSE(isWideWidth(899));
    KitWindow wide(900), narrow(899);
    EXPECT_TRUE(isWideLayout(wide.page));
    EXPECT_FALSE(isWideLayout(narrow.page));
}

// btnSize keeps the requested width. It returns height 40 when wide and the given height when
// narrow: (0, 56) gives 40 wide and 56 narrow, and (64, 42) gives (64, 40) wide. The header's top
// inset of 16 is dropped when wide.
TEST(LayoutRules, ButtonSizesAndInsetsFollowTheLayout) {
    KitWindow wide(1200), narrow(600);
    EXPECT_EQ(btnSize(wide.page, 0, 56), QSize(0, 40));
    EXPECT_EQ(btnSize(narrow.page, 0, 56), QSize(0, 56));
    EXPECT_EQ(btnSize(wide.page, 64, 42), QSize(64, 40));
    EXPECT_EQ(deskHeadPad(wide.page), QMargins(2, 0, 2, 8));
    EXPECT_EQ(deskHeadPad(narrow.page), QMargins(2, 16, 2, 8));
    EXPECT_EQ(Constrained::maxFor(narrow.page), 760);
    EXPECT_EQ(toastWidth(wide.page), 520);

    // Buttons sized by the layout: 40 high wide, the theme's height narrow; web buttons 40 always.
    auto* busyWide = new BusyButton(QStringLiteral("Save"), [] {});
    auto* busyNarrow = new BusyButton(QStringLiteral("Save"), [] {});
    auto* web = new WebButton(QStringLiteral("Add"), QStringLiteral("add"), [] {});
    wide.add(busyWide);
    wide.add(web);
    narrow.add(busyNarrow);
    EXPECT_EQ(busyWide->height(), 40);
    EXPECT_EQ(busyNarrow->height(), 48);
    EXPECT_EQ(web->height(), 40);
}

TEST(LayoutRules, ResizingAcrossTheThresholdSwitchesLive) {
    KitWindow window(1000);
    auto* save = new QPushButton(QStringLiteral("Save"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* actions = new FormActions({save, cancel});
    window.add(actions);
    // The stretch keeps the actions at their natural height instead of taking the column's spare
    // space.
    window.column->addStretch(1);
    QApplication::processEvents();
    // Wide: one row, the main button right-most.
    EXPECT_EQ(save->y(), cancel->y());
    EXPECT_GT(save->x(), cancel->x());

    window.window->resize(600, 700);
    QApplication::processEvents();
    // Narrow: the main button on top, both full width.
    EXPECT_LT(save->y(), cancel->y());
    EXPECT_EQ(save->width(), actions->width());
    EXPECT_EQ(cancel->width(), actions->width());
}

// In the 880 window the child is capped at 760 and centred, at x = (capped width - 760) / 2. In
// the wide window the child fills the width, unless it was given its own width (520), which it
// keeps at the left.
TEST(LayoutRules, ConstrainedCapsOnNarrowAndFillsOnWide) {
    KitWindow narrow(880), wide(1300);
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* capped = new Constrained(a);
    auto* free = new Constrained(b);
    auto* own = new Constrained(new QWidget, 520);
    narrow.add(capped);
    wide.add(free);
    wide.add(own);
    EXPECT_EQ(a->width(), 760);
    EXPECT_EQ(a->x(), (capped->width() - 760) / 2);  // centred
    EXPECT_EQ(b->width(), free->width());
    EXPECT_EQ(own->child()->width(), 520);
    EXPECT_EQ(own->child()->x(), 0);  // top-left on wide
}

// Side by side, each column gets half the width less a 12-pixel gap; a 1000-wide row would give
// (1000 - 12) / 2 = 494 each. Narrowed to 700, the columns stack and each takes the full width.
TEST(LayoutRules, DeskColumnsSideBySideOnlyWhenWide) {
    KitWindow window(1100);
    auto* l = new QWidget;
    auto* r = new QWidget;
    l->setMinimumHeight(30);
    r->setMinimumHeight(30);
    auto* columns = new DeskColumns({l}, {r});
    window.add(columns);
    EXPECT_TRUE(columns->sideBySide());
    EXPECT_EQ(columns->leftColumn()->width(), (columns->width() - 12) / 2);
    EXPECT_GT(columns->rightColumn()->x(), columns->leftColumn()->x());
    window.window->resize(700, 700);
    QApplication::processEvents();
    EXPECT_FALSE(columns->sideBySide());
    EXPECT_GT(columns->rightColumn()->y(), columns->leftColumn()->y());
    EXPECT_EQ(columns->rightColumn()->width(), columns->width());
}

TEST(LayoutRules, DeskEndSitsAtTheRightOnlyWhenWide) {
    // Built before it has a window, as screens are, then shown wide and narrowed live.
    auto* page = new QWidget;
    auto* button = new WebButton(QStringLiteral("Add line"), QStringLiteral("add"), [] {});
    auto* end = new DeskEnd(button);
    (new QVBoxLayout(page))->addWidget(end);
    AppFrame frame(page);
    frame.resize(1200, 300);
    frame.show();
    QApplication::processEvents();
    // geometry().right() is x + width - 1, so this equality puts the button's right edge on the
    // end's right edge, at its natural width.
    EXPECT_EQ(button->geometry().right(), end->width() - 1);
    EXPECT_EQ(button->width(), button->sizeHint().width());

    frame.resize(1400, 300);
    QApplication::processEvents();
    EXPECT_EQ(button->geometry().right(), end->width() - 1);

    frame.resize(700, 300);
    QApplication::processEvents();
    // At 700 the button leaves the right edge. At 1000, still wide, it returns there.
    EXPECT_LT(button->geometry().right(), end->width() - 1);
    frame.resize(1000, 300);
    QApplication::processEvents();
    EXPECT_EQ(button->geometry().right(), end->width() - 1);
}

// Where the text of a line edit starts inside it.
QPoint textOrigin(QLineEdit* edit) {
    // The content rect comes from the edit's own style, so an installed AppStyle and density
    // settings show in the result.
    QStyleOptionFrame option;
    option.initFrom(edit);
    return edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).topLeft();
}

// The text origin is the 1-pixel border plus the insets: 12 by 10 when dense, 14 by 13 otherwise.
// The height difference is 2 × (13 - 10) = 6.
TEST(LayoutRules, DenseAreaGivesItsFieldsTwelveByTenInsets) {
    AppStyle::install();  // the application's fields: a 1-pixel border and roomier insets elsewhere
    // The guard uninstalls AppStyle even when a failed ASSERT leaves the test early.
    struct Uninstall {
        ~Uninstall() { AppStyle::uninstall(); }
    } uninstall;
    KitWindow window(1200);
    auto* roomy = new QLineEdit;
    auto* area = new QWidget;
    auto* dense = new QLineEdit;
    (new QVBoxLayout(area))->addWidget(dense);
    webDensity(area);
    window.add(roomy);
    window.add(area);
    EXPECT_EQ(textOrigin(dense), QPoint(1 + 12, 1 + 10));
    EXPECT_EQ(textOrigin(roomy), QPoint(1 + 14, 1 + 13));
    EXPECT_EQ(dense->height(), roomy->height() - 6);
}

}  // namespace
}  // namespace kasro
