/*
 * Tests the paged list pieces: how PageResult reads an answer, PageCtrl's page arithmetic,
 * serialWidth, and the PagedView, PagedList and LocalPager widgets. PageGate is the loader. Each
 * load call records its limit and offset, then suspends until the test answers or fails it, so a
 * test chooses the order in which answers arrive, including an older answer landing after a newer
 * one. The window width picks the footer mode: 1280 pages with a Pager, 600 grows with a load-more
 * button. DataBus bumps trigger reloads, and settle lets queued work and resumed coroutines run
 * before each check.
 */
#include "widgets/paged.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QScrollBar>
#include <QTest>

#include "core/records.h"
#include "data/data_bus.h"
#include "kit_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::settle;

// A list source whose answers the test releases one by one, in any order.
class PageGate : public QObject {
    Q_OBJECT
public:
    // One load request. answer or error is filled before released flips to true, and load reads
    // them only after that.
    struct Call {
        int limit = 0;
        qint64 offset = 0;
        std::optional<PageResult> answer;
        std::optional<ApiException> error;
        bool released = false;
    };
    PagedView::Loader loader() {
        return [this](int limit, qint64 offset) { return load(limit, offset); };
    }
    // The call keeps its index rather than a reference. A later load can push_back while this one
    // is suspended and reallocate the vector, so calls[mine] is looked up again after each wake.
    // Every released signal wakes all waiting loads, and each one checks only its own flag.
    QCoro::Task<PageResult> load(int limit, qint64 offset) {
        const int mine = static_cast<int>(calls.size());
        calls.push_back({limit, offset, {}, {}, false});
        while (!calls[size_t(mine)].released) co_await qCoro(this, &PageGate::released);
        if (calls[size_t(mine)].error) throw *calls[size_t(mine)].error;
        co_return *calls[size_t(mine)].answer;
    }
    // Answers call i from a list of `total` rows named "r<n>" (n from 1).
    void answer(int i, qint64 total, const QString& tag = QStringLiteral("r")) {
        // Rows run from offset up to min(total, offset + limit), named from n + 1. With offset
        // 1000, limit 100 and total 1100, that gives r1001 to r1100. Past the total, the list is
        // empty.
        Call& c = calls[size_t(i)];
        Json rows = Json::array();
        for (qint64 n = c.offset; n < qMin(total, c.offset + c.limit); ++n)
            rows.push_back({{"name", QString(tag + QString::number(n + 1)).toStdString()}});
        // Built through PageResult::from with the call's own offset, the same path a real answer
        // takes.
        c.answer = PageResult::from(Json{{"rows", rows}, {"total", total}}, c.offset);
        c.released = true;
        Q_EMIT released();
        // Settling here means the view has taken the answer, and may have started a follow-up
        // load, by the time answer returns.
        settle();
    }
    // Marks the call released with an error, so its suspended load throws the ApiException instead
    // of returning rows.
    void fail(int i, ApiException e) {
        calls[size_t(i)].error = std::move(e);
        calls[size_t(i)].released = true;
        Q_EMIT released();
        settle();
    }
    // Counts every load call made so far, answered or still waiting. Tests use it to check whether
    // an action started a new load.
    int started() const { return static_cast<int>(calls.size()); }
    const Call& last() const { return calls.back(); }

    std::vector<Call> calls;

Q_SIGNALS:
    void released();
};

// Every row is 20 high and paints its name field, which is enough for rowRect and rowAt checks.
RowPainter namePainter() {
    return RowPainter{.height = [](const Json&, int) { return 20; },
                      .paint = [](QPainter& p, const QRect& r, const Json& row,
                                  const RowPaintState&) { p.drawText(r, Qt::AlignVCenter, asStr(row["name"])); }};
}

// For LocalPager, which has no row data. Index i paints as "Item i+1".
IndexPainter indexPainter() {
    return IndexPainter{.height = [](int, int) { return 20; },
                        .paint =
                            [](QPainter& p, const QRect& r, int index, const RowPaintState&) {
                                p.drawText(r, Qt::AlignVCenter, QStringLiteral("Item %1").arg(index + 1));
                            }};
}

// Reads the name of row i from the view's current rows. The index is not range checked.
QString nameAt(const PagedView* view, int i) { return asStr(view->rows()[size_t(i)]["name"]); }

