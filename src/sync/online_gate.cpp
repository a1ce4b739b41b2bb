/*
 * Decides whether a signed-in online-only plan may keep writing. A periodic probe of the service's
 * /health endpoint, together with reports from sync passes, moves the gate between up and down.
 * The resulting refusal is mirrored into a mutex-guarded snapshot, which the database worker
 * thread reads through storeWriteBlock. check() runs the probe, then _up, _failed or _clear apply
 * the verdict. The gate goes down only after kDownAfter straight failures, and _schedule chooses
 * between the poll and retry periods. attach() must run at start-up before sync reports count.
 * While the gate is down, an application-wide event filter swallows back actions.
 */
#include "sync/online_gate.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <atomic>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/parse_json.h"
#include "sync/sync_service.h"

namespace kasro {

namespace {

// The gate as the database worker reaches it: set once the instance exists on the UI thread.
std::atomic<OnlineGate*> g_gate{nullptr};

// A health answer is a small object; anything longer is not read.
constexpr qint64 kHealthBodyLimit = 64 * 1024;

}  // namespace

// The string is built once, on the first call, and every caller shares the same reference.
const QString& OnlineGate::refusalText() {
    static const QString text =
        QStringLiteral("Your plan works online only. Connect to Wi-Fi or mobile data to keep working.");
    return text;
}

OnlineGate& OnlineGate::instance() {
    // The gate is created with new on the first call and is not deleted by this code.
    static OnlineGate* gate = new OnlineGate;
    return *gate;
}

OnlineGate::OnlineGate() {
    m_probe = &OnlineGate::ping;
    m_applies = [this] { return _onlinePlan(); };
    // The timer repeats, and each timeout starts a detached check.
    m_timer.setSingleShot(false);
    connect(&m_timer, &KitTimer::timeout, this, [this] { startDetached(check()); });
    // The worker's snapshot follows the session too: signing out lifts a refusal at once.
    connect(&Session::instance(), &Session::changed, this, [this] { _refreshSnapshot(); });
    // The pointer is published only after the members are set, so the worker never reaches a
    // half-built gate.
    g_gate = this;
}

// Bumping the generation makes any check still waiting on its probe drop its result. The
// disconnect removes every handler this gate has on Session::changed, including attach's _follow,
// so only the snapshot handler is reconnected and attach can run again. m_watchingBack is left
// set, so the event filter stays installed.
void OnlineGate::_reset() {
    ++m_generation;
    _stopTimer();
    disconnect(&Session::instance(), &Session::changed, this, nullptr);
    connect(&Session::instance(), &Session::changed, this, [this] { _refreshSnapshot(); });
    m_attached = false;
    m_probe = &OnlineGate::ping;
    m_applies = [this] { return _onlinePlan(); };
    m_down = false;
    m_syncFailed = false;
    m_failures = 0;
    m_checking = false;
    m_lastApplies = false;
    m_foreground = true;
    m_timing = {};
    _refreshSnapshot();
}

// The snapshot is refreshed at once, so the worker sees the new rule before the next check.
void OnlineGate::setApplies(std::function<bool()> applies) {
    m_applies = std::move(applies);
    _refreshSnapshot();
}

// ---------------------------------------------------------------- readers

bool OnlineGate::_onlinePlan() const {
    const Session& session = Session::instance();
    return session.signedIn() && session.isOnlineMode();
}

// A failed sync report alone blocks writes, before the probe has failed kDownAfter times.
// blocked() below needs m_down.
std::optional<QString> OnlineGate::writeBlock() const {
    if (applies() && (m_down || m_syncFailed)) return refusalText();
    return std::nullopt;
}

bool OnlineGate::blocked() const { return m_down && applies(); }

// This is static and may be called from the worker thread. Before the gate exists it reports no
// block, and it returns a copy taken under the mutex.
std::optional<QString> OnlineGate::storeWriteBlock() {
    OnlineGate* gate = g_gate.load();
    if (!gate) return std::nullopt;
    QMutexLocker lock(&gate->m_snapshotMutex);
    return gate->m_snapshot;
}

// The refusal is computed outside the lock. The mutex guards only m_snapshot.
void OnlineGate::_refreshSnapshot() {
    const std::optional<QString> now = writeBlock();
    QMutexLocker lock(&m_snapshotMutex);
    m_snapshot = now;
}

void OnlineGate::_notify() {
    _refreshSnapshot();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- the probe

bool OnlineGate::isHealthAnswer(int status, const QByteArray& body) {
    if (status != 200) return false;
    const Json value = parseJson(body);
    if (value.is_discarded() || !value.is_object()) return false;
    const auto found = value.find("status");
    if (found == value.end() || !found->is_string() || found->get<std::string>() != "ok") return false;
    const auto app = value.find("app");
    if (app == value.end()) return true;
    return app->is_string() && app->get<std::string>() == "Kasro";
}

QCoro::Task<bool> OnlineGate::ping() {
    try {
        ApiClient& api = ApiClient::instance();
        QNetworkRequest request(QUrl(api.baseUrl() + QStringLiteral("/health")));
        // No token and no retry: only whether the service itself answers.
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("X-Client", "kasro-mobile/2");
        QNetworkReply* reply = api.network().get(request);
        QPointer<QNetworkReply> guard(reply);
        // The reply is the timer's context object, so if the reply is deleted first the abort
        // never runs.
        QTimer::singleShot(instance().m_timing.probeTimeout, reply, [reply] {
            if (!reply->isFinished()) reply->abort();
        });
        co_await reply;
        if (!guard) co_return false;
        reply->deleteLater();
        // A refused connection gives an error with status 0, so the result is false. An HTTP error
        // such as 503 still has its status, reaches isHealthAnswer and fails there. At most
        // kHealthBodyLimit bytes of the body are read.
        if (reply->error() != QNetworkReply::NoError &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() <= 0)
            co_return false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        co_return isHealthAnswer(status, reply->read(kHealthBodyLimit));
    } catch (...) {
        co_return false;
    }
}

// ---------------------------------------------------------------- checks and verdicts

QCoro::Task<> OnlineGate::check() {
    if (!applies()) {
        _clear();
        co_return;
    }
    // A check asked for while another runs returns at once, without a verdict.
    if (m_checking) co_return;
    m_checking = true;
    _notify();
    const quint64 generation = m_generation;
    bool healthy = false;
    try {
        // With no probe set, healthy stays false and the check counts as a failure.
        if (m_probe) {
            auto probe = m_probe();
            healthy = co_await std::move(probe);
        }
    } catch (...) {
        healthy = false;
    }
    if (generation != m_generation) co_return;  // reset meanwhile (tests)
    m_checking = false;
    // The session may have changed during the probe, so applies() is asked again before a verdict
    // is applied.
    if (!applies())
        _clear();
    else if (healthy)
        _up();
    else
        _failed();
    _notify();
}

// Failures below kDownAfter only switch the timer to the retry period and, when look is true,
// start another check at once. The kDownAfter-th straight failure sets the gate down.
void OnlineGate::_failed(bool look) {
    ++m_failures;
    if (m_failures < kDownAfter) {
        _schedule();
        _refreshSnapshot();
        if (look) startDetached(check());
    } else {
        _setDown(true);
    }
}

// The snapshot is refreshed before _setDown, because _setDown returns without notifying when
// m_down was already false. Writes still unblock after a sync failure.
void OnlineGate::_up() {
    m_failures = 0;
    m_syncFailed = false;
    _refreshSnapshot();
    _setDown(false);
    _schedule();
}

// The schedule is updated before the equality test, so the timer period follows the verdict even
// when m_down does not change. Coming back up with the gate attached asks SyncService to resume.
void OnlineGate::_setDown(bool value) {
    _schedule(value);
    if (m_down == value) return;
    m_down = value;
    _notify();
    _announceBack();
    // Changes made before the outage go out now, not at the next period.
    if (!value && m_attached) SyncService::instance().resumed();
}

// The down argument lets _setDown pick the period for the value it is about to store. The retry
// period applies while down or after any failure, and the poll period otherwise. A running timer
// with the same period is left alone, so repeated calls do not restart its countdown.
void OnlineGate::_schedule(std::optional<bool> down) {
    if (!applies() || !m_foreground) {
        _stopTimer();
        return;
    }
    const bool isDown = down.value_or(m_down);
    const std::chrono::milliseconds period = isDown || m_failures > 0 ? m_timing.retryEvery : m_timing.pollEvery;
    if (m_timer.isActive() && m_period == period) return;  // keep the phase of polling
    _stopTimer();
    m_period = period;
    m_timer.start(int(period.count()));
}

// Clearing m_period makes the next _schedule always start the timer.
void OnlineGate::_stopTimer() {
    m_timer.stop();
    m_period.reset();
}

void OnlineGate::_clear() {
    m_failures = 0;
    m_syncFailed = false;
    _stopTimer();
    if (m_down) {
        m_down = false;
        _notify();
    }
    _refreshSnapshot();
}

// A failed report sets m_syncFailed first, which blocks writes at once. It then counts as one
// failure, and starts a probe only if none is running.
void OnlineGate::reported(bool reachable) {
    // Before start-up attaches the gate nothing it would do can be seen.
    if (!m_attached || !applies()) return;
    if (reachable) {
        _up();
        return;
    }
    m_syncFailed = true;
    _failed(!m_checking);
    _notify();
}

// ---------------------------------------------------------------- session, lifecycle, back action

void OnlineGate::_follow() {
    const bool now = applies();
    if (now && !m_lastApplies) startDetached(check());
    if (!now) _clear();
    m_lastApplies = now;
    _refreshSnapshot();
}

// attach runs once. It adds _follow to the constructor's snapshot handler on Session::changed.
void OnlineGate::attach() {
    if (m_attached) return;
    m_attached = true;
    connect(&Session::instance(), &Session::changed, this, [this] { _follow(); });
    watchBack();
    _follow();
}

void OnlineGate::watchBack() {
    if (m_watchingBack) return;
    m_watchingBack = true;
    // The cast fails in a non-GUI application. Then only the event filter below is installed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (const auto front = frontOf(state)) setForeground(*front);
        });
    }
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// Hidden and suspended stop the timer. Inactive gives no answer, so the caller leaves the state
// unchanged.
std::optional<bool> OnlineGate::frontOf(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return true;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended:
            return false;
        default:
            // Inactive: another window of the desktop has the focus, the shop still sees the app.
            return std::nullopt;
    }
}

// On return to the front, the timer restarts and a check runs at once. Going to the back stops
// polling, since _schedule also requires m_foreground.
void OnlineGate::setForeground(bool front) {
    if (front == m_foreground) return;
    m_foreground = front;
    if (front) {
        _schedule();
        startDetached(check());
    } else {
        _stopTimer();
    }
}

void OnlineGate::_announceBack() {
    // The desktop has no system back action to claim; the event filter handles Esc and its kin.
}

// ShortcutOverride is included so that, while blocked, a shortcut bound to the same key is not
// triggered either.
bool OnlineGate::_isBackAction(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<QKeyEvent*>(event);
            return key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back ||
                   (key->key() == Qt::Key_Left && key->modifiers().testFlag(Qt::AltModifier));
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
        default:
            return false;
    }
}

// The filter sits on the application and so sees every object's events. It consumes back actions
// only while blocked() is true, not when only a sync report failed.
bool OnlineGate::eventFilter(QObject* watched, QEvent* event) {
    // The back action would close a page or dialog under the cover: it is consumed while blocked.
    if (_isBackAction(event) && blocked()) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kasro
