// Catalogue reads over a large shop (50,000 products, 200,000 batches, 5,000 shared products), each
// store read beside the same question asked as bare SQL on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

#include "bench_shop.h"
#include "bench_size.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/db.h"
#include "data/store.h"

using namespace kasro;

namespace {

// At full size 50,000 products, each with kBatchesPerProduct batches, and 5,000 shared catalogue
// products.
const int kProducts = kasro::bench::sized(50000);
// Used by generate and by the reuse check alike, so the two agree on the batch count.
constexpr int kBatchesPerProduct = 4;
const int kShared = kasro::bench::sized(5000);

// One file per schema version, so copies of other versions on this machine never make each other start over.
QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_catalogue_bench_v%1.db").arg(AppDb::kVersion); }

// Made-up product words: 400 of them, so a word names about 125 products.
QStringList words() {
    // Twenty heads by twenty tails give 400 words, each ending in ora; a word's index is head * 20
    // + tail, the order the loop appends them and the id generate gives each.
    const char* heads[] = {"Ba", "Co", "Di", "Fe", "Ga", "Hu", "Ki", "Lo", "Me", "Nu",
                           "Pa", "Ro", "Si", "Ta", "Vo", "Ze", "Qa", "Ju", "Wi", "Xo"};
    const char* tails[] = {"lex", "mox", "prin", "vit", "zol", "cin", "dol", "fen", "gel", "ril",
                           "tam", "sol", "nac",  "pam", "tin", "vax", "ron", "bex", "lin", "dex"};
    QStringList out;
    for (const char* h : heads)
        for (const char* t : tails) out << QString::fromLatin1(h) + QString::fromLatin1(t) + QStringLiteral("ora");
    return out;
}

// Loads products, batches, stock moves and shared products in one bulk load. A temporary words
// table lets the set-based inserts pick a name by i % 400; every other column is a function of the
// row number, so a given size always gives the same file.
void generate(Db& db) {
    test::bulkLoad(db, [&] {
        // Temporary, and dropped once the names are written, so it never stays among the shop's
        // tables.
        db.exec(QStringLiteral("CREATE TEMP TABLE words(id INTEGER PRIMARY KEY, w TEXT)"));
        const QStringList ws = words();
        for (int i = 0; i < ws.size(); ++i)
            db.run(QStringLiteral("INSERT INTO words(id, w) VALUES (?, ?)"), Json::array({i, ws[i]}));
        // Product i is named by word i % 400 and i / 400, so i = 163 is Mevitora 0 mg and i = 563
        // Mevitora 1 mg. Its sku is 89 plus i in 11 digits; every third product has pack and strip
        // sizes with 77 and 66 barcodes, the rest empty barcodes; every 50th is inactive.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO medicines(uid, name, generic, category_uid, sku, unit, reorder_level, price, cost, "
                   "active, "
                   "created_at, pack_size, strip_size, strip_barcode, pack_barcode, buy_unit, sell_unit) "
                   "SELECT printf('%016x', i), (SELECT w FROM words WHERE id = i % 400) || ' ' || (i / 400) || ' mg', "
                   "'generic ' || (i % 977), NULL, printf('89%011d', i), 'Tab', 10, 5 + (i % 50), 3 + (i % 30), "
                   "CASE WHEN i % 50 = 0 THEN 0 ELSE 1 END, '2024-01-01 10:00:00', "
                   "CASE WHEN i % 3 = 0 THEN 100 ELSE 1 END, CASE WHEN i % 3 = 0 THEN 10 ELSE 1 END, "
                   "CASE WHEN i % 3 = 0 THEN printf('77%011d', i) ELSE '' END, "
                   "CASE WHEN i % 3 = 0 THEN printf('66%011d', i) ELSE '' END, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        // j counts from 0, hence the bound ? - 1: batch j belongs to product j / 4 + 1 and is
        // numbered j % 4 + 1, so batches 0 to 3 are 001 to 004 of product 1. A quarter have no
        // expiry, a quarter expire within 120 days of 2024-01-01, half later across 700 days;
        // every fifth has price 0.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < ? - 1) "
                   "INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                   "SELECT printf('b%015x', j), printf('%016x', j / ? + 1), printf('%03d', j % ? + 1), "
                   "CASE j % 4 WHEN 0 THEN '' WHEN 1 THEN date('2024-01-01', '+' || (j % 120) || ' days') "
                   "ELSE date('2024-06-01', '+' || (j % 700) || ' days') END, "
                   "2 + (j % 40), CASE WHEN j % 5 = 0 THEN 0 ELSE 6 + (j % 60) END, '2024-01-01 10:00:00' FROM n"),
               Json::array({kProducts * kBatchesPerProduct, kBatchesPerProduct, kBatchesPerProduct}));
        // Every batch was bought; about half have sold some, a few sold out.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || substr(uid, 2), medicine_uid, uid, received_at, 10 + (rowid % 90), 'purchase', "
            "'P-00001', '' FROM batches"));
        // A sale move for each even batch rowid, its uid swapping the batch uid's b for s. Where
        // rowid % 10 = 0 the sale equals the purchase, 10 + rowid % 90, and the batch is sold out:
        // rowid 20 buys 30 and sells 30, while rowid 4 buys 14, sells 5 and keeps 9.
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 's' || substr(uid, 2), medicine_uid, uid, '2024-03-01 10:00:00', "
            "-(CASE WHEN rowid % 10 = 0 THEN 10 + (rowid % 90) ELSE 1 + (rowid % 9) END), 'sale', "
            "'S-00001', '' FROM batches WHERE rowid % 2 = 0"));
        // Shared product i is named Shared, a word and i, with sku 55 plus i in 11 digits; all are
        // active, and generate writes no catalog_hidden rows.
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO catalog_medicines(uid, name, generic, sku, unit, price, active) "
                   "SELECT printf('c%015x', i), 'Shared ' || (SELECT w FROM words WHERE id = i % 400) || ' ' || i, '', "
                   "printf('55%011d', i), '', 9, 1 FROM n"),
               Json::array({kShared}));
        db.exec(QStringLiteral("DROP TABLE words"));
    });
    // No ANALYZE: a shop's file never has statistics, so the planner is measured as it runs there.
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The shop's file, generated on the first run and reused while it holds the expected rows.
Db& shop() {
    static std::unique_ptr<Db> db = [] {
        auto d = test::openBenchShop(
            dbPath(),
            [](Db& file) {
                return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM batches"))) ==
                       kProducts * kBatchesPerProduct;
            },
            {QStringLiteral("PRAGMA cache_size = -%1").arg(AppDb::kCacheKiB)},  // as the worker's connection
            generate);
        return d;
    }();
    return *db;
}

