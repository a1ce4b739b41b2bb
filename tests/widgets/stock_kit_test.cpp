// The stock screen kit offscreen: the request wrapper, the rows and bars, the chips, the live list,
// the date field and the expiry picker; pictures in build/gallery/stock-kit-*.png.
#include "widgets/stock_kit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCoroSignal>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QValidator>

#include "app_state/session.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "data/data_bus.h"
#include "kit_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/choice_chip.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_views.h"
#include "widgets/range_chips.h"

namespace kasro::test {
namespace {

// Holds a request until the test triggers the gate (a public signal: QCoro 0.8 binds a null
// reference for the private-signal tag of a queued signal), then fails or answers.
QCoro::Task<Json> heldFailure(QPointer<QAction> gate, ApiException error) {
    // With a null gate there is no wait, and the error is thrown as soon as the task runs.
    if (gate) co_await qCoro(gate.data(), &QAction::triggered);
    throw error;
}
// Works like heldFailure but hands back the answer. The list tests pass nullptr so their loaders
// answer without waiting.
QCoro::Task<Json> heldAnswer(QPointer<QAction> gate, Json answer) {
    if (gate) co_await qCoro(gate.data(), &QAction::triggered);
    co_return answer;
}
// Awaits the task and stores its result, so a filled optional means the task has finished. out
// must live until then.
template <class T>
QCoro::Task<> into(std::optional<T>* out, QCoro::Task<T> task) {
    out->emplace(co_await std::move(task));
}
// Starts the task without awaiting it, so the test keeps control and can wait on out with
// waitUntil.
template <class T>
void startDetachedTo(std::optional<T>& out, QCoro::Task<T> task) {
    startDetached(into(&out, std::move(task)));
}
// The co_return can never run, but it makes this a coroutine. The throw is therefore stored in the
// task and surfaces when the task is awaited, not at the call.
QCoro::Task<Json> oddFailure() {
    throw std::runtime_error("disk on fire");
    co_return Json();
}

class StockKitTest : public KitTest {
protected:
    // Resets the clock fixed by some tests before the base teardown, so later tests are not held
    // at that time.
    void TearDown() override {
        Clock::reset();
        KitTest::TearDown();
    }
    // Gives an empty string when no toast is showing, so "no toast" can be checked as "".
    QString toast(KitWindow& w) const {
        return w.frame->currentToast() ? w.frame->currentToast()->message() : QString();
    }
};

TEST_F(StockKitTest, ApiCallAnswersNoneForFailuresAndNoneAnswersAndToastsOnlyWhileTheScreenIsThere) {
    KitWindow w(1000);
    auto* screen = new QWidget;
    w.add(screen);
    QAction gate;

    // A refusal: its own sentence as an error toast, none for the caller.
    std::optional<std::optional<Json>> got;
    auto refused = [&gate] { return heldFailure(&gate, ApiException("Batch not found", "not_found", 404)); };
    startDetachedTo(got, apiCall<Json>(screen, refused));
    // The gate has not fired yet, so after settling the call must still be waiting.
    settle();
    EXPECT_FALSE(got.has_value());
    gate.trigger();
    waitUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(toast(w), "Batch not found");
    ASSERT_TRUE(w.frame->currentToast());
    EXPECT_TRUE(w.frame->currentToast()->isError());

    // Any other failure: the general sentence.
    w.frame->hideToast();
    // A failure that is not an ApiException gets the general sentence instead of its own message.
    EXPECT_FALSE(runTask(apiCall<Json>(screen, [] { return oddFailure(); })).has_value());
    EXPECT_EQ(toast(w), "Something went wrong. Please try again.");

    // An answer of none is none, without a toast; an answer is passed on unchanged.
    w.frame->hideToast();
    // A null Json counts as no answer and shows no toast.
    EXPECT_FALSE(runTask(apiCall<Json>(screen, [] { return heldAnswer(nullptr, Json()); })).has_value());
    EXPECT_EQ(toast(w), "");
    const std::optional<Json> ok = runTask(apiCall<Json>(screen, [] {
        return heldAnswer(nullptr, Json{{"ok", true}});
    }));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ((*ok)["ok"], true);

    // The screen closes while the request travels: no toast, none.
    got.reset();
    startDetachedTo(got, apiCall<Json>(screen, [&gate] { return heldFailure(&gate, ApiException("Nope", "x", 400)); }));
    settle();
    // Deleting the screen while the request is held means the later failure finds no screen. The
    // caller should still get none, and no toast should appear.
    delete screen;
    gate.trigger();
    waitUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(toast(w), "");
}

TEST_F(StockKitTest, MoveTilesLabelTheirReasonAndSignTheirChange) {
    KitWindow w(1000);
    const Json used{{"qty_delta", -3}, {"reason", "used"}, {"ref", ""}, {"date", "2025-03-05 10:00:00"},
                    {"batch_no", ""},  {"name", "Panadol"}};
    // With the second argument false the title is the reason; with true it is the product name.
    EXPECT_EQ(MoveTile::title(used, false), "used");
    EXPECT_EQ(MoveTile::title(used, true), "Panadol");
    EXPECT_EQ(MoveTile::subtitle(used, true), "used · 05 Mar 2025");
    // change puts a sign in front of a positive delta, leaves a negative one as it is, and shows
    // zero as "0". Only a negative delta is red ink.
    EXPECT_EQ(MoveTile::change(used), "-3");
    EXPECT_EQ(MoveTile::changeColor(used), AppColors::redInk());

    const Json counted{{"qty_delta", 5},       {"reason", "adjust"},
                       {"ref", "Stock count"}, {"date", "2025-03-06 09:00:00"},
                       {"batch_no", "B-7"},    {"name", "Panadol"}};
    EXPECT_EQ(MoveTile::title(counted, false), "Stock count");
    // Only a ref equal to the stored reason is left out.
    EXPECT_EQ(MoveTile::subtitle(counted, false), "06 Mar 2025 · Batch B-7 · Stock count");
    EXPECT_EQ(MoveTile::change(counted), "+5");
    EXPECT_EQ(MoveTile::changeColor(counted), AppColors::teal800());
    // The ref equals the reason, so it is left out. With no date and no batch nothing remains, and
    // the subtitle becomes "-".
    const Json expired{{"qty_delta", 0}, {"reason", "expired"}, {"ref", "expired"}, {"date", nullptr}};
    EXPECT_EQ(MoveTile::subtitle(expired, false), "-");
    EXPECT_EQ(MoveTile::change(expired), "0");
    EXPECT_EQ(MoveTile::changeColor(expired), AppColors::teal800());

    auto* tile = new MoveTile(counted, true);
    w.add(tile);
    EXPECT_EQ(tile->line()->titleText()->shownText(), "Panadol");
    EXPECT_EQ(tile->changeText()->shownText(), "+5");
    // In Urdu the reason label at the front is translated, while the date, the batch and the
    // stored ref keep their text.
    setLang("ur");
    EXPECT_EQ(tile->line()->subtitleText()->shownText(), "Stock ginti · 06 Mar 2025 · Batch B-7 · Stock count");
}

TEST_F(StockKitTest, LiveListShowsItsHeaderOverTheEmptyStateAndNumbersItsRows) {
    KitWindow w(1000);
    Json rows = Json::array();
    int loads = 0;
    auto* header = new KitText("Stock history");
    auto* list = new LiveList(
        [&rows, &loads] {
            ++loads;
            return heldAnswer(nullptr, rows);
        },
        MoveTile::painter(true), header, {.emptyIcon = "history", .emptyTitle = "No stock moves yet"});
    w.add(list);
    waitUntil([&] { return !list->view()->loading(); });
    RowListModel* model = list->list()->rowModel();
    EXPECT_EQ(model->rows(), 0);
    // before() holds the rows drawn above the records: a top inset, then the header last.
    ASSERT_GE(model->before().size(), 2u);  // the top inset, then the header
    EXPECT_EQ(model->before().back().widget, header);
    ASSERT_GE(model->after().size(), 1u);
    // With no records, the first item after them holds the empty state.
    EXPECT_TRUE(model->after().front().widget->isAncestorOf(list->emptyState()));
    EXPECT_EQ(list->emptyState()->titleLabel()->text(), "No stock moves yet");
    EXPECT_EQ(list->list()->insets(), QMargins(12, 12, 12, 96));

    // Twelve moves, and a data change reloads quietly: the serial column is two digits wide.
    for (int i = 0; i < 12; ++i)
        rows.push_back(Json{{"qty_delta", i}, {"reason", "sale"}, {"name", "Item " + std::to_string(i)}});
    int spinners = 0;
    // Counts every state change into Loading. A quiet reload should leave the count at 0.
    QObject::connect(list->view(), &AsyncViewBase::stateChanged, list,
                     [&] { spinners += list->view()->showing() == AsyncViewBase::Showing::Loading; });
    // The bump makes the list load again, this time with twelve rows.
    DataBus::instance().bump();
    waitUntil([&] { return list->rows().size() >= 12; });
    EXPECT_EQ(spinners, 0);
    EXPECT_EQ(model->rows(), 12);
    // Twelve rows need numbers up to two digits, so the column is as wide as for 99: two digits of
    // 7.5 plus 8 gives 23.
    EXPECT_DOUBLE_EQ(list->serialW(), serialWidth(99));
    EXPECT_DOUBLE_EQ(list->serialW(), 2 * 7.5 + 8);
    EXPECT_EQ(model->before().back().widget, header);
    // Once there are rows, no item after them may still hold the empty state.
    for (const RowListItem& item : model->after())
        EXPECT_FALSE(item.widget && item.widget->isAncestorOf(list->emptyState()));
}

// Rows are sized without shaping every subtitle; at the edge of its width a subtitle must still get
// the one or two lines it is painted on, also with kerning, ligatures, another script or a soft hyphen.
TEST_F(StockKitTest, PaintedRowsGetTheLinesTheirSubtitleTakesAtTheEdgeOfItsWidth) {
    KitWindow w(600);
    // The subtitle "a" fits one line at width 400; the long subtitle needs two lines at width 60;
    // with no subtitle the row is shorter than either.
    const int oneLine = TwoLine::paintedHeight({.subtitle = "a"}, 400);
    const int twoLines = TwoLine::paintedHeight({.subtitle = "Stock count · 06 Mar 2025 · Batch B-7"}, 60);
    ASSERT_GT(twoLines, oneLine);
    ASSERT_GT(oneLine, TwoLine::paintedHeight({}, 400));
    // Measures with the font the test expects subtitles to be painted in, so natural is the width
    // at which the text just fits one line.
    const QFontMetrics shaped(uiFont(12.5, 400));
    const QStringList texts = {
        "Stock ginti · 06 Mar 2025 · Batch B-7 · Stock count",
        "AVAWAY To Ta Wa Yo LT P. V. Tyre",
        "office affine fluffy waffles",
        QString::fromUtf8("پیناڈول کی خریداری ۱۲ ڈبے"),
        QString::fromUtf8("Para\u00adcetamol syrup 120 ml"),
        "Batch\t014 · Expired",
    };
    for (const QString& text : texts) {
        const int natural = shaped.horizontalAdvance(text);
        // A text whose natural width is 200 is checked at widths 194 to 206. Widths 194 to 199
        // expect two lines, and 200 to 206 expect one.
        for (int width = natural - 6; width <= natural + 6; ++width) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            EXPECT_EQ(TwoLine::paintedHeight({.subtitle = text}, width), natural <= width ? oneLine : twoLines);
        }
    }
}

// The list reads the view's answer in place: after a quiet reload the rows under the same place are
// the new answer's (one move more on top), the place is kept, and an element that is no record is left out.
TEST_F(StockKitTest, AReloadedLiveListKeepsItsPlaceAndShowsTheNewAnswersRows) {
    KitWindow w(800, 600);
    Json moves = Json::array();
    for (int i = 0; i < 300; ++i)
        moves.push_back(
            Json{{"qty_delta", -1}, {"reason", "sale"}, {"date", "2025-03-05"}, {"name", "Item " + std::to_string(i)}});
    // Passing nullptr instead of a header leaves the list with no header.
    auto* list = new LiveList([&moves] { return heldAnswer(nullptr, moves); }, MoveTile::painter(true), nullptr, {});
    w.add(list);
    waitUntil([&] { return !list->view()->loading(); });
    ASSERT_EQ(list->rows().size(), 300u);
    RowList* rows = list->list();
    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum() / 2);
    // pump runs the event loop so the scroll takes effect before the position is read.
    pump(5);
    const int at = rows->verticalScrollBar()->value();
    const QPoint probe(rows->viewport()->width() / 2, rows->viewport()->height() / 2);
    const int under = rows->rowAt(probe);
    // More than 10 keeps the probed row well away from the top.
    ASSERT_GT(under, 10);
    EXPECT_EQ(asStr(list->rows()[size_t(under)]["name"]), QString("Item %1").arg(under));