// The answer can use items/count or rows/total. A total that is present but not a number counts as
// 0 and still beats count. With neither, the total is offset plus rows, so 40 + 3 = 43. Null rows
// fall back to items, but present rows win even when empty. A bare list is the rows. A string
// gives no rows, with the total equal to the offset. Rows that are not a list give no rows.
TEST(PageResult, ReadsEveryShapeOfAnswer) {
    const Json three = Json::array({{{"a", 1}}, {{"a", 2}}, {{"a", 3}}});
    struct Case {
        const char* name;
        Json answer;
        qint64 offset;
        size_t rows;
        qint64 total;
    };
    const std::vector<Case> cases = {
        {"items and count", Json{{"items", three}, {"count", 9}}, 0, 3, 9},
        {"rows and total", Json{{"rows", three}, {"total", 40}}, 0, 3, 40},
        {"unreadable total counts 0", Json{{"total", "abc"}}, 0, 0, 0},
        {"present total wins over count", Json{{"rows", three}, {"total", "x"}, {"count", 7}}, 0, 3, 0},
        {"count alone", Json{{"rows", three}, {"count", 7}}, 0, 3, 7},
        {"neither: offset plus rows", Json{{"rows", three}}, 40, 3, 43},
        {"rows null falls back to items", Json{{"rows", nullptr}, {"items", three}}, 0, 3, 3},
        {"rows present wins over items", Json{{"rows", Json::array()}, {"items", three}, {"total", 0}}, 0, 0, 0},
        {"bare list at offset", Json::array({{{"a", 1}}, {{"a", 2}}, {{"a", 3}}, {{"a", 4}}}), 20, 4, 24},
        {"bare list at 0", three, 0, 3, 3},
        {"text answer", Json("oops"), 30, 0, 30},
        {"null answer", Json(nullptr), 0, 0, 0},
        {"rows not a list", Json{{"rows", "x"}, {"total", 5}}, 0, 0, 5},
    };
    for (const Case& c : cases) {
        const PageResult r = PageResult::from(c.answer, c.offset);
        EXPECT_EQ(r.rows.size(), c.rows) << c.name;
        EXPECT_EQ(r.total, c.total) << c.name;
    }
    // A bare list answer leaves raw empty.
    EXPECT_TRUE(PageResult::from(three, 0).raw.empty());
}

// A numeric sum field gives its value and a non-numeric one gives 0. A missing key, a missing sum,
// or a sum that is not an object gives nullopt.
TEST(PageResult, SumIsNoneWithoutTheKey) {
    const PageResult r = PageResult::from(Json{{"rows", Json::array()}, {"sum", {{"total", 120.5}, {"due", "x"}}}}, 0);
    EXPECT_EQ(r.sum(QStringLiteral("total")), 120.5);
    EXPECT_EQ(r.sum(QStringLiteral("due")), 0.0);
    EXPECT_FALSE(r.sum(QStringLiteral("paid")).has_value());
    EXPECT_FALSE(PageResult::from(Json{{"rows", Json::array()}}, 0).sum(QStringLiteral("paid")).has_value());
    EXPECT_FALSE(PageResult::from(Json{{"sum", 5}}, 0).sum(QStringLiteral("paid")).has_value());
}

// The caller's limit and paged keys are overridden: paged becomes "1", and limit and offset come
// from the arguments. Other keys such as q pass through.
TEST(PageResult, QueryKeysOverrideTheScreens) {
    const auto q = PageResult::pagedQuery({{"q", "tea"}, {"limit", "9"}, {"paged", "0"}}, 50, 100);
    EXPECT_EQ(q.value("q"), "tea");
    EXPECT_EQ(q.value("paged"), "1");
    EXPECT_EQ(q.value("limit"), "50");
    EXPECT_EQ(q.value("offset"), "100");
}

