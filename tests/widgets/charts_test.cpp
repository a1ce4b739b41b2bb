/*
 * Tests SalesChart's static helpers for axis tops, axis texts, label spacing and bar rectangles,
 * its picking of a bar by click, drag and _pick, and BarList's fractions and amounts. The chart
 * test fixes the width at 436 so that, after the 36-pixel axis offset, ten bars get slots of 40
 * pixels, and the clicks are placed by that arithmetic.
 */
#include "widgets/charts.h"

#include <QTest>

#include "kit_fixture.h"

namespace kasro {
namespace {

using test::KitWindow;

TEST(SalesChart, NiceTops) {
    const std::vector<std::pair<double, double>> cases = {{1, 1},       {7, 10},    {12, 20}, {23, 25},     {260, 500},
                                                          {1234, 2000}, {0.5, 0.5}, {48, 50}, {2600, 5000}, {100, 100}};
    // Values already on a top stay (1, 0.5, 100); others rise to the next one, for example 23 to
    // 25, 260 to 500 and 1234 to 2000.
    for (const auto& [x, top] : cases) EXPECT_DOUBLE_EQ(SalesChart::_nice(x), top) << x;
}

TEST(SalesChart, AxisAndLabels) {
    // Each axis has four texts: 0, a third, two thirds and the top. For example 25/3 is 8.33,
    // written "8.3", and 5000/3 is about 1667, written "1.7k".
    EXPECT_EQ(SalesChart::axisTexts(50), (QStringList{"0", "17", "33", "50"}));
    EXPECT_EQ(SalesChart::axisTexts(25), (QStringList{"0", "8.3", "17", "25"}));
    EXPECT_EQ(SalesChart::axisTexts(1), (QStringList{"0", "0.3", "0.7", "1"}));
    EXPECT_EQ(SalesChart::axisTexts(5000), (QStringList{"0", "1.7k", "3.3k", "5k"}));
    // 20 and 30 step by 4 and 5, 6 keeps every index and 7 steps by 2; in each case every index is
    // below the second argument, as (7, 3) gives only 0 and 2.
    EXPECT_EQ(SalesChart::labelIndexes(20, 20), (QList<int>{0, 4, 8, 12, 16}));
    EXPECT_EQ(SalesChart::labelIndexes(30, 30), (QList<int>{0, 5, 10, 15, 20, 25}));
    EXPECT_EQ(SalesChart::labelIndexes(6, 6), (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(SalesChart::labelIndexes(7, 7), (QList<int>{0, 2, 4, 6}));
    EXPECT_EQ(SalesChart::labelIndexes(7, 3), (QList<int>{0, 2}));
    // The bar width is bounded: 60 pixels over 30 bars gives 2, and 1000 pixels over 3 bars still
    // gives only 26.
    EXPECT_DOUBLE_EQ(SalesChart::barRect(0, 30, 60, 100, 1, 1).width(), 2);    // very narrow
    EXPECT_DOUBLE_EQ(SalesChart::barRect(0, 3, 1000, 100, 1, 1).width(), 26);  // very wide
    const QRectF r = SalesChart::barRect(1, 4, 436, 100, 25, 50);
    EXPECT_DOUBLE_EQ(r.height(), 50);
    EXPECT_DOUBLE_EQ(r.bottom(), 100);
    // In a 436-wide chart (400 after the 36 axis), four slots are 100 each, so the second bar is
    // centred at 36 + 100 + 50. Its height is 100 × 25 / 50 = 50, standing on the bottom at 100.
    EXPECT_DOUBLE_EQ(r.center().x(), 36 + 100 + 50);
    EXPECT_DOUBLE_EQ(SalesChart::barRect(0, 4, 436, 100, 0, 1).height(), 0);
}

TEST(SalesChart, PickingByTapAndSidewaysDrag) {
    KitWindow window(800, 400);
    QStringList labels;
    QList<double> values;
    for (int i = 1; i <= 10; ++i) {
        labels << QStringLiteral("%1 Mar").arg(i);
        values << i * 100;
    }
    auto* chart = new SalesChart(labels, values, 190, QStringLiteral("Rs"));
    window.add(chart);
    chart->setFixedWidth(436);  // slots of 40
    QApplication::processEvents();
    EXPECT_EQ(chart->headline(), "Click a bar to see the day");
    const int y = 22 + 100;
    // x = 36 + 85 lies 85 into the plot, and 85 / 40 gives slot 2: the third day, 3 Mar at 300.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(36 + 85, y));
    EXPECT_EQ(chart->picked(), 2);
    EXPECT_EQ(chart->headline(), "3 Mar:  Rs 300");
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(10, y));
    EXPECT_EQ(chart->picked(), 0);  // left of the axis: the first bar
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(435, y));
    EXPECT_EQ(chart->picked(), 9);  // past the last slot: the last bar
    // An x far past the end is clamped to the last bar rather than ignored.
    chart->_pick(5000, 436);
    EXPECT_EQ(chart->picked(), 9);

    // A sideways drag follows the pointer; an up-and-down one does not.
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(40, y));
    // 170 − 36 = 134, and 134 / 40 gives slot 3.
    QTest::mouseMove(chart, QPoint(40 + 130, y + 2));
    EXPECT_EQ(chart->picked(), 3);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(40 + 130, y + 2));
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(40, y));
    // The first move is 2 across and 60 up, so the drag counts as vertical and the later sideways
    // move does not change the pick.
    QTest::mouseMove(chart, QPoint(42, y - 60));
    QTest::mouseMove(chart, QPoint(200, y - 60));
    EXPECT_EQ(chart->picked(), 0);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(200, y - 60));

    // Fewer days: the picked index beyond them shows the hint again.
    chart->_pick(5000, 436);
    // The picked index 9 is beyond the single day, so the headline falls back to the hint; with no
    // values at all, taps leave the index at 9.
    chart->setData({"1 Mar"}, {5});
    EXPECT_EQ(chart->headline(), "Click a bar to see the day");
    chart->setData({}, {});
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(200, y));
    EXPECT_EQ(chart->picked(), 9);  // no values: taps do nothing
    EXPECT_EQ(chart->headline(), "Click a bar to see the day");
}

TEST(BarList, FractionsAndAmounts) {
    // The fraction is value over the largest value, so Tea is 50 / 100 = 0.5. A negative value
    // gives 0, and a list with no positive value gives 0 throughout.
    BarList list({{"Tea", 50, "12 sold"}, {"Sugar", 100, "30 sold"}, {"Salt", -5, ""}}, QStringLiteral("Rs"));
    EXPECT_DOUBLE_EQ(list.fraction(0), 0.5);
    EXPECT_DOUBLE_EQ(list.fraction(1), 1);
    EXPECT_DOUBLE_EQ(list.fraction(2), 0);
    EXPECT_EQ(list.amountText(1), "Rs 100");
    EXPECT_EQ(list.sizeHint().height(), list.itemHeight() * 3);
    BarList zeros({{"A", 0, ""}, {"B", -1, ""}}, QStringLiteral("Rs"));
    EXPECT_DOUBLE_EQ(zeros.fraction(0), 0);
    EXPECT_DOUBLE_EQ(zeros.fraction(1), 0);
}

}  // namespace
}  // namespace kasro