// Bare statements, prepared once, each stepped to the end reading every column; all take the same
// arguments (a statement binds those it names).
class Bare {
public:
    // Prepares every statement up front and throws with SQLite's message if any fails, so a broken
    // query stops the bench before timing.
    Bare(Db& db, const QStringList& sqls) {
        for (const QString& sql : sqls) {
            const QByteArray text = sql.toUtf8();
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db.handle()));
            m_stmts.push_back(stmt);
        }
    }
    Bare(Db& db, const QString& sql) : Bare(db, QStringList{sql}) {}
    ~Bare() {
        for (sqlite3_stmt* stmt : m_stmts) sqlite3_finalize(stmt);
    }
    // Runs each statement in turn and returns the rows of all of them together. Arguments bind by
    // position, ?1 first; a statement takes as many as its highest parameter index, so one naming
    // only ?2 and ?3 still gets arguments 1 to 3. Every column of every row is read as text, so
    // conversion counts in the measured cost.
    int run(const QStringList& args) {
        int rows = 0;
        for (sqlite3_stmt* stmt : m_stmts) {
            sqlite3_reset(stmt);
            for (int i = 0; i < args.size() && i < sqlite3_bind_parameter_count(stmt); ++i) {
                const QByteArray a = args[i].toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, which the loop's QByteArray does
                // not outlive.
                sqlite3_bind_text(stmt, i + 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
            }
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                ++rows;
            }
        }
        return rows;
    }

private:
    std::vector<sqlite3_stmt*> m_stmts;
};

// Three correlated sums per product over its batches' moves, with ?1 as today: stock in batches
// with no expiry or not yet expired, stock in expired ones, and the unexpired stock valued at
// batch cost. An empty or NULL expiry counts as never expiring.
const QString kStock = QStringLiteral(
    "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?1)), 0) AS stock, "
    "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND IFNULL(b.expiry, '') <> '' AND b.expiry < ?1), 0) AS expired, "
    "IFNULL((SELECT SUM(sm.qty_delta * b.cost) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
    "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?1)), 0) AS value");

