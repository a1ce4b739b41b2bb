/*
 * Tests the kit's feedback overlays in a test window whose frame holds the current toast and any
 * open sheet: toast replacement and timeouts, confirm dialogs and the ways they answer, dialog
 * versus bottom-sheet layout, awaiting a sheet's value, the dismiss guard, and initials. Toast
 * tests drive time through test::ManualTimers, so nothing waits on a real clock. Sheet tests call
 * settle() after opening and after each action, before looking for the sheet or reading the
 * answer.
 */
#include "widgets/feedback.h"

#include <QLineEdit>
#include <QTest>

#include "kit_fixture.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"

namespace kasro {
namespace {

using test::awaitInto;
using test::KitWindow;
using test::runTask;
using test::settle;

// The first toast starts at t=0 with 2600 ms. The second comes at t=1500 and gets its own 2600 ms,
// so it ends at t=4100, not at the first one's t=2600.
TEST(Toast, SecondReplacesFirstAtOnceAndTimesOut) {
    test::ManualTimers clock;
    KitWindow window(1200);
    showToast(window.page, QStringLiteral("Purchase deleted."));
    // QPointer goes null if the first toast is deleted rather than hidden; the check after the
    // replacement accepts either outcome.
    QPointer<Toast> first = window.frame->currentToast();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timeoutMs(), 2600);
    // At a frame width of 1200 the toast keeps a fixed width of 520 rather than spanning the
    // frame.
    EXPECT_EQ(first->width(), 520);
    EXPECT_EQ(first->background(), AppColors::teal950());

    clock.advance(1500);  // well into the first one's time: the second must still get all of its own
    showToast(window.page, QStringLiteral("Synced."));
    Toast* second = window.frame->currentToast();
    ASSERT_NE(second, first.data());
    EXPECT_TRUE(!first || first->isHidden());
    EXPECT_EQ(second->textLabel()->shownText(), QStringLiteral("Synced."));

    // t=3500: past the first toast's 2600 but only 2000 into the second's own time.
    clock.advance(2000);
    EXPECT_EQ(window.frame->currentToast(), second);  // the full time of its own
    // t=4400, 2900 ms into the second toast, past its 2600, so no toast is left.
    clock.advance(900);
    EXPECT_EQ(window.frame->currentToast(), nullptr);
}

// Error toasts run 4200 ms. A toast with an action has no timeout unless durationMs is given, and
// the action runs only when its button is clicked.
TEST(Toast, ErrorLastsLongerAndActionToastStays) {
    test::ManualTimers clock;
    KitWindow window(600);
    showToast(window.page, QStringLiteral("Something went wrong. Please try again."), {.error = true});
    Toast* error = window.frame->currentToast();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->timeoutMs(), 4200);
    EXPECT_EQ(error->background(), AppColors::redInk());
    // At a frame width of 600 the toast is the frame width less 32 (16 on each side), unlike the
    // fixed 520 at 1200.
    EXPECT_EQ(error->width(), window.frame->width() - 32);  // narrow: full width less the margins
    // 4199 ms keeps it; one more millisecond reaches the 4200 timeout exactly.
    clock.advance(4199);
    EXPECT_EQ(window.frame->currentToast(), error);
    clock.advance(1);
    EXPECT_EQ(window.frame->currentToast(), nullptr);

    int added = 0;
    showToast(window.page, QStringLiteral("No product has this barcode"),
              {.error = true, .actionLabel = QStringLiteral("Add"), .onAction = [&] { ++added; }});
    Toast* withAction = window.frame->currentToast();
    ASSERT_TRUE(withAction && withAction->actionButton());
    // A timeout of 0 means no timer, which the 60-second advance below confirms.
    EXPECT_EQ(withAction->timeoutMs(), 0);
    clock.advance(60000);
    EXPECT_EQ(window.frame->currentToast(), withAction);
    // A click runs onAction once and also closes the toast.
    QTest::mouseClick(withAction->actionButton(), Qt::LeftButton);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(window.frame->currentToast(), nullptr);

    // An action toast given a time goes after it.
    showToast(window.page, QStringLiteral("No product has this barcode"),
              {.error = true, .actionLabel = QStringLiteral("Add"), .onAction = [&] { ++added; }, .durationMs = 4200});
    Toast* timed = window.frame->currentToast();
    ASSERT_TRUE(timed && timed->actionButton());
    EXPECT_EQ(timed->timeoutMs(), 4200);
    clock.advance(4199);
    EXPECT_EQ(window.frame->currentToast(), timed);
    clock.advance(1);
    EXPECT_EQ(window.frame->currentToast(), nullptr);
    // The timed toast expired without a click, so the counter still holds the 1 from the earlier
    // click.
    EXPECT_EQ(added, 1);
}

