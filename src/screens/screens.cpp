#include "screens/screens.h"

namespace kasro {

const ScreenTable& screenTable() {
    static const ScreenTable table = [] {
        ScreenTable t;
        // The menu groups in order; inside a group the rows' place orders them.
        t.setGroups({QString(), QStringLiteral("DAILY WORK"), QStringLiteral("STOCK"), QStringLiteral("ACCOUNTS"),
                     QStringLiteral("BUSINESS")});
        // The order of the calls is the order of the tabs.
        addHomeScreens(t);
        addProductsScreens(t);
        addSellingScreens(t);
        addSalesScreens(t);
        addCustomersScreens(t);
        addStockScreens(t);
        addPurchasesScreens(t);
        addSuppliersScreens(t);
        addAccountsScreens(t);
        addReportsScreens(t);
        addSettingsScreens(t);
        addSyncScreens(t);
        addHelpScreens(t);
        return t;
    }();
    return table;
}

}  // namespace kasro
