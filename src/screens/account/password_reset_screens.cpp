/*
 * Runs the two-page password reset. ForgotPasswordScreen takes the email, asks the service to send
 * a code for "reset" and on success replaces itself on the page stack with ResetPasswordScreen for
 * the same email. That page checks the six-digit code and the two passwords, posts them to
 * /auth/reset-password and on success returns to the first page of the stack; it can also ask for
 * a new code. Both pages keep their state in running flags and error or info texts, and show it
 * through sync(), which ends every state change.
 */
#include "screens/account/password_reset_screens.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/tr.h"
#include "data/account_requests.h"
#include "data/api_client.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {
constexpr int kResetFormWidth = 440;
}

// ---- ForgotPasswordScreen

ForgotPasswordScreen::ForgotPasswordScreen(const QString& email, QWidget* parent)
    : AccountPage(kResetFormWidth, QStringLiteral("Forgot password?"),
                  QStringLiteral("Enter your email. We will send a 6-digit code to set a new password."),
                  QStringLiteral("lock_reset"), parent) {
    m_message = new FormMessage;
    content()->addWidget(m_message);
    m_email = new FormField(QStringLiteral("Email"));
    // The email typed on the sign-in screen is carried over.
    m_email->setText(email);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                             Qt::ImhNoPredictiveText);
    m_email->lineEdit()->setProperty("kasroAutofill", QStringLiteral("email"));
    m_email->setRule(&emailRule);
    connect(m_email, &FormField::submitted, this, [this] { startDetached(submit()); });
    content()->addWidget(m_email);
    m_send = new BusyButton(
        QStringLiteral("Send code"), [this] { startDetached(submit()); }, false, QStringLiteral("send"));
    m_send->setMinimumHeight(48);
    content()->addWidget(m_send);
    content()->addSpacing(8);
    m_back = new KitButton(QStringLiteral("Back to sign in"), Icon(), &textButtonStyle);
    m_back->setOnPressed([this] { PageStack::closePage(this); });
    content()->addWidget(m_back, 0, Qt::AlignHCenter);
    sync();
}

void ForgotPasswordScreen::showEvent(QShowEvent* event) {
    AccountPage::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        // Focus goes to the email only on the first show and only when it is empty, so a prefilled
        // email does not get the caret.
        if (m_email->text().isEmpty()) m_email->lineEdit()->setFocus();
    }
}

void ForgotPasswordScreen::sync() {
    // The error is shown as given and in the error tone; an empty error hides the message.
    m_message->set(m_error, false, false);
    m_send->setBusy(m_running);
}

QCoro::Task<> ForgotPasswordScreen::submit() {
    if (m_running) co_return;
    // Only the email is validated; an invalid email returns before any state changes.
    if (!m_email->validate()) co_return;
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    m_running = true;
    m_error.clear();
    sync();
    // The code is requested for the trimmed email, which is also the one handed to the next page.
    const QString email = m_email->text().trimmed();
    QPointer<ForgotPasswordScreen> self(this);
    try {
        auto task = requestEmailCode(email, QStringLiteral("reset"));
        co_await std::move(task);
        if (!self) co_return;
        // This page gives way to the next one: closed first, so the new page is the only one above
        // the sign-in screen.
        if (PageStack* stack = PageStack::of(this)) {
            stack->close(this);
            stack->push(new ResetPasswordScreen(email));
            co_return;
        }
    } catch (const ApiException& e) {
        // The service's message is kept as it came; sync shows it untranslated.
        if (self) m_error = e.message;
    } catch (...) {
        // Any other failure gets the general message, translated here because sync shows the error
        // text untranslated.
        if (self) m_error = kasro::tr(ApiException::generalMessage());
    }
    // Reached after a failure, or after a sent code when there is no page stack; the page then
    // stays and its busy state is reset.
    if (!self) co_return;
    m_running = false;
    sync();
}

// ---- ResetPasswordScreen

