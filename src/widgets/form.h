// The form kit: one set of labelled fields and one host that saves them. Copy the worked form in
// tests/widgets/form_example_test.cpp (README "Worked form").
//
// Fields: `FormField` is the labelled input (label, input, help or error line under it) with a rule
// from core/field_rules.h that runs when the form validates. Make one of a kind with
// `FormField::make(kind, label)`: text, money, quantity, phone or date; each kind filters what can be
// typed and carries its one rule (money: an amount of 0 or more, typed with thousands grouped and
// read with parseMoney; quantity: a number above 0; phone: realPhoneRule; date: a day "YYYY-MM-DD").
// A form described as data lists `FieldDef`s (key, label, kind, required, rule, lines) and lets the
// host build them (`FormPage::addField(def)`, or `makeField(def)` for a form of its own). A choice is
// `ChoiceField` (a drop-down list under its label). `validateFields` runs every rule so that every
// message shows; `checkFields` also scrolls to the first field in error and gives it the focus.
//
// Host: `FormPage` is the form host: its `save()` validates the fields (nothing is sent while a rule
// refuses), then runs the kit's one action runner (widgets/feedback.h, `runAction`): busy state, the
// request, one error sentence (the ApiException's message, else the general sentence), the check that
// the form is still there after the answer, and the closing of whatever holds it with the result (a
// kit sheet with closeWith, else its page with PageStack::closePage). `FormFrame` is the body of a
// form in a sheet or dialog: the fields scroll, the button row under them stays in view.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/field_rules.h"

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace kasro {

class BusyButton;
class KitText;
class NoticeBox;

// A notice above a form: success tone with a read-letter icon, or error tone with an error icon.
class FormMessage : public QWidget {
    Q_OBJECT
public:
    explicit FormMessage(const QString& text = {}, bool ok = false, QWidget* parent = nullptr);
    // Shows the message (looked up in the tables unless `translated` is false: the service's words
    // and texts joined at run time); an empty text hides the notice.
    void set(const QString& text, bool ok = false, bool translated = true);
    QString text() const { return m_text; }
    bool ok() const { return m_ok; }
    NoticeBox* box() const { return m_box; }

private:
    NoticeBox* m_box;
    QString m_text;
    bool m_ok = false;
};

// A rule of a field: the message to show under it, or none when the text passes.
using FieldRule = std::function<FieldMessage(const QString&)>;

// The kinds of field a form is made of.
// number: a signed amount typed plainly (opening balances); email: text on the e-mail keyboard.
enum class FieldKind { text, money, quantity, phone, date, choice, number, email };

// A labelled text input of a form: label, input, the line under it (help or error).
// The rule runs only when the form validates.
class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString& label, QWidget* parent = nullptr);
    // A field of a kind (not choice: see ChoiceField) with the kind's typing filter and rule; the
    // rule of a text field is none (setRule to add one).
    static FormField* make(FieldKind kind, const QString& label, QWidget* parent = nullptr);

    FieldKind kind() const { return m_kind; }
    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    // The input's hint, looked up in the tables unless `translated` is false (example values).
    void setHint(const QString& hint, bool translated = true);
    // The muted line under the input while there is no error (empty for none).
    void setHelp(const QString& english);
    void setRule(FieldRule rule) { m_rule = std::move(rule); }
    // The error under the input; none clears it. The kit's rules and the service answer in words
    // shown as given; a screen's own sentences are looked up (setTranslatedErrors).
    void setError(const std::optional<QString>& message);
    void setError(const std::optional<QString>& message, bool translated);
    // Whether the rule's messages are the screen's own sentences, shown translated (default no).
    void setTranslatedErrors(bool on) { m_translateErrors = on; }
    std::optional<QString> error() const { return m_error; }
    // Runs the rule and shows its message; true when it passes.
    bool validate();
    KitText* labelText() const { return m_label; }
    KitText* helpText() const { return m_help; }
    KitText* errorText() const { return m_errorText; }
    // Where the input sits, for fields that add a button beside it.
    QBoxLayout* inputRow() const { return m_row; }
    // A leading icon in the input, recoloured with the theme.
    void setLeadIcon(const QString& icon);
    // Makes the input a text box of one to `most` lines: it grows as the text wraps or breaks, then
    // scrolls; Enter starts a new line. Text, hint, icon, rule and a limit of maxLength characters
    // stay the field's (lineEdit() follows the box's text).
    QPlainTextEdit* setLines(int most, int maxLength);
    QPlainTextEdit* linesBox() const { return m_lines; }
    // The input that takes the focus: the text box of a field of several lines, else the line.
    QWidget* input() const;
    // The red mark after the label of a field that must be filled (the label follows the language).
    void setRequired(bool on);
    bool required() const { return m_required; }
    // Money fields: the typed amount read with the one money parser (0 when empty).
    double money() const;

    // The money input: the shop's currency in front, thousands grouped as typed, at most two
    // decimals; `signedInput` lets one leading minus stand.
    static void attachMoney(FormField* field, bool signedInput);

    // Typing filter: every character that does not match `allowed` is dropped, and the text is cut
    // to at most maxLength characters; pasted text is filtered the same way.
    static void filterInput(QLineEdit* edit, const QString& allowedChar, int maxLength);

