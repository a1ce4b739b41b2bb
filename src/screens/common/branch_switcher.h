// The desktop header's "Switch shop" button: a menu of the chain's shops, loaded afresh at every
// opening, and "Manage branches", which runs the given action.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <functional>

#include "core/json.h"
#include "widgets/kit_button.h"

class QMenu;
class QVBoxLayout;

namespace kasro {

class KitText;

// The menu's first entry: loads GET /branches when made and shows the shops, or why it could not.
class _ShopsEntry : public QWidget {
    Q_OBJECT
public:
    _ShopsEntry(std::function<void(const Json&)> onLoaded, std::function<void(qint64)> onPick,
                QWidget* parent = nullptr);
    bool loading() const { return m_loading; }
    KitText* statusText() const { return m_status; }
    KitText* headingText() const { return m_heading; }
    // One row per shop, in the order shown; each row's name and second line.
    QList<QWidget*> rows() const { return m_rowWidgets; }
    static KitText* rowName(QWidget* row);
    static KitText* rowLine(QWidget* row);
    static bool rowChecked(QWidget* row);
    // Run once the rows are in (the menu takes its new size).
    std::function<void()> onResized;

private:
    QCoro::Task<> load();
    void showShops(const Json& answer);
    std::function<void(const Json&)> m_onLoaded;
    std::function<void(qint64)> m_onPick;
    bool m_loading = true;
    KitText* m_status;
    KitText* m_heading;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_rowWidgets;
};

class BranchSwitcher : public KitButton {
    Q_OBJECT
public:
    // Value of "Manage branches" among the menu's values (a shop's id picks that shop).
    static constexpr qint64 kManage = -1;

    explicit BranchSwitcher(std::function<void()> onManage, QWidget* parent = nullptr);
    // Builds the menu that a press opens, with a new shops entry that loads the list again.
    QMenu* buildMenu();
    // The menu on screen, if any.
    QMenu* menu() const { return m_menu; }
    _ShopsEntry* entry() const { return m_entry; }
    QAction* manageAction() const { return m_manageAction; }
    const QMap<qint64, QString>& names() const { return m_names; }
    qint64 currentId() const { return m_currentId; }
    void _picked(qint64 value);

private:
    void loaded(const Json& answer);
    std::function<void()> m_onManage;
    QMap<qint64, QString> m_names;
    qint64 m_currentId = 0;
    QPointer<QMenu> m_menu;
    QPointer<_ShopsEntry> m_entry;
    QPointer<QAction> m_manageAction;
};

}  // namespace kasro
