// The Settings page (its first form; the area's issue fills it in).
#pragma once

#include <functional>

#include "widgets/stand_in_page.h"

namespace kasro {

class SettingsScreen : public StandInPage {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
};

}  // namespace kasro
