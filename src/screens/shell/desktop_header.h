// The desktop header and its sync chip (the account button is screens/common/account_button.h).
#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QWidget>

#include "core/perms.h"
#include "screens/common/account_button.h"
#include "widgets/kit_text.h"
#include "widgets/shell_nav.h"

namespace kasro {

// These forward declarations suffice because the header only holds pointers to these widgets.
class AlertBell;
class BranchSwitcher;
class KitButton;
class KitText;
class ShopLogo;

// A header chip that shows the sync state and, depending on the user, offers a tap action.
class SyncChip : public HeaderChip {
    Q_OBJECT
public:
    explicit SyncChip(QWidget* parent = nullptr);
    // Whether a tap does something for this user.
    bool tappable() const { return m_tappable; }

private:
    // Rewrites the label, icon, tone, tooltip, action and cursor from the current sync and session
    // state.
    void sync();
    // Recomputed on each sync(). It is true for managers and for users in online mode.
    bool m_tappable = false;
};

// The wide layout's top bar. The accessors expose its child widgets to callers that need them.
class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeader(QWidget* parent = nullptr);
    // Today's "weekday, date" text, as shown at the end of the user line.
    static QString _today();
    KitText* shopText() const { return m_shop; }
    KitText* whoText() const { return m_who; }
    SyncChip* syncChip() const { return m_syncChip; }
    AlertBell* bell() const { return m_bell; }
    KitButton* fullScreenButton() const { return m_full; }
    KitButton* newSaleButton() const { return m_newSale; }
    UserMenuButton* userButton() const { return m_user; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Pushes session state into the children. It only sets texts and visibility, so repeated calls
    // are harmless.
    void sync();
    QWidget* m_logoBox;
    KitText* m_shop;
    KitText* m_branch;
    KitText* m_who;
    BranchSwitcher* m_switcher;
    SyncChip* m_syncChip;
    AlertBell* m_bell;
    KitButton* m_full;
    KitButton* m_newSale;
    UserMenuButton* m_user;
};

}  // namespace kasro