// A plain widget outside any KitWindow frame, and a null parent, both have nowhere to host a
// toast: showToast must return quietly and create no Toast child.
TEST(Toast, NoHostShowsNothing) {
    QWidget lonely;
    lonely.show();
    showToast(&lonely, QStringLiteral("Saved"));  // must not crash or show anything
    EXPECT_TRUE(lonely.findChildren<Toast*>().isEmpty());
    showToast(nullptr, QStringLiteral("Saved"));
}

// Each case opens the same danger confirm, acts on the sheet, and checks the awaited answer and
// that the sheet is gone. Escape, a tap at (5,5) on the sheet and Cancel answer false; only the
// confirm button answers true.
TEST(Confirm, EscapeAndOutsideTapGiveFalseConfirmGivesTrue) {
    KitWindow window(1200);
    struct Case {
        const char* name;
        std::function<void(AppSheet*)> act;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"escape", [](AppSheet* s) { QTest::keyClick(s->focusWidget() ? s->focusWidget() : s, Qt::Key_Escape); },
         false},
        {"outside tap", [](AppSheet* s) { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"cancel",
         [](AppSheet* s) {
             QTest::mouseClick(s->findChild<KitButton*>(QStringLiteral("confirmCancel")), Qt::LeftButton);
         },
         false},
        {"confirm",
         [](AppSheet* s) { QTest::mouseClick(s->findChild<KitButton*>(QStringLiteral("confirmOk")), Qt::LeftButton); },
         true},
    };
    for (const Case& c : cases) {
        // Starts empty so has_value() shows whether the wait has ended at all, apart from the
        // value it ended with.
        std::optional<bool> answer;
        auto task = awaitInto(
            confirmDialog(window.page, QStringLiteral("Delete purchase?"), QStringLiteral("This cannot be undone."),
                          QStringLiteral("Delete"), {.danger = true}),
            &answer);
        // settle() before the lookup, since the sheet must be created and shown before it can be
        // found.
        settle();
        auto* sheet = window.frame->findChild<AppSheet*>();
        ASSERT_TRUE(sheet) << c.name;
        c.act(sheet);
        settle();
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(*answer, c.expected) << c.name;
        // Another settle() lets the sheet's removal finish before checking that no AppSheet child
        // remains.
        settle();
        EXPECT_EQ(window.frame->findChild<AppSheet*>(), nullptr) << c.name;
    }
}

TEST(Confirm, DangerPaintsTheConfirmButtonRed) {
    KitWindow window(1200);
    // openConfirmDialog returns the sheet directly, with no answer to await, so the test can
    // inspect its buttons and dismiss it itself.
    AppSheet* sheet = openConfirmDialog(window.page, QStringLiteral("Remove?"), QStringLiteral("Sure?"),
                                        QStringLiteral("Remove"), {.danger = true});
    // Events are processed so the buttons have their laid-out height and width before they are
    // measured.
    QApplication::processEvents();
    auto* ok = sheet->findChild<KitButton*>(QStringLiteral("confirmOk"));
    EXPECT_EQ(ok->buttonStyle().background(), AppColors::red500());
    EXPECT_EQ(ok->height(), 40);
    EXPECT_GE(ok->width(), 64);
    sheet->dismiss();
    // Without danger options the confirm button gets the teal700 background instead of red500.
    AppSheet* plain =
        openConfirmDialog(window.page, QStringLiteral("Send all?"), QStringLiteral("Sure?"), QStringLiteral("Send"));
    EXPECT_EQ(plain->findChild<KitButton*>(QStringLiteral("confirmOk"))->buttonStyle().background(),
              AppColors::teal700());
    plain->dismiss();
}

// A frame width of 1200 gives a centred dialog exactly maxWidth wide with a close button. A width
// of 600 gives a bottom sheet with a drag handle, as wide as the frame and flush with its bottom
// edge.
TEST(Sheet, WideDialogIsExactlyMaxWidthNarrowIsABottomSheet) {
    KitWindow wide(1200), narrow(600);
    // The same body factory builds each sheet's content; every call returns a fresh widget with a
    // 200 px minimum height.
    auto body = [](AppSheet*) {
        auto* w = new QWidget;
        w->setMinimumHeight(200);
        return w;
    };
    AppSheet* dialog = openAppSheet(wide.page, body, {.maxWidth = 640});
    EXPECT_FALSE(dialog->isBottomSheet());
    EXPECT_EQ(dialog->panel()->width(), 640);
    ASSERT_TRUE(dialog->closeButton());
    EXPECT_EQ(dialog->closeButton()->toolTip(), QStringLiteral("Close"));
    // The content sits 12 px below the panel's top.
    EXPECT_EQ(dialog->contentWidget()->y(), 12);

    AppSheet* sheet = openAppSheet(narrow.page, body, {.maxWidth = 640});
    EXPECT_TRUE(sheet->isBottomSheet());
    EXPECT_TRUE(sheet->hasDragHandle());
    EXPECT_EQ(sheet->panel()->width(), narrow.frame->width());
    EXPECT_EQ(sheet->panel()->geometry().bottom(), narrow.frame->rect().bottom());
    dialog->dismiss();
    sheet->dismiss();
}

