/*
 * Keeps update state in one process-wide instance: setAvailable stores the found update and
 * signals, start only sets a flag, and prompting follows required.
 */
#include "sync/updates.h"

#include "sync/session.h"

namespace kasro {

Updates& Updates::instance() {
    static Updates one;
    return one;
}

void Updates::setAvailable(std::optional<UpdateInfo> info) {
    Updates& self = instance();
    self.m_available = std::move(info);
    Q_EMIT self.availableChanged();
}

void Updates::start() { instance().m_started = true; }

QCoro::Task<bool> Updates::shouldPrompt(UpdateInfo info) { co_return required(info); }

void Updates::_reset() {
    m_available.reset();
    m_started = false;
}

// True only for a shop in online mode whose upload is still pending.
bool deviceDataWaitingUpload() {
    const Session& s = Session::instance();
    return s.isOnlineMode() && s.uploadPending();
}

}  // namespace kasro
