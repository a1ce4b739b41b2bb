/*
 * Loads server data a page at a time and shows it in lists. PageResult reads a page answer in its
 * array or object form; PageCtrl holds the page index, page size and total; Pager and
 * LoadMoreButton, joined in PagedFooter, are the controls. PagedView runs the loader and shows
 * loading or error views until a first answer; in the wide layout it pages with the Pager, in the
 * narrow one it grows a single list with Load more, and a generation counter drops answers
 * overtaken by a newer load. PagedList and LocalPager paint rows as cached rounded cards with
 * serial numbers, over server pages and over a local count.
 */
#include "widgets/paged.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/data_bus.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

namespace {
ApiException genericError() { return ApiException::general(); }
}  // namespace

// ---- PageResult

PageResult PageResult::from(const Json& answer, qint64 offset) {
    PageResult r;
    // A bare array carries no total, so the total is where the rows end: offset 50 with 20 rows
    // gives 70.
    if (answer.is_array()) {
        r.rows = asList(answer);
        r.total = offset + static_cast<qint64>(r.rows.size());
        return r;
    }
    // Any other non-object answer gives no rows and a total equal to offset.
    if (!answer.is_object()) {
        r.total = offset;
        return r;
    }
    r.raw = answer;
    const auto rowsAt = answer.find("rows");
    // "rows" is used unless it is missing or null, then "items"; neither leaves rows empty.
    if (rowsAt != answer.end() && !rowsAt->is_null()) {
        r.rows = asList(*rowsAt);
    } else if (const auto items = answer.find("items"); items != answer.end()) {
        r.rows = asList(*items);
    }
    // "total" wins over "count"; without both, the total is where the rows end, as for an array.
    if (answer.contains("total")) {
        r.total = asInt(answer["total"]);
    } else if (answer.contains("count")) {
        r.total = asInt(answer["count"]);
    } else {
        r.total = offset + static_cast<qint64>(r.rows.size());
    }
    return r;
}

ApiClient::Query PageResult::pagedQuery(ApiClient::Query query, int limit, qint64 offset) {
    query.insert(QStringLiteral("paged"), QStringLiteral("1"));
    query.insert(QStringLiteral("limit"), QString::number(limit));
    query.insert(QStringLiteral("offset"), QString::number(offset));
    return query;
}

QCoro::Task<PageResult> PageResult::get(QString path, ApiClient::Query query, int limit, qint64 offset) {
    const Json answer = co_await ApiClient::instance().get(path, pagedQuery(std::move(query), limit, offset));
    co_return from(answer, offset);
}

std::optional<double> PageResult::sum(const QString& key) const {
    // Reads raw["sum"][key]; nullopt for an array answer, a missing or non-object "sum", or a
    // missing key.
    if (!raw.is_object()) return std::nullopt;
    const auto sums = raw.find("sum");
    if (sums == raw.end() || !sums->is_object()) return std::nullopt;
    const auto value = sums->find(key.toStdString());
    if (value == sums->end()) return std::nullopt;
    return asDouble(*value);
}

SharedRows emptyRows() {
    // One empty array, made once and shared by all callers.
    static const SharedRows none = std::make_shared<const Json>(Json::array());
    return none;
}

// ---- PageCtrl

PageCtrl::PageCtrl(int size, QObject* parent) : QObject(parent), m_size(qMax(1, size)) {}

int PageCtrl::pages() const {
    // Never below 1, so page indexes stay valid on an empty list; total 101 with size 25 gives
    // (101 + 24) / 25 = 5.
    if (m_total <= 0) return 1;
    return static_cast<int>((m_total + m_size - 1) / m_size);
}

// One-based row numbers of the current page: with 60 rows and size 25, page index 1 gives 26-50
// and index 2 gives 51-60; no rows gives 0-0.
qint64 PageCtrl::first() const { return m_total == 0 ? 0 : qint64(m_page) * m_size + 1; }

qint64 PageCtrl::last() const { return qMin(m_total, qint64(m_page + 1) * m_size); }

QString PageCtrl::rangeText() const {
    return Fmt::number(double(first())) + QLatin1Char('-') + Fmt::number(double(last())) + QStringLiteral(" of ") +
           Fmt::number(double(m_total));
}

