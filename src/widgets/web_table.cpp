/*
 * Paints tables of labelled columns: the column layout (webSlots, webCellBox), single text lines
 * shaped once and kept in a cache, cells that are either text or painted by their own function,
 * and the header. WebTable is a widget that paints its card, header and every row itself, takes
 * its height from the summed rows and finds a tapped row by hit-testing. WebTableList puts the
 * same cells into a RowList, the header and a closing line being painted items before and after
 * rows that all share one height measured from row 0. WebListRow, WebTotal and WebTag are a
 * painted two-line row, a total card and a small coloured tag.
 */
#include "widgets/web_table.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/look.h"
#include "widgets/paged.h"

namespace kasro {

namespace {

// The horizontal inset of the cell area and the vertical padding of header and rows; WebTable and
// WebTableList both use them, so their columns and heights agree.
constexpr double kCellPadH = 16;
constexpr double kHeaderPadV = 11;
constexpr double kRowPadV = 12;

TextStyle headerStyle() { return TextStyle{12, 600, 0, 0, &AppColors::muted}; }

// Rounded up so that row heights are whole pixels before they are summed.
double lineHeightOf(const TextStyle& style) {
    return std::ceil(QFontMetricsF(uiFont(style.px, style.weight)).height());
}

// One line of text shaped once for a font and a room: cut with an ellipsis when it does not fit.
struct ShapedLine {
    // Newlines become spaces so the measured width is that of the single line drawn; only a text
    // wider than room is elided and shaped a second time.
    ShapedLine(const QString& text, const QFont& font, double room, Qt::TextElideMode elide) {
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));  // one line, as a single-line drawText shows it
        layOut(shown, font);
        if (width > room) {
            layOut(QFontMetricsF(font).elidedText(shown, elide, room), font);
        }
    }
    void layOut(const QString& shown, const QFont& font) {
        layout.setText(shown);
        layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // When no valid line is made, width and height stay 0.
        width = line.isValid() ? line.naturalTextWidth() : 0;
        height = line.isValid() ? line.height() : 0;
    }
    QTextLayout layout;
    double width = 0;
    double height = 0;
};

// The painted rows' lines, kept by text, font and room: each of them was shaped three times on every
// paint (measured, cut, drawn), which made most of what painting a page of rows cost. A row painted
// again (a hover, the repaint around a busy pager, a step back) draws what it made before.
const ShapedLine& shapedLine(const QString& text, const QFont& font, double room,
                             Qt::TextElideMode elide = Qt::ElideRight) {
    static QHash<QString, std::shared_ptr<const ShapedLine>> kept;
    // The cache is dropped whole past 4096 entries; the reference returned points into an entry
    // that such a clear releases, so callers draw with it at once and do not keep it.
    if (kept.size() > 4096) kept.clear();
    // The key joins font, room in quarter pixels, elide mode and text; room 100.3 becomes
    // floor(401.2) = 401, so rooms within the same quarter pixel share one shaped line.
    const QString key = font.key() + QChar(1) + QString::number(qint64(std::floor(room * 4))) + QChar(1) +
                        QString::number(int(elide)) + QChar(1) + text;
    std::shared_ptr<const ShapedLine>& slot = kept[key];
    if (!slot) slot = std::make_shared<const ShapedLine>(text, font, room, elide);
    return *slot;
}

// One line of text in a rectangle, cut with an ellipsis, at the given alignment.
void paintLine(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style, Qt::Alignment align,
               bool tabular, Qt::TextElideMode elide = Qt::ElideRight) {
    const QFont font = uiFont(style.px, style.weight, style.letterSpacing);
    painter.save();
    painter.setFont(font);
    painter.setPen(style.color ? style.color() : AppColors::ink());
    // A tabular number goes through paintTabular only when it fits; a wider one falls back to the
    // shaped line, which elides it.
    const double natural = tabular ? tabularWidth(font, text) : 0;
    if (tabular && natural <= rect.width()) {
        const QFontMetricsF fm(font);
        double x = rect.left();
        if (align & Qt::AlignRight) x = rect.right() - natural;
        // The baseline sits so that the box from ascent to descent is centred on the rect's
        // middle.
        const double baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
        paintTabular(painter, QPointF(x, baseline), font, text);
    } else {
        const ShapedLine& line = shapedLine(text, font, rect.width(), elide);
        double x = rect.left();
        if (align & Qt::AlignRight)
            x = rect.right() - line.width;
        else if (align & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - line.width) / 2;
        // The layout draws from its top-left corner, so y centres the line's height in the rect.
        line.layout.draw(&painter, QPointF(x, rect.top() + (rect.height() - line.height) / 2));
    }
    painter.restore();
}

}  // namespace