// ?2 is the %phrase% pattern, tested on name and generic; ?3 is the bare phrase, compared exactly
// with sku and both barcodes.
const QString kLikeMatch = QStringLiteral(
    "(m.name LIKE ?2 ESCAPE '\\' OR m.generic LIKE ?2 ESCAPE '\\' OR m.sku = ?3 OR m.strip_barcode = ?3 OR "
    "m.pack_barcode = ?3)");

// The shared products a search shows after the own ones (active, neither taken over nor hidden);
// where: the search's condition on m.
QString bareShared(const QString& where) {
    // Active catalogue products that are neither an own product by uid nor hidden, with their
    // category, in case-insensitive name order and uid breaking ties, at most 1,000.
    return QStringLiteral(
               "SELECT m.uid, m.name, m.generic, m.category_uid, m.sku, m.unit, m.price, cc.name AS category "
               "FROM catalog_medicines m LEFT JOIN catalog_categories cc ON cc.uid = m.category_uid "
               "WHERE m.active = 1 AND NOT EXISTS (SELECT 1 FROM medicines o WHERE o.uid = m.uid) "
               "AND NOT EXISTS (SELECT 1 FROM catalog_hidden h WHERE h.tbl = 'medicines' AND h.uid = m.uid) "
               "AND %1 ORDER BY m.name COLLATE NOCASE, m.uid LIMIT 1000")
        .arg(where);
}

const QString kSharedLikeMatch =
    QStringLiteral("(m.name LIKE ?2 ESCAPE '\\' OR m.generic LIKE ?2 ESCAPE '\\' OR m.sku = ?3)");

// The old form: every product's name tested, the own products and then the shared ones (the whole
// question the store answers).
QStringList bareSearch() {
    // Two statements, own products then shared ones, taking ?1 to ?3; each own row carries the
    // three kStock sums.
    return {QStringLiteral("SELECT m.*, c.name AS category, %1 FROM medicines m LEFT JOIN categories c ON c.uid = "
                           "m.category_uid WHERE m.active = 1 AND %2 ORDER BY m.name COLLATE NOCASE LIMIT 1000")
                .arg(kStock, kLikeMatch),
            bareShared(kSharedLikeMatch)};
}

// The same question with its candidates taken from the trigram and barcode indexes (?4: the phrase).
QStringList bareIndexedSearch() {
    // Candidates are the uids from the search table's MATCH on ?4 or an exact sku or barcode; the
    // <> '' tests keep an empty phrase from matching the two thirds of products with empty
    // barcodes. Every candidate still passes through kLikeMatch; the shared half narrows the same
    // way, by sku only.
    return {QStringLiteral(
                "SELECT m.*, c.name AS category, %1 FROM medicines m LEFT JOIN categories c ON c.uid = m.category_uid "
                "WHERE m.uid IN (SELECT uid FROM medicines_search WHERE medicines_search MATCH ?4 "
                "UNION ALL SELECT uid FROM medicines WHERE sku = ?3 AND sku <> '' "
                "UNION ALL SELECT uid FROM medicines WHERE strip_barcode = ?3 AND strip_barcode <> '' "
                "UNION ALL SELECT uid FROM medicines WHERE pack_barcode = ?3 AND pack_barcode <> '') "
                "AND m.active = 1 AND %2 ORDER BY m.name COLLATE NOCASE, m.uid LIMIT 1000")
                .arg(kStock, kLikeMatch),
            bareShared(QStringLiteral("m.uid IN (SELECT uid FROM catalog_medicines_search WHERE "
                                      "catalog_medicines_search MATCH ?4 UNION ALL SELECT uid FROM catalog_medicines "
                                      "WHERE sku = ?3 AND sku <> '') AND %1")
                           .arg(kSharedLikeMatch))};
}