void PageCtrl::go(int page) {
    // Clamped into range; changed is emitted only when the page actually moves.
    const int p = qBound(0, page, pages() - 1);
    if (p == m_page) return;
    m_page = p;
    Q_EMIT changed();
}

void PageCtrl::setSize(int size) {
    const int s = qMax(1, size);
    if (s == m_size) return;
    m_size = s;
    // A new size goes back to the first page, since the old index would point at other rows.
    m_page = 0;
    Q_EMIT changed();
}

void PageCtrl::reset() {
    if (m_page == 0) return;
    m_page = 0;
    Q_EMIT changed();
}

// Emits nothing: returns true when the current page lay past the new last page and was pulled
// back, so the caller fetches that page. Page index 2 of size 25 with the total falling to 40
// moves to index 1.
bool PageCtrl::setTotal(qint64 total) {
    m_total = qMax<qint64>(0, total);
    if (m_page > pages() - 1) {
        m_page = pages() - 1;
        return true;
    }
    return false;
}

// ---- row numbers

double serialWidth(qint64 n) {
    // Room for the widest serial up to n at 7.5 per digit plus 8: n 1000 gives 4 * 7.5 + 8 = 38; n
    // below 1 counts as 1.
    const qint64 v = qMax<qint64>(1, n);
    return double(QString::number(v).size()) * 7.5 + 8;
}

QFont serialFont() { return uiFont(11.5, 600); }

void paintSerialText(QPainter& painter, const QRectF& rect, qint64 serial, Qt::Alignment align) {
    const QFont font = serialFont();
    const QString text = QString::number(serial);
    const QFontMetricsF fm(font);
    const double w = tabularWidth(font, text);
    double x = rect.left();
    if (align & Qt::AlignRight)
        x = rect.right() - w;
    else if (align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - w) / 2;
    double baseline = rect.top() + fm.ascent();
    // Centred vertically, the baseline sits half of ascent minus descent below the centre: centre
    // 20, ascent 12, descent 3 gives 24.5.
    if (align & Qt::AlignVCenter) baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
    painter.save();
    // Clipped so a serial wider than its column does not run into the row's content.
    painter.setClipRect(rect);
    painter.setPen(AppColors::muted());
    paintTabular(painter, QPointF(x, baseline), font, text);
    painter.restore();
}

// The column is the width rounded up plus 4, the same room paintCardRow reserves.
SerialRow::SerialRow(int serial, double width, QWidget* child, QWidget* parent)
    : RowSerial(serial, int(std::ceil(width)) + 4, child, parent) {}

SerialText::SerialText(qint64 serial, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), m_serial(serial), m_align(align) {
    onThemeChanged(this, [this] { update(); });
}

QSize SerialText::sizeHint() const {
    const QFontMetricsF fm(serialFont());
    return {int(std::ceil(tabularWidth(serialFont(), QString::number(m_serial)))), int(std::ceil(fm.height()))};
}

