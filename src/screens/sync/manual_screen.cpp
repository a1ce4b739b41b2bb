/*
 * Builds the User manual page as a StandInPage with that title.
 */
#include "screens/sync/manual_screen.h"

namespace kasro {

ManualScreen::ManualScreen(QWidget* parent) : StandInPage(QStringLiteral("User manual"), parent) {}

}  // namespace kasro
