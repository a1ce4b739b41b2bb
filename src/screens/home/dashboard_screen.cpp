#include "screens/home/dashboard_screen.h"

#include <QHBoxLayout>

#include "screens/shell/alerts_panel.h"
#include "widgets/shell_nav.h"

namespace kasro {

DashboardScreen::DashboardScreen(QWidget* parent) : StandInPage(QStringLiteral("Home"), parent) {
    m_bell = new AlertBell(true);
    if (auto* row = qobject_cast<QHBoxLayout*>(bar()->layout())) row->addWidget(m_bell);
}

}  // namespace kasro
