// RowList: the one model/view list behind every long list of the kit. Rows are painted by a
// delegate (never one widget per row); a few fixed items before and after the rows (a header, an
// empty state, a closing line, a footer) are painted bands or real widgets that scroll with them.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QMargins>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace kasro {

// One fixed item before or after the rows: either a widget placed on the item (it scrolls with
// the rows) or a painted band of a given height.
struct RowListItem {
    QWidget* widget = nullptr;                             // kept by the list once placed
    std::function<int(int width)> height{};                // painted bands; widgets use their own
    std::function<void(QPainter&, const QRect&)> paint{};  // painted bands
    bool capped = true;                                    // narrow: at most 760 wide, centred
};

struct RowPaintState {
    bool hover = false;
    bool pressed = false;
};

class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Before, Row, After };
    explicit RowListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces everything in one reset (the rows are counted, not copied).
    void setContent(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after);
    // True when the new content has the same widgets in the same places before and after the rows.
    bool sameItems(const std::vector<RowListItem>& before, const std::vector<RowListItem>& after) const;
    // New content with the same items without a reset: rows come or go between them, and the widgets
    // placed on the items stay where they are.
    void refresh(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after);
    int rows() const { return m_rows; }
    Kind kindOf(int modelRow) const;
    // The row number (from 0) of a model row of kind Row, or the index into before/after.
    int localIndex(int modelRow) const;
    const RowListItem& item(int modelRow) const;
    int modelRowOfRow(int row) const { return static_cast<int>(m_before.size()) + row; }
    const std::vector<RowListItem>& before() const { return m_before; }
    const std::vector<RowListItem>& after() const { return m_after; }

private:
    std::vector<RowListItem> m_before;
    std::vector<RowListItem> m_after;
    int m_rows = 0;
};

// The list view. Screens give it the rows' height and painter; the kit's lists wrap it.
class RowList : public QListView {
    Q_OBJECT
public:
    using RowHeight = std::function<int(int row, int width)>;
    using RowPaint = std::function<void(QPainter&, const QRect&, int row, const RowPaintState&)>;

    explicit RowList(QWidget* parent = nullptr);

    // Left and right insets apply to every item; top and bottom are space before and after all.
    void setInsets(QMargins insets);
    QMargins insets() const { return m_insets; }
    void setRowHeight(RowHeight height) { m_rowHeight = std::move(height); }
    void setRowPainter(RowPaint paint) { m_rowPaint = std::move(paint); }
    void setOnTap(std::function<void(int row)> onTap) { m_onTap = std::move(onTap); }
    // Grows to hold every item instead of scrolling (lists inside a page's own scrolling view).
    void setFitContent(bool on);
    // Narrow layout: items at most this wide and centred (0: no cap).
    void setCap(int cap);
    int cap() const { return m_cap; }
    // The least a wheel step moves the list (a notch is three steps).
    static constexpr int kWheelStep = 20;

    void setContent(std::vector<RowListItem> before, int rows, std::vector<RowListItem> after);
    // Keeps a widget out of sight under owner until a list places it on an item.
    static void park(QWidget* widget, QWidget* owner);
    RowListModel* rowModel() const { return m_model; }
    int rowHeightAt(int row, int width) const { return m_rowHeight ? m_rowHeight(row, width) : 40; }
    void paintRow(QPainter& painter, const QRect& rect, int row, const RowPaintState& state) const;
    // The rectangle of row `row` in viewport coordinates (invalid when outside the model).
    QRect rowRect(int row) const;
    // Index of the row under a viewport point, or -1.
    int rowAt(const QPoint& viewportPoint) const;
    // Width an item gets in the viewport, after the insets and the cap.
    QRect itemRect(const QRect& full, bool capped) const;
    // Lays the items out again (a widget item changed its height, the cap changed).
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void placeWidgets();
    // The top and bottom insets as painted bands around the items.
    void withInsets(std::vector<RowListItem>& before, std::vector<RowListItem>& after) const;
    int contentHeight() const;

    RowListModel* m_model;
    RowHeight m_rowHeight;
    RowPaint m_rowPaint;
    std::function<void(int)> m_onTap;
    QMargins m_insets;
    int m_cap = 0;
    bool m_fit = false;
};

}  // namespace kasro
