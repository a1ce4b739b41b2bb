/*
 * Draws small status marks as self-painted widgets. Each keeps only its inputs (icon, tone, text,
 * number, name) and works out colours, text and size at paint or size-hint time. Setters store the
 * new value and call update(), adding updateGeometry() where the size hint depends on that value.
 * Every widget hooks theme changes at construction so it repaints from the new palette, and Pill
 * also retranslates on a language change. NoticeBox differs in being built from child widgets in
 * layouts: an IconGlyph and KitText labels whose colour function reads m_tone. The pill-shaped
 * marks place their icon and text by hand from font metrics.
 */
#include "widgets/kit_marks.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/look.h"

namespace kasro {

// The name is trimmed and split on runs of whitespace, so "  ana  maria lopez " gives three parts
// and "AM". Only the first two words count. A single word gives its first two characters ("bo"
// gives "BO", "x" gives "X"), and a blank name has no parts and gives "?".
QString initialsOf(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    if (parts.size() == 1) return parts[0].left(2).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

namespace {
// Colours are fetched when painting, so a theme change needs only a repaint and no stored state to
// recompute.
void repaintOnTheme(QWidget* w) {
    onThemeChanged(w, [w] { w->update(); });
}

// The corner radius is half the height, which turns the short ends into full semicircles; a 60×20
// rect gets radius 10.
QPainterPath stadium(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}
}  // namespace

// ---- IconGlyph

IconGlyph::IconGlyph(const Icon& icon, double px, ColorFn color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_px(px), m_color(std::move(color)) {
    // With a fixed policy, layouts keep the glyph at its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    repaintOnTheme(this);
}

void IconGlyph::setIconName(const Icon& icon) {
    m_icon = icon;
    update();
}

void IconGlyph::setColor(ColorFn color) {
    m_color = std::move(color);
    update();
}

// The pixel size is rounded up, so px 20.4 gives a 21×21 widget.
QSize IconGlyph::sizeHint() const { return {qCeil(m_px), qCeil(m_px)}; }

void IconGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With no colour function it falls back to the ink colour, read on each paint.
    paintIcon(painter, QRectF(rect()), m_icon, m_px, m_color ? m_color() : AppColors::ink());
}

// ---- IconBadge

IconBadge::IconBadge(const Icon& icon, Tone tone, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_tone(tone), m_size(size) {
    setFixedSize(size, size);
    repaintOnTheme(this);
}

void IconBadge::setTone(Tone tone) {
    m_tone = tone;
    update();
}

void IconBadge::setIconName(const Icon& icon) {
    m_icon = icon;
    update();
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The corner radius is 30% of the side and the glyph 52% of it, so a 40 px badge gets radius
    // 12 and a 20.8 px icon.
    const double radius = 0.3 * m_size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(toneBg(m_tone));
    painter.drawRoundedRect(QRectF(0, 0, m_size, m_size), radius, radius);
    paintIcon(painter, QRectF(0, 0, m_size, m_size), m_icon, 0.52 * m_size, toneFg(m_tone));
}

// ---- Pill

namespace {
constexpr double kPillIcon = 13;
QFont pillFont() { return uiFont(12, 700); }
}  // namespace

Pill::Pill(const QString& text, Tone tone, const Icon& icon, QWidget* parent)
    : QWidget(parent), m_text(text), m_tone(tone), m_icon(icon) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // This runs before the language hook so that m_shown is set before the first sizeHint.
    retranslate();
    onLangChanged(this, [this] { retranslate(); });
    repaintOnTheme(this);
}

void Pill::retranslate() {
    // m_text keeps the English source and m_shown its translation, which is what gets measured and
    // painted. The width depends on it, hence updateGeometry().
    m_shown = kasro::tr(m_text);
    updateGeometry();
    update();
}

void Pill::setText(const QString& english) {
    m_text = english;
    retranslate();
}

void Pill::setTone(Tone tone) {
    m_tone = tone;
    update();
}

QSize Pill::sizeHint() const {
    const QFontMetricsF fm(pillFont());
    // There are 9 px of padding on each side of the text, and an icon adds 13 plus a 4 px gap;
    // text 40 wide with an icon gives 9+40+9+17 = 75. The height is the taller of the font and the
    // icon, plus 3 above and 3 below.
    double w = 9 + fm.horizontalAdvance(m_shown) + 9;
    if (!m_icon.isEmpty()) w += kPillIcon + 4;
    return {qCeil(w), qCeil(qMax(fm.height(), kPillIcon)) + 6};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(stadium(QRectF(rect())), toneBg(m_tone));
    const QColor fg = toneFg(m_tone);
    // Drawing starts at the same 9 px left padding that sizeHint counted.
    double x = 9;
    if (!m_icon.isEmpty()) {
        paintIcon(painter, QRectF(x, (height() - kPillIcon) / 2, kPillIcon, kPillIcon), m_icon, kPillIcon, fg);
        x += kPillIcon + 4;
    }
    const QFont font = pillFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    painter.setPen(fg);
    // This centres the font's box vertically: its top is at (height − font height)/2, and the
    // baseline sits one ascent below that.
    painter.drawText(QPointF(x, (height() - fm.height()) / 2 + fm.ascent()), m_shown);
}

// ---- ChangeBadge

namespace {
QFont changeFont() { return uiFont(11, 800); }
constexpr double kArrow = 11;
}  // namespace

ChangeBadge::ChangeBadge(double percent, QWidget* parent) : QWidget(parent), m_percent(percent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnTheme(this);
}

void ChangeBadge::setPercent(double percent) {
    m_percent = percent;
    updateGeometry();
    update();
}

Tone ChangeBadge::toneOf(double percent) {
    // Changes under 0.5% in size are neutral, so 0.3 and −0.4 are neutral while 2 is ok and −0.5
    // is bad. A NaN fails the comparison and is neutral too.
    if (percent != 0 && std::abs(percent) >= 0.5) return percent >= 0 ? Tone::ok : Tone::bad;
    return Tone::neutral;
}

QString ChangeBadge::textOf(double percent) {
    const double magnitude = std::abs(percent);
    // The sign is dropped because the arrow shows the direction. Values under 10 keep one decimal
    // and larger ones none: 3.14 gives "3.1%", −12.6 gives "13%".
    return QString::number(magnitude, 'f', magnitude >= 10 ? 0 : 1) + QLatin1Char('%');
}

QSize ChangeBadge::sizeHint() const {
    const QFontMetricsF fm(changeFont());
    // The width adds 6 padding, the 11 px arrow, a 2 px gap, the text and 6 padding; the height is
    // the taller of font and arrow, plus 4.
    const double w = 6 + kArrow + 2 + fm.horizontalAdvance(text()) + 6;
    return {qCeil(w), qCeil(qMax(fm.height(), kArrow)) + 4};
}

void ChangeBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Tone t = tone();
    painter.fillPath(stadium(QRectF(rect())), toneBg(t));
    const QColor fg = toneFg(t);
    // isUp counts zero as up, so 0% and other neutral values show the north_east arrow.
    paintIcon(painter, QRectF(6, (height() - kArrow) / 2, kArrow, kArrow),
              up() ? QStringLiteral("north_east") : QStringLiteral("south_east"), kArrow, fg);
    const QFont font = changeFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(QPointF(6 + kArrow + 2, (height() - fm.height()) / 2 + fm.ascent()), text());
}

// ---- CountBadge

namespace {
QFont countFont() { return uiFont(11, 700); }
}  // namespace

CountBadge::CountBadge(int count, QWidget* parent) : QWidget(parent), m_count(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnTheme(this);
}

void CountBadge::setCount(int count) {
    m_count = count;
    updateGeometry();
    update();
}

// 100 and above show "99+"; anything below, negatives included, is printed as it is.
QString CountBadge::textOf(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

QSize CountBadge::sizeHint() const {
    const QFontMetricsF fm(countFont());
    // The width is at least 18, so one digit makes an 18×18 circle; longer text grows by 5 px of
    // padding on each side.
    return {qMax(18, qCeil(5 + fm.horizontalAdvance(text()) + 5)), 18};
}

void CountBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor fill = m_color ? m_color() : AppColors::danger();
    painter.fillPath(stadium(QRectF(rect())), fill);
    painter.setFont(countFont());
    // White on the red; a light fill of its own (a dark theme's amber) takes dark figures.
    painter.setPen(m_color && fill.lightness() > 150 ? QColor(0x1a, 0x1a, 0x1a) : QColor(Qt::white));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- InitialsBox

InitialsBox::InitialsBox(const QString& name, ColorFn background, ColorFn foreground, QWidget* parent)
    : QWidget(parent), m_name(name), m_bg(std::move(background)), m_fg(std::move(foreground)) {
    // The box is always 34×34, whatever the initials.
    setFixedSize(34, 34);
    repaintOnTheme(this);
}

void InitialsBox::setName(const QString& name) {
    m_name = name;
    update();
}

void InitialsBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    // Without colour functions it uses the teal pair, read on each paint.
    painter.setBrush(m_bg ? m_bg() : AppColors::teal100());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setFont(uiFont(12, 700));
    painter.setPen(m_fg ? m_fg() : AppColors::teal800());
    // The initials are derived from m_name on every paint, which is why setName only needs
    // update().
    painter.drawText(rect(), Qt::AlignCenter, initials());
}

// ---- NoticeBox

Icon NoticeBox::iconForTone(Tone tone) {
    // Info and neutral leave the switch and share the fallback icon below, as does any tone not
    // listed.
    switch (tone) {
        case Tone::bad:
            return QStringLiteral("error_outline");
        case Tone::warn:
            return QStringLiteral("warning_amber");
        case Tone::ok:
            return QStringLiteral("check_circle_outline");
        case Tone::info:
        case Tone::neutral:
            break;
    }
    return QStringLiteral("info_outline");
}

NoticeBox::NoticeBox(const QString& text, Tone tone, NoticeOptions options, QWidget* parent)
    : QWidget(parent), m_tone(tone), m_options(std::move(options)) {
    // The lambda reads m_tone when it is called, so the icon and labels built with it follow
    // setTone without being given new colours.
    auto fg = [this] { return toneFg(m_tone); };
    auto* outer = new QVBoxLayout(this);
    const QMargins& m = m_options.margin;
    // The margin lies outside the painted box (paintEvent removes it), so the layout insets by the
    // margin plus 12 px of inner padding.
    outer->setContentsMargins(m.left() + 12, m.top() + 12, m.right() + 12, m.bottom() + 12);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    m_icon = new IconGlyph(iconName(), 20, fg, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    const bool titled = !m_options.title.isEmpty();
    if (titled) {
        m_title = new KitText(m_options.title, TextStyle{14, 800, 0, 0, fg}, this);
        column->addWidget(m_title);
    }
    // With a title, the body drops to weight 500 beneath the 800 title; without one, the body
    // itself is 600.
    m_text = new KitText(text, TextStyle{14, titled ? 500 : 600, 0, 1.35, fg}, this);
    column->addWidget(m_text);
    row->addLayout(column, 1);
    if (m_options.trailing) {
        // The trailing control and the action are reparented, so the notice box owns them from
        // here on.
        m_options.trailing->setParent(this);
        row->addWidget(m_options.trailing, 0, Qt::AlignTop);
    }
    outer->addLayout(row);
    if (m_options.action) {
        m_options.action->setParent(this);
        outer->addWidget(m_options.action, 0, Qt::AlignRight);
    }
    repaintOnTheme(this);
}

// An icon set in the options wins over the tone's icon.
Icon NoticeBox::iconName() const { return m_options.icon.isEmpty() ? iconForTone(m_tone) : m_options.icon; }

void NoticeBox::setText(const QString& english) { m_text->setText(english); }

void NoticeBox::setTone(Tone tone) {
    m_tone = tone;
    // The icon may come from the tone, so it is set again; the labels repaint so their colour
    // function picks up the new tone.
    m_icon->setIconName(iconName());
    update();
    m_text->update();
    if (m_title) m_title->update();
}

void NoticeBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by the margin and then by half a pixel, so the 1 px pen falls on whole
    // pixels inside the widget.
    const QRectF box = QRectF(rect()).marginsRemoved(m_options.margin.toMarginsF()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = toneFg(m_tone);
    // The border is the tone's foreground at 25% opacity.
    border.setAlphaF(0.25);
    painter.setPen(QPen(border, 1));
    painter.setBrush(toneBg(m_tone));
    painter.drawRoundedRect(box, 12, 12);
}

}  // namespace kasro
