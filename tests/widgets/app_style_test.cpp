/*
 * Tests, on a shown window, that the style installed by AppStyle follows the theme chosen through
 * ThemeChoice. Each test starts from the emerald theme with the style installed over a window
 * holding a button and a line field, and TearDown puts both back. A theme change is awaited with
 * runTask, then processEvents runs before anything is read. Checks compare exact pixels of grabbed
 * widgets, palette roles and size hints, so a change of any theme colour or metric shows up here.
 */
#include "widgets/app_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "core/theme.h"
#include "platform/printing.h"
#include "support/coro.h"
#include "widgets/kit_layout.h"
#include "widgets/look.h"

namespace kasro {
namespace {

// Reads the value as ARGB, so the 0xFF at the front of every expected colour means fully opaque.
QColor c(quint32 v) { return QColor::fromRgba(v); }

// Whether any pixel of the widget is exactly that colour.
bool shows(QWidget* w, const QColor& colour) {
    const QImage shot = w->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == colour) return true;
    return false;
}

class AppStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The theme is set before the style is installed, so the style starts from the emerald
        // palette whatever the previous test left.
        kasro::test::runTask(ThemeChoice::instance().set("emerald"));
        AppStyle::install();
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Save"));
        field = new QLineEdit;
        layout->addWidget(button);
        layout->addWidget(field);
        window.resize(320, 200);
        window.show();
        // The ASSERT ends the test at once if the window never appears, rather than reading grabs
        // and size hints of a window that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // ThemeChoice is shared by every test, so the default theme is restored here as well as in
        // SetUp.
        kasro::test::runTask(ThemeChoice::instance().set("emerald"));
        AppStyle::uninstall();  // other widget tests start from the standard look
    }

    // A pixel of the button's own background: centred, above the caption.
    QColor buttonFill() {
        const QImage shot = button->grab().toImage();
        // This relies on the button being taller than 6 pixels, with its fill reaching that row.
        return shot.pixelColor(shot.width() / 2, 6);
    }

    // The layout takes ownership of the button and the field, so the window deletes them, and
    // anything added later, when the fixture is destroyed.
    QWidget window;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(AppStyleTest, SwitchingTheThemeRestylesAnOpenWindow) {
    EXPECT_EQ(buttonFill(), c(0xFF059669));
    EXPECT_EQ(window.palette().color(QPalette::Window), c(0xFFF4F5F5));

    kasro::test::runTask(ThemeChoice::instance().set("ruby"));
    QApplication::processEvents();
    EXPECT_EQ(AppStyle::current().palette->id, "ruby");
    EXPECT_EQ(buttonFill(), c(0xFFE11D48));
    EXPECT_EQ(window.palette().color(QPalette::Window), c(0xFFFBF5F6));
    // Under ruby the field base stays white, but under obsidian it changes, so the field's palette
    // follows the theme too.
    EXPECT_EQ(field->palette().color(QPalette::Base), c(0xFFFFFFFF));

    kasro::test::runTask(ThemeChoice::instance().set("obsidian"));
    QApplication::processEvents();
    EXPECT_EQ(buttonFill(), c(0xFF6366F1));
    EXPECT_EQ(window.palette().color(QPalette::Window), c(0xFF0B0F19));
    EXPECT_EQ(field->palette().color(QPalette::Base), c(0xFF1E293B));
}

TEST_F(AppStyleTest, HairlinesKeepTheirThemeColourUnderTheStyle) {
    // Inside a card, as on the checkout: what the window shows at the line, not the line drawn alone.
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->addSpacing(8);
    // The line is given the colour getter itself, so its colour is read again after each theme
    // change.
    QWidget* line = hairline(&AppColors::lineSoft);
    box->addWidget(line);
    box->addSpacing(8);
    window.layout()->addWidget(new AppCard(column));
    QColor before;
    for (const char* theme : {"emerald", "obsidian"}) {
        kasro::test::runTask(ThemeChoice::instance().set(QString::fromLatin1(theme)));
        QApplication::processEvents();
        const QImage shot = window.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // This is the middle of the line's top row, mapped into window coordinates because the
        // shot is of the whole window.
        const QPoint at = line->mapTo(&window, QPoint(line->width() / 2, 0));
        EXPECT_EQ(shot.pixelColor(at), AppColors::lineSoft()) << theme;
        if (before.isValid()) {
            // This is also checked against the previous theme's colour, so a line that stayed at
            // one colour fails even if that colour matched once.
            EXPECT_NE(shot.pixelColor(at), before) << theme;
        }
        before = shot.pixelColor(at);
    }
}

