// The wheel moves a list by whole rows, whatever its first item is.
#include <QScrollBar>
#include <QWheelEvent>

#include "kit_fixture.h"
#include "widgets/row_list.h"

namespace kasro {
namespace {

class RowListWheelTest : public test::KitTest {};

TEST_F(RowListWheelTest, ANotchMovesAboutARowWhateverTheFirstItemIs) {
    // A thin gap first, as a form's line list starts, and a heading; then rows of 56.
    for (const int first : {0, 4, 30}) {
        SCOPED_TRACE(first);
        test::KitWindow w(480, 400);
        auto* list = new RowList;
        list->setRowHeight([](int, int) { return 56; });
        list->setRowPainter([](QPainter&, const QRect&, int, const RowPaintState&) {});
        std::vector<RowListItem> before;
        if (first > 0) before.push_back(RowListItem{.height = [first](int) { return first; }});
        list->setContent(std::move(before), 200, {});
        w.add(list);
        test::settle();
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_EQ(bar->value(), 0);
        QWheelEvent notch(QPointF(100, 100), list->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &notch);
        test::settle();
        EXPECT_GE(bar->value(), 56);
        EXPECT_LE(bar->value(), 3 * 56 * 2);
    }
}

}  // namespace
}  // namespace kasro
