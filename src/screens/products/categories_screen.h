// The Categories page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class CategoriesScreen : public StandInPage {
    Q_OBJECT
public:
    explicit CategoriesScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
