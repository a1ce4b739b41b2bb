// The application's default entry point. For now its view is an empty page in the panel colour.
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include "app/app_entry.h"
#include "core/desktop_notifications.h"
#include "core/notify.h"
#include "data/settings_seams.h"
#include "platform/platform_registry.h"
#include "screens/shell/alerts_center.h"
#include "sync/session.h"
#include "sync/stock_alerts.h"
#include "widgets/keyboard.h"

namespace kasro {

namespace {
// Neutral light panel colour until the colour themes arrive.
constexpr QRgb kPanelColour = 0xFFF5F6F8;
}  // namespace

QWidget* createAppView(const AppStart&) {
    installSettingsSeams();
    installRouterSeam();
    // Enter walks down the fields of every form in the application.
    EnterMovesFocus::install();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("kasro_app_view"));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kPanelColour));
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    // The session restores itself in the background (it never fails: a failure becomes its start-up
    // error); until it is loaded the root view shows the splash. It starts from the event loop: the
    // host registers the plugins (the keyring among them) only after the view is made.
    QTimer::singleShot(0, view, [] { Session::instance().restore(); });
    // Desktop notices go through the desktop's own notification service; connecting starts now,
    // without waiting, and is retried by every later notice until it succeeds.
    PlatformRegistry::instance().setNotifications(std::make_unique<DesktopNotifications>());
    StockAlerts::instance().toast = [](const QString& text) { AlertsCenter::toast(text); };
    QTimer::singleShot(0, view, [] { Notify::init(); });
    return view;
}

}  // namespace kasro
