/*
 * Declares the fourteen synchronised tables as space-separated word lists and looks them up by
 * name. `table` splits each table's words into the ordered column list and the sets of REAL,
 * default-1 and default-0 columns. `syncTables` builds the list once, as a function-local static,
 * on its first call. `syncTable` then indexes that same vector once into a hash of pointers to its
 * elements. The pointers stay valid because the vector is never changed after it is built.
 */
#include "data/sync_tables.h"

#include <QHash>

namespace kasro {

// A numbered table sends `no` ahead of its data columns. For example, purchases (prefix P) gives
// no, supplier_uid, invoice_no, and so on, while categories, which has no prefix, gives its cols
// unchanged.
QStringList SyncTable::wireCols() const {
    if (!hasPrefix()) return cols;
    QStringList out{QStringLiteral("no")};
    out += cols;
    return out;
}

namespace {

// Splits on single spaces and skips empty pieces. Doubled or trailing spaces therefore never
// produce an empty column name.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// The same words as a set, used for membership tests. A repeated word is kept once.
QSet<QString> wordSet(const char* text) {
    const QStringList w = words(text);
    return QSet<QString>(w.begin(), w.end());
}

// Takes the arguments in the order the list below reads best (name, prefix, columns) and places
// them in the struct's field order, where cols comes before prefix.
SyncTable table(const char* name, const char* prefix, const char* cols, const char* reals, const char* ones,
                const char* zeros) {
    return SyncTable{QString::fromLatin1(name),
                     words(cols),
                     QString::fromLatin1(prefix),
                     wordSet(reals),
                     wordSet(ones),
                     wordSet(zeros)};
}

}  // namespace

const std::vector<SyncTable>& syncTables() {
    // The order matters: parents come before the tables that point at them. For example, purchases
    // comes before batches and purchase_items, and sales comes before sale_items and payments.
    // Only purchases, sales, payments and quotations carry a prefix, so only they are numbered.
    static const std::vector<SyncTable> list{
        table("categories", "", "name description active icon image_v", "", "active", "image_v"),
        table("medicines", "",
              "name generic category_uid sku unit reorder_level price cost active created_at pack_unit pack_size "
              "strip_unit "
              "strip_size buy_unit sell_unit strip_barcode pack_barcode icon item_kind name_ur track_serial "
              "warranty_months "
              "is_addon variant_group image_v options_json",
              "reorder_level price cost", "active pack_size strip_size",
              "track_serial warranty_months is_addon image_v"),
        table("suppliers", "", "name phone email address opening_balance note active created_at", "opening_balance",
              "active", ""),
        table("customers", "", "name phone address opening_balance note active created_at", "opening_balance", "active",
              ""),
        table("purchases", "P", "supplier_uid invoice_no date total paid note created_at", "total paid", "", ""),
        table("batches", "", "medicine_uid supplier_uid purchase_uid batch_no expiry cost price received_at",
              "cost price", "", ""),
        table("purchase_items", "", "purchase_uid medicine_uid batch_uid qty cost price amount pack_size",
              "qty cost price amount", "pack_size", ""),
        table("supplier_payments", "", "supplier_uid purchase_uid date amount method note created_at account_code",
              "amount", "", ""),
        table(
            "sales", "S",
            "customer_uid customer_name customer_phone date subtotal discount tax total paid note created_at room_name "
            "table_name extras_json",
            "subtotal discount tax total paid", "", ""),
        table("sale_items", "", "sale_uid medicine_uid batch_uid qty price cost amount pack_size",
              "qty price cost amount", "pack_size", ""),
        table("payments", "R", "customer_uid sale_uid date amount method note created_at account_code", "amount", "",
              ""),
        table("quotations", "Q",
              "customer_uid customer_name customer_phone date subtotal discount tax total note status sale_uid "
              "created_at",
              "subtotal discount tax total", "", ""),
        table("quotation_items", "", "quotation_uid medicine_uid qty price amount pack_size", "qty price amount",
              "pack_size", ""),
        table("stock_moves", "", "medicine_uid batch_uid date qty_delta reason ref src_uid", "qty_delta", "", ""),
    };
    return list;
}

const SyncTable* syncTable(const QString& name) {
    // Built on the first lookup. Each pointer addresses an element of the static list, which is
    // never modified, so it stays valid for the whole run.
    static const QHash<QString, const SyncTable*> byName = [] {
        QHash<QString, const SyncTable*> map;
        for (const SyncTable& t : syncTables()) map.insert(t.name, &t);
        return map;
    }();
    // A name that is not in the list gives nullptr.
    return byName.value(name, nullptr);
}

}  // namespace kasro
