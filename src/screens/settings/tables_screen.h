// The Rooms and tables page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class TablesScreen : public StandInPage {
    Q_OBJECT
public:
    explicit TablesScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
