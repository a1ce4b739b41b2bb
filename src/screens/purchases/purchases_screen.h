// The Purchases page: stock received from suppliers, a page at a time, by date range and search,
// with the total bought and (wide) what is still payable; a narrow list of cards and a dense
// desktop list. A purchase opens its page; "Add stock" opens the purchase form.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QStackedLayout;

namespace kasro {

class DayRangeChips;
class EmptyState;
class FloatingButton;
class PageHead;
class RowList;
class SearchField;
class TotalBar;
class WebButton;
class WebTotal;

// One purchase of the narrow list, painted: badge, number and supplier over day, invoice and items,
// the total over "Due ..." or "Paid".
struct _PurchaseTile {
    static QString title(const Json& purchase);
    static QString subtitle(const Json& purchase);
    // "Due Rs 0.01", or "Paid" at a cent or less.
    static QString dueText(const Json& purchase, const QString& currency);
    static bool owes(const Json& purchase);
    static RowPainter painter();
};

class PurchasesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit PurchasesScreen(QWidget* parent = nullptr);

    // The desktop row's subtitle: number, short date, "Bill ..." when typed, items.
    static QString wideSubtitle(const Json& purchase);
    // "1 purchase", "1,234 purchases".
    static QString countText(qint64 total);
    // "1 bill", "1,234 bills".
    static QString billsText(qint64 total);
    // The answer's sum of the key, else the rows' own.
    static double sumOf(const PagedData& data, const QString& key, bool* whole = nullptr);

    const QList<DayRange>& ranges() const { return _ranges; }
    const DayRange& range() const { return _range; }
    QString query() const { return _q; }
    bool allowed() const;
    bool mayAdd() const;
    bool wide() const;
    QString listKey(bool wide) const;

    QWidget* noAccess() const { return m_noAccess; }
    EmptyState* noAccessState() const { return m_noAccessState; }
    SearchField* search() const { return m_search; }
    DayRangeChips* chips() const { return m_chips; }
    PagedList* list() const { return m_list; }
    TotalBar* totalBar() const { return m_total; }
    FloatingButton* floatingAdd() const { return m_fab; }
    PageHead* head() const { return m_head; }
    WebButton* addButton() const { return m_add; }
    DayRangeChips* wideChips() const { return m_wideChips; }
    SearchField* wideSearch() const { return m_wideSearch; }
    PagedView* wideView() const { return m_wideView; }
    RowList* wideList() const { return m_wideRows; }
    WebTotal* purchasesTotal() const { return m_purchasesTotal; }
    WebTotal* payableTotal() const { return m_payableTotal; }
    EmptyState* wideEmpty() const { return m_wideEmpty; }

    void setQuery(const QString& query);
    void setRange(const DayRange& range);
    QCoro::Task<> _new();
    QCoro::Task<> _open(QString uid);

protected:
    void retranslate() override;
    void sync() override;
    void showEvent(QShowEvent* event) override;

private:
    PagedView::Loader loader() const;
    void restart();
    void applyNarrow(const PagedData& data);
    void applyWide(const PagedData& data);
    // The wide page from m_wideData: totals and rows.
    void showWide();

    QList<DayRange> _ranges;
    DayRange _range;
    QString _q;
    PagedData m_wideData;
    double m_due = 0;
    QStackedLayout* m_stack;
    QWidget* m_blank;
    bool m_shown = false;
    QWidget* m_noAccess;
    EmptyState* m_noAccessState;
    QWidget* m_narrow;
    SearchField* m_search;
    DayRangeChips* m_chips;
    PagedList* m_list;
    QWidget* m_totalBox;
    TotalBar* m_total;
    FloatingButton* m_fab;
    QWidget* m_wide;
    PageHead* m_head;
    WebButton* m_add;
    DayRangeChips* m_wideChips;
    SearchField* m_wideSearch;
    PagedView* m_wideView;
    RowList* m_wideRows;
    QWidget* m_tiles;
    WebTotal* m_purchasesTotal;
    WebTotal* m_payableTotal;
    QWidget* m_wideEmptyBox;
    EmptyState* m_wideEmpty;
};

}  // namespace kasro
