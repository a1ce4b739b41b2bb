/*
 * Paints a pill-shaped button: filled teal with white text when checked, light teal under the
 * mouse, panel colour otherwise. An optional glyph sits before the text, and the two are centred
 * together. The size hint is the text width, the glyph with its gap, and 28 pixels, at a fixed
 * height of 34.
 */
#include "widgets/choice_chip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "core/theme.h"
#include "widgets/look.h"

namespace kasro {

namespace {
constexpr double kTextPx = 13;
constexpr double kGlyphPx = 16;
constexpr int kGlyphGap = 6;
}  // namespace

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab only; a click does not move keyboard focus here.
    setFocusPolicy(Qt::TabFocus);
    onThemeChanged(this, [this] { update(); });
}

void ChoiceChip::setGlyph(const Icon& glyph) {
    // An unchanged glyph skips the relayout and repaint.
    if (m_glyph == glyph) return;
    m_glyph = glyph;
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const {
    const QFontMetrics fm(uiFont(kTextPx, 600));
    const int glyph = m_glyph.isEmpty() ? 0 : int(kGlyphPx) + kGlyphGap;
    return {fm.horizontalAdvance(text()) + glyph + 28, 34};
}

bool ChoiceChip::event(QEvent* event) {
    // The fill depends on underMouse, so entering or leaving must repaint.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
    return QAbstractButton::event(event);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border crisp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    p.setPen(QPen(on ? AppColors::teal700() : AppColors::line(), 1));
    p.setBrush(on ? AppColors::teal700() : (underMouse() ? AppColors::teal50() : AppColors::panel()));
    // A radius of half the height makes fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor ink = on ? QColor(Qt::white) : AppColors::ink();
    p.setFont(uiFont(kTextPx, 600));
    if (m_glyph.isEmpty()) {
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const QFontMetrics fm(p.font());
    const double whole = kGlyphPx + kGlyphGap + fm.horizontalAdvance(text());
    // Centres glyph, gap and text as one group. Example: width 120 and text 60 give a group of 82,
    // starting at x = 19.
    const double left = (width() - whole) / 2;
    paintIcon(p, QRectF(left, 0, kGlyphPx, height()), m_glyph, kGlyphPx, ink);
    p.setPen(ink);
    p.drawText(QRectF(left + kGlyphPx + kGlyphGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace kasro
