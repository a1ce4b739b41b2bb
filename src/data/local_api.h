// The local router: serves the shop's record paths from the store on this device. Each path and
// method is one row of a route table; every store family gives its own rows (`routes()` in
// data/repo_<family>.h) and this router gathers them. A row's permission keys are checked first, then
// one store job runs with the caller's rights captured by value, then cost figures leave the answer
// of a user who may not see them.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/api_exception.h"
#include "data/route.h"

namespace kasro {

class LocalApi {
public:
    LocalApi() = delete;
    using Query = kasro::Query;
    using Call = kasro::Call;
    using Route = kasro::Route;
    using Run = Route::Run;

    // The caller of the moment. Unset: a caller without any right.
    static std::function<Caller()> caller;

    // Every family's rows, GET first, then POST, PUT and DELETE.
    static const std::vector<Route>& routes();
    // The row serving a method and path, none when no row does.
    static const Route* route(const QString& method, const QString& path, bool paged);

    // Whether the first non-empty segment (before any "?") names a resource some row serves.
    static bool handles(const QString& path);

    static QCoro::Task<Json> get(QString path, Query query);
    static QCoro::Task<Json> post(QString path, Json body);
    static QCoro::Task<Json> put(QString path, Json body);
    static QCoro::Task<Json> del(QString path);

    // The one answer for a path that no route serves.
    static ApiException notFound() { return routeNotFound(); }
    static ApiException _forbidden() { return routeForbidden(); }

    // Passes for the owner or when the caller holds any one of the keys; else _forbidden.
    static void _perm(const QStringList& keys, const Caller& who);
    static Json _costs(Json value, const Caller& who);
    // A whole number read from a query text: none for none and for a text that is not one.
    static std::optional<qint64> _int(const std::optional<QString>& text) { return queryInt(text); }
    // "1"/"true" -> true, "0"/"false" -> false, else none.
    static std::optional<bool> _flag(const std::optional<QString>& text) { return queryFlag(text); }
    static bool _paged(const Query& query);
    // A copy of a map; anything else is an empty map.
    static Json _body(const Json& body);
    static SaleRights _rights(const Caller& who) { return who.rights; }
    static QStringList _segments(const QString& path) { return pathSegments(path); }

private:
    static const RouteTable& _table();
    static QCoro::Task<Json> _serve(QString method, QString path, Query query, Json body);
};

}  // namespace kasro