void SerialText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only the horizontal part of the alignment is kept; the number is always centred vertically.
    paintSerialText(painter, rect(), m_serial, (m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

// ---- Pager

namespace {

ButtonStyle pagerIconStyle() {
    ButtonStyle s;
    s.foreground = &AppColors::inkSoft;
    s.disabledForeground = [] {
        QColor c = AppColors::muted();
        c.setAlphaF(0.45);
        return c;
    };
    s.minimumSize = {32, 32};
    s.paddingH = 6;
    s.radius = 8;
    s.iconPx = 20;
    s.iconGap = 0;
    return s;
}

KitButton* pagerButton(const Icon& icon, const QString& tip, std::function<void()> action, QWidget* parent) {
    auto* b = new KitButton(QString(), icon, pagerIconStyle(), parent);
    b->setOnPressed(std::move(action));
    b->setToolTip(kasro::tr(tip));
    b->setAccessibleName(tip);
    // The tooltip follows the language, while the accessible name keeps the untranslated tip.
    onLangChanged(b, [b, tip] { b->setToolTip(kasro::tr(tip)); });
    return b;
}

}  // namespace

Pager::Pager(PageCtrl* ctrl, QList<int> sizes, QMargins insets, QWidget* parent)
    : QWidget(parent), m_ctrl(ctrl), m_sizes(std::move(sizes)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(0);
    m_range = new KitText(QString(), TextStyle{12.5, 400, 0, 0, &AppColors::muted}, this);
    m_range->setTranslated(false);
    m_range->setTabular(true);
    m_range->setFit(KitText::Fit::Clip);
    row->addWidget(m_range);
    row->addSpacing(10);
    m_spinner = new Spinner(14, 2, &AppColors::teal700, this);
    m_spinner->setFixedSize(14, 14);
    row->addWidget(m_spinner);
    row->addStretch(1);
    m_rowsLabel = new KitText(QStringLiteral("Rows"), TextStyle{12.5, 400, 0, 0, &AppColors::muted}, this);
    m_rowsLabel->setFit(KitText::Fit::Clip);
    row->addWidget(m_rowsLabel);
    row->addSpacing(6);
    m_menu = new KitCombo(32, this);
    m_menu->setAccessibleName(kasro::tr(QStringLiteral("Rows")));
    onLangChanged(m_menu, [menu = m_menu] { menu->setAccessibleName(kasro::tr(QStringLiteral("Rows"))); });
    m_menu->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_menu);
    row->addSpacing(12);
    m_first = pagerButton(
        QStringLiteral("first_page"), QStringLiteral("First page"),
        [this] {
            if (m_ctrl) m_ctrl->firstPage();
        },
        this);
    m_prev = pagerButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous"),
        [this] {
            if (m_ctrl) m_ctrl->prev();
        },
        this);
    m_pageText = new KitText(QString(), TextStyle{13, 600, 0, 0, &AppColors::inkSoft}, this);
    m_pageText->setTranslated(false);
    m_pageText->setTabular(true);
    m_pageText->setFit(KitText::Fit::Clip);
    m_next = pagerButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next"),
        [this] {
            if (m_ctrl) m_ctrl->next();
        },
        this);
    m_last = pagerButton(
        QStringLiteral("last_page"), QStringLiteral("Last page"),
        [this] {
            if (m_ctrl) m_ctrl->lastPage();
        },
        this);
    row->addWidget(m_first);
    row->addWidget(m_prev);
    row->addSpacing(6);
    row->addWidget(m_pageText);
    row->addSpacing(6);
    row->addWidget(m_next);
    row->addWidget(m_last);
    // activated comes only from a user's choice, so sync() setting the index does not feed back
    // into the size.
    connect(m_menu, &QComboBox::activated, this, [this](int i) {
        if (m_ctrl && i >= 0) m_ctrl->setSize(m_menu->itemData(i).toInt());
    });
    if (m_ctrl) connect(m_ctrl, &PageCtrl::changed, this, &Pager::sync);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sync();
}

QList<int> Pager::offeredSizes() const {
    // The current size joins the offered ones so that a stored size missing from the list still
    // shows; sort and unique then drop duplicates: {25, 50, 100} with 30 gives {25, 30, 50, 100}.
    QList<int> out = m_sizes;
    if (m_ctrl) out << m_ctrl->size();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Pager::setBusy(bool busy) {
    m_busy = busy;
    sync();
}

void Pager::sync() {
    if (!m_ctrl) return;
    const PageCtrl& c = *m_ctrl;
    m_range->setText(c.rangeText());
    m_spinner->setVisible(m_busy);
    const QList<int> offered = offeredSizes();
    // The items are rebuilt only when they differ, with signals blocked so neither the rebuild nor
    // the index change counts as a choice.
    bool same = m_menu->count() == offered.size();
    for (int i = 0; same && i < offered.size(); ++i) same = m_menu->itemData(i).toInt() == offered[i];
    if (!same) {
        const QSignalBlocker block(m_menu);
        m_menu->clear();
        for (int s : offered) m_menu->addItem(QString::number(s), s);
    }
    {
        const QSignalBlocker block(m_menu);
        m_menu->setCurrentIndex(offered.indexOf(c.size()));
    }
    m_menu->setEnabled(!m_busy);
    m_first->setEnabled(!m_busy && c.page() >= 1);
    m_prev->setEnabled(!m_busy && c.page() >= 1);
    m_next->setEnabled(!m_busy && c.hasNext());
    m_last->setEnabled(!m_busy && c.page() < c.pages() - 1);
    // page() is zero-based and shown one-based: index 0 of 5 pages reads "Page 1 / 5".
    m_pageText->setText(QStringLiteral("Page ") + Fmt::number(c.page() + 1) + QStringLiteral(" / ") +
                        Fmt::number(c.pages()));
}

// ---- LoadMoreButton

LoadMoreButton::LoadMoreButton(qint64 shown, qint64 total, std::function<void()> onPressed, bool busy, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(6);
    m_count = new KitText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted}, this);
    m_count->setTranslated(false);
    m_count->setFit(KitText::Fit::Clip);
    m_count->setAlignment(Qt::AlignCenter);
    col->addWidget(m_count, 0, Qt::AlignHCenter);
    m_spinnerBox = new QWidget(this);
    m_spinnerBox->setFixedHeight(40);
    auto* sb = new QHBoxLayout(m_spinnerBox);
    sb->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(22, 2.2, &AppColors::teal700, m_spinnerBox);
    spinner->setFixedSize(22, 22);
    sb->addWidget(spinner, 0, Qt::AlignCenter);
    col->addWidget(m_spinnerBox);
    m_button = new KitButton(QStringLiteral("Load more"), QStringLiteral("expand_more"), &outlinedButtonStyle, this);
    m_button->setOnPressed(std::move(onPressed));
    col->addWidget(m_button, 0, Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    set(shown, total, busy);
}

