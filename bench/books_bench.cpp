// The books over a large shop (about 1,000,000 book lines: three years of sales with discount, tax and
// cost, their payments, purchases, supplier payments, stock moves and vouchers): the trial balance and
// the ledger of Cash in Hand, the first of a new session (the books kept in the file), cold (the first
// read after a store change; after a till sale) and warm, beside bare SQL computing the same
// per-account sums, and that account's postings with a running sum, from the stored rows of the same
// file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "bench_size.h"
#include "books_shop.h"
#include "core/clock.h"
#include "core/records.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/db.h"
#include "data/store.h"

using namespace kasro;

namespace {

const test::BooksShopSize kSize;

const QString kShopName = QStringLiteral("kasro_books_bench.db");

Db& shop() {
    static std::unique_ptr<Db> db = test::openBooksShop(kShopName, kSize);
    return *db;
}

// A new session on the shop's file, as the next start of the application finds it: a new connection
// (empty page and statement caches, the pragmas the application sets) and no books held in memory; the
// file's kept books as the last session left them.
std::unique_ptr<Db> newSession() {
    shop();
    Books::resetCache();
    auto d = std::make_unique<Db>();
    d->open(QDir::tempPath() + QLatin1Char('/') + kShopName, false);
    d->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(AppDb::kCacheKiB));
    d->exec(QStringLiteral("PRAGMA synchronous = FULL"));
    return d;
}