// Fills the content with magenta down to its bottom edge, then grabs the panel. The centre must be
// magenta while both bottom corners and the bottom border row must not be, showing the content is
// clipped to the panel's rounded shape.
TEST(Sheet, DialogClipsItsContentToItsRoundedShape) {
    KitWindow window(1200);
    AppSheet* dialog = openAppSheet(window.page, [](AppSheet*) {
        auto* list = new QWidget;  // content with its own background down to the bottom edge
        list->setAutoFillBackground(true);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        list->setPalette(palette);
        list->setMinimumHeight(200);
        return list;
    });
    settle();
    QWidget* panel = dialog->panel();
    const QImage image = panel->grab().toImage();
    // Logical points are scaled by the image's device pixel ratio, so the checks hold on high-DPI
    // screens.
    const auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * image.devicePixelRatio()); };
    EXPECT_EQ(at(panel->width() / 2, panel->height() / 2), QColor(Qt::magenta));
    EXPECT_NE(at(1, panel->height() - 2), QColor(Qt::magenta));  // the rounded bottom corners
    EXPECT_NE(at(panel->width() - 2, panel->height() - 2), QColor(Qt::magenta));
    EXPECT_NE(at(panel->width() / 2, panel->height() - 1), QColor(Qt::magenta));  // the border
    dialog->dismiss();
}

// The outer optional is set once the wait ends; the inner one holds the value closeWith gave, or
// stays empty when the sheet was dismissed. Three endings are checked: a picked value, the close
// button, and the window being deleted.
TEST(Sheet, AwaitedValueOrNoneWhenDismissed) {
    KitWindow window(1200);
    std::optional<std::optional<QString>> got;
    auto pick = [&window, &got] {
        return awaitInto(
            showAppSheet<QString>(window.page,
                                  [](AppSheet* sheet) {
                                      auto* button = new KitButton(QStringLiteral("Table 4"), QString(), ButtonStyle{});
                                      button->setObjectName(QStringLiteral("pick"));
                                      // Clicking the button closes the sheet with "T4", which
                                      // becomes the awaited value.
                                      button->setOnPressed([sheet] { sheet->closeWith(QStringLiteral("T4")); });
                                      return button;
                                  }),
            &got);
    };
    auto first = pick();
    settle();
    QTest::mouseClick(window.frame->findChild<KitButton*>(QStringLiteral("pick")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, QStringLiteral("T4"));

    // got is cleared before each new wait so an earlier result cannot pass the next check.
    got.reset();
    auto second = pick();
    settle();
    QTest::mouseClick(window.frame->findChild<AppSheet*>()->closeButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());

    // The window going away while a sheet is open still ends the wait, with none.
    got.reset();
    // Created on the heap so it can be deleted while its sheet is still open.
    auto* doomed = new KitWindow(1000);
    auto third = awaitInto(showAppSheet<QString>(doomed->page, [](AppSheet*) { return new QWidget; }), &got);
    settle();
    delete doomed;
    settle();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
}

// While the guard returns false, clicking the close button leaves the sheet open; once it returns
// true, the same click finishes it.
TEST(Sheet, GuardCanRefuseTheCloseButton) {
    KitWindow window(1200);
    bool allow = false;
    AppSheet* sheet = openAppSheet(window.page, [](AppSheet*) { return new QLineEdit; });
    sheet->setDismissGuard([&] { return allow; });
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isFinished());
    allow = true;
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isFinished());
}

// Blank or null names give "?". Several words give the first letters of the first two words
// ("green valley foods" gives "GV"). One word gives its first two letters ("Store" gives "ST"), or
// one letter if it has one. The result is upper-cased, and tabs and spaces both split words.
TEST(Initials, TakesOneOrTwoLetters) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("ab cd ef"), QStringLiteral("AC")},
        {QStringLiteral("Store"), QStringLiteral("ST")},
        {QStringLiteral("z"), QStringLiteral("Z")},
        {QStringLiteral("green valley foods"), QStringLiteral("GV")},
        {QStringLiteral("  ali \t khan "), QStringLiteral("AK")},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(initialsOf(name), want) << name.toStdString();
}

}  // namespace
}  // namespace kasro
