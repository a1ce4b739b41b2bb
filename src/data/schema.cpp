// The database's schema: the create step, the change triggers, the indexes and the upgrade steps.
#include <QHash>
#include <QSet>

#include "core/money.h"
#include "data/app_db.h"
#include "data/books.h"
#include "data/repo_reports.h"
#include "data/sync_tables.h"

namespace kasro {

namespace {

// Milliseconds since 1970-01-01 UTC, read by the change triggers.
const QString kNow = QStringLiteral("CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
// The triggers stay quiet while the sync service writes pulled rows.
const QString kQuiet = QStringLiteral("(SELECT applying FROM sync_flag LIMIT 1) = 0");

// (table, column) of the indexes of the synchronised tables, in creation order.
const std::pair<const char*, const char*> kIndexes[] = {
    {"medicines", "name"},
    {"medicines", "category_uid"},
    {"batches", "medicine_uid"},
    {"batches", "expiry"},
    {"stock_moves", "medicine_uid"},
    {"stock_moves", "src_uid"},
    {"sales", "date"},
    {"sales", "customer_uid"},
    {"sale_items", "medicine_uid"},
    {"payments", "customer_uid"},
    {"payments", "sale_uid"},
    {"purchases", "date"},
    {"purchases", "supplier_uid"},
    {"purchase_items", "purchase_uid"},
    {"supplier_payments", "supplier_uid"},
    {"quotation_items", "quotation_uid"},
};

QString updateTrigger(const SyncTable& t) {
    return QStringLiteral("CREATE TRIGGER trg_") + t.name + QStringLiteral("_upd AFTER UPDATE OF ") +
           t.wireCols().join(QStringLiteral(", ")) + QStringLiteral(" ON ") + t.name + QStringLiteral(" WHEN ") +
           kQuiet + QStringLiteral(" BEGIN UPDATE ") + t.name + QStringLiteral(" SET updated_at = ") + kNow +
           QStringLiteral(", dirty = 1 WHERE uid = NEW.uid; END");
}

// Names of the columns a table has in the file; empty when the table does not exist.
QSet<QString> columnsOf(Db& db, const QString& table) {
    QSet<QString> names;
    for (const auto& row : db.query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")))
        names.insert(QString::fromStdString(row.at("name").get<std::string>()));
    return names;
}

// An ALTER for an older books table: only when the table exists and lacks the column.
void addTextColumnIfMissing(Db& db, AppDb::Batch& batch, const QString& table, const QString& column) {
    const QSet<QString> have = columnsOf(db, table);
    if (!have.isEmpty() && !have.contains(column))
        batch << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column +
                     QStringLiteral(" TEXT NOT NULL DEFAULT ''");
}

// The service id of an account or voucher, null until the books upload learns it.
void addRemoteIdIfMissing(Db& db, AppDb::Batch& batch, const QString& table) {
    const QSet<QString> have = columnsOf(db, table);
    if (!have.isEmpty() && !have.contains(QStringLiteral("remote_id")))
        batch << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN remote_id INTEGER");
}

void runBatch(Db& db, const AppDb::Batch& batch) {
    for (const QString& sql : batch) db.exec(sql);
}

// The trigram index of one table: each row's `texts` under its uid, with the `kept` columns beside them
// for reads that must not go back to the table. It is derived from the table, never synchronised, and
// follows every write through its own triggers, whatever the sync flag says. A text key ties each
// indexed entry to its row: the rowid of a table keyed by text may change on VACUUM.
void trigramIndex(AppDb::Batch& batch, const QString& table, const QStringList& kept, const QStringList& texts) {
    const QString fts = table + QStringLiteral("_search");
    const QString keys = table + QStringLiteral("_search_keys");
    QStringList defs{QStringLiteral("uid UNINDEXED")};
    for (const QString& c : kept) defs << c + QStringLiteral(" UNINDEXED");
    defs << texts;
    const QString columns = (QStringList{QStringLiteral("uid")} + kept + texts).join(QStringLiteral(", "));
    const QString values = QStringLiteral("NEW.") + columns.split(QStringLiteral(", ")).join(QStringLiteral(", NEW."));
    const auto forget = [&](const char* row) {
        return QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT id FROM %2 WHERE uid = %3.uid); ")
            .arg(fts, keys, QLatin1String(row));
    };
    const QString add = QStringLiteral(
                            "INSERT INTO %1(%3) VALUES (%4); "
                            "INSERT OR REPLACE INTO %2(uid, id) VALUES (NEW.uid, last_insert_rowid()); ")
                            .arg(fts, keys, columns, values);
    batch << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram')")
                 .arg(fts, defs.join(QStringLiteral(", ")))
          << QStringLiteral("CREATE TABLE %1(uid TEXT PRIMARY KEY, id INTEGER NOT NULL) WITHOUT ROWID").arg(keys)
          << QStringLiteral("INSERT INTO %1(%3) SELECT %3 FROM %2").arg(fts, table, columns)
          << QStringLiteral("INSERT INTO %1(uid, id) SELECT uid, rowid FROM %2").arg(keys, fts)
          // An insert that replaced a row of the same uid left that row's entry behind: it goes first.
          << QStringLiteral("CREATE TRIGGER trg_%1_search_ins AFTER INSERT ON %1 BEGIN %2%3END")
                 .arg(table, forget("NEW"), add)
          << QStringLiteral(
                 "CREATE TRIGGER trg_%1_search_upd AFTER UPDATE OF %6 ON %1 BEGIN %2%3"
                 "DELETE FROM %4 WHERE uid = OLD.uid; %5END")
                 .arg(table, forget("OLD"), forget("NEW"), keys, add, columns)
          << QStringLiteral(
                 "CREATE TRIGGER trg_%1_search_del AFTER DELETE ON %1 BEGIN %2DELETE FROM %3 WHERE uid = "
                 "OLD.uid; END")
                 .arg(table, forget("OLD"), keys);
}

void productSearchIndex(AppDb::Batch& batch, const QString& table) {
    trigramIndex(batch, table, {}, {QStringLiteral("name"), QStringLiteral("generic")});
}

}  // namespace

void AppDb::_searchIndexes(Batch& batch) {
    productSearchIndex(batch, QStringLiteral("medicines"));
    productSearchIndex(batch, QStringLiteral("catalog_medicines"));
    // Exact barcode look-ups; most products have no strip or pack code, so only the codes are kept.
    for (const char* column : {"sku", "strip_barcode", "pack_barcode"})
        batch << QStringLiteral("CREATE INDEX ix_medicines_%1 ON medicines(%1) WHERE %1 <> ''")
                     .arg(QLatin1String(column));
    batch << QStringLiteral("CREATE INDEX ix_catalog_medicines_sku ON catalog_medicines(sku) WHERE sku <> ''");
}

void AppDb::_listIndexes(Batch& batch) {
    // The active products in list order: a page is read in order and stops at its end. The index also
    // carries the flag its rows are chosen by, so that a count of the active products reads only the
    // index instead of looking every row up in the table.
    batch << QStringLiteral(
                 "CREATE INDEX ix_medicines_list ON medicines(name COLLATE NOCASE, uid, active) WHERE active = 1")
          << QStringLiteral(
                 "CREATE INDEX ix_catalog_medicines_list ON catalog_medicines(name COLLATE NOCASE, uid, active) "
                 "WHERE active = 1");
}

void AppDb::_numberIndexes(Batch& batch) {
    // The next document number is the largest one plus one: read from an index it costs the same
    // however long the shop's history is.
    for (const char* table : {"sales", "payments", "purchases", "quotations"})
        batch << QStringLiteral("CREATE INDEX ix_%1_no ON %1(no)").arg(QLatin1String(table));
    batch << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_acc_vouchers_kind_no ON acc_vouchers(kind, no)");
    // A batch's stock is the sum of its moves: the index carries the quantities, so the sums and the
    // per-batch grouping read the index alone. It replaces the index on the batch alone.
    batch << QStringLiteral("DROP INDEX IF EXISTS ix_stock_moves_batch_uid")
          << QStringLiteral("CREATE INDEX ix_stock_moves_batch_qty ON stock_moves(batch_uid, qty_delta)");
}

void AppDb::_quotationIndexes(Batch& batch) {
    // The quotations list, newest first: a page walks the date index and stops at its end. The status
    // index keeps the same order under one status and carries the total, so that the count and sum of
    // a status read the index alone.
    batch << QStringLiteral("CREATE INDEX ix_quotations_date ON quotations(date)")
          << QStringLiteral("CREATE INDEX ix_quotations_status ON quotations(status, date, total)");
}

void AppDb::_customerSums(Batch& batch) {
    // Each customer's sales count, sales total, latest sale date and payments total, so that the
    // customer list reads one row per customer instead of grouping every sale and payment on each page.
    // A new sale or payment adds to its customer's row in the order the rows are stored, which is the
    // order a fresh SUM over the customer index adds them in, so the figures are the same to the last
    // bit. A delete or a change marks the row stale instead: the list then works that customer out from
    // its rows, and the customer's next sale or payment counts the row afresh. Derived, never synced.
    batch << QStringLiteral(
        "CREATE TABLE customer_sums(customer_uid TEXT PRIMARY KEY, visits INTEGER NOT NULL DEFAULT 0, spent "
        "NOT NULL DEFAULT 0, last_visit TEXT, paid NOT NULL DEFAULT 0, stale INTEGER NOT NULL DEFAULT 0) "
        "WITHOUT ROWID");
    batch << QStringLiteral(
        "INSERT INTO customer_sums(customer_uid, visits, spent, last_visit) SELECT customer_uid, COUNT(*), "
        "IFNULL(SUM(total), 0), MAX(date) FROM sales INDEXED BY ix_sales_customer_uid WHERE customer_uid IS NOT "
        "NULL GROUP BY customer_uid");
    batch << QStringLiteral(
        "INSERT OR IGNORE INTO customer_sums(customer_uid) SELECT DISTINCT customer_uid FROM payments WHERE "
        "customer_uid IS NOT NULL");
    batch << QStringLiteral(
        "UPDATE customer_sums SET paid = IFNULL((SELECT SUM(amount) FROM payments INDEXED BY "
        "ix_payments_customer_uid WHERE customer_uid = customer_sums.customer_uid), 0)");
    // The statements that give one customer (the uid in %1) its row, count it anew and mark it stale. The
    // row is added without a conflict clause: an INSERT OR REPLACE on the table fired from would impose
    // its REPLACE on an INSERT OR IGNORE here and wipe the row.
    const auto added = [](const QString& uid) {
        return QStringLiteral(
                   "INSERT INTO customer_sums(customer_uid) SELECT %1 WHERE %1 IS NOT NULL AND NOT EXISTS (SELECT 1 "
                   "FROM customer_sums WHERE customer_uid = %1); ")
            .arg(uid);
    };
    const auto recount = [](const QString& uid) {
        return QStringLiteral(
                   "UPDATE customer_sums SET (visits, spent, last_visit) = (SELECT COUNT(*), IFNULL(SUM(total), 0), "
                   "MAX(date) FROM sales INDEXED BY ix_sales_customer_uid WHERE customer_uid = %1), paid = "
                   "IFNULL((SELECT SUM(amount) FROM payments INDEXED BY ix_payments_customer_uid WHERE "
                   "customer_uid = %1), 0), stale = 0 WHERE customer_uid = %1 AND stale = 1; ")
            .arg(uid);
    };
    const auto stale = [added](const QString& uid) {
        return QStringLiteral("%2UPDATE customer_sums SET stale = 1 WHERE customer_uid = %1; ").arg(uid, added(uid));
    };
    struct Source {
        const char* table;
        QString add;      // the SET list that adds NEW's row to a current one
        QString watched;  // the columns whose change marks the row stale
        QString changed;  // the WHEN of that change
    };
    const Source sources[] = {
        {"sales",
         QStringLiteral(
             "visits = visits + 1, spent = spent + IFNULL(NEW.total, 0), last_visit = CASE WHEN NEW.date IS NOT NULL "
             "AND (last_visit IS NULL OR NEW.date > last_visit) THEN NEW.date ELSE last_visit END"),
         QStringLiteral("customer_uid, total, date"),
         QStringLiteral("OLD.customer_uid IS NOT NEW.customer_uid OR OLD.total IS NOT NEW.total OR OLD.date IS NOT "
                        "NEW.date")},
        {"payments", QStringLiteral("paid = paid + IFNULL(NEW.amount, 0)"), QStringLiteral("customer_uid, amount"),
         QStringLiteral("OLD.customer_uid IS NOT NEW.customer_uid OR OLD.amount IS NOT NEW.amount")},
    };
    for (const Source& s : sources) {
        const QString t = QLatin1String(s.table);
        // An insert that replaces a row of the same uid deletes it without the delete trigger.
        batch << QStringLiteral(
                     "CREATE TRIGGER trg_%1_sums_replace BEFORE INSERT ON %1 BEGIN UPDATE customer_sums SET stale = 1 "
                     "WHERE customer_uid = (SELECT customer_uid FROM %1 WHERE uid = NEW.uid); END")
                     .arg(t)
              << QStringLiteral(
                     "CREATE TRIGGER trg_%1_sums_ins AFTER INSERT ON %1 WHEN NEW.customer_uid IS NOT NULL BEGIN "
                     "%2UPDATE customer_sums SET %3 WHERE customer_uid = NEW.customer_uid AND stale = 0; %4END")
                     .arg(t, added(QStringLiteral("NEW.customer_uid")), s.add,
                          recount(QStringLiteral("NEW.customer_uid")))
              << QStringLiteral(
                     "CREATE TRIGGER trg_%1_sums_del AFTER DELETE ON %1 WHEN OLD.customer_uid IS NOT NULL BEGIN "
                     "%2END")
                     .arg(t, stale(QStringLiteral("OLD.customer_uid")))
              << QStringLiteral("CREATE TRIGGER trg_%1_sums_upd AFTER UPDATE OF %2 ON %1 WHEN %3 BEGIN %4%5END")
                     .arg(t, s.watched, s.changed, stale(QStringLiteral("OLD.customer_uid")),
                          stale(QStringLiteral("NEW.customer_uid")));
    }
    // The active customers by name: a page of the list is read in order and stops at its end.
    batch << QStringLiteral("CREATE INDEX ix_customers_list ON customers(name COLLATE NOCASE) WHERE active = 1");
}

void AppDb::_quotationSearchIndex(Batch& batch) {
    // A search of the list matches customer, phone or number anywhere in them, which no index can
    // seek: the count and total of the matches walk this index instead of every row of the table.
    // It keeps a status's quotations together and carries the total, so it also answers a status's
    // count and total alone, in place of the status index.
    batch << QStringLiteral("DROP INDEX IF EXISTS ix_quotations_status")
          << QStringLiteral(
                 "CREATE INDEX ix_quotations_search ON quotations(status, customer_name, customer_phone, no, total)");
}

void AppDb::_quotationTextIndex(Batch& batch) {
    // A search's count and total read the quotations whose customer or phone holds the text from a
    // trigram index, which carries each one's status and total, instead of testing every quotation.
    trigramIndex(batch, QStringLiteral("quotations"), {QStringLiteral("status"), QStringLiteral("total")},
                 {QStringLiteral("customer_name"), QStringLiteral("customer_phone")});
}

void AppDb::_productMovesIndex(Batch& batch) {
    // A product's stock history, newest first: a page walks the index backwards and stops at its end,
    // where a sort of every move of the product cost more the longer its history. The index still
    // finds the product's moves for every other read, so it replaces the one on the product alone.
    batch << QStringLiteral("DROP INDEX IF EXISTS ix_stock_moves_medicine_uid")
          << QStringLiteral("CREATE INDEX ix_stock_moves_medicine_date ON stock_moves(medicine_uid, date)");
}

void AppDb::_periodIndexes(Batch& batch) {
    // The reports, the items sold and the sales list's item texts read a period's lines sale by sale;
    // with the figures they add up in the index itself, no line is looked up in the table. Each line
    // still has one entry, so a sale writes no more entries than before.
    batch << QStringLiteral("DROP INDEX IF EXISTS ix_sale_items_sale_uid")
          << QStringLiteral(
                 "CREATE INDEX ix_sale_items_lines ON sale_items(sale_uid, medicine_uid, qty, amount, cost)");
    // The money received in a period, by method, from the index alone instead of a pass over every
    // payment ever taken.
    batch << QStringLiteral("CREATE INDEX ix_payments_date ON payments(date, method, amount)");
}

void AppDb::_productTotals(Batch& batch) {
    // How many products the plain list holds, own and shared, by category, so that a page tells its
    // total without counting every product after each write. Each listed product has its row in
    // product_listed, and the totals follow those rows. A write to a product, a shared product or a
    // hidden mark works out again whether its uid is listed, from the rows as they are after the write,
    // so an insert that replaces a row (which fires no delete trigger) or one that is ignored leaves
    // the figures right. Derived, never synced.
    batch << QStringLiteral(
                 "CREATE TABLE product_listed(kind TEXT NOT NULL, uid TEXT NOT NULL, category TEXT NOT NULL, "
                 "PRIMARY KEY(kind, uid)) WITHOUT ROWID")
          << QStringLiteral(
                 "CREATE TABLE product_totals(kind TEXT NOT NULL, category TEXT NOT NULL, n INTEGER NOT NULL "
                 "DEFAULT 0, PRIMARY KEY(kind, category)) WITHOUT ROWID");
    const QString ownRows = QStringLiteral(
        "SELECT 'own', uid, IFNULL(category_uid, '') FROM medicines WHERE uid IS NOT NULL AND active = 1");
    const QString sharedRows = QStringLiteral(
        "SELECT 'shared', m.uid, IFNULL(m.category_uid, '') FROM catalog_medicines m WHERE m.uid IS NOT NULL AND "
        "m.active = 1 AND NOT EXISTS (SELECT 1 FROM medicines o WHERE o.uid = m.uid) AND NOT EXISTS (SELECT 1 FROM "
        "catalog_hidden h WHERE h.tbl = 'medicines' AND h.uid = m.uid)");
    batch << QStringLiteral("INSERT INTO product_listed(kind, uid, category) ") + ownRows
          << QStringLiteral("INSERT INTO product_listed(kind, uid, category) ") + sharedRows
          << QStringLiteral(
                 "INSERT INTO product_totals(kind, category, n) SELECT kind, category, COUNT(*) FROM product_listed "
                 "GROUP BY kind, category");
    // Plain statements only: an INSERT OR REPLACE fired from imposes its REPLACE on them, which a row
    // deleted first, or a total added only where it is missing, never meets.
    batch << QStringLiteral(
                 "CREATE TRIGGER trg_product_listed_ins AFTER INSERT ON product_listed BEGIN "
                 "INSERT INTO product_totals(kind, category, n) SELECT NEW.kind, NEW.category, 0 WHERE NOT EXISTS "
                 "(SELECT 1 FROM product_totals WHERE kind = NEW.kind AND category = NEW.category); "
                 "UPDATE product_totals SET n = n + 1 WHERE kind = NEW.kind AND category = NEW.category; END")
          << QStringLiteral(
                 "CREATE TRIGGER trg_product_listed_del AFTER DELETE ON product_listed BEGIN "
                 "UPDATE product_totals SET n = n - 1 WHERE kind = OLD.kind AND category = OLD.category; END");
    const auto again = [&](const char* kind, const QString& rows, const QString& uid) {
        const QString k = QLatin1String(kind);
        return QStringLiteral(
                   "DELETE FROM product_listed WHERE kind = '%1' AND uid = %2; "
                   "INSERT INTO product_listed(kind, uid, category) %3 AND %4 = %2; ")
            .arg(k, uid, rows, k == QLatin1String("own") ? QStringLiteral("uid") : QStringLiteral("m.uid"));
    };
    const auto own = [&](const QString& uid) { return again("own", ownRows, uid); };
    const auto shared = [&](const QString& uid) { return again("shared", sharedRows, uid); };
    const QString o = QStringLiteral("OLD.uid"), n = QStringLiteral("NEW.uid");
    batch << QStringLiteral("CREATE TRIGGER trg_medicines_totals_ins AFTER INSERT ON medicines BEGIN %1%2END")
                 .arg(own(n), shared(n))
          << QStringLiteral("CREATE TRIGGER trg_medicines_totals_del AFTER DELETE ON medicines BEGIN %1%2END")
                 .arg(own(o), shared(o))
          << QStringLiteral(
                 "CREATE TRIGGER trg_medicines_totals_upd AFTER UPDATE OF uid, active, category_uid ON medicines "
                 "BEGIN %1%2%3%4END")
                 .arg(own(o), own(n), shared(o), shared(n))
          << QStringLiteral(
                 "CREATE TRIGGER trg_catalog_medicines_totals_ins AFTER INSERT ON catalog_medicines BEGIN %1END")
                 .arg(shared(n))
          << QStringLiteral(
                 "CREATE TRIGGER trg_catalog_medicines_totals_del AFTER DELETE ON catalog_medicines BEGIN %1END")
                 .arg(shared(o))
          << QStringLiteral(
                 "CREATE TRIGGER trg_catalog_medicines_totals_upd AFTER UPDATE OF uid, active, category_uid ON "
                 "catalog_medicines BEGIN %1%2END")
                 .arg(shared(o), shared(n))
          << QStringLiteral(
                 "CREATE TRIGGER trg_catalog_hidden_totals_ins AFTER INSERT ON catalog_hidden WHEN NEW.tbl = "
                 "'medicines' BEGIN %1END")
                 .arg(shared(n))
          << QStringLiteral(
                 "CREATE TRIGGER trg_catalog_hidden_totals_del AFTER DELETE ON catalog_hidden WHEN OLD.tbl = "
                 "'medicines' BEGIN %1END")
                 .arg(shared(o))
          << QStringLiteral("CREATE TRIGGER trg_catalog_hidden_totals_upd AFTER UPDATE ON catalog_hidden BEGIN %1%2END")
                 .arg(shared(o), shared(n));
}

const QStringList& AppDb::saleDueTriggers() {
    static const QStringList names{QStringLiteral("trg_sales_open_ins"),    QStringLiteral("trg_sales_open_del"),
                                   QStringLiteral("trg_sales_open_upd"),    QStringLiteral("trg_sale_open_ins"),
                                   QStringLiteral("trg_sale_open_del"),     QStringLiteral("trg_sales_sums_replace"),
                                   QStringLiteral("trg_sales_sums_ins"),    QStringLiteral("trg_sales_sums_del"),
                                   QStringLiteral("trg_sales_sums_upd"),    QStringLiteral("trg_payments_sums_replace"),
                                   QStringLiteral("trg_payments_sums_ins"), QStringLiteral("trg_payments_sums_del"),
                                   QStringLiteral("trg_payments_sums_upd")};
    return names;
}

void AppDb::_saleDues(Batch& batch) {
    // Each sale still owed on (total - paid above a cent's slack) with its open amount in whole cents,
    // and each party's sum and count of them ('' for sales without a customer), so that the due of the
    // whole sales list reads one row per customer instead of laying every customer's balance on all of
    // its open sales again. Cents are whole numbers: the sums are exact whatever order the writes come
    // in. A write to a sale works out again from the row as it is after the write whether it is owed,
    // so an insert that replaces a row (which fires no delete trigger) or is ignored leaves the sums
    // right. Derived, never synced.
    batch << QStringLiteral(
                 "CREATE TABLE sale_open(uid TEXT PRIMARY KEY, party TEXT NOT NULL, cents INTEGER NOT NULL) "
                 "WITHOUT ROWID")
          << QStringLiteral(
                 "CREATE TABLE sale_open_sums(party TEXT PRIMARY KEY, cents INTEGER NOT NULL DEFAULT 0, n INTEGER "
                 "NOT NULL DEFAULT 0) WITHOUT ROWID");
    // Half a cent and up rounds away from zero, on the double as stored: whole part plus one when the
    // fraction reaches a half, which is exact where adding 0.5 first is not.
    const QString openRows =
        QStringLiteral(
            "SELECT uid, IFNULL(customer_uid, ''), CAST((total - paid) * 100 AS INTEGER) + ((total - paid) * 100 - "
            "CAST((total - paid) * 100 AS INTEGER) >= 0.5) FROM sales WHERE uid IS NOT NULL AND ") +
        Money::sqlOwes(QStringLiteral("total - paid"));
    batch << QStringLiteral("INSERT INTO sale_open(uid, party, cents) ") + openRows
          << QStringLiteral(
                 "INSERT INTO sale_open_sums(party, cents, n) SELECT party, SUM(cents), COUNT(*) FROM sale_open "
                 "GROUP BY party");
    // Plain statements only: an INSERT OR REPLACE fired from imposes its REPLACE on them, which a row
    // deleted first, or a sum added only where it is missing, never meets.
    batch << QStringLiteral(
                 "CREATE TRIGGER trg_sale_open_ins AFTER INSERT ON sale_open BEGIN "
                 "INSERT INTO sale_open_sums(party) SELECT NEW.party WHERE NOT EXISTS (SELECT 1 FROM sale_open_sums "
                 "WHERE party = NEW.party); "
                 "UPDATE sale_open_sums SET cents = cents + NEW.cents, n = n + 1 WHERE party = NEW.party; END")
          << QStringLiteral(
                 "CREATE TRIGGER trg_sale_open_del AFTER DELETE ON sale_open BEGIN "
                 "UPDATE sale_open_sums SET cents = cents - OLD.cents, n = n - 1 WHERE party = OLD.party; END");
    const auto again = [&](const QString& uid) {
        return QStringLiteral(
                   "DELETE FROM sale_open WHERE uid = %1; INSERT INTO sale_open(uid, party, cents) %2 AND "
                   "uid = %1; ")
            .arg(uid, openRows);
    };
    const QString o = QStringLiteral("OLD.uid"), n = QStringLiteral("NEW.uid");
    batch << QStringLiteral("CREATE TRIGGER trg_sales_open_ins AFTER INSERT ON sales BEGIN %1END").arg(again(n))
          << QStringLiteral("CREATE TRIGGER trg_sales_open_del AFTER DELETE ON sales BEGIN %1END").arg(again(o))
          << QStringLiteral(
                 "CREATE TRIGGER trg_sales_open_upd AFTER UPDATE OF uid, customer_uid, total, paid ON sales BEGIN "
                 "%1%2END")
                 .arg(again(o), again(n));
}

namespace {

// A stock move's quantity in whole hundredths, and whether it is one: every move the store writes is
// rounded to 2 decimals, so the kept figure adds integers and is exact whatever order the moves come in.
QString centsOf(const char* row) {
    return QStringLiteral("CAST(ROUND(%1.qty_delta * 100) AS INTEGER)").arg(QLatin1String(row));
}
QString inCents(const char* row) {
    return QStringLiteral(
               "(typeof(%1.qty_delta) IN ('integer', 'real') AND ABS(%1.qty_delta) <= 1e10 AND "
               "ABS(%1.qty_delta * 100 - ROUND(%1.qty_delta * 100)) < 0.001)")
        .arg(QLatin1String(row));
}

// The kept stock of the batches: the table, its triggers, and the statements that derive it anew.
struct BatchStockSql {
    QString table;
    QStringList triggers;  // CREATE TRIGGER statements, as sqlite_master keeps them
    QStringList triggerNames;
    QString fill;
};

BatchStockSql batchStockSql() {
    BatchStockSql out;
    // stale: 0 = cents is the batch's stock; 1 = count it again (a move was replaced); 2 = a move is not
    // in whole hundredths, so readers sum the moves themselves.
    out.table = QStringLiteral(
        "CREATE TABLE batch_stock(batch_uid TEXT PRIMARY KEY, cents INTEGER NOT NULL DEFAULT 0, stale INTEGER NOT "
        "NULL DEFAULT 0) WITHOUT ROWID");
    // A batch's figures from its moves: the hundredths, and 2 when any move is not in whole hundredths.
    const QString figures = QStringLiteral(
                                "IFNULL(SUM(CASE WHEN %1 THEN %2 ELSE 0 END), 0), IFNULL(MAX(CASE WHEN %1 THEN 0 "
                                "ELSE 2 END), 0) FROM stock_moves sm")
                                .arg(inCents("sm"), centsOf("sm"));
    out.fill = QStringLiteral(
                   "INSERT INTO batch_stock(batch_uid, cents, stale) SELECT batch_uid, %1 WHERE batch_uid IS NOT NULL "
                   "GROUP BY batch_uid")
                   .arg(figures);
    // Plain statements only: an INSERT OR REPLACE fired from (a pulled move) imposes its REPLACE on them.
    const auto added = [](const char* row) {
        return QStringLiteral(
                   "INSERT INTO batch_stock(batch_uid) SELECT %1.batch_uid WHERE %1.batch_uid IS NOT NULL AND NOT "
                   "EXISTS (SELECT 1 FROM batch_stock WHERE batch_uid = %1.batch_uid); ")
            .arg(QLatin1String(row));
    };
    const auto add = [](const char* row) {
        return QStringLiteral(
                   "UPDATE batch_stock SET cents = cents + CASE WHEN %2 THEN %3 ELSE 0 END, stale = CASE WHEN %2 THEN "
                   "0 ELSE 2 END WHERE batch_uid = %1.batch_uid AND stale = 0; ")
            .arg(QLatin1String(row), inCents(row), centsOf(row));
    };
    const auto recount = [figures](const char* row) {
        return QStringLiteral(
                   "UPDATE batch_stock SET (cents, stale) = (SELECT %2 WHERE sm.batch_uid = %1.batch_uid) WHERE "
                   "batch_uid = %1.batch_uid AND stale = 1; ")
            .arg(QLatin1String(row), figures);
    };
    // A move taken away: its hundredths come off; a batch read by summing that loses an odd move is
    // counted again, as it may be whole hundredths once more.
    const auto taken = [](const char* row) {
        return QStringLiteral(
                   "UPDATE batch_stock SET cents = cents - CASE WHEN %2 THEN %3 ELSE 0 END, stale = CASE WHEN %2 THEN "
                   "0 ELSE 1 END WHERE batch_uid = %1.batch_uid AND stale = 0; "
                   "UPDATE batch_stock SET stale = 1 WHERE batch_uid = %1.batch_uid AND stale = 2 AND NOT %2; ")
            .arg(QLatin1String(row), inCents(row), centsOf(row));
    };
    out.triggerNames = {QStringLiteral("trg_stock_moves_kept_replace"), QStringLiteral("trg_stock_moves_kept_ins"),
                        QStringLiteral("trg_stock_moves_kept_del"), QStringLiteral("trg_stock_moves_kept_upd")};
    out.triggers = {
        // An insert that replaces a move of the same uid deletes it without the delete trigger.
        QStringLiteral(
            "CREATE TRIGGER trg_stock_moves_kept_replace BEFORE INSERT ON stock_moves BEGIN UPDATE batch_stock SET "
            "stale = 1 WHERE batch_uid = (SELECT batch_uid FROM stock_moves WHERE uid = NEW.uid); END"),
        QStringLiteral("CREATE TRIGGER trg_stock_moves_kept_ins AFTER INSERT ON stock_moves BEGIN %1%2%3END")
            .arg(added("NEW"), add("NEW"), recount("NEW")),
        QStringLiteral("CREATE TRIGGER trg_stock_moves_kept_del AFTER DELETE ON stock_moves BEGIN %1%2END")
            .arg(taken("OLD"), recount("OLD")),
        QStringLiteral(
            "CREATE TRIGGER trg_stock_moves_kept_upd AFTER UPDATE OF batch_uid, qty_delta ON stock_moves WHEN "
            "OLD.batch_uid IS NOT NEW.batch_uid OR OLD.qty_delta IS NOT NEW.qty_delta BEGIN %1%2%3%4%5END")
            .arg(taken("OLD"), recount("OLD"), added("NEW"), add("NEW"), recount("NEW")),
    };
    return out;
}

}  // namespace

void AppDb::_batchStock(Batch& batch) {
    // Each batch's stock kept beside its moves, so that a sale reads one row per batch instead of adding
    // up the batch's whole history. The triggers follow every write of a move, pulled ones too, whatever
    // the sync flag says. Derived, never synced.
    const BatchStockSql sql = batchStockSql();
    batch << QStringLiteral("DROP TABLE IF EXISTS batch_stock");
    for (const QString& name : sql.triggerNames) batch << QStringLiteral("DROP TRIGGER IF EXISTS ") + name;
    batch << sql.table << sql.fill << sql.triggers;
}

bool AppDb::_batchStockKept(Db& db) {
    const BatchStockSql sql = batchStockSql();
    QHash<QString, QString> want{{QStringLiteral("batch_stock"), sql.table}};
    for (qsizetype i = 0; i < sql.triggers.size(); ++i) want.insert(sql.triggerNames[i], sql.triggers[i]);
    qsizetype found = 0;
    bool same = true;
    db.each(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name = 'batch_stock' OR (type = 'trigger' AND "
                           "tbl_name = 'stock_moves' AND name LIKE 'trg_stock_moves_kept%')"),
            Json::array(), [&](const Db::Row& r) {
                ++found;
                if (want.value(r.text(0)) != r.text(1)) same = false;
            });
    return same && found == want.size();
}

void AppDb::_keepBatchStock(Db& db) {
    if (_batchStockKept(db)) return;
    // Dropped or altered by another program: the figures may have missed writes, so all are derived again.
    const UpgradeMark mark;
    db.transaction([&db] {
        Batch batch;
        _batchStock(batch);
        runBatch(db, batch);
    });
}

void AppDb::_catalogTables(Batch& batch) {
    batch << QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS catalog_categories(uid TEXT PRIMARY KEY, name TEXT NOT NULL, version "
                 "INTEGER "
                 "NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0)")
          << QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS catalog_medicines(uid TEXT PRIMARY KEY, name TEXT NOT NULL, generic TEXT, "
                 "category_uid TEXT, sku TEXT, unit TEXT, price REAL NOT NULL DEFAULT 0, active INTEGER NOT NULL "
                 "DEFAULT 1, "
                 "version INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0)")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_catalog_medicines_name ON catalog_medicines(name)")
          << QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS ix_catalog_medicines_category_uid ON catalog_medicines(category_uid)")
          << QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS catalog_hidden(tbl TEXT NOT NULL, uid TEXT NOT NULL, PRIMARY KEY(tbl, "
                 "uid))");
}

void AppDb::_bookTables(Batch& batch) {
    batch
        << QStringLiteral(
               "CREATE TABLE IF NOT EXISTS acc_accounts(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL "
               "UNIQUE, "
               "name TEXT NOT NULL, account_type TEXT NOT NULL, is_system INTEGER NOT NULL DEFAULT 0, is_money INTEGER "
               "NOT "
               "NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT 1, opening_balance REAL NOT NULL DEFAULT 0, "
               "opening_date "
               "TEXT, note TEXT NOT NULL DEFAULT '', created_at TEXT, uploaded INTEGER NOT NULL DEFAULT 0, money_kind "
               "TEXT "
               "NOT NULL DEFAULT '', account_title TEXT NOT NULL DEFAULT '', account_no TEXT NOT NULL DEFAULT '', "
               "branch "
               "TEXT NOT NULL DEFAULT '', remote_id INTEGER)")
        << QStringLiteral(
               "CREATE TABLE IF NOT EXISTS acc_vouchers(id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, no "
               "INTEGER NOT NULL, date TEXT NOT NULL, debit_account_id INTEGER NOT NULL, credit_account_id INTEGER NOT "
               "NULL, amount REAL NOT NULL, note TEXT NOT NULL DEFAULT '', party TEXT NOT NULL DEFAULT '', staff TEXT, "
               "created_at TEXT, updated_at TEXT, deleted INTEGER NOT NULL DEFAULT 0, uploaded INTEGER NOT NULL "
               "DEFAULT 0, remote_id INTEGER)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_acc_vouchers_date ON acc_vouchers(date)");
}

void AppDb::_moveCostTable(Batch& batch) {
    batch << QStringLiteral("CREATE TABLE IF NOT EXISTS move_costs(uid TEXT PRIMARY KEY, unit_cost REAL NOT NULL)");
}

QString AppDb::_type(const SyncTable& table, const QString& column) {
    if (table.reals.contains(column)) return QStringLiteral("REAL NOT NULL DEFAULT 0");
    if (table.zeros.contains(column)) return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    if (table.ones.contains(column)) return QStringLiteral("INTEGER NOT NULL DEFAULT 1");
    return QStringLiteral("TEXT");
}

QString AppDb::_table(const SyncTable& table) {
    QStringList defs{QStringLiteral("uid TEXT PRIMARY KEY")};
    if (table.hasPrefix()) defs << QStringLiteral("no INTEGER");
    for (const QString& c : table.cols) defs << c + QLatin1Char(' ') + _type(table, c);
    defs << QStringLiteral("updated_at INTEGER NOT NULL DEFAULT 0")
         << QStringLiteral("dirty INTEGER NOT NULL DEFAULT 1");
    return QStringLiteral("CREATE TABLE ") + table.name + QLatin1Char('(') + defs.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

QStringList AppDb::_triggers(const SyncTable& table) {
    const QString& t = table.name;
    return {
        QStringLiteral("CREATE TRIGGER trg_") + t + QStringLiteral("_ins AFTER INSERT ON ") + t +
            QStringLiteral(" WHEN ") + kQuiet + QStringLiteral(" BEGIN UPDATE ") + t +
            QStringLiteral(" SET updated_at = ") + kNow + QStringLiteral(", dirty = 1 WHERE uid = NEW.uid; END"),
        updateTrigger(table),
        QStringLiteral("CREATE TRIGGER trg_") + t + QStringLiteral("_del AFTER DELETE ON ") + t +
            QStringLiteral(" WHEN ") + kQuiet +
            QStringLiteral(" BEGIN INSERT OR REPLACE INTO sync_tombstones(tbl, uid, deleted_at) VALUES ('") + t +
            QStringLiteral("', OLD.uid, ") + kNow + QStringLiteral("); END"),
    };
}

void AppDb::_create(Db& db) {
    Batch batch;
    _catalogTables(batch);
    _bookTables(batch);
    _moveCostTable(batch);
    batch << QStringLiteral("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)")
          << QStringLiteral("CREATE TABLE sync_flag(applying INTEGER NOT NULL DEFAULT 0)")
          << QStringLiteral("INSERT INTO sync_flag(applying) VALUES (0)")
          << QStringLiteral(
                 "CREATE TABLE sync_tombstones(tbl TEXT NOT NULL, uid TEXT NOT NULL, deleted_at INTEGER NOT NULL, "
                 "PRIMARY "
                 "KEY(tbl, uid))");
    for (const SyncTable& t : syncTables()) {
        batch << _table(t);
        batch << _triggers(t);
    }
    for (const auto& [table, column] : kIndexes)
        batch << QStringLiteral("CREATE INDEX ix_%1_%2 ON %1(%2)").arg(QLatin1String(table), QLatin1String(column));
    _searchIndexes(batch);
    _listIndexes(batch);
    _numberIndexes(batch);
    _quotationIndexes(batch);
    _customerSums(batch);
    _quotationSearchIndex(batch);
    _quotationTextIndex(batch);
    _productMovesIndex(batch);
    _productTotals(batch);
    _periodIndexes(batch);
    batch << Books::keptSchema();
    _saleDues(batch);
    _batchStock(batch);
    _saleTombstones(batch);
    batch << ReportsRepo::soldMonthsSchema();
    runBatch(db, batch);
}

void AppDb::_saleTombstones(Batch& batch) {
    // Files of earlier versions may already hold both, made when they were opened.
    batch << QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS sale_tombstones(uid TEXT PRIMARY KEY, deleted_at INTEGER NOT NULL)")
          << QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS trg_sales_tombstone AFTER DELETE ON sales BEGIN "
                 "INSERT OR REPLACE INTO sale_tombstones(uid, deleted_at) "
                 "VALUES (OLD.uid, CAST(strftime('%s', 'now') AS INTEGER) * 1000); END");
}

void AppDb::_addColumns(Db& db, Batch& batch, const Additions& additions) {
    for (const auto& [name, columns] : additions) {
        const SyncTable* table = syncTable(name);
        if (!table) continue;  // only synchronised tables grow this way
        const QSet<QString> have = columnsOf(db, name);
        if (have.isEmpty()) continue;  // the table is not in this file
        for (const QString& c : columns)
            if (!have.contains(c))
                batch << QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN ") + c + QLatin1Char(' ') +
                             _type(*table, c);
        // The update trigger names every wire column, so it must be made anew to watch the new ones.
        batch << QStringLiteral("DROP TRIGGER IF EXISTS trg_") + name + QStringLiteral("_upd") << updateTrigger(*table);
    }
}

void AppDb::_upgrade(Db& db, int v) {
    // Every check below looks at the file as it was before this upgrade; the batch runs afterwards.
    Batch batch;
    const auto cols = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names) out << QString::fromLatin1(n);
        return out;
    };
    if (v < 2) _catalogTables(batch);
    if (v < 3) _bookTables(batch);
    if (v < 4)
        _addColumns(db, batch,
                    {{QStringLiteral("medicines"), cols({"pack_unit", "pack_size", "strip_unit", "strip_size",
                                                         "buy_unit", "sell_unit", "strip_barcode", "pack_barcode"})},
                     {QStringLiteral("sale_items"), cols({"pack_size"})},
                     {QStringLiteral("purchase_items"), cols({"pack_size"})},
                     {QStringLiteral("quotation_items"), cols({"pack_size"})}});
    if (v < 5)
        _addColumns(db, batch,
                    {{QStringLiteral("payments"), cols({"account_code"})},
                     {QStringLiteral("supplier_payments"), cols({"account_code"})}});
    if (2 < v && v < 6) addTextColumnIfMissing(db, batch, QStringLiteral("acc_vouchers"), QStringLiteral("party"));
    if (v < 7) {
        _addColumns(db, batch,
                    {{QStringLiteral("categories"), cols({"image_v"})},
                     {QStringLiteral("medicines"), cols({"item_kind", "name_ur", "track_serial", "warranty_months",
                                                         "is_addon", "variant_group", "image_v"})},
                     {QStringLiteral("sales"), cols({"room_name", "table_name", "extras_json"})}});
        addTextColumnIfMissing(db, batch, QStringLiteral("acc_accounts"), QStringLiteral("money_kind"));
        // The next pull starts from the beginning so that the new columns are filled from the service.
        if (!db.queryOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'"))
                 .is_null())
            batch << QStringLiteral("UPDATE settings SET value = '0' WHERE key = 'sync_cursor'");
    }
    if (v < 8) _addColumns(db, batch, {{QStringLiteral("medicines"), cols({"options_json"})}});
    if (v < 9) _moveCostTable(batch);
    if (2 < v && v < 10)
        for (const char* c : {"account_title", "account_no", "branch"})
            addTextColumnIfMissing(db, batch, QStringLiteral("acc_accounts"), QString::fromLatin1(c));
    if (v < 11) _searchIndexes(batch);
    if (2 < v && v < 12)
        for (const char* t : {"acc_accounts", "acc_vouchers"}) addRemoteIdIfMissing(db, batch, QString::fromLatin1(t));
    if (v < 13) {
        batch << QStringLiteral("DROP INDEX IF EXISTS ix_medicines_list")
              << QStringLiteral("DROP INDEX IF EXISTS ix_catalog_medicines_list");
        _listIndexes(batch);
    }
    if (v < 14) {
        _numberIndexes(batch);
        _quotationIndexes(batch);
    }
    if (v < 15) _customerSums(batch);
    if (v < 16) _quotationSearchIndex(batch);
    if (v < 17) _quotationTextIndex(batch);
    if (v < 18) _productMovesIndex(batch);
    if (v < 20) _productTotals(batch);
    if (v < 21) _periodIndexes(batch);
    if (v < 22) batch << Books::keptSchema();  // filled by the first read of the books
    if (v < 23) _saleDues(batch);
    if (v < 24) _batchStock(batch);
    if (v < 25) _saleTombstones(batch);
    if (v < 26) batch << ReportsRepo::soldMonthsSchema();  // filled by the first report of each month
    runBatch(db, batch);
}

}  // namespace kasro
