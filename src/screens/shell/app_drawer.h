// The side menu of the home shell: every page that is not a tab, in groups, each entry shown only
// to users with its right, feature or data mode. Fixed at the left on the wide layout, sliding in
// on the narrow one.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/fonts.h"

class QVBoxLayout;
class QScrollArea;

namespace kasro {

class KitText;

struct _MenuItem {
    _MenuItem(QString label, Icon icon, std::function<void(QWidget*)> action, QString tab = {}, qint64 badge = 0)
        : label(std::move(label)),
          icon(std::move(icon)),
          action(std::move(action)),
          tab(std::move(tab)),
          badge(badge) {}
    QString label;
    Icon icon;
    std::function<void(QWidget* context)> action;
    QString tab;  // empty: the entry stands for no tab
    qint64 badge = 0;
};

struct _MenuGroup {
    QString label;  // empty: no heading
    QList<_MenuItem> items;
};

// One entry's row.
class _DrawerTile : public QWidget {
    Q_OBJECT
public:
    _DrawerTile(_MenuItem item, bool selected, QWidget* parent = nullptr);
    const _MenuItem& item() const { return m_item; }
    bool selected() const { return m_selected; }
    // What the tile shows at its end: the badge count, the function key (wide) or nothing.
    QString trailing() const;
    static QString functionKeyOf(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    _MenuItem m_item;
    bool m_selected;
};

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFixedWidth = 232;
    static constexpr int kSlideWidth = 280;

    AppDrawer(bool fixed, const QString& current, std::function<void(const QString& tab)> goTo = {},
              QWidget* parent = nullptr);
    bool fixed() const { return m_fixed; }
    QString current() const { return m_current; }
    void setCurrent(const QString& current);
    // Closes the slide-in menu (set by whoever slides it in).
    std::function<void()> closeMenu;

    QList<_MenuGroup> _groups() const;
    QList<_DrawerTile*> tiles() const { return m_tiles; }
    _DrawerTile* tile(const QString& label) const;
    // The group headings shown, in order.
    QStringList groupLabels() const;
    QWidget* langRow() const { return m_langRow; }
    QWidget* syncTile() const { return m_syncTile; }
    QWidget* signOutTile() const { return m_signOut; }

    void _tab(QWidget* context, const QString& tab);
    void _open(QWidget* context, const QString& title, QWidget* page);
    void _external(QWidget* context, const std::function<void()>& action);
    bool inShell() const;

    // The address "Open web app" opens.
    static QString webAppUrl();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    bool m_fixed;
    QString m_current;
    std::function<void(const QString&)> m_goTo;
    QWidget* m_who = nullptr;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<_DrawerTile*> m_tiles;
    QList<KitText*> m_labels;
    QWidget* m_langRow;
    QWidget* m_syncTile = nullptr;
    QWidget* m_signOut = nullptr;
};

// The brand bar: the app's mark and the product name.
class _SideBrand : public QWidget {
    Q_OBJECT
public:
    explicit _SideBrand(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Who is signed in where, under the brand on the slide-in menu.
class _DrawerWho : public QWidget {
    Q_OBJECT
public:
    explicit _DrawerWho(QWidget* parent = nullptr);
    KitText* shopText() const { return m_shop; }
    KitText* whoText() const { return m_who; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    QWidget* m_mark;
    KitText* m_shop;
    KitText* m_branch;
    KitText* m_who;
};

// The sync state row of the slide-in menu.
class _SyncTile : public QWidget {
    Q_OBJECT
public:
    explicit _SyncTile(std::function<void()> action, QWidget* parent = nullptr);
    KitText* shortText() const { return m_short; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sync();
    std::function<void()> m_action;
    class IconGlyph* m_icon;
    KitText* m_short;
    KitText* m_line;
    QWidget* m_spinner;
    class KitButton* m_now;
};

}  // namespace kasro
