// The kit's list page: one set of filters, search and list over both widths, the top rearranged
// instead of cut, and the row tap through the screen table.
#include "widgets/list_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/records.h"
#include "kit_fixture.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/screen_table.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::pump;

// Every answer the pages below were given, newest last: "chip|q|offset".
QStringList& asked() {
    // One list for the whole process; SetUp clears it before each test.
    static QStringList list;
    return list;
}

// 300 rows "Row 1".."Row 300"; the search keeps the names that contain it.
QCoro::Task<PageResult> rowsOf(QString chip, QString q, int limit, qint64 offset) {
    // Recorded before filtering, so even a call that returns no rows shows in the log.
    asked() << chip + QLatin1Char('|') + q + QLatin1Char('|') + QString::number(offset);
    Json all = Json::array();
    for (int i = 1; i <= 300; ++i) {
        const QString name = QStringLiteral("Row %1").arg(i);
        // A substring match: "1" keeps Row 1, Row 10..19, Row 21 and every row from 100 to 199,
        // 138 of the 300; each uid equals the row's number.
        if (q.isEmpty() || name.contains(q))
            all.push_back(Json{{"uid", toStd(QString::number(i))}, {"name", toStd(name)}});
    }
    Json page = Json::array();
    // Slices the matches from offset; an offset past the end gives an empty page while the total
    // still counts every match.
    for (qint64 i = offset; i < qint64(all.size()) && i < offset + limit; ++i) page.push_back(all[size_t(i)]);
    co_return PageResult::from(Json{{"rows", page}, {"total", all.size()}}, offset);
}

ListPageSetup rowsSetup() {
    return ListPageSetup{.title = QStringLiteral("Rows"),
                         .chips = {{.key = QStringLiteral("all"), .label = QStringLiteral("All")},
                                   {.key = QStringLiteral("due"), .label = QStringLiteral("Due")}},
                         .ranges = DateRangeChoice::standard(),
                         .searchHint = QStringLiteral("Search"),
                         .loader = [](const ListQuery& query) -> PagedView::Loader {
                             // Chip and search text are copied into the loader, so each query gets
                             // its own loader that keeps answering for that query.
                             const QString chip = query.chip;
                             const QString q = query.q;
                             return [chip, q](int limit, qint64 offset) { return rowsOf(chip, q, limit, offset); };
                         },
                         .id = QStringLiteral("rowsTest"),
                         .narrow = {.height = [](const Json&, int) { return 40; }},
                         .wide = {.height = 56},
                         .tapScreen = QStringLiteral("rows.row"),
                         .tapArgs = [](const Json& row) -> Json {
                             const QString uid = asStr(row.value("uid", Json()));
                             // Row 2 returns a null Json, which the tap test expects to open
                             // nothing; every other row passes its uid.
                             return uid == QStringLiteral("2") ? Json() : Json{{"uid", toStd(uid)}};
                         }};
}

class ListPageTest : public test::KitTest {
protected:
    void SetUp() override { asked().clear(); }
    // After the wait, settle runs what the load posted, such as bringing the remembered row back
    // to the top, and the state is checked again afterwards.
    static bool loaded(ListPage* page) {
        test::waitUntil([page] { return !page->view()->loading() && page->view()->result(); });
        // And what the last page posted (the row brought back to the top).
        test::settle();
        return !page->view()->loading() && page->view()->result();
    }
    static QString topName(ListPage* page) {
        // Asks which row sits one pixel below the viewport's top in the middle; a negative or
        // out-of-range answer gives an empty name.
        const int row = page->rows()->rowAt(QPoint(page->rows()->viewport()->width() / 2, 1));
        if (row < 0 || size_t(row) >= page->data().rows().size()) return {};
        return asStr(page->data().rows()[size_t(row)].value("name", Json()));
    }
};