Q_SIGNALS:
    // Enter in the input.
    void submitted();

protected:
    bool event(QEvent* event) override;

private:
    void syncLines();
    void fitLines();
    KitText* m_label;
    QLineEdit* m_edit;
    QPlainTextEdit* m_lines = nullptr;
    int m_mostLines = 1;
    QString m_leadIcon;
    QBoxLayout* m_row;
    KitText* m_help;
    KitText* m_errorText;
    QString m_helpEnglish;
    QString m_hint;
    bool m_hintTranslated = true;
    std::optional<QString> m_error;
    FieldRule m_rule;
    bool m_translateErrors = false;
    bool m_ruleError = false;  // the error shown is the rule's, cleared as the text comes to pass it
    FieldKind m_kind = FieldKind::text;
    bool m_required = false;
    QWidget* m_requiredMark = nullptr;
    QString m_labelEnglish;
};

// A choice under its label: the options' values and English labels (translated on screen); the
// first option is chosen at the start.
class ChoiceField : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;  // English
    };
    ChoiceField(const QString& label, QList<Option> options, QWidget* parent = nullptr);
    QComboBox* comboBox() const { return m_combo; }
    QString value() const;
    void setValue(const QString& value);
    KitText* labelText() const { return m_label; }

private:
    void retranslate();
    KitText* m_label;
    QComboBox* m_combo;
    QList<Option> m_options;
};

// A money field (FieldKind::money); `signedInput`: one leading minus may stand (a stored negative
// amount), and the field has no rule of its own.
FormField* moneyField(const QString& label, bool signedInput = false, QWidget* parent = nullptr);

// Runs every field's rule (all of them, so every message shows); true when all pass.
bool validateFields(const QList<FormField*>& fields);
// validateFields, then scrolls to the first field in error and gives it the focus.
bool checkFields(const QList<FormField*>& fields);
// Scrolls every scroll area above the widget so that it shows (a field in error, a message).
void revealWidget(QWidget* widget);
// Gives the focus to the first field whose text is empty (the first field when none is), once the
// form is on screen.
void focusFirstEmpty(const QList<FormField*>& fields);

// One field of a form described as data.
struct FieldDef {
    QString key;
    QString label;  // English
    FieldKind kind = FieldKind::text;
    bool required = false;
    FieldRule rule{};  // the form's own rule, run after the kind's and the required one
    int lines = 1;     // above 1: a text box that grows up to that many lines
    int maxLength = 255;
    QString icon{};  // a leading icon, when named
};
// The message of an empty field that must be filled: "Enter the {what}" with the label in lower case.
QString requiredMessage(const QString& englishLabel);
// Builds the field a definition describes: its kind's filter and rule, the required mark and rule,
// the form's own rule, lines and length. Its errors are shown translated.
FormField* makeField(const FieldDef& def, QWidget* parent = nullptr);