    // One record inserted at the top shifts every later row down by one index.
    moves.insert(moves.begin(), Json{{"qty_delta", 4}, {"reason", "adjust"}, {"ref", "Stock count"}, {"name", "New"}});
    // A plain number at the end is not a record, so the count after the reload is 301, not 302.
    moves.push_back(5);
    DataBus::instance().bump();
    waitUntil([&] { return list->rows().size() == 301; });
    ASSERT_EQ(list->rows().size(), 301u);
    pump(5);
    // The scroll value and the row index under the centre stay the same. Because of the inserted
    // row, that index now shows the record one earlier.
    EXPECT_EQ(rows->verticalScrollBar()->value(), at);
    EXPECT_EQ(rows->rowAt(probe), under);
    EXPECT_EQ(asStr(list->rows()[size_t(under)]["name"]), QString("Item %1").arg(under - 1));
    EXPECT_EQ(asStr(list->rows()[0]["name"]), "New");
    EXPECT_EQ(rows->rowModel()->rows(), 301);
    EXPECT_FALSE(rows->grab().isNull());
}

// Row heights are kept between layouts; a language whose words are longer can take a row to two lines.
TEST_F(StockKitTest, ALiveListSizesItsRowsAgainInAnotherLanguage) {
    KitWindow w(700, 500);
    Json moves = Json::array();
    moves.push_back(Json{{"qty_delta", -1}, {"reason", "expired"}, {"date", "2025-03-05"}, {"name", "Panadol"}});
    auto* list = new LiveList([&moves] { return heldAnswer(nullptr, moves); }, MoveTile::painter(true), nullptr, {});
    w.add(list);
    waitUntil([&] { return !list->view()->loading(); });
    settle();
    RowList* rows = list->list();
    ASSERT_EQ(rows->rowModel()->rows(), 1);
    // The width the painter gets inside the card, beside the number column.
    const int contentW = rows->rowRect(0).width() - 28 - (int(std::ceil(list->serialW())) + 4);
    const RowPainter painter = MoveTile::painter(true);
    // A reference long enough to wrap "Expire ho chuka" but not "Expired".
    Json move = moves[0];
    int en = 0, ur = 0;
    // Each round adds " x" to the ref until the English and Urdu heights differ. The 400-character
    // cap ends the loop if they never do.
    for (QString ref = "x"; ref.size() < 400 && en == ur; ref += " x") {
        move["ref"] = ref.toStdString();
        en = painter.height(move, contentW);
        setLang("ur");
        ur = painter.height(move, contentW);
        // English is set back each round, so the next English height is measured in English.
        setLang("en");
    }
    ASSERT_LT(en, ur);
    moves[0] = move;
    DataBus::instance().bump();
    // Waits until the reloaded row carries the long ref.
    waitUntil([&] { return !asStr(list->rows()[0]["ref"]).isEmpty(); });
    settle();
    // A row is expected to be the painter's height plus 24 plus 8 of fixed space. After the
    // language change it must be measured again and use the Urdu height.
    EXPECT_EQ(rows->rowRect(0).height(), en + 24 + 8);
    setLang("ur");
    settle();
    EXPECT_EQ(rows->rowRect(0).height(), ur + 24 + 8);
}

