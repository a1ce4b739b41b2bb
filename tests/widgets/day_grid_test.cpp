/*
 * Tests DayGrid's static helpers for date keys, month lengths, year and month choices, labels,
 * taps and column sizing, and DayGridPanel on a clock fixed at 18 July 2025 at 10:00.
 * PanelFixture's callback counts picks and feeds each range back with setRange, as a parent that
 * accepts every pick would. The tests check that future days are inert, that two taps make an
 * ordered range, that month and year choices stay within the past, how a given view is read, and
 * how cells and taps map to the panel's width.
 */
#include "widgets/day_grid.h"

#include <QComboBox>
#include <QTest>

#include "core/clock.h"
#include "kit_fixture.h"
#include "widgets/kit_button.h"

namespace kasro {
namespace {

using test::KitWindow;

TEST(DayGrid, KeysMonthsAndLabels) {
    EXPECT_EQ(DayGrid::keyOf(2025, 3, 5), "2025-03-05");
    // keyOf only zero-pads and never validates, while dateOf lets an impossible day roll into the
    // next month: 30 February 2023 becomes 2 March.
    EXPECT_EQ(DayGrid::keyOf(25, 13, 40), "0025-13-40");  // written unchanged
    EXPECT_EQ(DayGrid::keyOfDate(QDate(2024, 12, 31)), "2024-12-31");
    EXPECT_EQ(DayGrid::dateOf("2024-02-29"), QDate(2024, 2, 29));
    EXPECT_EQ(DayGrid::dateOf("2023-02-30"), QDate(2023, 3, 2));  // rolls over
    const std::vector<std::tuple<int, int, int>> days = {{2023, 2, 28}, {2024, 2, 29}, {2100, 2, 28},
                                                         {2000, 2, 29}, {2025, 4, 30}, {2025, 12, 31}};
    // These cover both century rules: 2100 is not a leap year, and 2000 is.
    for (const auto& [y, m, n] : days) EXPECT_EQ(DayGrid::daysIn(y, m), n) << y << "-" << m;
    EXPECT_EQ(DayGrid::weekdayOf(2025, 3, 5), "Wed");
    // The year list is the six years ending at the given year. For the current year the month list
    // stops at the month of the given date, here March.
    EXPECT_EQ(DayGrid::years(2025), (QList<int>{2020, 2021, 2022, 2023, 2024, 2025}));
    EXPECT_EQ(DayGrid::monthsOf(2024, QDate(2025, 3, 9)).size(), 12);
    EXPECT_EQ(DayGrid::monthsOf(2025, QDate(2025, 3, 9)), (QList<int>{1, 2, 3}));
    EXPECT_EQ(DayGrid::label("2025-03-05", "2025-03-05"), "05 Mar");
    EXPECT_EQ(DayGrid::label("2025-03-05", "2025-03-12"), "05 Mar to 12 Mar");
    // For the current month the range ends at the given day, 9 March; other months run to their
    // last day, 28 or 29 February.
    EXPECT_EQ(DayGrid::wholeMonth(2025, 3, "2025-03-09"), std::make_pair(QString("2025-03-01"), QString("2025-03-09")));
    EXPECT_EQ(DayGrid::wholeMonth(2025, 2, "2025-03-09"), std::make_pair(QString("2025-02-01"), QString("2025-02-28")));
    EXPECT_EQ(DayGrid::wholeMonth(2024, 2, "2025-03-09"), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
}

TEST(DayGrid, Taps) {
    // The first tap sets the anchor and a one-day range. The next tap clears the anchor and orders
    // the two ends, whichever came first. Tapping the anchor's own day keeps it anchored.
    const DayTap first = DayGrid::tap(std::nullopt, "2025-03-05");
    EXPECT_EQ(first.anchor, "2025-03-05");
    EXPECT_EQ(first.from, "2025-03-05");
    EXPECT_EQ(first.to, "2025-03-05");
    const DayTap second = DayGrid::tap(first.anchor, "2025-03-12");
    EXPECT_FALSE(second.anchor.has_value());
    EXPECT_EQ(second.from, "2025-03-05");
    EXPECT_EQ(second.to, "2025-03-12");
    const DayTap back = DayGrid::tap(QString("2025-03-12"), "2025-03-05");
    EXPECT_EQ(back.from, "2025-03-05");
    EXPECT_EQ(back.to, "2025-03-12");
    const DayTap again = DayGrid::tap(QString("2025-03-05"), "2025-03-05");
    EXPECT_EQ(again.anchor, "2025-03-05");
}

TEST(DayGrid, Columns) {
    const std::vector<std::tuple<double, int, int>> cases = {{300, 7, 39}, {500, 11, 41}, {800, 16, 46},
                                                             {360, 7, 48}, {440, 11, 36}, {760, 16, 43}};
    // Column counts step from 7 to 11 to 16 as the width grows; the cell width is checked as fixed
    // values per width.
    for (const auto& [w, c, cell] : cases) {
        EXPECT_EQ(DayGrid::columnsFor(w), c) << w;
        EXPECT_EQ(DayGrid::cellWidthFor(w), cell) << w;
    }
}

struct PanelFixture {
    PanelFixture(QString from = {}, QString to = {}, std::optional<QString> view = std::nullopt) : window(900, 600) {
        // The clock is fixed before the panel is built, so the panel's today is 18 July; the
        // destructor resets it for other tests.
        Clock::setFixed(QDateTime(QDate(2025, 7, 18), QTime(10, 0)));
        panel = new DayGridPanel(
            from, to, std::nullopt, view,
            [this](const QString& f, const QString& t, const std::optional<QString>& a, const QString& v) {
                picks++;
                lastView = v;
                panel->setRange(f, t, a);
            });
        window.add(panel);
    }
    ~PanelFixture() { Clock::reset(); }
    void tapDay(int day) {
        // This clicks the centre of the day's cell in the panel's cells widget.
        QTest::mouseClick(panel->cells(), Qt::LeftButton, {}, panel->cells()->cellRect(day).center());
    }
    KitWindow window;
    DayGridPanel* panel;
    int picks = 0;
    QString lastView;
};

TEST(DayGridPanel, TappingMakesARangeAndTomorrowIsInert) {
    PanelFixture f;
    EXPECT_EQ(f.panel->_viewKey(), "2025-07");
    // The 20th comes after 18 July, so the tap reports no pick; in June, after chooseMonth(6), the
    // 20th is past and counts.
    f.tapDay(20);  // the future
    EXPECT_EQ(f.picks, 0);
    f.tapDay(17);
    f.tapDay(3);
    EXPECT_EQ(f.panel->from(), "2025-07-03");
    EXPECT_EQ(f.panel->to(), "2025-07-17");
    EXPECT_FALSE(f.panel->anchor().has_value());
    EXPECT_EQ(f.lastView, "2025-07");
    f.panel->chooseMonth(6);
    f.tapDay(20);
    f.tapDay(3);
    EXPECT_EQ(f.panel->from(), "2025-06-03");
    EXPECT_EQ(f.panel->to(), "2025-06-20");
    EXPECT_FALSE(f.panel->anchor().has_value());
    // June is not the current month, so the whole-month button picks all 30 days.
    QTest::mouseClick(f.panel->wholeMonthButton(), Qt::LeftButton);
    EXPECT_EQ(f.panel->from(), "2025-06-01");
    EXPECT_EQ(f.panel->to(), "2025-06-30");
}

TEST(DayGridPanel, ViewAndMonthChoices) {
    {
        PanelFixture f("2024-03-02", "2024-03-09", QString("2025/07"));
        // "2025/07" is not of the form year-month, so the panel shows the month of `to`.
        EXPECT_EQ(f.panel->_viewKey(), "2024-03");  // a malformed view is ignored; the month of `to`
        EXPECT_EQ(f.panel->monthBox()->count(), 12);
        EXPECT_EQ(f.panel->monthBox()->objectName(), "Month");
        EXPECT_EQ(f.panel->yearBox()->objectName(), "Year");
        EXPECT_EQ(f.panel->yearBox()->count(), 6);
        f.panel->chooseMonth(11);
        // Moving to 2025 with November chosen falls back to July, the current month, and the month
        // list shrinks to seven entries.
        f.panel->chooseYear(2025);  // November is still to come this year
        EXPECT_EQ(f.panel->month(), 7);
        EXPECT_EQ(f.panel->monthBox()->count(), 7);
    }
    {
        PanelFixture f({}, {}, QString("2024-3"));
        // "2024-3" is also rejected, and with no `to` the panel shows today's month.
        EXPECT_EQ(f.panel->_viewKey(), "2025-07");
    }
    {
        PanelFixture f({}, {}, QString("2023-11"));
        EXPECT_EQ(f.panel->_viewKey(), "2023-11");
    }
}

TEST(DayGridPanel, CellsFollowTheWidth) {
    PanelFixture f;
    f.panel->cells()->setFixedWidth(500);
    QApplication::processEvents();
    EXPECT_EQ(f.panel->cells()->columns(), 11);
    EXPECT_EQ(f.panel->cells()->cellWidth(), 41);
    // With 11 columns day 12 starts the second row, so days count from 1 and rows are 44 pixels
    // apart. The second cell starts at x = 45, so x = 43 lies in the gap and dayAt gives 0.
    EXPECT_EQ(f.panel->cells()->cellRect(12).topLeft(), QPoint(0, 44));
    EXPECT_EQ(f.panel->cells()->dayAt(QPoint(45 + 5, 5)), 2);
    EXPECT_EQ(f.panel->cells()->dayAt(QPoint(43, 5)), 0);  // the gap between cells
}

}  // namespace
}  // namespace kasro
