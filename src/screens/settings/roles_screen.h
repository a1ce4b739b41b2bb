// The Roles & permissions page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class RolesScreen : public StandInPage {
    Q_OBJECT
public:
    explicit RolesScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