TEST_F(StockKitTest, FilterChipsReportEveryTapAndChooseOnlyAMatchingKey) {
    KitWindow w(1000);
    QStringList taps;
    FilterChipsRow* row = nullptr;
    // "none" matches no chip, so none starts checked. row is read only inside the callback, which
    // runs on a tap, after the assignment.
    row = new FilterChipsRow({{"all", "All"}, {"low", "Low stock"}, {"out", "Out of stock"}}, "none",
                             [&](const QString& key) {
                                 taps << key;
                                 row->setSelected(key);
                             });
    w.add(row);
    for (ChoiceChip* c : row->chips()) EXPECT_FALSE(c->isChecked());
    QTest::mouseClick(row->chip("low"), Qt::LeftButton);
    // The callback is called for a tap on the chip that is already selected too.
    QTest::mouseClick(row->chip("low"), Qt::LeftButton);
    EXPECT_EQ(taps, (QStringList{"low", "low"}));
    EXPECT_TRUE(row->chip("low")->isChecked());
    EXPECT_FALSE(row->chip("all")->isChecked());
    EXPECT_EQ(row->chip("low")->text(), "Low stock");
    setLang("ur");
    EXPECT_EQ(row->chip("low")->text(), "Stock kam");
}

TEST_F(StockKitTest, BarsFiltersToneAndInsets) {
    KitWindow w(1000);
    auto* bar = new TotalBar("Stock value", "Rs 1,200");
    w.add(bar);
    EXPECT_EQ(bar->valueText()->shownText(), "Rs 1,200");

    auto* line = new TwoLine("Panadol", "");
    w.add(line);
    // An empty subtitle is hidden, and setting one shows it.
    EXPECT_FALSE(line->subtitleText()->isVisible());
    line->setSubtitle("Batch");
    EXPECT_TRUE(line->subtitleText()->isVisible());

    // The filters pass characters, not their order; the parser reads what they let through.
    QLineEdit edit;
    edit.setValidator(decimalInput());
    // The validator is expected to take digits and dots in any order and to refuse the letter and
    // the minus sign. "1.2.3" is not a number, so numOf reads 0.
    QTest::keyClicks(&edit, "1a.2.3-");
    EXPECT_EQ(edit.text(), "1.2.3");
    EXPECT_DOUBLE_EQ(numOf(&edit), 0);
    QLineEdit signedEdit;
    signedEdit.setValidator(signedDecimalInput());
    // The signed validator lets the minus through but refuses the "e".
    QTest::keyClicks(&signedEdit, "-2.5e");
    EXPECT_EQ(signedEdit.text(), "-2.5");
    EXPECT_DOUBLE_EQ(numOf(&signedEdit), -2.5);
    // Both calls give the same pointer, so the validator is made once.
    EXPECT_EQ(decimalInput(), decimalInput());  // made once

    const std::vector<std::pair<std::optional<qint64>, Tone>> tones = {
        {std::nullopt, Tone::neutral}, {-1, Tone::bad}, {0, Tone::warn}, {60, Tone::warn}, {61, Tone::ok}};
    for (const auto& [days, tone] : tones) EXPECT_EQ(expiryTone(days, 60), tone) << days.value_or(-999);
    EXPECT_EQ(expiryTone(60), Tone::warn);  // the shop's default of 60 days
    EXPECT_EQ(expiryTone(61), Tone::ok);
    // On a 1000-wide page the list padding is 12 at the sides, 8 on top and 150 below.
    EXPECT_EQ(fabListPadding(w.page), QMargins(12, 8, 12, 150));
}

