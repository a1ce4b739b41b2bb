#include "screens/selling/pos_screen.h"

namespace kasro {

PosScreen::PosScreen(QWidget* parent) : StandInPage(QStringLiteral("Sell"), parent) {}

}  // namespace kasro
