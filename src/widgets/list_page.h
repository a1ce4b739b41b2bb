// The kit's list page: a page described by one ListPageSetup (title, add action, filter chips or a
// day range, search, loader, narrow and wide rows, totals, the row tap). The kit builds both widths
// from the same widgets and the same list, so crossing the wide width keeps the chip, the range, the
// search text and the row at the top of the list.
#pragma once

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/json.h"
#include "widgets/day_range.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"
#include "widgets/web_table.h"

class QBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace kasro {

class AppCard;
class ChoiceChip;
class EmptyState;
class PageHead;
class RangeChips;
class SearchField;
class WebButton;

// What the list shows: the chosen chip's key, the day range and the trimmed search.
struct ListQuery {
    QString chip{};
    DateRangeChoice range{};
    QString q{};
};

struct ListChip {
    QString key{};
    QString label{};  // English; the chip translates it
    Icon glyph{};
};

// The heading's add action (wide layout), shown to users with the permission.
struct ListAdd {
    QString label{};  // English; empty: no add action
    Icon icon{};
    QString permission{};  // empty: everyone
    std::function<void(QWidget* page)> run{};
    std::function<bool(QWidget* page)> when{};  // another condition (e.g. inside the shell)
};

// Where a row sits in the list, for a wide row's painter.
struct ListRowPlace {
    qint64 serial = 0;
    double serialW = 0;
    bool first = false;
    bool last = false;
};

struct ListWideRow {
    int height = 56;
    std::function<void(QPainter&, const QRect& row, const Json& record, const ListRowPlace&, const RowPaintState&)>
        paint{};
};

struct ListPageSetup {
    QString title{};     // English: the top bar (narrow) and the heading (wide)
    QString subtitle{};  // English: under the wide heading; empty: none
    ListAdd add{};
    // Filter chips: one is always chosen (the first at the start). Empty: none.
    QList<ListChip> chips{};
    // Each chosen chip is reported here; with chipsFilter false the chips switch the page's views
    // and leave the list's query alone.
    std::function<void(const QString& key)> onChip{};
    bool chipsFilter = true;
    // A day range under the chips; none: no range.
    std::optional<QList<DateRangeChoice>> ranges{};
    QString searchHint{};      // English; empty: no search
    QString wideSearchHint{};  // the hint on the wide layout; empty: searchHint
    // A query's rows; a new query restarts the list from its first page.
    std::function<PagedView::Loader(const ListQuery&)> loader{};
    int pageSize = 50;
    QString id{};
    // Narrow rows: numbered cards painted by the painter.
    RowPainter narrow{};
    // Wide rows: the columns (a header band and a row of cells in one card) when cells is set,
    // else the wide painter.
    QList<WebCol> columns{};
    std::function<QList<WebCell>(const Json& row, qint64 serial)> cells{};
    ListWideRow wide{};
    // Totals over the rows, above them: narrow (shown while there are rows) and wide (always).
    QWidget* narrowTotals = nullptr;
    QWidget* wideTotals = nullptr;
    // Every new page and every new query, for the totals and the page's own state.
    std::function<void(const PagedData&, const ListQuery&)> onData{};
    // The empty state: its icon, title and the sentence for the query (translated by the page).
    Icon emptyIcon = QStringLiteral("inbox");
    QString emptyTitle{};
    std::function<QString(const ListQuery&)> emptyMessage{};
    // A tap opens the screen-table row `tapScreen` with the arguments made from the record.
    QString tapScreen{};
    std::function<Json(const Json& row)> tapArgs{};
};

// A wide row's share of the one card around all rows: rounded at the first and the last row, a
// divider under every other.
void paintListCard(QPainter& painter, const QRect& rect, bool first, bool last);

class ListPage : public PageFrame {
    Q_OBJECT
public:
    explicit ListPage(ListPageSetup setup, QWidget* parent = nullptr);

    const ListQuery& listQuery() const { return m_query; }
    bool wide() const;
    // Chooses a chip; `report` false leaves onChip and the list alone (the page set its view itself).
    void setChip(const QString& key, bool report = true);
    void setRange(const DateRangeChoice& range);
    void setSearch(const QString& q);
    // Shows another widget where the list is (nullptr: the list again); the top stays.
    void showOther(QWidget* other);
    void setSearchShown(bool shown);
    // Opens the row's screen (tapScreen with tapArgs).
    void open(int row);

    PagedView* view() const { return m_view; }
    RowList* rows() const { return m_rows; }
    const PagedData& data() const { return m_data; }
    SearchField* search() const { return m_search; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    ChoiceChip* chip(const QString& key) const;
    RangeChips* rangeChips() const { return m_rangeChips; }
    PageHead* head() const { return m_head; }
    WebButton* addButton() const { return m_add; }
    EmptyState* emptyView() const { return m_empty; }
    QWidget* top() const { return m_top; }
    // Pushes one page into the rows, the totals and the empty view.
    void _apply(const PagedData& data);

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How the top is laid out: narrow (one column), or wide with the chips, the range and the search
    // on one line each starting a new line only where the one before has no room for it.
    struct Arrangement {
        bool set = false;
        bool wide = false;
        bool rangeBreaks = false;
        bool searchBreaks = false;
        bool operator==(const Arrangement&) const = default;
    };
    Arrangement arrangementFor(int width) const;
    void arrange(Arrangement a);
    int rangeWidth() const;
    void restart();
    void placeItems(const PagedData& d);
    void followWidth();
    void retranslateList();
    void keepTopRow();
    void syncHint();
    void syncList();
    QString queryKey() const;

    ListPageSetup m_setup;
    ListQuery m_query;
    QString m_shownKey;
    PagedData m_data;
    Arrangement m_arranged{};
    bool m_rowsWide = false;  // the width the rows' heights and painting follow
    qint64 m_keepTop = -1;    // the row (from 0 over the whole list) to bring back to the top

    QWidget* m_top;
    PageHead* m_head;
    WebButton* m_add = nullptr;
    QWidget* m_chipsBox = nullptr;
    QList<ChoiceChip*> m_chips;
    RangeChips* m_rangeChips = nullptr;
    SearchField* m_search = nullptr;
    bool m_searchShown = true;

    QStackedLayout* m_stack;
    QWidget* m_otherHolder;
    QPointer<QWidget> m_other;
    PagedView* m_view;
    RowList* m_rows;
    QWidget* m_headerBand = nullptr;
    QWidget* m_emptyBox;
    EmptyState* m_empty;
};

}  // namespace kasro
