// The pieces every account page shares: the page frame, the message above a form, the labelled
// text field with its rule, the e-mailed code field, the password field and the brand mark.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/field_rules.h"
#include "widgets/fonts.h"

class QAction;
class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace kasro {

class KitText;
class NoticeBox;

// The product mark: the logo and the "Kasro" wordmark, every measure derived from the logo's height.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(double size, QWidget* parent = nullptr);
    double markSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

// The frame of the account pages: an empty top bar (the way back), then a centred scrolling
// column at most maxWidth wide with the brand mark (or the icon in an ok-toned badge), the title,
// the subtitle and the page's own content.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(int maxWidth, const QString& title, const QString& subtitle, const Icon& icon = {},
                QWidget* parent = nullptr);
    // The column the page's content goes into, under the subtitle.
    QVBoxLayout* content() const { return m_content; }
    KitText* titleText() const { return m_title; }
    KitText* subtitleText() const { return m_subtitle; }
    QWidget* topBar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_bar;
    KitText* m_title;
    KitText* m_subtitle;
    QVBoxLayout* m_content;
};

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

// A labelled text input of an account form: label, input, the line under it (help or error).
// The rule runs only when the form validates.
class AccountField : public QWidget {
    Q_OBJECT
public:
    explicit AccountField(const QString& label, QWidget* parent = nullptr);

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

    // Typing filter: every character that does not match `allowed` is dropped, and the text is cut
    // to at most maxLength characters; pasted text is filtered the same way.
    static void filterInput(QLineEdit* edit, const QString& allowedChar, int maxLength);

Q_SIGNALS:
    // Enter in the input.
    void submitted();

private:
    void syncLines();
    KitText* m_label;
    QLineEdit* m_edit;
    QBoxLayout* m_row;
    KitText* m_help;
    KitText* m_errorText;
    QString m_helpEnglish;
    QString m_hint;
    bool m_hintTranslated = true;
    std::optional<QString> m_error;
    FieldRule m_rule;
    bool m_translateErrors = false;
};

// The password input: hidden text with an eye toggle ("Show password" / "Hide password"), a lock.
class PasswordField : public AccountField {
    Q_OBJECT
public:
    PasswordField(const QString& label, FieldRule rule = {}, bool isNew = false, QWidget* parent = nullptr);
    bool obscured() const { return m_obscured; }
    // Shows or hides the text, as the eye button does.
    void toggle();
    QAction* toggleAction() const { return m_eye; }

private:
    void syncLook();
    bool m_obscured = true;
    QAction* m_lock;
    QAction* m_eye;
};

// The input of an e-mailed 6-digit code: centred large digits, digits only, at most 6; it takes
// the focus when first shown.
class CodeField : public QWidget {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    bool m_focused = false;
};

// Runs every field's rule (all of them, so every message shows); true when all pass.
bool validateFields(const QList<AccountField*>& fields);

}  // namespace kasro
