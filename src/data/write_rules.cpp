/*
 * Builds the write rule of each synchronised table once, as a static vector, and looks rules up by
 * table name. A rule holds Need lists of permission keys for adding, editing and deleting rows. It
 * also holds per-column edit exceptions, the documents whose rights stand in for the row's own,
 * and the columns checked as amounts or dates. `build` writes the rules with small helpers: `one`
 * makes a single group where any key suffices, and `replace` makes two groups that must both pass.
 * `find` and `of` share a name index built lazily over that vector.
 */
#include "data/write_rules.h"

#include <QDate>
#include <QHash>

#include "core/perms.h"

namespace kasro {

namespace {

// Turns the C string keys into one key group, keeping their order.
QStringList any(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* k : keys) out << QString::fromLatin1(k);
    return out;
}
// A Need with one group, so any of its keys passes. For example, one({"medicines.add",
// "purchases.add"}) admits a member holding either right.
Need one(std::initializer_list<const char*> keys) { return Need{any(keys)}; }
// Changing a stored document the app never edits is, in the app, deleting it and making it anew.
Need replace(const char* del, const char* add) { return Need{any({del}), any({add})}; }
// Declared ahead so that `doc` can call it; it is defined after `doc`.
QStringList words(const char* text);
// Fills a WithDocument field by field. `reasons` is split on spaces, so passing "" leaves the list
// empty and the entry covers rows of any reason.
WithDocument doc(const char* table, const char* col, const char* reasons, Need add, Need del, int sign, bool gone) {
    WithDocument d;
    d.table = QString::fromLatin1(table);
    d.col = QString::fromLatin1(col);
    d.reasons = words(reasons);
    d.add = std::move(add);
    d.del = std::move(del);
    d.sign = sign;
    d.gone = gone;
    return d;
}
// Splits on spaces and skips empty pieces, so "" gives an empty list and doubled spaces add
// nothing.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Builds the rules in the same order as the synchronised table list. Each aggregate fills table,
// add, edit, del, cols, docs, amounts and dates, in that order.
std::vector<WriteRule> build() {
    std::vector<WriteRule> list;
    // Categories are governed by the product rights alone. They have no column exceptions, no
    // documents, and no amount or date columns.
    list.push_back({QStringLiteral("categories"),
                    one({"medicines.add"}),
                    one({"medicines.edit"}),
                    one({"medicines.delete"}),
                    {},
                    {},
                    {},
                    {}});
    // Products: a purchase adds and adopts them and sets their cost and price; a deletion of one with
    // history only switches it off, and a deleted category leaves its products without one.
    list.push_back({QStringLiteral("medicines"),
                    one({"medicines.add", "purchases.add"}),
                    one({"medicines.edit"}),
                    one({"medicines.delete"}),
                    {{QStringLiteral("price"), one({"medicines.edit", "purchases.add"})},
                     {QStringLiteral("cost"), one({"medicines.edit", "purchases.add"})},
                     {QStringLiteral("reorder_level"), one({"medicines.edit", "inventory.edit"})},
                     {QStringLiteral("active"), one({"medicines.edit", "medicines.delete"})},
                     {QStringLiteral("category_uid"), one({"medicines.edit", "medicines.delete"})}},
                    {},
                    words("reorder_level price cost"),
                    {}});
    // A purchase may add a supplier. Switching a supplier off needs the edit or the delete right,
    // and only the opening balance is checked as an amount.
    list.push_back({QStringLiteral("suppliers"),
                    one({"suppliers.add", "purchases.add"}),
                    one({"suppliers.edit"}),
                    one({"suppliers.delete"}),
                    {{QStringLiteral("active"), one({"suppliers.edit", "suppliers.delete"})}},
                    {},
                    words("opening_balance"),
                    {}});
    // Like suppliers, except that a sale rather than a purchase may add a customer.
    list.push_back({QStringLiteral("customers"),
                    one({"customers.add", "sales.add"}),
                    one({"customers.edit"}),
                    one({"customers.delete"}),
                    {{QStringLiteral("active"), one({"customers.edit", "customers.delete"})}},
                    {},
                    words("opening_balance"),
                    {}});
    // Editing a stored purchase needs both purchases.delete and purchases.add, because `replace`
    // makes two groups. A holder of only one of the two rights cannot change it.
    list.push_back({QStringLiteral("purchases"),
                    one({"purchases.add"}),
                    replace("purchases.delete", "purchases.add"),
                    one({"purchases.delete"}),
                    {},
                    {},
                    words("total paid"),
                    words("date")});
    // A batch is made by a purchase or a product's opening stock; a purchase into it sets its cost and
    // price, and deleting that purchase takes its cost back.
    list.push_back({QStringLiteral("batches"),
                    one({"purchases.add", "medicines.add"}),
                    one({"purchases.add", "purchases.delete"}),
                    one({"purchases.delete", "medicines.delete"}),
                    {},
                    {},
                    words("cost price"),
                    {}});
    // Purchase lines follow their purchase's rights. Editing a line likewise needs both the delete
    // right and the add right.
    list.push_back({QStringLiteral("purchase_items"),
                    one({"purchases.add"}),
                    replace("purchases.delete", "purchases.add"),
                    one({"purchases.delete"}),
                    {},
                    {},
                    words("qty cost price amount"),
                    {}});
    // A supplier payment normally uses the supplier rights. One written together with the purchase
    // it names in purchase_uid needs only purchases.add when new, or purchases.delete when deleted
    // with that purchase.
    list.push_back({QStringLiteral("supplier_payments"),
                    one({"suppliers.add"}),
                    replace("suppliers.delete", "suppliers.add"),
                    one({"suppliers.delete"}),
                    {},
                    {doc("purchases", "purchase_uid", "", one({"purchases.add"}), one({"purchases.delete"}), 0, false)},
                    words("amount"),
                    words("date")});
    // A stored sale's customer, date, figures and lines are its money: changing them is deleting the
    // sale and selling again.
    list.push_back({QStringLiteral("sales"),
                    one({"sales.add"}),
                    replace("sales.delete", "sales.add"),
                    one({"sales.delete"}),
                    {},
                    {},
                    words("subtotal discount tax total paid"),
                    words("date")});
    // Every write of a sale line, even adding one, needs both sales.delete and sales.add. A line
    // written together with its sale needs only sales.add, or sales.delete when deleted with it.
    list.push_back({QStringLiteral("sale_items"),
                    replace("sales.delete", "sales.add"),
                    replace("sales.delete", "sales.add"),
                    replace("sales.delete", "sales.add"),
                    {},
                    {doc("sales", "sale_uid", "", one({"sales.add"}), one({"sales.delete"}), 0, false)},
                    words("qty price cost amount"),
                    {}});
    // A payment is the customer right's; the payment made with a sale is the sale's.
    list.push_back({QStringLiteral("payments"),
                    one({"customers.add"}),
                    replace("customers.delete", "customers.add"),
                    one({"customers.delete"}),
                    {},
                    {doc("sales", "sale_uid", "", one({"sales.add"}), one({"sales.delete"}), 0, false)},
                    words("amount"),
                    words("date")});
    // Turning a quotation into a sale, and deleting that sale, set its status and sale.
    list.push_back({QStringLiteral("quotations"),
                    one({"quotations.add"}),
                    replace("quotations.delete", "quotations.add"),
                    one({"quotations.delete"}),
                    {{QStringLiteral("status"), one({"sales.add", "sales.delete"})},
                     {QStringLiteral("sale_uid"), one({"sales.add", "sales.delete"})}},
                    {},
                    words("subtotal discount tax total"),
                    words("date")});
    // Quotation lines follow the quotation's rights. Editing a line needs both quotations.delete
    // and quotations.add.
    list.push_back({QStringLiteral("quotation_items"),
                    one({"quotations.add"}),
                    replace("quotations.delete", "quotations.add"),
                    one({"quotations.delete"}),
                    {},
                    {},
                    words("qty price amount"),
                    {}});
    // Stock moves only with the stock-count right, or with the document that makes them.
    WriteRule moves{QStringLiteral("stock_moves"),
                    one({"inventory.edit"}),
                    one({"inventory.edit"}),
                    one({"inventory.edit"}),
                    {},
                    {},
                    words("qty_delta"),
                    words("date")};
    // Moves written with a new sale carry the reason "sale" and a negative sign, and they need
    // sales.add. This entry has no delete path.
    moves.docs.push_back(doc("sales", "src_uid", "sale", one({"sales.add"}), {}, -1, false));
    // A deleted sale's stock coming back carries the reason "sale_del" and a positive sign. It is
    // written as the sale is deleted (gone) and needs sales.delete.
    moves.docs.push_back(doc("sales", "src_uid", "sale_del", one({"sales.delete"}), {}, 1, true));
    // A purchase's stock arrives with the reason "purchase" and a positive sign. It goes with
    // purchases.add, and with purchases.delete when the purchase is removed.
    moves.docs.push_back(
        doc("purchases", "src_uid", "purchase", one({"purchases.add"}), one({"purchases.delete"}), 1, false));
    // Opening stock is added with its product under medicines.add. The following entry has no
    // reasons, sign 0 and an empty add, so it covers deletion only, for moves of any reason.
    moves.docs.push_back(
        doc("medicines", "medicine_uid", "opening", one({"medicines.add"}), one({"medicines.delete"}), 1, false));
    // A deleted product takes its stock history with it.
    moves.docs.push_back(doc("medicines", "medicine_uid", "", {}, one({"medicines.delete"}), 0, false));
    list.push_back(std::move(moves));
    return list;
}

}  // namespace