// One bare statement, prepared once, stepped to the end reading every column.
class Bare {
public:
    Bare(Db& db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
    }
    ~Bare() { sqlite3_finalize(m_stmt); }
    int run() {
        sqlite3_reset(m_stmt);
        int rows = 0;
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
            ++rows;
        }
        return rows;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The money account of a payment row, as the books choose it.
const char* kPayCode = "CASE WHEN IFNULL(method, '') IN ('', 'cash') THEN '1001' ELSE '1002' END";

// Every posting of the shop as (account code, debit minus credit), summed per account.
QString bareSums() {
    return QStringLiteral(
               "SELECT code, ROUND(SUM(amt), 2) FROM ("
               "SELECT '1003' AS code, subtotal AS amt FROM sales UNION ALL SELECT '3001', -subtotal FROM sales "
               "UNION ALL SELECT '4005', discount FROM sales UNION ALL SELECT '1003', -discount FROM sales "
               "UNION ALL SELECT '1003', tax FROM sales UNION ALL SELECT '2002', -tax FROM sales "
               "UNION ALL SELECT '4001', qty * cost FROM sale_items UNION ALL SELECT '1004', -qty * cost FROM "
               "sale_items "
               "UNION ALL SELECT %1, amount FROM payments UNION ALL SELECT '1003', -amount FROM payments "
               "UNION ALL SELECT '1004', total FROM purchases UNION ALL SELECT '2001', -total FROM purchases "
               "UNION ALL SELECT '2001', amount FROM supplier_payments UNION ALL SELECT %1, -amount FROM "
               "supplier_payments "
               "UNION ALL SELECT '1003', opening_balance FROM customers UNION ALL SELECT '9001', -opening_balance "
               "FROM customers "
               "UNION ALL SELECT '9001', opening_balance FROM suppliers UNION ALL SELECT '2001', -opening_balance "
               "FROM suppliers "
               "UNION ALL SELECT '1004', sm.qty_delta * mc.unit_cost FROM stock_moves sm JOIN move_costs mc ON "
               "mc.uid = sm.uid WHERE sm.reason IN ('opening', 'adjust', 'expired', 'damaged', 'return', 'used') "
               "UNION ALL SELECT CASE sm.reason WHEN 'opening' THEN '9001' WHEN 'used' THEN '4007' "
               "WHEN 'return' THEN '2001' ELSE '4006' END, -sm.qty_delta * mc.unit_cost FROM stock_moves sm JOIN "
               "move_costs mc ON mc.uid = sm.uid WHERE sm.reason IN ('opening', 'adjust', 'expired', 'damaged', "
               "'return', 'used') "
               "UNION ALL SELECT a.code, v.amount FROM acc_vouchers v JOIN acc_accounts a ON a.id = "
               "v.debit_account_id WHERE v.deleted = 0 "
               "UNION ALL SELECT a.code, -v.amount FROM acc_vouchers v JOIN acc_accounts a ON a.id = "
               "v.credit_account_id WHERE v.deleted = 0"
               ") GROUP BY code ORDER BY code")
        .arg(QLatin1String(kPayCode));
}

// Cash in Hand's postings, newest first, with the running balance.
QString bareCashLedger() {
    return QStringLiteral(
               "SELECT day, amt, SUM(amt) OVER (ORDER BY day, at, k ROWS UNBOUNDED PRECEDING) AS balance FROM ("
               "SELECT substr(date, 1, 10) AS day, date AS at, rowid AS k, amount AS amt FROM payments WHERE %1 = "
               "'1001' "
               "UNION ALL SELECT substr(date, 1, 10), date, rowid, -amount FROM supplier_payments WHERE %1 = '1001' "
               "UNION ALL SELECT v.date, v.created_at, v.id, CASE WHEN a.code = '1001' THEN v.amount ELSE -v.amount "
               "END "
               "FROM acc_vouchers v JOIN acc_accounts a ON a.id = v.debit_account_id WHERE v.deleted = 0 AND "
               "(v.debit_account_id = ?1 OR v.credit_account_id = ?1)"
               ") ORDER BY day DESC, at DESC, k DESC")
        .arg(QLatin1String(kPayCode));
}

qint64 cashId(Db& db) { return asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'"))); }

// A committed store change that wrote nothing the books read.
void storeChanged() { Repo::notifyChanged(); }

// One till sale of two lines paid in cash, committed as the store writes it: the sale, its items, their
// stock moves and the payment. `undo` deletes those rows again (also a committed write), so that the
// shop file stays as it was generated.
class TillSale {
public:
    explicit TillSale(Db& db) : m_db(db) {}
    void commit() {
        m_uid = Repo::newUid();
        const Json no = m_db.scalar(QStringLiteral("SELECT IFNULL(MAX(no), 0) + 1 FROM sales"));
        m_db.transaction([&] {
            m_db.run(QStringLiteral("INSERT INTO sales(uid, no, customer_name, date, subtotal, discount, tax, total, "
                                    "paid, created_at) VALUES (?1, ?2, '', '2024-06-01 10:00:00', 60, 0, 0, 60, 60, "
                                    "'2024-06-01 10:00:00')"),
                     Json::array({m_uid, no}));
            for (int k = 1; k <= 2; ++k) {
                const QString product = QStringLiteral("m%1").arg(k, 15, 16, QLatin1Char('0'));
                const QString batch = QStringLiteral("b%1").arg(k, 15, 16, QLatin1Char('0'));
                m_db.run(QStringLiteral("INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, "
                                        "cost, amount) VALUES (?, ?, ?, ?, 1, 30, 12, 30)"),
                         Json::array({QString(m_uid + QString::number(k)), m_uid, product, batch}));
                m_db.run(
                    QStringLiteral("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, "
                                   "reason, ref, src_uid) VALUES (?, ?, ?, '2024-06-01 10:00:00', -1, 'sale', "
                                   "'', ?)"),
                    Json::array({QString(m_uid + QStringLiteral("m") + QString::number(k)), product, batch, m_uid}));
            }
            m_db.run(QStringLiteral("INSERT INTO payments(uid, no, sale_uid, date, amount, method, account_code) "
                                    "VALUES (?1, ?2, ?1, '2024-06-01 10:00:00', 60, 'cash', '')"),
                     Json::array({m_uid, no}));
        });
        Repo::notifyChanged();
    }
    void undo() {
        m_db.transaction([&] {
            for (const char* sql :
                 {"DELETE FROM sales WHERE uid = ?1", "DELETE FROM sale_items WHERE sale_uid = ?1",
                  "DELETE FROM stock_moves WHERE src_uid = ?1", "DELETE FROM payments WHERE uid = ?1"})
                m_db.run(QString::fromLatin1(sql), Json::array({m_uid}));
        });
        Repo::notifyChanged();
        Books::lines(m_db);
    }

private:
    Db& m_db;
    QString m_uid;
};

void BM_TrialBalance_Cold(benchmark::State& state) {
    Db& db = shop();
    for (auto _ : state) {
        storeChanged();
        benchmark::DoNotOptimize(Books::trialBalance(db, std::nullopt));
    }
    state.counters["lines"] = double(Books::lines(db)->size());
}

// Cold as the till makes it: the first read after one committed sale.
void BM_TrialBalance_AfterSale(benchmark::State& state) {
    Db& db = shop();
    Books::lines(db);
    TillSale sale(db);
    for (auto _ : state) {
        state.PauseTiming();
        sale.commit();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Books::trialBalance(db, std::nullopt));
        state.PauseTiming();
        sale.undo();
        state.ResumeTiming();
    }
}

void BM_TrialBalance_Warm(benchmark::State& state) {
    Db& db = shop();
    Books::lines(db);
    for (auto _ : state) benchmark::DoNotOptimize(Books::trialBalance(db, std::nullopt));
}

void BM_TrialBalance_BareSql(benchmark::State& state) {
    Db& db = shop();
    Bare stmt(db, bareSums());
    int rows = 0;
    for (auto _ : state) rows = stmt.run();
    state.counters["rows"] = rows;
}

void BM_CashLedger_Cold(benchmark::State& state) {
    Db& db = shop();
    const qint64 cash = cashId(db);
    size_t n = 0;
    for (auto _ : state) {
        storeChanged();
        const Json l = Books::ledger(db, cash, {});
        n = l["lines"].size();
    }
    state.counters["rows"] = double(n);
}

void BM_CashLedger_AfterSale(benchmark::State& state) {
    Db& db = shop();
    const qint64 cash = cashId(db);
    Books::lines(db);
    TillSale sale(db);
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sale.commit();
        state.ResumeTiming();
        n = Books::ledger(db, cash, {})["lines"].size();
        state.PauseTiming();
        sale.undo();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(n);
}

void BM_CashLedger_Warm(benchmark::State& state) {
    Db& db = shop();
    const qint64 cash = cashId(db);
    Books::lines(db);
    for (auto _ : state) benchmark::DoNotOptimize(Books::ledger(db, cash, {}));
}

// Cash in Hand's ledger as bare SQL: prepared, stepped to the end. Not inlined, so that an instruction
// count can name it.
[[gnu::noinline]] int bareCashLedgerRun(Db& db, qint64 cash) {
    const QByteArray sql = bareCashLedger().toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle()));
    sqlite3_bind_int64(stmt, 1, cash);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, 2));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_CashLedger_BareSql(benchmark::State& state) {
    Db& db = shop();
    const qint64 cash = cashId(db);
    int rows = 0;
    for (auto _ : state) rows = bareCashLedgerRun(db, cash);
    state.counters["rows"] = rows;
}