void LoadMoreButton::set(qint64 shown, qint64 total, bool busy) {
    m_busy = busy;
    m_count->setText(Fmt::number(double(shown)) + QStringLiteral(" of ") + Fmt::number(double(total)) +
                     QStringLiteral(" shown"));
    // While busy, the spinner stands in for the button in the same place.
    m_spinnerBox->setVisible(busy);
    m_button->setVisible(!busy);
}

// ---- PagedFooter

PagedFooter::PagedFooter(PageCtrl* ctrl, std::function<void()> onMore, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_pager = new Pager(ctrl, {25, 50, 100}, {0, 8, 0, 8}, this);
    m_more = new LoadMoreButton(0, 0, std::move(onMore), false, this);
    col->addWidget(m_pager);
    col->addWidget(m_more);
    m_pager->hide();
    m_more->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Pager mode passes only the busy flag, since the Pager reads its counts from its PageCtrl; None
// hides both.
void PagedFooter::set(Mode mode, qint64 shown, qint64 total, bool busy) {
    m_mode = mode;
    m_pager->setVisible(mode == Mode::Pager);
    m_more->setVisible(mode == Mode::LoadMore);
    if (mode == Mode::Pager) m_pager->setBusy(busy);
    if (mode == Mode::LoadMore) m_more->set(shown, total, busy);
}

// ---- PagedView

QHash<QString, int>& PagedView::_sizes() {
    // Page sizes chosen per list id, kept for the whole process, so a list shown again in the wide
    // layout starts at the size picked last.
    static QHash<QString, int> sizes;
    return sizes;
}

PagedView::PagedView(Loader loader, QWidget* content, Apply apply, int pageSize, QString id, bool refreshable,
                     QWidget* parent)
    : QWidget(parent),
      m_loader(std::move(loader)),
      m_content(content ? content : new QWidget),
      m_apply(std::move(apply)),
      m_pageSize(qMax(1, pageSize)),
      m_id(std::move(id)),
      m_refreshable(refreshable) {
    // A size stored for this id wins over pageSize.
    m_ctrl = new PageCtrl(_sizes().value(m_id, m_pageSize), this);
    connect(m_ctrl, &PageCtrl::changed, this, &PagedView::_pageChanged);
    m_stack = new QStackedLayout(this);
    m_loadingView = new LoadingView(QString(), this);
    QPointer<PagedView> self(this);
    m_errorView = new ErrorView(
        QString(),
        [self] {
            if (self) self->_load(false);
        },
        false, this);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_content);
    m_footer = new PagedFooter(m_ctrl, [self] {
        if (self) self->_more();
    });
    RowList::park(m_footer, this);
    m_pullSpinner = new Spinner(24, 2.5, &AppColors::teal700, this);
    m_pullSpinner->setFixedSize(24, 24);
    m_pullSpinner->hide();
    // Data changes reload only once a layout was chosen; before that, the first layout does the
    // first load.
    onDataChanged(this, [self] {
        if (self && self->m_wide) self->_load(false);
    });
    onWideChanged(this, [self](bool wide) {
        // Width changes before the first show are left to showEvent, which picks the first layout.
        if (self && self->m_shownOnce) self->layoutIs(wide);
    });
    sync();
}

