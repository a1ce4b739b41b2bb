#include "screens/accounts/accounts_screen.h"

namespace kasro {

namespace {
QString accountsTitle(const QString& section, const QString& tab) {
    if (section == QLatin1String("expenses")) return QStringLiteral("Expenses");
    if (section == QLatin1String("loans")) return QStringLiteral("Loans");
    if (section == QLatin1String("chart")) return QStringLiteral("Chart of accounts");
    if (section == QLatin1String("journal")) return QStringLiteral("Journal");
    if (section == QLatin1String("statements")) {
        if (tab == QLatin1String("bs")) return QStringLiteral("Balance sheet");
        if (tab == QLatin1String("tb")) return QStringLiteral("Trial balance");
        return QStringLiteral("Profit and loss");
    }
    return QStringLiteral("Overview");
}
}  // namespace

AccountsScreen::AccountsScreen(const QString& section, const QString& tab, QWidget* parent)
    : StandInPage(accountsTitle(section, tab), parent) {}

}  // namespace kasro