TEST_F(ListPageTest, CrossingTheWideWidthKeepsTheChipTheRangeTheSearchAndTheTopRow) {
    KitWindow window(1280, 800);
    auto* page = new ListPage(rowsSetup());
    window.add(page);
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(page->wide());

    // Set every part of the query before the resize loop: the Due chip, this week, and the search
    // "1" sent at once with Return.
    QTest::mouseClick(page->chip(QStringLiteral("due")), Qt::LeftButton);
    page->setRange(DateRangeChoice::thisWeek());
    page->search()->lineEdit()->setFocus();
    QTest::keyClicks(page->search()->lineEdit(), QStringLiteral("1"));
    QTest::keyClick(page->search()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(loaded(page));
    // The last call is the first page (offset 0) of the new query.
    EXPECT_EQ(asked().last(), "due|1|0");
    // Scrolls list row 20, mapped to its model row, to the top, so the top name to keep is not the
    // first row.
    page->rows()->scrollTo(page->rows()->rowModel()->index(page->rows()->rowModel()->modelRowOfRow(20)),
                           QAbstractItemView::PositionAtTop);
    pump(10);
    const QString top = topName(page);
    ASSERT_FALSE(top.isEmpty());
    ASSERT_NE(top, "Row 1");

    SearchField* search = page->search();
    // Narrow, wide, then wide again at a smaller width, checking after each change that nothing of
    // the query or the scroll position was lost.
    for (const int width : {600, 1280, 1024}) {
        SCOPED_TRACE(width);
        window.window->resize(width, 800);
        pump(20);
        ASSERT_TRUE(loaded(page));
        EXPECT_EQ(page->wide(), width >= 900);
        EXPECT_EQ(page->search(), search);  // the same box, never a twin
        EXPECT_EQ(search->text(), "1");
        EXPECT_TRUE(search->isVisibleTo(page));
        EXPECT_TRUE(page->chip(QStringLiteral("due"))->isChecked());
        EXPECT_FALSE(page->chip(QStringLiteral("all"))->isChecked());
        EXPECT_EQ(page->rangeChips()->value().label, "This week");
        EXPECT_EQ(page->listQuery().q, "1");
        // Every answer since was for the same query, from its first page.
        EXPECT_TRUE(asked().last().startsWith(QStringLiteral("due|1|"))) << asked().last().toStdString();
        EXPECT_EQ(topName(page), top);
        // The narrow layout shows the bar and the wide one the head, never both.
        EXPECT_EQ(page->bar()->isVisible(), width < 900);
        EXPECT_EQ(page->head()->isVisible(), width >= 900);
    }
}

TEST_F(ListPageTest, ATopTooNarrowForOneLineGivesTheSearchItsOwnLine) {
    // Long chip texts at a width just over the wide layout: on one line the search would squeeze them.
    ListPageSetup setup = rowsSetup();
    setup.chips = {{.key = QStringLiteral("a"), .label = QStringLiteral("Everything in the shop")},
                   {.key = QStringLiteral("b"), .label = QStringLiteral("Only what is still owed")}};
    // 920 px is just over the 900 px wide threshold, with chip labels long enough to leave no room
    // for the search on their line.
    KitWindow window(920, 700);
    auto* page = new ListPage(setup);
    window.add(page);
    ASSERT_TRUE(loaded(page));
    QList<QWidget*> shown;
    for (ChoiceChip* chip : page->top()->findChildren<ChoiceChip*>())
        if (chip->isVisibleTo(page)) shown << chip;
    ASSERT_FALSE(shown.isEmpty());
    // Each visible chip gets at least its size hint, so none was squeezed.
    for (QWidget* w : shown)
        EXPECT_GE(w->width(), w->sizeHint().width()) << qobject_cast<ChoiceChip*>(w)->text().toStdString();
    // The search sits under the chips, as wide as the page allows.
    EXPECT_GT(page->search()->y(), page->chip(QStringLiteral("a"))->y());
    EXPECT_GE(page->search()->width(), 300);
}

TEST_F(ListPageTest, ATapOpensTheRowsScreenWithItsArguments) {
    QStringList opened;
    ScreenStarter saved = screenStarter();
    // Replaces the shared screen starter to record "id uid" per tap; the saved one is put back at
    // the end.
    screenStarter() = [&opened](QWidget*, const QString& id, const Json& args) {
        opened << id + QLatin1Char(' ') + asStr(args.value("uid", Json()));
    };
    KitWindow window(600, 800);
    auto* page = new ListPage(rowsSetup());
    window.add(page);
    ASSERT_TRUE(loaded(page));
    RowList* rows = page->rows();
    // In the 600 px narrow window, taps on rows 0, 1 and 2 carry uids 1, 2 and 3; uid 2 has null
    // args, so only two screens open.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
    // The second record has nothing its page could open with: the tap opens nothing.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(1).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(2).center());
    EXPECT_EQ(opened, (QStringList{"rows.row 1", "rows.row 3"}));
    screenStarter() = saved;
}

}  // namespace
}  // namespace kasro
