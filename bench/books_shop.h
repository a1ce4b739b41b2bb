// A shop with long books, for the benches that read them: years of sales with discount, tax and cost,
// their payments, purchases, supplier payments, stock moves and vouchers. The full size derives about
// 1,000,000 book lines; `BooksShopSize::scaled` makes a smaller shop of the same shape.
#pragma once

#include <QDir>
#include <QString>
#include <memory>

#include "bench_shop.h"
#include "bench_size.h"
#include "core/records.h"
#include "data/books.h"
#include "data/db.h"

namespace kasro::test {

// Row counts for generateBooksShop; the customers, suppliers, products and batches are fixed
// counts inside the generator and are not part of this size.
struct BooksShopSize {
    // sale_items is written with twice this count, and payments with exactly this count, one per
    // sale index.
    int sales = bench::sized(90000);  // 8 lines each (value, discount, tax, cost), 2 items each
    int purchases = bench::sized(10000);
    int supplierPayments = bench::sized(8000);
    int stockMoves = bench::sized(20000);
    int vouchers = bench::sized(15000);
    // scaled leaves this at 0, so a caller that wants the extra vouchers sets it after scaling;
    // the reuse check in openBooksShop adds it to the voucher count.
    int expenseVouchers = 0;  // extra expense vouchers on top of the mixed ones

