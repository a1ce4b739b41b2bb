/*
 * Builds a KitButton with a fixed floating style and keeps it pinned to its host's bottom-right
 * corner. It watches the host's resize and layout-request events through an event filter,
 * re-placing and raising itself each time.
 */
#include "widgets/floating_button.h"

#include <QEvent>

#include "core/theme.h"

namespace kasro {

namespace {
ButtonStyle floatingStyle() {
    ButtonStyle s;
    s.background = [] { return AppColors::teal700(); };
    s.foreground = [] { return QColor(Qt::white); };
    s.minimumSize = {0, 52};
    s.paddingH = 20;
    s.radius = 16;
    s.fontPx = 14;
    s.weight = 700;
    s.iconPx = 22;
    return s;
}
}  // namespace

FloatingButton::FloatingButton(const QString& label, const Icon& icon, std::function<void()> onPressed, QWidget* host)
    : KitButton(label, icon, floatingStyle(), host) {
    setOnPressed(std::move(onPressed));
    // The filter on the host is what lets place() run again whenever the host changes size;
    // without a host the button is placed once and never moves.
    if (host) host->installEventFilter(this);
    place();
    raise();
}

bool FloatingButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) place();
    return KitButton::eventFilter(watched, event);
}

void FloatingButton::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const QSize size = sizeHint();
    // The hint sets the size and the 16 px inset sets the position, e.g. host 400x300 with hint
    // 150x52 gives x = 234, y = 232.
    setGeometry(host->width() - 16 - size.width(), host->height() - 16 - size.height(), size.width(), size.height());
    raise();
}

}  // namespace kasro
