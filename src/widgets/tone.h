// The five status tones and their colours, read from the current palette at every call.
#pragma once

#include <QColor>

namespace kasro {

enum class Tone { ok, warn, bad, info, neutral };

QColor toneFg(Tone tone);
QColor toneBg(Tone tone);

}  // namespace kasro
