// Product and category writes: saving with its checks and opening stock, taking shared items over,
// deleting or archiving.
#pragma once

#include <QString>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct ProductsRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    static Json saveMedicine(Db& db, const Json& body, const std::optional<QString>& uid = std::nullopt);
    static Json adoptMedicine(Db& db, const QString& uid);
    static Json deleteMedicine(Db& db, const QString& uid);
    static Json saveCategory(Db& db, const Json& body, const std::optional<QString>& uid = std::nullopt);
    static Json deleteCategory(Db& db, const QString& uid);

    // The shop's own product row, taking a shared product over when needed; null when neither exists.
    static Json _shopMedicine(Txn& txn, const QString& uid);
};

}  // namespace kasro
