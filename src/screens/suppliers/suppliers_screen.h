// The Suppliers page: the firms the shop buys from, searchable, with what the shop owes each one;
// a row opens the supplier's page, "Add supplier" the new-supplier sheet.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/json.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QStackedLayout;

namespace kasro {

class FloatingButton;
class SearchField;
class TotalBar;
class WebButton;
class _NoAccessBody;

class SuppliersScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget* parent = nullptr);

    // "0300-1234567 · 3 purchase(s)".
    static QString subtitle(const Json& row);
    // "Owe Rs 250" above a cent, else empty (the row shows what was spent).
    static QString oweText(const Json& row, const QString& currency);
    // "1 supplier", "1,250 suppliers".
    static QString countText(qint64 total);
    static QString emptyTitle(const QString& query);
    static RowPainter painter();

    QString query() const { return m_query; }
    bool allowed() const;
    bool mayAdd() const;
    bool owesAny() const;
    QString listKey() const { return QStringLiteral("sup|") + m_query; }

    _NoAccessBody* noAccess() const { return m_noAccess; }
    SearchField* search() const { return m_search; }
    PagedList* list() const { return m_list; }
    TotalBar* totalBar() const { return m_total; }
    FloatingButton* floatingAdd() const { return m_fab; }
    WebButton* addButton() const { return m_add; }

    void setQuery(const QString& query);
    QCoro::Task<> _add();
    QCoro::Task<> _open(QString uid);

protected:
    void sync() override;
    void retranslate() override;

private:
    PagedView::Loader loader() const;
    void apply(const PagedData& data);

    QString m_query;
    double m_owed = 0;
    QStackedLayout* m_stack;
    _NoAccessBody* m_noAccess;
    QWidget* m_page;
    SearchField* m_search;
    PagedList* m_list;
    QWidget* m_totalBox;
    TotalBar* m_total;
    FloatingButton* m_fab;
    WebButton* m_add;
};

}  // namespace kasro
