// The Support page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class SupportScreen : public StandInPage {
    Q_OBJECT
public:
    explicit SupportScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
