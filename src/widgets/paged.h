// Paged lists: one page of a list answer (PageResult), the page position (PageCtrl), the paging
// engine (PagedView), the standard list body (PagedList), the pager and "Load more" footers, a
// pager for lists already in memory (LocalPager) and the row numbers.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "widgets/fonts.h"
#include "widgets/kit_layout.h"
#include "widgets/row_list.h"

class QAbstractScrollArea;
class QComboBox;
class QStackedLayout;

namespace kasro {

class KitButton;
class KitText;
class Spinner;
class LoadingView;
class ErrorView;
class EmptyState;

// ---- one page of a list answer

struct PageResult {
    Json rows = Json::array();  // record maps
    qint64 total = 0;           // every matching row, not only this page
    Json raw = Json::object();  // the whole answer map (empty for a bare list)

    // Reads {"rows"|"items", "total"|"count", "sum"} or a bare list; anything else is no rows
    // with total = offset.
    static PageResult from(const Json& answer, qint64 offset);
    // GET of path with the query plus "paged", "limit" and "offset" (those three override).
    static QCoro::Task<PageResult> get(QString path, ApiClient::Query query, int limit, qint64 offset);
    // The query get() sends.
    static ApiClient::Query pagedQuery(ApiClient::Query query, int limit, qint64 offset);
    // The total of a column from the answer's "sum" map; none when the map or the key is missing.
    std::optional<double> sum(const QString& key) const;
};

// ---- the page position

class PageCtrl : public QObject {
    Q_OBJECT
public:
    explicit PageCtrl(int size, QObject* parent = nullptr);

    int size() const { return m_size; }
    int page() const { return m_page; }
    qint64 total() const { return m_total; }
    int pages() const;
    qint64 first() const;
    qint64 last() const;
    bool hasNext() const { return m_page < pages() - 1; }
    // "1-50 of 1,234", never translated.
    QString rangeText() const;

    void go(int page);
    void next() { go(m_page + 1); }
    void prev() { go(m_page - 1); }
    void firstPage() { go(0); }
    void lastPage() { go(pages() - 1); }
    // At least 1; a new size returns to page 0 and notifies.
    void setSize(int size);
    // Back to page 0; notifies when the page moved.
    void reset();
    // Sets the total and pulls the page back into range; true when it moved. Never notifies.
    bool setTotal(qint64 total);

Q_SIGNALS:
    void changed();

private:
    int m_size;
    int m_page = 0;
    qint64 m_total = 0;
};

// ---- row numbers

// Width of a number column whose largest number is n: digits x 7.5 + 8.
double serialWidth(qint64 n);

// A row's number cell style (muted 11.5, tabular figures, one line) and its painting.
QFont serialFont();
void paintSerialText(QPainter& painter, const QRectF& rect, qint64 serial, Qt::Alignment align = Qt::AlignLeft);

// A card row with its number: the child's first card shows `serial` in a column `width` + 4 wide.
class SerialRow : public RowSerial {
    Q_OBJECT
public:
    SerialRow(int serial, double width, QWidget* child, QWidget* parent = nullptr);
};

// The number as text, for desktop table rows that are widgets.
class SerialText : public QWidget {
    Q_OBJECT
public:
    explicit SerialText(qint64 serial, Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);
    qint64 serial() const { return m_serial; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_serial;
    Qt::Alignment m_align;
};

// ---- footers

class Pager : public QWidget {
    Q_OBJECT
public:
    explicit Pager(PageCtrl* ctrl, QList<int> sizes = {25, 50, 100}, QMargins insets = {0, 8, 0, 8},
                   QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Reads the controller again (the controller's own changes are followed already).
    void sync();
    // The rows-per-page choices on offer: the sizes and the current size, ascending, no repeats.
    QList<int> offeredSizes() const;

    KitText* rangeLabel() const { return m_range; }
    KitText* pageLabel() const { return m_pageText; }
    KitText* rowsLabel() const { return m_rowsLabel; }
    QComboBox* sizeMenu() const { return m_menu; }
    KitButton* firstButton() const { return m_first; }
    KitButton* prevButton() const { return m_prev; }
    KitButton* nextButton() const { return m_next; }
    KitButton* lastButton() const { return m_last; }

private:
    QPointer<PageCtrl> m_ctrl;
    QList<int> m_sizes;
    bool m_busy = false;
    KitText* m_range;
    Spinner* m_spinner;
    KitText* m_rowsLabel;
    QComboBox* m_menu;
    KitButton* m_first;
    KitButton* m_prev;
    KitText* m_pageText;
    KitButton* m_next;
    KitButton* m_last;
};

class LoadMoreButton : public QWidget {
    Q_OBJECT
public:
    LoadMoreButton(qint64 shown, qint64 total, std::function<void()> onPressed, bool busy = false,
                   QWidget* parent = nullptr);
    void set(qint64 shown, qint64 total, bool busy);
    KitText* countLabel() const { return m_count; }
    KitButton* button() const { return m_button; }
    bool busy() const { return m_busy; }

private:
    KitText* m_count;
    QWidget* m_spinnerBox;
    KitButton* m_button;
    bool m_busy = false;
};

// The footer a PagedView hands its list: a pager, a "Load more" button, or nothing.
class PagedFooter : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Pager, LoadMore };
    PagedFooter(PageCtrl* ctrl, std::function<void()> onMore, QWidget* parent = nullptr);
    void set(Mode mode, qint64 shown, qint64 total, bool busy);
    Mode mode() const { return m_mode; }
    Pager* pager() const { return m_pager; }
    LoadMoreButton* loadMore() const { return m_more; }

private:
    Mode m_mode = Mode::None;
    Pager* m_pager;
    LoadMoreButton* m_more;
};

// ---- the engine

// Shared read-only: handing a page of 10,000 rows to the list copies nothing, and the builder
// cannot change the view's rows.
using SharedRows = std::shared_ptr<const Json>;
SharedRows emptyRows();

struct PagedData {
    std::shared_ptr<const PageResult> result;  // none before the first answer
    SharedRows rowsShared = emptyRows();
    qint64 offset = 0;
    qint64 total = 0;
    QWidget* footer = nullptr;
    QAbstractScrollArea* scroll = nullptr;
    bool loading = false;
    const Json& rows() const { return *rowsShared; }
    double serialW() const { return serialWidth(offset + static_cast<qint64>(rows().size())); }
};

class PagedView : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<PageResult>(int limit, qint64 offset)>;
    // Pushes the page into the content (the list's sync); called after every change.
    using Apply = std::function<void(const PagedData&)>;

