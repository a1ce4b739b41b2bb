/*
 * Builds the Cash / Bank page by passing its title to StandInPage.
 */
#include "screens/accounts/money_ledger_screen.h"

namespace kasro {

MoneyLedgerScreen::MoneyLedgerScreen(const QString& title, QWidget* parent) : StandInPage(title, parent) {}

}  // namespace kasro
