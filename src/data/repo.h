// The local store's frame: the write gate and its transaction, ids, document numbers, dates, paging,
// settings, money accounts and the store's errors. Families of operations build on it in repo_*.cpp.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/api_exception.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/json.h"
#include "data/repo_dues.h"
#include "data/repo_sales.h"

namespace kasro {

// One open transaction as store code sees it. Lives only inside the body given to Repo::_write.
// `db` is the connection itself, for the family's own SELECT and raw statements.
class Txn {
public:
    explicit Txn(Db& db) : db(db) {}
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;

    Db& db;

    // Inserts values (a map of column -> value); keeps a non-empty "uid" given, else makes one.
    // Answers the row's uid. The caller's map is not changed.
    QString insert(const QString& table, const Json& values);
    // Sets the given columns of one row; an empty map runs nothing.
    void update(const QString& table, const QString& uid, const Json& values);
    qint64 remove(const QString& table, const QString& uid);
    qint64 removeWhere(const QString& table, const QString& column, const Json& value);
    // The next document number of the table, or none while the sync service numbers documents.
    std::optional<qint64> nextNo(const QString& table);
};

class Repo : public RepoSales, public RepoDues {
public:
    // ---- the database and the asynchronous face for UI-thread callers ----
    static Repo& instance();
    // The database the store works on: the application's unless another was set (tests).
    AppDb& db();
    // Points the store at another database; the books' cache is dropped with it.
    void useDb(AppDb* db);

