#include "sync/sync_catalog.h"

#include "app_state/session.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/data_bus.h"
#include "data/store.h"

namespace kasro {

QCoro::Task<> pullSharedCatalog() {
    Session& session = Session::instance();
    qint64 cursor = asInt(Json(session.setting(QStringLiteral("catalog_cursor"))));
    bool arrived = false;
    std::exception_ptr failure;
    try {
        for (int page = 0; page < kCatalogPages; ++page) {
            ApiClient::Query query;
            query.insert(QStringLiteral("since"), QString::number(cursor));
            query.insert(QStringLiteral("limit"), QStringLiteral("2000"));
            auto ask = ApiClient::instance().remoteGet(QStringLiteral("/catalog/pull"), query);
            Json answer = co_await std::move(ask);
            if (!answer.is_object()) answer = Json::object();
            // Only the object elements of each list; anything else of the answer is skipped.
            const Json categories = asList(answer.value("categories", Json()));
            const Json medicines = asList(answer.value("medicines", Json()));
            if (!categories.empty() || !medicines.empty()) {
                auto store = Repo::job(&Repo::applyCatalog, categories, medicines);
                co_await std::move(store);
                arrived = true;
            }
            const qint64 next = asInt(answer.value("cursor", Json()));
            // A cursor that stays would ask for the same page again: the catalogue is complete.
            if (next == cursor) break;
            cursor = next;
            auto save = session.saveSettings(oneSetting(QStringLiteral("catalog_cursor"), QString::number(next)));
            co_await std::move(save);
            if (!asBool(answer.value("more", Json()))) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Lists reload once for the whole pull, also when a later page failed.
    if (arrived) DataBus::instance().bump();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kasro
