// The purchases area's rows of the screen table.
#include "screens/purchases/purchase_detail_screen.h"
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
    // Not in the menu: F4 adds stock (opened under the Purchases entry). Args, both optional:
    // "product" (its uid, put on the purchase) and "supplier" (its uid, chosen).
    table.add({.id = QStringLiteral("purchases.add"),
               .title = QStringLiteral("Purchases"),
               .icon = QStringLiteral("inventory_2"),
               .permission = QStringLiteral("purchases.add"),
               .functionKey = QStringLiteral("F4"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   return new PurchaseFormScreen(context.text("product"), context.text("supplier"));
               },
               .heading = QStringLiteral("Add stock")});
    // Not in the menu: one purchase (args "uid").
    table.add(
        {.id = QStringLiteral("purchases.purchase"),
         .title = QStringLiteral("Purchases"),
         .icon = QStringLiteral("inventory_2"),
         .make = [](const ScreenContext& context) -> QWidget* { return new PurchaseDetailScreen(context.text("uid")); },
         .needs = {QStringLiteral("uid")}});
}

}  // namespace kasro
