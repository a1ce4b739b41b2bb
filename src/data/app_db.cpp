#include "data/app_db.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <future>

namespace kasro {

namespace {

const QString kMemory = QStringLiteral(":memory:");

ApiException tooNew(int version) {
    return {QStringLiteral("This copy of Kasro is older than the data on this device (data version %1; this copy reads "
                           "up to version %2). Install the latest version of Kasro to open it. The data has been left "
                           "as it is.")
                .arg(version)
                .arg(AppDb::kVersion),
            QStringLiteral("db_too_new"), 500};
}

std::atomic<int> s_upgrades{0};

}  // namespace

bool AppDb::upgrading() { return s_upgrades.load() > 0; }

AppDb::UpgradeMark::UpgradeMark() { ++s_upgrades; }

AppDb::UpgradeMark::~UpgradeMark() { --s_upgrades; }

AppDb::AppDb(QString path, int busyTimeoutMs) : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs) {
    // One thread that never expires, so one thread owns the connection for the database's life.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

AppDb::~AppDb() {
    m_pool.waitForDone();
    // Close on the worker that owns the connection.
    QtConcurrent::run(&m_pool, [this] { m_db.close(); }).waitForFinished();
}

void AppDb::drain() {
    // The worker runs jobs in order, so an empty job finishes after every job queued before it. It is
    // waited for through a promise: a thread waiting on a QFuture may run a job that has not started
    // itself, and then would not wait for the jobs ahead of it.
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    m_pool.start([&reached] { reached.set_value(); });
    done.wait();
}

AppDb& AppDb::instance() {
    static AppDb* db = [] {
        auto* made = new AppDb(filePath());
        // Work started without waiting may still be queued when the application object goes; the
        // worker must finish it before static data it reads is destroyed at exit.
        qAddPostRoutine([] { AppDb::instance().drain(); });
        return made;
    }();
    return *db;
}

QString AppDb::dbFolder() {
    const QString over = qEnvironmentVariable("KASRO_DATA_DIR");
    if (!over.isEmpty()) return over;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("data"));
}

QString AppDb::filePath() { return QDir(dbFolder()).filePath(QStringLiteral("kasro.db")); }

QCoro::Task<> AppDb::open() {
    co_await run([](Db&) {});
}

Db& AppDb::connection() {
    // A failed open leaves no connection behind, so the next job tries again: the user may have freed
    // disk space or closed the other copy in the meantime.
    if (!m_db.isOpen()) openConnection();
    return m_db;
}

void AppDb::openConnection() {
    const bool memory = m_path == kMemory;
    try {
        if (!memory) {
            const QString folder = QFileInfo(m_path).absolutePath();
            if (!QDir().mkpath(folder))
                throw ApiException(QStringLiteral("Kasro cannot create its data folder \"%1\". Check that this folder "
                                                  "can be written and start Kasro again.")
                                       .arg(QDir::toNativeSeparators(folder)),
                                   QStringLiteral("db_error"), 500);
        }
        m_db.open(m_path);
        prepare(memory);
    } catch (const ApiException&) {
        m_db.close();
        throw;
    } catch (const DbError& e) {
        m_db.close();
        throw openError(e.code, QString::fromUtf8(e.what()), m_path);
    } catch (...) {
        m_db.close();
        throw;
    }
}

void AppDb::migrate(Db& db) {
    // Create or upgrade and the version change commit together, or nothing of them stays.
    db.transaction([&db] {
        const int v = db.userVersion();  // another copy may have got here first
        if (v > kVersion) throw tooNew(v);
        if (v == kVersion) return;
        if (v == 0) {
            _create(db);
        } else {
            const UpgradeMark mark;
            _upgrade(db, v);
        }
        db.setUserVersion(kVersion);
    });
}

void AppDb::prepare(bool memory) {
    Db& db = m_db;
    db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_busyTimeoutMs));
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKiB));
    // The version is checked before anything writes to the file: a file of a later version stays untouched,
    // since running it as this version would skip the later upgrades its data relies on.
    const int found = db.userVersion();
    if (found > kVersion) throw tooNew(found);
    // Kasro's own files carry their version from the first commit on: a file without one that already holds
    // tables belongs to someone else and is not written into.
    if (found < 0 || (found == 0 && db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).get<qint64>() > 0))
        throw openError(SQLITE_NOTADB, {}, m_path);
    // A committed write survives a crash or a power cut.
    if (!memory) db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    if (found < kVersion) migrate(db);
    // The kept stock of the batches is trusted only while its triggers are this copy's own.
    _keepBatchStock(db);
    // A sync apply interrupted by a crash must not leave the change triggers silenced.
    db.exec(QStringLiteral("UPDATE sync_flag SET applying = 0"));
}

ApiException AppDb::openError(int sqliteCode, const QString& detail, const QString& path) {
    const QString file = QDir::toNativeSeparators(path);
    const QString code = QStringLiteral("db_error");
    switch (sqliteCode & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return {QStringLiteral("The data file \"%1\" is damaged or is not a Kasro data file, so Kasro cannot open "
                                   "it. The file has been left as it is: restore a backup or contact support.")
                        .arg(file),
                    code, 500};
        case SQLITE_FULL:
            return {QStringLiteral("The disk is full, so Kasro cannot open its data file \"%1\". Free some space and "
                                   "start Kasro again.")
                        .arg(file),
                    code, 500};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {QStringLiteral("The data file \"%1\" is in use by another copy of Kasro. Close the other copy and "
                                   "try again.")
                        .arg(file),
                    code, 500};
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_AUTH:
            return {QStringLiteral("Kasro cannot read or write its data file \"%1\" (%2). Check that the file and its "
                                   "folder can be written.")
                        .arg(file, detail),
                    code, 500};
        default:
            return {QStringLiteral("Kasro could not open its data file \"%1\": %2").arg(file, detail), code, 500};
    }
}

ApiException AppDb::toApiError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e;
    } catch (const std::exception& e) {
        return {QString::fromUtf8(e.what()), QStringLiteral("db_error"), 500};
    } catch (...) {
        return ApiException::general(QStringLiteral("db_error"), 500);
    }
}

}  // namespace kasro