TEST_F(StockKitTest, DateFieldShowsClearOnlyWithADateAndAnAction) {
    KitWindow w(1000);
    int taps = 0;
    auto* field = new DateField("Expiry", QDate(2026, 3, 5), [&] { ++taps; });
    w.add(field);
    EXPECT_EQ(field->shownText(), "05 Mar 2026");
    // The clear button is expected to stay hidden while there is a date but no clear action.
    EXPECT_FALSE(field->clearButton()->isVisible());
    // A click inside the box, away from the clear button, runs the tap action.
    QTest::mouseClick(field->box(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(taps, 1);
    int cleared = 0;
    field->setOnClear([&] {
        ++cleared;
        // The clear action itself sets the value to none; the field then shows "Choose" and hides
        // the button again.
        field->setValue(std::nullopt);
    });
    EXPECT_TRUE(field->clearButton()->isVisible());
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(field->shownText(), "Choose");
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_EQ(field->clearButton()->toolTip(), "Clear");
}

TEST_F(StockKitTest, TheExpiryPickerStartsAYearAheadUnlessGivenAFutureDate) {
    // Fixing the clock makes today the same on every run.
    Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));
    const QDate today(2025, 3, 12);
    struct Case {
        std::optional<QDate> given;
        QDate opens;
    };
    // A past or missing date opens 365 days ahead; today or a later date opens on that day. The
    // first selectable day is always today, and the last is fixed.
    const std::vector<Case> cases = {{today.addDays(-1), today.addDays(365)},
                                     {today, today},
                                     {std::nullopt, today.addDays(365)},
                                     {QDate(2027, 1, 9), QDate(2027, 1, 9)}};
    for (const Case& c : cases) {
        const DatePick pick = expiryPick(c.given);
        EXPECT_EQ(pick.initial, c.opens) << c.opens.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(pick.first, today);
        EXPECT_EQ(pick.last, QDate(2045, 1, 1));
        EXPECT_EQ(pick.heading, "Expiry date");
    }

    // The sheet: a calendar opened and awaited; a tapped day is the answer, a dismissal none.
    KitWindow w(1000);
    std::optional<std::optional<QDate>> got;
    // The given day is before today, so the calendar is expected to open a year ahead.
    startDetachedTo(got, pickExpiryDate(w.page, today.addDays(-1)));
    waitUntil([&] { return w.window->findChild<QCalendarWidget*>("datePicker") != nullptr; });
    auto* calendar = w.window->findChild<QCalendarWidget*>("datePicker");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), today.addDays(365));
    EXPECT_EQ(calendar->minimumDate(), today);
    EXPECT_EQ(calendar->maximumDate(), QDate(2045, 1, 1));
    // Emitting clicked directly stands in for a tap on that day, and that day becomes the answer.
    Q_EMIT calendar->clicked(QDate(2026, 6, 1));
    waitUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value_or(QDate()), QDate(2026, 6, 1));

    got.reset();
    startDetachedTo(got, pickExpiryDate(w.page, std::nullopt));
    // The sheet from the first pick can still be a child but is finished, so only an unfinished
    // sheet counts as the new one.
    auto openSheet = [&] {
        for (AppSheet* s : w.window->findChildren<AppSheet*>())
            if (!s->isFinished()) return true;
        return false;
    };
    waitUntil(openSheet);
    for (AppSheet* s : w.window->findChildren<AppSheet*>())
        if (!s->isFinished()) s->dismiss();
    waitUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
}

