#include "screens/sales/sales_screen.h"

namespace kasro {

SalesScreen::SalesScreen(QWidget* parent) : StandInPage(QStringLiteral("Sales"), parent) {}

}  // namespace kasro