// Size 50 and total 0 give one page and "0-0 of 0". setTotal(120) keeps page 0, returns false, and
// makes ceil(120/50) = 3 pages.
TEST(PageCtrl, ArithmeticAndNotifications) {
    PageCtrl c(50);
    int notes = 0;
    QObject::connect(&c, &PageCtrl::changed, [&] { ++notes; });
    EXPECT_EQ(c.pages(), 1);
    EXPECT_EQ(c.first(), 0);
    EXPECT_EQ(c.rangeText(), "0-0 of 0");
    EXPECT_FALSE(c.setTotal(120));
    EXPECT_EQ(c.pages(), 3);
    // lastPage moves to page 2 and notifies once. That page shows rows 101 to 120.
    c.lastPage();
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(c.page(), 2);
    EXPECT_EQ(c.rangeText(), "101-120 of 120");
    EXPECT_FALSE(c.hasNext());
    // Already on the last page, next, lastPage and go(99) move nothing, so none of them notifies.
    c.next();
    c.lastPage();
    c.go(99);
    EXPECT_EQ(notes, 1);  // nothing moved, nobody told
    // With 90 rows there are 2 pages, so page 2 clamps to 1. setTotal returns true but sends no
    // signal.
    EXPECT_TRUE(c.setTotal(90));
    EXPECT_EQ(c.page(), 1);
    EXPECT_EQ(notes, 1);          // setTotal never notifies
    EXPECT_TRUE(c.setTotal(-5));  // back to the one page of an empty list
    EXPECT_EQ(c.total(), 0);
    c.setTotal(1234);
    // go(1) and an unchanged setSize(50) together raise the count by one. setSize(0) clamps the
    // size to 1, goes back to page 0 and notifies. reset at page 0 does not notify.
    c.go(1);
    c.setSize(50);
    EXPECT_EQ(notes, 2);
    c.setSize(0);
    EXPECT_EQ(c.size(), 1);
    EXPECT_EQ(c.page(), 0);
    EXPECT_EQ(notes, 3);
    c.reset();
    EXPECT_EQ(notes, 3);
    PageCtrl zero(0);
    EXPECT_EQ(zero.size(), 1);
}

// Each extra digit in the row count adds 7.5: one digit gives 15.5, two give 23, three give 30.5,
// four give 38. Zero counts as one digit.
TEST(PagedRows, SerialWidth) {
    const std::vector<std::pair<qint64, double>> cases = {{0, 15.5}, {1, 15.5},   {9, 15.5},   {10, 23},
                                                          {99, 23},  {100, 30.5}, {999, 30.5}, {1100, 38}};
    for (const auto& [n, w] : cases) EXPECT_DOUBLE_EQ(serialWidth(n), w) << n;
}

// The remembered page size for this id is removed first, so a size chosen in an earlier test
// cannot change the first limit. The gate is declared before the window, so it is destroyed after
// the window and the list it holds, whose loads point at the gate. The constructor settles so the
// first load has started.
struct ListFixture {
    explicit ListFixture(int width, int pageSize = 100, const QString& id = QStringLiteral("t-list"))
        : window(width, 800) {
        PagedView::_sizes().remove(id);
        list = new PagedList(gate.loader(), namePainter(),
                             {.pageSize = pageSize, .id = id, .emptyTitle = QStringLiteral("No sales yet")});
        window.add(list);
        settle();
    }
    PagedView* view() const { return list->view(); }
    Pager* pager() const { return view()->footer()->pager(); }
    PageGate gate;
    KitWindow window;
    PagedList* list;
};

