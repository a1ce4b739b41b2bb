// The options editor offscreen under a host that keeps what it reports, as the product form does.
#include "screens/products/options_editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "screens/products/product_form_fixture.h"
#include "support/coro.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"

namespace kasro::test {
namespace {

using namespace product_form;

// The one message every refused change in the locked test must leave as the toast, whichever chip,
// tick or button was pressed.
const char* const kLocked = "Products for this choice are made already. Make one inactive to stop selling it.";

// A window with a toast host, the editor in it and the host's list.
struct EditorHost {
    // The host keeps the list the way the product form does: it starts from `start`, and passes
    // the same `locked` list both to the editor and again after each report.
    explicit EditorHost(ProductOptions start, ProductOptions locked = {}) : options(std::move(start)) {
        window = new QWidget;
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        editor = new OptionsEditor(
            options,
            [this, locked](ProductOptions next) {
                // Counting reports lets a test show that input which adds nothing new never
                // reaches the host.
                ++reports;
                // Storing the reported list and setting it back on the editor makes what the
                // editor shows next come from the host's copy, as under the form.
                options = std::move(next);
                editor->setOptions(options, locked);
            },
            locked);
        col->addWidget(editor);
        col->addStretch(1);
        // The frame over a page stack is what hosts toasts; `toast()` reads them back from it.
        frame = new AppFrame(new PageStack(page), window);
        outer->addWidget(frame);
        window->resize(760, 900);
        window->show();
        // Lets layout and showing finish before any test asks whether a part is visible.
        pump(10);
    }
    ~EditorHost() { delete window; }
    // Empty when no toast is up, so a test can compare against an empty string.
    QString toast() const { return frame->currentToast() ? frame->currentToast()->message() : QString(); }
    void type(const QString& option, const QString& text) {
        // Types into the named option's own add field and commits with Return; the pump lets the
        // report and the redraw that follows it run.
        QLineEdit* field = editor->_addFor(option);
        typeOver(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        pump(5);
    }
    ProductOptions options;
    int reports = 0;
    OptionsEditor* editor;
    QWidget* window;
    AppFrame* frame;
};

// Chip labels in their shown order, so chip rows compare as plain string lists.
QStringList texts(const QList<ChoiceChip*>& chips) {
    QStringList out;
    for (ChoiceChip* c : chips) out << c->text();
    return out;
}

TEST(OptionsEditor, TypedValuesAreAddedInOrderOnceEachAndTheFieldEmpties) {
    // Size starts with no values; "60 ml, 120 ml" splits on commas and trims to two values in
    // typed order.
    EditorHost h({{"Size", {}}});
    h.type("Size", "60 ml, 120 ml");
    EXPECT_EQ(h.options, (ProductOptions{{"Size", {"60 ml", "120 ml"}}}));
    EXPECT_TRUE(h.editor->_addFor("Size")->text().isEmpty());
    // "M" and "m" count as one value, so only "M" is added, in its first spelling.
    h.type("Size", "M, m");
    EXPECT_EQ(h.options[0].values, (QStringList{"60 ml", "120 ml", "M"}));
    const int before = h.reports;
    // Every piece here trims to nothing or to a value already held, so the list is unchanged and
    // no report is made, yet the field still clears.
    h.type("Size", " m ,M,, ");
    EXPECT_EQ(h.reports, before);  // nothing new: nothing reported
    EXPECT_TRUE(h.editor->_addFor("Size")->text().isEmpty());
    // Sizes of one's own stay chips after the preset's.
    EXPECT_EQ(texts(h.editor->sizeChips()).mid(7), (QStringList{"60 ml", "120 ml"}));
    // The second preset chip switches the preset to "numbers", which shows nine preset chips; "M"
    // is no longer among them, so it joins the own sizes after them.
    press(h.editor->presetChips()[1]);
    EXPECT_EQ(h.editor->preset(), "numbers");
    EXPECT_EQ(texts(h.editor->sizeChips()).mid(9), (QStringList{"60 ml", "120 ml", "M"}));
    // A preset switch changes only which chips show; the three values stay.
    EXPECT_EQ(h.options[0].values.size(), 3);
}

TEST(OptionsEditor, ColoursAreChipsByNameAndOwnColoursFollowSilver) {
    EditorHost h({});
    // The colour card's body stays hidden until its tick is set.
    EXPECT_FALSE(h.editor->colourBody()->isVisible());
    // Ticking adds a Colour option with no values yet.
    press(h.editor->colourTick());
    EXPECT_EQ(h.options, (ProductOptions{{"Colour", {}}}));
    ASSERT_TRUE(h.editor->colourBody()->isVisible());
    // Nineteen named colour chips come with the card.
    ASSERT_EQ(h.editor->colourChips().size(), 19);
    // "red" matches a named swatch, so the Red chip (index 3) is checked instead of a new chip
    // being made.
    h.type("Colour", "red");
    EXPECT_EQ(h.options[0].values, (QStringList{"red"}));
    EXPECT_EQ(h.editor->colourChips().size(), 19);  // "red" has a swatch: no chip of its own
    EXPECT_TRUE(h.editor->colourChips()[3]->isChecked());
    // "Rust" has no swatch, so it gets its own chip after the nineteen named ones, already
    // checked.
    h.type("Colour", "Rust");
    ASSERT_EQ(h.editor->colourChips().size(), 20);
    EXPECT_EQ(h.editor->colourChips()[19]->text(), "Rust");
    EXPECT_TRUE(h.editor->colourChips()[19]->isChecked());
    press(h.editor->colourChips()[3]);  // the Red chip takes "red" out
    EXPECT_EQ(h.options[0].values, (QStringList{"Rust"}));
    // A tap on the title row unticks the card and the option goes.
    QTest::mouseClick(h.editor->colourTitle(), Qt::LeftButton, {}, QPoint(h.editor->colourTitle()->width() / 2, 8));
    // Lets the untick reach the host before it is checked.
    pump(5);
    // The whole option goes even though it still holds "Rust".
    EXPECT_TRUE(h.options.isEmpty());
    EXPECT_FALSE(h.editor->colourTick()->isChecked());
}

TEST(OptionsEditor, LockedValuesAndTheirOptionsCannotBeTakenOut) {
    // One value each of Colour and Material is locked; Size is not locked at all.
    const ProductOptions locked{{"Colour", {"Red"}}, {"Material", {"Cotton"}}};
    EditorHost h({{"Colour", {"Red", "Blue"}}, {"Size", {"M"}}, {"Material", {"Cotton"}}}, locked);
    struct Case {
        const char* label;
        std::function<void()> act;
    };
    // Each action would take out a locked value or the option that holds one.
    const Case refused[] = {
        {"the Red chip", [&] { press(h.editor->colourChips()[3]); }},
        {"unticking colours", [&] { press(h.editor->colourTick()); }},
        {"removing a locked option", [&] { press(h.editor->removeButton("Material")); }},
        {"the locked chip of an option", [&] { press(h.editor->valueChips("Material")[0]); }},
    };
    for (const Case& c : refused) {
        // The snapshot shows that the list is left exactly as it was.
        const ProductOptions before = h.options;
        // A placeholder toast goes first, so the check below sees a message raised by this action,
        // not one left from the previous case.
        showToast(h.editor, QStringLiteral("-"));
        c.act();
        EXPECT_EQ(h.options, before) << c.label;
        EXPECT_EQ(h.toast(), kLocked) << c.label;
        // After a refusal the chip and the tick must still read as on, not only the list.
        EXPECT_TRUE(h.editor->colourChips()[3]->isChecked()) << c.label;
        EXPECT_TRUE(h.editor->colourTick()->isChecked()) << c.label;
    }
    // What is not made yet comes out; the locked colour keeps the option on.
    press(h.editor->colourChips()[10]);
    // Blue, which is not locked, comes out, while locked Red keeps both the value and the Colour
    // option.
    EXPECT_EQ(h.options[0], (ProductOption{"Colour", {"Red"}}));
    // Size, with no locked value, goes entirely, so Material moves to index 1.
    press(h.editor->sizeTick());
    EXPECT_EQ(h.options.size(), 2);
    EXPECT_EQ(h.options[1].name, "Material");
}

TEST(OptionsEditor, OwnOptionsKeepTheirPlaceAndTheAddButtonFollowsItsRule) {
    EditorHost h({{"Size", {"M"}}});
    QLineEdit* name = h.editor->newNameField();
    // The new-name field carries the editor's field length cap.
    EXPECT_EQ(name->maxLength(), OptionsEditor::kMaxField);
    // Refused: empty or blank names, and names that match Size or Colour after trimming and
    // ignoring case; Colour is refused here even though it is absent.
    const char* refused[] = {"", "   ", "size", " SIZE", " Colour ", "colour"};
    for (const char* t : refused) {
        typeOver(name, t);
        EXPECT_FALSE(h.editor->addOptionButton()->isEnabled()) << t;
    }
    // Leading spaces are trimmed, and the name is stored as "Material" with a capital.
    typeOver(name, " material");
    ASSERT_TRUE(h.editor->addOptionButton()->isEnabled());
    press(h.editor->addOptionButton());
    EXPECT_TRUE(name->text().isEmpty());
    typeOver(name, "fit");
    // Return in the name field adds the option just as the button does.
    QTest::keyClick(name, Qt::Key_Return);
    pump(5);
    // Own options are appended after Size in the order they were added, each with no values yet.
    EXPECT_EQ(h.options, (ProductOptions{{"Size", {"M"}}, {"Material", {}}, {"Fit", {}}}));
    // A name already taken by an own option is refused the same way.
    typeOver(name, "MATERIAL");
    EXPECT_FALSE(h.editor->addOptionButton()->isEnabled());

    // The second own option keeps its place when its values change.
    h.type("Fit", "Slim");
    // Giving Material values after Fit does not reorder them: Fit stays second and stays at index
    // 2 of the list.
    h.type("Material", "Cotton");
    EXPECT_EQ(h.editor->ownNames(), (QStringList{"Material", "Fit"}));
    EXPECT_EQ(h.options[2], (ProductOption{"Fit", {"Slim"}}));
    ASSERT_EQ(h.editor->valueChips("Fit").size(), 1);
    // Removing Material drops it from the own-option row and from the list, and Fit keeps its
    // values.
    press(h.editor->removeButton("Material"));
    EXPECT_EQ(h.editor->ownNames(), (QStringList{"Fit"}));
    EXPECT_EQ(h.options, (ProductOptions{{"Size", {"M"}}, {"Fit", {"Slim"}}}));
    // Pressing Fit's only chip takes the value out but keeps the option, now empty.
    press(h.editor->valueChips("Fit")[0]);
    EXPECT_EQ(h.options[1], (ProductOption{"Fit", {}}));
    // Add fields of own options share the same length cap.
    EXPECT_EQ(h.editor->_addFor("Fit")->maxLength(), OptionsEditor::kMaxField);
}

}  // namespace
}  // namespace kasro::test