PagedView::~PagedView() {
    // Answers that arrive later see the view gone through their QPointer.
    ++m_generation;
}

void PagedView::setScrollArea(QAbstractScrollArea* area) {
    if (m_scroll) m_scroll->viewport()->removeEventFilter(this);
    m_scroll = area;
    // The viewport is watched only for a refreshable view, and the previous area's filter is
    // removed first so only the current area is watched.
    if (area && m_refreshable) area->viewport()->installEventFilter(this);
}

void PagedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        layoutIs(isWideLayout(this));
    }
}

bool PagedView::event(QEvent* event) {
    if (event->type() == QEvent::Resize && m_pullSpinner->isVisible())
        m_pullSpinner->move((width() - m_pullSpinner->width()) / 2, 12);
    return QWidget::event(event);
}

void PagedView::layoutIs(bool wide) {
    if (m_wide == wide) return;
    const bool firstLayout = !m_wide.has_value();
    m_wide = wide;
    if (!wide) {
        // The narrow layout always pages by the list's own default.
        m_muted = true;
        // m_muted keeps setSize's changed signal from starting a load through _pageChanged.
        m_ctrl->setSize(m_pageSize);
        m_muted = false;
    }
    // The first layout loads at once.
    if (firstLayout) {
        _load(false);
        return;
    }
    QPointer<PagedView> self(this);
    // A later switch reloads from the first page on the next event-loop pass, with the old rows no
    // longer counted as loaded, and only while the view is still visible.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible()) return;
        self->m_fresh = true;
        self->m_ctrl->reset();
        self->_load(false);
    });
}

void PagedView::_pageChanged() {
    if (m_muted) return;
    // Only sizes picked in the wide layout are remembered.
    if (m_wide.value_or(false)) _sizes()[m_id] = m_ctrl->size();
    // A page or size change scrolls back to the top once its answer is shown.
    _load(true);
}

void PagedView::restart(Loader loader) {
    m_loader = std::move(loader);
    m_muted = true;
    // In the wide layout the remembered size is picked again; with m_muted set, neither that nor
    // reset starts a load of its own.
    if (m_wide.value_or(false)) m_ctrl->setSize(_sizes().value(m_id, m_pageSize));
    m_ctrl->reset();
    m_muted = false;
    if (!m_wide) return;  // not placed yet: the first layout loads
    // The old rows stay on screen until the new query answers; they no longer count as loaded.
    m_fresh = true;
    _load(true);
}

PagedData PagedView::data() const {
    PagedData d;
    d.result = m_result;
    d.rowsShared = m_rows;
    const bool wide = m_wide.value_or(false);
    // Where the shown rows start in the whole list, used for serial numbers; narrow lists always
    // start at 0.
    d.offset = wide ? qint64(m_ctrl->page()) * m_ctrl->size() : 0;
    d.total = m_ctrl->total();
    d.footer = m_footer;
    d.scroll = m_scroll;
    d.loading = m_loading;
    return d;
}

void PagedView::sync() {
    m_built = true;
    // Before the first result the stack shows the error view once no load runs, or else the
    // loading view; after that the content stays and a later error is not shown here.
    if (!m_result) {
        if (m_error && !m_loading) {
            m_errorView->setError(m_error->message, m_error->isNetwork());
            m_stack->setCurrentWidget(m_errorView);
        } else {
            m_stack->setCurrentWidget(m_loadingView);
        }
        Q_EMIT stateChanged();
        return;
    }
    const bool wide = m_wide.value_or(false);
    const qint64 total = m_ctrl->total();
    const qint64 loaded = static_cast<qint64>(m_rows->size());
    if (wide) {
        // Wide shows the Pager whenever the total is not 0; narrow shows Load more while rows are
        // missing: 25 loaded of 60 shows it, 60 of 60 shows nothing.
        m_footer->set(total != 0 ? PagedFooter::Mode::Pager : PagedFooter::Mode::None, loaded, total, m_loading);
    } else {
        m_footer->set(loaded < total ? PagedFooter::Mode::LoadMore : PagedFooter::Mode::None, loaded, total, m_loading);
    }
    m_stack->setCurrentWidget(m_content);
    if (m_apply) m_apply(data());
    Q_EMIT stateChanged();
}

