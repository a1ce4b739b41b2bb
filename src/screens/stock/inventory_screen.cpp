#include "screens/stock/inventory_screen.h"

namespace kasro {

InventoryScreen::InventoryScreen(int, QWidget* parent) : StandInPage(QStringLiteral("Inventory"), parent) {}

}  // namespace kasro
