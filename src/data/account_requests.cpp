#include "data/account_requests.h"

#include "core/records.h"
#include "data/api_client.h"

namespace kasro {

QCoro::Task<> requestEmailCode(QString email, QString purpose) {
    Json body = Json::object();
    body["email"] = email.trimmed();
    body["purpose"] = purpose;
    co_await ApiClient::instance().remotePost(QStringLiteral("/auth/email-code"), std::move(body));
}

QCoro::Task<Json> PublicConfig::load() {
    const Json answer = co_await ApiClient::instance().remoteGet(QStringLiteral("/public/config"));
    co_return asMap(answer);
}

bool PublicConfig::emailVerify(const Json& config) { return asBool(asMap(config).value("email_verify", Json())); }

}  // namespace kasro
