// The home area's rows of the screen table.
#include "screens/home/dashboard_screen.h"
#include "screens/screens.h"

namespace kasro {

void addHomeScreens(ScreenTable& table) {
    // Registers the home screen: F1, its own "home" tab, place 10. Each call of make builds a new
    // DashboardScreen and ignores the context.
    table.add({.id = QStringLiteral("home"),
               .title = QStringLiteral("Home"),
               .icon = QStringLiteral("home"),
               .group = QString(),
               .functionKey = QStringLiteral("F1"),
               .make = [](const ScreenContext&) -> QWidget* { return new DashboardScreen; },
               .tabUse = ScreenRow::TabUse::Tab,
               .tab = QStringLiteral("home"),
               .tabIcon = QStringLiteral("space_dashboard"),
               .selectedIcon = QStringLiteral("dashboard"),
               .place = 10});
}

}  // namespace kasro
