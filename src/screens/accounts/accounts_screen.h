// The Accounts page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class AccountsScreen : public StandInPage {
    Q_OBJECT
public:
    explicit AccountsScreen(const QString& section = QStringLiteral("overview"), const QString& tab = {},
                            QWidget* parent = nullptr);
};

}  // namespace kasro
