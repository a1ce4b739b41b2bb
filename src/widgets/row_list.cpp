/*
 * Drives a QListView whose model holds no data, only a layout: model rows are the "before" items,
 * then a count of plain rows, then the "after" items. The delegate asks RowList for each plain
 * row's height and paints it through the row-paint callback. Each extra item is either a real
 * widget, placed on its index inside a holder, or a pair of height and paint callbacks. setContent
 * either updates the row block in place, when the item widgets are the same ones, or parks the
 * widgets, resets the model and places them again. Insets become spacer items, and a cap narrows
 * and centres the content.
 */
#include "widgets/row_list.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/layout.h"

namespace kasro {

// ---- RowListModel

int RowListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no index has children.
    if (parent.isValid()) return 0;
    // For example, 2 before items, 10 rows and 1 after item give 13 model rows.
    return static_cast<int>(m_before.size() + m_after.size()) + m_rows;
}

// Holds no data; the delegate gets everything from the list.
QVariant RowListModel::data(const QModelIndex&, int) const { return {}; }

void RowListModel::setContent(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after) {
    beginResetModel();
    m_before = std::move(before);
    m_after = std::move(after);
    // A negative row count is clamped to zero.
    m_rows = qMax(0, rows);
    endResetModel();
}

bool RowListModel::sameItems(const std::vector<RowListItem>& before, const std::vector<RowListItem>& after) const {
    const auto same = [](const std::vector<RowListItem>& a, const std::vector<RowListItem>& b) {
        // Compares the widget pointers only, and the lists must have equal lengths; spacer items
        // have no widget, so they match whatever their heights.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const RowListItem& x, const RowListItem& y) { return x.widget == y.widget; });
    };
    return same(before, m_before) && same(after, m_after);
}

