// The sign-in screen: e-mail and password of a shop account, and the ways to registration, the
// forgotten-password pages and the support chat.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace kasro {

class FormField;
class BusyButton;
class KitButton;
class NoticeBox;
class PasswordField;

// Signs in through the session, asking before the records of another shop leave this device.
// `context` is the screen that asked (the dialog's place, and whether it is still shown).
QCoro::Task<> signInWithPrompts(QWidget* context, QString email, QString password);
// Asks whether the device may switch to the named shop; no when the screen is gone or on Cancel.
QCoro::Task<bool> confirmSwitch(QPointer<QWidget> context, QString shopName);

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    FormField* emailField() const { return m_email; }
    PasswordField* passwordField() const { return m_password; }
    BusyButton* signInButton() const { return m_signIn; }
    KitButton* forgotButton() const { return m_forgot; }
    KitButton* registerButton() const { return m_register; }
    KitButton* helpButton() const { return m_help; }
    // The failure box; hidden while there is no failure.
    NoticeBox* errorBox() const { return m_errorBox; }
    std::optional<QString> failure() const { return m_failure; }
    bool running() const { return m_running; }

    QCoro::Task<> submit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    QCoro::Task<> openForgot();
    QCoro::Task<> openRegister();

    FormField* m_email;
    PasswordField* m_password;
    BusyButton* m_signIn;
    KitButton* m_forgot;
    KitButton* m_register;
    KitButton* m_help;
    NoticeBox* m_errorBox;
    bool m_running = false;
    std::optional<QString> m_failure;
};

}  // namespace kasro
