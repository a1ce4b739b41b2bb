// The home tab's page (its first form): heading and the alert bell.
#pragma once

#include "widgets/stand_in_page.h"

namespace kasro {

class DashboardScreen : public StandInPage {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr);
    QWidget* bell() const { return m_bell; }

private:
    QWidget* m_bell;
};

}  // namespace kasro