void RowListModel::refresh(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after) {
    m_before = std::move(before);
    m_after = std::move(after);
    const int first = static_cast<int>(m_before.size());
    rows = qMax(0, rows);
    if (rows > m_rows) {
        // Only the tail of the row block changes. With 1 before item, going from 4 to 10 rows
        // inserts model rows 5 to 10; going from 10 to 4 removes rows 5 to 10.
        beginInsertRows({}, first + m_rows, first + rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, first + rows, first + m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // The rows that stay may show different content now, so the view is told to ask again for
    // every height.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

RowListModel::Kind RowListModel::kindOf(int modelRow) const {
    const int b = static_cast<int>(m_before.size());
    if (modelRow < b) return Kind::Before;
    // Model rows [0, b) are before items, [b, b + rows) are plain rows, and the rest are after
    // items.
    if (modelRow < b + m_rows) return Kind::Row;
    return Kind::After;
}

int RowListModel::localIndex(int modelRow) const {
    const int b = static_cast<int>(m_before.size());
    switch (kindOf(modelRow)) {
        case Kind::Before:
            return modelRow;
        case Kind::Row:
            return modelRow - b;
        case Kind::After:
            return modelRow - b - m_rows;
    }
    // Reached only if kindOf returned a value outside its three kinds.
    return 0;
}

const RowListItem& RowListModel::item(int modelRow) const {
    // For Before and After model rows only; every caller checks kindOf first.
    return kindOf(modelRow) == Kind::Before ? m_before.at(localIndex(modelRow)) : m_after.at(localIndex(modelRow));
}

// ---- the delegate: asks the list for heights and paints through it

namespace {

// Hidden by someone on purpose (not merely not shown yet).
bool explicitlyHidden(const QWidget* w) {
    // ExplicitShowHide is set only by an explicit show() or hide(), so a widget that has merely
    // never been shown does not count.
    return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

class RowListDelegate : public QStyledItemDelegate {
public:
    explicit RowListDelegate(RowList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const RowListModel* model = m_list->rowModel();
        const int row = index.row();
        const int full = m_list->viewport()->width();
        if (model->kindOf(row) == RowListModel::Kind::Row) {
            // Plain rows use the capped width; the width part of the hint is a dummy 1, since the
            // list has one column.
            const int w = m_list->itemRect(QRect(0, 0, full, 1), true).width();
            return {1, m_list->rowHeightAt(model->localIndex(row), w)};
        }
        const RowListItem& item = model->item(row);
        const int w = m_list->itemRect(QRect(0, 0, full, 1), item.capped).width();
        if (item.widget) {
            const QWidget* w0 = item.widget;
            // A widget its owner hid takes no height at all.
            if (explicitlyHidden(w0)) return {1, 0};
            const int h = w0->hasHeightForWidth() ? w0->heightForWidth(w) : w0->sizeHint().height();
            // The wanted height is clamped to the widget's limits: a minimum of 40, a maximum of
            // 60 and a wanted 80 give 60.
            return {1, qMin(w0->maximumHeight(), qMax(w0->minimumHeight(), h))};
        }
        // A callback item without a height function takes no space.
        return {1, item.height ? qMax(0, item.height(w)) : 0};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const RowListModel* model = m_list->rowModel();
        const int row = index.row();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (model->kindOf(row) == RowListModel::Kind::Row) {
            const RowPaintState state{.hover = bool(option.state & QStyle::State_MouseOver),
                                      .pressed = bool(option.state & QStyle::State_Sunken)};
            m_list->paintRow(*painter, m_list->itemRect(option.rect, true), model->localIndex(row), state);
        } else {
            const RowListItem& item = model->item(row);
            // Widget items draw themselves; only callback items paint here.
            if (!item.widget && item.paint) item.paint(*painter, m_list->itemRect(option.rect, item.capped));
        }
        // Restored so a paint callback's pen or transform changes never reach the next item.
        painter->restore();
    }

private:
    RowList* m_list;
};

}  // namespace

// ---- RowList

RowList::RowList(QWidget* parent) : QListView(parent), m_model(new RowListModel(this)) {
    setModel(m_model);
    setItemDelegate(new RowListDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // No selection, editing or focus: taps reach the owner only through the clicked connection
    // below.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Scrolls by pixel, since item heights differ from each other.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(true);
    // Needed for the view to set State_MouseOver, which becomes the rows' hover state.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Only plain rows report taps, with their index within the row block.
        if (m_onTap && m_model->kindOf(index.row()) == RowListModel::Kind::Row)
            m_onTap(m_model->localIndex(index.row()));
    });
}

void RowList::setInsets(QMargins insets) {
    m_insets = insets;
    relayout();
}

void RowList::setFitContent(bool on) {
    m_fit = on;
    // In fit mode the list has no scroll bar and a fixed vertical policy, and its size hint is the
    // whole content height, so it grows with its content.
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, on ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

void RowList::setCap(int cap) {
    // Skips the relayout when the cap does not change.
    if (cap == m_cap) return;
    m_cap = cap;
    relayout();
}

void RowList::setContent(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after) {
    // Spacers are added before the comparison, so stored and new lists are compared in the same
    // shape.
    withInsets(before, after);
    // A page step or a new search keeps the items' widgets where they are when they are the same ones
    // (only the rows between them come or go): placing them again re-parents and re-polishes each.
    if (m_model->rowCount() > 0 && m_model->sameItems(before, after)) {
        m_model->refresh(std::move(before), rows, std::move(after));
        relayout();
        return;
    }
    // The view deletes the widgets placed on its items when the model resets, so each item widget
    // sits in a holder of ours: the widget is taken back before the reset and only the holder goes.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->kindOf(i) == RowListModel::Kind::Row) continue;
        if (QWidget* holder = indexWidget(m_model->index(i)); holder) {
            // Its layout requests must stop asking for relayouts once it is about to go.
            holder->removeEventFilter(this);
            if (QWidget* w = m_model->item(i).widget; w && w->parentWidget() == holder) {
                // Hides, marks and re-parents the widget to the list, so deleting its holder
                // leaves it alive.
                if (!explicitlyHidden(w)) park(w, this);
            }
        }
    }
    m_model->setContent(std::move(before), rows, std::move(after));
    placeWidgets();
    updateGeometry();
}

void RowList::withInsets(std::vector<RowListItem>& before, std::vector<RowListItem>& after) const {
    if (m_insets.top() > 0) {
        const int top = m_insets.top();
        // A spacer whose height ignores the width: a top inset of 12 adds a 12 px item above
        // everything else.
        before.insert(before.begin(), RowListItem{.height = [top](int) { return top; }});
    }
    if (m_insets.bottom() > 0) {
        const int bottom = m_insets.bottom();
        after.push_back(RowListItem{.height = [bottom](int) { return bottom; }});
    }
}

void RowList::park(QWidget* widget, QWidget* owner) {
    // The mark says the list, not the owner, hid the widget, so placeWidgets shows it again;
    // widgets hidden by their owner stay hidden.
    widget->setProperty("rowListHid", true);
    widget->hide();
    widget->setParent(owner);
}

void RowList::placeWidgets() {
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->kindOf(i) == RowListModel::Kind::Row) continue;
        const RowListItem& item = m_model->item(i);
        if (!item.widget) continue;
        // A new holder for each widget item; once set on the index, the view owns the holder.
        auto* holder = new QWidget;
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        const bool hid = item.widget->property("rowListHid").toBool();
        box->addWidget(item.widget);
        if (hid) item.widget->show();
        item.widget->setProperty("rowListHid", false);
        setIndexWidget(m_model->index(i), holder);
        // Lets eventFilter see the holder's layout requests.
        holder->installEventFilter(this);
    }
    // Places the new holders at their inset and capped rectangles.
    updateGeometries();
}

void RowList::paintRow(QPainter& painter, const QRect& rect, int row, const RowPaintState& state) const {
    if (m_rowPaint) m_rowPaint(painter, rect, row, state);
}

QRect RowList::itemRect(const QRect& full, bool capped) const {
    QRect r = full.adjusted(m_insets.left(), 0, -m_insets.right(), 0);
    // Insets are removed first; then a width of 1000 with a cap of 600 gives left + 200 and a
    // width of 600, centred.
    if (capped && m_cap > 0 && r.width() > m_cap) {
        r.setLeft(r.left() + (r.width() - m_cap) / 2);
        r.setWidth(m_cap);
    }
    return r;
}

QRect RowList::rowRect(int row) const {
    // Out-of-range rows give an empty rectangle.
    if (row < 0 || row >= m_model->rows()) return {};
    return itemRect(visualRect(m_model->index(m_model->modelRowOfRow(row))), true);
}

int RowList::rowAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    // Returns -1 for points on spacers, widget items or empty space.
    if (!index.isValid() || m_model->kindOf(index.row()) != RowListModel::Kind::Row) return -1;
    return m_model->localIndex(index.row());
}

