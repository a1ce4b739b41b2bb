// What receipts read of the session, and the saving of the print preferences through it.
#pragma once

#include <QCoroTask>

#include "app_state/session.h"
#include "core/receipt/receipt.h"

namespace kasro {

// The signed-in shop, the currency and the settings, read at the moment of the call.
ReceiptEnv sessionReceiptEnv();

// Stores print settings (print_paper, print_logo, print_qr) through the session, which tells its
// listeners; the next print, share or test print uses them.
QCoro::Task<> savePrintPrefs(Session::Settings map);

}  // namespace kasro
