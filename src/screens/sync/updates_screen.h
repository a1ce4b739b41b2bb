// The App updates page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class UpdatesScreen : public StandInPage {
    Q_OBJECT
public:
    explicit UpdatesScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
