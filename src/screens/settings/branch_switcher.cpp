/*
 * A press builds a new menu and pops it up 6 px below the button; the menu deletes itself when it
 * closes, so menus never pile up. Its one entry runs the stored action.
 */
#include "screens/settings/branch_switcher.h"

#include <QMenu>

#include "core/tr.h"
#include "widgets/fonts.h"

namespace kasro {

BranchSwitcher::BranchSwitcher(std::function<void()> manage, QWidget* parent)
    : KitButton(QStringLiteral("Switch shop"), QStringLiteral("storefront"), outlinedButtonStyle(parent), parent),
      m_manage(std::move(manage)) {
    setOnPressed([this] {
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height() + 6)));
    });
}

QMenu* BranchSwitcher::buildMenu() {
    auto* menu = new QMenu(this);
    QAction* manage = menu->addAction(QIcon(iconPixmap(QStringLiteral("account_tree"), 18, palette().text().color())),
                                      kasro::tr(QStringLiteral("Manage branches")));
    connect(manage, &QAction::triggered, this, [this] {
        // An empty action makes the entry do nothing.
        if (m_manage) m_manage();
    });
    return menu;
}

}  // namespace kasro
