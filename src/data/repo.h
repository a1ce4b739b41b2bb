// The local store's frame: the write gate and its transaction, ids, document numbers, dates, paging,
// settings, money accounts and the store's errors. Each family of operations derives from it in its
// own header (repo_*.h); data/store.h gathers them into `Repo`.
#pragma once

#include <QCoroTask>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/api_exception.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/route.h"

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

// The frame every store family derives from, so a family's code reaches `_write`, `_page`, `_bad`
// and the rest unqualified. The families gather into `Repo` (data/store.h).
struct RepoFrame {
    // ---- the database and the asynchronous face for UI-thread callers ----
    // The database the store works on: the application's unless another was set (tests).
    static AppDb& db();
    // Points the store at another database; the books' cache is dropped with it.
    static void useDb(AppDb* db);

    // Runs fn(Db&) as one job on the database worker and resumes on the caller's thread.
    template <class F>
    static auto call(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>> {
        return db().run(std::move(fn));
    }
    // Runs body(Txn&) through the write gate as one job on the worker.
    template <class F>
    static auto write(F body) -> QCoro::Task<std::invoke_result_t<F, Txn&>> {
        return db().run([body = std::move(body)](Db& c) mutable { return _write(c, body); });
    }
    // Runs one store operation, written once as op(Db&, params...), as one job on the worker:
    // `co_await Repo::job(&Repo::medicinesPage, query)`. The arguments are copied into the job, so
    // nothing the caller holds is read on the worker; of an overloaded name, the form taking Db& is used.
    // Every parameter is given: a pointer to a function carries no default arguments.
    template <class R, class... Params>
    static QCoro::Task<R> job(R (*op)(Db&, Params...), std::type_identity_t<Params>... args) {
        return db().run([op, held = std::tuple<std::decay_t<Params>...>(args...)](Db& c) {
            return std::apply([&](const auto&... a) { return op(c, a...); }, held);
        });
    }

    // ---- hooks and the change counter (any thread) ----
    using WriteBlock = std::function<std::optional<QString>()>;
    // The write gate: asked on the database worker before every store write; a text refuses the write
    // with it. The hook must only read state that is safe to read from another thread.
    static void setWriteBlock(WriteBlock hook);
    static std::optional<QString> writeBlock();
    // Run on the UI thread after every committed change.
    static void setOnChange(std::function<void()> hook);
    // Whether the service hands out document numbers (synchronisation runs): new documents then leave
    // `no` empty. Asked on the worker; set once at start (installNumberingSeam, sync/store_hooks.h)
    // before any job runs. Unset: this device numbers its documents.
    static std::function<bool()> serviceNumbers;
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
    static bool isDayKey(const QString& text);
    static double round2(double x);
    static double _n(const Json& value);
    // The largest price, cost or quantity the store keeps either way, as the books keep amounts: sums
    // over a whole shop stay finite and exact to the cent.
    static constexpr double kMaxAmount = 1e9;
    // x when it is a number within kMaxAmount either way; else a bad_request with the field's message.
    static double _amount(double x, const QString& message);
    static QString _clip(const QString& text, qsizetype n);
    static QString _pad(qint64 n);

    // ---- paged lists and searches (worker only) ----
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
    // _page for a list whose order is its own clause: the count and sums run on the unordered
    // statement, so they never sort the whole list.
    static Page _pageOrdered(Db& db, const QString& sql, const QString& orderBy, const Json& args, bool count,
                             qint64 defaultLimit, std::optional<qint64> limit, std::optional<qint64> offset,
                             const Sums& sums = {});
    // The count and sums of a whole list (its unordered statement), kept until the data changes; no rows.
    static Page _whole(Db& db, const QString& sql, const Json& args, const Sums& sums = {});
    static Json _paged(const Json& rows, qint64 total, const Json& sum = Json());
    static Json _rowsOf(const Json& answer);
    static Json _row(const Json& record);
    // A LIKE pattern (ESCAPE '\') that finds the text anywhere, its own % and _ taken literally. Of a
    // text longer than kSearchLength characters only the start is sought, far inside SQLite's limit
    // on pattern length.
    static constexpr qsizetype kSearchLength = 500;
    static QString _contains(const QString& text);
    // "a LIKE ? ESCAPE '\' OR b LIKE ? ESCAPE '\' ...": `like` (a _contains pattern) found in any of the
    // columns, the pattern added to args once per column. The caller puts it in parentheses, with any
    // further alternatives after it.
    static QString _likeAny(std::initializer_list<const char*> columns, const QString& like, Json& args);

    // ---- settings and shop (worker only; settings are neither gated nor signalled) ----
    static Json getSettings(Db& db);
    static void saveSettings(Db& db, const Json& map);
    static Json shopInfo(Db& db);
    static double reorderDefault(Db& db);
    static double _taxPercent(Db& db);

    // ---- counts, hidden catalogue rows (worker only) ----
    static Json counts(Db& db);
    static void _hide(Txn& txn, const QString& table, const QString& uid);

    // ---- errors ----
    static ApiException _bad(const QString& message);
    static ApiException _notFound(const QString& message);
    static ApiException _conflict(const QString& message);
    static ApiException _noRight(const QString& action);

    // Table and column names are written into SQL text, so only plain names pass.
    static QString _ident(const QString& name);
};

}  // namespace kasro
