// The help area's rows of the screen table: the user manual and support.
#include "screens/help/manual_screen.h"
#include "screens/help/support_screen.h"
#include "screens/screens.h"

namespace kasro {

// Registers the manual and support rows in the BUSINESS group. Neither row sets a permission,
// unlike the customers rows.
void addHelpScreens(ScreenTable& table) {
    // Place 70 puts the manual just before support at 80. The screen's id "help.manual" is also
    // what the support page opens.
    table.add({.id = QStringLiteral("help.manual"),
               .title = QStringLiteral("User manual"),
               .icon = QStringLiteral("menu_book"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new ManualScreen; },
               .place = 70});
    table.add({.id = QStringLiteral("help.support"),
               .title = QStringLiteral("Support"),
               .icon = QStringLiteral("support_agent"),
               .group = QStringLiteral("BUSINESS"),
               .make = [](const ScreenContext&) -> QWidget* { return new SupportScreen; },
               .place = 80});
}

}  // namespace kasro
