/*
 * Picks which of four top-level screens to show from the session's state and swaps it in.
 * wantedKind reads the session, gateKindOf classifies the current screen, and RootGate::rebuild
 * builds a new one through makeScreen only when the kind differs, fading it in and deleting the
 * old one later. RootGate reacts to Session::changed and pops the root stack back to its first
 * page whenever the signed-in flag flips. KasroApp nests the gate inside a PageStack, the stack
 * inside an OnlineGateView and a filled surface, and that inside an AppFrame, and publishes the
 * stack through a file-level pointer that rootNavigator returns.
 */
#include "screens/root/root_gate.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/theme.h"
#include "data/app_db.h"
#include "screens/common/account_kit.h"
#include "screens/common/alerts_center.h"
#include "screens/common/online_gate_view.h"
#include "screens/screens.h"
#include "sync/sync_service.h"
#include "widgets/app_style.h"
#include "widgets/feedback.h"
#include "widgets/guarded.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/links.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {

// A weak pointer to the root stack, set by KasroApp's constructor and cleared in its destructor.
// QPointer also turns null if the stack is destroyed some other way.
QPointer<PageStack> g_rootStack;

// The four top-level screens, in the order the gate checks them.
enum class GateKind { splash, startupError, home, login };

// The kind a screen was made as (makeScreen marks it); anything else counts as the sign-in page.
const char* const kGateKind = "kasroGateKind";

// Classifies splash and error screens by type and the home shell by the property makeScreen sets.
// A null screen or any other widget counts as login, which is why rebuild checks that m_screen is
// non-null before trusting the result.
GateKind gateKindOf(const QWidget* screen) {
    if (qobject_cast<const SplashScreen*>(screen)) return GateKind::splash;
    if (qobject_cast<const StartupErrorScreen*>(screen)) return GateKind::startupError;
    if (screen && screen->property(kGateKind).toInt() == int(GateKind::home)) return GateKind::home;
    return GateKind::login;
}

// The order of checks matters. An unloaded session shows the splash even if it also carries an
// error, and an error wins over the signed-in state.
GateKind wantedKind() {
    const Session& session = Session::instance();
    if (!session.loaded()) return GateKind::splash;
    if (session.startupError()) return GateKind::startupError;
    if (session.signedIn()) return GateKind::home;
    return GateKind::login;
}

// These names feed the log line and the shown signal. login breaks out of the switch to the
// sign-in name, so every enum value returns a name.
QString nameOf(GateKind kind) {
    switch (kind) {
        case GateKind::splash:
            return QStringLiteral("splash");
        case GateKind::startupError:
            return QStringLiteral("start-up error");
        case GateKind::home:
            return QStringLiteral("home");
        case GateKind::login:
            break;
    }
    return QStringLiteral("sign-in");
}

// Returns an unparented widget, which rebuild then places in its layout. The error screen gets the
// session's current error text, or an empty string when there is none.
QWidget* makeScreen(GateKind kind) {
    switch (kind) {
        case GateKind::splash:
            return new SplashScreen;
        case GateKind::startupError:
            return new StartupErrorScreen(Session::instance().startupError().value_or(QString()));
        case GateKind::home: {
            QWidget* shell = makeHomeShell();
            // Marks the shell so gateKindOf can recognise it. Without this mark the home shell
            // would be taken for the sign-in page and rebuilt on every session change.
            shell->setProperty(kGateKind, int(GateKind::home));
            return shell;
        }
        case GateKind::login:
            break;
    }
    return makeSignInPage();
}

// Fills a widget with a theme colour, following theme changes.
void fillWith(QWidget* widget, QColor (*color)()) {
    // Auto-fill makes the widget paint its palette's Window colour behind its children.
    widget->setAutoFillBackground(true);
    // The colour function is called each time paint runs, so a repaint picks up the theme's
    // current value rather than the one seen at construction.
    auto paint = [widget, color] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color());
        widget->setPalette(palette);
    };
    paint();
    onThemeChanged(widget, paint);
}

}  // namespace

