// Catalogue reads: the product list and its pages, the product record, sellable batches, packing and
// barcode levels, expiry keys, top sellers and categories.
#pragma once

#include <QString>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct CatalogueRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    // What the product list is asked for: the router's query keys "catalog", "category", "filter",
    // "limit", "offset" and "q".
    struct MedicineQuery : PageQuery {
        std::optional<bool> catalog;  // none: shared products included
        QString category;
        QString filter;
        QString q;
        bool count = true;

        static MedicineQuery read(const Query& query);
    };

    // {rows, total, own}: own products by name, then the shared ones, paged as one sequence.
    static Json medicinesPage(Db& db, const MedicineQuery& query);
    // The rows of medicinesPage without counting.
    static Json medicines(Db& db, MedicineQuery query);
    static Json medicine(Db& db, const QString& uid);
    // The shop's own active products that carry exactly this code (box or strip barcode, or code),
    // by name; at most a few: a scan's one look-up.
    static Json byCode(Db& db, const QString& code);
    static Json products(Db& db, bool catalog);
    // {rows, more}: the list of products(catalog) with only what the selling screen and the Add stock
    // page read of each record, the first `limit` (at most 50,000); more: rows follow past the limit.
    static Json slimProducts(Db& db, bool catalog, std::optional<qint64> limit);
    static Json topSellers(Db& db);
    static Json categories(Db& db);
    static qint64 alertDays(Db& db);
    // {"kind"}: the kind of shop whose suggested categories the categories page last showed ("" when none).
    static Json suggestKind(Db& db);
    static Json setSuggestKind(Db& db, const QString& kind);

    // Product uid -> its sellable batches, earliest expiry first; with a uid only that product's.
    static Json _sellBatches(Db& db, const std::optional<QString>& uid = std::nullopt);

    static Json packing(qint64 packSize, qint64 stripSize, const Json& packUnit, const Json& stripUnit,
                        const Json& buyUnit, const Json& sellUnit, const Json& stripBarcode, const Json& packBarcode);
    // A stored pack or strip size: its whole part, at least 1.
    static qint64 packOf(const Json& value);
    // A pack or strip size from a form: a whole number from 1 to 10000, else a bad_request.
    static qint64 _packIn(const Json& value);
    // "pack", "strip", "unit" or none.
    static std::optional<QString> barcodeLevel(const Json& record, const QString& code);
    // "made", "raw" or empty.
    static QString _kindOf(const Json& row);
    // The day key of a stored expiry, or empty.
    static QString _expiryKey(const Json& value);
    // Adds "expired", "days_left" and "expiring" to a batch row.
    static void _batchStatus(Json& row, const QString& expiryKey, const QString& today, qint64 alertDays);
};

}  // namespace kasro
