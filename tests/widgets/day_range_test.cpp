// Date ranges of both families on a fixed clock, and the chip row that chooses them.
#include "widgets/day_range.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/clock.h"
#include "support/coro.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_fixture.h"
#include "widgets/range_chips.h"

namespace kasro::test {
namespace {

class DayRangeTest : public KitTest {
protected:
    void at(int y, int m, int d) { Clock::setFixed(QDateTime(QDate(y, m, d), QTime(15, 30))); }
    void TearDown() override {
        Clock::reset();
        KitTest::TearDown();
    }
};

TEST_F(DayRangeTest, WeekAndMonthStartOnMondayAndTheFirst) {
    struct Case {
        QDate today;
        QDate week;
        QDate month;
    };
    const std::vector<Case> cases = {
        {QDate(2025, 3, 10), QDate(2025, 3, 10), QDate(2025, 3, 1)},  // a Monday: the week is today alone
        {QDate(2025, 3, 16), QDate(2025, 3, 10), QDate(2025, 3, 1)},  // a Sunday: six days back
        {QDate(2025, 6, 1), QDate(2025, 5, 26), QDate(2025, 6, 1)},   // the 1st: the month is today alone
        {QDate(2025, 1, 1), QDate(2024, 12, 30), QDate(2025, 1, 1)},  // a week across the year's turn
    };
    for (const Case& c : cases) {
        at(c.today.year(), c.today.month(), c.today.day());
        const std::string at = c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DateRangeChoice::_today(), c.today) << at;
        const DateRangeChoice week = DateRangeChoice::thisWeek();
        const DayRange dayWeek = DayRange::thisWeek();
        EXPECT_EQ(week.from, c.week) << at;
        EXPECT_EQ(week.to, c.today) << at;
        EXPECT_EQ(dayWeek.from, c.week) << at;
        EXPECT_EQ(dayWeek.to, c.today) << at;
        EXPECT_EQ(DateRangeChoice::thisMonth().from, c.month) << at;
        EXPECT_EQ(DayRange::thisMonth().from, c.month) << at;
        EXPECT_EQ(DayRange::today().fromYmd(), DayRange::today().toYmd()) << at;
    }
}

TEST_F(DayRangeTest, EachFamilyKeepsItsOwnAll) {
    at(2025, 3, 12);
    const DateRangeChoice all = DateRangeChoice::allTime();
    EXPECT_TRUE(all.isAllTime);
    EXPECT_EQ(all.label, "All");
    EXPECT_EQ(all.from, QDate(2000, 1, 1));
    EXPECT_EQ(all.to, QDate(2025, 3, 12));
    EXPECT_EQ(all.fromYmd(), "");
    EXPECT_EQ(all.toYmd(), "");
    const DayRange dayAll = DayRange::all();
    EXPECT_FALSE(dayAll.from.has_value());
    EXPECT_FALSE(dayAll.hasDates());
    EXPECT_EQ(dayAll.fromYmd(), "");
    EXPECT_EQ(dayAll.toYmd(), "");

    QStringList labels;
    for (const DateRangeChoice& c : DateRangeChoice::standard()) labels << c.label;
    EXPECT_EQ(labels, (QStringList{"Today", "This week", "This month", "All"}));
    labels.clear();
    for (const DayRange& r : DayRange::presets()) labels << r.label;
    EXPECT_EQ(labels, (QStringList{"Today", "This week", "This month", "All"}));
    EXPECT_EQ(DateRangeChoice::today().fromYmd(), "2025-03-12");

    // A preset keeps the dates of the moment it was made.
    const DateRangeChoice kept = DateRangeChoice::today();
    at(2025, 3, 13);
    EXPECT_EQ(kept.toYmd(), "2025-03-12");
    EXPECT_TRUE(kept == DateRangeChoice::today());  // the same choice: labels agree
}

TEST_F(DayRangeTest, CustomRangesAreLabelledByTheDayGridWithoutAYear) {
    const DateRangeChoice one = DateRangeChoice::custom("2025-03-05", "2025-03-05");
    EXPECT_EQ(one.label, "05 Mar");
    EXPECT_FALSE(one.isAllTime);
    const DayRange span = DayRange::custom("2024-03-01", "2024-03-05", QString("2024-03-01"), QString("2024-03"));
    EXPECT_EQ(span.label, "01 Mar to 05 Mar");
    EXPECT_EQ(span.fromYmd(), "2024-03-01");
    EXPECT_EQ(span.toYmd(), "2024-03-05");
    EXPECT_EQ(span.anchor.value_or(""), "2024-03-01");
    EXPECT_EQ(span.view.value_or(""), "2024-03");
    EXPECT_EQ(DateRangeChoice::custom("2025-03-01", "2025-03-05").label, span.label);  // no year: alike
    EXPECT_FALSE(DateRangeChoice::custom("2025-03-01", "2025-03-05") == DateRangeChoice::thisMonth());
}

// The chips of both families on the same row: presets by label, the Custom chip and the grid.
template <class Chips, class Range>
struct ChipsHarness {
    ChipsHarness(KitWindow& w, Range start, QList<Range> presets) {
        chips = new Chips(start, presets, [this](const Range& r) {
            ++changes;
            last = r;
            chips->setValue(r);
        });
        w.add(chips);
    }
    void tapCustom() {
        QTest::mouseClick(chips->customChip(), Qt::LeftButton);
        pump(5);
    }
    int checkedPreset() const {
        for (int i = 0; i < chips->presetChips().size(); ++i)
            if (chips->presetChips()[i]->isChecked()) return i;
        return -1;
    }
    Chips* chips;
    int changes = 0;
    std::optional<Range> last;
};

TEST_F(DayRangeTest, CustomFromAllOpensThisMonthAndFromTodayOneDay) {
    at(2025, 3, 12);
    KitWindow w(1280, 800);
    ChipsHarness<RangeChips, DateRangeChoice> h(w, DateRangeChoice::allTime(), DateRangeChoice::standard());
    EXPECT_EQ(h.checkedPreset(), 3);
    EXPECT_EQ(h.chips->customChip()->text(), "Custom");
    EXPECT_FALSE(h.chips->customChip()->isChecked());
    EXPECT_EQ(h.chips->grid(), nullptr);
    EXPECT_EQ(h.chips->presetChips()[0]->text(), "Today");
    h.tapCustom();
    ASSERT_TRUE(h.last);
    EXPECT_EQ(h.last->fromYmd(), "2025-03-01");
    EXPECT_EQ(h.last->toYmd(), "2025-03-12");
    EXPECT_EQ(h.last->label, "01 Mar to 12 Mar");
    EXPECT_FALSE(h.last->anchor.has_value());
    EXPECT_EQ(h.checkedPreset(), -1);
    EXPECT_TRUE(h.chips->customChip()->isChecked());
    EXPECT_EQ(h.chips->customChip()->text(), "01 Mar to 12 Mar");
    ASSERT_NE(h.chips->grid(), nullptr);
    EXPECT_EQ(h.chips->grid()->from(), "2025-03-01");
    EXPECT_EQ(h.chips->grid()->to(), "2025-03-12");

    // Custom again while custom: nothing.
    h.tapCustom();
    EXPECT_EQ(h.changes, 1);
    EXPECT_TRUE(h.chips->customChip()->isChecked());
    // A pick in the grid is a custom range of what it reports.
    h.chips->grid()->_pickDay(5);
    pump(5);
    EXPECT_EQ(h.changes, 2);
    EXPECT_EQ(h.last->label, "05 Mar");
    EXPECT_EQ(h.last->anchor.value_or(""), "2025-03-05");
    EXPECT_EQ(h.last->view.value_or(""), "2025-03");
    // A preset tapped, also the one already chosen, reports itself; the grid goes.
    QTest::mouseClick(h.chips->presetChips()[0], Qt::LeftButton);
    pump(5);
    EXPECT_EQ(h.last->label, "Today");
    EXPECT_EQ(h.chips->grid(), nullptr);
    QTest::mouseClick(h.chips->presetChips()[0], Qt::LeftButton);
    pump(5);
    EXPECT_EQ(h.changes, 4);
    EXPECT_EQ(h.checkedPreset(), 0);
    EXPECT_EQ(h.chips->customChip()->text(), "Custom");

    h.tapCustom();
    EXPECT_EQ(h.last->fromYmd(), "2025-03-12");
    EXPECT_EQ(h.last->toYmd(), "2025-03-12");
    EXPECT_EQ(h.chips->customChip()->text(), "12 Mar");
}

TEST_F(DayRangeTest, DayRangeChipsHaveTheSameRowAndTheirOwnAll) {
    at(2025, 3, 16);  // a Sunday
    KitWindow w(600, 900);
    ChipsHarness<DayRangeChips, DayRange> h(w, DayRange::thisWeek(), DayRange::presets());
    EXPECT_EQ(h.checkedPreset(), 1);
    h.tapCustom();
    ASSERT_TRUE(h.last);
    EXPECT_EQ(h.last->label, "10 Mar to 16 Mar");
    ASSERT_NE(h.chips->grid(), nullptr);
    // From All (no dates) the custom range is this month.
    h.chips->setValue(DayRange::all());
    pump(5);
    EXPECT_EQ(h.chips->grid(), nullptr);
    h.tapCustom();
    EXPECT_EQ(h.last->fromYmd(), "2025-03-01");
    EXPECT_EQ(h.last->toYmd(), "2025-03-16");
    // A custom range whose label equals a preset's counts as that preset.
    DayRange odd = DayRange::custom("2025-03-02", "2025-03-03");
    odd.label = "Today";
    h.chips->setValue(odd);
    pump(5);
    EXPECT_EQ(h.checkedPreset(), 0);
    EXPECT_FALSE(h.chips->customChip()->isChecked());
    EXPECT_EQ(h.chips->grid(), nullptr);
    // The chips translate their presets, never a custom label.
    setLang("ur");
    EXPECT_EQ(h.chips->presetChips()[0]->text(), "Aaj");
    EXPECT_EQ(h.chips->customChip()->text(), "Apni marzi");
}

TEST_F(DayRangeTest, BesideItsChipsTheChipRowShowsThePage) {
    // The row is wider than its chips; what lies beside them is the page, not a band of another colour.
    KitWindow w(1100, 200);
    ChipsHarness<RangeChips, DateRangeChoice> h(w, DateRangeChoice::thisWeek(), DateRangeChoice::standard());
    pump(5);
    ChoiceChip* custom = h.chips->customChip();
    ASSERT_GT(h.chips->width(), custom->mapTo(h.chips, QPoint(custom->width(), 0)).x() + 60);
    const QImage shot = w.window->grab().toImage();
    const QPoint beside = custom->mapTo(w.window, QPoint(custom->width() + 40, custom->height() / 2));
    const QPoint page(w.window->width() - 4, w.window->height() - 4);
    EXPECT_EQ(shot.pixelColor(beside).name(), shot.pixelColor(page).name());
}

}  // namespace
}  // namespace kasro::test