    PagedView(Loader loader, QWidget* content, Apply apply, int pageSize, QString id, bool refreshable = false,
              QWidget* parent = nullptr);
    ~PagedView() override;

    // The content's scrolling list: jumped to the top on a page change, pulled down to reload.
    void setScrollArea(QAbstractScrollArea* area);
    QAbstractScrollArea* scrollArea() const { return m_scroll; }

    // Loads the current view again (what a pull or a data change does).
    QCoro::Task<> reload() { return _load(false); }
    // A new query: the new loader from page 1 with the remembered size; older answers are dropped.
    void restart(Loader loader);

    PageCtrl* ctrl() const { return m_ctrl; }
    const Json& rows() const { return *m_rows; }
    const std::shared_ptr<const PageResult>& result() const { return m_result; }
    const std::optional<ApiException>& error() const { return m_error; }
    bool loading() const { return m_loading; }
    qint64 generation() const { return m_generation; }
    std::optional<bool> wide() const { return m_wide; }
    int pageSize() const { return m_pageSize; }
    QString id() const { return m_id; }
    PagedFooter* footer() const { return m_footer; }
    QWidget* content() const { return m_content; }
    LoadingView* loadingView() const { return m_loadingView; }
    ErrorView* errorView() const { return m_errorView; }
    PagedData data() const;

    // Page sizes last used on the wide layout, by list id, for the whole process.
    static QHash<QString, int>& _sizes();

    QCoro::Task<> _load(bool top = false);
    QCoro::Task<> _more();

Q_SIGNALS:
    void stateChanged();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutIs(bool wide);
    void _pageChanged();
    void sync();

    Loader m_loader;
    QWidget* m_content;
    Apply m_apply;
    int m_pageSize;
    QString m_id;
    bool m_refreshable;

    PageCtrl* m_ctrl = nullptr;
    QStackedLayout* m_stack;
    LoadingView* m_loadingView;
    ErrorView* m_errorView;
    PagedFooter* m_footer;
    QPointer<QAbstractScrollArea> m_scroll;
    Spinner* m_pullSpinner;