void paintTextLine(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style,
                   Qt::Alignment align, Qt::TextElideMode elide) {
    paintLine(painter, rect, text, style, align, false, elide);
}

double textLineWidth(const QString& text, const TextStyle& style) {
    return shapedLine(text, uiFont(style.px, style.weight, style.letterSpacing), 1e9).width;
}

// ---- cells

WebCell WebCell::number(qint64 serial) {
    WebCell c;
    c.text = QString::number(serial);
    c.style = TextStyle{11.5, 600, 0, 0, &AppColors::muted};
    c.tabular = true;
    return c;
}

WebCell WebCell::tag(const QString& text, ColorFn background, ColorFn foreground) {
    WebCell c;
    c.text = text;
    c.height = 20;
    // The painter holds the English text and translates it at paint time, so a language change
    // shows on the next repaint; the colours are read then too, red by default.
    c.paint = [text, background, foreground](QPainter& p, const QRectF& slot, Qt::Alignment align) {
        paintWebTag(p, slot, align, kasro::tr(text), background ? background() : AppColors::red100(),
                    foreground ? foreground() : AppColors::redInk());
    };
    return c;
}

// A painted cell reports the height it was given (20 for a tag); a text cell the line height of
// its style.
double WebCell::contentHeight() const {
    if (paint) return height;
    return lineHeightOf(style);
}

// Fixed-width columns take their widths first and the rest is shared by flex weight, a negative
// flex counting as 0. Example: area 600, one column of width 100 and flexes 1 and 3: free 500,
// slots 100, 125 and 375. When the fixed widths pass the area, the flex columns get 0 and the
// slots run beyond its right edge.
QList<QRectF> webSlots(const QList<WebCol>& columns, const QRectF& area) {
    double fixed = 0;
    int flex = 0;
    for (const WebCol& c : columns) {
        if (c.width)
            fixed += *c.width;
        else
            flex += qMax(0, c.flex);
    }
    const double free = qMax(0.0, area.width() - fixed);
    QList<QRectF> out;
    double x = area.left();
    for (const WebCol& c : columns) {
        // With a flex total of 0 every column without a width gets width 0.
        const double w = c.width ? *c.width : (flex > 0 ? free * qMax(0, c.flex) / flex : 0);
        out << QRectF(x, area.top(), w, area.height());
        x += w;
    }
    return out;
}

QRectF webCellBox(const QList<QRectF>& slots, int i) {
    // Neighbouring cells keep 6 apart on each side, so a right-aligned number never touches the
    // text of the next column.
    QRectF r = slots[i];
    // The first column keeps its left edge and the last its right; slots 0 to 100 and 100 to 200
    // give boxes 0 to 94 and 106 to 200.
    if (i > 0) r.setLeft(r.left() + 6);
    if (i < slots.size() - 1) r.setRight(r.right() - 6);
    return r;
}

