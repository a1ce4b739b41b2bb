/*
 * Draws a label that translates, upper-cases, wraps, elides or shrinks its own text. Setters store
 * a setting, then clear the cached measures through refresh() or forgetMeasures() and call
 * updateGeometry() or update() as that setting requires. The cached measures hold the natural
 * width, the line height, wrap results for the last few widths and shaped lines keyed by text;
 * measures() drops all of them when textScale() changes. Only Wrap reports height-for-width, using
 * linesFor(). paintEvent draws Shrink and non-wrapping tabular text as one scaled line, and
 * everything else as laid-out lines shaped once through PaintedLine.
 */
#include "widgets/kit_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/json.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/look.h"

namespace kasro {

// The colour is captured by value, so the returned function ignores theme changes.
ColorFn fixedColor(const QColor& color) {
    return [color] { return color; };
}

KitText::KitText(const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(std::move(style)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // This lets parent layouts ask for a height at a given width; hasHeightForWidth turns it on
    // only for Wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    // This runs before the hooks so that m_shown is ready before any size query.
    refresh();
    onLangChanged(this, [this] { refresh(); });
    onThemeChanged(this, [this] { update(); });
}

void KitText::setText(const QString& text) {
    m_text = text;
    // Plain setText drops the arguments so that a later translation does not fill in stale
    // placeholders.
    m_args.reset();
    refresh();
}

void KitText::setText(const QString& text, const Json& args) {
    m_text = text;
    // A null Json counts as no arguments, the same as plain setText.
    m_args = args.is_null() ? nullptr : std::make_shared<const Json>(args);
    refresh();
}

void KitText::setTranslated(bool on) {
    m_translated = on;
    refresh();
}

void KitText::setUpperCase(bool on) {
    m_upper = on;
    refresh();
}

void KitText::setTabular(bool on) {
    m_tabular = on;
    // Tabular digits change only measured widths, not the shown string, so no refresh is needed.
    forgetMeasures();
    updateGeometry();
    update();
}

void KitText::setFit(Fit fit) {
    m_fit = fit;
    forgetMeasures();
    updateGeometry();
    update();
}

void KitText::setMaxLines(int lines) {
    m_maxLines = lines;
    forgetMeasures();
    updateGeometry();
    update();
}

void KitText::setElideMode(Qt::TextElideMode mode) {
    m_elide = mode;
    forgetMeasures();
    // Eliding changes only what is drawn for a given width, not the size hints, so geometry is
    // left alone.
    update();
}

void KitText::setAlignment(Qt::Alignment alignment) {
    m_align = alignment;
    update();
}

void KitText::setStyle(const TextStyle& style) {
    m_style = style;
    forgetMeasures();
    updateGeometry();
    update();
}

void KitText::setColor(ColorFn color) {
    m_style.color = std::move(color);
    update();
}

QColor KitText::currentColor() const { return m_style.color ? m_style.color() : AppColors::ink(); }

QFont KitText::textFont() const { return uiFont(m_style.px, m_style.weight, m_style.letterSpacing); }

void KitText::refresh() {
    QString shown;
    if (m_translated) {
        shown = m_args ? kasro::tr(m_text, *m_args) : kasro::tr(m_text);
    } else {
        shown = m_text;
    }
    if (m_upper) shown = shown.toUpper();
    // Measures are dropped only when the shown string really changes, so a language switch that
    // leaves the text the same keeps the cached layout.
    if (shown != m_shown) {
        m_shown = shown;
        forgetMeasures();
        updateGeometry();
    }
    update();
}

void KitText::forgetMeasures() { m_measures = {}; }

KitText::Measures& KitText::measures() const {
    // Every cached value belongs to one textScale(); when the scale moves, the whole cache is
    // reset and stamped with the new scale.
    if (m_measures.scale != textScale()) {
        m_measures = {};
        m_measures.scale = textScale();
    }
    return m_measures;
}

double KitText::lineHeightPx() const {
    // An explicit line height is a multiple of the pixel size: px 14 at 1.35 gives 18.9. Otherwise
    // the font height is measured once and cached, with a negative value meaning not yet measured.
    if (m_style.lineHeight > 0) return m_style.px * m_style.lineHeight;
    Measures& kept = measures();
    if (kept.lineHeight < 0) kept.lineHeight = QFontMetricsF(textFont()).height();
    return kept.lineHeight;
}

double KitText::naturalWidth() const {
    Measures& kept = measures();
    if (kept.natural >= 0) return kept.natural;
    const QFont font = textFont();
    if (m_tabular) return kept.natural = tabularWidth(font, m_shown);
    double width = 0;
    const QFontMetricsF fm(font);
    // Without tabular digits, the natural width is that of the widest newline-separated part.
    for (const QString& part : m_shown.split(QLatin1Char('\n'))) width = qMax(width, fm.horizontalAdvance(part));
    return kept.natural = width;
}

QStringList KitText::linesFor(int width) const {
    Measures& kept = measures();
    // Recent widths are looked up first, with the newest entry at the front.
    for (int i = 0; i < kept.linesKept; ++i)
        if (kept.lines[size_t(i)].first == width) return kept.lines[size_t(i)].second;
    // A one-line text narrower than the width needs no layout: its measured width says it fits.
    const bool fits =
        m_fit == Fit::Wrap && !m_tabular && !m_shown.contains(QLatin1Char('\n')) && naturalWidth() + 1 <= width;
    // The +1 slack matches sizeHint's width of ceil(natural)+1, so a label laid out at its hinted
    // width skips QTextLayout.
    QStringList lines = fits ? QStringList{m_shown.trimmed()} : layoutLines(width);
    // Rotating brings the oldest slot to the front, where the new entry overwrites it. linesKept
    // grows until the array is full and then stays there.
    std::rotate(kept.lines.begin(), kept.lines.end() - 1, kept.lines.end());
    kept.lines[0] = {width, lines};
    kept.linesKept = qMin(kept.linesKept + 1, int(kept.lines.size()));
    return lines;
}

QStringList KitText::layoutLines(int width) const {
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    // Without Wrap the text becomes one line with newlines turned into spaces. Only Elide shortens
    // it; Clip and Shrink leave that to painting.
    if (m_fit != Fit::Wrap) {
        QString line = m_shown;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (m_fit == Fit::Elide && fm.horizontalAdvance(line) > width) line = fm.elidedText(line, m_elide, width);
        return {line};
    }
    QStringList lines;
    const QStringList paragraphs = m_shown.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString& para = paragraphs[p];
        QTextLayout layout(para, font);
        QTextOption option;
        // Lines break at word boundaries, and anywhere inside a word too long for the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width is kept at least 1, so a zero or negative width still lays out lines.
            line.setLineWidth(qMax(1, width));
            // When this would be the last allowed line and text remains, either here or in later
            // paragraphs, all the rest is joined with spaces and elided into it. With maxLines 2
            // and three lines of text, the second line ends in the ellipsis.
            const bool limitHit = m_maxLines > 0 && lines.size() + 1 == m_maxLines;
            const bool moreAfter = line.textStart() + line.textLength() < para.size() || p + 1 < paragraphs.size();
            if (limitHit && moreAfter) {
                QStringList rest{para.mid(line.textStart())};
                for (int q = p + 1; q < paragraphs.size(); ++q) rest << paragraphs[q];
                lines << fm.elidedText(rest.join(QLatin1Char(' ')), m_elide, width);
                layout.endLayout();
                return lines;
            }
            lines << para.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (para.isEmpty() && lines.isEmpty()) lines << QString();
    }
    // Empty text still yields one empty line, so heightForWidth reserves one line's height.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

double KitText::shrinkScale() const {
    if (m_fit != Fit::Shrink) return 1;
    const double natural = naturalWidth();
    // Text is only ever scaled down: natural 200 in a 150 px widget gives 0.75, and anything that
    // fits gives 1.
    if (natural <= 0 || natural <= width()) return 1;
    return width() / natural;
}

QSize KitText::sizeHint() const {
    // The extra pixel makes linesFor's fit test pass at this width, so the hint keeps the text on
    // one line.
    const int w = qCeil(naturalWidth()) + 1;
    return {w, heightForWidth(w)};
}

QSize KitText::minimumSizeHint() const {
    // The minimum height is one line in every mode. Clip also refuses a width below the text's
    // natural width, while Wrap, Elide and Shrink may shrink to zero width.
    const int h = m_fit == Fit::Wrap ? qCeil(lineHeightPx()) : heightForWidth(0);
    if (m_fit == Fit::Clip) return {qCeil(naturalWidth()) + 1, h};
    return {0, h};
}

bool KitText::hasHeightForWidth() const { return m_fit == Fit::Wrap; }

int KitText::heightForWidth(int width) const {
    // Non-wrapping modes are one line tall at any width.
    if (m_fit != Fit::Wrap) return qCeil(lineHeightPx());
    return qCeil(lineHeightPx() * linesFor(width).size());
}

// One line as `QPainter::drawText` would lay it out and draw it, shaped once and drawn from then on.
struct KitText::PaintedLine {
    // The width uses the same horizontalAdvance as the rest of the class, and the text is laid out
    // as a single unwrapped line. Caching is enabled so repeated draws reuse the shaped glyphs,
    // and the ascent is kept to turn a baseline point into the line's top.
    PaintedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
        : font(font), direction(direction), width(QFontMetricsF(font).horizontalAdvance(text)), layout(text, font) {
        QTextOption option;
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine only = layout.createLine();
        layout.endLayout();
        ascent = only.isValid() ? only.ascent() : 0;
    }
    // `baseline` is where drawText's point would be: the left end of the line's baseline.
    void draw(QPainter& painter, QPointF baseline) const { layout.draw(&painter, baseline - QPointF(0, ascent)); }

    QFont font;
    Qt::LayoutDirection direction;
    double width;
    double ascent = 0;
    QTextLayout layout;
};

void KitText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    painter.setPen(currentColor());
    const double lineH = lineHeightPx();
    // This centres the font's box inside the line height: a line of 18.9 and a font height of 17
    // give 0.95 above and below.
    const double leading = (lineH - fm.height()) / 2;

    // This path draws one simplified line. It is translated for alignment by the scaled width and
    // then scaled, and it is centred vertically on the scaled line height unless top alignment is
    // asked for.
    if (m_fit == Fit::Shrink || (m_tabular && m_fit != Fit::Wrap)) {
        const double scale = shrinkScale();
        const double natural = naturalWidth() * scale;
        double x = 0;
        if (m_align & Qt::AlignRight)
            x = width() - natural;
        else if (m_align & Qt::AlignHCenter)
            x = (width() - natural) / 2;
        double y = (height() - lineH * scale) / 2;
        if (m_align & Qt::AlignTop) y = 0;
        painter.translate(x, y);
        painter.scale(scale, scale);
        const QString line = m_shown.simplified();
        if (m_tabular) {
            paintTabular(painter, QPointF(0, leading + fm.ascent()), font, line);
        } else {
            painter.drawText(QPointF(0, leading + fm.ascent()), line);
        }
        return;
    }

    const QStringList lines = linesFor(width());
    const double total = lineH * lines.size();
    double y = 0;
    if (m_align & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_align & Qt::AlignBottom)
        y = height() - total;
    Measures& kept = measures();
    // Once more than 64 shaped lines are held, the whole map is cleared, which keeps the cache
    // small.
    if (kept.painted.size() > 64) kept.painted.clear();
    for (const QString& line : lines) {
        std::shared_ptr<const PaintedLine>& shaped = kept.painted[line];
        // A line is shaped again if the font or the layout direction differ from when it was
        // shaped.
        if (!shaped || shaped->font != font || shaped->direction != painter.layoutDirection())
            shaped = std::make_shared<const PaintedLine>(line, font, painter.layoutDirection());
        const double w = shaped->width;
        double x = 0;
        if (m_align & Qt::AlignRight)
            x = width() - w;
        else if (m_align & Qt::AlignHCenter)
            x = (width() - w) / 2;
        // Each line is aligned by its own shaped width, while y moves down by the full line
        // height.
        shaped->draw(painter, QPointF(x, y + leading + fm.ascent()));
        y += lineH;
    }
}

}  // namespace kasro
