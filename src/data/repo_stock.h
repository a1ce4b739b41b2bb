// Stock and batches: the move writer, batch allocation, batch lists, the inventory summary, the move
// history, write-offs, stock counts, usage of raw materials, batch numbers and the low-stock level.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "data/repo.h"

namespace kasro {

struct StockRepo : RepoFrame {
    // This family's rows of the local router (data/local_api.h).
    static std::vector<Route> routes();
    struct BatchQuery : PageQuery {
        QString filter;  // "expiring", "expired", else every batch in stock
        std::optional<QString> medicine;
        QString q;
        bool count = true;

        static BatchQuery read(const Query& query);
    };
    struct MoveQuery : PageQuery {
        std::optional<QString> medicine;
        bool count = true;

        static MoveQuery read(const Query& query);
    };
    // Batch uid -> quantity already allocated by earlier lines of the same write.
    using Taken = QHash<QString, double>;

    static Json batchesPage(Db& db, const BatchQuery& query);
    static Json batches(Db& db, BatchQuery query);
    static Json inventorySummary(Db& db);
    static Json stockMovesPage(Db& db, const MoveQuery& query);
    static Json stockMoves(Db& db, MoveQuery query);
    static Json writeOffBatch(Db& db, const QString& batchUid, const QString& reason, const QString& note);
    static Json adjustBatch(Db& db, const QString& batchUid, double counted, const QString& note);
    static Json useRaw(Db& db, const QString& uid, double qty, const QString& note);
    static Json purchaseBatches(Db& db, const QString& uid);
    static QString nextBatchNo(Db& db, const QString& uid);
    static Json reorderInfo(Db& db);
    static Json setReorder(Db& db, qint64 level, const QString& scope);

    // The one writer of stock: a move rounded to 2 decimals (0 writes nothing), with its frozen unit cost.
    static void _move(Txn& txn, const QString& medicineUid, const QString& batchUid, const QString& reason,
                      const QString& date, const QString& ref, double qty, const QString& srcUid = {});
    // Takes qty out of the product's sellable batches, earliest expiry first (a chosen batch first).
    static Json _allocate(Txn& txn, const QString& medicineUid, const QString& name,
                          const std::optional<QString>& chosen, Taken& taken, double basePrice, double qty);
    // A batch's stock as an SQL expression over the batch `b` and its kept row `k` (batches b LEFT JOIN
    // batch_stock k ON k.batch_uid = b.uid): one row while the kept figure is current, else the sum of the
    // batch's moves; null for a batch without moves.
    static const QString& _stockOf();
    // A quantity as a shortage message shows it: 2 decimals at most, no trailing zeros.
    static QString _qtyText(double qty);
    // The read behind both batch lists: the batch records of one page (a whole list when asked for
    // one), with the count and sums when the query wants them.
    static Page _batchList(Db& db, const BatchQuery& query);
};

}  // namespace kasro
