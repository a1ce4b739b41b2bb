// The Sales page: the bills of a chosen period, newest first, with their totals, discount and money
// still owed, searchable by number, customer or phone; a second view lists the items sold.
#pragma once

#include <QList>
#include <QPointer>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QStackedLayout;

namespace kasro {

class AppCard;
class ChoiceChip;
class EmptyState;
class ItemsSoldView;
class KitText;
class PageHead;
class RangeChips;
class RowList;
class SearchField;
class WebButton;

class SalesScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SalesScreen(QWidget* parent = nullptr);

    // A total over the bills: the answer's "sum" when it has the key, else the rows of the page.
    struct Sum {
        double value = 0;
        bool all = false;  // covers every matching bill
    };
    static Sum sumOf(const PagedData& data, const QString& key);
    // "1 sale" / "3 sales" (narrow) and "1 bill" / "3 bills" (wide).
    static QString salesCount(qint64 n);
    static QString billsCount(qint64 n);
    // "Udhaar" when the due is the whole total, "Partial" when it is a part, empty when nothing is owed.
    static QString badgeOf(const Json& row);
    // 'No sales for this week matching "zz".'
    static QString emptyMessage(const QString& rangeLabel, const QString& q);

    const DateRangeChoice& range() const { return m_range; }
    const QString& query() const { return m_q; }
    bool itemsShown() const { return m_items; }
    QString listKey() const;
    QString itemsKey() const;
    bool wide() const;
    bool mayAdd() const;

    void setRange(const DateRangeChoice& range);
    void setQuery(const QString& q);
    void showItems(bool items);

    PagedView* view() const { return m_view; }
    RowList* rows() const { return m_rows; }
    const PagedData& data() const { return m_data; }
    ItemsSoldView* itemsView() const { return m_itemsView; }
    SearchField* search() const { return m_search; }
    SearchField* wideSearch() const { return m_wideSearch; }
    ChoiceChip* billsChip() const { return m_billsChip; }
    ChoiceChip* itemsChip() const { return m_itemsChip; }
    ChoiceChip* wideBillsChip() const { return m_wideBillsChip; }
    ChoiceChip* wideItemsChip() const { return m_wideItemsChip; }
    RangeChips* rangeChips() const { return m_rangeChips; }
    RangeChips* wideRangeChips() const { return m_wideRangeChips; }
    WebButton* newSaleButton() const { return m_newSale; }
    // The narrow summary card's texts: count, udhaar line, page note, total.
    KitText* countText() const { return m_count; }
    KitText* udhaarText() const { return m_udhaar; }
    KitText* pageNote() const { return m_pageNote; }
    KitText* totalText() const { return m_total; }
    // The wide tiles: values and the lines under them (Sales, Discount, Udhaar).
    const QList<KitText*>& tileValues() const { return m_tileValues; }
    const QList<KitText*>& tileNotes() const { return m_tileNotes; }
    EmptyState* emptyView() const { return m_empty; }
    EmptyState* wideEmptyView() const { return m_wideEmpty; }
    void open(int row);
    // Pushes one page of the list into the rows, the totals and the empty view.
    void _apply(const PagedData& data);

protected:
    void retranslate() override;
    void sync() override;

private:
    PagedView::Loader loader() const;
    void restart();
    void syncTotals();
    void syncItems();
    QCoro::Task<> openUid(QString uid);

    QList<DateRangeChoice> m_choices;
    DateRangeChoice m_range;
    QString m_q;
    bool m_items = false;
    QString m_shownKey;
    PagedData m_data;

    QWidget* m_narrowTop;
    ChoiceChip* m_billsChip;
    ChoiceChip* m_itemsChip;
    SearchField* m_search;
    RangeChips* m_rangeChips;
    QWidget* m_wideTop;
    PageHead* m_head;
    WebButton* m_newSale;
    ChoiceChip* m_wideBillsChip;
    ChoiceChip* m_wideItemsChip;
    RangeChips* m_wideRangeChips;
    SearchField* m_wideSearch;
    QStackedLayout* m_stack;
    PagedView* m_view;
    RowList* m_rows;
    QWidget* m_itemsHolder;
    ItemsSoldView* m_itemsView = nullptr;
    QString m_itemsKey;

    QWidget* m_summaryBox;
    KitText* m_count;
    KitText* m_udhaar;
    KitText* m_pageNote;
    KitText* m_total;
    QWidget* m_tilesBox;
    QList<KitText*> m_tileLabels;
    QList<KitText*> m_tileValues;
    QList<KitText*> m_tileNotes;
    QWidget* m_emptyBox;
    EmptyState* m_empty;
    QWidget* m_wideEmptyBox;
    EmptyState* m_wideEmpty;
};

}  // namespace kasro
