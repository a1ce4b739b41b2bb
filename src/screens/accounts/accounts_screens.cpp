// The accounts area's rows of the screen table.
#include "screens/accounts/accounts_screen.h"
#include "screens/accounts/cash_bank.h"
#include "screens/accounts/ledger_screen.h"
#include "screens/screens.h"

namespace kasro {

namespace {
// Every row built here needs the accounts permission and makes an AccountsScreen on its section
// and tab; the tab defaults to empty, which leaves the statements on their general title.
ScreenRow accountsRow(const char* id, const char* title, const char* icon, const char* group, int place,
                      const char* section, const char* tab = "") {
    // The texts are converted once, outside the maker, and captured by value, so every screen the
    // row makes later gets the same section and tab.
    const QString sec = QString::fromUtf8(section), t = QString::fromUtf8(tab);
    return {.id = QString::fromUtf8(id),
            .title = QString::fromUtf8(title),
            .icon = QString::fromUtf8(icon),
            .group = QString::fromUtf8(group),
            .permission = QStringLiteral("accounts"),
            .make = [sec, t](const ScreenContext&) -> QWidget* { return new AccountsScreen(sec, t); },
            .place = place};
}
}  // namespace

// Rows with a group carry their place number within it; the last two rows have neither group nor
// place.
void addAccountsScreens(ScreenTable& table) {
    table.add(accountsRow("accounts.expenses", "Expenses", "payments", "DAILY WORK", 50, "expenses"));
    ScreenRow overview = accountsRow("accounts.overview", "Overview", "account_balance", "ACCOUNTS", 10, "overview");
    // F9 is set on the overview row alone, after it is built, since accountsRow takes no key.
    overview.functionKey = QStringLiteral("F9");
    table.add(overview);
    // Cash / Bank is not an AccountsScreen section, so its row is written out in full with its own
    // maker.
    table.add(
        {.id = QStringLiteral("accounts.cash_bank"),
         .title = QStringLiteral("Cash / Bank"),
         .icon = QStringLiteral("payments"),
         .group = QStringLiteral("ACCOUNTS"),
         .permission = QStringLiteral("accounts"),
         .make = [](const ScreenContext&) -> QWidget* { return new MoneyLedgerScreen(QStringLiteral("Cash / Bank")); },
         .place = 20});
    table.add(accountsRow("accounts.loans", "Loans", "handshake", "ACCOUNTS", 30, "loans"));
    table.add(accountsRow("accounts.chart", "Chart of accounts", "account_tree", "ACCOUNTS", 40, "chart"));
    table.add(accountsRow("accounts.journal", "Journal", "menu_book", "ACCOUNTS", 50, "journal"));
    table.add(accountsRow("accounts.balance_sheet", "Balance sheet", "balance", "ACCOUNTS", 60, "statements", "bs"));
    table.add(
        accountsRow("accounts.profit_loss", "Profit and loss", "trending_up", "ACCOUNTS", 70, "statements", "pl"));
    table.add(accountsRow("accounts.trial_balance", "Trial balance", "checklist", "ACCOUNTS", 80, "statements", "tb"));
    // Not in the menu: the statements pushed over another page (args "tab", optional: "bs", "pl", "tb").
    table.add({.id = QStringLiteral("accounts.statements"),
               .title = QStringLiteral("Accounts"),
               .icon = QStringLiteral("balance"),
               .permission = QStringLiteral("accounts"),
               .make = [](const ScreenContext& context) -> QWidget* {
                   // The "tab" argument goes straight to the screen; a tab other than bs, pl or tb
                   // shows the general Statements title.
                   return new AccountsScreen(QStringLiteral("statements"), context.text("tab"));
               },
               .heading = QStringLiteral("Statements")});
    // Not in the menu: one account's ledger (args "account", its id).
    table.add(
        {.id = QStringLiteral("accounts.ledger"),
         .title = QStringLiteral("Accounts"),
         .icon = QStringLiteral("menu_book"),
         .permission = QStringLiteral("accounts"),
         .make = [](const ScreenContext& context) -> QWidget* { return new LedgerScreen(context.number("account")); },
         .needs = {QStringLiteral("account")}});
}

// Unlike the table's ledger row, this passes a title, header widget and title key as well as the
// id.
LedgerScreen* makeHostedLedger(qint64 accountId, QString title, QWidget* header, QString titleKey) {
    return new LedgerScreen(accountId, std::move(title), header, std::move(titleKey));
}

}  // namespace kasro
