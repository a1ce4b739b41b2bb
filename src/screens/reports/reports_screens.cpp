// The reports area's rows of the screen table.
#include "screens/reports/reports_screen.h"
#include "screens/screens.h"

namespace kasro {

// Adds the single reports row to the table. Its make factory ignores the ScreenContext and returns
// a new ReportsScreen with no parent on each call, so whoever calls it takes ownership of the
// widget.
void addReportsScreens(ScreenTable& table) {
    table.add({.id = QStringLiteral("reports"),
               .title = QStringLiteral("Reports"),
               .icon = QStringLiteral("bar_chart"),
               .group = QStringLiteral("BUSINESS"),
               .permission = QStringLiteral("reports"),
               .functionKey = QStringLiteral("F8"),
               .make = [](const ScreenContext&) -> QWidget* { return new ReportsScreen; },
               .place = 10});
}

}  // namespace kasro
