#include "screens/settings/branches_screen.h"

namespace kasro {

BranchesScreen::BranchesScreen(QWidget* parent) : StandInPage(QStringLiteral("Branches"), parent) {}

}  // namespace kasro
