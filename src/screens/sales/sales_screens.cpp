// The sales area's rows of the screen table.
#include "screens/sales/quotation_detail_screen.h"
#include "screens/sales/quotations_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/screens.h"

namespace kasro {

// Adds four rows. The two menu rows sit under the DAILY WORK group. The two detail rows have no
// group, so they stay out of the menu, and each needs a "uid" argument.
void addSalesScreens(ScreenTable& table) {
    // Only this row has a function key and a tab. Its place of 10 puts it ahead of the quotations
    // row (place 20) within the group.
    table.add({.id = QStringLiteral("sales"),
               .title = QStringLiteral("Sales"),
               .icon = QStringLiteral("receipt_long"),
               .group = QStringLiteral("DAILY WORK"),
               .permission = QStringLiteral("sales"),
               .functionKey = QStringLiteral("F3"),
               .make = [](const ScreenContext&) -> QWidget* { return new SalesScreen; },
               .tabUse = ScreenRow::TabUse::Tab,
               .tab = QStringLiteral("sales"),
               .place = 10});
    table.add({.id = QStringLiteral("quotations"),
               .title = QStringLiteral("Quotations"),
               .icon = QStringLiteral("request_quote"),
               .group = QStringLiteral("DAILY WORK"),
               .permission = QStringLiteral("quotations"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   // "New quotation" starts a bill on the selling tab inside the shell.
                   std::function<void()> onNew;
                   // goTo is set only when openScreen finds a ShellNav around the page. Outside a
                   // shell, onNew stays an empty std::function.
                   if (context.goTo) onNew = [goTo = context.goTo] { goTo(QStringLiteral("sell")); };
                   // The callback is copied from the context when the page is built. A shell found
                   // later does not change it.
                   return new QuotationsScreen(onNew);
               },
               .place = 20});
    // Not in the menu: one sale, one quotation (args "uid").
    table.add(
        {.id = QStringLiteral("sales.sale"),
         .title = QStringLiteral("Sales"),
         .icon = QStringLiteral("receipt_long"),
         .make = [](const ScreenContext& context) -> QWidget* { return new SaleDetailScreen(context.text("uid")); },
         .needs = {QStringLiteral("uid")}});
    // This detail row has the same icon and title as its menu row, but it has no group, so
    // openScreen pushes it on the page stack and returns what the page closes with.
    table.add({.id = QStringLiteral("sales.quotation"),
               .title = QStringLiteral("Quotations"),
               .icon = QStringLiteral("request_quote"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   // openScreen checks row->missing(args) before it builds, so this lambda only
                   // runs once the call has passed that check for "uid".
                   return new QuotationDetailScreen(context.text("uid"));
               },
               .needs = {QStringLiteral("uid")}});
}

}  // namespace kasro
