#include "screens/purchases/purchases_screen.h"

namespace kasro {

PurchasesScreen::PurchasesScreen(QWidget* parent) : StandInPage(QStringLiteral("Purchases"), parent) {}

}  // namespace kasro
