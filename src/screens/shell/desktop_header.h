// The desktop header, its sync chip, the account button and the small words of who is signed in.
#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QWidget>

#include "core/perms.h"
#include "widgets/shell_nav.h"

namespace kasro {

class AlertBell;
class BranchSwitcher;
class KitButton;
class KitText;
class ShopLogo;

namespace shell {
// Initials of a name: the first letters of its first and last word ("?" for none).
QString initialsOf(const QString& name);
}  // namespace shell

// Asks and signs out.
QCoro::Task<> confirmSignOut(QWidget* context);
// The sign-out question for the current shop and pending count.
QString signOutMessage();

class SyncChip : public HeaderChip {
    Q_OBJECT
public:
    explicit SyncChip(QWidget* parent = nullptr);
    // Whether a tap does something for this user.
    bool tappable() const { return m_tappable; }

private:
    void sync();
    bool m_tappable = false;
};

class UserMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit UserMenuButton(bool header, QWidget* parent = nullptr);
    bool header() const { return m_header; }
    QString initials() const;
    // The menu that a press opens (the caller owns it).
    QMenu* buildMenu();
    // Runs the entry of that value ("sync", "settings", "keys", "signout").
    void choose(const QString& value);
    QMenu* openMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_header;
    QPointer<QMenu> m_menu;
};

class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeader(QWidget* parent = nullptr);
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
