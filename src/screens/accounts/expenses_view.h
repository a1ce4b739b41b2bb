// The expenses view: the shop's expense vouchers over a chosen period, searched and paged, with their
// total, a way to add one and a row per voucher that opens it in the voucher form. The accounts
// screen places it as its "expenses" section.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/paged.h"

class QBoxLayout;

namespace kasro {

class FloatingButton;
class RangeChips;
class SearchField;
class TotalBar;
class WebButton;
class _LocalNote;

// One voucher row, painted: the kind's badge, number and accounts over the day and note, the amount.
struct _VoucherTile {
    static QString title(const Json& row);
    static QString subtitle(const Json& row);
    static RowPainter painter();
};

class ExpensesView : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesView(QWidget* parent = nullptr);

    // The list's key: any change of search or range starts it again at its first page.
    QString key() const;
    const DateRangeChoice& range() const { return _range; }
    QString query() const { return m_query; }
    void setRange(const DateRangeChoice& range);
    void setQuery(const QString& query);

    // ---- pieces (tests read and click them)
    _LocalNote* localNote() const { return m_note; }
    WebButton* addButton() const { return m_add; }
    FloatingButton* floatingAdd() const { return m_fab; }
    RangeChips* rangeChips() const { return m_chips; }
    SearchField* search() const { return m_search; }
    PagedList* list() const { return m_list; }
    TotalBar* totalBar() const { return m_total; }
    QWidget* totalBox() const { return m_totalBox; }

private:
    void relayout(bool wide);
    void restart();
    void applyPage(const PagedData& data);
    QCoro::Task<> add();

    QList<DateRangeChoice> m_choices;
    DateRangeChoice _range;
    QString m_query;
    QString m_key;
    _LocalNote* m_note;
    QWidget* m_addRow;
    WebButton* m_add = nullptr;
    FloatingButton* m_fab = nullptr;
    QBoxLayout* m_filters;
    RangeChips* m_chips;
    SearchField* m_search;
    PagedList* m_list;
    QWidget* m_totalBox;
    TotalBar* m_total;
    PagedData m_data;
};

}  // namespace kasro
