// The Purchases page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class PurchasesScreen : public StandInPage {
    Q_OBJECT
public:
    explicit PurchasesScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
