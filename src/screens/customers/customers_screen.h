// The Customers page: every active customer with what each owes or has paid ahead, searchable, with
// a filter for those who owe (udhaar); a narrow list of cards and a dense desktop list.
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "core/json.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QStackedLayout;

namespace kasro {

class EmptyState;
class FilterChipsRow;
class FloatingButton;
class PageHead;
class RowList;
class SearchField;
class TotalBar;
class WebButton;
class _NoAccessBody;

// The "Total sales" figure of a settled customer: the amount over the muted words, right-aligned.
struct _SpentText {
    double spent = 0;
    QString currency;
    bool wide = false;

    QString amount() const;
    int width() const;
    static constexpr int kHeight = 34;
    void paint(QPainter& painter, const QRect& rect) const;
};

class CustomersScreen : public PageFrame {
    Q_OBJECT
public:
    // filter: "all" or "udhaar".
    explicit CustomersScreen(const QString& filter = QStringLiteral("all"), QWidget* parent = nullptr);

    // The balance states, the same in every place: owes above a cent, advance below minus a cent.
    enum class State { owes, settled, advance };
    static State stateOf(double balance);
    // The narrow subtitle ("0300-1234567 · 3 visit(s) · last 05 Mar") and the wide one
    // ("0300-1234567 · Gulberg · 3 bills").
    static QString narrowSubtitle(const Json& row);
    static QString wideSubtitle(const Json& row);
    // The narrow trailing pill text ("Owes Rs 250.00", "Advance Rs 40.00"); empty when settled.
    static QString pillText(const Json& row, const QString& currency);
    // The header's label: "1 customer", "1,200 customers".
    static QString countText(qint64 total);
    // The empty state's title and message for the filter and search.
    static QString emptyTitle(const QString& filter, const QString& query);
    static QString emptyMessage(const QString& filter, const QString& query);
    static RowPainter narrowPainter();

    QString query() const { return m_query; }
    QString filter() const { return m_filter; }
    bool mayAdd() const;
    bool mayOpen() const;
    bool allowed() const;
    bool wide() const;
    // Whether the narrow header shows udhaar (its amber tint), else the faint primary tint.
    bool owesAny() const;

    _NoAccessBody* noAccess() const { return m_noAccess; }
    SearchField* search() const { return m_search; }
    FilterChipsRow* chips() const { return m_chips; }
    PagedList* list() const { return m_list; }
    TotalBar* totalBar() const { return m_total; }
    FloatingButton* floatingAdd() const { return m_fab; }
    SearchField* wideSearch() const { return m_wideSearch; }
    FilterChipsRow* wideChips() const { return m_wideChips; }
    PagedView* wideView() const { return m_wideView; }
    RowList* wideList() const { return m_wideRows; }
    EmptyState* wideEmpty() const { return m_wideEmpty; }
    PageHead* head() const { return m_head; }
    WebButton* addButton() const { return m_add; }
    // The list key: "cust|<query>|<filter>" (narrow), "custw|..." (wide).
    QString listKey(bool wide) const;

    void setQuery(const QString& query);
    void setFilter(const QString& filter);
    QCoro::Task<> _add();
    QCoro::Task<> _open(QString uid);

protected:
    void retranslate() override;
    void sync() override;
    void showEvent(QShowEvent* event) override;

private:
    PagedView::Loader loader() const;
    void restart();
    void applyWide(const PagedData& data);
    void applyNarrow(const PagedData& data);
    void syncEmpty();

    QString m_query;
    QString m_filter;
    double m_owed = 0;
    PagedData m_wideData;
    QStackedLayout* m_stack;
    // Shown until the page is first on screen: only then is the layout known, so only the list of
    // that layout loads.
    QWidget* m_blank;
    bool m_shown = false;
    _NoAccessBody* m_noAccess;
    QWidget* m_narrow;
    SearchField* m_search;
    FilterChipsRow* m_chips;
    PagedList* m_list;
    QWidget* m_totalBox;
    TotalBar* m_total;
    FloatingButton* m_fab;
    QWidget* m_wide;
    PageHead* m_head;
    WebButton* m_add;
    FilterChipsRow* m_wideChips;
    SearchField* m_wideSearch;
    PagedView* m_wideView;
    RowList* m_wideRows;
    QWidget* m_wideEmptyBox;
    EmptyState* m_wideEmpty;
};

}  // namespace kasro
