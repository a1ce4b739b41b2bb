#include "screens/reports/reports_screen.h"

namespace kasro {

ReportsScreen::ReportsScreen(QWidget* parent) : StandInPage(QStringLiteral("Reports"), parent) {}

}  // namespace kasro
