// The header's "Switch shop" menu; its "Manage branches" entry runs the given action.
#pragma once

#include <functional>

#include "widgets/kit_button.h"

class QMenu;

namespace kasro {

class BranchSwitcher : public KitButton {
    Q_OBJECT
public:
    explicit BranchSwitcher(std::function<void()> manage, QWidget* parent = nullptr);
    // Builds the menu that a press opens.
    QMenu* buildMenu();

private:
    std::function<void()> m_manage;
};

}  // namespace kasro
