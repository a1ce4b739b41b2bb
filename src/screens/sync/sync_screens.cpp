// The sync area's rows of the screen table.
#include "app_state/session.h"
#include "screens/screens.h"
#include "screens/sync/data_sync_screen.h"
#include "screens/sync/updates_screen.h"

namespace kasro {

// Adds the sync area's two pages to the screen table, both in the BUSINESS group. Both make
// lambdas ignore the ScreenContext and create the page without a parent.
void addSyncScreens(ScreenTable& table) {
    // The when condition asks Session whether the user is a manager. The App updates entry below
    // sets no condition of its own.
    table.add({.id = QStringLiteral("sync.data"),
               .title = QStringLiteral("Data & sync"),
               .icon = QStringLiteral("cloud_sync"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new DataSyncScreen; },
               .when = [] { return Session::instance().isManager(); },
               .place = 40});
    table.add({.id = QStringLiteral("sync.updates"),
               .title = QStringLiteral("App updates"),
               .icon = QStringLiteral("system_update"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new UpdatesScreen; },
               .place = 60});
}

}  // namespace kasro