// Built on the first call. Initialisation of a function-local static runs once, even when threads
// race to reach it.
const std::vector<WriteRule>& WriteRules::all() {
    static const std::vector<WriteRule> list = build();
    return list;
}

// The index is built once over all(). Its pointers stay valid because the vector never changes,
// and an unknown table gives nullptr.
const WriteRule* WriteRules::find(const QString& table) {
    static const QHash<QString, const WriteRule*> byName = [] {
        QHash<QString, const WriteRule*> map;
        for (const WriteRule& r : all()) map.insert(r.table, &r);
        return map;
    }();
    return byName.value(table, nullptr);
}

// A table without a rule stops the program through qFatal instead of returning. Callers that may
// hold other names use find.
const WriteRule& WriteRules::of(const QString& table) {
    const WriteRule* r = find(table);
    if (!r) qFatal("no write rule for %s", qPrintable(table));
    return *r;
}

// A column exception takes precedence over the table's edit right. For example, a change to
// medicines.price needs medicines.edit or purchases.add, while a change to medicines.name falls
// back to medicines.edit alone.
const Need& WriteRules::editOf(const WriteRule& rule, const QString& col) {
    for (const ColumnNeed& c : rule.cols)
        if (c.col == col) return c.need;
    return rule.edit;
}

// Each selling right is a one-group Need holding a single perm key, built on first use.
const Need& WriteRules::discount() {
    static const Need n{{perm::saleDiscount()}};
    return n;
}
const Need& WriteRules::belowList() {
    static const Need n{{perm::salePrice()}};
    return n;
}
const Need& WriteRules::credit() {
    static const Need n{{perm::saleUdhaar()}};
    return n;
}

// Checks only the first ten characters, so a date-time such as 2024-02-29T10:00 passes on its
// leading day. The digits must be ASCII, because isDigit also accepts digits from other scripts.
bool WriteRules::realDate(const QString& text) {
    if (text.size() < 10) return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!text[i].isDigit() || text[i].unicode() > 127) return false;
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return false;
    // Month and day ranges are left to QDate. For example, 2024-13-01 and 2023-02-29 are rejected,
    // while 2024-02-29 passes.
    const int y = text.left(4).toInt(), m = text.mid(5, 2).toInt(), d = text.mid(8, 2).toInt();
    return y >= 1 && QDate(y, m, d).isValid();
}

}  // namespace kasro
