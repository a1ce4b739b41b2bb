#include "data/repo_customers.h"

#include "data/records.h"

namespace kasro {

namespace {

QString partyText(const Json& body, const char* key) {
    return body.is_object() ? asStr(body.value(key, Json())).trimmed() : QString();
}

}  // namespace

Json CustomersRepo::_party(const Json& body, bool email) {
    const QString name = partyText(body, "name");
    if (name.isEmpty()) throw _bad(QStringLiteral("Enter a name"));
    Json rec = Json::object();
    rec["name"] = name;
    rec["phone"] = partyText(body, "phone");
    if (email) rec["email"] = partyText(body, "email");
    rec["address"] = partyText(body, "address");
    const Json opening = body.is_object() ? body.value("opening_balance", Json()) : Json();
    rec["opening_balance"] = _amount(round2(_n(opening)), QStringLiteral("The amount is too large"));
    rec["note"] = partyText(body, "note");
    rec["active"] = 1;
    return rec;
}

}  // namespace kasro
