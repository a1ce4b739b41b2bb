// The Inventory page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class InventoryScreen : public StandInPage {
    Q_OBJECT
public:
    explicit InventoryScreen(int tab = 0, QWidget* parent = nullptr);
};

}  // namespace kasro