TEST_F(StockKitTest, Gallery) {
    Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));
    auto* window = new QWidget;
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    // The frame gets page as its content and window as its parent; deleting window at the end
    // takes it with it.
    auto* frame = new AppFrame(page, window);
    outer->addWidget(frame);
    // The pieces scroll beside the live list (wide) or above it (narrow).
    auto* box = new QBoxLayout(QBoxLayout::LeftToRight, page);
    box->setContentsMargins(16, 12, 16, 0);
    box->setSpacing(16);
    auto* pieces = new QWidget;
    auto* col = new QVBoxLayout(pieces);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(10);
    auto* scroll = new QScrollArea;
    scroll->setWidget(pieces);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes one share of the width, and the list later takes the other.
    box->addWidget(scroll, 1);

    DayRangeChips* days = nullptr;
    days = new DayRangeChips(DayRange::custom("2025-03-03", "2025-03-09"), DayRange::presets(),
                             [&](const DayRange& r) { days->setValue(r); });
    col->addWidget(days);
    auto* history = new RangeChips(DateRangeChoice::thisMonth(), DateRangeChoice::standard(), {});
    col->addWidget(history);
    auto* filters = new FilterChipsRow({{"all", "All"}, {"low", "Low stock"}, {"expired", "Expired"}}, "low", {});
    col->addWidget(filters);
    auto* fields = new QHBoxLayout;
    fields->addWidget(new DateField(
        "Expiry date", QDate(2026, 3, 5), [] {}, [] {}));
    fields->addWidget(new DateField("Purchase date", std::nullopt, [] {}));
    col->addLayout(fields);
    col->addWidget(new TotalBar("Stock value", "Rs 12,450"));
    auto* trailing = new KitText("Rs 450");
    trailing->setTranslated(false);
    auto* two = new TwoLine("Stock count", "12 Mar 2025", trailing);
    two->setTranslated(true, false);
    col->addWidget(two);
    col->addWidget(new MoveTile(Json{{"qty_delta", -2},
                                     {"reason", "damaged"},
                                     {"ref", "damaged"},
                                     {"date", "2025-03-11 10:00:00"},
                                     {"batch_no", "014"},
                                     {"name", "Panadol"}},
                                false));
    Json moves = Json::array();
    const char* reasons[] = {"purchase", "sale", "adjust", "return", "opening", "expired", "sale_del", "used"};
    // Every third move is incoming (10 + i), and the rest are outgoing (-(i + 1)). The reasons
    // cycle through all eight, with "Stock count" as the ref on "adjust". The moves are spread
    // over three days, and only odd moves have a batch; for example i = 3 gives +13, "return",
    // batch "003".
    for (int i = 0; i < 12; ++i)
        moves.push_back(Json{{"qty_delta", i % 3 == 0 ? 10 + i : -(i + 1)},
                             {"reason", reasons[i % 8]},
                             {"ref", i % 8 == 2 ? "Stock count" : ""},
                             {"date", "2025-03-1" + std::to_string(i % 3) + " 10:00:00"},
                             {"batch_no", i % 2 ? "00" + std::to_string(i) : ""},
                             {"name", "Product " + std::to_string(i + 1)}});
    auto* header = new KitText("Stock history", TextStyle{15, 700});
    // moves is captured by value, so every reload gives the same twelve rows.
    auto* list = new LiveList([moves] { return heldAnswer(nullptr, moves); }, MoveTile::painter(true), header,
                              {.emptyTitle = "No stock moves yet"});
    col->addStretch(1);
    box->addWidget(list, 1);
    window->resize(1280, 800);
    window->show();
    waitUntil([&] { return !list->view()->loading(); });
    // The callback runs once per look. The wide size lays the pieces beside the list, and the
    // other sizes put them above it. In Urdu every shown text is expected to be translated.
    renderGallery(window, QStringLiteral("stock-kit"), kGallerySizes, [&](const GalleryLook& look) {
        box->setDirection(look.size == QLatin1String("wide") ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        pump(10);
        ASSERT_NE(days->grid(), nullptr);
        if (look.lang == QLatin1String("ur")) {
            EXPECT_TRUE(fullyTranslated(window));
        }
    });
    delete window;
}

}  // namespace
}  // namespace kasro::test
