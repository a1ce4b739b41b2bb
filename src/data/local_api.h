// The local router: serves the shop's record paths from the store on this device. Each path and
// method is one row of a route table: its permission keys are checked first, then one store job runs
// with the caller's rights captured by value, then cost figures leave the answer of a user who may
// not see them.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "data/api_exception.h"
#include "data/json.h"
#include "data/repo_sales.h"

namespace kasro {

// Who makes a call, as plain values: the router reads it once per call from the session (through
// LocalApi::caller, set at start) and never touches the session itself.
struct Caller {
    QString role;
    QStringList perms;  // the effective permission names
    bool seeCost = false;
    SaleRights rights;

    // The owner passes everything; the old "categories" names count as "medicines".
    bool can(const QString& name) const;
};

class LocalApi {
public:
    LocalApi() = delete;
    using Query = QMap<QString, QString>;

    // The caller of the moment. Unset: a caller without any right.
    static std::function<Caller()> caller;

    // One request as a route sees it.
    struct Call {
        QStringList seg;  // the path's non-empty segments, before any "?"
        Query query;
        Json body = Json::object();
        Caller who;

        // Segment i (0: the resource), "" when absent.
        QString at(qsizetype i) const { return i < seg.size() ? seg[i] : QString(); }
        std::optional<QString> opt(const char* key) const;
        QString text(const char* key) const { return query.value(QString::fromLatin1(key)); }
        std::optional<qint64> num(const char* key) const;
    };
    using Run = QCoro::Task<Json> (*)(Call);

    // One row of a route table, in the columns the routes are written in.
    struct Route {
        QString method;  // "GET", "POST", "PUT" or "DELETE"
        // Segments, "{id}" standing for any one; the path may go on after them. ", paged" at the end:
        // only when the query asks for a page.
        QString path;
        // Every group must pass; within a group any one key suffices. Empty: open to every caller.
        std::vector<QStringList> perm;
        bool costs = false;  // the answer loses its cost figures for a caller who may not see costs
        Run run = nullptr;
    };
    // Every row, GET first, then POST, PUT and DELETE; within a method the first matching row serves.
    static const std::vector<Route>& routes();
    // The row serving a method and path, none when no row does.
    static const Route* route(const QString& method, const QString& path, bool paged);

    // Whether the first non-empty segment (before any "?") names one of the local resources.
    static bool handles(const QString& path);

    static QCoro::Task<Json> get(QString path, Query query);
    static QCoro::Task<Json> post(QString path, Json body);
    static QCoro::Task<Json> put(QString path, Json body);
    static QCoro::Task<Json> del(QString path);

    // The one answer for a path that no route serves.
    static ApiException notFound();
    static ApiException _forbidden();

    // Passes for the owner or when the caller holds any one of the keys; else _forbidden.
    static void _perm(const QStringList& keys, const Caller& who);
    static Json _costs(Json value, const Caller& who);
    // A whole number read from a query text: none for none and for a text that is not one.
    static std::optional<qint64> _int(const std::optional<QString>& text);
    // "1"/"true" -> true, "0"/"false" -> false, else none.
    static std::optional<bool> _flag(const std::optional<QString>& text);
    static bool _paged(const Query& query);
    // A copy of a map; anything else is an empty map.
    static Json _body(const Json& body);
    static SaleRights _rights(const Caller& who) { return who.rights; }
    static QStringList _segments(const QString& path);

private:
    static QCoro::Task<Json> _serve(QString method, QString path, Query query, Json body);
};

}  // namespace kasro