// The first trial balance and the first Cash in Hand ledger of a session (see newSession), beside bare
// SQL's aggregate over the same rows on a new connection of its own. The opening of the connection is
// not timed.
[[gnu::noinline]] int bareSumsRun(Db& db) { return Bare(db, bareSums()).run(); }

void BM_TrialBalance_FirstRead_Store(benchmark::State& state) {
    shop();
    const qint64 fullBefore = Books::fullBuildCount();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newSession();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Books::trialBalance(*db, std::nullopt));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["full"] = double(Books::fullBuildCount() - fullBefore);
}

void BM_TrialBalance_FirstRead_Bare(benchmark::State& state) {
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newSession();
        state.ResumeTiming();
        rows = bareSumsRun(*db);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void BM_Ledger_FirstRead_Store(benchmark::State& state) {
    const qint64 cash = cashId(shop());
    const qint64 fullBefore = Books::fullBuildCount();
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newSession();
        state.ResumeTiming();
        n = Books::ledger(*db, cash, {})["lines"].size();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(n);
    state.counters["full"] = double(Books::fullBuildCount() - fullBefore);
}

void BM_Ledger_FirstRead_Bare(benchmark::State& state) {
    const qint64 cash = cashId(shop());
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = newSession();
        state.ResumeTiming();
        rows = bareCashLedgerRun(*db, cash);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// The journal's first page of every line, newest first (the journal view's first load).
void BM_JournalFirstPage_Warm(benchmark::State& state) {
    Db& db = shop();
    Books::lines(db);
    for (auto _ : state) benchmark::DoNotOptimize(Books::journal(db, {}));
}

// What the screens read, as text: statements, ledgers of several accounts, journal pages, summary, check.
std::string answersOf(Db& db) {
    Json all = Json::array();
    all.push_back(Books::trialBalance(db, std::nullopt));
    all.push_back(Books::profitLoss(db, QStringLiteral("2022-01-01"), QStringLiteral("2023-12-31")));
    all.push_back(Books::balanceSheet(db, std::nullopt));
    all.push_back(Books::summary(db, QStringLiteral("2023-01-01"), std::nullopt));
    all.push_back(Books::check(db));
    all.push_back(Books::chart(db));
    Books::LedgerQuery lines;
    lines.limit = 2000;
    lines.paged = true;
    for (const char* code : {"1001", "1002", "1003", "1004", "2001", "4003"}) {
        const qint64 id =
            asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({code})));
        all.push_back(Books::ledger(db, id, lines));
    }
    Books::JournalQuery page;
    page.limit = 500;
    page.paged = true;
    for (qint64 offset : {0, 500, 200000}) {
        page.offset = offset;
        all.push_back(Books::journal(db, page));
    }
    return all.dump();
}

