// Routes as rows, for both routers: who makes a call (Caller), one request as a route sees it (Call),
// one row (Route), the paging keys every list reads (PageQuery), and the lookup of the row serving a
// path. Each store family declares its own rows (`static std::vector<Route> routes()`).
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/api_exception.h"

namespace kasro {

using Query = QMap<QString, QString>;

// The seller's three selling rights, captured by the caller when the request is made.
struct SaleRights {
    bool price = false;     // may sell at a price other than the batch or list price
    bool discount = false;  // may give a bill discount
    bool udhaar = false;    // may leave part of the bill unpaid
};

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

// A whole number read from a query text: none for none and for a text that is not one.
std::optional<qint64> queryInt(const std::optional<QString>& text);
// "1"/"true" -> true, "0"/"false" -> false, else none.
std::optional<bool> queryFlag(const std::optional<QString>& text);

// The keys every list read takes: "limit", "offset" and "paged" ("1": the answer is a page).
struct PageQuery {
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    bool paged = false;

    static std::optional<QString> opt(const Query& query, const char* key);
    static QString text(const Query& query, const char* key) { return query.value(QString::fromLatin1(key)); }
    static std::optional<qint64> num(const Query& query, const char* key) { return queryInt(opt(query, key)); }

protected:
    // Fills the paging keys of a family's query from the query texts.
    void readPage(const Query& query);
};

// One request as a route sees it.
struct Call {
    QStringList seg;  // the path's non-empty segments, before any "?"
    Query query;
    Json body = Json::object();
    Caller who;
    QString staff;  // the signed-in user's name, for the rows that record it

    // Segment i (0: the resource), "" when absent.
    QString at(qsizetype i) const { return i < seg.size() ? seg[i] : QString(); }
    // Segment i as a whole number, else the 404 error.
    qint64 idAt(qsizetype i) const;
    std::optional<QString> opt(const char* key) const { return PageQuery::opt(query, key); }
    QString text(const char* key) const { return PageQuery::text(query, key); }
    std::optional<qint64> num(const char* key) const { return PageQuery::num(query, key); }
};

// One row of a route table, in the columns the routes are written in.
struct Route {
    using Run = QCoro::Task<Json> (*)(Call);

    QString method;  // "GET", "POST", "PUT" or "DELETE"
    // Segments, "{id}" standing for any one; the path may go on after them. ", paged" at the end:
    // only when the query asks for a page.
    QString path;
    // Every group must pass; within a group any one key suffices. Empty: open to every caller.
    std::vector<QStringList> perm;
    bool costs = false;  // the answer loses its cost figures for a caller who may not see costs
    Run run = nullptr;
    bool ownerOnly = false;  // only the owner, whatever the grants

    // Refuses a caller who may not use the row (403), before anything runs.
    void check(const Caller& who) const;
};

// A table of rows with the row serving a method and path found without walking the table: the most
// specific pattern wins (more segments, then a paged row for a page, then a named segment over
// "{id}"), so the order in which the families give their rows does not matter. The patterns are split
// once, when the table is built: a lookup is one hash probe on the resource and a comparison of the
// few rows under it, with nothing built per call.
class RouteTable {
public:
    explicit RouteTable(std::vector<Route> rows);
    RouteTable(const RouteTable&) = delete;  // the index points into the rows
    RouteTable& operator=(const RouteTable&) = delete;
    const std::vector<Route>& rows() const { return m_rows; }
    const Route* find(const QString& method, const QStringList& seg, bool paged) const;
    // Whether any row starts with this resource (the first segment).
    bool serves(const QString& resource) const { return m_byResource.contains(resource); }

private:
    // A row's pattern after its resource.
    struct Pattern {
        const Route* row = nullptr;
        QStringList rest;
        std::vector<bool> any;  // per segment of `rest`: "{id}", which takes any segment
        qsizetype named = 0;    // segments of `rest` that are not "{id}"
        bool paged = false;
    };
    std::vector<Route> m_rows;
    QHash<QString, std::vector<Pattern>> m_byResource;  // resource -> its rows of every method, most specific first
};

// The non-empty segments of a path, before any "?".
QStringList pathSegments(const QString& path);
// The first of them, "" for none: what a router needs to tell whether a path is its own.
QString firstSegment(const QString& path);
ApiException routeNotFound();
// A row that only answers "Not found." (after its permission check).
QCoro::Task<Json> routeMissing(Call);
ApiException routeForbidden();

}  // namespace kasro
