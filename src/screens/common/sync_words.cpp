/*
 * Turns the synchronisation service's state into the words, icon and tone the shell shows, and
 * runs the shell's two sync actions. Every reader checks the offline plan first. The text readers
 * then check whether this device's data still waits to be uploaded. Only after that do they read
 * the service's state, pending count and running flag. The "Shown" variants call the English
 * readers and translate the result, so the English strings also serve as translation keys. Both
 * coroutines hold the context widget in a QPointer because it may be destroyed while they wait,
 * and they report every outcome through a toast.
 */
#include "screens/common/sync_words.h"

#include <QPointer>

#include "app_state/session.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "sync/sync_service.h"
#include "widgets/feedback.h"

namespace kasro {

namespace {
using State = SyncService::State;
// True when the session is not in online mode; each reader below returns its offline answer before
// it looks at SyncService at all.
bool offlinePlan() { return !Session::instance().isOnlineMode(); }
}  // namespace

// Picks the short English label in a fixed order: offline plan, then unsent device data, then the
// service state. Example: Idle and running with 3 pending gives "3 waiting"; Idle but not running
// gives "Sync off" however much is pending.
QString syncShort() {
    if (offlinePlan()) return QStringLiteral("Offline plan");
    // Checked before the state, so data waiting on this device outranks even Syncing or Error.
    if (deviceDataWaitingUpload()) return QStringLiteral("Data not sent");
    const SyncService& s = SyncService::instance();
    switch (s.state()) {
        case State::Idle:
            if (!s.running()) return QStringLiteral("Sync off");
            return s.pending() > 0 ? QString::number(s.pending()) + QStringLiteral(" waiting")
                                   : QStringLiteral("Synced");
        case State::Syncing:
            return QStringLiteral("Syncing");
        case State::Error:
            // In Error the pending count becomes "N not sent"; with nothing pending the label is
            // "Not synced".
            return s.pending() > 0 ? QString::number(s.pending()) + QStringLiteral(" not sent")
                                   : QStringLiteral("Not synced");
        case State::SignedOut:
            return QStringLiteral("Sign in again");
        // Offline leaves the switch and shares the "Sync off" fallback below.
        case State::Offline:
            break;
    }
    return QStringLiteral("Sync off");
}

// The longer status line. Error shows the service's own message when it has one; otherwise it
// gives the time since the last sync through Fmt::ago.
QString syncLine() {
    if (offlinePlan()) return QStringLiteral("Data on this device");
    if (deviceDataWaitingUpload()) return QStringLiteral("Send this device's data online.");
    const SyncService& s = SyncService::instance();
    if (s.state() == State::Error && !s.lastError().isEmpty()) return s.lastError();
    return QStringLiteral("Last sync ") + Fmt::ago(s.lastSync());
}

// Only the "Last sync <age>" form is split, so the fixed phrase and the age are translated
// separately. Every other line is translated whole. Example: "Last sync 5 min ago" becomes
// tr("Last sync") + " " + tr("5 min ago").
QString syncLineShown() {
    const QString line = syncLine();
    const QString prefix = QStringLiteral("Last sync ");
    if (line.startsWith(prefix))
        return kasro::tr(QStringLiteral("Last sync")) + QLatin1Char(' ') + kasro::tr(line.mid(prefix.size()));
    return kasro::tr(line);
}

QString syncShortShown() {
    const SyncService& s = SyncService::instance();
    const QString text = syncShort();
    // The counted labels are rebuilt from the current pending count and compared with the text.
    // Example: with pending 4, "4 waiting" matches and is translated through the "{n} waiting"
    // template with n = "4".
    const QString n = QString::number(s.pending());
    // Counted labels translate whole, the number filled in after.
    if (text == n + QStringLiteral(" waiting")) return kasro::tr(QStringLiteral("{n} waiting"), Json{{"n", n}});
    if (text == n + QStringLiteral(" not sent")) return kasro::tr(QStringLiteral("{n} not sent"), Json{{"n", n}});
    return kasro::tr(text);
}

// Offline plan gives smartphone, Syncing gives sync, and SignedOut gives lock. Idle while running
// gives upload or done, depending on pending. Error, Offline and Idle while not running all fall
// through to cloud_off.
Icon syncIcon() {
    if (offlinePlan()) return QStringLiteral("smartphone");
    const SyncService& s = SyncService::instance();
    switch (s.state()) {
        case State::Syncing:
            return QStringLiteral("sync");
        case State::Idle:
            if (s.running()) return s.pending() > 0 ? QStringLiteral("cloud_upload") : QStringLiteral("cloud_done");
            break;
        case State::SignedOut:
            return QStringLiteral("lock");
        default:
            break;
    }
    return QStringLiteral("cloud_off");
}

// Follows syncShort's cases: Syncing and Idle with pending work are info, and Error and SignedOut
// are bad. Idle while not running and Offline fall to warn.
Tone syncTone() {
    if (offlinePlan()) return Tone::neutral;
    const SyncService& s = SyncService::instance();
    switch (s.state()) {
        case State::Syncing:
            return Tone::info;
        case State::Idle:
            if (!s.running()) return Tone::warn;
            return s.pending() > 0 ? Tone::info : Tone::ok;
        case State::Error:
        case State::SignedOut:
            return Tone::bad;
        case State::Offline:
            break;
    }
    return Tone::warn;
}

QCoro::Task<> syncNowWithToast(QWidget* context) {
    QPointer<QWidget> ctx(context);
    // While synchronisation is off a pass sends nothing: say why instead of "Synced.".
    if (!SyncService::instance().running()) {
        // When device data is waiting, the line that asks for the upload explains more than the
        // short label does.
        if (ctx) showToast(ctx, deviceDataWaitingUpload() ? syncLine() : syncShort(), {.error = true});
        co_return;
    }
    try {
        co_await SyncService::instance().sync(true);
        if (ctx) showToast(ctx, QStringLiteral("Synced."));
    } catch (const ApiException& e) {
        // An ApiException's own message is shown when it has one; otherwise, as for any other
        // std::exception, the generic retry text appears.
        if (ctx)
            showToast(ctx, e.message.isEmpty() ? QStringLiteral("Could not sync. Please try again.") : e.message,
                      {.error = true});
    } catch (const std::exception&) {
        if (ctx) showToast(ctx, QStringLiteral("Could not sync. Please try again."), {.error = true});
    }
}

// Three steps run in order: upload everything, clear the upload-pending setting, then start the
// service. Each step runs only if the one before did not throw. So a failed upload leaves the
// pending setting in place and synchronisation not started.
QCoro::Task<bool> sendDeviceDataOnline(QWidget* context) {
    QPointer<QWidget> ctx(context);
    auto ask = confirmDialog(
        context, QStringLiteral("Send this device's data online?"),
        QStringLiteral("All products, stock, sales and other records on this device are sent to your online account. "
                       "Keep the app open until it is done."),
        QStringLiteral("Send now"));
    // Declining the dialog returns false without touching the service.
    if (!co_await std::move(ask)) co_return false;
    SyncService& sync = SyncService::instance();
    try {
        auto upload = sync.uploadAll();
        co_await std::move(upload);
        // Saved only after the upload finished, so the setting is never cleared for data that did
        // not reach the account.
        auto save = Session::instance().saveSettings(oneSetting(settingKey::uploadPending(), QString()));
        co_await std::move(save);
        auto start = sync.start();
        co_await std::move(start);
        if (ctx) showToast(ctx, QStringLiteral("Done. Your data is online and syncs from now on."));
        co_return true;
    } catch (const ApiException& e) {
        if (ctx)
            showToast(ctx,
                      e.message.isEmpty() ? QStringLiteral("Could not send the data. Please try again.") : e.message,
                      {.error = true});
    } catch (...) {
        if (ctx) showToast(ctx, QStringLiteral("Could not send the data. Please try again."), {.error = true});
    }
    // Reached only after one of the catch blocks.
    co_return false;
}

}  // namespace kasro
