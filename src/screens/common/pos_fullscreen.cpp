/*
 * Holds one process-wide flag that tells its listeners when it changes; toggle flips it, exit
 * clears it, and setValue emits only on a real change.
 */
#include "screens/common/pos_fullscreen.h"

namespace kasro {

void BoolNotifier::setValue(bool value) {
    if (m_value == value) return;
    m_value = value;
    Q_EMIT changed(value);
}

BoolNotifier& PosFullScreen::active() {
    static BoolNotifier* notifier = new BoolNotifier(false);
    return *notifier;
}

void PosFullScreen::toggle() { active().setValue(!active().value()); }

void PosFullScreen::exit() { active().setValue(false); }

}  // namespace kasro
