// The Sales page: the bills of a chosen period, newest first, with their totals, discount and money
// still owed, searchable by number, customer or phone; a second view lists the items sold.
#pragma once

#include <QList>
#include <QPointer>
#include <memory>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/list_page.h"
#include "widgets/paged.h"

namespace kasro {

class ItemsSoldView;
class KitText;

// The widgets the page hands the kit's list page: built before it, so the list's totals exist
// when the list first reports.
struct SalesParts {
    SalesParts();
    QWidget* summaryBox;  // narrow: the summary card
    KitText* count;
    KitText* udhaar;
    KitText* pageNote;
    KitText* total;
    QWidget* tilesBox;  // wide: Sales, Discount, Udhaar
    QList<KitText*> tileLabels;
    QList<KitText*> tileValues;
    QList<KitText*> tileNotes;
    bool items = false;
    ItemsSoldView* itemsView = nullptr;
    QString itemsKey;
    bool ready = false;  // the page around them is built and not yet going
};

class SalesScreen : public ListPage {
    Q_OBJECT
public:
    explicit SalesScreen(QWidget* parent = nullptr);
    ~SalesScreen() override;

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

    const DateRangeChoice& range() const { return listQuery().range; }
    const QString& query() const { return listQuery().q; }
    bool itemsShown() const { return m_parts->items; }
    QString listKey() const;
    QString itemsKey() const;
    bool mayAdd() const;

    void setQuery(const QString& q) { setSearch(q); }
    void showItems(bool items);

    ItemsSoldView* itemsView() const { return m_parts->itemsView; }
    ChoiceChip* billsChip() const { return chip(QStringLiteral("bills")); }
    ChoiceChip* itemsChip() const { return chip(QStringLiteral("items")); }
    WebButton* newSaleButton() const { return addButton(); }
    // The narrow summary card's texts: count, udhaar line, page note, total.
    KitText* countText() const { return m_parts->count; }
    KitText* udhaarText() const { return m_parts->udhaar; }
    KitText* pageNote() const { return m_parts->pageNote; }
    KitText* totalText() const { return m_parts->total; }
    // The wide tiles: values and the lines under them (Sales, Discount, Udhaar).
    const QList<KitText*>& tileValues() const { return m_parts->tileValues; }
    const QList<KitText*>& tileNotes() const { return m_parts->tileNotes; }

private:
    SalesScreen(std::shared_ptr<SalesParts> parts, QWidget* parent);
    // The list's callbacks share the parts, so a late report during teardown finds them.
    static ListPageSetup setup(std::shared_ptr<SalesParts> parts, SalesScreen* self);
    void syncTotals(const PagedData& data, const ListQuery& query);
    void syncItems();

    std::shared_ptr<SalesParts> m_parts;
};

}  // namespace kasro
