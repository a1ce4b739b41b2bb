// The pieces every account page shares: the page frame, the message above a form, the labelled
// text field with its rule, the e-mailed code field, the password field and the brand mark.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/field_rules.h"
#include "widgets/fonts.h"
#include "widgets/form.h"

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
    void changeEvent(QEvent* event) override;

private:
    // The measure is asked on every layout pass; shaping the wordmark each time is most of the sign-in
    // page's start. Dropped when the font, the language or the theme changes.
    void remeasure();

    double m_size;
    mutable std::optional<QSize> m_hint;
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

// The password input: hidden text with an eye toggle ("Show password" / "Hide password"), a lock.
class PasswordField : public FormField {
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

}  // namespace kasro
