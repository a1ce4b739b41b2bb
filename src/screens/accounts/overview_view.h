// The overview section of the accounts page: the quick-add buttons, the period chips, eight figure
// tiles, the money accounts and the period's figures side by side, and the books check. Its profit
// and loan tiles move the page to the statements and the loans.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

#include "core/json.h"
#include "widgets/day_range.h"

class QVBoxLayout;

namespace kasro {

class RangeChips;
class StatTile;
class WebButton;
class _BooksCheck;
class _SectionList;
template <class T>
class LiveView;

// The period's figures between sales, gross profit and net profit (each to 2 decimals).
struct OverviewSplit {
    double costs = 0;  // cost of products sold and discounts
    double operatingExpenses = 0;
    double otherIncome = 0;
};
OverviewSplit overviewSplit(const Json& period);

class _OverviewView : public QWidget {
    Q_OBJECT
public:
    using OnOpen = std::function<void(const QString& section)>;
    explicit _OverviewView(OnOpen onOpen, QWidget* parent = nullptr);

    // Summary, check and (when the summary lacks them) loan figures, one request after another:
    // {"s": ..., "check": ..., "loans": ...}.
    static QCoro::Task<Json> _load(DateRangeChoice range);
    // "ov|" + label + "|" + from + "|" + to.
    static QString keyFor(const DateRangeChoice& range);

    void setRange(const DateRangeChoice& range);
    const DateRangeChoice& range() const { return m_range; }
    QString key() const { return keyFor(m_range); }
    QCoro::Task<> reload();

    _SectionList* list() const { return m_list; }
    LiveView<Json>* live() const { return m_live; }
    const QList<WebButton*>& addButtons() const { return m_add; }
    RangeChips* rangeChips() const { return m_chips; }
    const QList<StatTile*>& tiles() const { return m_tiles; }
    StatTile* tile(const QString& label) const;
    QWidget* moneyCard() const { return m_moneyCard; }
    QWidget* periodCard() const { return m_periodCard; }
    _BooksCheck* booksCheck() const { return m_check; }
    // The figures block under the chips: tiles, the two cards, the check (empty until loaded).
    QWidget* figures() const { return m_figures; }

private:
    void makeLive();
    void apply(const Json& answer);
    void sync();
    QWidget* moneyCardOf(const Json& s);
    QWidget* periodCardOf(const Json& s);

    OnOpen m_onOpen;
    QList<DateRangeChoice> m_choices;
    DateRangeChoice m_range;
    QList<WebButton*> m_add;
    RangeChips* m_chips;
    _SectionList* m_list;
    QVBoxLayout* m_holderCol;
    LiveView<Json>* m_live = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentCol = nullptr;
    QWidget* m_figures = nullptr;
    QList<StatTile*> m_tiles;
    QWidget* m_moneyCard = nullptr;
    QWidget* m_periodCard = nullptr;
    _BooksCheck* m_check = nullptr;
    Json m_answer;
    bool m_loaded = false;
};

}  // namespace kasro
