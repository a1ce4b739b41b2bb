/*
 * Paints an on/off switch on a checkable QAbstractButton. Clicks and keyboard toggling come from
 * the base class, and paintEvent only reads isChecked() and hasFocus(). The theme hook repaints it
 * when colours change.
 */
#include "widgets/kit_switch.h"

#include <QPainter>

#include "core/theme.h"
#include "widgets/look.h"

namespace kasro {

KitSwitch::KitSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onThemeChanged(this, [this] { update(); });
}

void KitSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the 44×26 size hint, the track is 42×20 and the knob is 16, sitting 2 px in from the
    // track's left end when off and its right end when on.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? AppColors::teal600() : AppColors::line());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::teal600(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}

}  // namespace kasro
