/*
 * Builds the Support page as a StandInPage with that title.
 */
#include "screens/sync/support_screen.h"

namespace kasro {

SupportScreen::SupportScreen(QWidget* parent) : StandInPage(QStringLiteral("Support"), parent) {}

}  // namespace kasro
