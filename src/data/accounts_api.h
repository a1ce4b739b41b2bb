// The accounting router: serves the paths under "accounts" and "money-accounts" beside the local
// router. Until the books' routes are filled in, every one of them answers "Not found.".
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

#include "data/json.h"

namespace kasro {

class AccountsApi {
public:
    AccountsApi() = delete;
    using Query = QMap<QString, QString>;

    // Whether the first non-empty segment of the path (before any "?") is "accounts" or "money-accounts".
    static bool handles(const QString& path);

    static QCoro::Task<Json> get(QString path, Query query);
    static QCoro::Task<Json> post(QString path, Json body);
    static QCoro::Task<Json> put(QString path, Json body);
    static QCoro::Task<Json> del(QString path);

    // A whole number read from a query text: none for none and for a text that is not one.
    static std::optional<qint64> _int(const std::optional<QString>& text);
};

}  // namespace kasro
