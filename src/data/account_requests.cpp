/*
 * Sends the account pages' two direct requests through ApiClient's remote calls, bypassing the
 * routers; the configuration answer is read as a map, and emailVerify reads its email_verify flag
 * as a boolean.
 */
#include "data/account_requests.h"

#include "core/records.h"
#include "data/api_client.h"

namespace kasro {

QCoro::Task<> requestEmailCode(QString email, QString purpose) {
    Json body = Json::object();
    body["email"] = email.trimmed();
    body["purpose"] = purpose;
    auto task = ApiClient::instance().remotePost(QStringLiteral("/auth/email-code"), std::move(body));
    co_await std::move(task);
}

QCoro::Task<Json> PublicConfig::load() {
    auto task = ApiClient::instance().remoteGet(QStringLiteral("/public/config"));
    const Json answer = co_await std::move(task);
    co_return asMap(answer);
}

bool PublicConfig::emailVerify(const Json& config) { return asBool(asMap(config).value("email_verify", Json())); }

}  // namespace kasro
