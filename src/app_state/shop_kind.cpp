/*
 * Keeps the shop's business kind in the "biz_kind" setting. hasFeature reads it, saveBizKind
 * writes it, and refreshBizKind takes it from the service's /auth/me answer, with bizKindRefreshed
 * limiting that to one request per run unless forced.
 */
#include "app_state/shop_kind.h"

#include "app_state/session.h"
#include "core/biz_kinds.h"
#include "core/records.h"
#include "data/api_client.h"

namespace kasro {

bool bizKindRefreshed = false;

bool hasFeature(const QString& feature) {
    return kindHasFeature(Session::instance().setting(QStringLiteral("biz_kind")), feature);
}

QCoro::Task<> saveBizKind(QString kind) {
    Session& session = Session::instance();
    const Session::Settings map = oneSetting(QStringLiteral("biz_kind"), kind);
    if (session.isOnlineMode()) {
        Json body = Json::object();
        body["biz_kind"] = kind;
        co_await ApiClient::instance().remotePut(QStringLiteral("/shop/kind"), std::move(body));
        // Only reached once remotePut returned, so a service error leaves the local kind
        // untouched.
        co_await session.saveSettings(map);
    } else {
        co_await session.saveShop(map);
    }
}

QCoro::Task<> refreshBizKind(bool force) {
    Session& session = Session::instance();
    if (!session.isOnlineMode() || (bizKindRefreshed && !force)) co_return;
    // Set before the request, so a failing request still counts as this run's refresh.
    bizKindRefreshed = true;
    try {
        const Json shop =
            asMap(asMap(co_await ApiClient::instance().remoteGet(QStringLiteral("/auth/me"))).value("shop", Json()));
        if (!shop.contains("biz_kind")) co_return;
        const qint64 pushed = asInt(Json(session.setting(QStringLiteral("profile_pushed"))));
        const qint64 changedAt = asInt(Json(session.setting(QStringLiteral("profile_at"))));
        // A profile change not yet pushed keeps the local kind: pushed 5 and changed at 7 returns
        // here.
        if (pushed < changedAt) co_return;
        const QString kind = textOf(shop["biz_kind"]);
        if (kind != session.setting(QStringLiteral("biz_kind")))
            co_await session.saveSettings(oneSetting(QStringLiteral("biz_kind"), kind));
    } catch (...) {
    }
}

}  // namespace kasro