    SharedRows m_rows = emptyRows();
    std::shared_ptr<const PageResult> m_result;
    std::optional<ApiException> m_error;
    bool m_loading = false;
    std::optional<bool> m_wide;
    bool m_built = false;
    bool m_muted = false;
    bool m_shownOnce = false;
    // A new query or layout: the rows on screen are the old ones until the answer replaces them.
    bool m_fresh = false;
    qint64 m_generation = 0;
    // Pull to refresh: where the drag began, and whether it went far enough.
    std::optional<int> m_pullFrom;
    bool m_pullArmed = false;
};

// ---- the standard list body

// How a screen draws one row: its content height and its painting inside the row's card.
struct RowPainter {
    std::function<int(const Json& row, int width)> height = [](const Json&, int) { return 40; };
    std::function<void(QPainter&, const QRect& content, const Json& row, const RowPaintState&)> paint{};
    QMargins insets{12, 10, 12, 10};  // inside the card, around the number column and the content
};

// The same for a list in memory: the painter is handed the item's index.
struct IndexPainter {
    std::function<int(int index, int width)> height = [](int, int) { return 40; };
    std::function<void(QPainter&, const QRect& content, int index, const RowPaintState&)> paint{};
    QMargins insets{12, 10, 12, 10};
};

// Paints a numbered card row as the kit's cards look: card, number column, then the content.
// Returns the content rectangle.
QRect paintCardRow(QPainter& painter, const QRect& rect, qint64 serial, double serialW, QMargins insets, bool hover);

struct PagedListOptions {
    int pageSize = 50;
    QString id{};
    Icon emptyIcon = QStringLiteral("inbox");
    QString emptyTitle{};    // translated
    QString emptyMessage{};  // translated
    QMargins insets{0, 0, 0, 0};
    std::function<void(const Json& row, int index)> onTap{};
};

class PagedList : public QWidget {
    Q_OBJECT
public:
    PagedList(PagedView::Loader loader, RowPainter painter, PagedListOptions options, QWidget* parent = nullptr);

    // A widget shown above the rows (inside the list, scrolling with it); kept, never rebuilt.
    void setHeader(QWidget* header);
    // Called with every new page, e.g. to update the header's totals.
    void setOnData(std::function<void(const PagedData&)> fn) { m_onData = std::move(fn); }
    void restart(PagedView::Loader loader) { m_view->restart(std::move(loader)); }

    PagedView* view() const { return m_view; }
    RowList* list() const { return m_list; }
    EmptyState* emptyState() const { return m_empty; }
    const PagedData& data() const { return m_data; }

private:
    // `placed`: the items around the rows changed (a new header), so they are placed again.
    void apply(const PagedData& data, bool placed = false);

    RowPainter m_painter;
    PagedListOptions m_options;
    PagedView* m_view;
    RowList* m_list;
    QWidget* m_header = nullptr;
    QWidget* m_emptyBox;
    EmptyState* m_empty;
    std::function<void(const PagedData&)> m_onData;
    PagedData m_data;
};

// ---- a list in memory, paged

class LocalPager : public QWidget {
    Q_OBJECT
public:
    // The screen keeps the items; the pager counts them and hands the painter an index.
    // 50 a page, 8 under each row.
    LocalPager(int count, IndexPainter painter, std::function<void(int index)> onTap = {}, QWidget* parent = nullptr);
    static constexpr int kPageSize = 50;
    static constexpr int kGap = 8;

    void setCount(int count);
    // A new list: count items from the first page (or the first 50 on a narrow window).
    void restart(int count);
    int count() const { return m_count; }
    PageCtrl* ctrl() const { return m_ctrl; }
    int shown() const { return m_shown; }
    // The first and the after-last index on screen.
    int begin() const { return m_begin; }
    int end() const { return m_end; }
    RowList* list() const { return m_list; }
    Pager* pager() const { return m_pager; }
    LoadMoreButton* loadMore() const { return m_more; }

private:
    void rebuild();

    int m_count;
    IndexPainter m_painter;
    std::function<void(int)> m_onTap;
    PageCtrl* m_ctrl;
    int m_shown = kPageSize;
    int m_begin = 0;
    int m_end = 0;
    bool m_wide = false;
    RowList* m_list;
    Pager* m_pager;
    LoadMoreButton* m_more;
};

}  // namespace kasro
