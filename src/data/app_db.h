// The local database and the one worker thread that owns its connection.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data/api_exception.h"
#include "data/db.h"

namespace kasro {

struct SyncTable;

namespace test {
class AppDbSchemaTest;
}

class AppDb {
public:
    // The schema version that this copy of Kasro writes and reads.
    static constexpr int kVersion = 26;
    // How long a statement waits for a lock held by another connection before it fails.
    static constexpr int kBusyTimeoutMs = 5000;
    // The worker's page cache (KiB): a large shop's catalogue and its indexes stay in memory instead of
    // being read through the system on every search.
    static constexpr int kCacheKiB = 64 * 1024;

    // path: a file, or ":memory:" for a private database (tests).
    explicit AppDb(QString path, int busyTimeoutMs = kBusyTimeoutMs);
    ~AppDb();
    AppDb(const AppDb&) = delete;
    AppDb& operator=(const AppDb&) = delete;

    // The process's database: filePath(), opened on its first job.
    static AppDb& instance();
    // <application data>/data, or the folder named by KASRO_DATA_DIR.
    static QString dbFolder();
    // dbFolder() joined with "kasro.db".
    static QString filePath();

    const QString& path() const { return m_path; }

    // The triggers that keep the open sales' sums (and the customers' figures they read): while any is
    // missing from a file, the sums may have missed a write and are not read.
    static const QStringList& saleDueTriggers();

    // Blocks until every job queued so far has run. The application calls it as it shuts down, so no
    // job is still running while the process's static data is destroyed.
    void drain();

    // Opens the file now (creating or upgrading it) instead of on the first job. A failure arrives as
    // an ApiException whose message says what is wrong with the file.
    QCoro::Task<> open();

    // Queues fn(Db&) on the worker; jobs run one at a time in the order given. The task resumes on the
    // caller's thread with fn's result. An ApiException from fn arrives unchanged; any other failure
    // arrives as the store's database error. The first job opens the file; when that fails, the job
    // fails with the open's error and the next job tries to open it again.
    template <class F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>>;
    // How many jobs have been queued on this database so far (any thread).
    qint64 jobsQueued() const { return m_jobs.load(); }

    // Brings a connection to this schema in one transaction: a new file's tables, or the upgrade of an
    // older one; a file of a later version is refused. The open runs it, and so does the local service
    // for its shop files.
    static void migrate(Db& db);

    // Whether an open is bringing an older file up to this version now (any thread): on a large shop that
    // takes a while, and the start-up screen says what is happening.
    static bool upgrading();
    // Marks an upgrade for as long as it lives.
    class UpgradeMark {
    public:
        UpgradeMark();
        ~UpgradeMark();
        UpgradeMark(const UpgradeMark&) = delete;
        UpgradeMark& operator=(const UpgradeMark&) = delete;
    };

    // Schema. Statements are gathered into a batch and run together inside the open's transaction.
    using Batch = QStringList;
    // Table name -> columns to add when missing, in order.
    using Additions = std::vector<std::pair<QString, QStringList>>;

private:
    // The schema steps and the error texts are the open's own; tests reach them through their fixture.
    friend class test::AppDbSchemaTest;

    // Turns a failure on the worker into what the awaiting caller sees.
    static ApiException toApiError(std::exception_ptr error);
    // The error shown when the file cannot be opened: sqliteCode is the (extended) SQLite result code.
    static ApiException openError(int sqliteCode, const QString& detail, const QString& path);

    // The create step of a new file.
    static void _create(Db& db);
    // The upgrade step of a file of an older version (1 to kVersion - 1) up to kVersion.
    static void _upgrade(Db& db, int oldVersion);
    static void _catalogTables(Batch& batch);
    static void _bookTables(Batch& batch);
    static void _moveCostTable(Batch& batch);
    // The product search: trigram indexes over the names of own and shared products, kept by triggers
    // and filled from the rows already there, and the barcode indexes.
    static void _searchIndexes(Batch& batch);
    // The list-order indexes of own and shared products.
    static void _listIndexes(Batch& batch);
    // The document-number indexes and the covering index of the stock moves by batch.
    static void _numberIndexes(Batch& batch);
    // The order and status indexes of the quotations list.
    static void _quotationIndexes(Batch& batch);
    // The customers' figures kept up by triggers (sales, sales total, latest sale, payments) and the
    // list-order index of the active customers.
    static void _customerSums(Batch& batch);
    // The quotations search index, in place of the status index.
    static void _quotationSearchIndex(Batch& batch);
    // The trigram index of the quotations' customers and phones, with each one's status and total.
    static void _quotationTextIndex(Batch& batch);
    // A product's stock moves in date order, in place of the index on the product alone.
    static void _productMovesIndex(Batch& batch);
    // The plain product list's totals, own and shared by category, kept by triggers and filled from the
    // rows already there.
    static void _productTotals(Batch& batch);
    // A sale's lines with what the period reads take from them, in place of the index on the sale alone,
    // and the payments by date with their method and amount.
    static void _periodIndexes(Batch& batch);
    // Each open sale's amount in cents and each party's sum of them, kept by triggers and filled from the
    // rows already there.
    static void _saleDues(Batch& batch);
    // Each batch's stock kept by triggers on its moves, derived from the moves already there.
    static void _batchStock(Batch& batch);
    // The uids of deleted sales, kept by a trigger, so a sale posted again with a deleted uid is refused.
    static void _saleTombstones(Batch& batch);
    // Whether the kept stock's table and triggers are in the file exactly as this copy makes them.
    static bool _batchStockKept(Db& db);
    // Derives the kept stock again when its table or triggers are missing or not this copy's.
    static void _keepBatchStock(Db& db);
    // CREATE TABLE of one synchronised table.
    static QString _table(const SyncTable& table);
    // The three change triggers of one synchronised table: insert, update, delete.
    static QStringList _triggers(const SyncTable& table);
    // The SQL type of one data column of a synchronised table.
    static QString _type(const SyncTable& table, const QString& column);
    // Adds to the batch what brings each existing table up to its listed columns, and renews its update trigger.
    static void _addColumns(Db& db, Batch& batch, const Additions& additions);

    template <class R>
    struct Box {
        std::optional<R> value;
        std::exception_ptr error;
    };
    struct VoidBox {
        std::exception_ptr error;
    };

    // Worker side: the connection, opened on first use.
    Db& connection();
    void openConnection();
    void prepare(bool memory);

    QString m_path;
    int m_busyTimeoutMs;
    Db m_db;
    QThreadPool m_pool;
    std::atomic<qint64> m_jobs{0};
};

template <class F>
auto AppDb::run(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>> {
    using R = std::invoke_result_t<F, Db&>;
    ++m_jobs;
    if constexpr (std::is_void_v<R>) {
        auto box = std::make_shared<VoidBox>();
        QFuture<void> done = QtConcurrent::run(&m_pool, [this, box, fn = std::move(fn)]() mutable {
            try {
                fn(connection());
            } catch (...) {
                box->error = std::current_exception();
            }
        });
        co_await done;
        if (box->error) throw toApiError(box->error);
    } else {
        auto box = std::make_shared<Box<R>>();
        QFuture<void> done = QtConcurrent::run(&m_pool, [this, box, fn = std::move(fn)]() mutable {
            try {
                box->value.emplace(fn(connection()));
            } catch (...) {
                box->error = std::current_exception();
            }
        });
        co_await done;
        if (box->error) throw toApiError(box->error);
        co_return std::move(*box->value);
    }
}

}  // namespace kasro
