/*
 * Builds the shop sign-up page: two data-mode cards, pairs of fields that sit side by side or
 * stack depending on width, an email-code row, two password fields and the create button. All
 * state lives in RegisterScreen fields (m_required, m_sentTo, m_seconds, m_codeRunning, m_running,
 * m_formText), and sync() recomputes every widget's visibility, label and enabled state from them,
 * so each state change ends in a sync() call. The constructor starts loadConfig, which decides
 * whether the email code is needed; until it answers, the code row shows and create stays
 * disabled. getCode asks the service for a code and starts a one-second countdown through
 * startWait and tick, and editing the email away from the address the code went to cancels that
 * countdown. submit validates, asks before replacing another shop's data on this device, then
 * calls Session::signUp.
 */
#include "screens/account/register_screen.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/account_requests.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {
constexpr int kRegisterFormWidth = 600;
// The two data-mode values: setMode compares against them to pick the selected card, and the
// chosen one is passed to signUp as it is.
const QString kOnline = QStringLiteral("online");
const QString kOffline = QStringLiteral("offline");

// The seconds a "wait" refusal names: its first run of digits, else the full wait.
int waitSecondsIn(const QString& message) {
    // Compiled once and shared by every call.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch m = digits.match(message);
    bool ok = false;
    // Example: "Wait 42 seconds" gives 42. A message with no digits, "0 s", or a run too long for
    // an int (toInt sets ok to false) all fall back to kWaitSeconds (60). Only the first run
    // counts, so "1 min 30 s" gives 1.
    const int n = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
    return ok && n > 0 ? n : RegisterScreen::kWaitSeconds;
}
}  // namespace

// ---- ModeCard

ModeCard::ModeCard(const Icon& icon, const QString& title, const QString& text, QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(4);
    box->addWidget(new IconGlyph(icon, 24, &AppColors::teal600));
    auto* head = new KitText(title, TextStyle{15, 700});
    box->addWidget(head);
    auto* line = new KitText(text, TextStyle{12.5, 400, 0, 1.35, &AppColors::muted});
    box->addWidget(line);
    box->addStretch(1);
    // paintEvent reads AppColors each time it paints, so a repaint is enough to follow a theme
    // change.
    onThemeChanged(this, [this] { update(); });
}

// Stores the state and repaints; it does not emit clicked, so setMode can call it without looping.
void ModeCard::setSelected(bool on) {
    m_selected = on;
    update();
}

void ModeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide when selected, else 1. The rect is inset by half the pen so the stroke
    // stays inside the widget, e.g. 1 px on each side for the 2 px border.
    const double border = m_selected ? 2 : 1;
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(m_selected ? AppColors::teal50() : AppColors::panel());
    p.setPen(QPen(m_selected ? AppColors::teal600() : AppColors::line(), border));
    p.drawRoundedRect(r, 12, 12);
}

