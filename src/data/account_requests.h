// The service requests of the account pages that are not the session's own: the e-mailed code
// and the service's public configuration.
#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"

namespace kasro {

// Asks the service to e-mail a 6-digit code to the address (trimmed); purpose "signup" or "reset".
// Always the service, never the local router; the answer is not read. Fails with the client's
// ApiException.
QCoro::Task<> requestEmailCode(QString email, QString purpose);

// The service's public configuration.
struct PublicConfig {
    // GET "/public/config", read as a map; fails with the client's ApiException.
    static QCoro::Task<Json> load();
    // Whether new accounts confirm their e-mail with a code.
    static bool emailVerify(const Json& config);
};

}  // namespace kasro
