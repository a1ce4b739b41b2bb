// The two pages of a forgotten password: ask for a code by e-mail, then set a new password with it.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "screens/common/account_kit.h"

namespace kasro {

class BusyButton;
class KitButton;

class ForgotPasswordScreen : public AccountPage {
    Q_OBJECT
public:
    // `email`: what the sign-in screen held, trimmed; may be empty.
    explicit ForgotPasswordScreen(const QString& email, QWidget* parent = nullptr);

    FormField* emailField() const { return m_email; }
    BusyButton* sendButton() const { return m_send; }
    KitButton* backButton() const { return m_back; }
    FormMessage* message() const { return m_message; }
    bool running() const { return m_running; }

    QCoro::Task<> submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    FormField* m_email;
    FormMessage* m_message;
    BusyButton* m_send;
    KitButton* m_back;
    bool m_running = false;
    bool m_focused = false;
    QString m_error;
};

class ResetPasswordScreen : public AccountPage {
    Q_OBJECT
public:
    // `email`: the address the code was sent to.
    explicit ResetPasswordScreen(const QString& email, QWidget* parent = nullptr);

    QString email() const { return m_emailText; }
    CodeField* codeField() const { return m_code; }
    PasswordField* passwordField() const { return m_password; }
    PasswordField* againField() const { return m_again; }
    BusyButton* saveButton() const { return m_save; }
    KitButton* resendButton() const { return m_resend; }
    FormMessage* message() const { return m_message; }
    bool saving() const { return m_saving; }
    bool resending() const { return m_resending; }

    QCoro::Task<> submit();
    QCoro::Task<> resend();

private:
    void sync();
    QString m_emailText;
    FormMessage* m_message;
    CodeField* m_code;
    PasswordField* m_password;
    PasswordField* m_again;
    BusyButton* m_save;
    KitButton* m_resend;
    bool m_saving = false;
    bool m_resending = false;
    QString m_error;
    bool m_ownError = false;  // our own sentence (translated), not the service's words
    QString m_info;
    QString m_joinedInfo;  // the opening line, joined at run time and shown as it is
};

}  // namespace kasro