ResetPasswordScreen::ResetPasswordScreen(const QString& email, QWidget* parent)
    : AccountPage(kResetFormWidth, QStringLiteral("Set a new password"),
                  // Joined at run time: shown as it is.
                  QStringLiteral("Enter the code sent to ") + email + QStringLiteral(" and choose a new password."),
                  QStringLiteral("password"), parent),
      m_emailText(email) {
    // The subtitle holds the email, so it is not looked up in the tables.
    subtitleText()->setTranslated(false);
    // The joined sentence is kept apart so that sync can tell it from a later fixed one, because
    // only an info text that differs from it is translated. After a resend, "A new code is on its
    // way." is looked up; the joined sentence never is.
    m_joinedInfo = QStringLiteral("If ") + email + QStringLiteral(" has an account, we sent a 6-digit code to it.");
    m_info = m_joinedInfo;
    m_message = new FormMessage;
    content()->addWidget(m_message);
    m_code = new CodeField;
    content()->addWidget(m_code);
    m_password = new PasswordField(QStringLiteral("New password (6 or more characters)"), &passwordRule, true);
    content()->addWidget(m_password);
    m_again = new PasswordField(
        QStringLiteral("Confirm new password"),
        [this](const QString& text) -> FieldMessage {
            // Compares with the first password at validation time, so a change to either field is
            // seen on the next submit.
            if (text != m_password->text()) return QStringLiteral("Passwords do not match");
            return std::nullopt;
        },
        true);
    m_again->setTranslatedErrors(true);
    content()->addWidget(m_again);
    connect(m_password, &FormField::submitted, this, [this] { m_again->lineEdit()->setFocus(); });
    connect(m_again, &FormField::submitted, this, [this] { startDetached(submit()); });
    m_save = new BusyButton(
        QStringLiteral("Save new password"), [this] { startDetached(submit()); }, false, QStringLiteral("key"));
    m_save->setMinimumHeight(48);
    content()->addWidget(m_save);
    content()->addSpacing(10);
    m_resend = new KitButton(QStringLiteral("Send a new code"), QStringLiteral("refresh"), &outlinedButtonStyle);
    m_resend->setOnPressed([this] { startDetached(resend()); });
    m_resend->setMinimumHeight(44);
    content()->addWidget(m_resend);
    sync();
}

void ResetPasswordScreen::sync() {
    // An error hides the information until the next request clears it.
    if (!m_error.isEmpty())
        m_message->set(m_error, false, m_ownError);
    else
        m_message->set(m_info, true, m_info != m_joinedInfo);
    m_save->setBusy(m_saving);
    m_resend->setBusy(m_resending);
    // The resend button is disabled while its request runs; saving has its own flag, m_saving.
    m_resend->setEnabled(!m_resending);
}

QCoro::Task<> ResetPasswordScreen::submit() {
    if (m_saving) co_return;
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    // The code field keeps only digits and at most six of them, so a length of six means a full
    // code. A shorter code gets the screen's own message, which is translated.
    if (m_code->text().size() != 6) {
        m_error = QStringLiteral("Enter the 6-digit code from the email.");
        m_ownError = true;
        sync();
        co_return;
    }
    // The two passwords are validated only once the code has six digits.
    if (!validateFields({m_password, m_again})) co_return;
    m_saving = true;
    // Clearing the error lets the info text show again while saving.
    m_error.clear();
    sync();
    Json body = Json::object();
    body["email"] = m_emailText;
    body["code"] = m_code->text();
    body["password"] = m_password->text();
    QPointer<ResetPasswordScreen> self(this);
    try {
        auto task = ApiClient::instance().remotePost(QStringLiteral("/auth/reset-password"), std::move(body));
        co_await std::move(task);
        if (!self) co_return;
        showToast(this, QStringLiteral("Password changed. Please sign in."));
        if (PageStack* stack = PageStack::of(this)) {
            // After the toast, popToFirst returns to the bottom page of the stack, so both reset
            // pages are gone.
            stack->popToFirst();
            co_return;
        }
    } catch (const ApiException& e) {
        if (self) {
            m_error = e.message;
            // m_ownError records whether sync should translate the error: false for the service's
            // words, true for the general message.
            m_ownError = false;
        }
    } catch (...) {
        if (self) {
            m_error = ApiException::generalMessage();
            m_ownError = true;
        }
    }
    if (!self) co_return;
    m_saving = false;
    sync();
}

QCoro::Task<> ResetPasswordScreen::resend() {
    // A resend while one is running is ignored; it neither waits for a save nor blocks one.
    if (m_resending) co_return;
    m_resending = true;
    m_error.clear();
    sync();
    QPointer<ResetPasswordScreen> self(this);
    try {
        auto task = requestEmailCode(m_emailText, QStringLiteral("reset"));
        co_await std::move(task);
        // The new info is set only on success; with m_error empty, sync shows it in the success
        // tone.
        if (self) m_info = QStringLiteral("A new code is on its way.");
    } catch (const ApiException& e) {
        if (self) {
            m_error = e.message;
            m_ownError = false;
        }
    } catch (...) {
        if (self) {
            m_error = ApiException::generalMessage();
            m_ownError = true;
        }
    }
    if (!self) co_return;
    m_resending = false;
    sync();
}

}  // namespace kasro
