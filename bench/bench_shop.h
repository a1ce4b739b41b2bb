// The shop file every data benchmark measures on: generated on the first run, reused afterwards.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>

#include "bench_schema.h"
#include "core/clock.h"
#include "data/app_db.h"
#include "data/db.h"

namespace kasro::test {

// Opens the file at path under a fixed clock. A file of an older schema, or one that `holds` finds without
// the expected rows, is thrown away; a new file gets WAL, the pragmas, the schema and `generate`'s rows.
inline std::unique_ptr<Db> openBenchShop(const QString& path, const std::function<bool(Db&)>& holds,
                                         const QStringList& pragmas, const std::function<void(Db&)>& generate) {
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    auto d = std::make_unique<Db>();
    bool fresh = !QFile::exists(path);
    d->open(path);
    if (!fresh && (d->userVersion() != AppDb::kVersion || !holds(*d))) {
        d->close();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
        d->open(path);
        fresh = true;
    }
    d->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    for (const QString& pragma : pragmas) d->exec(pragma);
    if (fresh) {
        d->transaction([&] {
            AppDbSchemaTest::create(*d);
            d->setUserVersion(AppDb::kVersion);
        });
        generate(*d);
    }
    return d;
}

// Fills a new shop in one transaction, marked as a bulk load rather than local changes to sync.
inline void bulkLoad(Db& db, const std::function<void()>& fill) {
    db.exec(QStringLiteral("UPDATE sync_flag SET applying = 1"));
    db.transaction(fill);
    db.exec(QStringLiteral("UPDATE sync_flag SET applying = 0"));
}

// The payment taken with each sale that was paid something, and a later payment of 150, naming no sale,
// from every second customer.
inline void insertCustomerPayments(Db& db) {
    db.run(
        QStringLiteral("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                       "created_at, account_code) SELECT 'r' || substr(uid, 2), rowid, customer_uid, uid, date, "
                       "paid, 'cash', '', date, '' FROM sales WHERE paid > 0"));
    db.run(
        QStringLiteral("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, note, "
                       "created_at, account_code) SELECT 'q' || substr(uid, 2), 200000 + rowid, uid, NULL, "
                       "'2024-05-20 10:00:00', 150, 'cash', '', '2024-05-20 10:00:00', '' "
                       "FROM customers WHERE rowid % 2 = 0"));
}

}  // namespace kasro::test
