#include "screens/accounts/accounts_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/perms.h"
#include "screens/accounts/chart_view.h"
#include "screens/accounts/journal_view.h"
#include "screens/accounts/voucher_form.h"
#include "sync/session.h"
#include "widgets/flow_row.h"
#include "widgets/kit_button.h"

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
    : StandInPage(accountsTitle(section, tab), parent), m_section(section) {
    if (section == QLatin1String("chart") || section == QLatin1String("journal")) {
        // The chart and the journal stand under the bar in place of the note.
        auto* col = static_cast<QVBoxLayout*>(body()->layout());
        while (QLayoutItem* item = col->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(section == QLatin1String("chart") ? static_cast<QWidget*>(new ChartView) : new JournalView);
        return;
    }
    if (section != QLatin1String("overview") || !Session::instance().can(perm::accountsAdd())) return;
    auto* row = new FlowRow(8);
    QPointer<AccountsScreen> self(this);
    for (const auto& [key, kind] : _kinds()) {
        const QString k = key;
        auto* button = new WebButton(
            kind.addLabel, kind.icon,
            [self, k] {
                if (self) startDetached(showVoucherForm(self, k));
            },
            WebButtonKind::outline);
        row->add(button);
        m_add << button;
    }
    auto* col = static_cast<QVBoxLayout*>(body()->layout());
    col->insertWidget(0, row);
}

}  // namespace kasro
