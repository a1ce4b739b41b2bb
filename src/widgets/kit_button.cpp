/*
 * Builds the kit's painted buttons from ButtonStyle values whose colours are functions, so each
 * paint reads the current palette. The filled, outlined and text factories pick a denser variant
 * when isWideLayout reports the wide layout. KitButton keeps either a fixed style or a style
 * function; with the function it recomputes the style on each wide change until setButtonStyle
 * drops it. paintEvent draws the background, the hover or press overlay, the border and the focus
 * ring, then either leaves room for the spinner or draws the centred icon and label. WebButton and
 * BusyButton only choose a style and an action; BusyButton also sets the busy state.
 */
#include "widgets/kit_button.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

namespace {
QColor white() { return QColor(Qt::white); }
// Read each time the colour function is called, so a theme switch between dark and light takes
// effect on the next paint.
QColor textButtonColor() { return AppColors::palette().dark ? AppColors::teal800() : AppColors::teal700(); }
}  // namespace

ButtonStyle amberButtonStyle(QSize minimumSize) {
    ButtonStyle s;
    s.background = &AppColors::accent;
    s.foreground = &AppColors::amberOn;
    s.disabledBackground = [] { return AppColors::lineSoft(); };
    s.disabledForeground = &AppColors::muted;
    s.minimumSize = minimumSize;
    s.paddingH = 16;
    s.paddingV = 0;
    s.radius = 8;
    return s;
}

ButtonStyle filledButtonStyle(const QWidget* context) {
    ButtonStyle s;
    s.background = &AppColors::teal700;
    s.foreground = &white;
    s.disabledBackground = &AppColors::teal300;
    s.disabledForeground = &white;
    // Wide: 40 high with 13.5 px semi-bold text. Narrow: 48 high, 15 px bold, with fully round
    // ends.
    if (isWideLayout(context)) {
        s.minimumSize = {64, 40};
        s.paddingH = 16;
        s.radius = 8;
        s.fontPx = 13.5;
        s.weight = 600;
    } else {
        s.minimumSize = {64, 48};
        s.paddingH = 20;
        // A negative radius makes paintEvent use half the box height, so a 48-high button gets
        // round ends of radius 24.
        s.radius = -1;
        s.fontPx = 15;
        s.weight = 700;
    }
    return s;
}

ButtonStyle outlinedButtonStyle(const QWidget* context) {
    ButtonStyle s;
    s.border = &AppColors::line;
    s.disabledForeground = &AppColors::muted;
    s.weight = 600;
    if (isWideLayout(context)) {
        s.foreground = &AppColors::ink;
        // Only the wide variant has a background; the narrow one sets none, so paintEvent fills
        // nothing and only the border shows.
        s.background = &AppColors::panel;
        s.borderWidth = 1;
        s.minimumSize = {64, 40};
        s.paddingH = 14;
        s.radius = 8;
        s.fontPx = 13.5;
    } else {
        s.foreground = &AppColors::teal800;
        s.borderWidth = 1.4;
        s.minimumSize = {64, 44};
        s.paddingH = 16;
        s.radius = -1;
        s.fontPx = 14;
    }
    return s;
}

ButtonStyle textButtonStyle(const QWidget* context) {
    ButtonStyle s;
    s.foreground = &textButtonColor;
    s.disabledForeground = &AppColors::muted;
    s.weight = 600;
    s.paddingH = 12;
    if (isWideLayout(context)) {
        s.minimumSize = {48, 40};
        s.radius = 8;
        s.fontPx = 13.5;
    } else {
        s.minimumSize = {64, 40};
        s.radius = -1;
        s.fontPx = 14;
    }
    return s;
}

ButtonStyle dangerButtonStyle(const QWidget* context) {
    // Keeps the filled sizes and text colours of the current layout and swaps only the two fill
    // colours.
    ButtonStyle s = filledButtonStyle(context);
    s.background = &AppColors::red500;
    s.disabledBackground = &AppColors::red100;
    return s;
}

// ---- Spinner