// A wide list with 1100 rows: the first load asks for limit 100 at offset 0 and shows the loading
// view. Last asks for offset 1000, and next stays disabled while that load is busy.
TEST(PagedView, WidePagesToTheEndAndFollowsADeleteWithinTheLoad) {
    ListFixture f(1280);
    ASSERT_EQ(f.gate.started(), 1);
    EXPECT_EQ(f.view()->loadingView()->isVisible(), true);
    EXPECT_EQ(f.gate.last().limit, 100);
    EXPECT_EQ(f.gate.last().offset, 0);
    f.gate.answer(0, 1100);
    EXPECT_TRUE(f.list->list()->isVisible());
    EXPECT_EQ(f.pager()->rangeLabel()->text(), "1-100 of 1,100");

    QTest::mouseClick(f.pager()->lastButton(), Qt::LeftButton);
    ASSERT_EQ(f.gate.started(), 2);
    EXPECT_EQ(f.gate.last().offset, 1000);
    EXPECT_FALSE(f.pager()->nextButton()->isEnabled());  // busy
    f.gate.answer(1, 1100);
    EXPECT_EQ(f.pager()->rangeLabel()->text(), "1,001-1,100 of 1,100");
    EXPECT_EQ(f.pager()->pageLabel()->text(), "Page 11 / 11");
    EXPECT_FALSE(f.pager()->nextButton()->isEnabled());
    EXPECT_FALSE(f.pager()->lastButton()->isEnabled());
    EXPECT_TRUE(f.pager()->firstButton()->isEnabled());
    EXPECT_TRUE(f.pager()->prevButton()->isEnabled());
    EXPECT_EQ(f.list->data().offset, 1000);
    EXPECT_DOUBLE_EQ(f.list->data().serialW(), 38);
    EXPECT_EQ(nameAt(f.view(), 0), "r1001");

    // Rows deleted elsewhere: page 11 vanished; the same load asks for page 10.
    DataBus::instance().bump();
    ASSERT_EQ(f.gate.started(), 3);
    // 950 rows make ceil(950/100) = 10 pages, so offset 1000 is past the end. The same load asks
    // again at offset 900, and the labels keep page 11 until it finishes.
    f.gate.answer(2, 950);
    ASSERT_EQ(f.gate.started(), 4);
    EXPECT_EQ(f.gate.last().offset, 900);
    EXPECT_EQ(f.pager()->pageLabel()->text(), "Page 11 / 11");  // nothing shown until the load ends
    f.gate.answer(3, 950);
    EXPECT_EQ(f.pager()->rangeLabel()->text(), "901-950 of 950");
    EXPECT_EQ(f.view()->rows().size(), 50u);
    EXPECT_EQ(nameAt(f.view(), 0), "r901");
}

// Rows are painted through the row model rather than built as widgets. The model holds only the
// 100 shown rows, and the viewport keeps at most three direct child widgets.
TEST(PagedView, PaintsNumberedRowsThroughTheDelegate) {
    ListFixture f(1280);
    f.gate.answer(0, 1100);
    f.view()->ctrl()->lastPage();
    f.gate.answer(1, 1100);
    settle();
    RowList* list = f.list->list();
    const QRect first = list->rowRect(0);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(list->rowAt(first.center()), 0);
    EXPECT_EQ(list->rowModel()->rows(), 100);
    // Model rows: the 100 rows, then the footer; no widget per row.
    EXPECT_LE(list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 3);
}

// A step to the next page keeps the footer in the same parent and below row 99. rowAt of row 0's
// centre still maps back to 0.
TEST(PagedView, APageStepKeepsTheFooterInPlaceBelowTheNewRows) {
    ListFixture f(1280);
    f.gate.answer(0, 1100);
    settle();
    RowList* list = f.list->list();
    QWidget* footer = f.view()->footer();
    QWidget* holder = footer->parentWidget();
    QTest::mouseClick(f.pager()->nextButton(), Qt::LeftButton);
    f.gate.answer(1, 1100);
    settle();
    EXPECT_EQ(footer->parentWidget(), holder);  // the footer was not placed again
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(nameAt(f.view(), 0), "r101");
    EXPECT_EQ(f.pager()->rangeLabel()->text(), "101-200 of 1,100");
    EXPECT_EQ(list->rowAt(list->rowRect(0).center()), 0);
    EXPECT_GE(footer->mapTo(list->viewport(), QPoint(0, 0)).y(), list->rowRect(99).bottom());
    // A shorter last page: the rows between go, the footer stays in its place below them.
    f.view()->ctrl()->lastPage();
    f.gate.answer(2, 1050);
    settle();
    EXPECT_EQ(list->rowModel()->rows(), 50);
    EXPECT_EQ(footer->parentWidget(), holder);
    EXPECT_EQ(list->rowAt(list->rowRect(49).center()), 49);
    EXPECT_EQ(list->rowRect(50), QRect());
    EXPECT_EQ(nameAt(f.view(), 0), "r1001");
    EXPECT_TRUE(footer->isVisible());
    EXPECT_GE(footer->mapTo(list->viewport(), QPoint(0, 0)).y(), list->rowRect(49).bottom());
    // Back to a full page: the rows come back above the footer.
    f.view()->ctrl()->go(0);
    f.gate.answer(3, 1050);
    settle();
    EXPECT_EQ(list->rowModel()->rows(), 100);
    EXPECT_EQ(footer->parentWidget(), holder);
    EXPECT_EQ(nameAt(f.view(), 99), "r100");
    EXPECT_GE(footer->mapTo(list->viewport(), QPoint(0, 0)).y(), list->rowRect(99).bottom());
}

