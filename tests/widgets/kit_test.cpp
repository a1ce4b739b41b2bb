/*
 * Checks the widget kit's building blocks under KitTest, which restores language and theme after
 * each test and runs the kit's timers on a manual clock. Some tests call pure helpers: badge
 * texts, tone colours, icon names and fonts. Others place widgets in a KitWindow, resize it across
 * the wide width, click or focus them, and compare grabbed images. The last test renders a KitText
 * and compares it pixel for pixel with its lines drawn directly by QPainter, using the same font,
 * colour, wrapped lines and alignment.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include "kit_fixture.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/tone.h"

namespace kasro {
namespace {

using test::KitTest;
using test::KitWindow;
using test::setLang;
using test::setTheme;

using KitElements = KitTest;

// Resizing to 600 and back to 1280 crosses the wide threshold (900) twice. The minimum height set
// by hand after construction must survive both crossings.
TEST_F(KitElements, AStyleSetLaterSurvivesTheWindowCrossingTheWideLine) {
    KitWindow window(1280, 600);
    auto* button = new BusyButton("Save", [] {});
    window.add(button);
    ButtonStyle tall = button->buttonStyle();
    tall.minimumSize = {0, 50};
    button->setButtonStyle(tall);
    window.window->resize(600, 600);
    QApplication::processEvents();
    window.window->resize(1280, 600);
    QApplication::processEvents();
    EXPECT_EQ(button->buttonStyle().minimumSize, QSize(0, 50));
}

// Counts above 99 read "99+". A one-digit badge has an 18 by 18 size hint; longer text keeps the
// 18 height and grows only in width.
TEST_F(KitElements, CountBadgeCapsAtNinetyNine) {
    EXPECT_EQ(CountBadge::textOf(99), QStringLiteral("99"));
    EXPECT_EQ(CountBadge::textOf(100), QStringLiteral("99+"));
    EXPECT_EQ(CountBadge::textOf(250), QStringLiteral("99+"));
    CountBadge one(1);
    EXPECT_EQ(one.sizeHint(), QSize(18, 18));
    EXPECT_EQ(CountBadge(100).sizeHint().height(), 18);
    EXPECT_GT(CountBadge(100).sizeHint().width(), 18);
}

TEST_F(KitElements, ChangeBadgeToneTextAndArrow) {
    struct Case {
        double percent;
        Tone tone;
        const char* text;
        bool up;
    };
    // The tone is neutral for 0 and 0.4, ok for gains and bad for losses. The text drops the sign
    // and the arrow carries the direction instead. A value of 10 or more shows no decimal (12.6
    // gives "13%"), while 9.96 keeps one decimal and so rounds to "10.0%".
    const Case cases[] = {
        {0, Tone::neutral, "0.0%", true}, {0.4, Tone::neutral, "0.4%", true}, {-0.5, Tone::bad, "0.5%", false},
        {12.6, Tone::ok, "13%", true},    {-250, Tone::bad, "250%", false},   {9.96, Tone::ok, "10.0%", true},
    };
    for (const Case& c : cases) {
        ChangeBadge badge(c.percent);
        EXPECT_EQ(badge.tone(), c.tone) << c.percent;
        EXPECT_EQ(badge.text(), QString::fromLatin1(c.text)) << c.percent;
        EXPECT_EQ(badge.up(), c.up) << c.percent;
    }
}

// Tone colours are read from the palette at call time. After the theme switch, the same tone gives
// the new theme's colour, and neutral still follows AppColors::muted.
TEST_F(KitElements, TonesFollowThePaletteAfterAThemeChange) {
    EXPECT_EQ(toneFg(Tone::neutral), AppColors::muted());
    EXPECT_EQ(toneBg(Tone::neutral), AppColors::lineSoft());
    EXPECT_EQ(toneFg(Tone::ok), QColor(0xFF065F46));
    EXPECT_EQ(toneBg(Tone::bad), QColor(0xFFFDE6E3));
    setTheme(QStringLiteral("obsidian"));
    EXPECT_EQ(toneFg(Tone::ok), QColor(0xFF9EA0F6));
    EXPECT_EQ(toneFg(Tone::neutral), AppColors::muted());
    EXPECT_EQ(toneBg(Tone::warn), QColor(0xFF3A2D0C));
}

// A RowSerial numbers only the card it wraps directly. Cards nested inside that card, cards
// without a RowSerial and a serial of 0 show no number. setSerial updates both the number and the
// label width once events are processed.
TEST_F(KitElements, CardShowsTheRowNumberOnceAndInnerCardsNone) {
    KitWindow window(1000);
    auto* innerCard = new AppCard(new QWidget);
    auto* outerCard = new AppCard(innerCard);
    auto* row = new RowSerial(7, 28, outerCard);
    auto* loose = new AppCard(new QWidget);
    auto* zero = new AppCard(new QWidget);
    window.add(row);
    window.add(loose);
    window.add(new RowSerial(0, 28, zero));
    EXPECT_EQ(outerCard->shownSerial(), 7);
    EXPECT_EQ(outerCard->serialLabel()->width(), 28);
    EXPECT_EQ(outerCard->serialLabel()->shownText(), QStringLiteral("7"));
    EXPECT_EQ(innerCard->shownSerial(), 0);
    EXPECT_EQ(loose->shownSerial(), 0);
    EXPECT_EQ(zero->shownSerial(), 0);
    row->setSerial(12, 34);
    QApplication::processEvents();
    EXPECT_EQ(outerCard->shownSerial(), 12);
    EXPECT_EQ(outerCard->serialLabel()->width(), 34);
    // The number sits inside the card's insets, the content to its right.
    EXPECT_EQ(outerCard->serialLabel()->x(), 16);
    EXPECT_EQ(innerCard->x(), 16 + 34);
}

// Zero insets let the magenta child reach the card's edges. The grab still shows the rounded
// corner and the top border over it, so the content is clipped to the card's shape.
TEST_F(KitElements, CardClipsContentThatReachesItsCorners) {
    KitWindow window(1000);
    auto* photo = new QWidget;  // content with its own background, edge to edge
    photo->setAutoFillBackground(true);
    QPalette palette = photo->palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    photo->setPalette(palette);
    photo->setMinimumHeight(60);
    auto* card = new AppCard(photo, CardOptions{.insets = {0, 0, 0, 0}});
    window.add(card);
    const QImage image = card->grab().toImage();
    // Points are scaled by devicePixelRatio because the grab holds device pixels on high-density
    // screens.
    const auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * image.devicePixelRatio()); };
    EXPECT_EQ(at(card->width() / 2, card->height() / 2), QColor(Qt::magenta));
    EXPECT_NE(at(1, 1), QColor(Qt::magenta));                  // the rounded corner
    EXPECT_NE(at(card->width() / 2, 0), QColor(Qt::magenta));  // the border stays visible
}

TEST_F(KitElements, CardTapRunsItsAction) {
    KitWindow window(1000);
    int taps = 0;
    // A click inside the card runs the onTap option exactly once.
    auto* card = new AppCard(new QWidget, CardOptions{.onTap = [&] { ++taps; }});
    card->setMinimumHeight(50);
    window.add(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

// The icon follows the tone. Body text has weight 600 when alone and 500 when a title of weight
// 800 sits above it. Bad-tone text uses the red ink.
TEST_F(KitElements, NoticeBoxIconAndWeights) {
    NoticeBox warn(QStringLiteral("Stock is low"), Tone::warn);
    EXPECT_EQ(warn.iconName(), QStringLiteral("warning_amber"));
    EXPECT_EQ(warn.textLabel()->textStyle().weight, 600);
    NoticeBox titled(QStringLiteral("Stock is low"), Tone::bad, {.title = QStringLiteral("Expired")});
    EXPECT_EQ(titled.textLabel()->textStyle().weight, 500);
    EXPECT_EQ(titled.titleLabel()->textStyle().weight, 800);
    EXPECT_EQ(titled.iconName(), QStringLiteral("error_outline"));
    EXPECT_EQ(NoticeBox::iconForTone(Tone::ok), QStringLiteral("check_circle_outline"));
    EXPECT_EQ(NoticeBox::iconForTone(Tone::neutral), QStringLiteral("info_outline"));
    EXPECT_EQ(titled.textLabel()->currentColor(), AppColors::redInk());
}

// The third argument marks the error as offline, which selects the offline heading and the
// wifi_off badge; without it, the generic heading and error_outline appear. After switching to ur,
// the same view shows its heading and retry label in that language without being rebuilt.
TEST_F(KitElements, ErrorViewHeadingByKindAndTranslated) {
    int retries = 0;
    ErrorView offline(
        QStringLiteral("No internet connection. Check your network and try again."), [&] { ++retries; }, true);
    EXPECT_EQ(offline.headingLabel()->shownText(), QStringLiteral("You are offline"));
    EXPECT_EQ(offline.badge()->iconName(), QStringLiteral("wifi_off"));
    EXPECT_EQ(offline.badge()->tone(), Tone::bad);
    ErrorView failed(QStringLiteral("x"), [] {});
    EXPECT_EQ(failed.headingLabel()->shownText(), QStringLiteral("Could not load"));
    EXPECT_EQ(failed.badge()->iconName(), QStringLiteral("error_outline"));
    offline.retryButton()->click();
    EXPECT_EQ(retries, 1);
    setLang(QStringLiteral("ur"));
    EXPECT_EQ(offline.headingLabel()->shownText(), QStringLiteral("Aap offline hain"));
    EXPECT_EQ(offline.retryButton()->shownLabel(), QStringLiteral("Dobara koshish karein"));
}

// A button constructed busy swallows clicks without becoming disabled. After setBusy(false), one
// click runs the action once.
TEST_F(KitElements, BusyButtonNeverRunsWhileBusy) {
    int saves = 0;
    BusyButton button(
        QStringLiteral("Save"), [&] { ++saves; }, true);
    button.resize(120, 40);
    button.show();
    for (int i = 0; i < 3; ++i) QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(button.isEnabled());
    button.setBusy(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
}

// Focus gained when the window activates paints the same as no focus, while focus gained by Tab
// changes the image. clearFocus comes first so that the second setFocus is a real focus change.
TEST_F(KitElements, FocusRingOnlyAfterKeyboardTravel) {
    KitWindow window(1000);
    auto* button = new WebButton(
        QStringLiteral("Export"), QStringLiteral("download"), [] {}, WebButtonKind::outline);
    window.add(button);
    const QImage plain = button->grab().toImage();
    button->setFocus(Qt::ActiveWindowFocusReason);  // the window opening on the page
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(button->grab().toImage(), plain);
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_NE(button->grab().toImage(), plain);
}

// A null action leaves the button disabled. The amber kind paints accent on amberOn and is 40
// high.
TEST_F(KitElements, WebButtonWithoutActionIsDisabled) {
    WebButton off(QStringLiteral("Export"), QStringLiteral("download"), nullptr, WebButtonKind::outline);
    EXPECT_FALSE(off.isEnabled());
    WebButton amber(
        QStringLiteral("New Sale"), QStringLiteral("add"), [] {}, WebButtonKind::amber);
    EXPECT_EQ(amber.buttonStyle().background(), AppColors::accent());
    EXPECT_EQ(amber.buttonStyle().foreground(), AppColors::amberOn());
    EXPECT_EQ(amber.sizeHint().height(), 40);
}

// Each element decides which of its texts are translated. InfoRow translates its label but not its
// value. KpiTile translates its label and upper-cases it, and hides its sub line when that text is
// empty.
TEST_F(KitElements, TextsTranslatedOrNotAsEachElementSays) {
    setLang(QStringLiteral("ur"));
    InfoRow row(QStringLiteral("Clear"), QStringLiteral("Clear"));
    EXPECT_EQ(row.labelText()->shownText(), QStringLiteral("Saaf karein"));
    EXPECT_EQ(row.valueText()->shownText(), QStringLiteral("Clear"));
    KpiTile tile(QStringLiteral("Clear"), QStringLiteral("Rs 1,200"), QString(), 3.0, QStringLiteral("payments"),
                 Tone::ok);
    EXPECT_EQ(tile.labelText()->shownText(), QStringLiteral("SAAF KAREIN"));
    EXPECT_TRUE(tile.subText()->isHidden());
    EXPECT_EQ(tile.valueText()->shownText(), QStringLiteral("Rs 1,200"));
    RequiredLabel required(QStringLiteral("Name"));
    EXPECT_EQ(required.text(), QStringLiteral("Name"));
}

// The scale drops below 1 when the text is too wide and is clamped at 1 when there is room.
TEST_F(KitElements, OneLineShrinksButNeverGrows) {
    OneLine line(QStringLiteral("Saving a very long label that cannot fit"));
    line.resize(40, 20);
    EXPECT_LT(line.shrinkScale(), 1.0);
    line.resize(2000, 20);
    EXPECT_DOUBLE_EQ(line.shrinkScale(), 1.0);
}

// setTranslated(false) keeps the measured text exactly as given. Two baselines are taken: one line
// at width 2000, and wrapped at width 60. Each later step returns to a baseline state and expects
// the same number, so a measure left over from before a change would fail.
TEST_F(KitElements, WrappedTextMeasuresFollowItsTextStyleAndScale) {
    KitText text(QStringLiteral("one two three four five six"), TextStyle{14});
    text.setTranslated(false);
    const int oneLine = text.heightForWidth(2000);
    const int narrow = text.heightForWidth(60);
    ASSERT_GT(narrow, oneLine);
    // Every change of what is measured is seen by the next question at the same widths.
    text.setText(QStringLiteral("one"));
    EXPECT_EQ(text.heightForWidth(60), oneLine);
    text.setText(QStringLiteral("one two three four five six"));
    EXPECT_EQ(text.heightForWidth(60), narrow);
    text.setMaxLines(2);
    // With at most two lines, linesFor cuts the wrapped text to two.
    EXPECT_EQ(text.linesFor(60).size(), 2);
    text.setMaxLines(0);
    text.setStyle(TextStyle{28});
    EXPECT_GT(text.heightForWidth(2000), oneLine);
    EXPECT_GT(text.sizeHint().width(), 2 * QFontMetricsF(uiFont(14)).horizontalAdvance(QStringLiteral("one two")));
    text.setStyle(TextStyle{14});
    EXPECT_EQ(text.heightForWidth(2000), oneLine);
    const int wide = text.sizeHint().width();
    // The text scale is application-wide, so it is set back to 1.0 before the test ends.
    setTextScale(1.5);
    EXPECT_GT(text.heightForWidth(2000), oneLine);
    EXPECT_GT(text.sizeHint().width(), wide);
    setTextScale(1.0);
    EXPECT_EQ(text.heightForWidth(2000), oneLine);
    EXPECT_EQ(text.sizeHint().width(), wide);
}

TEST_F(KitElements, FontHasTheWeightsAndTheIconsDrawAsGlyphs) {
    // uiFont takes size, weight and letter spacing, and the Inter family must actually resolve.
    const QFont bold = uiFont(13.5, 800, -0.4);
    EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Inter"));
    EXPECT_EQ(bold.weight(), QFont::ExtraBold);
    EXPECT_NEAR(QFontInfo(uiFont(20)).pixelSize(), 20, 1);
    // Each look is its own font: the size, weight and spacing all tell them apart.
    EXPECT_EQ(uiFont(13.5, 800).letterSpacing(), 0);
    EXPECT_EQ(uiFont(13.5, 400, -0.4).weight(), QFont::Normal);
    EXPECT_EQ(uiFont(13.5, 800, -0.4), bold);
    // A ligature draws one glyph about one em wide, not the letters of its name.
    const QFontMetricsF icons(iconFont(24));
    EXPECT_NEAR(icons.horizontalAdvance(QStringLiteral("wifi_off")), 24, 2);
}

// Lines are shaped once and drawn from then on; what lands on screen must be what drawing each line
// afresh gives, pixel for pixel, for Latin, Urdu (a fallback font with its own ascent), mixed and
// wrapped texts at each alignment, and again after the text changes.
TEST_F(KitElements, PaintedLinesMatchDrawingTheTextAfresh) {
    // The two strings written as code points are in Urdu script. The last text is long enough to
    // wrap at width 120.
    const QString texts[] = {QStringLiteral("Rs 1,250.50"), QStringLiteral("\u0686\u06CC\u0646\u06CC"),
                             QStringLiteral("Sugar \u0686\u06CC\u0646\u06CC 2 kg"),
                             QStringLiteral("one two three four five six seven eight")};
    const Qt::Alignment aligns[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignVCenter,
                                    Qt::AlignHCenter | Qt::AlignBottom};
    for (const QString& shown : texts) {
        for (const Qt::Alignment align : aligns) {
            KitText text(QStringLiteral("x"), TextStyle{15, 600});
            text.setTranslated(false);
            text.setAlignment(align);
            text.resize(120, 90);
            // The second pass changes the text, so lines kept from the first pass must not be
            // reused.
            for (int pass = 0; pass < 2; ++pass) {
                text.setText(pass == 0 ? shown : shown + QStringLiteral(" 7"));
                QImage painted(text.size(), QImage::Format_ARGB32_Premultiplied);
                painted.fill(Qt::transparent);
                // The first render lets the widget shape its lines. Clearing and rendering again
                // makes the compared image the second paint.
                text.render(&painted, {}, {}, QWidget::DrawChildren);
                painted.fill(Qt::transparent);
                text.render(&painted, {}, {}, QWidget::DrawChildren);  // this paint draws the kept lines

                // The expected image lays the lines out again by hand. The vertical start comes
                // from line height times line count, each line is placed left, right or centred by
                // its own advance, and the baseline sits at the ascent. For example, at height 90
                // with two 20-pixel lines, AlignVCenter starts at y = (90 - 40) / 2 = 25.
                QImage expected(text.size(), QImage::Format_ARGB32_Premultiplied);
                expected.fill(Qt::transparent);
                QPainter p(&expected);
                // The antialiasing hints must match the widget's for the comparison to be exact to
                // the pixel.
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setRenderHint(QPainter::Antialiasing);
                const QFont font = text.textFont();
                const QFontMetricsF fm(font);
                p.setFont(font);
                p.setPen(text.currentColor());
                const QStringList lines = text.linesFor(text.width());
                const double lineH = fm.height();
                double y = 0;
                if (align & Qt::AlignVCenter) y = (text.height() - lineH * lines.size()) / 2;
                if (align & Qt::AlignBottom) y = text.height() - lineH * lines.size();
                for (const QString& line : lines) {
                    const double w = fm.horizontalAdvance(line);
                    const double x = (align & Qt::AlignRight)     ? text.width() - w
                                     : (align & Qt::AlignHCenter) ? (text.width() - w) / 2
                                                                  : 0;
                    p.drawText(QPointF(x, y + fm.ascent()), line);
                    y += lineH;
                }
                p.end();
                EXPECT_EQ(painted, expected) << text.shownText().toStdString() << " align " << int(align);
            }
        }
    }
}

}  // namespace
}  // namespace kasro
