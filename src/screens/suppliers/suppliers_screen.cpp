#include "screens/suppliers/suppliers_screen.h"

namespace kasro {

SuppliersScreen::SuppliersScreen(QWidget* parent) : StandInPage(QStringLiteral("Suppliers"), parent) {}

}  // namespace kasro