QCoro::Task<> PagedView::_load(bool top) {
    QPointer<PagedView> self(this);
    // Each load takes a new generation; its answer is dropped when a newer load or _more started
    // after it, or when the view is gone.
    const qint64 mine = ++m_generation;
    const bool wide = m_wide.value_or(false);
    m_loading = true;
    m_error.reset();
    if (m_built) sync();
    const int size = m_ctrl->size();
    // A narrow reload asks again for all rows already shown, in one request: 75 loaded with size
    // 25 gives limit 75 at offset 0; a fresh start counts none.
    const int loadedRows = m_fresh ? 0 : static_cast<int>(m_rows->size());
    const int limit = wide ? size : qMax<int>(size, loadedRows);
    const qint64 offset = wide ? qint64(size) * m_ctrl->page() : 0;
    const Loader loader = m_loader;  // a restart mid-load does not change this load's source
    std::optional<PageResult> answer;
    std::optional<ApiException> failure;
    try {
        answer = co_await loader(limit, offset);
        // Rows deleted elsewhere: the current page is gone, the new last page comes in this load.
        // An overtaken answer moves nothing.
        if (wide && self && self->m_generation == mine && self->m_ctrl->setTotal(answer->total)) {
            const int page = self->m_ctrl->page();
            answer = co_await loader(size, qint64(size) * page);
        }
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        failure = genericError();
    }
    // The view may have gone during the await, so self is checked before any member is touched.
    if (!self || self->m_generation != mine) co_return;
    if (failure) {
        m_error = std::move(failure);
    } else {
        m_result = std::make_shared<const PageResult>(std::move(*answer));
        m_ctrl->setTotal(m_result->total);
        // An aliasing pointer: m_rows points at the rows inside the result and keeps the whole
        // result alive.
        m_rows = SharedRows(m_result, &m_result->rows);  // the answer's own rows, not a copy
        m_fresh = false;
    }
    m_loading = false;
    sync();
    // Only a page change scrolls to the top; a refresh or a first load keeps the position.
    if (!failure && top && m_scroll) m_scroll->verticalScrollBar()->setValue(0);
    m_pullSpinner->hide();
}

QCoro::Task<> PagedView::_more() {
    // No Load more while any load runs or while the rows are stale after a restart or a layout
    // switch.
    if (m_loading || m_fresh) co_return;
    QPointer<PagedView> self(this);
    const qint64 mine = ++m_generation;
    m_loading = true;
    sync();
    const int size = m_ctrl->size();
    // The next rows follow those shown: 50 shown with size 25 asks for 25 from offset 50.
    const qint64 offset = static_cast<qint64>(m_rows->size());
    const Loader loader = m_loader;
    std::optional<PageResult> answer;
    std::optional<ApiException> failure;
    try {
        answer = co_await loader(size, offset);
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        failure = genericError();
    }
    if (!self || self->m_generation != mine) co_return;
    m_loading = false;
    // A failure keeps the rows and is reported in a toast, not in the error view.
    if (failure) {
        sync();
        showToast(this, failure->message, {.error = true});
        co_return;
    }
    m_result = std::make_shared<const PageResult>(std::move(*answer));
    m_ctrl->setTotal(m_result->total);
    // A new array is built from a copy: the old one is const and may still be held by PagedData
    // handed out before.
    auto grown = std::make_shared<Json>(*m_rows);
    for (const Json& row : m_result->rows) grown->push_back(row);
    m_rows = std::move(grown);
    sync();
}