// Null before a KasroApp is built and again once its destructor has run.
PageStack* rootNavigator() { return g_rootStack; }

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    fillWith(this, &AppColors::panel);
    auto* box = new QVBoxLayout(this);
    box->addStretch(1);
    box->addWidget(new BrandMark(58), 0, Qt::AlignHCenter);
    box->addSpacing(28);
    box->addWidget(new Spinner(24, 2.4, &AppColors::teal700), 0, Qt::AlignHCenter);
    // An older data file is brought up to this version before anything else can read it: on a large
    // shop that takes a while, and the screen says so instead of spinning without a word.
    box->addSpacing(16);
    auto* note = new KitText(QStringLiteral("Updating your data for this version of Kasro. On a large shop this "
                                            "can take a minute. Please keep Kasro open."),
                             TextStyle{13, 400, 0, 1.4, &AppColors::muted});
    note->setObjectName(QStringLiteral("splashUpgradeNote"));
    note->setAlignment(Qt::AlignHCenter);
    note->setMaximumWidth(420);
    // The note shows only while AppDb reports an upgrade. The timer below keeps it in step,
    // because the flag can change after the screen is built.
    note->setVisible(AppDb::upgrading());
    box->addWidget(note, 0, Qt::AlignHCenter);
    box->addStretch(1);
    // Polls every 100 ms by calling AppDb::upgrading. The timer is a child of the screen, so it
    // stops and goes with it.
    auto* watch = new QTimer(this);
    watch->setInterval(100);
    connect(watch, &QTimer::timeout, note, [note] { note->setVisible(AppDb::upgrading()); });
    watch->start();
}

