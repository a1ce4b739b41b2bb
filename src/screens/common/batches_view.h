// The batches that still hold stock, across all products: a search by product or batch number,
// filters for expiring and expired stock, a total bar over the list; a batch opens its sheet.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/json.h"
#include "widgets/paged.h"
#include "widgets/stock_kit.h"

class QStackedLayout;

namespace kasro {

class SearchField;
class _NoAccessBody;

class BatchesView : public QWidget {
    Q_OBJECT
public:
    // `filter`: "" every batch in stock, "expiring", "expired"; `showChips` shows the filter chips.
    explicit BatchesView(const QString& filter = {}, bool showChips = true, QWidget* parent = nullptr);

    static FilterChipsRow::Options _filters();
    // "1 batch", "1,200 batches".
    static QString countText(qint64 total);
    // The total bar's figure: money at cost for those who may see costs, else units.
    static QString totalValue(const PageResult& page, bool costs, const QString& currency);
    static QString emptyTitle(const QString& filter);

    QString filter() const { return m_filter; }
    QString query() const { return m_query; }
    void setFilter(const QString& key);
    void setQuery(const QString& query);
    // "batches|filter|query".
    QString listKey() const { return QStringLiteral("batches|") + m_filter + QLatin1Char('|') + m_query; }
    bool allowed() const;

    _NoAccessBody* noAccess() const { return m_noAccess; }
    SearchField* search() const { return m_search; }
    FilterChipsRow* chips() const { return m_chips; }
    PagedList* list() const { return m_list; }
    TotalBar* totalBar() const { return m_total; }

    QCoro::Task<> _open(int index);
    // Opens the batch's product.
    QCoro::Task<> _openMedicine(Json batch);

private:
    PagedView::Loader loader() const;
    void applyData(const PagedData& data);
    void sync();

    QString m_filter;
    QString m_query;
    QStackedLayout* m_stack;
    _NoAccessBody* m_noAccess;
    QWidget* m_body;
    SearchField* m_search;
    FilterChipsRow* m_chips;
    PagedList* m_list;
    QWidget* m_totalBox;
    TotalBar* m_total;
};

}  // namespace kasro