bool PagedView::eventFilter(QObject* watched, QEvent* event) {
    // Pull to refresh: a drag down that starts with the list at its top and goes 64 or more.
    if (m_scroll && watched == m_scroll->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                // Each press starts over; only a left press with the list scrolled to its top can
                // begin a pull.
                m_pullArmed = false;
                if (e->button() == Qt::LeftButton &&
                    m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum())
                    m_pullFrom = int(e->position().y());
                else
                    m_pullFrom.reset();
                break;
            }
            case QEvent::MouseMove:
                if (m_pullFrom) {
                    auto* e = static_cast<QMouseEvent*>(event);
                    // Armed once 64 px below the press; moving back above that disarms it.
                    m_pullArmed = e->position().y() - *m_pullFrom >= 64;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (m_pullFrom && m_pullArmed) {
                    m_pullFrom.reset();
                    m_pullArmed = false;
                    m_pullSpinner->move((width() - m_pullSpinner->width()) / 2, 12);
                    m_pullSpinner->show();
                    m_pullSpinner->raise();
                    reload();
                    return true;  // a pull is not a tap on the row under it
                }
                // A release short of 64 px ends the pull and passes on as a normal release.
                m_pullFrom.reset();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- paintCardRow

namespace {

// The card behind a row, drawn once per size and look and then blitted: antialiased rounded
// shapes are the dearest part of painting a row, and a list repaints dozens of equal cards.
QPixmap cardPixmap(QSize size, bool hover, qreal dpr) {
    // The colours are part of the key, so a theme change draws new cards instead of reusing old
    // ones.
    struct Key {
        QSize size;
        bool hover;
        qreal dpr;
        QRgb panel, line, ink;
        bool operator==(const Key&) const = default;
    };
    static std::vector<std::pair<Key, QPixmap>> cache;
    const Key key{size, hover, dpr, AppColors::panel().rgba(), AppColors::line().rgba(), AppColors::ink().rgba()};
    for (const auto& [k, pm] : cache)
        if (k == key) return pm;
    // Drawn in device pixels so the edges stay sharp on high-density screens.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so the 1 px outline falls on whole pixels and stays inside the pixmap.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path, AppColors::panel());
    if (hover) {
        QColor overlay = AppColors::ink();
        overlay.setAlphaF(0.04);
        painter.fillPath(path, overlay);
    }
    painter.setPen(QPen(AppColors::line(), 1));
    painter.drawPath(path);
    painter.end();
    // At most 32 cards are kept; the oldest goes first.
    if (cache.size() >= 32) cache.erase(cache.begin());
    cache.emplace_back(key, pm);
    return pm;
}

}  // namespace

QRect paintCardRow(QPainter& painter, const QRect& rect, qint64 serial, double serialW, QMargins insets, bool hover) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(rect.topLeft(), cardPixmap(rect.size(), hover, dpr));
    QRect inner = rect.marginsRemoved(insets);
    if (serial > 0) {
        // The serial column takes serialW rounded up plus 4, and the content starts after it; a
        // serial of 0 or less draws none.
        const int column = int(std::ceil(serialW)) + 4;
        paintSerialText(painter, QRectF(inner.left(), inner.top(), column, inner.height()), serial, Qt::AlignLeft);
        inner.setLeft(inner.left() + column);
    }
    return inner;
}

// ---- PagedList

PagedList::PagedList(PagedView::Loader loader, RowPainter painter, PagedListOptions options, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter)), m_options(std::move(options)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_list = new RowList;
    m_list->setInsets(m_options.insets);
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 40, 0, 0);
    m_empty = new EmptyState(m_options.emptyIcon, m_options.emptyTitle, m_options.emptyMessage);
    emptyCol->addWidget(m_empty);
    RowList::park(m_emptyBox, m_list);

    m_list->setRowHeight([this](int row, int width) {
        const QMargins in = m_painter.insets;
        // Row height is the painter's content height for the width inside the insets, or 40
        // without one, plus the insets and the 8 px gap under each card.
        const int content =
            m_painter.height ? m_painter.height(m_data.rows()[size_t(row)], width - in.left() - in.right()) : 40;
        return content + in.top() + in.bottom() + 8;
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& rect, int row, const RowPaintState& state) {
        const QRect card = rect.adjusted(0, 0, 0, -8);
        // Serial numbers count on from the page's offset: row 0 on the third page of 25 is 51.
        const QRect content =
            paintCardRow(p, card, m_data.offset + row + 1, m_data.serialW(), m_painter.insets, state.hover);
        if (m_painter.paint) m_painter.paint(p, content, m_data.rows()[size_t(row)], state);
    });
    m_list->setOnTap([this](int row) {
        // Taps past the loaded rows are ignored.
        if (m_options.onTap && row < int(m_data.rows().size())) m_options.onTap(m_data.rows()[size_t(row)], row);
    });
    m_view = new PagedView(
        std::move(loader), m_list, [this](const PagedData& d) { apply(d); }, m_options.pageSize, m_options.id, true);
    m_view->setScrollArea(m_list);
    box->addWidget(m_view);
    onWideChanged(m_list,
                  [this](bool) { m_list->setCap(maxContentWidth(m_list) >= kFullWidth ? 0 : kNarrowContentCap); });
}

