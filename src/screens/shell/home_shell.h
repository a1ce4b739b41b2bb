// The frame a signed-in user works in: the tabs (home, products, sell, sales, customers), the narrow
// layout with its bottom bar, sell button and slide-in menu, the wide layout with its fixed menu,
// header and a page stack of menu pages over the tabs, the banners and the function keys.
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/fonts.h"
#include "widgets/kit_marks.h"

class QStackedWidget;
class QVBoxLayout;

namespace kasro {

class AppDrawer;
class DesktopHeader;
class KitText;
class PageStack;
class ShellNav;
struct ScreenRow;
struct UpdateInfo;

class _NavItem : public QAbstractButton {
    Q_OBJECT
public:
    _NavItem(const QString& tab, const QString& label, const Icon& icon, const Icon& selectedIcon,
             QWidget* parent = nullptr);
    QString tab() const { return m_tab; }
    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_tab;
    QString m_label;
    Icon m_icon;
    Icon m_selectedIcon;
    bool m_selected = false;
};

class _SellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit _SellButton(QWidget* parent = nullptr);
    bool selected() const { return m_selected; }
    void setSelected(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

class _BottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    explicit _BottomBar(std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
    void set(const QString& current, const QStringList& tabs, bool sellSlot);
    QList<_NavItem*> items() const { return m_items; }
    _NavItem* item(const QString& tab) const;
    bool sellSlot() const { return m_sellSlot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_onTap;
    QList<_NavItem*> m_items;
    QWidget* m_sellLabelBox;
    KitText* m_sellLabel;
    bool m_sellSlot = false;
    QString m_current;
};

// The owner's strip when this device's data waits to be sent online.
class UploadBanner : public QWidget {
    Q_OBJECT
public:
    explicit UploadBanner(bool safeTop, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip of an update that must be installed.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    UpdateBanner(const UpdateInfo& info, bool safeTop, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class HomeShell : public QWidget {
    Q_OBJECT
public:
    explicit HomeShell(QWidget* parent = nullptr);
    ~HomeShell() override;

    // The shell on screen, if any.
    static HomeShell* current() { return s_current; }
    // Brings the shell on screen back to a fresh start on the home tab.
    static void showHome();
    // The same for the shell around a page (screens.h).
    friend void showShellHome(QWidget* context);
    // Opens the page that shows an alert kind (set while a shell lives).
    static inline std::function<void(const QString& key)> alertOpener;
    // Builds a tab's page in place of the built-in one while set (tests).
    static inline std::function<QWidget*(const QString& tab)> tabPageMaker;

    // The user's tabs, in order, from the session's rights.
    static QStringList _tabs();

    void goTo(const QString& tab);
    void openMenu();
    void closeMenu();
    QCoro::Task<> openPage(QString title, QWidget* page);
    void _closePage();
    void tick();

    QString currentTab() const { return m_current; }
    std::optional<QString> openTitle() const { return m_openTitle; }
    qint64 generation() const { return m_generation; }
    bool wide() const { return m_wide; }
    QWidget* page(const QString& tab) const { return m_built.value(tab); }
    ShellNav* nav() const { return m_nav; }
    AppDrawer* fixedDrawer() const { return m_fixedDrawer; }
    AppDrawer* slideDrawer() const { return m_slideDrawer; }
    bool menuOpen() const;
    DesktopHeader* header() const { return m_header; }
    _BottomBar* bottomBar() const { return m_bottomBar; }
    _SellButton* sellButton() const { return m_sellButton; }
    PageStack* menuStack() const { return m_menuStack; }
    // The widget that takes keyboard focus when the shell is first shown.
    QWidget* focusHolder() const { return m_focusHolder; }
    QWidget* bannerBox() const { return m_bannerBox; }
    QWidget* banner() const { return m_banner; }
    QWidget* branchBanner() const { return m_branchBanner; }
    // The notice that this run's sign-in will not be remembered (no keyring), none otherwise.
    NoticeBox* keyringBanner() const { return m_keyringBanner; }
    bool prompting() const { return m_prompting; }

    void _trackMode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _shell();
    void _startOver();
    void _banners();
    bool _onKey(int key, Qt::KeyboardModifiers mods);
    bool _back();
    bool _onTop() const;
    void _tabKey(const QString& tab);
    void _key(const ScreenRow& row);
    QCoro::Task<> _onUpdate();
    void _placeOverlays();
    bool _fullScreenSelling() const;

    static inline HomeShell* s_current = nullptr;

    ShellNav* m_nav;
    QWidget* m_root;
    AppDrawer* m_fixedDrawer;
    DesktopHeader* m_header;
    QWidget* m_bannerBox;
    QVBoxLayout* m_bannerLayout;
    QPointer<QWidget> m_banner;
    QPointer<QWidget> m_branchBanner;
    QPointer<NoticeBox> m_keyringBanner;
    // Closed by the user: it stays away until the next sign-in makes a new shell.
    bool m_keyringClosed = false;
    QString m_bannerKey;
    QStackedWidget* m_tabStack;
    QWidget* m_focusHolder;
    bool m_focused = false;
    PageStack* m_menuStack;
    _BottomBar* m_bottomBar;
    _SellButton* m_sellButton;
    QWidget* m_scrim;
    AppDrawer* m_slideDrawer;
    QWidget* m_edge;

    QString m_current = QStringLiteral("home");
    QMap<QString, QPointer<QWidget>> m_built;
    bool m_wide = false;
    bool m_everBuilt = false;
    std::optional<QString> m_openTitle;
    qint64 m_generation = 0;
    bool m_prompting = false;
};

}  // namespace kasro
