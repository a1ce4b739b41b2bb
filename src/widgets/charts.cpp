/*
 * Paints two chart widgets from plain figures. SalesChart draws a headline row, four grid lines
 * with compact axis values, rounded bars scaled to a "nice" scale top, and thinned day labels. A
 * click, or a sideways drag, on the chart picks a bar, whose day and amount then fill the
 * headline. Its static helpers compute the same geometry paintEvent uses. BarList draws, per item,
 * a right-aligned amount, an elided label, a track with a fill relative to the largest value, and
 * a note. Its height is the per-item height times the item count.
 */
#include "widgets/charts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/fmt.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/look.h"

namespace kasro {

// ---- SalesChart

SalesChart::SalesChart(QStringList labels, QList<double> values, double height, QString currency, ColorFn barColor,
                       ColorFn highlightColor, QWidget* parent)
    : QWidget(parent),
      m_labels(std::move(labels)),
      m_values(std::move(values)),
      m_height(height),
      m_currency(std::move(currency)),
      m_bar(std::move(barColor)),
      m_highlight(std::move(highlightColor)) {
    // Height is fixed at the headline plus the chart height; only the width follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    onLookChanged(this, [this] { update(); });
}

// The picked index is kept; when it is past the new values, headline and paint fall back to the
// hint.
void SalesChart::setData(QStringList labels, QList<double> values) {
    m_labels = std::move(labels);
    m_values = std::move(values);
    update();
}

QSize SalesChart::sizeHint() const { return {360, int(std::ceil(kHeadline + m_height))}; }
QSize SalesChart::minimumSizeHint() const { return {0, int(std::ceil(kHeadline + m_height))}; }

QRectF SalesChart::chartArea() const { return QRectF(0, kHeadline, width(), m_height); }

double SalesChart::_nice(double x) {
    // Dividing by ln 10 gives log10, so p is the power of ten at or below x. Example: x = 370
    // gives p = 100, r = 3.7, step 5, top 500; x = 1 gives exactly 1. paintEvent never passes zero
    // or less.
    const double p = std::pow(10.0, std::floor(std::log(x) / 2.302585092994046));
    const double r = x / p;
    double step = 10;
    if (r <= 1)
        step = 1;
    else if (r <= 2)
        step = 2;
    else if (r <= 2.5)
        step = 2.5;
    else if (r <= 5)
        step = 5;
    return step * p;
}

void SalesChart::_pick(double x, double width) {
    const int n = int(m_values.size());
    if (n == 0 || width <= kAxis) return;
    // Example: width 336 and 10 values give 30-wide slots; x = 100 gives floor(64 / 30) = 2.
    // Points left of the axis or past the last slot clamp to the first or last bar.
    const double slot = (width - kAxis) / n;
    const int i = qBound(0, int(std::floor((x - kAxis) / slot)), n - 1);
    // Repaints only when the pick actually changes.
    if (m_picked != i) {
        m_picked = i;
        update();
    }
}

QStringList SalesChart::axisTexts(double top) {
    QStringList out;
    // Four values from the base line up: for top 500 they are 0, 166.67, 333.33 and 500,
    // compact-formatted.
    for (int i = 0; i <= 3; ++i) out << Fmt::compact(i * top / 3);
    return out;
}

QList<int> SalesChart::labelIndexes(int bars, int labels) {
    // Label every k-th bar, with k = ceil(bars / 6): 30 bars give k = 5 and labels at 0, 5, …, 25.
    // Indexes stop at the shorter of bars and labels.
    const int k = qMax(1, int(std::ceil(bars / 6.0)));
    QList<int> out;
    for (int i = 0; i < bars && i < labels; i += k) out << i;
    return out;
}

QRectF SalesChart::barRect(int i, int n, double width, double chartHeight, double value, double top) {
    const double slot = (width - kAxis) / n;
    const double w = qBound(2.0, slot * 0.62, 26.0);
    // Negative days are drawn as no bar: the callers pass daily totals.
    const double h = qMax(0.0, value) / top * chartHeight;
    // Example: width 336, n = 10, chart height 100, value 250, top 500 gives a 30 slot, an
    // 18.6-wide bar at x = 36 + 5.7 + i·30, 50 high, with its top at y = 50.
    return QRectF(kAxis + i * slot + (slot - w) / 2, chartHeight - h, w, h);
}

QString SalesChart::headline() const {
    // Checked against the current values, so a pick left over from longer data shows the hint. A
    // missing label leaves the amount alone after the separator.
    if (!m_picked || *m_picked >= m_values.size()) return kasro::tr(QStringLiteral("Click a bar to see the day"));
    const QString label = *m_picked < m_labels.size() ? m_labels[*m_picked] : QString();
    return label + QStringLiteral(":  ") + Fmt::money(m_values[*m_picked], m_currency);
}

void SalesChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool hint = !m_picked || *m_picked >= m_values.size();
    {
        const QFont f = hint ? uiFont(12) : uiFont(12.5, 700);
        p.setFont(f);
        p.setPen(hint ? AppColors::muted() : AppColors::teal900());
        const QRectF box(0, 0, width(), kHeadline);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(headline(), Qt::ElideRight, box.width()));
    }
    const int n = int(m_values.size());
    const double w = width();
    // The bar area is the chart height minus the day-label band at its bottom.
    const double h = m_height - kLabels;
    if (n == 0 || w <= kAxis || h <= 0) return;
    double m = 0;
    // m starts at 0, so data with no positive value gets the scale top _nice(1) = 1.
    for (double v : m_values) m = qMax(m, v);
    const double top = _nice(m > 0 ? m : 1);
    // From here on, y = 0 is the top of the chart area, the same rectangle chartArea returns.
    p.translate(0, kHeadline);
    const QFont small = uiFont(10.5);
    const QStringList axis = axisTexts(top);
    for (int i = 0; i <= 3; ++i) {
        const double y = h - h * i / 3;
        p.fillRect(QRectF(kAxis, y, w - kAxis, 1), AppColors::lineSoft());
        p.setFont(small);
        p.setPen(AppColors::muted());
        // The 32-wide box ends inside the 36-wide axis band, right-aligned against the grid.
        p.drawText(QRectF(0, y - 6, 32, 14), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, axis[i]);
    }
    const QColor bar = m_bar ? m_bar() : AppColors::teal300();
    const QColor high = m_highlight ? m_highlight() : AppColors::teal700();
    for (int i = 0; i < n; ++i) {
        const QRectF r = barRect(i, n, w, h, m_values[i], top);
        if (r.height() <= 0) continue;
        // The corner radius is capped by half the bar's width and by its height, so narrow or
        // short bars keep a valid shape.
        const double rad = qMin(4.0, qMin(r.width() / 2, r.height()));
        QPainterPath path;
        // Only the two top corners are rounded; the bottom stays square on the base line.
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + rad);
        path.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
        path.lineTo(r.right() - rad, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        // An empty pick compares unequal to every index, so no bar is highlighted.
        p.fillPath(path, m_picked == i ? high : bar);
    }
    const double slot = (w - kAxis) / n;
    p.setFont(small);
    p.setPen(AppColors::muted());
    for (int i : labelIndexes(n, int(m_labels.size()))) {
        const double cx = kAxis + i * slot + slot / 2;
        p.drawText(QRectF(cx - 24, h + 5, 48, 14), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_labels[i]);
    }
}

void SalesChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // The press point starts a new drag decision.
    m_pressAt = at;
    m_dragAxis = 0;
    // Presses on the headline do not pick. Widget x is passed, which matches barRect because the
    // chart area starts at x = 0.
    if (chartArea().contains(at)) _pick(at.x(), width());
}

void SalesChart::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const QPointF d = event->position() - *m_pressAt;
    // Once the drag reaches 4 pixels on either axis, the axis is fixed by the larger component for
    // the rest of the press.
    if (m_dragAxis == 0 && (std::fabs(d.x()) >= 4 || std::fabs(d.y()) >= 4))
        m_dragAxis = std::fabs(d.x()) > std::fabs(d.y()) ? 1 : 2;
    if (m_dragAxis == 1) _pick(event->position().x(), width());
}

void SalesChart::mouseReleaseEvent(QMouseEvent* event) {
    m_pressAt.reset();
    m_dragAxis = 0;
    QWidget::mouseReleaseEvent(event);
}

// ---- BarList

namespace {
constexpr double kLabelPx = 14;
constexpr double kNotePx = 12;
// Rounded up, so paint and size hints use the same whole-pixel line heights.
double lineOf(double px, int weight) { return std::ceil(QFontMetricsF(uiFont(px, weight)).height()); }
}  // namespace