// onTap gets the row's data and its index in the page. Five rows keep the number column at
// serialWidth(5) = 15.5.
TEST(PagedList, TapsGiveTheRowAndItsIndex) {
    PageGate gate;
    KitWindow window(600, 800);
    QString tapped;
    int tappedIndex = -1;
    auto* list = new PagedList(gate.loader(), namePainter(),
                               {.pageSize = 20, .id = QStringLiteral("t-taps"), .onTap = [&](const Json& row, int i) {
                                    tapped = asStr(row["name"]);
                                    tappedIndex = i;
                                }});
    window.add(list);
    settle();
    gate.answer(0, 5);
    settle();
    const QRect third = list->list()->rowRect(2);
    ASSERT_TRUE(third.isValid());
    // The number column sits inside the row's card: 5 rows give a column of serialWidth(5).
    EXPECT_DOUBLE_EQ(list->data().serialW(), 15.5);
    // Clicking the centre of the third row reports r3 at index 2.
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(tapped, "r3");
    EXPECT_EQ(tappedIndex, 2);
    // The 8 of space under a card still belongs to its row.
    EXPECT_EQ(list->list()->rowAt(QPoint(third.center().x(), third.bottom())), 2);
}

// Three lists share one id. The first, wide with size 20, offers 20, 25, 50 and 100. Choosing 100
// on page 3 reloads from offset 0 with limit 100.
TEST(PagedView, SizeMenuOffersTheDefaultAndIsRememberedWideOnly) {
    {
        ListFixture f(1280, 20, QStringLiteral("moves-t"));
        f.gate.answer(0, 300);
        EXPECT_EQ(f.pager()->offeredSizes(), (QList<int>{20, 25, 50, 100}));
        QComboBox* menu = f.pager()->sizeMenu();
        ASSERT_EQ(menu->count(), 4);
        f.view()->ctrl()->go(2);
        f.gate.answer(1, 300);
        menu->setCurrentIndex(3);
        Q_EMIT menu->activated(3);
        ASSERT_EQ(f.gate.started(), 3);
        EXPECT_EQ(f.gate.last().limit, 100);
        EXPECT_EQ(f.gate.last().offset, 0);
        f.gate.answer(2, 300);
        EXPECT_EQ(f.pager()->rangeLabel()->text(), "1-100 of 300");
    }
    {
        // A new wide list with the same id starts with the remembered limit of 100.
        PageGate gate;
        KitWindow window(1280, 800);
        auto* list = new PagedList(gate.loader(), namePainter(), {.pageSize = 20, .id = QStringLiteral("moves-t")});
        window.add(list);
        settle();
        EXPECT_EQ(gate.last().limit, 100);     // remembered for this list
        gate.answer(gate.started() - 1, 300);  // no load left waiting when the list goes
    }
    {
        // A narrow list with the same id ignores the remembered size and loads 20.
        PageGate gate;
        KitWindow window(600, 800);
        auto* list = new PagedList(gate.loader(), namePainter(), {.pageSize = 20, .id = QStringLiteral("moves-t")});
        window.add(list);
        settle();
        EXPECT_EQ(gate.last().limit, 20);  // narrow always pages by the default
        gate.answer(gate.started() - 1, 300);
    }
}

