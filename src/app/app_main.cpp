// The application's default entry point: error hooks, the data folder, the store's hooks, the
// process-wide services and the root view.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>

#include "app/app_entry.h"
#include "app_state/session.h"
#include "app_state/stock_alerts.h"
#include "core/desktop_notifications.h"
#include "core/detached_task.h"
#include "core/lang.h"
#include "core/notify.h"
#include "core/theme.h"
#include "data/app_db.h"
#include "data/settings_seams.h"
#include "platform/platform_registry.h"
#include "screens/common/alerts_center.h"
#include "screens/root/root_gate.h"
#include "sync/online_gate.h"
#include "sync/store_hooks.h"
#include "sync/sync_steps.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

namespace kasro {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// One handler for the whole program: every line reaches the debug log (standard error).
void appMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
}

// An exception that escapes everything else still leaves one line in the debug log.
[[noreturn]] void onTerminate() {
    QString what = QStringLiteral("unknown");
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    std::fprintf(stderr, "Uncaught error: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// The desktop's text scale: its logical resolution against the standard 96 dots per inch.
double desktopTextScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace

QWidget* createAppView(const AppStart&) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        g_previousHandler = qInstallMessageHandler(&appMessageHandler);
        std::set_terminate(&onTerminate);
    }
    installSettingsSeams();
    installRouterSeam();
    // The database folder exists before the first job opens the file; a failure here shows later as
    // the session's start-up error, never as a stop.
    if (!QDir().mkpath(AppDb::dbFolder()))
        qWarning().noquote() << "Could not create the data folder" << AppDb::dbFolder();
    // Every store write passes the connectivity gate; every committed change bumps the data bus and
    // tells the sync service.
    installStoreHooks();
    // A sync pass pushes and pulls through the service.
    installSyncSteps();
    // Desktop notices go through the desktop's own notification service.
    PlatformRegistry::instance().setNotifications(std::make_unique<DesktopNotifications>());
    StockAlerts::instance().toast = [](const QString& text) { AlertsCenter::toast(text); };
    // Enter walks down the fields of every form in the application.
    EnterMovesFocus::install();
    setTextScale(clampTextScale(desktopTextScale()));

    auto* view = new KasroApp;
    // Runs of the built program under test end themselves once the gate shows the named screen
    // ("sign-in", "home"): the program then quits as it does when its window closes.
    const QString quitAt = qEnvironmentVariable("KASRO_QUIT_AT");
    if (!quitAt.isEmpty()) {
        QObject::connect(view->gate(), &RootGate::shown, view, [quitAt](const QString& screen) {
            if (screen == quitAt) QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        });
    }
    // The services start from the event loop, without waiting: the host registers the plugins (the
    // keyring among them) only after the view is made. Until restore ends the gate shows the splash.
    QTimer::singleShot(0, view, [] {
        startDetached(Notify::init());
        startDetached(Lang::instance().load());
        startDetached(ThemeChoice::instance().load());
        OnlineGate::instance().attach();
        startDetached(Session::instance().restore());
    });
    return view;
}

}  // namespace kasro