// The body of a form in a sheet or dialog: the fields' column scrolls, the button row under it does
// not, so the main button stays in view in a small window. Only as tall as it needs.
class FormFrame : public QWidget {
    Q_OBJECT
public:
    explicit FormFrame(QWidget* parent = nullptr);
    // The fields' column, inside the scroll.
    QVBoxLayout* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The button row under the scroll (replaces an earlier one).
    void setActions(QWidget* row);
    QWidget* actions() const { return m_actions; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The room around the fields (left, top, right; bottom is under the button row).
    void setPadding(QMargins pad);

private:
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QWidget* m_holder = nullptr;
    QMargins m_pad{20, 8, 20, 20};
    QVBoxLayout* m_body;
    QVBoxLayout* m_outer;
    QWidget* m_actions = nullptr;
};

// How a bare labelled field looks: its label's size and the field's least height.
struct FieldLook {
    double labelPx = 12;
    int height = 40;
};
// A bare single-line field under its label, both added to col (the bill cards and sheets). The label
// translates itself unless told not to; a leading icon, when named, follows the theme.
QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon = {}, KitText** labelOut = nullptr,
                         bool translated = true, FieldLook look = {});
// Typing filters of the kinds: money (digits and "."), phone (digits, "+", "-" and spaces), quantity
// (digits and "."), date (digits and "-").
void moneyOnly(QLineEdit* edit);
void phoneOnly(QLineEdit* edit);
void quantityOnly(QLineEdit* edit);
void dateOnly(QLineEdit* edit);

// Makes a form built as one column (its top box layout) fit a sheet: everything but its button row
// (the FormActions in that column) moves into a scroll, and the row stays under it, in view however
// small the window. The widgets stay the form's own. `pad` is the room added around the form's own
// margins. Answers the form.
QWidget* scrollForm(QWidget* form, QMargins pad = {20, 8, 20, 20});

// The form host. Subclasses build their fields (registering those whose rules run with addField, or
// described as FieldDefs), then implement send(): the data operation, answering the form's result.
// save():
//  1. does nothing while busy; runs every field's rule and check(): a refusal shows, the first field
//     in error scrolls into view with the focus, and nothing is sent;
//  2. runs the action runner (runAction): busy state on (the save button, setBusy); awaits send();
//  3. the form gone meanwhile: nothing more; a failure: one sentence (showFormError), busy off, the
//     typed values kept;
//  4. success: closes what holds it with the result (its kit sheet, else its page).
class FormPage : public QWidget {
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr);
    // Registers a field whose rule runs on save (placing it is the page's business); returns it.
    template <class F>
    F* addField(F* field) {
        m_fields.append(field);
        return field;
    }
    // Builds the field a definition describes and registers it under its key.
    FormField* addField(const FieldDef& def);
    const QList<FormField*>& fields() const { return m_fields; }
    // The field registered under a key (none for an unknown key) and its text.
    FormField* field(const QString& key) const;
    QString value(const QString& key) const;
    // Enter in any single-line field saves (forms with one main action).
    void submitOnEnter();
    // The button that shows the busy state (made by the page).
    void setSaveButton(BusyButton* button) { m_save = button; }
    BusyButton* saveButton() const { return m_save; }
    // Where the one error sentence shows when the page has no showFormError of its own.
    void setMessage(FormMessage* message) { m_message = message; }
    FormMessage* message() const { return m_message; }
    bool busy() const { return m_busy; }
    // The error sentence shown last (empty for none).
    QString formError() const { return m_formError; }

    QCoro::Task<> save();

protected:
    // A check over the whole form after the fields' rules: the English sentence, or none.
    virtual std::optional<QString> check() { return std::nullopt; }
    // The data operation; its value closes the page.
    virtual QCoro::Task<QVariant> send() = 0;
    // The busy state; the default marks the save button busy.
    virtual void setBusy(bool busy);
    // Shows a sentence (empty: clears); `translated`: an English sentence of the page to look up.
    virtual void showFormError(const QString& sentence, bool translated);

private:
    QList<FormField*> m_fields;
    QHash<QString, FormField*> m_byKey;
    QPointer<BusyButton> m_save;
    QPointer<FormMessage> m_message;
    bool m_busy = false;
    QString m_formError;
};

}  // namespace kasro
