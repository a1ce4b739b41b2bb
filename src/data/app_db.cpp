#include "data/app_db.h"

#include <QDir>
#include <QStandardPaths>

namespace kasro {

AppDb::AppDb(QString path) : m_path(std::move(path)) {
    // One thread that never expires, so one thread owns the connection for the database's life.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

AppDb::~AppDb() {
    m_pool.waitForDone();
    // Close on the worker that owns the connection.
    QtConcurrent::run(&m_pool, [this] { m_db.close(); }).waitForFinished();
}

AppDb& AppDb::instance() {
    static AppDb* db = new AppDb(QDir(dbFolder()).filePath(QStringLiteral("kasro.db")));
    return *db;
}

QString AppDb::dbFolder() {
    const QString over = qEnvironmentVariable("KASRO_DATA_DIR");
    if (!over.isEmpty()) return over;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("data"));
}

Db& AppDb::connection() {
    if (!m_db.isOpen()) {
        if (m_path != QLatin1String(":memory:")) QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_db.open(m_path);
    }
    return m_db;
}

ApiException AppDb::toApiError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e;
    } catch (const std::exception& e) {
        return {QString::fromUtf8(e.what()), QStringLiteral("db_error"), 500};
    } catch (...) {
        return {QStringLiteral("Something went wrong. Please try again."), QStringLiteral("db_error"), 500};
    }
}

}  // namespace kasro
