// The Team page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class StaffScreen : public StandInPage {
    Q_OBJECT
public:
    explicit StaffScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
