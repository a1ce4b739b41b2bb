#include "screens/settings/staff_screen.h"

namespace kasro {

StaffScreen::StaffScreen(QWidget* parent) : StandInPage(QStringLiteral("Team"), parent) {}

}  // namespace kasro
