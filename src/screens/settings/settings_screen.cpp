#include "screens/settings/settings_screen.h"

namespace kasro {

SettingsScreen::SettingsScreen(QWidget* parent) : StandInPage(QStringLiteral("Settings"), parent) {}

}  // namespace kasro
