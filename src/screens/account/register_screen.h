// Shop registration: the data mode, the shop and its owner, the e-mail (confirmed with a code when
// the service asks for it) and the password; the service signs the device in to the new shop.
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "core/kit_timer.h"
#include "screens/common/account_kit.h"

class QBoxLayout;

namespace kasro {

class BusyButton;
class KitButton;
class KitText;

// One of the two data-mode cards: icon, title, a line; tinted with a thicker border when chosen.
class ModeCard : public QWidget {
    Q_OBJECT
public:
    ModeCard(const Icon& icon, const QString& title, const QString& text, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_selected = false;
};

// Two widgets side by side in equal columns while the row is at least 500 wide, else stacked.
class FieldPair : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 500;
    FieldPair(QWidget* first, QWidget* second, QWidget* parent = nullptr);
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_box;
};

class RegisterScreen : public AccountPage {
    Q_OBJECT
public:
    explicit RegisterScreen(QWidget* parent = nullptr);
    ~RegisterScreen() override;

    static constexpr int kWaitSeconds = 60;

    // The confirmation setting: none until the configuration was read.
    std::optional<bool> codeRequired() const { return m_required; }
    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    bool running() const { return m_running; }
    bool codeRunning() const { return m_codeRunning; }
    int secondsLeft() const { return m_seconds; }
    QString sentTo() const { return m_sentTo; }

    ModeCard* onlineCard() const { return m_online; }
    ModeCard* offlineCard() const { return m_offline; }
    FieldPair* namesPair() const { return m_namesPair; }
    FormField* shopField() const { return m_shop; }
    FormField* ownerField() const { return m_owner; }
    FormField* phoneField() const { return m_phone; }
    FormField* emailField() const { return m_email; }
    FormField* codeField() const { return m_code; }
    QWidget* codeRow() const { return m_codeRow; }
    KitButton* codeButton() const { return m_codeButton; }
    KitText* codeNote() const { return m_codeNote; }
    PasswordField* passwordField() const { return m_password; }
    PasswordField* againField() const { return m_again; }
    BusyButton* createButton() const { return m_create; }
    KitText* codeNeeded() const { return m_codeNeeded; }
    FormMessage* formMessage() const { return m_formMessage; }
    KitButton* signInButton() const { return m_signIn; }
    // The button's text as shown: "Get code", "Resend code" or "Resend in 30s".
    QString codeButtonText() const;

    QCoro::Task<> getCode();
    QCoro::Task<> submit();

private:
    QCoro::Task<> loadConfig();
    void startWait(int seconds);
    void tick();
    void emailChanged();
    bool codeReady() const;
    bool askCode() const { return m_required.value_or(true); }
    void sync();

    ModeCard* m_online;
    ModeCard* m_offline;
    FieldPair* m_namesPair;
    FormField* m_shop;
    FormField* m_owner;
    FormField* m_phone;
    FormField* m_email;
    QWidget* m_codeRow;
    FormField* m_code;
    KitButton* m_codeButton;
    KitText* m_codeNote;
    PasswordField* m_password;
    PasswordField* m_again;
    BusyButton* m_create;
    KitText* m_codeNeeded;
    FormMessage* m_formMessage;
    KitButton* m_signIn;

    QString m_mode = QStringLiteral("online");
    bool m_running = false;
    QString m_formText;
    bool m_formOwn = false;  // the form message is our own sentence (translated)
    std::optional<bool> m_required;
    bool m_codeRunning = false;
    QString m_sentTo;
    int m_seconds = 0;
    KitTimer m_timer;
};

}  // namespace kasro