void ModeCard::mouseReleaseEvent(QMouseEvent* event) {
    // Emits only for a left-button release inside the card, so pressing and then dragging off the
    // card does not choose it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

// ---- FieldPair

FieldPair::FieldPair(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent) {
    // Starts stacked with no spacing until the first resize decides. Both widgets get stretch 1,
    // so side by side they take equal columns.
    m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    m_box->addWidget(first, 1);
    m_box->addWidget(second, 1);
}

bool FieldPair::sideBySide() const { return m_box->direction() == QBoxLayout::LeftToRight; }

void FieldPair::resizeEvent(QResizeEvent* event) {
    // Example: at width 520 the pair sits side by side with 12 between; at 480 it stacks with 0.
    // The layout is changed only when the direction differs, not on every resize.
    const bool side = width() >= kSideBySideWidth;
    if (side != sideBySide()) {
        m_box->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_box->setSpacing(side ? 12 : 0);
    }
    QWidget::resizeEvent(event);
}

// ---- RegisterScreen

RegisterScreen::RegisterScreen(QWidget* parent)
    : AccountPage(kRegisterFormWidth, QStringLiteral("Create your shop"),
                  QStringLiteral("Takes a minute. You can change these details later."), Icon(), parent) {
    // Added first, so service and form errors show above the fields.
    m_formMessage = new FormMessage;
    content()->addWidget(m_formMessage);

    auto* modeLabel =
        new KitText(QStringLiteral("How will you use Kasro?"), TextStyle{13, 600, 0, 0, &AppColors::inkSoft});
    content()->addWidget(modeLabel);
    content()->addSpacing(8);
    m_online = new ModeCard(QStringLiteral("cloud_queue"), QStringLiteral("Online"),
                            QStringLiteral("Web app and phones, synced. Staff logins."));
    m_offline = new ModeCard(QStringLiteral("cloud_off"), QStringLiteral("Offline"),
                             QStringLiteral("One phone or computer, works without internet."));
    // A card click only changes m_mode and the two cards' looks; nothing else depends on the mode
    // until signUp.
    connect(m_online, &ModeCard::clicked, this, [this] { setMode(kOnline); });
    connect(m_offline, &ModeCard::clicked, this, [this] { setMode(kOffline); });
    auto* modes = new FieldPair(m_online, m_offline);
    content()->addWidget(modes);
    content()->addSpacing(18);

    m_shop = new FormField(QStringLiteral("Shop name"));
    m_shop->setHint(QStringLiteral("Al-Shifa Pharmacy"), false);
    m_shop->lineEdit()->setMaxLength(50);
    m_shop->setRule(&shopNameRule);
    m_owner = new FormField(QStringLiteral("Owner / profile name"));
    m_owner->lineEdit()->setMaxLength(50);
    m_owner->lineEdit()->setProperty("kasroAutofill", QStringLiteral("name"));
    m_owner->setRule(&personNameRule);
    m_namesPair = new FieldPair(m_shop, m_owner);
    content()->addWidget(m_namesPair);

    m_phone = new FormField(QStringLiteral("Phone"));
    m_phone->setHint(QStringLiteral("03xx-xxxxxxx"), false);
    m_phone->setHelp(QStringLiteral("Shown on receipts. You log in with your email."));
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Input is limited to digits, '+', '-' and spaces, with 20 passed as the length limit.
    FormField::filterInput(m_phone->lineEdit(), QStringLiteral("[0-9+\\- ]"), 20);
    m_phone->setRule(&phoneRule);
    m_email = new FormField(QStringLiteral("Email"));
    m_email->setHint(QStringLiteral("owner@myshop.pk"), false);
    m_email->lineEdit()->setMaxLength(160);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                             Qt::ImhNoPredictiveText);
    m_email->setRule(&emailRule);
    content()->addWidget(new FieldPair(m_phone, m_email));

    // The code row: the code input with its button beside it, and the line under them.
    m_codeRow = new QWidget;
    auto* codeBox = new QVBoxLayout(m_codeRow);
    codeBox->setContentsMargins(0, 0, 0, 14);
    codeBox->setSpacing(0);
    m_code = new FormField(QStringLiteral("Email code"));
    m_code->setHint(QStringLiteral("6-digit code"));
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->lineEdit()->setProperty("kasroAutofill", QStringLiteral("oneTimeCode"));
    m_code->layout()->setContentsMargins(0, 0, 0, 4);
    FormField::filterInput(m_code->lineEdit(), QStringLiteral("[0-9]"), 6);
    m_codeButton = new KitButton(QStringLiteral("Get code"), QStringLiteral("send"), &outlinedButtonStyle);
    // getCode runs detached, so the press returns at once. getCode itself ignores presses while a
    // request or countdown is running.
    m_codeButton->setOnPressed([this] { startDetached(getCode()); });
    m_codeButton->setMinimumWidth(150);
    // The button goes into the code field's own input row, beside the text box.
    m_code->inputRow()->addWidget(m_codeButton);
    codeBox->addWidget(m_code);
    m_codeNote = new KitText(QString(), TextStyle{12, 400, 0, 1.3, &AppColors::muted});
    codeBox->addWidget(m_codeNote);
    content()->addWidget(m_codeRow);

    m_password = new PasswordField(QStringLiteral("Password"), &passwordRule, true);
    m_again = new PasswordField(
        QStringLiteral("Password again"),
        [this](const QString& text) -> FieldMessage {
            // Reads m_password when validation runs, so it always compares against the current
            // first password.
            if (text != m_password->text()) return QStringLiteral("Passwords do not match");
            return std::nullopt;
        },
        true);
    m_again->setTranslatedErrors(true);
    content()->addWidget(new FieldPair(m_password, m_again));

    // Enter walks down the form; on the last field it creates the account when it may.
    const QList<FormField*> order = {m_shop, m_owner, m_phone, m_email, m_code, m_password, m_again};
    for (int i = 0; i + 1 < order.size(); ++i) {
        FormField* next = order[i + 1];
        connect(order[i], &FormField::submitted, this, [this, next] {
            // When the code row is hidden (the configuration said no code), Enter on the email
            // field jumps straight to the password.
            FormField* to = next == m_code && !m_codeRow->isVisible() ? m_password : next;
            to->lineEdit()->setFocus();
        });
    }
    connect(m_again, &FormField::submitted, this, [this] {
        // Uses the same test as the enabled create button, so Enter cannot create the account
        // while a required code is missing.
        if (m_create->isEnabled() && !m_running) startDetached(submit());
    });

    content()->addSpacing(6);
    m_create = new BusyButton(
        QStringLiteral("Create a shop account"), [this] { startDetached(submit()); }, false,
        QStringLiteral("rocket_launch"));
    m_create->setMinimumHeight(48);
    content()->addWidget(m_create);
    content()->addSpacing(8);
    m_codeNeeded = new KitText(QStringLiteral("Enter the 6-digit code from your email to continue"),
                               TextStyle{12.5, 500, 0, 1.3, &AppColors::muted});
    m_codeNeeded->setAlignment(Qt::AlignHCenter);
    content()->addWidget(m_codeNeeded);
    content()->addSpacing(8);
    auto* terms = new KitText(QStringLiteral("By creating an account you agree to the Kasro terms and privacy policy."),
                              TextStyle{12, 400, 0, 1.3, &AppColors::muted});
    terms->setAlignment(Qt::AlignHCenter);
    content()->addWidget(terms);
    content()->addSpacing(8);
    m_signIn = new KitButton(QStringLiteral("I have an account. Sign in"), Icon(), &textButtonStyle);
    // Sign-in just closes this page through PageStack.
    m_signIn->setOnPressed([this] { PageStack::closePage(this); });
    content()->addWidget(m_signIn, 0, Qt::AlignHCenter);

    // Re-syncs on each keystroke so create enables as soon as the sixth digit is typed.
    connect(m_code->lineEdit(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(m_email->lineEdit(), &QLineEdit::textChanged, this, [this] { emailChanged(); });
    connect(&m_timer, &KitTimer::timeout, this, [this] { tick(); });
    setMode(kOnline);
    sync();
    // Until loadConfig finishes, m_required is empty: askCode() treats that as required and create
    // stays disabled.
    startDetached(loadConfig());
}

// Stops the countdown first thing when the screen is destroyed.
RegisterScreen::~RegisterScreen() { m_timer.stop(); }

void RegisterScreen::setMode(const QString& mode) {
    m_mode = mode;
    m_online->setSelected(mode == kOnline);
    m_offline->setSelected(mode == kOffline);
}

QCoro::Task<> RegisterScreen::loadConfig() {
    // The page can be closed while the configuration loads; the guard keeps the code below from
    // touching a deleted screen.
    QPointer<RegisterScreen> self(this);
    bool required = true;
    try {
        auto task = PublicConfig::load();
        const Json config = co_await std::move(task);
        required = PublicConfig::emailVerify(config);
    } catch (...) {
        // Unreadable: ask for the code, the safer side.
        required = true;
    }
    if (!self) co_return;
    m_required = required;
    sync();
}

// Exactly 6 characters; the input filter only lets digits in, with 6 as its limit.
bool RegisterScreen::codeReady() const { return m_code->text().size() == 6; }

QString RegisterScreen::codeButtonText() const { return m_codeButton->shownLabel(); }

void RegisterScreen::sync() {
    const bool ask = askCode();
    m_codeRow->setVisible(ask);
    m_email->setHelp(ask ? QStringLiteral("We send a code here to confirm it")
                         : QStringLiteral("You sign in with this email"));
    // Example: 30 seconds left shows "Resend in 30s"; at 0 it shows "Get code" before any code was
    // sent and "Resend code" after.
    if (m_seconds > 0)
        m_codeButton->setLabel(QStringLiteral("Resend in ") + QString::number(m_seconds) + QStringLiteral("s"));
    else
        m_codeButton->setLabel(m_sentTo.isEmpty() ? QStringLiteral("Get code") : QStringLiteral("Resend code"));
    m_codeButton->setBusy(m_codeRunning);
    // Pressable only with no request running and no countdown left.
    m_codeButton->setEnabled(!m_codeRunning && m_seconds <= 0);
    if (m_sentTo.isEmpty()) {
        m_codeNote->setTranslated(true);
        m_codeNote->setText(QStringLiteral("Click Get code, then enter the 6 digits from the email"));
    } else {
        // Joined at run time: shown as it is.
        m_codeNote->setTranslated(false);
        m_codeNote->setText(QStringLiteral("Code sent to ") + m_sentTo + QStringLiteral(". It works for 15 minutes."));
    }
    // The note hides while the code field shows an error, so only one line sits under the code.
    m_codeNote->setVisible(!m_code->error());
    m_create->setBusy(m_running);
    // Example: code required with 5 digits entered gives disabled; with the configuration not yet
    // read it is disabled whatever is typed.
    m_create->setEnabled(!m_running && m_required.has_value() && (!*m_required || codeReady()));
    m_codeNeeded->setVisible(ask && !codeReady());
    // m_formOwn tells FormMessage whether the text is our own sentence or the service's words.
    m_formMessage->set(m_formText, false, m_formOwn);
}

void RegisterScreen::startWait(int seconds) {
    m_timer.stop();
    m_seconds = seconds;
    // A wait of 0 or less leaves the timer stopped, so the button is usable again at once.
    if (m_seconds > 0) m_timer.start(1000);
    sync();
}

void RegisterScreen::tick() {
    if (m_seconds > 0) --m_seconds;
    // Each tick takes one second off and re-arms the timer only while time remains, so the tick
    // that reaches 0 leaves it stopped.
    if (m_seconds > 0) m_timer.start(1000);
    sync();
}

void RegisterScreen::emailChanged() {
    // Uses the same trim and lowercase as getCode, so changing only case or spaces keeps the sent
    // state and countdown.
    if (m_sentTo.isEmpty() || m_email->text().trimmed().toLower() == m_sentTo) return;
    m_timer.stop();
    // A different address drops the sent state and the countdown, so a code can be asked for the
    // new address at once.
    m_sentTo.clear();
    m_seconds = 0;
    sync();
}

QCoro::Task<> RegisterScreen::getCode() {
    if (m_codeRunning || m_seconds > 0) co_return;
    const QString email = m_email->text().trimmed().toLower();
    // Checks the address locally first; a refused one gets its field error and no request is sent.
    if (const FieldMessage refused = emailRule(email)) {
        m_email->setError(refused);
        sync();
        co_return;
    }
    m_codeRunning = true;
    // Clears earlier errors before asking, so a stale message does not sit beside the new result.
    m_email->setError(std::nullopt);
    m_code->setError(std::nullopt);
    m_formText.clear();
    sync();
    QPointer<RegisterScreen> self(this);
    try {
        auto task = requestEmailCode(email, QStringLiteral("signup"));
        co_await std::move(task);
        if (!self) co_return;
        m_sentTo = email;
        startWait(kWaitSeconds);
        showToast(this, QStringLiteral("Code sent. Check your inbox and spam folder."));
    } catch (const ApiException& e) {
        if (!self) co_return;
        // CODE_WAIT means a code was already sent recently: the address counts as sent and the
        // countdown uses the seconds the message names.
        if (e.code == QLatin1String("CODE_WAIT")) {
            m_sentTo = email;
            startWait(waitSecondsIn(e.message));
        }
        // A 409 is shown on the email field; any other refusal goes to the form message in the
        // service's own words.
        if (e.status == 409) {
            m_email->setError(e.message);
        } else {
            m_formText = e.message;
            m_formOwn = false;
        }
    } catch (...) {
        if (self) {
            m_formText = ApiException::generalMessage();
            m_formOwn = true;
        }
    }
    // Reached after every outcome while the screen is alive, so the busy state of the code button
    // always clears.
    if (!self) co_return;
    m_codeRunning = false;
    sync();
}

QCoro::Task<> RegisterScreen::submit() {
    if (m_running) co_return;
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    m_formText.clear();
    m_code->setError(std::nullopt);
    m_email->setError(std::nullopt);
    // The code is left out here; it is only checked below, and only when askCode() is true.
    const bool valid = validateFields({m_shop, m_owner, m_phone, m_email, m_password, m_again});
    sync();
    if (!valid) co_return;
    if (askCode() && !codeReady()) {
        m_code->setError(QStringLiteral("Click Get code, then enter the 6 digits from the email"), true);
        sync();
        co_return;
    }
    QPointer<RegisterScreen> self(this);
    // A stored shop id means this device already holds another shop's records; the owner must
    // confirm before they are replaced.
    if (!Session::instance().shopId().isEmpty()) {
        auto ask = confirmDialog(this, QStringLiteral("Start a new shop here?"),
                                 QStringLiteral("This device has records of another shop. They will be removed from "
                                                "this device. Records already sent online are safe."),
                                 QStringLiteral("Continue"), {.danger = true});
        const bool go = co_await std::move(ask);
        // Returns before m_running is set, so cancelling leaves the create button as it was.
        if (!go || !self) co_return;
    }
    m_running = true;
    sync();
    try {
        auto task =
            Session::instance().signUp(m_shop->text(), m_owner->text(), m_phone->text(), m_email->text(),
                                       m_password->text(), m_mode, askCode() ? m_code->text().trimmed() : QString());
        co_await std::move(task);
    } catch (const ApiException& e) {
        if (self) {
            // Any service code starting with CODE_ is placed on the code field; other refusals go
            // to the form message.
            if (e.code.startsWith(QLatin1String("CODE_"))) {
                m_code->setError(e.message, false);
            } else {
                m_formText = e.message;
                m_formOwn = false;
            }
        }
    } catch (...) {
        if (self) {
            m_formText = QStringLiteral("Could not create the account. Please try again.");
            m_formOwn = true;
        }
    }
    // Clears the busy state after a failure. After a success the screen may already be gone, which
    // the guard covers.
    if (!self) co_return;
    m_running = false;
    sync();
}

}  // namespace kasro