void _webCell(QPainter& painter, const WebCol& column, const WebCell& cell, const QRectF& slot) {
    // Numeric columns align to the right, both for cells here and for their header titles.
    const Qt::Alignment align = (column.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    if (cell.paint) {
        painter.save();
        // A painted cell is clipped to its slot, so a wide tag cannot spill into the next column.
        painter.setClipRect(slot);
        cell.paint(painter, slot, align);
        painter.restore();
        return;
    }
    if (cell.text.isEmpty()) return;
    paintLine(painter, slot, cell.translated ? kasro::tr(cell.text) : cell.text, cell.style, align, cell.tabular);
}

void paintWebCells(QPainter& painter, const QList<WebCol>& columns, const QList<WebCell>& cells, const QRectF& area) {
    const QList<QRectF> slots = webSlots(columns, area);
    // Cells past the last column, and columns without a cell, are skipped.
    for (int i = 0; i < columns.size() && i < cells.size(); ++i)
        _webCell(painter, columns[i], cells[i], webCellBox(slots, i));
}

void paintWebHeader(QPainter& painter, const QList<WebCol>& columns, const QRectF& area) {
    const QList<QRectF> slots = webSlots(columns, area);
    for (int i = 0; i < columns.size(); ++i) {
        const Qt::Alignment align = columns[i].numeric ? Qt::AlignRight : Qt::AlignLeft;
        paintLine(painter, webCellBox(slots, i), kasro::tr(columns[i].title), headerStyle(), align, false);
    }
}

// ---- WebTable

WebTable::WebTable(QList<WebCol> columns, QList<QList<WebCell>> rows, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent), m_columns(std::move(columns)), m_rows(std::move(rows)), m_onTap(std::move(onTap)) {
    // Mouse tracking delivers moves without a pressed button, which the hover shading needs.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    // A look change alters fonts and colours, and with them line heights, so geometry and paint
    // are redone.
    onLookChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void WebTable::setRows(QList<QList<WebCell>> rows) {
    m_rows = std::move(rows);
    updateGeometry();
    update();
}

int WebTable::headerHeight() const { return int(kHeaderPadV * 2 + lineHeightOf(headerStyle())); }

// A row is at least a 13.5 body line tall, grows to its tallest cell, adds the padding above and
// below and 1 for the divider at its top. Example: content 18 gives 1 + ceil(24 + 18) = 43.
int WebTable::rowHeight(int row) const {
    double content = lineHeightOf(TextStyle{13.5, 400});
    for (int i = 0; i < m_columns.size() && i < m_rows[row].size(); ++i)
        content = qMax(content, m_rows[row][i].contentHeight());
    return 1 + int(std::ceil(kRowPadV * 2 + content));
}

QRect WebTable::rowRect(int row) const {
    int y = headerHeight();
    for (int i = 0; i < row; ++i) y += rowHeight(i);
    // The heights above are summed on each call, so the cost grows with the row index; an index
    // past the end gets a rect of zero height.
    return QRect(0, y, width(), row < m_rows.size() ? rowHeight(row) : 0);
}

// The width is not used: cells never wrap, so the height is the header plus every row.
int WebTable::heightForWidth(int) const {
    int h = headerHeight();
    for (int i = 0; i < m_rows.size(); ++i) h += rowHeight(i);
    return h;
}

QSize WebTable::sizeHint() const { return {320, heightForWidth(320)}; }
QSize WebTable::minimumSizeHint() const { return {120, heightForWidth(120)}; }

void WebTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, 12, 12);
    painter.fillPath(card, AppColors::panel());
    painter.save();
    // Clipping to the rounded card keeps the header fill and the hover shading inside its corners;
    // the clip is restored before the border is stroked so the stroke is drawn whole.
    painter.setClipPath(card);
    const int hh = headerHeight();
    painter.fillRect(QRect(0, 0, width(), hh), AppColors::bg());
    paintWebHeader(painter, m_columns, QRectF(kCellPadH, kHeaderPadV, width() - 2 * kCellPadH, hh - 2 * kHeaderPadV));
    int y = hh;
    for (int i = 0; i < m_rows.size(); ++i) {
        const int h = rowHeight(i);
        // Hover shading appears only when taps are handled.
        if (i == m_hover && m_onTap) {
            QColor overlay = AppColors::ink();
            overlay.setAlphaF(0.04);
            painter.fillRect(QRect(0, y, width(), h), overlay);
        }
        // Each row begins with its 1-pixel divider and the cells sit below it inside the row
        // padding, matching the 1 that rowHeight adds.
        painter.fillRect(QRect(0, y, width(), 1), AppColors::line());
        paintWebCells(painter, m_columns, m_rows[i],
                      QRectF(kCellPadH, y + 1 + kRowPadV, width() - 2 * kCellPadH, h - 1 - 2 * kRowPadV));
        y += h;
    }
    painter.restore();
    painter.setPen(QPen(AppColors::line(), 1));
    painter.drawPath(card);
}

