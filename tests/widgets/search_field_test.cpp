/*
 * Drives a SearchField inside a KitWindow whose timers only move when the test advances them, so
 * each delay is the sum of the advance calls. The tests expect typed text to be reported through
 * changed once, after a quiet period. Enter and the clear button are expected to report at once
 * and to cancel the pending report. Text set from code is expected to report nothing.
 */
#include "widgets/search_field.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "kit_fixture.h"
#include "widgets/kit_button.h"

namespace kasro {
namespace {

using test::KitWindow;

// Each key is expected to restart the delay. Keys land at 50, 100 and 150 ms, so the report is due
// at 150 + 350 = 500. The advances to 350 and 499 stop short of it, and the final one reaches it.
TEST(SearchField, TypingWithinTheDebounceGivesOneChange) {
    test::ManualTimers clock;
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    // The spy keeps every emission with its arguments, so changes[0][0] is the text of the first
    // report.
    QSignalSpy changes(field, &SearchField::changed);
    field->lineEdit()->setFocus();
    for (const QChar c : QStringLiteral("abc")) {  // a key every 50 ms
        clock.advance(50);
        QTest::keyClicks(field->lineEdit(), QString(c));
    }
    // The clear button is expected to show as soon as the box has text, before any report has gone
    // out.
    EXPECT_TRUE(field->clearButton()->isVisible());
    clock.advance(200);
    EXPECT_EQ(changes.count(), 0);
    clock.advance(149);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(field->isPending());
    clock.advance(1);  // 350 ms after the last key
    ASSERT_EQ(changes.count(), 1);
    EXPECT_FALSE(field->isPending());
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("abc"));
}

// Both signals append to one list, so the final check covers their order as well as their count.
// The 500 ms advance passes the 350 ms delay, so a leftover debounced report would show up as a
// third entry.
TEST(SearchField, EnterReportsTrimmedTextOnceThenSubmits) {
    test::ManualTimers clock;
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QStringList events;
    QObject::connect(field, &SearchField::changed, [&](const QString& t) { events << QStringLiteral("change:") + t; });
    QObject::connect(field, &SearchField::submitted,
                     [&](const QString& t) { events << QStringLiteral("submit:") + t; });
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("  word  "));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    clock.advance(500);
    EXPECT_EQ(events, (QStringList{QStringLiteral("change:word"), QStringLiteral("submit:word")}));
}

// No focus is set because keyClicks sends the key events straight to the line edit.
TEST(SearchField, ClearReportsEmptyAtOnceAndHidesTheButton) {
    test::ManualTimers clock;
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QSignalSpy changes(field, &SearchField::changed);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("milk"));
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    // The empty report comes at once, not after the delay.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toString(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());
    // 450 ms is past the 350 ms delay started by typing "milk", so a report that had not been
    // cancelled would arrive here.
    clock.advance(450);
    EXPECT_EQ(changes.count(), 1);  // the pending report was cancelled
}

TEST(SearchField, WideBoxIsFortyHighAndTheHintIsTranslated) {
    KitWindow wide(1000), narrow(600);
    auto* a = new SearchField(QStringLiteral("Search products..."));
    auto* b = new SearchField(QStringLiteral("Search products..."));
    wide.add(a);
    narrow.add(b);
    // The height follows the window width: a 1000-wide window gives 40 and a 600-wide window gives
    // 48.
    EXPECT_EQ(a->height(), 40);
    EXPECT_EQ(b->height(), 48);
    EXPECT_EQ(a->lineEdit()->placeholderText(), QStringLiteral("Search products..."));
    EXPECT_EQ(a->debounceMs(), 350);
    test::setLang(QStringLiteral("ur"));
    // The placeholder is expected to follow a language change without being set again.
    EXPECT_EQ(a->lineEdit()->placeholderText(), QStringLiteral("Products dhoondein..."));
    // Switching back to English keeps the next tests in English.
    test::setLang(QStringLiteral("en"));
}

TEST(SearchField, TextSetByTheScreenReportsNothing) {
    test::ManualTimers clock;
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QSignalSpy changes(field, &SearchField::changed);
    // setText fills the box and shows the clear button, but it is expected to start no report,
    // even after the 350 ms delay has passed.
    field->setText(QStringLiteral("preset"));
    clock.advance(400);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(field->clearButton()->isVisible());
}

}  // namespace
}  // namespace kasro
