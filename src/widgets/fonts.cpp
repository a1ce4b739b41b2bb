/*
 * Turns CSS-style pixel sizes and weights into QFonts scaled by one process-wide text scale, and
 * paints icon glyphs and digit-aligned numbers with them. setTextScale clamps and stores the
 * factor that setPx applies to every font built afterwards. Text fonts are cached by their
 * resulting point size, weight and spacing, so a new scale makes new entries instead of reusing
 * old ones. The tabular helpers give every digit the widest digit's advance so columns of numbers
 * line up.
 */
#include "widgets/fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <map>
#include <tuple>

namespace kasro {

namespace {

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A missing screen or a non-positive DPI falls back to 96, so the point-size division in setPx
    // never divides by zero.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// Fonts already built keep the scale they were made with; only fonts made after setTextScale pick
// up a new value.
double g_textScale = 1.0;

// QFont::setPixelSize takes whole pixels only; a point size carries the fraction (13.5, 11.5).
void setPx(QFont& font, double px) { font.setPointSizeF(px * g_textScale * 72.0 / logicalDpi()); }

// CSS weights fall into hundred-wide buckets, e.g. 550 gives DemiBold and anything above 800 gives
// Black.
QFont::Weight weightOf(int css) {
    if (css <= 100) return QFont::Thin;
    if (css <= 200) return QFont::ExtraLight;
    if (css <= 300) return QFont::Light;
    if (css <= 400) return QFont::Normal;
    if (css <= 500) return QFont::Medium;
    if (css <= 600) return QFont::DemiBold;
    if (css <= 700) return QFont::Bold;
    if (css <= 800) return QFont::ExtraBold;
    return QFont::Black;
}

}  // namespace

// For example, a desktop scale of 1.5 becomes 1.3 and 0.5 becomes 0.85.
double clampTextScale(double desktopScale) { return std::clamp(desktopScale, 0.85, 1.3); }

void setTextScale(double scale) { g_textScale = clampTextScale(scale); }

double textScale() { return g_textScale; }

QFont uiFont(double px, int weight, double letterSpacing) {
    QFont font;
    setPx(font, px);
    // Kept by look: a font made afresh looks its face up again the first time it measures or draws,
    // and painted rows ask for their few looks for every text they paint. Never destroyed: a kept
    // font must not outlive the application's font cache in a destructor at exit.
    using Look = std::tuple<double, int, double>;
    thread_local auto* kept = new std::map<Look, QFont>;
    // The key holds the computed point size rather than px, so the same px under two text scales
    // gives two entries.
    const Look look{font.pointSizeF(), weight, letterSpacing};
    if (const auto at = kept->find(look); at != kept->end()) return at->second;
    font.setFamilies({QString::fromLatin1(kTextFamily), QString::fromLatin1(kFallbackFamily)});
    font.setWeight(weightOf(weight));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Past 512 looks, fonts are still built and returned but no longer kept.
    if (kept->size() < 512) kept->emplace(look, font);
    return font;
}

QFont iconFont(double px) {
    QFont font(QString::fromLatin1(kIconFamily));
    setPx(font, px);
    return font;
}

void paintIcon(QPainter& painter, const QRectF& rect, const Icon& icon, double px, const QColor& color) {
    // An empty icon draws nothing here, while paintIconBadge still fills its badge.
    if (icon.isEmpty()) return;
    painter.save();
    painter.setFont(iconFont(px));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, icon);
    painter.restore();
}

void paintIconBadge(QPainter& painter, const QRectF& rect, const Icon& icon, double px, const QColor& fill,
                    const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    painter.fillPath(path, fill);
    painter.restore();
    paintIcon(painter, rect, icon, px, color);
}

QPixmap iconPixmap(const Icon& icon, double px, const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The side rounds px up and the pixmap is sized in device pixels, e.g. px 22.5 at ratio 2
    // gives side 23 and a 46x46 pixmap.
    const int side = qCeil(px);
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(painter, QRectF(0, 0, side, side), icon, px, color);
    return pixmap;
}

double tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    double digit = 0;
    // The widest advance among the ten digits becomes the cell width for every digit.
    for (char c = '0'; c <= '9'; ++c) digit = qMax(digit, fm.horizontalAdvance(QLatin1Char(c)));
    double width = 0;
    // This uses the same advances paintTabular steps by, so the measured width matches the painted
    // width.
    for (const QChar ch : text) width += ch.isDigit() ? digit : fm.horizontalAdvance(ch);
    return width;
}

void paintTabular(QPainter& painter, const QPointF& baselineLeft, const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = qMax(digit, fm.horizontalAdvance(QLatin1Char(c)));
    painter.save();
    painter.setFont(font);
    double x = baselineLeft.x();
    for (const QChar ch : text) {
        if (ch.isDigit()) {
            const double w = fm.horizontalAdvance(ch);
            // Each digit is centred in its cell, e.g. a cell of 8 and a digit 5 wide shifts it by
            // 1.5.
            painter.drawText(QPointF(x + (digit - w) / 2, baselineLeft.y()), QString(ch));
            x += digit;
        } else {
            painter.drawText(QPointF(x, baselineLeft.y()), QString(ch));
            x += fm.horizontalAdvance(ch);
        }
    }
    painter.restore();
}

}  // namespace kasro
