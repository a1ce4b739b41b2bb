// Desktop tables and dense list rows of the wide layout: column descriptions and the cell rule,
// a small table in a card (WebTable), a scrolling painted table (WebTableList), a dense list row
// painter (WebListRow), a total card (WebTotal) and a small coloured tag (WebTag).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/kit_text.h"
#include "widgets/row_list.h"

namespace kasro {

struct WebCol {
    QString title{};  // translated in the header
    int flex = 1;
    bool numeric = false;              // right-aligned header and cells
    std::optional<double> width = {};  // exactly this wide, no share
};

// One cell of a table row: a line of text or a painting of its own.
struct WebCell {
    QString text{};              // one line, cut with an ellipsis
    TextStyle style{13.5, 400};  // ink when no colour
    bool translated = false;     // names and amounts stay as they are
    bool tabular = false;        // digits of equal width
    // Draws the cell inside its slot (tags, icons); overrides the text when set.
    std::function<void(QPainter&, const QRectF& slot, Qt::Alignment align)> paint{};
    double height = 0;  // of a painted cell; text cells use their line height

    static WebCell number(qint64 serial);  // the row number (SerialText)
    static WebCell tag(const QString& text, ColorFn background = {}, ColorFn foreground = {});
    double contentHeight() const;
};

// The slots of the columns across `area`: fixed widths first, the rest shared by flex.
QList<QRectF> webSlots(const QList<WebCol>& columns, const QRectF& area);
// The box a cell is drawn in: its slot less 6 towards each neighbouring column.
QRectF webCellBox(const QList<QRectF>& slots, int i);
// The cell rule: one cell painted in its column's slot, centred vertically, right-aligned when
// numeric. Missing cells stay empty; extra cells are ignored by the callers.
void _webCell(QPainter& painter, const WebCol& column, const WebCell& cell, const QRectF& slot);
// Paints a row of cells (fewer cells than columns leave empty slots).
void paintWebCells(QPainter& painter, const QList<WebCol>& columns, const QList<WebCell>& cells, const QRectF& area);
// The column titles of a header band.
void paintWebHeader(QPainter& painter, const QList<WebCol>& columns, const QRectF& area);

// A small table inside a card (the dashboard's latest bills).
class WebTable : public QWidget {
    Q_OBJECT
public:
    WebTable(QList<WebCol> columns, QList<QList<WebCell>> rows, std::function<void(int row)> onTap = {},
             QWidget* parent = nullptr);
    void setRows(QList<QList<WebCell>> rows);
    // The band of row i in widget coordinates (the header is above row 0).
    QRect rowRect(int row) const;
    int rowCount() const { return int(m_rows.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int headerHeight() const;
    int rowHeight(int row) const;

    QList<WebCol> m_columns;
    QList<QList<WebCell>> m_rows;
    std::function<void(int)> m_onTap;
    int m_hover = -1;
};

struct WebTableListOptions {
    std::function<void(int row)> onTap{};
    QString closing{};          // translated; the line under the last row
    QWidget* footer = nullptr;  // as a rule the paged view's footer
    QMargins insets{12, 0, 12, 20};
    int rowHeight = 0;  // 0: from the first row's cells
};

// A scrolling table: header band, painted rows built as they scroll into view, closing line, footer.
class WebTableList : public RowList {
    Q_OBJECT
public:
    using CellsOf = std::function<QList<WebCell>(int row)>;
    WebTableList(QList<WebCol> columns, int count, CellsOf cellsOf, WebTableListOptions options = {},
                 QWidget* parent = nullptr);
    // New rows (a new page); keeps the scroll position unless the caller moves it.
    void setCount(int count, CellsOf cellsOf = {});
    void setClosing(const QString& closing);
    void setFooter(QWidget* footer);
    int count() const { return m_count; }
    const QList<WebCol>& columns() const { return m_columns; }
    QString closing() const { return m_options.closing; }

private:
    void rebuild();
    int uniformRowHeight() const;

    QList<WebCol> m_columns;
    int m_count;
    CellsOf m_cellsOf;
    WebTableListOptions m_options;
    mutable int m_rowHeight = 0;
};

// A dense list row: number cell, initials box, title and subtitle, trailing cell.
struct WebListRow {
    qint64 serial = 0;   // 0: no number cell
    double serialW = 0;  // the list's number-column width (PagedData::serialW)
    QString initials{};  // the name the initials box is made from
    QString title{};     // untranslated
    QString subtitle{};  // untranslated
    WebCell trailing{};  // an amount or a tag

    static int height();
    void paint(QPainter& painter, const QRect& rect, bool hover = false) const;
};

// A total card: label, value, note.
class WebTotal : public QWidget {
    Q_OBJECT
public:
    WebTotal(const QString& label, const QString& value, const QString& note = {}, ColorFn valueColor = {},
             QWidget* parent = nullptr);
    void setValue(const QString& value);
    KitText* labelText() const { return m_label; }
    KitText* valueText() const { return m_value; }
    KitText* noteText() const { return m_note; }

private:
    KitText* m_label;
    KitText* m_value;
    KitText* m_note;
};

// One line of text painted in the rectangle at the alignment (centred top to bottom), cut with an
// ellipsis when it does not fit (in the middle for names whose end tells them apart). The shaped line
// is kept, so the same text painted again in the same room is not shaped again: rows painted by hand
// use it for their texts.
void paintTextLine(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style,
                   Qt::Alignment align, Qt::TextElideMode elide = Qt::ElideRight);
// The width of the text in one line, from the same kept shapes.
double textLineWidth(const QString& text, const TextStyle& style);

// Paints a tag (radius 6, 7 by 2 inside, 11/600 text) at the slot's alignment; returns its box.
QRectF paintWebTag(QPainter& painter, const QRectF& slot, Qt::Alignment align, const QString& text,
                   const QColor& background, const QColor& foreground);
QSizeF webTagSize(const QString& shownText);

// A small coloured label; red on light red without colours.
class WebTag : public QWidget {
    Q_OBJECT
public:
    explicit WebTag(const QString& text, ColorFn background = {}, ColorFn foreground = {}, QWidget* parent = nullptr);
    QString shownText() const;
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ColorFn m_bg;
    ColorFn m_fg;
};

}  // namespace kasro
