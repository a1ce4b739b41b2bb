/*
 * Serves the app's local API from an in-process table of routes. get, post, put and del all funnel
 * into _serve. _serve finds a route by method, path segments and the paged flag, then reads the
 * current caller once and checks that caller's rights. It then awaits the route's job and, on
 * routes marked costs, strips cost fields for callers who may not see them.
 */
#include "data/local_api.h"

#include <algorithm>

#include "core/perms.h"
#include "data/store.h"

namespace kasro {

// An optional provider of the current caller. When it is empty, each call runs with a
// default-constructed Caller.
std::function<Caller()> LocalApi::caller;

const RouteTable& LocalApi::_table() {
    // The table is built once, on first use, from every repository's routes.
    static const RouteTable table = [] {
        std::vector<Route> all;
        for (auto part : {ReportsRepo::routes(), CatalogueRepo::routes(), StockRepo::routes(), CustomersRepo::routes(),
                          SalesRepo::routes(), QuotationsRepo::routes(), SuppliersRepo::routes(),
                          PurchasesRepo::routes(), ProductsRepo::routes()})
            all.insert(all.end(), part.begin(), part.end());
        static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                         QStringLiteral("DELETE")};
        // stable_sort groups routes by method while keeping each repository's own order within a
        // method. A method missing from the list gets index -1 and sorts first.
        std::stable_sort(all.begin(), all.end(), [](const Route& a, const Route& b) {
            return methods.indexOf(a.method) < methods.indexOf(b.method);
        });
        return RouteTable(std::move(all));
    }();
    return table;
}

const std::vector<LocalApi::Route>& LocalApi::routes() { return _table().rows(); }

const LocalApi::Route* LocalApi::route(const QString& method, const QString& path, bool paged) {
    return _table().find(method, pathSegments(path), paged);
}

bool LocalApi::handles(const QString& path) {
    const QString resource = firstSegment(path);
    return !resource.isEmpty() && _table().serves(resource);
}

QCoro::Task<Json> LocalApi::get(QString path, Query query) {
    return _serve(QStringLiteral("GET"), std::move(path), std::move(query), Json::object());
}
QCoro::Task<Json> LocalApi::post(QString path, Json body) {
    return _serve(QStringLiteral("POST"), std::move(path), {}, std::move(body));
}
QCoro::Task<Json> LocalApi::put(QString path, Json body) {
    return _serve(QStringLiteral("PUT"), std::move(path), {}, std::move(body));
}
QCoro::Task<Json> LocalApi::del(QString path) {
    return _serve(QStringLiteral("DELETE"), std::move(path), {}, Json::object());
}

QCoro::Task<Json> LocalApi::_serve(QString method, QString path, Query query, Json body) {
    Call call;
    call.seg = pathSegments(path);
    const Route* row = _table().find(method, call.seg, _paged(query));
    // An unknown route throws before the caller is read or any rights are checked.
    if (!row) throw notFound();
    call.query = std::move(query);
    // A body that is not an object is dropped, and call.body keeps its default.
    if (body.is_object()) call.body = std::move(body);
    // Read once: the rights of this call travel with it by value into the store job.
    call.who = caller ? caller() : Caller();
    row->check(call.who);
    // Copied here because call is moved into run() before _costs needs the caller again.
    const Caller who = call.who;
    Json answer = co_await row->run(std::move(call));
    if (row->costs) answer = _costs(std::move(answer), who);
    co_return answer;
}

void LocalApi::_perm(const QStringList& keys, const Caller& who) {
    // The owner role always passes. Anyone else needs at least one of the keys, so an empty key
    // list refuses every non-owner.
    if (who.role == QLatin1String("owner")) return;
    for (const QString& key : keys)
        if (who.can(key)) return;
    throw _forbidden();
}

Json LocalApi::_costs(Json value, const Caller& who) {
    // In place: a list of thousands of records is not copied on the caller's thread.
    if (!who.seeCost) Perms::dropCost(value);
    return value;
}

// Only the exact value "1" turns paging on.
bool LocalApi::_paged(const Query& query) { return query.value(QStringLiteral("paged")) == QLatin1String("1"); }

Json LocalApi::_body(const Json& body) { return body.is_object() ? body : Json::object(); }

}  // namespace kasro
