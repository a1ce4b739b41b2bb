#include "screens/settings/roles_screen.h"

namespace kasro {

RolesScreen::RolesScreen(QWidget* parent) : StandInPage(QStringLiteral("Roles & permissions"), parent) {}

}  // namespace kasro
