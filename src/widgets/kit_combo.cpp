/*
 * A QComboBox whose look comes from a style sheet built from the palette and rebuilt on each theme
 * change. The native arrow is hidden, and paintEvent draws the kit's chevron icon over the right
 * edge.
 */
#include "widgets/kit_combo.h"

#include <QPainter>

#include "core/theme.h"
#include "widgets/fonts.h"
#include "widgets/look.h"

namespace kasro {

KitCombo::KitCombo(int height, QWidget* parent) : QComboBox(parent), m_height(height) {
    restyle();
    onThemeChanged(this, [this] { restyle(); });
}

void KitCombo::restyle() {
    // Min and max height are both height minus 2 (34 for 36), so the box cannot grow. The 26 px
    // right padding keeps text clear of the chevron.
    setStyleSheet(
        QStringLiteral("QComboBox { min-height: %1px; max-height: %1px; padding: 0 26px 0 10px; border: 1px solid %2; "
                       "border-radius: 8px; background: %3; color: %4; font-size: 13px; font-weight: 600; }"
                       "QComboBox:focus { border: 1px solid %5; }"
                       "QComboBox:disabled { color: %6; }"
                       "QComboBox::drop-down { border: none; background: transparent; width: 24px; }"
                       "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }")
            .arg(m_height - 2)
            .arg(AppColors::line().name(), AppColors::panel().name(), AppColors::ink().name(),
                 AppColors::teal700().name(), AppColors::muted().name()));
}

void KitCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    // The chevron is the kit's own icon, drawn over the plain box.
    QPainter p(this);
    const QColor c = isEnabled() ? AppColors::inkSoft() : AppColors::muted();
    // The chevron sits in a 22-wide strip starting 26 from the right edge, at full height, and is
    // muted when the combo is disabled.
    paintIcon(p, QRectF(width() - 26, 0, 22, height()), QStringLiteral("expand_more"), 18, c);
}

}  // namespace kasro
