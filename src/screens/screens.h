// The app's screens: the one screen table, filled by every area's addXxxScreens (screens.cpp holds
// the list), and the few pieces the shell lends to the areas' pages. The shell reads the table;
// an area includes this header, never the shell's.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/json.h"
#include "widgets/screen_table.h"

class QWidget;

namespace kasro {

// The table, filled on first use.
const ScreenTable& screenTable();

// Opens the row `id` from the page `context` with its arguments, the one way a page opens another:
// a row the user may not open shows the permission toast; an unknown id or a missing argument shows
// the kit's notice and logs the id. A menu row opens as the shell's menu page (pushed outside a
// shell), any other row is pushed above the context. Completes when the page closes, with the
// value it closed with (none when it closed without one, and for menu pages).
QCoro::Task<QVariant> openScreen(QWidget* context, QString id, Json args = Json::object());
// The same for a tap that only opens the page and awaits nothing.
void startScreen(QWidget* context, QString id, Json args = Json::object());
// Whether the signed-in user may open the row (its allowed()): what shows or hides the button that
// opens it. False for an unknown id.
bool mayOpenScreen(const QString& id);

// Tests: while it lives, the row `id` makes its page with `make` (a stand-in page).
class ScreenStandIn {
public:
    ScreenStandIn(QString id, std::function<QWidget*(const ScreenContext&)> make);
    ~ScreenStandIn();
    ScreenStandIn(const ScreenStandIn&) = delete;
    ScreenStandIn& operator=(const ScreenStandIn&) = delete;

private:
    QString m_id;
    std::function<QWidget*(const ScreenContext&)> m_saved;
};

// Each area's rows (src/screens/<area>/<area>_screens.cpp).
void addHomeScreens(ScreenTable& table);
void addProductsScreens(ScreenTable& table);
void addSellingScreens(ScreenTable& table);
void addSalesScreens(ScreenTable& table);
void addCustomersScreens(ScreenTable& table);
void addStockScreens(ScreenTable& table);
void addPurchasesScreens(ScreenTable& table);
void addSuppliersScreens(ScreenTable& table);
void addAccountsScreens(ScreenTable& table);
void addReportsScreens(ScreenTable& table);
void addSettingsScreens(ScreenTable& table);
void addSyncScreens(ScreenTable& table);
void addHelpScreens(ScreenTable& table);

// Pieces of the shell that pages show (made by the shell; the caller owns them).
// The account button with its menu: in the desktop header (header) or a page's app bar.
QWidget* makeAccountButton(bool header);
// Asks "Sign out?" and signs out when confirmed (the settings page's account card).
QCoro::Task<> askSignOut(QWidget* context);
// The stock alert bell: icon only (inBar, for a page's top bar) or with its label.
QWidget* makeAlertBell(bool inBar);
// The top-level pages the root gate shows (made by their areas; the caller owns them): the signed-in
// user's home shell, the sign-in page.
QWidget* makeHomeShell();
QWidget* makeSignInPage();
// Brings the shell around `context` (else the shell on screen) back to a fresh start on its home
// tab, after a move to another shop; nothing without a shell.
void showShellHome(QWidget* context);

}  // namespace kasro
