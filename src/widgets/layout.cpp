#include "widgets/layout.h"

#include <QWidget>

namespace kasro {

bool isWideWidth(int width) { return width >= kWideMinWidth; }

bool isWideLayout(const QWidget* context) {
    if (!context) return false;
    const QWidget* w = context->window();
    return isWideWidth(w ? w->width() : context->width());
}

}  // namespace kasro
