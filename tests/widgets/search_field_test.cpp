#include "widgets/search_field.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "kit_fixture.h"
#include "widgets/kit_button.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::pump;

TEST(SearchField, TypingWithinTheDebounceGivesOneChange) {
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QSignalSpy changes(field, &SearchField::changed);
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("abc"), Qt::NoModifier, 50);
    EXPECT_TRUE(field->clearButton()->isVisible());
    pump(200);
    EXPECT_EQ(changes.count(), 0);
    pump(250);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("abc"));
}

TEST(SearchField, EnterReportsTrimmedTextOnceThenSubmits) {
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
    pump(500);
    EXPECT_EQ(events, (QStringList{QStringLiteral("change:word"), QStringLiteral("submit:word")}));
}

TEST(SearchField, ClearReportsEmptyAtOnceAndHidesTheButton) {
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QSignalSpy changes(field, &SearchField::changed);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("milk"));
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toString(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());
    pump(450);
    EXPECT_EQ(changes.count(), 1);  // the pending report was cancelled
}

TEST(SearchField, WideBoxIsFortyHighAndTheHintIsTranslated) {
    KitWindow wide(1000), narrow(600);
    auto* a = new SearchField(QStringLiteral("Search products..."));
    auto* b = new SearchField(QStringLiteral("Search products..."));
    wide.add(a);
    narrow.add(b);
    EXPECT_EQ(a->height(), 40);
    EXPECT_EQ(b->height(), 48);
    EXPECT_EQ(a->lineEdit()->placeholderText(), QStringLiteral("Search products..."));
    EXPECT_EQ(a->debounceMs(), 350);
    test::setLang(QStringLiteral("ur"));
    EXPECT_EQ(a->lineEdit()->placeholderText(), QStringLiteral("Products dhoondein..."));
    test::setLang(QStringLiteral("en"));
}

TEST(SearchField, TextSetByTheScreenReportsNothing) {
    KitWindow window(1000);
    auto* field = new SearchField;
    window.add(field);
    QSignalSpy changes(field, &SearchField::changed);
    field->setText(QStringLiteral("preset"));
    pump(400);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(field->clearButton()->isVisible());
}

}  // namespace
}  // namespace kasro
