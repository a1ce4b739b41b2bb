// The stock area's rows of the screen table.
#include "app_state/stock_alerts.h"
#include "screens/screens.h"
#include "screens/stock/inventory_screen.h"
#include "screens/stock/near_expiry_screen.h"

namespace kasro {

void addStockScreens(ScreenTable& table) {
    // Args: "tab", the tab it opens on (optional, the first).
    table.add({.id = QStringLiteral("inventory"),
               .title = QStringLiteral("Inventory"),
               .icon = QStringLiteral("warehouse"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("inventory"),
               .functionKey = QStringLiteral("F7"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   return new InventoryScreen(int(context.number("tab")));
               },
               .badge = [] { return qint64(StockAlerts::instance().outOfStock()); },
               .place = 20});
    // Also the page of the expiry alerts (and of any alert kind without a page of its own).
    table.add({.id = QStringLiteral("stock.near_expiry"),
               .title = QStringLiteral("Near expiry"),
               .icon = QStringLiteral("alarm"),
               .group = QStringLiteral("STOCK"),
               .permission = QStringLiteral("inventory"),
               .feature = QStringLiteral("expiry"),
               .make = [](const ScreenContext&) -> QWidget* { return new NearExpiryScreen; },
               .badge = [] { return qint64(StockAlerts::instance().expiry()); },
               .alert = QStringLiteral("expiry"),
               .place = 30});
}

}  // namespace kasro
