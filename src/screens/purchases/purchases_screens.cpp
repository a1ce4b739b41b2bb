// The purchases area's rows of the screen table.
#include "screens/purchases/purchase_form_screen.h"
#include "screens/purchases/purchases_screen.h"
#include "screens/screens.h"

namespace kasro {

void addPurchasesScreens(ScreenTable& table) {
    table.add({.id = QStringLiteral("purchases"),
               .title = QStringLiteral("Purchases"),
               .icon = QStringLiteral("inventory_2"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("purchases"),
               .functionKey = QStringLiteral("F10"),
               .make = [](const ScreenContext&) -> QWidget* { return new PurchasesScreen; },
               .place = 40});
    // Not in the menu: F4 adds stock (opened under the Purchases entry).
    table.add({.id = QStringLiteral("purchases.add"),
               .title = QStringLiteral("Purchases"),
               .icon = QStringLiteral("inventory_2"),
               .permission = QStringLiteral("purchases.add"),
               .functionKey = QStringLiteral("F4"),
               .make = [](const ScreenContext&) -> QWidget* { return new PurchaseFormScreen; },
               .heading = QStringLiteral("Add stock")});
}

}  // namespace kasro
