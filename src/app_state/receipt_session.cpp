/*
 * Builds the receipt environment from the session's current values, and saves print preferences
 * through the session's settings store.
 */
#include "app_state/receipt_session.h"

namespace kasro {

ReceiptEnv sessionReceiptEnv() {
    const Session& s = Session::instance();
    ReceiptEnv env;
    env.shop = s.shop();
    env.currency = s.currency();
    env.settings = s.settingsMap();
    return env;
}

QCoro::Task<> savePrintPrefs(Session::Settings map) { co_await Session::instance().saveSettings(std::move(map)); }

}  // namespace kasro
