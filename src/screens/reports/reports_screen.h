// The Reports page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class ReportsScreen : public StandInPage {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
