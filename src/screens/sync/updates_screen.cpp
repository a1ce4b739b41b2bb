#include "screens/sync/updates_screen.h"

namespace kasro {

UpdatesScreen::UpdatesScreen(QWidget* parent) : StandInPage(QStringLiteral("App updates"), parent) {}

}  // namespace kasro
