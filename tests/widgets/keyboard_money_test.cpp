/*
 * Checks the money-entry helpers and the Enter-key focus filter. groupThousands, moneyFieldText
 * and parseMoney are checked against fixed tables. ThousandsInputFormatter is checked directly on
 * text-and-caret pairs, and again through real key presses into a QLineEdit it is attached to.
 * EnterMovesFocus is checked over a form of mixed editors whose fixture installs the filter in its
 * constructor and removes it in its destructor; a separate test shows that Enter leaves focus in
 * place when the filter is absent. The last test opens the shortcuts sheet and closes it through
 * its Close button.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include "kit_fixture.h"
#include "widgets/feedback.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/money_input.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::settle;

TEST(MoneyInput, GroupThousands) {
    // The table covers empty input and leading zeros collapsing ("007" becomes "7", "000" becomes
    // "0"). It also covers a comma after every three integer digits, and a fractional part left
    // ungrouped, so "1234.5" becomes "1,234.5".
    const std::vector<std::pair<QString, QString>> cases = {{"", ""},
                                                            {"7", "7"},
                                                            {"007", "7"},
                                                            {"000", "0"},
                                                            {"1234", "1,234"},
                                                            {"1234567", "1,234,567"},
                                                            {"123", "123"},
                                                            {"1234.5", "1,234.5"},
                                                            {".", "."},
                                                            {"0.50", "0.50"},
                                                            {"100000", "100,000"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(groupThousands(in), out) << in.toStdString();
}

TEST(MoneyInput, FieldTextAndParsing) {
    // Values round to two decimals and drop trailing zeros: 12.567 shows "12.57", 12.50 shows
    // "12.5" and 100.00 shows "100". A value that rounds to zero, such as -0.001, shows "0" with
    // no sign.
    EXPECT_EQ(moneyFieldText(1234567.891), "1,234,567.89");
    EXPECT_EQ(moneyFieldText(-0.5), "-0.5");
    EXPECT_EQ(moneyFieldText(-12.5), "-12.5");
    EXPECT_EQ(moneyFieldText(std::nullopt), "0");
    // With the second argument set, zero and a missing value show as empty rather than as "0".
    EXPECT_EQ(moneyFieldText(0, true), "");
    EXPECT_EQ(moneyFieldText(std::nullopt, true), "");
    EXPECT_EQ(moneyFieldText(12.567), "12.57");
    EXPECT_EQ(moneyFieldText(2000), "2,000");
    EXPECT_EQ(moneyFieldText(12.50), "12.5");
    EXPECT_EQ(moneyFieldText(100.00), "100");
    EXPECT_EQ(moneyFieldText(-0.001), "0");
    // Grouping commas and surrounding spaces are stripped. Text that is not a finite number,
    // including "nan" and "inf", parses as 0.
    EXPECT_DOUBLE_EQ(parseMoney("1,234,567.89"), 1234567.89);
    EXPECT_DOUBLE_EQ(parseMoney("  12.5 "), 12.5);
    EXPECT_DOUBLE_EQ(parseMoney(""), 0);
    EXPECT_DOUBLE_EQ(parseMoney("tea"), 0);
    EXPECT_DOUBLE_EQ(parseMoney("nan"), 0);
    EXPECT_DOUBLE_EQ(parseMoney("inf"), 0);
}

TEST(MoneyInput, FormatterRule) {
    ThousandsInputFormatter f;
    struct Case {
        QString text;
        int caret;
        QString shown;
        int shownCaret;
    };
    // Each case gives the edited text and caret, then the text and caret shown afterwards. For
    // example, "12,45" with the caret at 3 loses its misplaced comma, giving "1245", which is
    // regrouped as "1,245"; the caret stays after the "2", now at index 3. Fraction digits past
    // two are cut, a second point is dropped, and signs and letters are removed. A caret past the
    // end (99) lands at the end of the shown text.
    const std::vector<Case> cases = {
        {"0045", 4, "45", 2},
        {"7.999", 5, "7.99", 4},
        {"12.345", 6, "12.34", 5},
        {"12,45", 3, "1,245", 3},
        {"1,34", 1, "134", 1},
        {"1234", 4, "1,234", 5},
        {"12.3.4", 6, "12.34", 5},
        {".", 1, ".", 1},
        {"-5", 2, "5", 1},
        {"1,234.5", 7, "1,234.5", 7},
        {"Rs 12a3.4.5", 11, "123.45", 6},
        {"", 0, "", 0},
        {"1234", 99, "1,234", 5},
    };
    for (const Case& c : cases) {
        // Each case passes an empty previous value, so only the new text and caret vary.
        const auto out = f.formatEditUpdate({}, {c.text, c.caret});
        EXPECT_EQ(out.text, c.shown) << c.text.toStdString();
        EXPECT_EQ(out.caret, c.shownCaret) << c.text.toStdString();
    }
}

TEST(MoneyInput, TypingIntoAField) {
    KitWindow window(600);
    auto* field = new QLineEdit;
    // Once attached, typed keys pass through the same rule as the table above.
    ThousandsInputFormatter::attach(field);
    window.add(field);
    field->setFocus();
    QTest::keyClicks(field, "1234");
    EXPECT_EQ(field->text(), "1,234");
    EXPECT_EQ(field->cursorPosition(), 5);
    // A typed minus is rejected, so the text is unchanged.
    QTest::keyClick(field, Qt::Key_Minus);
    EXPECT_EQ(field->text(), "1,234");
    field->setText("12,345");
    field->setCursorPosition(4);  // after the 3
    // Backspace after the "3" of "12,345" leaves "12,45" with the caret at 3. This is the table
    // case above, regrouped to "1,245".
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "1,245");
    EXPECT_EQ(field->cursorPosition(), 3);  // after the 2
    field->clear();
    QTest::keyClicks(field, "0045");
    EXPECT_EQ(field->text(), "45");
    field->clear();
    QTest::keyClicks(field, "7.999");
    EXPECT_EQ(field->text(), "7.99");
}

// One window holds two adjacent plain line edits, a spin box, a multi-line editor, a search field,
// a line edit marked as handling Enter itself, and an editable combo box. The Enter filter is
// active only while the fixture lives.
struct FormFixture {
    FormFixture() : window(700) {
        EnterMovesFocus::install();
        first = new QLineEdit;
        second = new QLineEdit;
        spin = new QSpinBox;
        note = new QPlainTextEdit;
        search = new SearchField;
        own = new QLineEdit;
        EnterMovesFocus::setHandlesEnter(own);
        combo = new QComboBox;
        combo->setEditable(true);
        for (QWidget* w : std::initializer_list<QWidget*>{first, second, spin, note, search, own, combo}) window.add(w);
        window.window->activateWindow();
    }
    // Uninstalling here keeps the filter installed by the constructor from reaching later tests.
    ~FormFixture() { EnterMovesFocus::uninstall(); }
    // The target is focused and events are flushed so the focus change takes effect. The key is
    // then pressed on whichever widget actually holds focus, which may differ from the target;
    // after another flush, the widget focused afterwards is returned.
    QWidget* focusAfterEnter(QWidget* target, Qt::KeyboardModifiers mods = {}, Qt::Key key = Qt::Key_Return) {
        target->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
        return QApplication::focusWidget();
    }
    KitWindow window;
    QLineEdit* first;
    QLineEdit* second;
    QSpinBox* spin;
    QPlainTextEdit* note;
    SearchField* search;
    QLineEdit* own;
    QComboBox* combo;
};

TEST(EnterMovesFocus, MovesOnFromPlainFieldsOnly) {
    FormFixture f;
    EXPECT_EQ(f.focusAfterEnter(f.first), f.second);
    EXPECT_EQ(f.focusAfterEnter(f.first, {}, Qt::Key_Enter), f.second);  // numpad Enter
    // Shift or Control with Return leaves focus where it is.
    EXPECT_EQ(f.focusAfterEnter(f.first, Qt::ShiftModifier), f.first);
    EXPECT_EQ(f.focusAfterEnter(f.first, Qt::ControlModifier), f.first);
    // For the spin box, focus does not stay in its inner line edit.
    EXPECT_NE(f.focusAfterEnter(f.spin), f.spin->findChild<QLineEdit*>());
    // A multi-line editor keeps Enter for a new line.
    EXPECT_EQ(f.focusAfterEnter(f.note), f.note);
    EXPECT_EQ(f.note->toPlainText(), "\n");  // the note got its new line
    // The search field, the line edit marked with setHandlesEnter and the editable combo box all
    // keep focus on Enter.
    EXPECT_EQ(f.focusAfterEnter(f.search->lineEdit()), f.search->lineEdit());
    EXPECT_EQ(f.focusAfterEnter(f.own), f.own);
    EXPECT_EQ(f.focusAfterEnter(f.combo), f.combo);
    // A line edit whose enterKeyType property is EnterKeySearch is treated like one that handles
    // Enter itself.
    f.second->setProperty("enterKeyType", int(Qt::EnterKeySearch));
    EXPECT_EQ(f.focusAfterEnter(f.second), f.second);
    EXPECT_FALSE(EnterMovesFocus::movesOn(nullptr));
}

TEST(EnterMovesFocus, WithoutTheFilterEnterStays) {
    KitWindow window(600);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    window.add(a);
    window.add(b);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), a);
}

// The texts are gathered from every KitText in the sheet, so headings and section titles are
// checked as shown.
TEST(Shortcuts, DialogListsBothSectionsAndCloses) {
    KitWindow window(1200, 800);
    AppSheet* sheet = openShortcuts(window.page);
    ASSERT_NE(sheet, nullptr);
    settle();
    QStringList texts;
    for (KitText* t : sheet->findChildren<KitText*>()) texts << t->text();
    EXPECT_TRUE(texts.contains("Keyboard shortcuts"));
    EXPECT_TRUE(texts.contains("EVERYWHERE"));
    EXPECT_TRUE(texts.contains("NEW SALE"));
    EXPECT_TRUE(texts.contains("Next field (forms)"));
    EXPECT_TRUE(texts.contains("Full screen"));
    bool finished = false;
    // Connecting before the click and checking right after it shows that finished is emitted
    // during the click itself.
    QObject::connect(sheet, &AppSheet::finished, [&] { finished = true; });
    for (KitButton* b : sheet->findChildren<KitButton*>())
        if (b->label() == QLatin1String("Close")) b->click();
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace kasro
