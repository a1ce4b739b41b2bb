/*
 * Shows an inline error as an icon and text in a row over a rounded, tinted box that paintEvent
 * draws. Both colours are read from the palette at paint time, and a theme change triggers a
 * repaint so they follow the theme.
 */
#include "widgets/error_box.h"

#include <QHBoxLayout>
#include <QPainter>

#include "core/theme.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

ErrorBox::ErrorBox(const QString& message, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_icon = new IconGlyph(QStringLiteral("error_outline"), 20, &AppColors::redInk, this);
    // Top alignment keeps the icon level with the first line when the message wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new KitText(message, TextStyle{13.5, 600, 0, 1.3, &AppColors::redInk}, this);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_text, 1, Qt::AlignTop);
    onThemeChanged(this, [this] { update(); });
}

void ErrorBox::setMessage(const QString& message) { m_text->setText(message); }

QString ErrorBox::message() const { return m_text->text(); }

// The choice of colour follows the palette's dark flag at the time of the call.
QColor ErrorBox::borderColor() { return AppColors::palette().dark ? QColor(0xFF6E2F2C) : QColor(0xFFF3B4AE); }

void ErrorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(AppColors::red100());
    // The half-pixel inset keeps the 1-pixel border on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace kasro
