#include "screens/purchases/purchase_form_screen.h"

namespace kasro {

PurchaseFormScreen::PurchaseFormScreen(QWidget* parent) : StandInPage(QStringLiteral("Add stock"), parent) {}

}  // namespace kasro
