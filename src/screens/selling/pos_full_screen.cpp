/*
 * Holds the single process-wide full-screen flag; setActive stores a new value and emits changed
 * only when the value actually differs.
 */
#include "screens/selling/pos_full_screen.h"

namespace kasro {

PosFullScreen& PosFullScreen::instance() {
    static PosFullScreen one;
    return one;
}

void PosFullScreen::setActive(bool on) {
    PosFullScreen& self = instance();
    if (self.m_active == on) return;
    self.m_active = on;
    Q_EMIT self.changed(on);
}

}  // namespace kasro