// Narrow mode appends. Load more asks for the next 100 at offset 100, and three loads give 300
// rows.
TEST(PagedView, NarrowGrowsByLoadMoreAndDropsOlderAnswersWhole) {
    ListFixture f(600);
    f.gate.answer(0, 1000);
    LoadMoreButton* more = f.view()->footer()->loadMore();
    EXPECT_EQ(f.view()->footer()->mode(), PagedFooter::Mode::LoadMore);
    EXPECT_EQ(more->countLabel()->text(), "100 of 1,000 shown");
    QTest::mouseClick(more->button(), Qt::LeftButton);
    EXPECT_EQ(f.gate.last().limit, 100);
    EXPECT_EQ(f.gate.last().offset, 100);
    f.gate.answer(1, 1000);
    more->button()->click();
    f.gate.answer(2, 1000);
    EXPECT_EQ(f.view()->rows().size(), 300u);
    EXPECT_EQ(nameAt(f.view(), 299), "r300");
    EXPECT_EQ(more->countLabel()->text(), "300 of 1,000 shown");

    // A bump reloads everything shown in one call, limit 300 at offset 0. While that call is busy,
    // _more starts nothing and the old rows stay.
    DataBus::instance().bump();
    ASSERT_EQ(f.gate.started(), 4);
    EXPECT_EQ(f.gate.last().limit, 300);
    EXPECT_EQ(f.gate.last().offset, 0);
    EXPECT_TRUE(more->busy());
    f.view()->_more();  // pressed during the reload: nothing
    EXPECT_EQ(f.gate.started(), 4);
    EXPECT_EQ(f.view()->rows().size(), 300u);  // the rows stay while reloading

    // A newer load overtakes: the older answer is dropped whole.
    DataBus::instance().bump();
    ASSERT_EQ(f.gate.started(), 5);
    f.gate.answer(4, 500, QStringLiteral("new"));
    f.gate.answer(3, 1000, QStringLiteral("old"));
    EXPECT_EQ(nameAt(f.view(), 0), "new1");
    EXPECT_EQ(f.view()->ctrl()->total(), 500);
    EXPECT_FALSE(f.view()->loading());
}

// With no rows yet, a failure shows the error view, whose heading comes from the "network" kind.
// Retry goes back to the loading view.
TEST(PagedView, FailuresBeforeAndAfterTheFirstResult) {
    ListFixture f(600);
    f.gate.fail(0, ApiException(QStringLiteral("No internet connection."), QStringLiteral("network"), 0));
    ASSERT_TRUE(f.view()->errorView()->isVisible());
    EXPECT_EQ(f.view()->errorView()->headingLabel()->text(), "You are offline");
    QTest::mouseClick(f.view()->errorView()->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(f.view()->loadingView()->isVisible());
    f.gate.answer(1, 250);
    EXPECT_TRUE(f.list->list()->isVisible());

    // Once rows exist, a failed reload keeps them and records the error instead of replacing the
    // list.
    DataBus::instance().bump();
    f.gate.fail(2, ApiException(QStringLiteral("Server error"), QStringLiteral("error"), 500));
    EXPECT_TRUE(f.list->list()->isVisible());  // rows stay
    EXPECT_EQ(f.view()->rows().size(), 100u);
    ASSERT_TRUE(f.view()->error().has_value());

    // A failed load-more keeps the 100 rows, shows the message as an error toast, and offers the
    // button again.
    f.view()->footer()->loadMore()->button()->click();
    f.gate.fail(3, ApiException(QStringLiteral("Could not reach the shop"), QStringLiteral("error"), 500));
    EXPECT_EQ(f.view()->rows().size(), 100u);
    ASSERT_NE(f.window.frame->currentToast(), nullptr);
    EXPECT_TRUE(f.window.frame->currentToast()->isError());
    EXPECT_EQ(f.window.frame->currentToast()->message(), "Could not reach the shop");
    EXPECT_TRUE(f.view()->footer()->loadMore()->button()->isVisible());  // offered again
}

// A total of 0 at either width shows the empty state with the title from the options and no
// footer.
TEST(PagedView, EmptyListShowsItsEmptyStateWithoutFooter) {
    for (const int width : {1280, 600}) {
        ListFixture f(width);
        f.gate.answer(0, 0);
        EXPECT_EQ(f.view()->footer()->mode(), PagedFooter::Mode::None);
        EXPECT_TRUE(f.list->emptyState()->isVisible()) << width;
        EXPECT_EQ(f.list->emptyState()->titleLabel()->text(), "No sales yet");
    }
}

// Narrow with 150 rows appended, then resized wide: the list starts again at offset 0 with page
// size 50 and switches to the Pager.
TEST(PagedView, CrossingTheThresholdStartsAgainAtPageOne) {
    ListFixture f(600, 50);
    f.gate.answer(0, 400);
    f.view()->footer()->loadMore()->button()->click();
    f.gate.answer(1, 400);
    f.view()->footer()->loadMore()->button()->click();
    f.gate.answer(2, 400);
    EXPECT_EQ(f.view()->rows().size(), 150u);
    f.window.window->resize(1280, 800);
    settle();
    ASSERT_GE(f.gate.started(), 4);
    EXPECT_EQ(f.gate.last().limit, 50);
    EXPECT_EQ(f.gate.last().offset, 0);
    f.gate.answer(f.gate.started() - 1, 400);
    EXPECT_EQ(f.view()->footer()->mode(), PagedFooter::Mode::Pager);
    EXPECT_EQ(f.pager()->rangeLabel()->text(), "1-50 of 400");
}

// restart while page 4 is loading asks again from offset 0 and keeps the old 50 rows until an
// answer arrives. The new answer comes first, and the late answer to the old load is dropped.
TEST(PagedView, RestartDropsTheOldQuery) {
    ListFixture f(1280, 50);
    f.gate.answer(0, 400);
    f.view()->ctrl()->go(3);
    ASSERT_EQ(f.gate.started(), 2);
    f.list->restart(f.gate.loader());  // a search typed while page 4 loads
    ASSERT_EQ(f.gate.started(), 3);
    EXPECT_EQ(f.gate.last().offset, 0);
    EXPECT_EQ(f.list->data().rows().size(), 50u);  // the old rows stay until the answer, no empty flash
    EXPECT_FALSE(f.list->emptyState()->isVisible());
    f.gate.answer(2, 7, QStringLiteral("tea"));
    f.gate.answer(1, 400);
    EXPECT_EQ(f.view()->rows().size(), 7u);
    EXPECT_EQ(nameAt(f.view(), 0), "tea1");
}

// Pressing at y 10 and dragging down to y 90 at the top of a three-row list starts a second load.
// That load is then answered so none is left waiting.
TEST(PagedView, PullPastTheTopReloads) {
    ListFixture f(600);
    f.gate.answer(0, 3);
    QWidget* vp = f.list->list()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 90), vp->mapToGlobal(QPointF(100, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 90));
    EXPECT_EQ(f.gate.started(), 2);
    f.gate.answer(1, 3);
}

