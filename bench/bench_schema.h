// The schema's create step for benchmarks that generate a shop straight on a connection.
#pragma once

#include "data/app_db.h"
#include "data/db.h"

namespace kasro::test {
// The create step is internal to the database; benchmarks reach it as the schema tests do.
class AppDbSchemaTest {
public:
    static void create(Db& db) { AppDb::_create(db); }
    static void quotationTextIndex(AppDb::Batch& batch) { AppDb::_quotationTextIndex(batch); }
    static void batchStock(AppDb::Batch& batch) { AppDb::_batchStock(batch); }
};
}  // namespace kasro::test
