/*
 * Builds the sign-in screen and runs sign-in through the session. The constructor lays out a
 * centred column of fields and buttons. submit() validates both fields, sets the running state,
 * awaits signInWithPrompts and then keeps any failure, and sync() mirrors m_running and m_failure
 * into the button and the error box. signInWithPrompts hands the session a callback built on
 * confirmSwitch, which asks the user before another shop's records are removed. The other buttons
 * open the forgotten-password and registration pages on the page stack, or the support chat, each
 * as a detached task.
 */
#include "screens/account/login_screen.h"

#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/account/password_reset_screens.h"
#include "screens/account/register_screen.h"
#include "screens/common/account_kit.h"
#include "screens/screens.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/links.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {
constexpr int kLoginColumnWidth = 420;

// A thin line with a short text in its middle.
QWidget* dividerWith(const QString& text) {
    // Two one-pixel lines with stretch 1 each share the row's width evenly around the label, whose
    // own width is taken first.
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 18, 0, 18);
    box->setSpacing(12);
    auto line = [] {
        auto* l = new QFrame;
        l->setProperty("kasroRole", QStringLiteral("divider"));
        l->setFixedHeight(1);
        return l;
    };
    box->addWidget(line(), 1, Qt::AlignVCenter);
    auto* label = new KitText(text, TextStyle{12.5, 500, 0, 0, &AppColors::muted});
    label->setFit(KitText::Fit::Clip);
    box->addWidget(label, 0, Qt::AlignVCenter);
    box->addWidget(line(), 1, Qt::AlignVCenter);
    return row;
}
}  // namespace

QCoro::Task<bool> confirmSwitch(QPointer<QWidget> context, QString shopName) {
    // A screen that is gone or hidden gives the dialog no place, so the switch is refused without
    // asking.
    if (!context || !context->isVisible()) co_return false;
    // Joined at run time: no table entry matches it, so it shows as it is.
    // Temporaries are kept out of the co_await expressions: GCC 12 may destroy them twice there.
    auto ask = confirmDialog(context, QStringLiteral("Use ") + shopName + QStringLiteral(" on this device?"),
                             QStringLiteral("This device has records of another shop. They will be removed from "
                                            "this device. Records already sent online are safe."),
                             QStringLiteral("Continue"), {.danger = true});
    // context is a QPointer. If the screen is destroyed while the dialog is open, it becomes null
    // and the answer turns into false even after Continue.
    const bool go = co_await std::move(ask);
    co_return go&& context;
}

QCoro::Task<> signInWithPrompts(QWidget* context, QString email, QString password) {
    // The callback holds a QPointer rather than the raw pointer, so a call made after the screen
    // is gone sees null and declines.
    QPointer<QWidget> where(context);
    Session::ConfirmSwitchShop ask = [where](QString name) { return confirmSwitch(where, std::move(name)); };
    // The session receives the question as a callback; this coroutine only waits for the whole
    // sign-in and lets its exceptions reach the caller.
    auto task = Session::instance().signIn(std::move(email), std::move(password), std::move(ask));
    co_await std::move(task);
}

