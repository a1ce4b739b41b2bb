// The local database and the one worker thread that owns its connection.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

#include "data/api_exception.h"
#include "data/db.h"

namespace kasro {

class AppDb {
public:
    // path: a file, or ":memory:" for a private database (tests).
    explicit AppDb(QString path);
    ~AppDb();
    AppDb(const AppDb&) = delete;
    AppDb& operator=(const AppDb&) = delete;

    // The process's database: kasro.db in dbFolder(), made on first use.
    static AppDb& instance();
    // <application data>/data, or the folder named by KASRO_DATA_DIR.
    static QString dbFolder();

    const QString& path() const { return m_path; }

    // Queues fn(Db&) on the worker; jobs run one at a time in the order given. The task resumes on the
    // caller's thread with fn's result. An ApiException from fn arrives unchanged; any other failure
    // arrives as the store's database error.
    template <class F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>>;

    // Turns a failure on the worker into what the awaiting caller sees.
    static ApiException toApiError(std::exception_ptr error);

private:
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

    QString m_path;
    Db m_db;
    QThreadPool m_pool;
};

template <class F>
auto AppDb::run(F fn) -> QCoro::Task<std::invoke_result_t<F, Db&>> {
    using R = std::invoke_result_t<F, Db&>;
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