Spinner::Spinner(int diameter, double stroke, ColorFn color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke), m_color(std::move(color)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    // At 16 ms per tick and 8 degrees per step, one turn takes 45 ticks, about 0.72 s.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The modulo keeps the angle in 0..352, so it never grows without bound.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a colour function the arc falls back to teal700.
    QPen pen(m_color ? m_color() : AppColors::teal700(), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke plus half a pixel keeps the round caps inside the widget: diameter 22 with
    // stroke 2.4 gives an inset of 1.7 and an 18.6 box.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt arc angles are in sixteenths of a degree; the negated start makes the 270-degree arc turn
    // clockwise as m_angle grows.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

// The timer runs only while the spinner is shown, so hidden spinners cost no repaints.
void Spinner::showEvent(QShowEvent*) { m_timer.start(); }
void Spinner::hideEvent(QHideEvent*) { m_timer.stop(); }

// ---- KitButton

KitButton::KitButton(const QString& label, const Icon& icon, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_icon(icon), m_style(std::move(style)) {
    init();
}

KitButton::KitButton(const QString& label, const Icon& icon, std::function<ButtonStyle(const QWidget*)> styleOf,
                     QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_icon(icon), m_styleOf(std::move(styleOf)) {
    // The style must exist before init, because retranslate calls updateGeometry, which reads the
    // style's sizes.
    m_style = m_styleOf(this);
    init();
    onWideChanged(this, [this](bool) {
        // A style set later with setButtonStyle stays as it is.
        if (!m_styleOf) return;
        m_style = m_styleOf(this);
        updateGeometry();
        update();
    });
}

void KitButton::init() {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // A busy button ignores clicks even though it stays enabled.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_busy && m_action) m_action();
    });
    retranslate();
    // The language and theme hooks keep the shown label and the colours current without the caller
    // redrawing.
    onLangChanged(this, [this] { retranslate(); });
    onThemeChanged(this, [this] { update(); });
}

void KitButton::retranslate() {
    // When translation is off, the label is shown exactly as given.
    m_shown = m_translated ? kasro::tr(m_label) : m_label;
    setAccessibleName(m_shown);
    updateGeometry();
    update();
}

void KitButton::setLabel(const QString& english) {
    m_label = english;
    retranslate();
}

void KitButton::setIconName(const Icon& icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

void KitButton::setButtonStyle(ButtonStyle style) {
    // Clearing the style function stops the wide-change hook from replacing this style.
    m_styleOf = nullptr;
    m_style = std::move(style);
    updateGeometry();
    update();
}

void KitButton::setOnPressed(std::function<void()> action) {
    m_action = std::move(action);
    // An empty action disables the button and a non-empty one enables it, so a later setOnPressed
    // overrides any direct setEnabled call.
    setEnabled(static_cast<bool>(m_action));
}

void KitButton::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy && !m_spinner) {
        // The spinner is created on the first busy state only; afterwards it is hidden and shown,
        // never deleted.
        m_spinner = new Spinner(22, 2.4, &white, this);
    }
    if (m_spinner) {
        m_spinner->setVisible(busy);
        // The spinner is centred here and again in paintEvent, since the button may be resized
        // while busy.
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }
    setAccessibleDescription(busy ? QStringLiteral("busy") : QString());
    update();
}

QFont KitButton::labelFont() const { return uiFont(m_style.fontPx, m_style.weight); }

QSize KitButton::minimumFor() const {
    QSize min = m_style.minimumSize;
    // narrowMinHeight replaces the height only on the narrow layout.
    if (m_style.narrowMinHeight > 0 && !isWideLayout(this)) min.setHeight(m_style.narrowMinHeight);
    // A minimum width of kFullWidth or more adds no width to the hint.
    if (min.width() >= kFullWidth) min.setWidth(0);
    return min;
}

QSize KitButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // Example: padding 16 on both sides, a 60 px label and an 18 px icon with gap 8 give 32 + 60 +
    // 26 = 118.
    double w = m_style.paddingH * 2 + fm.horizontalAdvance(m_shown);
    if (!m_icon.isEmpty()) w += m_style.iconPx + (m_shown.isEmpty() ? 0 : m_style.iconGap);
    const QSize min = minimumFor();
    // The height is the larger of the minimum and the taller of the text and the icon, plus
    // vertical padding on both sides.
    const int h = qMax(min.height(), qCeil(qMax(fm.height(), m_style.iconPx)) + 2 * m_style.paddingV);
    return {qMax(min.width(), qCeil(w)), h};
}

QSize KitButton::minimumSizeHint() const {
    const QSize min = minimumFor();
    // The width can drop to the padding plus 16, so a layout may squeeze the label, which
    // paintEvent then elides or shrinks.
    return {qMax(min.width(), m_style.paddingH * 2 + 16), sizeHint().height()};
}

void KitButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event) {
    // A window opening on a page focuses its first button; only keyboard travel shows the ring.
    const Qt::FocusReason reason = event->reason();
    // Only Tab, Backtab and shortcut focus count as keyboard focus, so a click or a window's first
    // focus does not show the ring.
    m_keyFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A busy button keeps its enabled look even though presses do nothing.
    const bool enabled = isEnabled() || m_busy;
    // The path is inset by half the border width, so the border stroke stays inside the widget.
    const double half = m_style.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    const double radius = m_style.radius < 0 ? box.height() / 2 : m_style.radius;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);

    // If no disabled background is set, the normal background is used.
    const ColorFn& bgFn =
        enabled ? m_style.background : (m_style.disabledBackground ? m_style.disabledBackground : m_style.background);
    if (bgFn) painter.fillPath(path, bgFn());
    const QColor fg = enabled ? (m_style.foreground ? m_style.foreground() : AppColors::ink())
                              : (m_style.disabledForeground ? m_style.disabledForeground() : AppColors::muted());
    // The overlay is tinted with the text colour: 8% alpha on hover, 14% while pressed. It is
    // skipped while busy or disabled.
    if (enabled && !m_busy && (m_hover || isDown())) {
        QColor overlay = fg;
        overlay.setAlphaF(isDown() ? 0.14 : 0.08);
        painter.fillPath(path, overlay);
    }
    if (m_style.border && m_style.borderWidth > 0) {
        painter.setPen(QPen(m_style.border(), m_style.borderWidth));
        painter.drawPath(path);
    }
    // The focus ring is 2 px wide at 55% alpha, drawn 1 px inside the edge with the same radius as
    // the button.
    if (hasFocus() && m_keyFocus && focusPolicy() != Qt::NoFocus) {
        QColor ring = AppColors::teal700();
        ring.setAlphaF(0.55);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(r, radius, radius);
    }
    if (m_busy) {
        // While busy, the icon and label are not painted; only the spinner child shows.
        if (m_spinner) m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        return;
    }

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    // The icon-to-label gap counts only when there is a label.
    const double iconW = m_icon.isEmpty() ? 0 : m_style.iconPx + (m_shown.isEmpty() ? 0 : m_style.iconGap);
    const double room = width() - 2.0 * m_style.paddingH;
    double textW = fm.horizontalAdvance(m_shown);
    QString text = m_shown;
    double scale = 1;
    // When the content overflows, it is either elided or scaled. Example: room 100, icon 26 plus
    // text 124 gives 150, so the scale is 0.667; it never goes below 0.1.
    if (iconW + textW > room) {
        if (m_elide) {
            text = fm.elidedText(m_shown, Qt::ElideRight, qMax(0.0, room - iconW));
            textW = fm.horizontalAdvance(text);
        } else if (iconW + textW > 0) {
            scale = qMax(0.1, room / (iconW + textW));
        }
    }
    // Translating to the centre before scaling makes the shrink keep the content centred.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    double x = -(iconW + textW) / 2;
    if (!m_icon.isEmpty()) {
        paintIcon(painter, QRectF(x, -m_style.iconPx / 2, m_style.iconPx, m_style.iconPx), m_icon, m_style.iconPx, fg);
        x += iconW;
    }
    painter.setFont(font);
    painter.setPen(fg);
    // The baseline sits at minus half the font height plus the ascent, which centres the text line
    // vertically.
    painter.drawText(QPointF(x, -fm.height() / 2 + fm.ascent()), text);
}

// ---- WebButton

ButtonStyle WebButton::styleFor(WebButtonKind kind) {
    ButtonStyle s;
    switch (kind) {
        case WebButtonKind::primary:
            s.background = &AppColors::teal700;
            s.foreground = &white;
            s.disabledBackground = &AppColors::teal300;
            s.disabledForeground = &white;
            s.paddingH = 16;
            break;
        case WebButtonKind::amber:
            s = amberButtonStyle();
            break;
        case WebButtonKind::outline:
            s.background = &AppColors::panel;
            s.foreground = &AppColors::inkSoft;
            s.border = &AppColors::line;
            s.borderWidth = 1;
            s.disabledForeground = &AppColors::muted;
            s.paddingH = 14;
            break;
    }
    // Every kind is at least 40 high with no minimum width, radius 8, 13.5 px semi-bold text and
    // an 18 px icon.
    s.minimumSize = {0, 40};
    s.radius = 8;
    s.fontPx = 13.5;
    s.weight = 600;
    s.iconPx = 18;
    s.iconGap = 8;
    return s;
}

WebButton::WebButton(const QString& label, const Icon& icon, std::function<void()> onPressed, WebButtonKind kind,
                     QWidget* parent)
    : KitButton(label, icon, styleFor(kind), parent), m_kind(kind) {
    // A fixed size policy keeps the button at its sizeHint width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnPressed(std::move(onPressed));
}

// ---- BusyButton

BusyButton::BusyButton(const QString& label, std::function<void()> onPressed, bool busy, const Icon& icon,
                       QWidget* parent)
    : KitButton(
          label, icon,
          [](const QWidget* context) {
              // Passed as a style function, so the busy button follows wide/narrow changes, with a
              // 20 px icon.
              ButtonStyle s = filledButtonStyle(context);
              s.iconPx = 20;
              return s;
          },
          parent) {
    // Long save labels are cut with an ellipsis rather than shrunk.
    setElideLabel(true);
    setOnPressed(std::move(onPressed));
    setBusy(busy);
}

}  // namespace kasro
