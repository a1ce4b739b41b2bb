/*
 * Builds one PaintButton per option. Each button's paint callback compares its option with m_value
 * at paint time, so setValue only has to repaint. Icons come from m_icons by index and may be set
 * after construction. fitButton recomputes each button's width hint from its translated label and
 * icon, and runs again on a language change. Clicks hand the option to onChanged without touching
 * m_value, so the owner calls setValue to move the selection.
 */
#include "widgets/seg_buttons.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app_state/session.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/look.h"
#include "widgets/paint_button.h"

namespace kasro {

SegButtons::SegButtons(QVariant value, Options options, std::function<void(const QVariant&)> onChanged, bool expand,
                       int height, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_options(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (int index = 0; index < m_options.size(); ++index) {
        const auto& [option, label] = m_options[index];
        // The 60 is only a starting width; fitButton replaces the width hint right after the label
        // is set.
        auto* b = new PaintButton(QSize(60, height), [this, option, index](QPainter& p, const QAbstractButton* w) {
            const bool on = option == m_value;
            const QRectF r = QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(on ? AppColors::teal700() : AppColors::line(), 1));
            p.setBrush(on ? AppColors::teal700() : AppColors::panel());
            p.drawRoundedRect(r, 8, 8);
            const QFont font = uiFont(13, 600);
            const QColor ink = on ? QColor(Qt::white) : AppColors::inkSoft();
            const QString text = SegButtons::shownLabel(w->text());
            // QStringList::value gives an empty string past the end, so a list with fewer icons
            // than options leaves the rest plain.
            const QString icon = m_icons.value(index);
            p.setFont(font);
            p.setPen(ink);
            if (icon.isEmpty()) {
                p.drawText(w->rect(), Qt::AlignCenter, text);
                return;
            }
            // Icon and label centred together.
            const int textWidth = QFontMetrics(font).horizontalAdvance(text);
            // An 18 px icon, a 6 px gap, then the text: a 40 px label in a 100 px button starts
            // the group at (100 - 64) / 2 = 18.
            const double left = (w->width() - (18 + 6 + textWidth)) / 2.0;
            paintIcon(p, QRectF(left, (w->height() - 18) / 2.0, 18, 18), icon, 18, ink);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(left + 24, 0, textWidth + 2, w->height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        });
        b->setText(label);
        m_buttons << b;
        fitButton(index);
        onLangChanged(b, [this, index] { fitButton(index); });
        // An Ignored width lets the layout share the row by stretch, regardless of the fitted
        // hint.
        if (expand) b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(b, &QAbstractButton::clicked, this, [onChanged, option] {
            if (onChanged) onChanged(option);
        });
        row->addWidget(b, expand ? 1 : 0);
    }
    // Without expand, the trailing stretch packs the buttons to the left.
    if (!expand) row->addStretch(1);
}

QString SegButtons::shownLabel(const QString& english) {
    // The label is translated with the session's currency as the {currency} value.
    return kasro::tr(english, Json{{"currency", Session::instance().currency().toStdString()}});
}

// As wide as the label and its icon; the height stays.
void SegButtons::fitButton(int index) {
    auto* b = static_cast<PaintButton*>(m_buttons[index]);
    const int icon = m_icons.value(index).isEmpty() ? 0 : 24;
    const QFontMetrics fm(uiFont(13, 600));
    // Width is the translated label plus 24 px of padding, plus 24 more with an icon: a 50 px
    // label with an icon hints 98.
    b->setSizeHintOf(QSize(fm.horizontalAdvance(kasro::tr(b->text())) + 24 + icon, b->sizeHint().height()));
}

void SegButtons::setIcons(const QStringList& icons) {
    m_icons = icons;
    for (int i = 0; i < m_buttons.size(); ++i) {
        fitButton(i);
        m_buttons[i]->update();
    }
}

void SegButtons::setValue(const QVariant& value) {
    m_value = value;
    for (QAbstractButton* b : m_buttons) b->update();
}

}  // namespace kasro
