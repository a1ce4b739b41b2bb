// The five status tones and their colours, read from the current palette at every call.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kasro {

enum class Tone { ok, warn, bad, info, neutral };

QColor toneFg(Tone tone);
QColor toneBg(Tone tone);

// The painted status pill of a list row: the text (12 unless told, heavy) on the tone's colour with curved ends,
// 10 of room each side unless told; its width for a text.
int tonePillWidth(const QString& text, double px = 12, int padding = 20);
// A text wider than the box is cut short with an ellipsis.
void paintTonePill(QPainter& p, const QRectF& box, const QString& text, Tone tone, double px = 12);

}  // namespace kasro