void PagedList::setHeader(QWidget* header) {
    m_header = header;
    if (m_header) RowList::park(m_header, m_list);
    apply(m_view->data(), true);
}

void PagedList::apply(const PagedData& d, bool placed) {
    // The same rows again (a load starting, an answer with nothing new to place): the rows keep their
    // layout; laying them out again measures every row of the page.
    const bool same = !placed && m_list->rowModel()->rowCount() > 0 && m_data.rowsShared == d.rowsShared &&
                      m_data.offset == d.offset && bool(m_data.result) == bool(d.result) && m_data.footer == d.footer;
    m_data = d;
    // placed forces a full layout, as after a header change.
    if (same) {
        m_list->viewport()->update();
        if (m_onData) m_onData(d);
        return;
    }
    std::vector<RowListItem> before;
    if (m_header) before.push_back({.widget = m_header});
    std::vector<RowListItem> after;
    const int n = static_cast<int>(d.rows().size());
    if (n == 0) {
        // The empty state shows only once an answer exists, not while the first load runs.
        if (m_view->result()) after.push_back({.widget = m_emptyBox});
    } else {
        after.push_back({.widget = d.footer});
    }
    m_list->setContent(std::move(before), n, std::move(after));
    if (m_onData) m_onData(d);
}

// ---- LocalPager

LocalPager::LocalPager(int count, IndexPainter painter, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent), m_count(qMax(0, count)), m_painter(std::move(painter)), m_onTap(std::move(onTap)) {
    m_ctrl = new PageCtrl(kPageSize, this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_list = new RowList(this);
    m_list->setFitContent(true);
    m_list->setRowHeight([this](int row, int width) {
        const QMargins in = m_painter.insets;
        // Row indexes are local to the shown window: row 0 is item m_begin.
        const int content = m_painter.height ? m_painter.height(m_begin + row, width - in.left() - in.right()) : 40;
        return content + in.top() + in.bottom() + kGap;
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& rect, int row, const RowPaintState& state) {
        const int index = m_begin + row;
        const QRect card = rect.adjusted(0, 0, 0, -kGap);
        // Serial widths fit the last index shown, m_end.
        const QRect content = paintCardRow(p, card, index + 1, serialWidth(m_end), m_painter.insets, state.hover);
        if (m_painter.paint) m_painter.paint(p, content, index, state);
    });
    m_list->setOnTap([this](int row) {
        if (m_onTap) m_onTap(m_begin + row);
    });
    col->addWidget(m_list);
    m_pager = new Pager(m_ctrl, {25, 50, 100}, {0, 0, 0, 0}, this);
    col->addWidget(m_pager);
    m_more = new LoadMoreButton(
        0, 0,
        [this] {
            // Each press shows kPageSize more items in the narrow layout.
            m_shown += kPageSize;
            rebuild();
        },
        false, this);
    col->addWidget(m_more);
    connect(m_ctrl, &PageCtrl::changed, this, &LocalPager::rebuild);
    onWideChanged(this, [this](bool wide) {
        m_wide = wide;
        rebuild();
    });
    rebuild();
}

void LocalPager::setCount(int count) {
    m_count = qMax(0, count);
    rebuild();
}

void LocalPager::restart(int count) {
    m_count = qMax(0, count);
    m_shown = kPageSize;
    // Goes back to one narrow page and the first wide page; reset's changed signal rebuilds as
    // well.
    m_ctrl->setTotal(m_count);
    m_ctrl->reset();
    rebuild();
}

void LocalPager::rebuild() {
    // setTotal comes first, pulling the page back when items were removed.
    m_ctrl->setTotal(m_count);
    if (m_wide) {
        // Wide shows one page's window: index 2 of size 25 with 60 items covers items 50 to 59;
        // narrow shows the first m_shown.
        m_begin = qMin(m_count, m_ctrl->page() * m_ctrl->size());
        m_end = qMin(m_count, m_begin + m_ctrl->size());
    } else {
        m_begin = 0;
        m_end = qMin(m_count, m_shown);
    }
    m_pager->sync();
    // The pager hides when every item fits on one page, and Load more when all are shown.
    m_pager->setVisible(m_wide && m_ctrl->size() < m_count);
    m_more->setVisible(!m_wide && m_end < m_count);
    m_more->set(m_end, m_count, false);
    m_list->setContent({}, m_end - m_begin, {});
    updateGeometry();
}

}  // namespace kasro
