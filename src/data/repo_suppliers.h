// Suppliers: the supplier records, what the shop owes each, a supplier's ledger, and the payments made
// to suppliers outside a purchase.
#pragma once

#include <QString>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct SuppliersRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // The list's filters: the router's query keys "q", "limit", "offset".
    struct SupplierQuery : PageQuery {
        QString q;
        bool count = true;

        static SupplierQuery read(const Query& query);
    };

    static Json suppliersPage(Db& db, const SupplierQuery& query);
    static Json suppliers(Db& db, SupplierQuery query);
    static Json supplier(Db& db, const QString& uid);
    static Json supplierLedger(Db& db, const QString& uid);
    static Json saveSupplier(Db& db, const Json& body, const std::optional<QString>& uid);
    static Json deleteSupplier(Db& db, const QString& uid);
    // The money check, then the store write, in one worker job.
    static Json addSupplierPayment(Db& db, const Json& body);
    // The store write of a standalone payment, after the money check.
    static Json _addSupplierPayment(Db& db, const Json& body);
    static Json deleteSupplierPayment(Db& db, const QString& uid);
};

}  // namespace kasro
