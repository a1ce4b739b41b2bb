// The Customers page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class CustomersScreen : public StandInPage {
    Q_OBJECT
public:
    explicit CustomersScreen(const QString& filter = QStringLiteral("all"), QWidget* parent = nullptr);
};

}  // namespace kasro
