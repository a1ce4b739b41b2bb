/*
 * Maps each status tone to an ink colour and a soft background colour, and measures and paints the
 * rounded pill that shows a text in them. tonePillWidth measures with the same 700-weight font
 * that paintTonePill draws with, so a box that wide holds the text plus the padding.
 */
#include "widgets/tone.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme.h"
#include "widgets/fonts.h"

namespace kasro {

QColor toneFg(Tone tone) {
    switch (tone) {
        case Tone::ok:
            return AppColors::teal800();
        case Tone::warn:
            return AppColors::amberInk();
        case Tone::bad:
            return AppColors::redInk();
        case Tone::info:
            return AppColors::blueInk();
        case Tone::neutral:
            break;
    }
    // Neutral breaks out of the switch to share this fallback with any value the switch does not
    // list.
    return AppColors::muted();
}

QColor toneBg(Tone tone) {
    switch (tone) {
        case Tone::ok:
            return AppColors::teal100();
        case Tone::warn:
            return AppColors::amber100();
        case Tone::bad:
            return AppColors::red100();
        case Tone::info:
            return AppColors::blue100();
        case Tone::neutral:
            break;
    }
    return AppColors::lineSoft();
}

int tonePillWidth(const QString& text, double px, int padding) {
    return QFontMetrics(uiFont(px, 700)).horizontalAdvance(text) + padding;
}

void paintTonePill(QPainter& p, const QRectF& box, const QString& text, Tone tone, double px) {
    QPainterPath path;
    // A radius of half the height turns both ends into semicircles.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, toneBg(tone));
    p.setFont(uiFont(px, 700));
    p.setPen(toneFg(tone));
    p.drawText(box, Qt::AlignCenter, QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, int(box.width()) - 8));
}

}  // namespace kasro
