/*
 * Rows of the router, built once into an index by resource, answer a method and a path with the
 * row that serves them. Paths are first cut into segments; `RouteTable::find` then compares them
 * with the index. `Route::check` tests the caller against the row's grants before the row runs.
 * The query helpers turn the query's texts into numbers and flags, and each failure is thrown as
 * an `ApiException`.
 */
#include "data/route.h"

#include <algorithm>

#include "core/perms.h"

namespace kasro {

// The owner role passes whatever the name. Any other caller needs the name, after
// `Perms::normalize`, in its `perms`.
bool Caller::can(const QString& name) const {
    return role == QLatin1String("owner") || perms.contains(Perms::normalize(name));
}

// The text is trimmed before it is read: " 12 " gives 12, and "12a" or "" give none.
std::optional<qint64> queryInt(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 n = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Only these four exact texts count, with no trimming and no change of case, so "True" gives none.
std::optional<bool> queryFlag(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    if (*text == QLatin1String("1") || *text == QLatin1String("true")) return true;
    if (*text == QLatin1String("0") || *text == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<QString> PageQuery::opt(const Query& query, const char* key) {
    const auto it = query.constFind(QString::fromLatin1(key));
    if (it == query.cend()) return std::nullopt;
    return *it;
}

void PageQuery::readPage(const Query& query) {
    limit = num(query, "limit");
    offset = num(query, "offset");
    // An absent key reads as "", so only a "1" that is present asks for a page.
    paged = text(query, "paged") == QLatin1String("1");
}

qint64 Call::idAt(qsizetype i) const {
    // An index past the last segment and a segment that is not a whole number both give the 404
    // error.
    const auto id = queryInt(i < seg.size() ? std::optional<QString>(seg[i]) : std::nullopt);
    if (!id) throw routeNotFound();
    return *id;
}

// The owner returns before the `ownerOnly` test. A row with no `perm` groups lets every caller
// through.
void Route::check(const Caller& who) const {
    if (who.role == QLatin1String("owner")) return;
    if (ownerOnly) throw routeForbidden();
    for (const QStringList& keys : perm) {
        bool any = false;
        for (const QString& key : keys) any = any || who.can(key);
        if (!any) throw routeForbidden();
    }
}

RouteTable::RouteTable(std::vector<Route> rows) : m_rows(std::move(rows)) {
    static const QString pagedMark = QStringLiteral(", paged");
    static const QString any = QStringLiteral("{id}");
    for (const Route& row : m_rows) {
        QString text = row.path;
        // For example, "items/{id}, paged" becomes `paged` and "items/{id}". The resource "items"
        // is then taken off, which leaves `rest` ["{id}"], `any` [true] and `named` 0.
        const bool paged = text.endsWith(pagedMark);
        if (paged) text.chop(pagedMark.size());
        // `&row` points into `m_rows` after the move, which is why the table cannot be copied.
        Pattern p{&row, text.split(QLatin1Char('/')), {}, 0, paged};
        const QString resource = p.rest.takeFirst();
        for (const QString& part : p.rest) p.any.push_back(part == any);
        p.named = std::count(p.any.begin(), p.any.end(), false);
        m_byResource[resource].push_back(std::move(p));
    }
    // Rows that come first win: longer patterns, then a paged row, then more named segments.
    for (auto& list : m_byResource)
        std::stable_sort(list.begin(), list.end(), [](const Pattern& a, const Pattern& b) {
            if (a.rest.size() != b.rest.size()) return a.rest.size() > b.rest.size();
            if (a.paged != b.paged) return a.paged;
            return a.named > b.named;
        });
}

const Route* RouteTable::find(const QString& method, const QStringList& seg, bool paged) const {
    if (seg.isEmpty()) return nullptr;
    const auto it = m_byResource.constFind(seg.first());
    if (it == m_byResource.cend()) return nullptr;
    for (const Pattern& p : *it) {
        // `seg` holds the resource as well, so it needs more segments than `rest`, and any extra
        // segments are allowed. An unpaged row also serves a paged request.
        if (p.row->method != method || (p.paged && !paged) || seg.size() <= p.rest.size()) continue;
        bool same = true;
        // For ["items","5","moves"], the row "items/{id}/moves" sorts before "items/{id}" and
        // wins, though both match.
        for (qsizetype i = 0; same && i < p.rest.size(); ++i) same = p.any[i] || p.rest[i] == seg[i + 1];
        if (same) return p.row;
    }
    return nullptr;
}

QStringList pathSegments(const QString& path) {
    // For "/a//b?x=1", everything from "?" is dropped and the empty segments are skipped, which
    // gives ["a","b"].
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    return (mark < 0 ? path : path.left(mark)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString firstSegment(const QString& path) {
    const qsizetype end = [&path] {
        const qsizetype mark = path.indexOf(QLatin1Char('?'));
        return mark < 0 ? path.size() : mark;
    }();
    // For "//sales/3?x", the leading slashes are skipped and the read stops at the next "/" or at
    // "?", which gives "sales". No list is built.
    qsizetype start = 0;
    while (start < end && path[start] == QLatin1Char('/')) ++start;
    qsizetype stop = start;
    while (stop < end && path[stop] != QLatin1Char('/')) ++stop;
    return path.mid(start, stop - start);
}

ApiException routeNotFound() { return {QStringLiteral("Not found."), QStringLiteral("not_found"), 404}; }

// The `co_return` makes this a coroutine, so the thrown error travels in the task to whoever
// awaits it.
QCoro::Task<Json> routeMissing(Call) {
    throw routeNotFound();
    co_return Json();
}

ApiException routeForbidden() {
    return {QStringLiteral("You do not have permission for this."), QStringLiteral("NO_PERMISSION"), 403};
}

}  // namespace kasro
