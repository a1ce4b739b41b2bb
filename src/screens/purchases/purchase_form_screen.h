// The Add stock page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class PurchaseFormScreen : public StandInPage {
    Q_OBJECT
public:
    explicit PurchaseFormScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