    // The same shape at `factor` of the full size (0.2 gives about 200,000 book lines).
    static BooksShopSize scaled(double factor) {
        BooksShopSize s;
        // Only these five counts are scaled. int() truncates and std::max keeps each at 1 or more,
        // because the numbers CTE always yields at least the row i = 1: a zero count would still
        // write one row, and the reuse check in openBooksShop would never match. A default of
        // 90,000 sales at 0.2 gives 18,000.
        for (int* n : {&s.sales, &s.purchases, &s.supplierPayments, &s.stockMoves, &s.vouchers})
            *n = std::max(1, int(*n * factor));
        return s;
    }
};

// Writes the shop with set-based INSERT ... SELECT statements, each driven by a recursive CTE that
// counts i from 1 to the row count, with every column a function of i, so one size always gives
// the same rows. Keys are printf of a one-letter prefix and i in 15 hex digits. A child row builds
// its parent's key with the same format, which is how items, payments and moves point at rows
// written earlier.
inline void generateBooksShop(Db& db, const BooksShopSize& size) {
    const int kSales = size.sales, kPurchases = size.purchases, kSupplierPayments = size.supplierPayments,
              kStockMoves = size.stockMoves, kVouchers = size.vouchers;

    bulkLoad(db, [&] {
        // Runs before the voucher inserts, which look up debit and credit account ids in
        // acc_accounts by code.
        Books::ensureChart(db);
        // Statements without parameters can omit args, which default to an empty JSON array.
        auto run = [&](const char* sql, const Json& args = Json::array()) { db.run(QString::fromUtf8(sql), args); };
        // Yields i = 1, 2, ... up to the bound value; for a bound of 0 or less it still yields the
        // single row 1.
        const char* numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ";
        // Binds count as the only parameter, so no insert text passed here may use a ? of its own.
        auto gen = [&](const char* insert, int count) {
            run((std::string(numbers) + insert).c_str(), Json::array({count}));
        };
        // Every tenth customer (i = 10, 20, ...) opens at 500, so 40 of the 400 have a balance.
        gen("INSERT INTO customers(uid, name, opening_balance, created_at) "
            "SELECT printf('c%015x', i), 'Customer ' || i, CASE WHEN i % 10 = 0 THEN 500 ELSE 0 END, "
            "'2021-06-01 09:00:00' FROM n",
            400);
        // Likewise every tenth of the 100 suppliers opens at 2000.
        gen("INSERT INTO suppliers(uid, name, opening_balance, created_at) "
            "SELECT printf('s%015x', i), 'Supplier ' || i, CASE WHEN i % 10 = 0 THEN 2000 ELSE 0 END, "
            "'2021-06-01 09:00:00' FROM n",
            100);
        // Price cycles through 10 to 99 and cost through 6 to 55; every product is active.
        gen("INSERT INTO medicines(uid, name, price, cost, active, created_at) "
            "SELECT printf('m%015x', i), 'Product ' || i, 10 + i % 90, 6 + i % 50, 1, '2021-06-01 09:00:00' FROM n",
            2000);
        // Batch i belongs to product 1 + i % 2000 and supplier 1 + i % 100, so each product gets
        // 10 of the 20,000 batches; cost and price use the products' formulas but on the batch's
        // own i.
        gen("INSERT INTO batches(uid, medicine_uid, supplier_uid, batch_no, cost, price, received_at) "
            "SELECT printf('b%015x', i), printf('m%015x', 1 + i % 2000), printf('s%015x', 1 + i % 100), "
            "printf('%04d', i), 6 + i % 50, 10 + i % 90, '2021-06-01 09:00:00' FROM n",
            20000);
        // Three years of sales, one every ~17 minutes; a third on credit to a customer.
        gen("INSERT INTO sales(uid, no, customer_uid, customer_name, date, subtotal, discount, tax, total, paid, "
            "created_at) SELECT printf('x%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('c%015x', 1 + i % 400) END, "
            "'', datetime('2021-06-01 09:00:00', '+' || (i * 17) || ' minutes'), 200 + i % 800, 5 + i % 20, "
            "10 + i % 30, 205 + i % 800 + i % 30 - i % 20, 0, '' FROM n",
            kSales);
        // (i + 1) / 2 pairs items onto sales: items 1 and 2 go to sale 1, items 3 and 4 to sale 2,
        // so every sale has exactly two. Price is a flat 20 and amount 0.
        gen("INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount) "
            "SELECT printf('y%015x', i), printf('x%015x', (i + 1) / 2), printf('m%015x', 1 + i % 2000), "
            "printf('b%015x', 1 + i % 20000), 1 + i % 5, 20, 6 + i % 50, 0 FROM n",
            kSales * 2);
        // Payment i names sale i and repeats its customer formula (every third i) and its date
        // formula, so each payment falls at the same minute as its sale; the method cycles cash,
        // jazzcash, bank.
        gen("INSERT INTO payments(uid, no, customer_uid, sale_uid, date, amount, method, account_code) "
            "SELECT printf('r%015x', i), i, CASE WHEN i % 3 = 0 THEN printf('c%015x', 1 + i % 400) END, "
            "printf('x%015x', i), datetime('2021-06-01 09:00:00', '+' || (i * 17) || ' minutes'), 100 + i % 700, "
            "CASE i % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'jazzcash' ELSE 'bank' END, '' FROM n",
            kSales);
        // One purchase every 157 minutes; (i % 7) * 0.1 gives totals with a fraction, e.g. i = 3
        // gives 1003.3.
        gen("INSERT INTO purchases(uid, no, supplier_uid, invoice_no, date, total, paid) "
            "SELECT printf('q%015x', i), i, printf('s%015x', 1 + i % 100), 'INV' || i, "
            "datetime('2021-06-01 10:00:00', '+' || (i * 157) || ' minutes'), 1000 + i % 500 + (i % 7) * 0.1, 0 FROM n",
            kPurchases);
        // Each of a purchase's two items is 10 units at (1000 + p % 500) / 20, so the pair sums to
        // the total without its fraction: purchase 3 has two items of 10 x 50.15 = 501.5, together
        // 1003 against a total of 1003.3.
        gen("INSERT INTO purchase_items(uid, purchase_uid, medicine_uid, batch_uid, qty, cost, price, amount) "
            "SELECT printf('z%015x', i), printf('q%015x', (i + 1) / 2), printf('m%015x', 1 + i % 2000), "
            "printf('b%015x', 1 + i % 20000), 10, (1000 + ((i + 1) / 2) % 500) / 20.0, 0, 0 FROM n",
            kPurchases * 2);
        // Payment i names purchase i and the same supplier, 1 + i % 100; they start a day after
        // the first purchase, come every 190 minutes and alternate cash and bank.
        gen("INSERT INTO supplier_payments(uid, supplier_uid, purchase_uid, date, amount, method, account_code) "
            "SELECT printf('t%015x', i), printf('s%015x', 1 + i % 100), printf('q%015x', i), "
            "datetime('2021-06-02 10:00:00', '+' || (i * 190) || ' minutes'), 900 + i % 400, "
            "CASE WHEN i % 2 = 0 THEN 'cash' ELSE 'bank' END, '' FROM n",
            kSupplierPayments);
        // Moves cycle in sixes: an opening +20, then removals of 2, 1, 3, 1 and 2, a net +11 per
        // cycle, each reason text matching its delta.
        gen("INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT printf('v%015x', i), printf('m%015x', 1 + i % 2000), printf('b%015x', 1 + i % 20000), "
            "datetime('2021-06-01 11:00:00', '+' || (i * 78) || ' minutes'), "
            "CASE i % 6 WHEN 0 THEN 20 WHEN 1 THEN -2 WHEN 2 THEN -1 WHEN 3 THEN -3 WHEN 4 THEN -1 ELSE -2 END, "
            "CASE i % 6 WHEN 0 THEN 'opening' WHEN 1 THEN 'adjust' WHEN 2 THEN 'expired' WHEN 3 THEN 'damaged' "
            "WHEN 4 THEN 'return' ELSE 'used' END, '', '' FROM n",
            kStockMoves);
        // Expenses, income, transfers and owner's money, between the built-in accounts.
        gen("INSERT INTO acc_vouchers(kind, no, date, debit_account_id, credit_account_id, amount, note, party, "
            "created_at) SELECT CASE i % 4 WHEN 0 THEN 'expense' WHEN 1 THEN 'income' WHEN 2 THEN 'transfer' "
            "ELSE 'journal' END, i, date('2021-06-01', '+' || (i * 73 / 1000) || ' days'), "
            "(SELECT id FROM acc_accounts WHERE code = CASE i % 4 WHEN 0 THEN '4003' WHEN 1 THEN '1001' "
            " WHEN 2 THEN '1002' ELSE '1001' END), "
            "(SELECT id FROM acc_accounts WHERE code = CASE i % 4 WHEN 0 THEN '1001' WHEN 1 THEN '3002' "
            " WHEN 2 THEN '1001' ELSE '5001' END), 50 + i % 300, CASE WHEN i % 5 = 0 THEN 'note ' || i ELSE '' END, "
            "'', datetime('2021-06-01 12:00:00', '+' || (i * 73 / 1000) || ' days') FROM n",
            kVouchers);
    });
    // Gathers planner statistics over the rows just loaded, before any read of the file.
    db.exec(QStringLiteral("ANALYZE"));
    // The extra expense vouchers go in a second bulk load, only when asked for.
    if (size.expenseVouchers > 0) {
        bulkLoad(db, [&] {
            // Numbers start at 1,000,001 to stay apart from the mixed vouchers' 1 to kVouchers. i
            // * 1095 / count spreads the dates over 1,095 days with integer division: at 20,000
            // vouchers, voucher 10,000 falls 547 days in. All three ? take the same count, once as
            // the CTE bound and twice as the divisor.
            db.run(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO acc_vouchers(kind, no, date, debit_account_id, credit_account_id, amount, note, "
                       "party, created_at) SELECT 'expense', 1000000 + i, date('2021-06-01', '+' || (i * 1095 / ?) "
                       "|| ' days'), (SELECT id FROM acc_accounts WHERE code = '4003'), "
                       "(SELECT id FROM acc_accounts WHERE code = '1001'), 20 + i % 500, 'expense note ' || i, '', "
                       "datetime('2021-06-01 13:00:00', '+' || (i * 1095 / ?) || ' days') FROM n"),
                   Json::array({size.expenseVouchers, size.expenseVouchers, size.expenseVouchers}));
        });
        // Statistics again, so they cover the added vouchers too.
        db.exec(QStringLiteral("ANALYZE"));
    }
}

// The shop's file under the temp folder, generated on the first run and reused while it holds `size`.
inline std::unique_ptr<Db> openBooksShop(const QString& name, const BooksShopSize& size) {
    // The file sits under the system temp folder by name, so separate benches keep separate shops;
    // no extra connection statements are given, and generateBooksShop is the generator handed over
    // for when the file must be made.
    auto d = openBenchShop(
        QDir::tempPath() + QLatin1Char('/') + name,
        [size](Db& file) {
            // Only the sales count and the voucher count, mixed plus extra, decide reuse; a file
            // with the same two counts but other purchase or stock-move counts passes too.
            return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sales"))) == size.sales &&
                   asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers"))) ==
                       size.vouchers + size.expenseVouchers;
        },
        {}, [size](Db& file) { generateBooksShop(file, size); });
    // Runs on every open, on a reused file as on a fresh one, before the Db is handed back.
    Books::lines(*d);  // freezes the move costs once, as the first read of the books does
    return d;
}

}  // namespace kasro::test
