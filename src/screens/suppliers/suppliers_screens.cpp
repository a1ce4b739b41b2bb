// The suppliers area's rows of the screen table.
#include "screens/screens.h"
#include "screens/suppliers/suppliers_screen.h"

namespace kasro {

// Adds the Suppliers entry to the STOCK group behind the "suppliers" permission. make ignores the
// context and builds a new SuppliersScreen each time it is called.
void addSuppliersScreens(ScreenTable& table) {
    table.add({.id = QStringLiteral("suppliers"),
               .title = QStringLiteral("Suppliers"),
               .icon = QStringLiteral("local_shipping"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("suppliers"),
               .make = [](const ScreenContext&) -> QWidget* { return new SuppliersScreen; },
               .place = 50});
}

}  // namespace kasro
