#include "screens/home/dashboard_screen.h"

#include <QHBoxLayout>

#include "screens/screens.h"
#include "widgets/shell_nav.h"

namespace kasro {

DashboardScreen::DashboardScreen(QWidget* parent) : StandInPage(QStringLiteral("Home"), parent) {
    m_bell = makeAlertBell(true);
    if (auto* row = qobject_cast<QHBoxLayout*>(bar()->layout())) row->addWidget(m_bell);
}

}  // namespace kasro
