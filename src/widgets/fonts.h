// Fonts and icons of the kit: one helper turns a text style's logical pixel size and weight into a QFont.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace kasro {

// The text family. Inter (Debian's fonts-inter) has every weight the kit uses (400 to 800);
// Noto Sans covers what Inter lacks.
inline constexpr const char* kTextFamily = "Inter";
inline constexpr const char* kFallbackFamily = "Noto Sans";
// The icon family: Material Icons (Debian's fonts-material-design-icons-iconfont), drawn by
// glyph name through the font's ligatures, so any icon of the set is one name away.
inline constexpr const char* kIconFamily = "Material Icons";

// A text font: size in logical pixels (fractions kept), CSS-like weight (400, 500, 600, 700, 800),
// letter spacing in logical pixels (negative tightens).
QFont uiFont(double px, int weight = 400, double letterSpacing = 0);

// The desktop's text scale (1 = its standard size) kept within 0.85..1.3, beyond which the
// layouts break.
double clampTextScale(double desktopScale);
// Every text and icon size is multiplied by this; 1 until the root view sets it.
void setTextScale(double scale);
double textScale();

// An icon is the glyph name of the icon set ("wifi_off", "error_outline"); empty means none.
using Icon = QString;

QFont iconFont(double px);
// Paints the icon centred in the rectangle at the given size.
void paintIcon(QPainter& painter, const QRectF& rect, const Icon& icon, double px, const QColor& color);
// Paints the icon on a square of rounded corners (radius 10) filled with `fill`: the badge that leads a
// painted list row.
void paintIconBadge(QPainter& painter, const QRectF& rect, const Icon& icon, double px, const QColor& fill,
                    const QColor& color);
// The icon as a picture (for QAction/QIcon users), at the device pixel ratio of the screen.
QPixmap iconPixmap(const Icon& icon, double px, const QColor& color);

// Paints a single line with digits of equal width ("tabular figures"), the other characters as
// they are; returns the width used. Qt 6.4 cannot switch the font feature on, so the kit spaces
// the digits itself where columns of numbers must line up.
double tabularWidth(const QFont& font, const QString& text);
void paintTabular(QPainter& painter, const QPointF& baselineLeft, const QFont& font, const QString& text);

}  // namespace kasro
