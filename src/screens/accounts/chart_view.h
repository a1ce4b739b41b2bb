// The chart of accounts: every account grouped by type with its balance and the group totals,
// filtered by type or to the archived ones, searched by name or code, and the actions on one account
// (its ledger, edit, archive or delete, restore). The accounts page places it for its "chart" section.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/tone.h"

class QHBoxLayout;
class QVBoxLayout;

namespace kasro {

class EmptyState;
class FilterChipsRow;
class KitText;
class RowList;
class SearchField;
class SectionHeader;
class WebButton;
class _SectionList;

// One group of the chart: its title with the total of the accounts shown, over one card of painted
// account rows (with the column heads on wide layouts).
class _ChartGroup : public QWidget {
    Q_OBJECT
public:
    _ChartGroup(const QString& title, bool withTotal, QWidget* parent = nullptr);
    void setAccounts(std::vector<const Json*> accounts);
    const std::vector<const Json*>& accounts() const { return m_accounts; }
    SectionHeader* header() const { return m_header; }
    KitText* totalText() const { return m_total; }
    RowList* list() const { return m_list; }
    // What a tap at that point of the list does, as a tap would: the ledger, or the More menu.
    std::function<void(const Json& account, bool onMore)> onTap;
    // The x of the last press in the list's viewport (a tap on the More button opens the menu).
    int lastPressX = -1;

    // A row as painted: the tags of an account (English), in their order.
    static QStringList tagsOf(const Json& account);
    static Tone tagTone(const QString& tag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    SectionHeader* m_header;
    KitText* m_total = nullptr;
    RowList* m_list;
    std::vector<const Json*> m_accounts;
    bool m_wide = false;
};

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    // ---- state (kept across reloads)
    QString filter() const { return m_filter; }
    QString query() const { return m_query; }
    void setFilter(const QString& key);
    void setQuery(const QString& text);
    const Json& chart() const { return m_chart; }

    // The menu entries of an account for the user's rights (English), in their order.
    static QStringList menuEntries(const Json& account);
    // What an entry does.
    void choose(const Json& account, const QString& entry);
    // The menu as last popped up (its actions carry the English entry as data).
    QMenu* menu() const { return m_menu; }
    QCoro::Task<> _remove(Json account);
    QCoro::Task<> _restore(Json account);
    QCoro::Task<> _openLedger(qint64 id);

    // ---- pieces (tests read and click them)
    LiveView<Json>* view() const { return m_view; }
    _SectionList* section() const { return m_section; }
    FilterChipsRow* chips() const { return m_chips; }
    SearchField* search() const { return m_search; }
    WebButton* addButton() const { return m_add; }
    KitText* note() const { return m_note; }
    _ChartGroup* archivedGroup() const { return m_archived; }
    EmptyState* noArchived() const { return m_noArchived; }
    // The group of a type ("asset" .. "expense").
    _ChartGroup* group(const QString& type) const;
    // The groups shown now, in their order (their titles, English).
    QStringList shownGroups() const;

private:
    void apply(const Json& chart);
    void rebuild();
    void placeSearch(bool wide);
    void popMenu(const Json& account, _ChartGroup* group);

    QString m_filter = QStringLiteral("all");
    QString m_query;
    Json m_chart = Json::array();
    LiveView<Json>* m_view;
    _SectionList* m_section;
    FilterChipsRow* m_chips;
    SearchField* m_search;
    QHBoxLayout* m_toolRow;
    QWidget* m_narrowSearch;
    WebButton* m_add = nullptr;
    KitText* m_note;
    _ChartGroup* m_archived;
    QWidget* m_noArchivedBox;
    EmptyState* m_noArchived;
    QList<QPair<QString, _ChartGroup*>> m_groups;
    QPointer<QMenu> m_menu;
};

}  // namespace kasro