void RowList::relayout() {
    // Recomputes the item sizes on a later pass, so several calls in a row cost one layout.
    scheduleDelayedItemsLayout();
    updateGeometry();
    viewport()->update();
}

int RowList::contentHeight() const {
    const int full = viewport()->width() > 0 ? viewport()->width() : width();
    auto* delegate = itemDelegate();
    QStyleOptionViewItem option;
    int h = 0;
    // Sums every model row's height, so it walks the whole list each time.
    for (int i = 0; i < m_model->rowCount(); ++i) h += delegate->sizeHint(option, m_model->index(i)).height();
    Q_UNUSED(full);
    return h;
}

QSize RowList::sizeHint() const {
    if (!m_fit) return QListView::sizeHint();
    // Adds the frame's width twice, once for the top edge and once for the bottom.
    return {QListView::sizeHint().width(), contentHeight() + 2 * frameWidth()};
}

QSize RowList::minimumSizeHint() const {
    if (!m_fit) return QListView::minimumSizeHint();
    // In fit mode the minimum height is the full content height, so an outer layout cannot squeeze
    // the list.
    return {0, sizeHint().height()};
}

bool RowList::eventFilter(QObject* watched, QEvent* event) {
    // A widget item that changed what it needs (the footer's pager shown or hidden) moves the rows.
    // Only a real change of its height lays the items out again: that walks every row.
    if (event->type() == QEvent::LayoutRequest && watched != viewport()) {
        if (auto* holder = qobject_cast<QWidget*>(watched)) {
            // Measured at the holder's current width, as the delegate would measure it.
            const int h =
                holder->hasHeightForWidth() ? holder->heightForWidth(holder->width()) : holder->sizeHint().height();
            // A missing stored height counts as a change, so the first request always lays out.
            if (holder->property("rowListHeight").toInt() != h || !holder->property("rowListHeight").isValid()) {
                holder->setProperty("rowListHeight", h);
                relayout();
            }
        }
    }
    return QListView::eventFilter(watched, event);
}

void RowList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A new width can change heightForWidth results, so the fit height is recalculated.
    if (m_fit) updateGeometry();
}

void RowList::updateGeometries() {
    QListView::updateGeometries();
    // The view steps the wheel by its first item's height: a thin first item (a gap, a heading)
    // made a notch move the list a few pixels. A row's worth at least.
    if (QScrollBar* bar = verticalScrollBar(); bar->singleStep() < kWheelStep) bar->setSingleStep(kWheelStep);
    // Widget items follow the insets and the cap, not the full item width.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->kindOf(i) == RowListModel::Kind::Row) continue;
        QWidget* holder = indexWidget(m_model->index(i));
        if (!holder) continue;
        const QRect r = itemRect(visualRect(m_model->index(i)), m_model->item(i).capped);
        // Set only when it differs, to avoid needless resize events on every pass.
        if (holder->geometry() != r) holder->setGeometry(r);
    }
    // In fit mode, new item sizes change the content height the list reports.
    if (m_fit) updateGeometry();
}

}  // namespace kasro
