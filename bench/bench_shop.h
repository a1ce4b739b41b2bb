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

}  // namespace kasro::test
