// The Accounts page (its first form; the area's issue fills it in). The overview already leads with
// the four quick-add buttons of the voucher kinds.
#pragma once

#include <QList>
#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class ExpensesView;
class WebButton;

class AccountsScreen : public StandInPage {
    Q_OBJECT
public:
    explicit AccountsScreen(const QString& section = QStringLiteral("overview"), const QString& tab = {},
                            QWidget* parent = nullptr);
    QString section() const { return m_section; }
    // The overview's add buttons, one per voucher kind (none without the right to add).
    const QList<WebButton*>& addButtons() const { return m_add; }
    // The expenses section's view, none in the other sections.
    ExpensesView* expenses() const { return m_expenses; }

private:
    QString m_section;
    QList<WebButton*> m_add;
    ExpensesView* m_expenses = nullptr;
};

}  // namespace kasro