// Not a timing: the kept books after writes of several kinds against the books derived whole, line by
// line and answer by answer, also as a new session reads them from the file (after a write that threw
// midway, and after the kept stamp was edited). Every write is undone afterwards.
void BM_KeptEqualsWhole(benchmark::State& state) {
    Db& db = shop();
    Books::lines(db);
    TillSale sale(db);
    bool same = true;
    for (auto _ : state) {
        sale.commit();
        const QString customer = QStringLiteral("c%1").arg(3, 15, 16, QLatin1Char('0'));
        auto rename = [&](const QString& name) {
            db.run(QStringLiteral("UPDATE customers SET name = ? WHERE uid = ?"), Json::array({name, customer}));
            db.run(QStringLiteral("UPDATE acc_vouchers SET amount = amount + ? WHERE id = 7"),
                   Json::array({name.startsWith(QLatin1Char('R')) ? 5 : -5}));
            Repo::notifyChanged();
        };
        rename(QStringLiteral("Renamed Customer"));
        const std::string kept = answersOf(db);
        const auto keptLines = Books::lines(db);
        const BookLines whole = Books::_build(db);
        same = keptLines->size() == whole.size();
        for (size_t i = 0; same && i < whole.size(); ++i) {
            const BookLine& a = (*keptLines)[i];
            const BookLine& b = whole[i];
            same = a.date == b.date && a.accountId == b.accountId && a.isDebit == b.isDebit && a.amount == b.amount &&
                   a.description == b.description && a.refType == b.refType && a.refUid == b.refUid && a.at == b.at &&
                   a.id == b.id;
        }
        Books::resetCache();
        same = same && kept == answersOf(db);
        // A write that throws midway: nothing of it reaches the kept books a new session reads.
        try {
            db.transaction([&] {
                db.run(
                    QStringLiteral("INSERT INTO payments(uid, no, date, amount, method, account_code) VALUES "
                                   "('midway', 0, '2024-06-01 11:00:00', 70, 'cash', '')"));
                throw std::runtime_error("power cut");
            });
        } catch (const std::runtime_error&) {
        }
        Repo::notifyChanged();
        same = same && kept == answersOf(*newSession());
        // A stamp edited behind the store's back: the new session derives every line again.
        db.run(QStringLiteral("UPDATE book_kept SET value = '1;2024-06-01;5;0' WHERE name = 'stamp'"));
        const qint64 full = Books::fullBuildCount();
        same = same && kept == answersOf(*newSession()) && Books::fullBuildCount() == full + 1;
        Books::resetCache();
        rename(QStringLiteral("Customer 3"));
        sale.undo();
    }
    state.counters["same"] = same ? 1 : 0;
    if (!same) state.SkipWithError("the kept books differ from the books derived whole");
}

// The derivation alone, and the memory its list holds.
void BM_Build(benchmark::State& state) {
    Db& db = shop();
    size_t bytes = 0;
    for (auto _ : state) {
        const BookLines lines = Books::_build(db);
        bytes = lines.capacity() * sizeof(BookLine);
        // Each text's heap block counted once, where lines share it.
        QSet<const void*> seen;
        for (const BookLine& l : lines)
            for (const QString* s : {&l.date, &l.description, &l.refType, &l.refUid, &l.at})
                if (!s->isEmpty() && !seen.contains(s->constData())) {
                    seen.insert(s->constData());
                    bytes += size_t(s->capacity()) * 2 + 32;
                }
        state.counters["lines"] = double(lines.size());
    }
    state.counters["MB"] = double(bytes) / (1024 * 1024);
}

}  // namespace

BENCHMARK(BM_TrialBalance_Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrialBalance_AfterSale)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TrialBalance_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalance_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CashLedger_Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CashLedger_AfterSale)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CashLedger_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashLedger_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrialBalance_FirstRead_Store)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrialBalance_FirstRead_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ledger_FirstRead_Store)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ledger_FirstRead_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JournalFirstPage_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeptEqualsWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
