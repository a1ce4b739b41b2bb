#include "data/route.h"

#include <algorithm>

#include "core/perms.h"

namespace kasro {

bool Caller::can(const QString& name) const {
    return role == QLatin1String("owner") || perms.contains(Perms::normalize(name));
}

std::optional<qint64> queryInt(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 n = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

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
    paged = text(query, "paged") == QLatin1String("1");
}

qint64 Call::idAt(qsizetype i) const {
    const auto id = queryInt(i < seg.size() ? std::optional<QString>(seg[i]) : std::nullopt);
    if (!id) throw routeNotFound();
    return *id;
}

namespace {

const QString kPagedMark = QStringLiteral(", paged");

QStringList patternOf(const Route& row, bool* paged) {
    QString pattern = row.path;
    *paged = pattern.endsWith(kPagedMark);
    if (*paged) pattern.chop(kPagedMark.size());
    return pattern.split(QLatin1Char('/'));
}

}  // namespace

bool Route::matches(const QStringList& seg, bool paged) const {
    bool pagedRow = false;
    const QStringList parts = patternOf(*this, &pagedRow);
    if (pagedRow && !paged) return false;
    if (seg.size() < parts.size()) return false;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i] != QLatin1String("{id}") && parts[i] != seg[i]) return false;
    return true;
}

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
    struct Rank {
        qsizetype length;
        bool paged;
        qsizetype named;
    };
    QHash<const Route*, Rank> rank;
    for (const Route& row : m_rows) {
        bool paged = false;
        const QStringList parts = patternOf(row, &paged);
        const qsizetype named =
            std::count_if(parts.begin(), parts.end(), [](const QString& p) { return p != QLatin1String("{id}"); });
        rank.insert(&row, {parts.size(), paged, named});
        m_byStart[row.method + QLatin1Char(' ') + parts.first()].push_back(&row);
        m_resources.insert(parts.first(), true);
    }
    for (auto& list : m_byStart)
        std::stable_sort(list.begin(), list.end(), [&rank](const Route* a, const Route* b) {
            const Rank& x = rank[a];
            const Rank& y = rank[b];
            if (x.length != y.length) return x.length > y.length;
            if (x.paged != y.paged) return x.paged;
            return x.named > y.named;
        });
}

const Route* RouteTable::find(const QString& method, const QStringList& seg, bool paged) const {
    if (seg.isEmpty()) return nullptr;
    const auto it = m_byStart.constFind(method + QLatin1Char(' ') + seg.first());
    if (it == m_byStart.cend()) return nullptr;
    for (const Route* row : *it)
        if (row->matches(seg, paged)) return row;
    return nullptr;
}

QStringList pathSegments(const QString& path) {
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    return (mark < 0 ? path : path.left(mark)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

ApiException routeNotFound() { return {QStringLiteral("Not found."), QStringLiteral("not_found"), 404}; }

QCoro::Task<Json> routeMissing(Call) {
    throw routeNotFound();
    co_return Json();
}

ApiException routeForbidden() {
    return {QStringLiteral("You do not have permission for this."), QStringLiteral("NO_PERMISSION"), 403};
}

}  // namespace kasro
