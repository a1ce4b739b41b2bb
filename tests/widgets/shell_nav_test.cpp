// The shell navigation contract: ShellNav, openMenuPage, MenuButton, HeaderChip; and the toast and
// sheet options the alerts use.
#include "widgets/shell_nav.h"

#include <QSignalSpy>
#include <QTest>

#include "core/detached_task.h"
#include "core/theme.h"
#include "kit_fixture.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"

namespace kasro {
namespace {

using test::settle;

// Tolerates a difference of up to 3 per red, green and blue channel between a painted pixel and a
// theme colour, and ignores alpha.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// ShellNav::of looks from a widget up through its parents for the ShellNav wrapping them, and
// gives null for null or for a widget outside it. navChanged and the tick's changed are expected
// to fire only when a value really changes.
TEST(ShellNav, FoundAboveItsPagesAndChangedOnlyWhenSellButtonOrWideDiffer) {
    auto* page = new QWidget;
    ShellNav nav(page);
    auto* deep = new QWidget(page);
    EXPECT_EQ(ShellNav::of(deep), &nav);
    EXPECT_EQ(ShellNav::of(nullptr), nullptr);
    QWidget outside;
    EXPECT_EQ(ShellNav::of(&outside), nullptr);

    QSignalSpy spy(&nav, &ShellNav::navChanged);
    // Setting false on both emits nothing, so false is what both start with.
    nav.setWide(false);
    nav.setSellButton(false);
    EXPECT_EQ(spy.count(), 0);
    nav.setWide(true);
    // The second setSellButton(true) changes nothing, so the count is 2: one for wide and one for
    // the sell button.
    nav.setSellButton(true);
    nav.setSellButton(true);
    EXPECT_EQ(spy.count(), 2);
    QSignalSpy ticks(nav.tick(), &ShellTick::changed);
    nav.tick()->set(3);
    nav.tick()->set(3);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(nav.tick()->value(), 3);
}

// openMenuPage is expected to push the page onto the stack and to complete only when that page
// leaves it. awaitThenSet sets done at that point, and settle lets the queued work run.
TEST(OpenMenuPage, OutsideAShellPushesThePageAndCompletesWhenItCloses) {
    test::KitWindow window(1280, 800);
    auto* stack = new PageStack(new QWidget);
    window.add(stack);
    bool done = false;
    auto* page = new QWidget;
    startDetached(test::awaitThenSet(openMenuPage(stack->first(), QStringLiteral("Products"), page), &done));
    settle();
    EXPECT_EQ(stack->top(), page);
    EXPECT_FALSE(done);
    stack->pop();
    settle();
    EXPECT_TRUE(done);
}

// Inside a shell, openMenuPage is expected to hand the title and page to nav->openPage instead of
// pushing. runTask awaits the task the stub returns.
TEST(OpenMenuPage, InsideAShellTheShellOpensIt) {
    test::KitWindow window(1280, 800);
    auto* content = new QWidget;
    auto* nav = new ShellNav(content);
    window.add(nav);
    QString title;
    QWidget* opened = nullptr;
    nav->openPage = [&title, &opened](QString t, QWidget* p) {
        title = t;
        opened = p;
        return test::finished();
    };
    // The page is given content as its parent because the stub never takes ownership of it.
    auto* page = new QWidget(content);  // owned somewhere for the test
    test::runTask(openMenuPage(content, QStringLiteral("Near expiry"), page));
    EXPECT_EQ(title, "Near expiry");
    EXPECT_EQ(opened, page);
}

// On the 1280-wide layout there is no button and no spacing. On the 600-wide layout a button is
// made, and made owns it through unique_ptr.
TEST(MenuButton, MenuInsideTheShellBackOutsideAndNoneOnTheWideLayout) {
    test::KitWindow wide(1280, 800);
    EXPECT_EQ(MenuButton::maybe(wide.page), nullptr);
    EXPECT_EQ(MenuButton::spacing(wide.page), std::nullopt);
    test::KitWindow narrow(600, 800);
    std::unique_ptr<MenuButton> made(MenuButton::maybe(narrow.page));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(MenuButton::spacing(narrow.page), 0);

    // Inside a shell: opens the side menu.
    auto* inShell = new QWidget;
    auto* nav = new ShellNav(inShell);
    int menus = 0;
    nav->openMenu = [&] { ++menus; };
    // A MenuButton whose parents reach a ShellNav is expected to show the menu icon and, on each
    // click, to call nav->openMenu once.
    auto* menu = new MenuButton(inShell);
    narrow.add(nav);
    EXPECT_TRUE(menu->inShell());
    EXPECT_EQ(menu->iconName(), "menu");
    EXPECT_EQ(menu->toolTip(), "Menu");
    QTest::mouseClick(menu, Qt::LeftButton);
    EXPECT_EQ(menus, 1);

    // Outside: the back button of the page it sits on.
    auto* stack = new PageStack(new QWidget);
    narrow.add(stack);
    auto* page = new QWidget;
    // Outside a shell, the top bar's button is expected to become a back arrow that pops the
    // pushed page, taking the stack back to its first page.
    auto* bar = new PageTopBar(QStringLiteral("Low stock"), page);
    stack->push(page);
    settle();
    EXPECT_FALSE(bar->menuButton()->inShell());
    EXPECT_EQ(bar->menuButton()->iconName(), "arrow_back");
    EXPECT_TRUE(bar->menuButton()->isVisible());
    QTest::mouseClick(bar->menuButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stack->depth(), 1);
}

TEST(HeaderChip, BadgeOnlyWithACountHeightFollowsTheLayoutAndBadIsDanger) {
    // The loop runs once per layout. 1280 is at least 900, so the chip is 40 high; 600 is below
    // it, so the chip is 30 high.
    for (const int width : {1280, 600}) {
        test::KitWindow window(width, 400);
        int taps = 0;
        auto* chip = new HeaderChip(
            QStringLiteral("Alerts"), QStringLiteral("notifications_none"), Tone::ok, [&] { ++taps; }, 0);
        auto* row = new QWidget;
        auto* box = new QHBoxLayout(row);
        box->addWidget(chip);
        box->addStretch(1);
        window.add(row);
        settle();
        EXPECT_EQ(chip->height(), width >= 900 ? 40 : 30);
        // With a count of 0 the badge is hidden.
        EXPECT_FALSE(chip->badge()->isVisible());
        EXPECT_EQ(chip->labelText()->shownText(), "Alerts");
        chip->set(QStringLiteral("Alerts"), QStringLiteral("notifications_active"), Tone::bad, 3);
        settle();
        EXPECT_TRUE(chip->badge()->isVisible());
        EXPECT_EQ(chip->badge()->text(), "3");
        EXPECT_EQ(chip->foreground(), AppColors::danger());
        EXPECT_EQ(chip->background(), AppColors::dangerSoft());
        // The grab is in device pixels, so the logical point 3 pixels below the top centre is
        // scaled by devicePixelRatio before the chip's painted background is read.
        const QImage image = chip->grab().toImage();
        EXPECT_TRUE(
            near(image.pixelColor(QPoint(chip->width() / 2, 3) * image.devicePixelRatio()), AppColors::dangerSoft()));
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
        // Setting the count back to 0 hides the badge again, and the warn tone takes its colour
        // from toneFg.
        chip->set(QStringLiteral("Alerts"), QStringLiteral("notifications_none"), Tone::warn, 0);
        EXPECT_FALSE(chip->badge()->isVisible());
        EXPECT_EQ(chip->foreground(), toneFg(Tone::warn));
    }
}

TEST(Toast, DurationAndColourOptions) {
    test::ManualTimers clock;
    test::KitWindow window(1280, 800);
    // background takes a pointer to the colour function, and toast->background() is compared with
    // that function's result.
    Toast* toast = window.frame->showToast(QStringLiteral("A product is now out of stock"),
                                           {.durationMs = 5000, .background = &AppColors::redInk});
    EXPECT_EQ(toast->timeoutMs(), 5000);
    EXPECT_EQ(toast->background(), AppColors::redInk());
    // 4900 ms is still inside the 5000 ms duration. The next 200 ms takes the total to 5100 ms,
    // after which the toast is expected to be gone.
    clock.advance(4900);
    EXPECT_EQ(window.frame->currentToast(), toast);
    clock.advance(200);
    EXPECT_EQ(window.frame->currentToast(), nullptr);
}

TEST(AppSheet, AnchoredTopRightWithItsOwnDim) {
    test::KitWindow window(1280, 800);
    AppSheet* sheet = openAppSheet(window.page,
                                   [](AppSheet*) {
                                       auto* w = new QWidget;
                                       w->setMinimumHeight(200);
                                       return w;
                                   },
                                   {.maxWidth = 380, .topRight = QPoint(16, 60), .scrimAlpha = 31});
    settle();
    EXPECT_EQ(sheet->panel()->geometry().top(), 60);
    // geometry().right() is the last pixel column, so 1 is added to get the edge.
    EXPECT_EQ(sheet->panel()->geometry().right() + 1, window.frame->width() - 16);
    EXPECT_EQ(sheet->panel()->width(), 380);
    const QImage image = window.frame->grab().toImage();
    const QColor dimmed = image.pixelColor(QPoint(5, 5) * image.devicePixelRatio());
    // scrimAlpha 31 out of 255 leaves the page behind only slightly dimmed.
    EXPECT_GT(dimmed.lightness(), 180);  // a light dim, not the usual dark scrim
    // The sheet is dismissed and settled so it finishes closing before the window goes away.
    sheet->dismiss();
    settle();
}

}  // namespace
}  // namespace kasro