void WebTable::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release over a row reports a tap; anything else goes on to QWidget.
    if (m_onTap && event->button() == Qt::LeftButton) {
        const int y = int(event->position().y());
        for (int i = 0; i < m_rows.size(); ++i) {
            if (rowRect(i).contains(QPoint(int(event->position().x()), y))) {
                m_onTap(i);
                return;
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void WebTable::mouseMoveEvent(QMouseEvent* event) {
    int hover = -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (rowRect(i).contains(event->position().toPoint())) hover = i;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void WebTable::leaveEvent(QEvent* event) {
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

// ---- WebTableList

WebTableList::WebTableList(QList<WebCol> columns, int count, CellsOf cellsOf, WebTableListOptions options,
                           QWidget* parent)
    : RowList(parent),
      m_columns(std::move(columns)),
      m_count(qMax(0, count)),
      m_cellsOf(std::move(cellsOf)),
      m_options(std::move(options)) {
    setInsets(m_options.insets);
    // The RowList tap is passed on through the options, so onTap may be empty; every row gets the
    // same height.
    setOnTap([this](int row) {
        if (m_options.onTap) m_options.onTap(row);
    });
    setRowHeight([this](int, int) { return uniformRowHeight(); });
    setRowPainter([this](QPainter& p, const QRect& r, int row, const RowPaintState& state) {
        // Each row is a band with the panel fill, both side borders and a bottom line; with the
        // header's and the closing item's frames the bands read as one card. A press deepens the
        // hover shading from 0.04 to 0.08.
        const QRectF band = QRectF(r);
        p.fillRect(band, AppColors::panel());
        if (state.hover && m_options.onTap) {
            QColor overlay = AppColors::ink();
            overlay.setAlphaF(state.pressed ? 0.08 : 0.04);
            p.fillRect(band, overlay);
        }
        p.fillRect(QRectF(band.left(), band.top(), 1, band.height()), AppColors::line());
        p.fillRect(QRectF(band.right() - 1, band.top(), 1, band.height()), AppColors::line());
        p.fillRect(QRectF(band.left(), band.bottom() - 1, band.width(), 1), AppColors::line());
        if (m_cellsOf)
            paintWebCells(p, m_columns, m_cellsOf(row),
                          QRectF(band.left() + kCellPadH, band.top() + kRowPadV, band.width() - 2 * kCellPadH,
                                 band.height() - 1 - 2 * kRowPadV));
    });
    // The footer is parked under this list before rebuild places it after the closing line.
    if (m_options.footer) RowList::park(m_options.footer, this);
    onLookChanged(this, [this] {
        // Zeroing the kept height makes uniformRowHeight measure again in the new look.
        m_rowHeight = 0;
        relayout();
    });
    rebuild();
}

void WebTableList::setCount(int count, CellsOf cellsOf) {
    m_count = qMax(0, count);
    // A null cellsOf keeps the current one; the kept height is reset because row 0 may now differ.
    if (cellsOf) m_cellsOf = std::move(cellsOf);
    m_rowHeight = 0;
    rebuild();
}

void WebTableList::setClosing(const QString& closing) {
    if (closing == m_options.closing) return;
    m_options.closing = closing;
    // The closing line is only painted, so a repaint is enough and no rebuild is needed.
    viewport()->update();
}

void WebTableList::setFooter(QWidget* footer) {
    // The same footer again is ignored; a new one is parked and the items rebuilt so it follows
    // the closing line.
    if (footer == m_options.footer) return;
    m_options.footer = footer;
    if (footer) RowList::park(footer, this);
    rebuild();
}

// A fixed rowHeight option wins; otherwise the height is measured once from row 0 and kept in
// m_rowHeight until a count or look change clears it, every row being laid out at that height.
int WebTableList::uniformRowHeight() const {
    if (m_options.rowHeight > 0) return m_options.rowHeight;
    if (m_rowHeight > 0) return m_rowHeight;
    double content = lineHeightOf(TextStyle{13.5, 400});
    if (m_cellsOf && m_count > 0) {
        const QList<WebCell> cells = m_cellsOf(0);
        for (int i = 0; i < m_columns.size() && i < cells.size(); ++i)
            content = qMax(content, cells[i].contentHeight());
    }
    // The divider's 1 is added after rounding; content 18 gives ceil(24 + 18) + 1 = 43, the same
    // as in WebTable.
    m_rowHeight = int(std::ceil(kRowPadV * 2 + content)) + 1;
    return m_rowHeight;
}

void WebTableList::rebuild() {
    // The header item is 2 taller than WebTable's header band.
    const int headerH = int(kHeaderPadV * 2 + lineHeightOf(headerStyle())) + 2;
    std::vector<RowListItem> before;
    before.push_back({.height = [headerH](int) { return headerH; },
                      .paint =
                          [this](QPainter& p, const QRect& r) {
                              const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, 0.5);
                              QPainterPath path;
                              // The path runs up the left side, around two corners of radius 12
                              // and down the right, left open at the bottom where the first row's
                              // band continues the frame.
                              path.moveTo(box.bottomLeft());
                              path.lineTo(box.left(), box.top() + 12);
                              path.arcTo(QRectF(box.left(), box.top(), 24, 24), 180, -90);
                              path.lineTo(box.right() - 12, box.top());
                              path.arcTo(QRectF(box.right() - 24, box.top(), 24, 24), 90, -90);
                              path.lineTo(box.bottomRight());
                              path.closeSubpath();
                              p.fillPath(path, AppColors::bg());
                              p.setPen(QPen(AppColors::line(), 1));
                              p.drawPath(path);
                              paintWebHeader(p, m_columns,
                                             QRectF(r.left() + kCellPadH, r.top() + kHeaderPadV,
                                                    r.width() - 2 * kCellPadH, r.height() - 2 * kHeaderPadV));
                          },
                      .capped = false});
    std::vector<RowListItem> after;
    // The closing item holds one 12-size line between the row paddings, plus 1.
    const int closingH = int(kRowPadV * 2 + lineHeightOf(TextStyle{12})) + 1;
    after.push_back({.height = [closingH](int) { return closingH; },
                     .paint =
                         [this](QPainter& p, const QRect& r) {
                             // Continues the frame: sides and a rounded bottom.
                             const QRectF box = QRectF(r).adjusted(0.5, -0.5, -0.5, -0.5);
                             // Left open at the top where the last row meets it, and rounded at
                             // the two lower corners with arcs of diameter 24.
                             QPainterPath path;
                             path.moveTo(box.topLeft());
                             path.lineTo(box.left(), box.bottom() - 12);
                             path.arcTo(QRectF(box.left(), box.bottom() - 24, 24, 24), 180, 90);
                             path.lineTo(box.right() - 12, box.bottom());
                             path.arcTo(QRectF(box.right() - 24, box.bottom() - 24, 24, 24), 270, 90);
                             path.lineTo(box.topRight());
                             p.fillPath(path, AppColors::panel());
                             p.setPen(QPen(AppColors::line(), 1));
                             p.drawPath(path);
                             paintLine(p,
                                       QRectF(r.left() + kCellPadH, r.top() + kRowPadV, r.width() - 2 * kCellPadH,
                                              r.height() - 1 - 2 * kRowPadV),
                                       kasro::tr(m_options.closing), TextStyle{12, 400, 0, 0, &AppColors::muted},
                                       Qt::AlignLeft, false);
                         },
                     .capped = false});
    // The footer widget comes after the closing line, so it sits below the card.
    if (m_options.footer) after.push_back({.widget = m_options.footer, .capped = false});
    // The header item, m_count rows and the items after them make the whole content of the list.
    setContent(std::move(before), m_count, std::move(after));
}

// ---- WebListRow

int WebListRow::height() { return 11 + 38 + 11; }

// From the left: the serial number in serialW and a gap of 6, a 34-pixel teal square with the
// initials, a gap of 12, then title and subtitle; the trailing cell takes its measured width on
// the right with a gap of 12. Insets of 11 leave 38 of the 60 height inside.
void WebListRow::paint(QPainter& painter, const QRect& rect, bool hover) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        QColor overlay = AppColors::ink();
        overlay.setAlphaF(0.04);
        painter.fillRect(rect, overlay);
    }
    const QRectF inner = QRectF(rect).adjusted(14, 11, -14, -11);
    double x = inner.left();
    // A serial of 0 or less leaves out the number column.
    if (serial > 0) {
        paintSerialText(painter, QRectF(x, inner.top(), serialW, inner.height()), serial,
                        Qt::AlignLeft | Qt::AlignVCenter);
        x += serialW + 6;
    }
    const QRectF box(x, inner.center().y() - 17, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::teal100());
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(uiFont(12, 700));
    painter.setPen(AppColors::teal800());
    painter.drawText(box, Qt::AlignCenter, initialsOf(initials));
    x += 34 + 12;
    double right = inner.right();
    if (!trailing.text.isEmpty() || trailing.paint) {
        // A painted trailing cell is measured as a tag of its translated text, a text cell by its
        // advance in its own style plus 1.
        const double w =
            trailing.paint
                ? webTagSize(kasro::tr(trailing.text)).width()
                : QFontMetricsF(uiFont(trailing.style.px, trailing.style.weight)).horizontalAdvance(trailing.text) + 1;
        const QRectF slot(right - w, inner.top(), w, inner.height());
        // A numeric column makes _webCell align the trailing cell to the right.
        _webCell(painter, WebCol{.numeric = true}, trailing, slot);
        right -= w + 12;
    }
    const TextStyle titleStyle{13.5, 600};
    const TextStyle subStyle{12, 400, 0, 0, &AppColors::muted};
    const double th = lineHeightOf(titleStyle);
    const double sh = lineHeightOf(subStyle);
    // Title, a gap of 2 and subtitle are centred as one block on the row's middle.
    const double top = inner.center().y() - (th + 2 + sh) / 2;
    paintLine(painter, QRectF(x, top, right - x, th), title, titleStyle, Qt::AlignLeft, false);
    paintLine(painter, QRectF(x, top + th + 2, right - x, sh), subtitle, subStyle, Qt::AlignLeft, false);
    painter.restore();
}

// ---- WebTotal

WebTotal::WebTotal(const QString& label, const QString& value, const QString& note, ColorFn valueColor, QWidget* parent)
    : QWidget(parent) {
    // The label and note are muted and elided, the value is shown as given in tabular digits and
    // shrinks to fit, and the note is hidden when empty; all three sit in one padded card.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    m_label = new KitText(label, TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_label->setFit(KitText::Fit::Elide);
    // Without a colour the value is drawn in ink.
    m_value = new KitText(value, TextStyle{18, 700, 0, 0, valueColor ? valueColor : ColorFn(&AppColors::ink)});
    m_value->setTranslated(false);
    m_value->setTabular(true);
    m_value->setFit(KitText::Fit::Shrink);
    m_note = new KitText(note, TextStyle{12, 400, 0, 0, &AppColors::muted});
    m_note->setFit(KitText::Fit::Elide);
    m_note->setVisible(!note.isEmpty());
    col->addWidget(m_label);
    col->addWidget(m_value);
    col->addWidget(m_note);
    col->addStretch(1);  // beside a taller total the texts stay at the top
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(body, CardOptions{.insets = {14, 12, 14, 12}}));
}

void WebTotal::setValue(const QString& value) { m_value->setText(value); }

// ---- WebTag

QSizeF webTagSize(const QString& shownText) {
    // A tag is the text's advance rounded up plus 7 on each side, and the line height plus 2 above
    // and below, in the same 11, 600 font paintWebTag draws with.
    const QFontMetricsF fm(uiFont(11, 600));
    return {std::ceil(fm.horizontalAdvance(shownText)) + 14, std::ceil(fm.height()) + 4};
}

QRectF paintWebTag(QPainter& painter, const QRectF& slot, Qt::Alignment align, const QString& text,
                   const QColor& background, const QColor& foreground) {
    const QSizeF size = webTagSize(text);
    double x = slot.left();
    if (align & Qt::AlignRight)
        x = slot.right() - size.width();
    else if (align & Qt::AlignHCenter)
        x = slot.left() + (slot.width() - size.width()) / 2;
    // Alignment picks x and the box is centred vertically; its width never passes the slot's.
    const QRectF box(x, slot.center().y() - size.height() / 2, qMin(size.width(), slot.width()), size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(box, 6, 6);
    painter.setFont(uiFont(11, 600));
    painter.setPen(foreground);
    const QRectF textBox = box.adjusted(7, 2, -7, -2);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(uiFont(11, 600)).elidedText(text, Qt::ElideRight, textBox.width() + 1));
    painter.restore();
    return box;
}

WebTag::WebTag(const QString& text, ColorFn background, ColorFn foreground, QWidget* parent)
    : QWidget(parent), m_text(text), m_bg(std::move(background)), m_fg(std::move(foreground)) {
    // Fixed in both directions, so the tag keeps the size its sizeHint gives for the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onLookChanged(this, [this] {
        updateGeometry();
        update();
    });
}

QString WebTag::shownText() const { return kasro::tr(m_text); }
// Red background and ink by default, the same as WebCell::tag.
QColor WebTag::backgroundColor() const { return m_bg ? m_bg() : AppColors::red100(); }
QColor WebTag::foregroundColor() const { return m_fg ? m_fg() : AppColors::redInk(); }

QSize WebTag::sizeHint() const { return webTagSize(shownText()).toSize(); }

void WebTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintWebTag(painter, QRectF(rect()), Qt::AlignLeft, shownText(), backgroundColor(), foregroundColor());
}

}  // namespace kasro
