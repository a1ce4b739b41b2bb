// The Cash / Bank page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class MoneyLedgerScreen : public StandInPage {
    Q_OBJECT
public:
    explicit MoneyLedgerScreen(const QString& title = QStringLiteral("Cash / Bank"), QWidget* parent = nullptr);
};

}  // namespace kasro
