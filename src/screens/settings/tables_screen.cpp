#include "screens/settings/tables_screen.h"

namespace kasro {

TablesScreen::TablesScreen(QWidget* parent) : StandInPage(QStringLiteral("Rooms and tables"), parent) {}

}  // namespace kasro