// rows reports the store's total for the search, not the rows on the returned page.
void searchStore(benchmark::State& state, const QString& q) {
    Db& db = shop();
    Repo::MedicineQuery query;
    query.q = q;
    qint64 total = 0;
    for (auto _ : state) {
        const Json page = Repo::medicinesPage(db, query);
        total = asInt(page["total"]);
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = double(total);
}

void searchBare(benchmark::State& state, const QString& q) {
    Db& db = shop();
    Bare stmt(db, bareSearch());
    int rows = 0;
    // Arguments: today, the %phrase% pattern, the bare phrase.
    for (auto _ : state) rows = stmt.run({Repo::todayKey(), QLatin1Char('%') + q + QLatin1Char('%'), q});
    state.counters["rows"] = rows;
}

void searchBareIndexed(benchmark::State& state, const QString& q) {
    Db& db = shop();
    Bare stmt(db, bareIndexedSearch());
    int rows = 0;
    // A fourth argument, the phrase in double quotes, so MATCH on ?4 searches it as one phrase
    // rather than separate terms.
    for (auto _ : state)
        rows = stmt.run(
            {Repo::todayKey(), QLatin1Char('%') + q + QLatin1Char('%'), q, QLatin1Char('"') + q + QLatin1Char('"')});
    state.counters["rows"] = rows;
}

// Me is head 8 and vit tail 3, so its index is 8 * 20 + 3 = 163; at 50,000 products the names with
// i % 400 = 163 number 125.
const QString kName = QStringLiteral("Mevitora");          // one of the made-up words
// printf('89%011d', i) gives this sku for i = 31337 only.
const QString kBarcode = QStringLiteral("8900000031337");  // the sku of one product

void BM_SearchName_Store(benchmark::State& s) { searchStore(s, kName); }
void BM_SearchName_Bare(benchmark::State& s) { searchBare(s, kName); }
void BM_SearchBarcode_Store(benchmark::State& s) { searchStore(s, kBarcode); }
void BM_SearchBarcode_Bare(benchmark::State& s) { searchBare(s, kBarcode); }
void BM_SearchName_BareIndexed(benchmark::State& s) { searchBareIndexed(s, kName); }
void BM_SearchBarcode_BareIndexed(benchmark::State& s) { searchBareIndexed(s, kBarcode); }
// A search that most names match: the store reads the list in name order instead of the candidates.
void BM_SearchBroad_Store(benchmark::State& s) { searchStore(s, QStringLiteral("ora")); }
// Me starts 20 of the 400 words, about 2,500 own product names at full size.
void BM_SearchShort_Store(benchmark::State& s) { searchStore(s, QStringLiteral("Me")); }

// range(0) is the page size, 100 or 1,000 as registered below.
void BM_FirstPage_Store(benchmark::State& state) {
    Db& db = shop();
    Repo::MedicineQuery query;
    query.limit = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicinesPage(db, query));
}
// The same page read first after a write: the totals are counted again, as they must be.
void BM_FirstPage_AfterWrite_Store(benchmark::State& state) {
    Db& db = shop();
    // A table kept in the shop file between runs; the batch count alone decides reuse, so its rows
    // never make the file be regenerated.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_touch(n)"));
    Repo::MedicineQuery query;
    query.limit = state.range(0);
    for (auto _ : state) {
        // The write stays out of the timing; only the read after it counts.
        state.PauseTiming();
        db.run(QStringLiteral("INSERT INTO bench_touch VALUES (1)"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Repo::medicinesPage(db, query));
    }
}
// The first page as bare SQL, the page size spliced into the text and only ?1, today, bound.
void BM_FirstPage_Bare(benchmark::State& state) {
    Db& db = shop();
    Bare stmt(
        db, QStringLiteral(
                "SELECT m.*, c.name AS category, %1 FROM medicines m LEFT JOIN categories c ON c.uid = m.category_uid "
                "WHERE m.active = 1 ORDER BY m.name COLLATE NOCASE, m.uid LIMIT %2")
                .arg(kStock)
                .arg(state.range(0)));
    for (auto _ : state) stmt.run({Repo::todayKey()});
}

const QString kProduct = QStringLiteral("0000000000007a69");  // product 31337

void BM_SellBatches_Store(benchmark::State& state) {
    Db& db = shop();
    size_t n = 0;
    for (auto _ : state) {
        // The answer is keyed by product uid; n counts the entries under this product, 0 when the
        // key is absent.
        const Json sell = Repo::_sellBatches(db, kProduct);
        n = sell.contains(toStd(kProduct)) ? sell[toStd(kProduct)].size() : 0;
    }
    state.counters["rows"] = double(n);
}
void BM_SellBatches_Bare(benchmark::State& state) {
    Db& db = shop();
    // The product's unexpired batches, each with stock summed from its own moves, kept when above
    // zero; batches with no expiry go last, the rest earliest expiry first, ties by rowid. ?1 is
    // today and ?2 the product, the order run binds them.
    Bare stmt(db, QStringLiteral(
                      "SELECT * FROM (SELECT b.uid, b.batch_no, b.expiry, b.price, b.cost, b.rowid AS rid, "
                      "(SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS qty "
                      "FROM batches b WHERE b.medicine_uid = ?2 AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?1)) "
                      "WHERE qty > 0 ORDER BY (IFNULL(expiry, '') = ''), expiry, rid"));
    int rows = 0;
    for (auto _ : state) rows = stmt.run({Repo::todayKey(), kProduct});
    state.counters["rows"] = rows;
}
// The same read with the stock of every batch grouped first: why the store looks stock up per batch.
void BM_SellBatches_GroupedSql(benchmark::State& state) {
    Db& db = shop();
    // Here the grouped subquery covers every batch's moves, not only this product's.
    Bare stmt(db,
              QStringLiteral("SELECT b.uid, b.batch_no, b.expiry, b.price, b.cost, bq.qty FROM batches b "
                             "JOIN (SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves GROUP BY batch_uid) bq "
                             "ON bq.batch_uid = b.uid WHERE b.medicine_uid = ?2 AND bq.qty > 0 "
                             "AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?1) "
                             "ORDER BY (IFNULL(b.expiry, '') = ''), b.expiry, b.rowid"));
    int rows = 0;
    for (auto _ : state) rows = stmt.run({Repo::todayKey(), kProduct});
    state.counters["rows"] = rows;
}

// The filters that need every product's stock (not on the hot path of typing or scanning).
void BM_LowFilter_Store(benchmark::State& state) {
    Db& db = shop();
    Repo::MedicineQuery query;
    // The low filter with a page of 50.
    query.filter = QStringLiteral("low");
    query.limit = 50;
    for (auto _ : state) benchmark::DoNotOptimize(Repo::medicinesPage(db, query));
}

// What the search costs on disk: the trigram tables with their keys, and the barcode and list-order
// indexes, beside the whole file (KiB).
void BM_SearchIndexSize(benchmark::State& state) {
    // Sums page sizes from SQLite's dbstat table for the names a condition picks, in KiB.
    Db& db = shop();
    auto kib = [&](const QString& where) {
        return double(
                   asInt(db.scalar(QStringLiteral("SELECT IFNULL(SUM(pgsize), 0) FROM dbstat WHERE %1").arg(where)))) /
               1024;
    };
    for (auto _ : state) {
        // The escaped underscore is literal, so this matches every name containing
        // medicines_search, the catalogue's search tables included.
        state.counters["trigram_kib"] = kib(QStringLiteral("name LIKE '%medicines\\_search%' ESCAPE '\\'"));
        state.counters["btree_kib"] = kib(
            QStringLiteral("name IN ('ix_medicines_sku', 'ix_medicines_strip_barcode', 'ix_medicines_pack_barcode', "
                           "'ix_catalog_medicines_sku', 'ix_medicines_list', 'ix_catalog_medicines_list')"));
        // A condition of 1 sums every page in the file.
        state.counters["file_kib"] = kib(QStringLiteral("1"));
    }
}

}  // namespace

BENCHMARK(BM_SearchName_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchName_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBarcode_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBarcode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchName_BareIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBarcode_BareIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBroad_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchShort_Store)->Unit(benchmark::kMillisecond);
// Each page size runs as its own bench, passed in as range(0).
BENCHMARK(BM_FirstPage_Store)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_AfterWrite_Store)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_Bare)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SellBatches_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SellBatches_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SellBatches_GroupedSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowFilter_Store)->Unit(benchmark::kMillisecond);
// One iteration: the sizes do not change between iterations.
BENCHMARK(BM_SearchIndexSize)->Iterations(1)->Unit(benchmark::kMillisecond);

// The library's own main; no QApplication is made for these benches.
BENCHMARK_MAIN();
