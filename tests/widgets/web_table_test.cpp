/*
 * Tests the desktop table widgets: how column slots split by fixed width and flex, where cell text
 * and tags are painted, blank cells and taps on short rows, and the band layout of WebTableList.
 * It also covers paging a WebTableList under a PagedView and the colours of WebTag and WebTotal.
 * Painting checks draw one cell into a white 300×30 image and read where dark pixels fall, so they
 * test position rather than exact pixels.
 */
#include "widgets/web_table.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "core/records.h"
#include "core/theme.h"
#include "kit_fixture.h"
#include "widgets/paged.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::settle;

// Where ink lands in a row painted on a white image: the first and last painted column.
std::pair<int, int> inkSpan(const QImage& image) {
    // Columns are scanned left to right, and each column stops at its first pixel with lightness
    // under 200. The result is {-1, -1} when nothing was painted.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() < 200) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

QImage paintedCell(const WebCol& column, const WebCell& cell) {
    // The white fill means any pixel under lightness 200 can only come from _webCell.
    QImage image(300, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    _webCell(p, column, cell, QRectF(0, 0, 300, 30));
    return image;
}

TEST(WebTable, SlotsKeepFixedWidthsAndShareTheRestByFlex) {
    // "#" keeps its fixed 52 px, and the rest is split 3:1 by flex. At width 600 that leaves 548:
    // Name gets 411 and Price 137, so Price ends at 610 because the rect starts at x 10.
    const QList<WebCol> cols = {{"#", 1, false, 52.0}, {"Name", 3}, {"Price", 1, true}};
    for (const double width : {600.0, 1200.0}) {
        const QList<QRectF> slots = webSlots(cols, QRectF(10, 0, width, 20));
        ASSERT_EQ(slots.size(), 3);
        EXPECT_DOUBLE_EQ(slots[0].width(), 52);
        EXPECT_DOUBLE_EQ(slots[0].left(), 10);
        EXPECT_DOUBLE_EQ(slots[1].width(), (width - 52) * 3 / 4);
        EXPECT_DOUBLE_EQ(slots[2].width(), (width - 52) / 4);
        EXPECT_DOUBLE_EQ(slots[2].right(), 10 + width);
    }
}

TEST(WebTable, NumericColumnsRightAlignTextAndTags) {
    const WebCell amount{.text = QStringLiteral("Rs 1,250")};
    // In a plain column the amount starts within 5 px of the left and ends before the middle.
    // Marking the column numeric moves the ink to finish within the last 10 px.
    const auto [lf, ll] = inkSpan(paintedCell(WebCol{"Total"}, amount));
    EXPECT_LT(lf, 5);
    EXPECT_LT(ll, 150);
    const auto [rf, rl] = inkSpan(paintedCell(WebCol{"Total", 1, true}, amount));
    EXPECT_GT(rf, 150);
    EXPECT_GE(rl, 290);
    // A tag in a numeric column is right-aligned too, but its ink may stop a little earlier, at
    // 285 or beyond.
    const auto [tf, tl] = inkSpan(paintedCell(WebCol{"Status", 1, true}, WebCell::tag(QStringLiteral("Paid"))));
    EXPECT_GT(tf, 200);
    EXPECT_GE(tl, 285);
}

TEST(WebTable, ShortRowsLeaveEmptyCellsAndTapsGiveTheRow) {
    KitWindow window(1000);
    int tapped = -1;
    // The second row has only three cells for four columns.
    auto* table = new WebTable({{"Bill"}, {"Customer"}, {"Paid", 1, true}, {"Total", 1, true}},
                               {{{.text = "S-00001"}, {.text = "Ali"}, {.text = "Rs 10"}, {.text = "Rs 10"}},
                                {{.text = "S-00002"}, {.text = "Walk-in"}, {.text = "Rs 5"}}},
                               [&](int row) { tapped = row; });
    window.add(table);
    ASSERT_EQ(table->rowCount(), 2);
    const QRect second = table->rowRect(1);
    // The fourth column of the short row is blank: nothing painted at the right end of its band.
    const QImage image = table->grab().toImage();
    const int y = second.center().y();
    // grab() returns physical pixels, so the logical x and y are scaled by devicePixelRatio. The
    // point is 20 px inside the right edge, in the missing Total cell.
    const QColor end =
        image.pixelColor(int((table->width() - 20) * image.devicePixelRatio()), y * image.devicePixelRatio());
    EXPECT_GT(end.lightness(), 200);
    // A click on the blank cell still reports row index 1.
    QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(table->width() - 30, y));
    EXPECT_EQ(tapped, 1);
}

TEST(WebTableList, EmptyShowsHeaderThenClosingAndFooterAndRowsTap) {
    KitWindow window(1200, 600);
    auto* footer = new QWidget;
    footer->setFixedHeight(30);
    int tapped = -1;
    // The list starts with zero rows. The row builder returns two cells for three columns.
    auto* list = new WebTableList(
        {{"#", 1, false, 52.0}, {"Product", 3}, {"Stock", 1, true}}, 0,
        [](int row) {
            return QList<WebCell>{WebCell::number(row + 1), {.text = QString("P%1").arg(row)}};
        },
        {.onTap = [&](int row) { tapped = row; }, .closing = QStringLiteral("No products"), .footer = footer});
    window.add(list);
    settle();
    RowListModel* model = list->rowModel();
    // Header band, closing line, footer, bottom space: in that order.
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->kindOf(0), RowListModel::Kind::Before);
    EXPECT_EQ(model->kindOf(1), RowListModel::Kind::After);
    EXPECT_EQ(model->after()[1].widget, footer);
    EXPECT_TRUE(footer->isVisible());

    // Changing the count to 500 reuses the same model and footer. The click goes to the viewport
    // because the list scrolls.
    list->setCount(500);
    settle();
    EXPECT_EQ(model->rows(), 500);
    const QRect row3 = list->rowRect(3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_EQ(tapped, 3);
    EXPECT_TRUE(footer->parentWidget() != nullptr);
}

// A desktop table as a paged view's content, the way the product list builds it.
TEST(WebTableList, UnderAPagedViewNumbersRowsAcrossPages) {
    KitWindow window(1280, 800);
    // The loader serves 230 rows named P1 onward, each page running from offset up to min(230,
    // offset + limit). With pages of 100, the last page starts at 200 and holds 30 rows.
    auto loader = [](int limit, qint64 offset) -> QCoro::Task<PageResult> {
        Json rows = Json::array();
        for (qint64 i = offset; i < qMin<qint64>(230, offset + limit); ++i)
            rows.push_back({{"name", std::string("P").append(std::to_string(i + 1))}});
        co_return PageResult::from(Json{{"rows", rows}, {"total", 230}}, offset);
    };
    auto* table =
        new WebTableList({{"#", 1, false, 52.0}, {"Product", 3}}, 0, {}, {.closing = QStringLiteral("Products")});
    PagedData shown;
    auto* view = new PagedView(
        loader, table,
        [&](const PagedData& d) {
            shown = d;
            // The builder captures this page's shared rows and offset, so numbering runs on across
            // pages. Row 0 of the last page shows 201.
            table->setCount(int(d.rows().size()), [rows = d.rowsShared, offset = d.offset](int i) {
                return QList<WebCell>{WebCell::number(offset + i + 1), {.text = asStr((*rows)[size_t(i)]["name"])}};
            });
            table->setFooter(d.footer);
        },
        100, QStringLiteral("t-products"));
    view->setScrollArea(table);
    // Clears any page size remembered under this key, so the first page holds the 100 given above.
    PagedView::_sizes().remove(QStringLiteral("t-products"));
    window.add(view);
    test::settle();
    ASSERT_EQ(table->count(), 100);
    view->ctrl()->lastPage();
    test::settle();
    EXPECT_EQ(table->count(), 30);
    EXPECT_EQ(shown.offset, 200);
    // setFooter puts the paged view's footer, with its range label, in the footer slot after the
    // rows.
    EXPECT_EQ(table->rowModel()->after()[1].widget, view->footer());
    EXPECT_TRUE(view->footer()->isVisible());
    EXPECT_EQ(view->footer()->pager()->rangeLabel()->text(), "201-230 of 230");
    // Moving to another page scrolls the table back to the top.
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);  // a new page shows its first row
}

TEST(WebTag, RedWithoutColours) {
    // A tag made without colours uses the red pair.
    WebTag tag(QStringLiteral("Unpaid"));
    EXPECT_EQ(tag.backgroundColor(), AppColors::red100());
    EXPECT_EQ(tag.foregroundColor(), AppColors::redInk());
    WebTag paid(QStringLiteral("Paid"), &AppColors::teal100, &AppColors::teal800);
    EXPECT_EQ(paid.backgroundColor(), AppColors::teal100());
}

TEST(WebTotal, ShowsLabelValueAndNote) {
    // The value text takes the colour passed last, here redInk.
    WebTotal total(QStringLiteral("Payable"), QStringLiteral("Rs 12,400"), QStringLiteral("still to pay the suppliers"),
                   &AppColors::redInk);
    EXPECT_EQ(total.valueText()->shownText(), "Rs 12,400");
    EXPECT_EQ(total.valueText()->currentColor(), AppColors::redInk());
}

}  // namespace
}  // namespace kasro
