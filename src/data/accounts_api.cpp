#include "data/accounts_api.h"

#include "data/local_api.h"

namespace kasro {

bool AccountsApi::handles(const QString& path) {
    const QStringList segments = LocalApi::_segments(path);
    if (segments.isEmpty()) return false;
    return segments.first() == QLatin1String("accounts") || segments.first() == QLatin1String("money-accounts");
}

QCoro::Task<Json> AccountsApi::get(QString, Query) {
    throw LocalApi::notFound();
    co_return Json();
}

QCoro::Task<Json> AccountsApi::post(QString, Json) {
    throw LocalApi::notFound();
    co_return Json();
}

QCoro::Task<Json> AccountsApi::put(QString, Json) {
    throw LocalApi::notFound();
    co_return Json();
}

QCoro::Task<Json> AccountsApi::del(QString) {
    throw LocalApi::notFound();
    co_return Json();
}

std::optional<qint64> AccountsApi::_int(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 n = text->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace kasro
