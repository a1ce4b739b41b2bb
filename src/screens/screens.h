// The app's screens: the one screen table, filled by every area's addXxxScreens (screens.cpp holds
// the list), and the few pieces the shell lends to the areas' pages. The shell reads the table;
// an area includes this header, never the shell's.
#pragma once

#include <QCoroTask>
#include <QString>

#include "widgets/screen_table.h"

class QWidget;

namespace kasro {

// The table, filled on first use.
const ScreenTable& screenTable();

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
// Brings the shell around `context` (else the shell on screen) back to a fresh start on its home
// tab, after a move to another shop; nothing without a shell.
void showShellHome(QWidget* context);

}  // namespace kasro
