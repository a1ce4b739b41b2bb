// The settings area's rows of the screen table.
#include "app_state/session.h"
#include "screens/screens.h"
#include "screens/settings/branches_screen.h"
#include "screens/settings/roles_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/staff_screen.h"
#include "screens/settings/tables_screen.h"

namespace kasro {

// Registers five screens, each with an id, a title, an icon, a menu group, a factory, an optional
// visibility test and a place number.
void addSettingsScreens(ScreenTable& table) {
    // Branches has an empty group and shows only when the session allows branches.
    table.add({.id = QStringLiteral("settings.branches"),
               .title = QStringLiteral("Branches"),
               .icon = QStringLiteral("account_tree"),
               .group = QString(),
               .make = [](const ScreenContext&) -> QWidget* { return new BranchesScreen; },
               .when = [] { return Session::instance().canBranches(); },
               .place = 20});
    // This menu entry needs a manager and tables switched on. The settings page's own tables card
    // also shows when the kitchen feature is on.
    table.add({.id = QStringLiteral("settings.tables"),
               .title = QStringLiteral("Rooms and tables"),
               .icon = QStringLiteral("table_restaurant"),
               .group = QStringLiteral("DAILY WORK"),
               .make = [](const ScreenContext&) -> QWidget* { return new TablesScreen; },
               .when = [] { return Session::instance().isManager() && Session::instance().tablesOn(); },
               .place = 60});
    table.add({.id = QStringLiteral("settings.team"),
               .title = QStringLiteral("Team"),
               .icon = QStringLiteral("groups"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new StaffScreen; },
               .when = [] { return Session::instance().isOwner(); },
               .place = 20});
    table.add({.id = QStringLiteral("settings.roles"),
               .title = QStringLiteral("Roles & permissions"),
               .icon = QStringLiteral("verified_user"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new RolesScreen; },
               .when = [] { return Session::instance().isManager(); },
               .place = 30});
    // No when test is given, so the Settings screen is registered without any visibility
    // condition.
    table.add({.id = QStringLiteral("settings"),
               .title = QStringLiteral("Settings"),
               .icon = QStringLiteral("settings"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new SettingsScreen; },
               .place = 50});
}

}  // namespace kasro
