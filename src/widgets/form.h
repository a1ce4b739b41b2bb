// The form kit: one set of labelled fields and one page that saves them. Copy the worked form in
// tests/widgets/form_example_test.cpp (README "Worked form").
//
// Fields: `FormField` is the labelled single-line input (label, input, help or error line under it)
// with a rule from core/field_rules.h that runs when the form validates. Make one of a kind with
// `FormField::make(kind, label)`: text, money, quantity, phone or date; each kind filters what can be
// typed and carries its rule (money: an amount of 0 or more; quantity: a number above 0; phone: the
// phone rule; date: a day "YYYY-MM-DD"). A choice is `ChoiceField` (a drop-down list under its label).
// `validateFields` runs every rule so that every message shows.
//
// Page: `FormPage` is a page whose `save()` validates the fields (nothing is sent while a rule
// refuses), runs the busy state, shows one error sentence (the ApiException's message, else the
// general sentence), checks that the page is still there after the answer, and closes the page with
// the result (PageStack::closePage).
#pragma once

#include <QCoroTask>
#include <QList>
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
enum class FieldKind { text, money, quantity, phone, date, choice };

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

// Runs every field's rule (all of them, so every message shows); true when all pass.
bool validateFields(const QList<FormField*>& fields);

// How a bare labelled field looks: its label's size and the field's least height.
struct FieldLook {
    double labelPx = 12;
    int height = 40;
};
// A bare single-line field under its label, both added to col (the bill cards and sheets). The label
// translates itself unless told not to; a leading icon, when named, follows the theme.
QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon = {}, KitText** labelOut = nullptr,
                         bool translated = true, FieldLook look = {});
// Typing filters of the kinds: money (digits and "."), phone (digits, "+" and spaces), quantity
// (digits and "."), date (digits and "-").
void moneyOnly(QLineEdit* edit);
void phoneOnly(QLineEdit* edit);
void quantityOnly(QLineEdit* edit);
void dateOnly(QLineEdit* edit);

// A page that saves a form. Subclasses build their fields (registering those whose rules run with
// addField), then implement send(): the data operation, answering the page's result. save():
//  1. does nothing while busy; runs every field's rule and check(): a refusal shows and nothing is sent;
//  2. busy state on (the save button, setBusy); 3. awaits send();
//  4. the page gone meanwhile: nothing more; a failure: one sentence (showFormError), busy off;
//  5. success: PageStack::closePage(this, result).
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
    const QList<FormField*>& fields() const { return m_fields; }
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
    QPointer<BusyButton> m_save;
    QPointer<FormMessage> m_message;
    bool m_busy = false;
    QString m_formError;
};

}  // namespace kasro
