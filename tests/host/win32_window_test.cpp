#include "host/win32_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace kasro {
namespace {

// A window whose hooks the tests can steer and watch.
class ProbeWindow : public Win32Window {
public:
    bool openedResult = true;
    int opened = 0;
    int closing = 0;
    bool visibleWhenOpened = true;

    using Win32Window::HandleMessage;

protected:
    bool OnOpened() override {
        ++opened;
        visibleWhenOpened = GetHandle() && GetHandle()->isVisible();
        return openedResult;
    }
    void OnClosing() override { ++closing; }
};

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A screen larger than the window unless a test says otherwise.
        Win32Window::SetAvailableQuery([](QScreen*) { return QRect(0, 0, 2560, 1400); });
    }
    void TearDown() override {
        Win32Window::SetThemeSource({});
        Win32Window::SetDpiQuery(nullptr);
        Win32Window::SetAvailableQuery(nullptr);
    }
};

TEST_F(Win32WindowTest, OpensHiddenWithTitleSizeAndSmallestSize) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    QWidget* handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(window.opened, 1);
    EXPECT_FALSE(window.visibleWhenOpened);
    EXPECT_FALSE(handle->isVisible());
    EXPECT_EQ(handle->windowTitle(), QStringLiteral("Kasro"));
    EXPECT_EQ(handle->pos(), QPoint(60, 40));
    EXPECT_EQ(handle->size(), QSize(1366, 820));
    EXPECT_EQ(handle->minimumSize(), QSize(420, 600));
    EXPECT_EQ(window.ClientRect(), QRect(0, 0, 1366, 820));

    EXPECT_FALSE(window.ShowNormal());  // was hidden
    EXPECT_TRUE(handle->isVisible());
    EXPECT_TRUE(window.ShowNormal());  // was already visible
}

TEST_F(Win32WindowTest, TheWindowFitsTheScreensAvailableArea) {
    struct Case {
        QRect (*available)(QScreen*);
        QRect frame;  // the window with its frame
    };
    const Case cases[] = {
        // A 1366x768 screen with a 32 px panel at the top.
        {[](QScreen*) { return QRect(0, 32, 1366, 736); }, QRect(0, 32, 1366, 736)},
        {[](QScreen*) { return QRect(0, 0, 1280, 720); }, QRect(0, 0, 1280, 720)},
        // Smaller than the smallest window: the smallest size, at the area's corner.
        {[](QScreen*) { return QRect(0, 0, 400, 500); }, QRect()},
    };
    for (const Case& c : cases) {
        Win32Window::SetAvailableQuery(c.available);
        ProbeWindow window;
        ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
        QWidget* handle = window.GetHandle();
        EXPECT_EQ(handle->minimumSize(), QSize(420, 600));
        if (c.frame.isValid()) {
            EXPECT_EQ(handle->frameGeometry(), c.frame);
        } else {
            EXPECT_EQ(handle->size(), QSize(420, 600));
            EXPECT_EQ(handle->frameGeometry().topLeft(), QPoint(0, 0));
        }
    }
    // Room enough: the window stays where it was asked to be.
    Win32Window::SetAvailableQuery([](QScreen*) { return QRect(0, 0, 1920, 1080); });
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    EXPECT_EQ(window.GetHandle()->pos(), QPoint(60, 40));
    EXPECT_EQ(window.GetHandle()->size(), QSize(1366, 820));
}

TEST_F(Win32WindowTest, HigherDpiKeepsTheLogicalGeometry) {
    // At 150 % the physical rectangle is 90,60 2049x1230; Qt places the window in logical pixels.
    Win32Window::SetDpiQuery([](QScreen*) { return 144u; });
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    EXPECT_EQ(window.GetHandle()->pos(), QPoint(60, 40));
    EXPECT_EQ(window.GetHandle()->size(), QSize(1366, 820));
    EXPECT_EQ(window.GetHandle()->minimumSize(), QSize(420, 600));
    EXPECT_EQ(window.ClientRect(), QRect(0, 0, 2049, 1230));
}

TEST_F(Win32WindowTest, FailedOpenedHookFailsOpenAndNeverShows) {
    ProbeWindow window;
    window.openedResult = false;
    EXPECT_FALSE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    ASSERT_NE(window.GetHandle(), nullptr);
    EXPECT_FALSE(window.GetHandle()->isVisible());
}

TEST_F(Win32WindowTest, ContentFillsTheClientAreaAndTakesTheFocus) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
    auto* content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    window.AttachContent(content);
    EXPECT_EQ(content->parentWidget(), window.GetHandle());
    EXPECT_EQ(content->geometry(), window.GetHandle()->rect());

    window.ShowNormal();
    window.GetHandle()->activateWindow();
    QTRY_VERIFY(content->hasFocus());

    window.GetHandle()->resize(900, 750);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 900, 750));

    // Activation gives the focus back to the content.
    auto* other = new QWidget(window.GetHandle());
    other->setFocusPolicy(Qt::StrongFocus);
    other->setFocus();
    QEvent activate(QEvent::WindowActivate);
    window.HandleMessage(window.GetHandle(), &activate);
    EXPECT_TRUE(content->hasFocus());
}

TEST_F(Win32WindowTest, ClosingRunsTheClosingHookOnce) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
    const int before = window.closing;
    window.Close();
    EXPECT_EQ(window.closing, before + 1);
    EXPECT_EQ(window.GetHandle(), nullptr);
}

// Runs an event loop in which the user closes the window; returns the loop's exit code
// (0 when the close ended it, 7 when it had to be ended from outside).
int closeInsideLoop(ProbeWindow& window) {
    QEventLoop loop;
    QTimer::singleShot(0, [&] { window.GetHandle()->close(); });
    QTimer::singleShot(500, &loop, [&] { loop.exit(7); });
    return loop.exec();
}

TEST_F(Win32WindowTest, UserCloseEndsTheLoopOnlyWithQuitWhenClosed) {
    {
        ProbeWindow window;
        ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
        window.ShowNormal();
        const int closingBefore = window.closing;
        EXPECT_EQ(closeInsideLoop(window), 7);
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(window.closing, closingBefore + 1);
    }
    {
        ProbeWindow window;
        ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
        window.ShowNormal();
        window.SetQuitWhenClosed(true);
        EXPECT_EQ(closeInsideLoop(window), 0);
        EXPECT_EQ(window.GetHandle(), nullptr);
    }
}

TEST_F(Win32WindowTest, TitleBarFollowsTheAppThemeSetting) {
    std::optional<std::uint32_t> lightTheme = 0;
    Win32Window::SetThemeSource([&] { return lightTheme; });
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
    QWidget* handle = window.GetHandle();
    EXPECT_EQ(Win32Window::TitleBarDark(handle), std::optional<bool>(true));

    // Read again when the theme changes.
    lightTheme = 1;
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(handle, &themeChange);
    EXPECT_EQ(Win32Window::TitleBarDark(handle), std::optional<bool>(false));

    // A value that cannot be read leaves the title bar as it was.
    lightTheme.reset();
    QCoreApplication::sendEvent(handle, &themeChange);
    EXPECT_EQ(Win32Window::TitleBarDark(handle), std::optional<bool>(false));
}

TEST_F(Win32WindowTest, NoThemeSettingLeavesTheTitleBarAlone) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {800, 700}));
    EXPECT_EQ(Win32Window::TitleBarDark(window.GetHandle()), std::nullopt);
}

}  // namespace
}  // namespace kasro
