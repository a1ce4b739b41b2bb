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

// Products numbered 1..count at unit level, each with two batches (one dated, one not) bought in with
// ample stock for every run of a bench that sells from them.
inline void insertStockedProducts(Db& db, int count) {
    db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                          "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                          "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 5 + (i % 50), 3 + (i % 30), "
                          "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
           Json::array({count}));
    db.run(
        QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                       "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at "
                       "FROM medicines UNION ALL "
                       "SELECT 'c' || substr(uid, 2), uid, '002', '', cost, 0, created_at FROM medicines"));
    db.run(
        QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
                       "SELECT 'p' || uid, medicine_uid, uid, received_at, 1000000000, 'purchase', 'P-00001', '' "
                       "FROM batches"));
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
