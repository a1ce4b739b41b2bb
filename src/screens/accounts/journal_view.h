// The journal: every book line of the shop, newest first, for a period, one account, one source or a
// search of the descriptions, 50 lines a page, under a card of the debit and credit totals of all the
// matching lines. The accounts page places it for its "journal" section.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/paged.h"

class QBoxLayout;
class QGridLayout;

namespace kasro {

class InfoRow;
class KitCombo;
class KitText;
class Pill;
class RangeChips;
class SearchField;

// The totals card above the lines: "Totals" with "Equal" or "Not equal" when nothing filters the
// lines, the two sums, and the note on filtered lines otherwise.
class _JournalTotals : public QWidget {
    Q_OBJECT
public:
    explicit _JournalTotals(QWidget* parent = nullptr);
    void set(const Json& totals, bool filtered);
    Pill* pill() const { return m_pill; }
    InfoRow* debitRow() const { return m_debit; }
    InfoRow* creditRow() const { return m_credit; }
    KitText* filteredNote() const { return m_note; }

private:
    Pill* m_pill;
    InfoRow* m_debit;
    InfoRow* m_credit;
    KitText* m_note;
};

class JournalView : public QWidget {
    Q_OBJECT
public:
    explicit JournalView(QWidget* parent = nullptr);

    // ---- state
    const QList<DateRangeChoice>& ranges() const { return m_ranges; }
    const DateRangeChoice& range() const { return m_range; }
    QString searchText() const { return m_search; }
    std::optional<qint64> account() const { return m_account; }
    QString source() const { return m_source; }
    const Json& chart() const { return m_chart; }
    // An account, a source or a search that is not blank.
    bool filtered() const;
    // What the filters do (the range chips, the two drop-downs, the search field).
    void setRange(const DateRangeChoice& range);
    void setAccount(std::optional<qint64> id);
    void setSource(const QString& refType);
    void setSearch(const QString& text);
    // The list's key: a new one starts the list again at its first page.
    QString listKey() const;

    QCoro::Task<> _loadChart();
    QCoro::Task<> _open(Json line);

    // ---- pieces (tests read and click them)
    RangeChips* chips() const { return m_chips; }
    KitCombo* accountBox() const { return m_accountBox; }
    KitCombo* sourceBox() const { return m_sourceBox; }
    SearchField* searchField() const { return m_searchField; }
    PagedList* list() const { return m_list; }
    _JournalTotals* totals() const { return m_totals; }

private:
    void restart();
    void fillAccounts();
    void fillSources();
    void placeFilters(bool wide);
    void showTotals(const PagedData& data);

    QList<DateRangeChoice> m_ranges;
    DateRangeChoice m_range;
    QString m_search;
    std::optional<qint64> m_account;
    QString m_source;
    Json m_chart = Json::array();
    QString m_key;
    int m_accountsFilled = -1;
    std::optional<qint64> m_accountFilledFor;

    RangeChips* m_chips;
    KitCombo* m_accountBox;
    KitCombo* m_sourceBox;
    SearchField* m_searchField;
    QWidget* m_filters;
    QGridLayout* m_grid;
    PagedList* m_list;
    _JournalTotals* m_totals;
};

}  // namespace kasro