QWidget* makeSignInPage() { return new LoginScreen; }

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* column = new QWidget;
    column->setMaximumWidth(kLoginColumnWidth);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 40, 0, 24);
    box->setSpacing(0);

    box->addWidget(new BrandMark(52), 0, Qt::AlignHCenter);
    box->addSpacing(22);
    auto* title = new KitText(QStringLiteral("Welcome back"), TextStyle{26, 800, -0.4});
    title->setAlignment(Qt::AlignHCenter);
    box->addWidget(title);
    box->addSpacing(6);
    auto* subtitle =
        new KitText(QStringLiteral("Sign in with your email. The first sign in on a device needs the internet."),
                    TextStyle{14, 400, 0, 1.4, &AppColors::muted});
    subtitle->setAlignment(Qt::AlignHCenter);
    box->addWidget(subtitle);
    box->addSpacing(24);

    // The failure as it came: the service's own words, not looked up.
    m_errorBox =
        new NoticeBox(QString(), Tone::bad, {.icon = QStringLiteral("error_outline"), .margin = {0, 0, 0, 16}});
    m_errorBox->textLabel()->setTranslated(false);
    box->addWidget(m_errorBox);

    m_email = new FormField(QStringLiteral("Email"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                             Qt::ImhNoPredictiveText);
    m_email->lineEdit()->setProperty("kasroAutofill", QStringLiteral("email username"));
    m_email->setRule([](const QString& text) -> FieldMessage {
        const QString t = text.trimmed();
        if (t.isEmpty()) return QStringLiteral("Enter your email");
        if (t.contains(QLatin1Char('@')) && t.contains(QLatin1Char('.'))) return std::nullopt;
        return QStringLiteral("Enter a valid email");
    });
    // The rule's messages are this screen's own sentences, so they are looked up in the tables.
    m_email->setTranslatedErrors(true);
    box->addWidget(m_email);

    m_password = new PasswordField(QStringLiteral("Password"), [](const QString& text) -> FieldMessage {
        if (text.isEmpty()) return QStringLiteral("Enter your password");
        return std::nullopt;
    });
    m_password->setTranslatedErrors(true);
    box->addWidget(m_password);
    // Enter on the email moves on to the password, and Enter on the password submits, like the
    // button.
    connect(m_email, &FormField::submitted, this, [this] { m_password->lineEdit()->setFocus(); });
    // Submitting runs as a detached task; submit() itself ignores a second start while one is
    // running.
    connect(m_password, &FormField::submitted, this, [this] { startDetached(submit()); });

    m_forgot = new KitButton(QStringLiteral("Forgot password?"), Icon(), &textButtonStyle);
    m_forgot->setOnPressed([this] { startDetached(openForgot()); });
    box->addWidget(m_forgot, 0, Qt::AlignRight);
    box->addSpacing(8);

    m_signIn = new BusyButton(
        QStringLiteral("Sign in"), [this] { startDetached(submit()); }, false, QStringLiteral("login"));
    m_signIn->setMinimumHeight(48);
    box->addWidget(m_signIn);

    box->addWidget(dividerWith(QStringLiteral("New to Kasro?")));

    m_register =
        new KitButton(QStringLiteral("Create a shop account"), QStringLiteral("storefront"), &outlinedButtonStyle);
    m_register->setOnPressed([this] { startDetached(openRegister()); });
    m_register->setMinimumHeight(48);
    box->addWidget(m_register);
    box->addSpacing(12);

    m_help = new KitButton(QStringLiteral("Need help? WhatsApp us"), QStringLiteral("support_agent"), &textButtonStyle);
    m_help->setOnPressed([this] { startDetached(openWhatsApp(this)); });
    box->addWidget(m_help, 0, Qt::AlignHCenter);

    auto* inner = new QWidget;
    auto* centre = new QVBoxLayout(inner);
    centre->setContentsMargins(24, 0, 24, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    // Stretch 1 above the row and 2 below it puts the column about a third of the way down when
    // there is spare height.
    centre->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(2);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    // As in the account pages, the scroll area is made transparent so the background from
    // paintEvent shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    onThemeChanged(this, [this] { update(); });
    // sync() here hides the empty error box and sets the button idle before the screen is first
    // shown.
    sync();
}

void LoginScreen::sync() {
    // The error box follows m_failure and the button's busy state follows m_running; every change
    // to those two ends with this call.
    m_errorBox->setText(m_failure.value_or(QString()));
    m_errorBox->setVisible(m_failure.has_value());
    m_signIn->setBusy(m_running);
}

QCoro::Task<> LoginScreen::submit() {
    // A second submit while one is running is ignored.
    if (m_running) co_return;
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    // Both fields are validated so both messages show; a failure stops here before anything is
    // sent.
    if (!validateFields({m_email, m_password})) co_return;
    m_running = true;
    // The old failure is cleared and the button made busy before the request starts.
    m_failure.reset();
    sync();
    // The screen may be destroyed while the sign-in is awaited; self turns null then, and the code
    // after the await touches no member.
    QPointer<LoginScreen> self(this);
    std::optional<QString> failure;
    try {
        auto task = signInWithPrompts(this, m_email->text(), m_password->text());
        co_await std::move(task);
    } catch (const ApiException& e) {
        // An API error with an empty message gets the generic sentence, as does any other
        // exception.
        failure = e.message.isEmpty() ? QStringLiteral("Sign-in failed. Please try again.") : e.message;
    } catch (...) {
        failure = QStringLiteral("Sign-in failed. Please try again.");
    }
    if (!self) co_return;
    // On success failure stays empty, so the box stays hidden and only the busy state is reset.
    m_running = false;
    // A message of our own is translated; the service's words are shown as they came.
    if (failure && !failure->isEmpty()) m_failure = failure;
    sync();
}

QCoro::Task<> LoginScreen::openForgot() {
    // The trimmed email is passed on, so the reset page starts with what was typed here.
    auto task = PageStack::forContext(this)->open(new ForgotPasswordScreen(m_email->text().trimmed()));
    co_await std::move(task);
}

QCoro::Task<> LoginScreen::openRegister() {
    auto task = PageStack::forContext(this)->open(new RegisterScreen);
    co_await std::move(task);
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

}  // namespace kasro