// The error lives both in m_error, which error() returns, and in the text widget, and setError
// updates the two together.
StartupErrorScreen::StartupErrorScreen(const QString& error, QWidget* parent) : QWidget(parent), m_error(error) {
    setObjectName(QStringLiteral("startupErrorScreen"));
    fillWith(this, &AppColors::bg);
    // The content sits in a column at most 440 wide, centred between stretches inside a scroll
    // area. It stays centred in a tall window and scrolls in a short one.
    auto* column = new QWidget;
    column->setMaximumWidth(440);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new BrandMark(48), 0, Qt::AlignHCenter);
    box->addSpacing(24);
    box->addWidget(new IconBadge(QStringLiteral("storage"), Tone::bad, 60), 0, Qt::AlignHCenter);
    box->addSpacing(12);
    auto* title = new KitText(QStringLiteral("Could not open your data"), TextStyle{18, 700});
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    title->setAlignment(Qt::AlignHCenter);
    box->addWidget(title);
    box->addSpacing(6);
    auto* advice = new KitText(QStringLiteral("Close other copies of Kasro, make sure the device has free space, "
                                              "then try again. Your records are not deleted."),
                               TextStyle{14, 400, 0, 1.4, &AppColors::muted});
    advice->setAlignment(Qt::AlignHCenter);
    box->addWidget(advice);
    box->addSpacing(8);
    m_errorText = new KitText(error, TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_errorText->setObjectName(QStringLiteral("startupErrorText"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_errorText);
    box->addSpacing(24);
    // A press starts _retry as a detached coroutine. _retry ignores presses while a retry is
    // already running.
    m_retry = new BusyButton(
        QStringLiteral("Try again"), [this] { startDetached(_retry()); }, false, QStringLiteral("refresh"));
    m_retry->setFixedWidth(220);
    box->addWidget(m_retry, 0, Qt::AlignHCenter);
    box->addSpacing(8);
    m_support = new KitButton(QStringLiteral("WhatsApp support"), QStringLiteral("support_agent"), &textButtonStyle);
    m_support->setOnPressed([this] { startDetached(openWhatsApp(this)); });
    box->addWidget(m_support, 0, Qt::AlignHCenter);

    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* centre = new QVBoxLayout(inner);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    centre->addWidget(column, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A transparent viewport and inner widget let the screen's own fill colour show through the
    // scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// rebuild calls this when the session changes while this screen stays current. A retry that fails
// again then shows the new message without replacing the screen.
void StartupErrorScreen::setError(const QString& error) {
    m_error = error;
    m_errorText->setText(error);
}

// m_busy stops a second press from starting an overlapping retry.
QCoro::Task<> StartupErrorScreen::_retry() {
    if (m_busy) co_return;
    // A successful retry makes rebuild replace and delete this screen during the await. The guard
    // is checked before any member is touched again.
    QPointer<StartupErrorScreen> self(this);
    m_busy = true;
    m_retry->setBusy(true);
    co_await Session::instance().retryStartup();
    if (!self) co_return;
    m_busy = false;
    m_retry->setBusy(false);
}

// The signed-in state is recorded before connecting, so the first _onSession compares against the
// state at construction.
RootGate::RootGate(QWidget* parent) : QWidget(parent), m_layout(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("rootGate"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_wasSignedIn = Session::instance().signedIn();
    connect(&Session::instance(), &Session::changed, this, &RootGate::_onSession);
    // The window shown again: sync runs (or the shared catalogue refreshes) at once.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) SyncService::instance().resumed();
    });
    // The first screen is built at once, so the gate is never empty.
    rebuild();
}

// Runs on every session change. The stack is popped only when signed-in flips, so any other change
// keeps pages that are open over the gate.
void RootGate::_onSession() {
    const bool signedIn = Session::instance().signedIn();
    if (signedIn != m_wasSignedIn) {
        // Closes the registration and reset pages after a sign-in, and everything over the shell after
        // a sign-out.
        if (PageStack* stack = PageStack::of(this)) stack->popToFirst();
    }
    // Updated after the comparison, so the next change compares against this one.
    m_wasSignedIn = signedIn;
    rebuild();
}

// Example: the session finishes loading and is signed in. wantedKind returns home while m_screen
// is the splash, so the kinds differ: the shell is built and made current, and the splash is
// removed and deleted later.
void RootGate::rebuild() {
    // Building a screen can change the session (the shell notes the device's data mode); building
    // again from inside would leave a second screen alive behind the first.
    if (m_building) {
        // A call made while a screen is being built is deferred, and the outer call runs it once
        // the new screen is in place.
        m_rebuildAsked = true;
        return;
    }
    const GateKind kind = wantedKind();
    // A screen of the same kind is kept with its state. Only the error screen is refreshed, with
    // the latest error text.
    if (m_screen && gateKindOf(m_screen) == kind) {
        if (auto* error = qobject_cast<StartupErrorScreen*>(m_screen.data()))
            error->setError(Session::instance().startupError().value_or(QString()));
        return;
    }
    // The old screen is held until the new one is current, so the layout never shows nothing
    // between them.
    QWidget* old = m_screen;
    m_building = true;
    QWidget* next = buildGuarded([kind] { return makeScreen(kind); });
    m_building = false;
    m_screen = next;
    // The new screen is added and shown before the old one is removed.
    m_layout->addWidget(next);
    m_layout->setCurrentWidget(next);
    if (old) {
        m_layout->removeWidget(old);
        // deleteLater lets code still running in the old screen, which may have caused this
        // session change, return before the widget goes.
        old->deleteLater();
    }
    // The fade runs only when the gate is visible and fadeMs is positive. Tests set fadeMs to 0 so
    // the swap is instant.
    if (fadeMs > 0 && isVisible()) {
        // The effect and the animation are both parented to the new screen, so they go with it.
        auto* effect = new QGraphicsOpacityEffect(next);
        effect->setOpacity(0);
        next->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", next);
        fade->setDuration(fadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect goes when the fade ends: it would render the whole screen through a pixmap.
        connect(fade, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
        // DeleteWhenStopped frees the animation once it finishes.
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // One line per top-level screen: the debug log shows how far a start got.
    const QString name = nameOf(kind);
    qInfo().noquote() << QStringLiteral("Root gate: %1 page").arg(name);
    Q_EMIT shown(name);
    // Runs the deferred rebuild now that the new screen is in place, so it sees the latest
    // session. If the kind still matches, that call returns early.
    if (m_rebuildAsked) {
        m_rebuildAsked = false;
        rebuild();
    }
}

KasroApp::KasroApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kasro_app_view"));
    setWindowTitle(QStringLiteral("Kasro"));
    // Called before any child widget is created, so every widget built below comes after it.
    AppStyle::install();
    // The window is never empty: the surface colour shows until the first screen paints.
    fillWith(this, &AppColors::bg);
    m_gate = new RootGate;
    m_stack = new PageStack(m_gate);
    // The stack is published before the cover and frame are built, so rootNavigator already
    // returns it while they are constructed.
    g_rootStack = m_stack;
    m_gateView = new OnlineGateView(m_stack);
    auto* surface = new QWidget;
    fillWith(surface, &AppColors::bg);
    auto* surfaceBox = new QVBoxLayout(surface);
    surfaceBox->setContentsMargins(0, 0, 0, 0);
    surfaceBox->addWidget(m_gateView);
    auto* frame = new AppFrame(surface);
    AlertsCenter::attach(frame);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(frame);
}

// Cleared here, before the QWidget base destroys the children and the stack with them, so
// rootNavigator already returns null while they go.
KasroApp::~KasroApp() { g_rootStack = nullptr; }

}  // namespace kasro