BarList::BarList(QList<BarItem> items, QString prefix, ColorFn color, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_prefix(std::move(prefix)), m_color(std::move(color)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onLookChanged(this, [this] {
        // A look change can change font metrics and so the item height.
        updateGeometry();
        update();
    });
}

void BarList::setItems(QList<BarItem> items) {
    m_items = std::move(items);
    updateGeometry();
    update();
}

double BarList::fraction(int i) const {
    double m = 0;
    for (const BarItem& it : m_items) m = qMax(m, it.value);
    // With no positive value the divisor becomes 1, so every non-positive item gets an empty bar
    // after clamping. Example: values 40 and 100 give 0.4 and 1.
    if (m <= 0) m = 1;
    return qBound(0.0, m_items[i].value / m, 1.0);
}

QString BarList::amountText(int i) const { return m_prefix + QLatin1Char(' ') + Fmt::number(m_items[i].value); }

// The same steps paintEvent advances per item: 6, label line, 5, the 7-high track, 3, note line,
// 6.
int BarList::itemHeight() const { return int(6 + lineOf(kLabelPx, 600) + 5 + 7 + 3 + lineOf(kNotePx, 400) + 6); }

QSize BarList::sizeHint() const { return {320, itemHeight() * int(m_items.size())}; }
QSize BarList::minimumSizeHint() const { return {0, itemHeight() * int(m_items.size())}; }

void BarList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();
    const QColor fill = m_color ? m_color() : AppColors::teal600();
    const QFont labelFont = uiFont(kLabelPx, 600);
    const QFont amountFont = uiFont(kLabelPx, 700);
    const QFont noteFont = uiFont(kNotePx, 400);
    const double lh = lineOf(kLabelPx, 600);
    const double nh = lineOf(kNotePx, 400);
    double y = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        y += 6;
        const QString amount = amountText(i);
        // One spare pixel on top of the rounded-up text width.
        const double aw = std::ceil(QFontMetricsF(amountFont).horizontalAdvance(amount)) + 1;
        p.setFont(amountFont);
        p.setPen(AppColors::ink());
        p.drawText(QRectF(w - aw, y, aw, lh), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, amount);
        p.setFont(labelFont);
        // The label gets the room left of the amount minus an 8-pixel gap, never less than zero.
        const double labelW = qMax(0.0, w - aw - 8);
        p.drawText(QRectF(0, y, labelW, lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(labelFont).elidedText(m_items[i].label, Qt::ElideRight, labelW));
        y += lh + 5;
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::lineSoft());
        p.drawRoundedRect(QRectF(0, y, w, 7), 3.5, 3.5);
        const double f = fraction(i);
        if (f > 0) {
            p.setBrush(fill);
            // A fill at least 7 wide (the track height) keeps a tiny positive share visible as a
            // round dot.
            p.drawRoundedRect(QRectF(0, y, qMax(7.0, w * f), 7), 3.5, 3.5);
        }
        y += 7 + 3;
        p.setFont(noteFont);
        p.setPen(AppColors::muted());
        p.drawText(QRectF(0, y, w, nh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(noteFont).elidedText(kasro::tr(m_items[i].note), Qt::ElideRight, w));
        y += nh + 6;
    }
}

}  // namespace kasro