    // Runs fn(Db&) as one job on the database worker and resumes on the caller's thread.
    template <class F>
    auto call(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>> {
        return db().run(std::move(fn));
    }
    // Runs body(Txn&) through the write gate as one job on the worker.
    template <class F>
    auto write(F body) -> QCoro::Task<std::invoke_result_t<F, Txn&>> {
        return db().run([body = std::move(body)](Db& c) mutable { return _write(c, body); });
    }

    QCoro::Task<Json> getSettings();
    QCoro::Task<> saveSettings(Json map);
    QCoro::Task<Json> shopInfo();
    QCoro::Task<Json> moneyAccounts();
    QCoro::Task<Json> counts();

    // ---- hooks and the change counter (any thread) ----
    using WriteBlock = std::function<std::optional<QString>()>;
    // The write gate: asked on the database worker before every store write; a text refuses the write
    // with it. The hook must only read state that is safe to read from another thread.
    static void setWriteBlock(WriteBlock hook);
    static std::optional<QString> writeBlock();
    // Run on the UI thread after every committed change.
    static void setOnChange(std::function<void()> hook);
    static qint64 changeCounter();
    // Raises the change counter, then runs the change hook on the UI thread (queued).
    static void notifyChanged();

    // ---- the write frame (worker only) ----
    // One transaction behind the write gate; the change signal follows only a commit.
    template <class F>
    static auto _write(Db& db, F&& body) -> std::invoke_result_t<F, Txn&> {
        using R = std::invoke_result_t<F, Txn&>;
        if (auto refusal = writeBlock()) throw ApiException(*refusal, QStringLiteral("read_only"), 402);
        Txn txn(db);
        if constexpr (std::is_void_v<R>) {
            db.transaction([&] { body(txn); });
            notifyChanged();
        } else {
            R result = db.transaction([&] { return body(txn); });
            notifyChanged();
            return result;
        }
    }

    // ---- ids, numbers, dates (pure, any thread) ----
    static QString newUid();
    static QString docNo(const QString& prefix, const Json& no);
    static QString toDb();
    static QString todayKey();
    static std::optional<QString> normDate(const Json& value);
    static std::vector<QString> range(const Json& from, const Json& to);
    static QString addDays(const QString& day, qint64 n);
    static double round2(double x);
    static double _n(const Json& value);
    static QString _clip(const QString& text, qsizetype n);
    static QString _pad(qint64 n);
    static bool isDayKey(const QString& text);

    // ---- paged lists (worker only) ----
    struct Page {
        Json rows = Json::array();
        Json sums = Json::object();  // sum name -> real, in the order asked
        qint64 total = 0;
    };
    using Sums = std::vector<std::pair<QString, QString>>;  // sum name -> SQL expression
    static qint64 _cap(std::optional<qint64> limit, qint64 defaultLimit);
    static qint64 _skip(std::optional<qint64> offset);
    static Page _page(Db& db, const QString& sql, const Json& args, bool count, qint64 defaultLimit,
                      std::optional<qint64> limit, std::optional<qint64> offset, const Sums& sums = {});
    static Json _paged(const Json& rows, qint64 total, const Json& sum = Json());
    static Json _rowsOf(const Json& answer);
    static Json _row(const Json& record);

    // ---- settings and shop (worker only; settings are neither gated nor signalled) ----
    static Json getSettings(Db& db);
    static void saveSettings(Db& db, const Json& map);
    static Json shopInfo(Db& db);
    static double reorderDefault(Db& db);
    static double _taxPercent(Db& db);

    // ---- money accounts, counts, hidden catalogue rows (worker only) ----
    static Json moneyAccounts(Db& db);
    static QString moneyAccount(Txn& txn, const Json& code);
    static QString moneyAccount(Db& db, const Json& code);
    static Json counts(Db& db);
    static void _hide(Txn& txn, const QString& table, const QString& uid);

    // ---- errors ----
    static ApiException _bad(const QString& message);
    static ApiException _notFound(const QString& message);
    static ApiException _conflict(const QString& message);
    static ApiException _noRight(const QString& action);

    // Table and column names are written into SQL text, so only plain names pass.
    static QString _ident(const QString& name);

    // ================================================================ catalogue reads (repo_catalogue.cpp)
    // What the product list is asked for: the router's query keys "catalog", "category", "filter",
    // "limit", "offset" and "q".
    struct MedicineQuery {
        std::optional<bool> catalog;  // none: shared products included
        QString category;
        QString filter;
        std::optional<qint64> limit;
        std::optional<qint64> offset;
        QString q;
        bool count = true;
    };
    QCoro::Task<Json> medicinesPage(MedicineQuery query);
    QCoro::Task<Json> medicines(MedicineQuery query);
    QCoro::Task<Json> medicine(QString uid);
    QCoro::Task<Json> products(bool catalog);
    QCoro::Task<Json> topSellers();
    QCoro::Task<Json> categories();
    QCoro::Task<qint64> alertDays();

    // {rows, total, own}: own products by name, then the shared ones, paged as one sequence.
    static Json medicinesPage(Db& db, const MedicineQuery& query);
    // The rows of medicinesPage without counting.
    static Json medicines(Db& db, MedicineQuery query);
    static Json medicine(Db& db, const QString& uid);
    static Json products(Db& db, bool catalog);
    static Json topSellers(Db& db);
    static Json categories(Db& db);
    static qint64 alertDays(Db& db);
    // Product uid -> its sellable batches, earliest expiry first; with a uid only that product's.
    static Json _sellBatches(Db& db, const std::optional<QString>& uid = std::nullopt);
    // The same for the given product uids only.
    static Json _sellBatchesOf(Db& db, const QStringList& uids);
    // _page for a list whose order is its own clause: the count and sums run on the unordered
    // statement, so they never sort the whole list.
    static Page _pageOrdered(Db& db, const QString& sql, const QString& orderBy, const Json& args, bool count,
                             qint64 defaultLimit, std::optional<qint64> limit, std::optional<qint64> offset,
                             const Sums& sums = {});

    static Json packing(qint64 packSize, qint64 stripSize, const Json& packUnit, const Json& stripUnit,
                        const Json& buyUnit, const Json& sellUnit, const Json& stripBarcode, const Json& packBarcode);
    static qint64 packOf(const Json& value);
    // A LIKE pattern (ESCAPE '\') that finds the text anywhere, its own % and _ taken literally.
    static QString _contains(const QString& text);
    // "pack", "strip", "unit" or none.
    static std::optional<QString> barcodeLevel(const Json& record, const QString& code);
    static QString _kindOf(const Json& row);
    static QString _expiryKey(const Json& value);
    static std::optional<qint64> _daysLeft(const QString& expiryKey);
    // Adds "expired", "days_left" and "expiring" to a batch row.
    static void _batchStatus(Json& row, const QString& expiryKey, const QString& today, qint64 alertDays);
    static qint64 _packIn(const Json& value);
    static QString _qtyText(double qty);
    static Json _kindFields(const Json& row);
    static Json _options(const Json& value);
    // batches: the product's sellable batches, or null when not known.
    static Json _medOut(const Json& row, const Json& batches = Json());
    static Json _catalogOut(const Json& row);

    // ================================================================ stock and batches (repo_stock.cpp)
    struct BatchQuery {
        QString filter;  // "expiring", "expired", else every batch in stock
        std::optional<qint64> limit;
        std::optional<QString> medicine;
        std::optional<qint64> offset;
        QString q;
        bool count = true;
    };
    struct MoveQuery {
        std::optional<qint64> limit;
        std::optional<QString> medicine;
        std::optional<qint64> offset;
        bool count = true;
    };
    // Batch uid -> quantity already allocated by earlier lines of the same write.
    using Taken = QHash<QString, double>;

    QCoro::Task<Json> batchesPage(BatchQuery query);
    QCoro::Task<Json> batches(BatchQuery query);
    QCoro::Task<Json> inventorySummary();
    QCoro::Task<Json> stockMovesPage(MoveQuery query);
    QCoro::Task<Json> stockMoves(MoveQuery query);
    QCoro::Task<Json> writeOffBatch(QString batchUid, QString reason, QString note);
    QCoro::Task<Json> adjustBatch(QString batchUid, double counted, QString note);
    QCoro::Task<Json> useRaw(QString uid, double qty, QString note);
    QCoro::Task<Json> purchaseBatches(QString uid);
    QCoro::Task<QString> nextBatchNo(QString uid);
    QCoro::Task<Json> reorderInfo();
    QCoro::Task<Json> setReorder(qint64 level, QString scope);

    // The one writer of stock: a move rounded to 2 decimals (0 writes nothing), with its frozen unit cost.
    static void _move(Txn& txn, const QString& medicineUid, const QString& batchUid, const QString& reason,
                      const QString& date, const QString& ref, double qty, const QString& srcUid = {});
    static Json batchesPage(Db& db, const BatchQuery& query);
    static Json batches(Db& db, BatchQuery query);
    static Json inventorySummary(Db& db);
    static Json stockMovesPage(Db& db, const MoveQuery& query);
    static Json stockMoves(Db& db, MoveQuery query);
    static Json writeOffBatch(Db& db, const QString& batchUid, const QString& reason, const QString& note);
    static Json adjustBatch(Db& db, const QString& batchUid, double counted, const QString& note);
    // Takes qty out of the product's sellable batches, earliest expiry first (a chosen batch first).
    static Json _allocate(Txn& txn, const QString& medicineUid, const QString& name,
                          const std::optional<QString>& chosen, Taken& taken, double basePrice, double qty);
    static Json useRaw(Db& db, const QString& uid, double qty, const QString& note);
    static Json _batchRow(Db& db, const QString& batchUid);
    static Json purchaseBatches(Db& db, const QString& uid);
    static QString nextBatchNo(Db& db, const QString& uid);
    static Json reorderInfo(Db& db);
    static Json setReorder(Db& db, qint64 level, const QString& scope);

    // ================================================================ product and category writes (repo_products.cpp)
    QCoro::Task<Json> saveMedicine(Json body, std::optional<QString> uid = std::nullopt);
    QCoro::Task<Json> adoptMedicine(QString uid);
    QCoro::Task<Json> deleteMedicine(QString uid);
    QCoro::Task<Json> saveCategory(Json body, std::optional<QString> uid = std::nullopt);
    QCoro::Task<Json> deleteCategory(QString uid);

    static Json saveMedicine(Db& db, const Json& body, const std::optional<QString>& uid = std::nullopt);
    static Json adoptMedicine(Db& db, const QString& uid);
    static Json deleteMedicine(Db& db, const QString& uid);
    static Json saveCategory(Db& db, const Json& body, const std::optional<QString>& uid = std::nullopt);
    static Json deleteCategory(Db& db, const QString& uid);
    // The shop's own product row, taking a shared product over when needed; null when neither exists.
    static Json _shopMedicine(Txn& txn, const QString& uid);
    static std::optional<QString> _adoptCategory(Txn& txn, const QString& uid);
    static QString _icon(const Json& value);

private:
    Repo() = default;
    AppDb* m_db = nullptr;
};

}  // namespace kasro
