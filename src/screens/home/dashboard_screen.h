// The home tab's page (its first form): heading and the alert bell.
#pragma once

#include "screens/shell/stand_in_page.h"

namespace kasro {

class AlertBell;

class DashboardScreen : public StandInPage {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr);
    AlertBell* bell() const { return m_bell; }

private:
    AlertBell* m_bell;
};

}  // namespace kasro
