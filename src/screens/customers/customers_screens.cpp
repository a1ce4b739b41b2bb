// The customers area's rows of the screen table.
#include "screens/customers/customer_detail_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/screens.h"

namespace kasro {

// Adds four rows that all require the "customers" permission. Two open the full customer list, one
// opens the list filtered to udhaar, and one opens a single customer.
void addCustomersScreens(ScreenTable& table) {
    // The tab bar's entry: TabUse::Tab under tab key "customers", with an outlined icon and a
    // filled icon shown when selected. It opens the list with the filter "all".
    table.add({.id = QStringLiteral("tab.customers"),
               .title = QStringLiteral("Customers"),
               .icon = QStringLiteral("people_outline"),
               .permission = QStringLiteral("customers"),
               .make = [](const ScreenContext&) -> QWidget* { return new CustomersScreen(QStringLiteral("all")); },
               .tabUse = ScreenRow::TabUse::Tab,
               .tab = QStringLiteral("customers"),
               .selectedIcon = QStringLiteral("people")});
    // The menu entry in DAILY WORK, bound to F6 at place 30. It shares the tab key "customers"
    // with the row above but uses TabUse::OnNarrow. It opens the same "all" list.
    table.add({.id = QStringLiteral("customers"),
               .title = QStringLiteral("Customers"),
               .icon = QStringLiteral("people"),
               .group = QStringLiteral("DAILY WORK"),
               .permission = QStringLiteral("customers"),
               .functionKey = QStringLiteral("F6"),
               .make = [](const ScreenContext&) -> QWidget* { return new CustomersScreen(QStringLiteral("all")); },
               .tabUse = ScreenRow::TabUse::OnNarrow,
               .tab = QStringLiteral("customers"),
               .place = 30});
    // Placed at 40, right after the customers entry in the same group. It builds the list with the
    // "udhaar" filter and gives the heading "Customers" while its own title differs.
    table.add({.id = QStringLiteral("customers.udhaar"),
               .title = QStringLiteral("Udhaar & payments"),
               .icon = QStringLiteral("account_balance_wallet"),
               .group = QStringLiteral("DAILY WORK"),
               .permission = QStringLiteral("customers"),
               .make = [](const ScreenContext&) -> QWidget* { return new CustomersScreen(QStringLiteral("udhaar")); },
               .heading = QStringLiteral("Customers"),
               .place = 40});
    // Not in the menu: one customer (args "uid").
    table.add(
        {.id = QStringLiteral("customers.customer"),
         .title = QStringLiteral("Customers"),
         .icon = QStringLiteral("people"),
         .permission = QStringLiteral("customers"),
         .make = [](const ScreenContext& context) -> QWidget* { return new CustomerDetailScreen(context.text("uid")); },
         .needs = {QStringLiteral("uid")}});
}

}  // namespace kasro