TEST_F(AppStyleTest, DesktopVariantIsDenserAndFollowsTheTheme) {
    // The default height is 48; applyDesktop lowers it to 40, keeps it through the theme change,
    // and passing false restores 48.
    EXPECT_EQ(button->sizeHint().height(), 48);
    AppStyle::applyDesktop(&window);
    QApplication::processEvents();
    EXPECT_EQ(button->sizeHint().height(), 40);

    kasro::test::runTask(ThemeChoice::instance().set("ocean"));
    QApplication::processEvents();
    EXPECT_EQ(buttonFill(), c(0xFF2563EB));
    EXPECT_EQ(button->sizeHint().height(), 40);

    AppStyle::applyDesktop(&window, false);
    QApplication::processEvents();
    EXPECT_EQ(button->sizeHint().height(), 48);
}

TEST_F(AppStyleTest, SelectedBoxesTakeTheThemeColourExceptOnTheDefault) {
    auto* ticked = new QCheckBox(QStringLiteral("Paid"));
    auto* open = new QCheckBox(QStringLiteral("Paid"));
    auto* chosen = new QRadioButton(QStringLiteral("Cash"));
    ticked->setChecked(true);
    chosen->setChecked(true);
    for (QWidget* w : {(QWidget*)ticked, (QWidget*)open, (QWidget*)chosen}) window.layout()->addWidget(w);
    QApplication::processEvents();
    // Under emerald the boxes must not show the accent the buttons use, while under ruby the
    // ticked and chosen boxes do.
    EXPECT_FALSE(shows(ticked, c(0xFF059669)));  // the default theme keeps the standard look
    EXPECT_FALSE(shows(chosen, c(0xFF059669)));

    kasro::test::runTask(ThemeChoice::instance().set("ruby"));
    QApplication::processEvents();
    EXPECT_TRUE(shows(ticked, c(0xFFE11D48)));
    EXPECT_TRUE(shows(ticked, c(0xFFFFFFFF)));  // the tick itself
    EXPECT_TRUE(shows(chosen, c(0xFFE11D48)));
    EXPECT_FALSE(shows(open, c(0xFFE11D48)));
    EXPECT_EQ(ticked->sizeHint(), open->sizeHint());  // ticking does not move the label
}

TEST_F(AppStyleTest, OwnWindowsAndTheirDialogsTakeTheThemeAndAPlatformDialogKeepsThePlatformLook) {
    // A dialog of ours, opened over the window, inherits the theme.
    QDialog ours(&window);
    auto* ourButton = new QPushButton(QStringLiteral("Save"), &ours);
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    const QImage ourShot = ourButton->grab().toImage();
    EXPECT_EQ(ourShot.pixelColor(ourShot.width() / 2, 6), c(0xFF059669));

    // The system print dialog is opened without a parent and marked: no theme rule reaches it, in
    // any theme, and it keeps the style's own palette.
    QDialog platform;
    platform.setProperty(kPlatformLookProperty, true);
    platform.setPalette(platform.style()->standardPalette());
    auto* platformButton = new QPushButton(QStringLiteral("Print"), &platform);
    platform.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&platform));
    kasro::test::runTask(ThemeChoice::instance().set("obsidian"));
    QApplication::processEvents();
    EXPECT_TRUE(platform.styleSheet().isEmpty());
    // A QStyleSheetStyle wrapping a widget's style means a style sheet reaches it; ours has one
    // and the marked dialog does not.
    EXPECT_STRNE(platformButton->style()->metaObject()->className(), "QStyleSheetStyle");
    EXPECT_STREQ(ourButton->style()->metaObject()->className(), "QStyleSheetStyle");
    EXPECT_EQ(platformButton->palette().color(QPalette::Button),
              platform.style()->standardPalette().color(QPalette::Button));
    EXPECT_EQ(buttonFill(), c(0xFF6366F1));
    // A window made after the theme was applied takes it before it is first shown.
    QWidget later;
    auto* laterButton = new QPushButton(QStringLiteral("Save"), &later);
    // The window is never shown; grab still renders it, which shows it already carries the
    // obsidian accent.
    const QImage laterShot = laterButton->grab().toImage();
    EXPECT_EQ(laterShot.pixelColor(laterShot.width() / 2, 6), c(0xFF6366F1));
}

TEST_F(AppStyleTest, UninstalledStyleIgnoresThemeChanges) {
    AppStyle::uninstall();
    QApplication::processEvents();
    // The fill after uninstall is the baseline, and a later theme change must leave it, and the
    // empty application style sheet, unchanged.
    const QColor standard = buttonFill();
    kasro::test::runTask(ThemeChoice::instance().set("ruby"));
    QApplication::processEvents();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(buttonFill(), standard);
}

}  // namespace
}  // namespace kasro
