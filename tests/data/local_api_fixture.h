// The local router over a fresh store: the caller is set per test as a role and a grant list, read
// again at every call as the session does.
#pragma once

#include <optional>

#include "core/perms.h"
#include "data/local_api.h"
#include "purchases_fixture.h"

namespace kasro::test {

class LocalApiTest : public PurchasesTest {
protected:
    void SetUp() override {
        PurchasesTest::SetUp();
        as(QStringLiteral("owner"));
        LocalApi::caller = [this] { return who; };
    }
    void TearDown() override {
        LocalApi::caller = {};
        PurchasesTest::TearDown();
    }

    // The caller from now on: a role with its grant list (none: no list at all).
    void as(const QString& role, std::optional<QStringList> grants = std::nullopt) {
        who = callerOf(Perms::effective(role, grants), role);
    }
    static Caller callerOf(const QStringList& perms, const QString& role = QStringLiteral("cashier")) {
        Caller c;
        c.role = role;
        c.perms = perms;
        c.seeCost = c.can(QStringLiteral("cost.view"));
        c.rights = {c.can(QStringLiteral("sale.price")), c.can(QStringLiteral("sale.discount")),
                    c.can(QStringLiteral("sale.udhaar"))};
        return c;
    }

    Json get(const QString& path, LocalApi::Query query = {}) { return runTask(LocalApi::get(path, std::move(query))); }
    Json post(const QString& path, const Json& body = Json::object()) { return runTask(LocalApi::post(path, body)); }
    Json put(const QString& path, const Json& body = Json::object()) { return runTask(LocalApi::put(path, body)); }
    Json del(const QString& path) { return runTask(LocalApi::del(path)); }
    // One call by method name.
    Json call(const QString& method, const QString& path, const Json& body = Json::object(),
              LocalApi::Query query = {}) {
        if (method == QLatin1String("GET")) return get(path, std::move(query));
        if (method == QLatin1String("POST")) return post(path, body);
        if (method == QLatin1String("PUT")) return put(path, body);
        return del(path);
    }
    qint64 jobs() const { return m_db->jobsQueued(); }

    Caller who;
};

}  // namespace kasro::test
