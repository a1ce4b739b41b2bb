// The shop's halls (rooms) and their tables: the settings card, the page with the list of halls, and
// one hall's card. Both settings ("tables_on", "rooms_json") are written together by saveTables.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "widgets/page_frame.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace kasro {

class EmptyState;
class FormField;
class KitButton;
class KitSwitch;
class KitText;
class PageHead;
class WebButton;

// Saves "tables_on" ("1" or "0") and "rooms_json" in one shop save; true when saved. A failure shows
// "Could not save. Please try again." while the context is shown. Saves run one after another in the
// order they were asked for.
QCoro::Task<bool> saveTables(QPointer<QWidget> context, bool on, Json halls);
// The newest halls and switch: those of a save still waiting or running, else the saved ones. Every
// edit starts from these, so two quick edits never work from one old list.
const Json& currentHalls();
bool currentTablesOn();
// A new identifier: 12 lowercase hexadecimal digits from the system's secure random source.
QString _newId();
// The map elements of a hall's "tables", each copied; none when "tables" is missing or no list.
Json _tablesOf(const Json& hall);
// The stored text of a hall list: the same as its compact dump, with the text of a hall that did not
// change since the last call taken from then (one edited hall of a large list is the only one written).
std::string _hallsText(const Json& halls);
// Surrounding blanks removed and inner runs of white space made one blank.
QString _tidyName(const QString& text);

// The queue of table saves: the newest state asked for and whose turn it is.
class _TablesSaves : public QObject {
    Q_OBJECT
public:
    static _TablesSaves& instance();
    quint64 issued = 0;
    quint64 served = 0;
    std::optional<std::pair<bool, std::shared_ptr<const Json>>> newest;

Q_SIGNALS:
    void servedOne();
};

// The tables of one hall as painted chips that wrap: a chair, the name in bold and a small close
// button ("Remove table {name}"). One widget for all the chips of a hall.
class _TableChips : public QWidget {
    Q_OBJECT
public:
    explicit _TableChips(QWidget* parent = nullptr);
    void setTables(const Json& tables);
    int count() const { return int(m_names.size()); }
    QString nameAt(int i) const { return m_names.value(i); }
    // Where the close button of the chip at i is (for a tap).
    QRect closeRect(int i) const;
    QString tooltipAt(int i) const;
    std::function<void(int)> onRemove;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRect> layoutFor(int width) const;
    int chipWidth(int i) const;
    int hitClose(const QPoint& pos) const;

    QStringList m_names;
    QList<int> m_widths;
    QList<QRect> m_rects;
    QList<QStaticText> m_texts;
    int m_hover = -1;
};

// One hall: its name (renamed on leaving the field or Enter), "Remove hall", its tables and the two
// ways of adding tables. Every edit goes to the change action as the whole new hall map.
class _RoomCard : public QWidget {
    Q_OBJECT
public:
    _RoomCard(Json hall, QStringList otherNames, std::function<void(Json)> change, std::function<void()> remove,
              QWidget* parent = nullptr);
    // A newer map of the same hall (the list was saved); the name field follows unless it is being typed in.
    void setHall(Json hall, QStringList otherNames);
    const Json& hall() const { return m_hall; }
    const QStringList& others() const { return m_others; }
    QString id() const;

    QLineEdit* nameEdit() const { return m_name; }
    KitButton* removeButton() const { return m_bin; }
    _TableChips* chips() const { return m_chips; }
    KitText* noTables() const { return m_noTables; }
    FormField* countField() const { return m_count; }
    FormField* nameField() const { return m_oneName; }
    KitButton* addManyButton() const { return m_addMany; }
    KitButton* addOneButton() const { return m_addOne; }

    void rename();
    void addOne();
    void addMany();
    void removeTable(int index);

private:
    void syncButtons();
    void syncLayout();
    bool event(QEvent* event) override;

    Json m_hall;
    QStringList m_others;
    std::function<void(Json)> m_change;
    std::function<void()> m_remove;
    QLineEdit* m_name;
    KitButton* m_bin;
    _TableChips* m_chips;
    KitText* m_noTables;
    FormField* m_count;
    FormField* m_oneName;
    KitButton* m_addMany;
    KitButton* m_addOne;
    QHBoxLayout* m_addRows;
    QWidget* m_manyBox;
    QWidget* m_oneBox;
    bool m_wide = false;
};

// The settings card "Rooms and tables": the switch and, while tables are on, the way to the page.
class _TablesCard : public QWidget {
    Q_OBJECT
public:
    explicit _TablesCard(QWidget* parent = nullptr);
    KitSwitch* toggle() const { return m_switch; }
    KitButton* manageButton() const { return m_manage; }
    KitText* countText() const { return m_count; }
    // The page opens through the shell's menu page (tests may replace it).
    static inline std::function<void(QWidget*)> openPage;

private:
    void sync();
    QCoro::Task<> flip(bool on);

    KitSwitch* m_switch;
    QWidget* m_manageRow;
    KitButton* m_manage;
    KitText* m_count;
};

// The page "Rooms and tables": the switch, the halls (two columns when wide) and "Add hall or room".
class TablesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit TablesScreen(QWidget* parent = nullptr);
    KitSwitch* toggle() const { return m_switch; }
    WebButton* wideAddButton() const { return m_wideAdd; }
    KitButton* narrowAddButton() const { return m_narrowAdd; }
    PageHead* head() const { return m_head; }
    QWidget* emptyCard() const { return m_empty; }
    QList<_RoomCard*> cards() const;
    QWidget* rightColumn() const { return m_rightColumn; }
    _RoomCard* card(const QString& hallName) const;

    void addRoom();
    QCoro::Task<> removeRoom(Json hall);
    // Saves a new hall list (with the current switch unless given).
    void put(Json halls, std::optional<bool> on = std::nullopt);

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeCards();

    QScrollArea* m_scroll;
    PageHead* m_head;
    WebButton* m_wideAdd;
    KitSwitch* m_switch;
    KitButton* m_narrowAdd;
    QWidget* m_empty;
    QWidget* m_columns;
    QWidget* m_leftColumn;
    QWidget* m_rightColumn;
    QVBoxLayout* m_left;
    QVBoxLayout* m_right;
    QMap<QString, QPointer<_RoomCard>> m_cards;
    QStringList m_order;
    bool m_wide = false;
    bool m_placedWide = false;
};

}  // namespace kasro
