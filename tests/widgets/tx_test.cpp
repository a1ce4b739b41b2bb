/*
 * Checks that Tx labels follow a language switch in place, that TxOptions reach the label, and
 * that line limits with an ellipsis shorten the shown text while fullText() and the tooltip keep
 * the whole. Each test gets its own store and forces English before and after, so a switch made in
 * one test never carries into the next.
 */
#include "widgets/tx.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include "core/lang.h"
#include "data/store_fixture.h"
#include "support/coro.h"

using namespace kasro;
using kasro::test::runTask;

namespace {
// The language switch saves its setting, so each test has its own store.
class TxTest : public kasro::test::StoreTest {
protected:
    // The store is set up first because the language switch saves its setting there.
    void SetUp() override {
        StoreTest::SetUp();
        runTask(Lang::instance().set(QStringLiteral("en")));
    }
    // Teardown runs in the reverse order: English is restored while the store still exists, and
    // only then is the store torn down.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        StoreTest::TearDown();
    }
};
}  // namespace

TEST_F(TxTest, FollowsTheLanguageWithoutBeingRebuilt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* title = new Tx(QStringLiteral("Welcome back"));
    auto* days = new Tx(QStringLiteral("Last {n} days"), Json({{"n", 7}}));
    auto* cancel = new Tx(QStringLiteral("Cancel"));
    layout->addWidget(title);
    layout->addWidget(days);
    layout->addWidget(cancel);
    window.show();

    EXPECT_EQ(title->text(), "Welcome back");
    EXPECT_EQ(days->text(), "Last 7 days");

    // The same widgets now show the Urdu entries. The {n} placeholder is filled again from the
    // Json given at construction, so 7 still appears. "Cancel" stays English, and english() still
    // returns the source string.
    runTask(Lang::instance().set(QStringLiteral("ur")));
    EXPECT_EQ(title->text(), "Khush aamdeed");
    EXPECT_EQ(days->text(), "Pichle 7 din");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(title->english(), "Welcome back");

    runTask(Lang::instance().set(QStringLiteral("en")));
    EXPECT_EQ(title->text(), "Welcome back");
}

TEST_F(TxTest, PresentationOptionsReachTheLabel) {
    TxOptions opts;
    opts.alignment = Qt::AlignRight | Qt::AlignVCenter;
    opts.color = QColor(QStringLiteral("#ff0000"));
    Tx label(QStringLiteral("Cash"), opts);
    EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#ff0000")));
    // Word wrap is on even though the options never ask for it.
    EXPECT_TRUE(label.wordWrap());
}

TEST_F(TxTest, OneLineWithEllipsisKeepsTheWholeTextForTheTooltip) {
    TxOptions opts;
    opts.maxLines = 1;
    opts.overflow = TxOverflow::Ellipsis;
    const QString longText = QStringLiteral("Something went wrong. Please try again.");
    Tx label(longText, opts);
    // At 60 px the sentence cannot fit, so the shown text ends in U+2026 and the tooltip carries
    // the whole. Widening to 2000 px shows everything and empties the tooltip.
    label.resize(60, 30);
    label.show();
    EXPECT_NE(label.text(), longText);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_EQ(label.fullText(), longText);
    EXPECT_EQ(label.toolTip(), longText);
    label.resize(2000, 30);
    EXPECT_EQ(label.text(), longText);
    EXPECT_TRUE(label.toolTip().isEmpty());  // nothing hidden any more
}

TEST_F(TxTest, LineLimitCutsAtTheLastAllowedLine) {
    TxOptions opts;
    opts.maxLines = 2;
    opts.overflow = TxOverflow::Ellipsis;
    const QString longText = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    Tx label(longText, opts);
    // Each line is only as wide as "three four " plus 4 px, so the twelve words need more than two
    // lines. With maxLines 2 the text keeps exactly one newline, and the second line ends in the
    // ellipsis.
    const int wordWidth = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("three four "));
    label.resize(wordWidth + 4, 200);
    label.show();
    EXPECT_EQ(label.text().count(QLatin1Char('\n')), 1) << label.text().toStdString();
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_EQ(label.toolTip(), longText);

    // Wrapped onto fewer lines than allowed: everything shows, so there is no tooltip.
    opts.maxLines = 3;
    // These five words wrap within the three lines allowed, so nothing is cut and no tooltip is
    // set.
    Tx three(QStringLiteral("one two three four five"), opts);
    three.resize(wordWidth + 4, 200);
    three.show();
    EXPECT_TRUE(three.toolTip().isEmpty()) << three.text().toStdString();
}
