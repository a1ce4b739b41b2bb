// The screen table: one row per screen of the app (id, title, icon, menu group, permission, business
// feature, function key, factory). Each area fills its own rows (src/screens/<area>/<area>_screens.cpp);
// the shell's menu, tabs, function keys, header and alerts centre only read the table. See README.md,
// "The screen table".
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/fonts.h"

class QWidget;

namespace kasro {

// What a page may need from where it opens.
struct ScreenContext {
    // Switches the shell to a tab ("sell", ...); empty outside the shell.
    std::function<void(const QString& tab)> goTo;
    // The page's arguments, an object ({"uid": ...}); each row says beside it what it reads.
    Json args = Json::object();
    // The page it is opened from, when opened by openScreen (screens.h); null from the menu.
    QPointer<QWidget> from;

    // An argument as text, as a number, as a yes/no; empty, 0 or false when absent.
    QString text(const char* key) const;
    qint64 number(const char* key) const;
    bool flag(const char* key) const;
};

struct ScreenRow {
    enum class TabUse {
        None,     // a page opened over the shell (menu page) or pushed outside it
        Tab,      // the row is the tab page `tab`: on the bottom bar; in the menu only inside the shell
        OnNarrow  // a page whose menu entry switches to the tab `tab` on the narrow shell
    };

    QString id{};     // unique: "settings", "accounts.loans", ...
    QString title{};  // the menu entry (English), the tab's label, the title the shell opens the page under
    Icon icon{};
    // The menu group (its heading; "" the top group without one); none: not in the menu.
    std::optional<QString> group{};
    // The right that shows the row: a permission key, or keys joined by "|" (any of them); empty: everyone.
    QString permission{};
    QString feature{};      // a business feature the row needs (shop_kind.h); empty: none
    QString functionKey{};  // "F5": the key opens the row (a tab row: switches to it); empty: none
    std::function<QWidget*(const ScreenContext&)> make{};
    // The arguments the page cannot open without (keys of ScreenContext::args).
    QStringList needs{};

    // Optional.
    QString heading{};             // the page's own heading when it differs from the title
    std::function<bool()> when{};  // another condition (a role, a setting, the data mode)
    TabUse tabUse = TabUse::None;
    QString tab{};                    // see TabUse
    Icon tabIcon{};                   // a tab row's icon on the bottom bar (default: icon)
    Icon selectedIcon{};              // a tab row's icon there while selected (default: the bottom bar icon)
    std::function<qint64()> badge{};  // the count shown on the menu entry (0: none)
    QString alert{};                  // the stock alert kind ("out", "low", "expiry") the page shows
    int place = 0;                    // order inside the menu group, ascending (ties keep the table's order)

    // The page's heading: heading, else title.
    QString shownHeading() const { return heading.isEmpty() ? title : heading; }
    Icon barIcon() const { return tabIcon.isEmpty() ? icon : tabIcon; }
    Icon barSelectedIcon() const { return selectedIcon.isEmpty() ? barIcon() : selectedIcon; }
    // Whether the signed-in user may see the row: permission, feature and the extra condition.
    bool allowed() const;
    // The first needed argument that `args` lacks (absent, null or empty text); empty when none.
    QString missing(const Json& args) const;
};

// Opens a row of the table by id from a page, awaiting nothing; the screens' layer installs it
// (openScreen), so the kit's pages open rows without knowing the screens.
using ScreenStarter = std::function<void(QWidget* context, const QString& id, const Json& args)>;
ScreenStarter& screenStarter();

class ScreenTable {
public:
    // The menu groups in order (their headings; "" for the top group without one).
    void setGroups(QStringList groups) { m_groups = std::move(groups); }
    const QStringList& groups() const { return m_groups; }
    // Adds a row; a row whose id is taken replaces the old one.
    void add(ScreenRow row);

    const QList<ScreenRow>& rows() const { return m_rows; }
    const ScreenRow* find(const QString& id) const;
    ScreenRow* find(const QString& id);
    // The tab row of that tab.
    const ScreenRow* tabRow(const QString& tab) const;
    // The row that a function key ("F5") opens.
    const ScreenRow* forKey(const QString& key) const;
    // The row that shows a stock alert kind.
    const ScreenRow* forAlert(const QString& kind) const;
    // The rows of a menu group, in place order (allowed or not).
    QList<const ScreenRow*> menu(const QString& group) const;
    // The tab rows, in table order (allowed or not).
    QList<const ScreenRow*> tabRows() const;
    // The function key shown beside a menu entry of that title.
    QString menuKeyOf(const QString& title) const;

    // Builds the row's page; a page that fails to build is the kit's notice (guarded.h).
    static QWidget* build(const ScreenRow& row, const ScreenContext& context = {});
    // The same by id; nullptr for an unknown id.
    QWidget* build(const QString& id, const ScreenContext& context = {}) const;

private:
    QStringList m_groups;
    QList<ScreenRow> m_rows;
};

}  // namespace kasro