// Wide mode pages by 50, so 60 items end at 50. After the size choice at menu index 2, one page
// holds all 60 and the pager hides.
TEST(LocalPager, PagesByFiftyWideAndGrowsNarrow) {
    {
        KitWindow window(1280, 900);
        auto* pager = new LocalPager(60, indexPainter());
        window.add(pager);
        EXPECT_TRUE(pager->pager()->isVisible());
        EXPECT_EQ(pager->end(), 50);
        pager->pager()->sizeMenu()->setCurrentIndex(2);
        Q_EMIT pager->pager()->sizeMenu()->activated(2);
        EXPECT_EQ(pager->end(), 60);
        EXPECT_FALSE(pager->pager()->isVisible());
        // With size 25, the last page of 60 begins at 50. Shrinking to 40 clamps to the new last
        // page, which runs from 25 to 40.
        pager->ctrl()->setSize(25);
        pager->ctrl()->lastPage();
        EXPECT_EQ(pager->begin(), 50);
        pager->setCount(40);  // the list shrank: back to the new last page
        EXPECT_EQ(pager->begin(), 25);
        EXPECT_EQ(pager->end(), 40);
    }
    {
        // Narrow mode shows no pager. Each load-more click adds 50, capped at the count: 50, 100,
        // then 120. The button hides once all rows show.
        KitWindow window(600, 900);
        auto* pager = new LocalPager(120, indexPainter());
        window.add(pager);
        EXPECT_FALSE(pager->pager()->isVisible());
        EXPECT_EQ(pager->end(), 50);
        pager->loadMore()->button()->click();
        EXPECT_EQ(pager->end(), 100);
        pager->loadMore()->button()->click();
        EXPECT_EQ(pager->end(), 120);
        EXPECT_FALSE(pager->loadMore()->isVisible());
        EXPECT_EQ(pager->list()->rowModel()->rows(), 120);
    }
}

}  // namespace
}  // namespace kasro

#include "paged_test.moc"
