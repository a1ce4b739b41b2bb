// Product and category writes: saving with its checks and opening stock, taking shared items over,
// deleting or archiving.
#include "data/repo_products.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/records.h"
#include "core/rounding.h"
#include "data/repo_catalogue.h"
#include "data/repo_stock.h"
#include "data/write_rules.h"

namespace kasro {

namespace {

// The price and cost messages are built once and shared by every size check.
const QString& priceTooLarge() {
    static const QString m = QStringLiteral("The selling price is too large");
    return m;
}
const QString& costTooLarge() {
    static const QString m = QStringLiteral("The cost price is too large");
    return m;
}

bool has(const Json& body, const char* key) { return body.contains(key); }

QString trimmedText(const Json& body, const char* key) { return textOf(fieldOf(body, key)).trimmed(); }

// A stored flag from the form: true or 1.
int flag(const Json& value) { return asBool(value) ? 1 : 0; }

// Null or a whitespace-only string; a number, even 0, is not blank.
bool blank(const Json& value) { return value.is_null() || (value.is_string() && textOf(value).trimmed().isEmpty()); }

// A chosen icon: "set:name" in plain lower-case words, or empty.
QString iconOf(const Json& value) {
    // An empty icon is kept as empty, which clears the choice.
    const QString icon = textOf(value).trimmed();
    if (icon.isEmpty()) return icon;
    static const QRegularExpression form(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*:[a-z0-9]+(-[a-z0-9]+)*$"));
    // At most 80 characters, two groups of lower-case letters or digits joined by hyphens, with a
    // colon between them, such as "a-b:c". Anything else is refused.
    if (icon.size() > 80 || !form.match(icon).hasMatch())
        throw ProductsRepo::_bad(QStringLiteral("Choose an icon from the list"));
    return icon;
}

// The shop's own category, taking a shared one over when needed; none when neither exists.
std::optional<QString> adoptCategory(Txn& txn, const QString& uid) {
    // An empty uid means no category.
    if (uid.isEmpty()) return std::nullopt;
    // The shop's own category wins, and nothing is copied.
    if (!txn.db.scalar(QStringLiteral("SELECT 1 FROM categories WHERE uid = ?"), Json::array({uid})).is_null())
        return uid;
    const Json shared =
        txn.db.queryOne(QStringLiteral("SELECT uid, name FROM catalog_categories WHERE uid = ?"), Json::array({uid}));
    // Found in neither table: none, so the caller stores null.
    if (shared.is_null()) return std::nullopt;
    Json rec = Json::object();
    rec["uid"] = uid;
    rec["name"] = textOf(shared["name"]);
    rec["description"] = "";
    rec["active"] = 1;
    // The shared category is copied into categories with its name, an empty description and active
    // 1.
    txn.insert(QStringLiteral("categories"), rec);
    // Any catalog_hidden mark for this category is cleared once it is the shop's own.
    txn.db.run(QStringLiteral("DELETE FROM catalog_hidden WHERE tbl = 'categories' AND uid = ?"), Json::array({uid}));
    return uid;
}

// What a product body must get right on its own, before anything is looked up.
struct ProductForm {
    QString name;
    // Units in a box, as read by _packIn.
    qint64 packSize = 1;
    // Units in a strip, as read by _packIn.
    qint64 stripSize = 1;
    QStringList codes;  // the barcodes of the levels that exist, non-empty, in the order unit, strip, box
};

// stored: the edited product's stored row (null for a new product).
ProductForm productForm(const Json& body, const Json& stored) {
    ProductForm form;
    form.name = trimmedText(body, "name");
    if (form.name.isEmpty()) throw ProductsRepo::_bad(QStringLiteral("Enter the product name"));
    const qint64 P = CatalogueRepo::_packIn(fieldOf(body, "pack_size"));
    const qint64 S = CatalogueRepo::_packIn(fieldOf(body, "strip_size"));
    // A packing the store already holds (made before this rule, or brought by a sync) stays savable as
    // it is: only a changed one must hold whole strips.
    const bool unchanged = stored.is_object() && RepoFrame::_n(stored["pack_size"]) == double(P) &&
                           RepoFrame::_n(stored["strip_size"]) == double(S);
    // The rule applies only when both sizes exceed 1. For example, box 10 with strip 5 passes; box
    // 10 with strip 3 is refused (10 % 3 = 1); box 5 with strip 5 is refused (strip >= box).
    if (!unchanged && P > 1 && S > 1 && (S >= P || P % S != 0))
        throw ProductsRepo::_bad(
            QStringLiteral("A box must hold whole strips: units in a box must be a multiple of units in a strip"));
    form.packSize = P;
    form.stripSize = S;
    // The unit code (sku) always counts. A strip barcode counts only when a strip holds 2 or more,
    // and a box barcode only when a box does; codes of missing levels are ignored.
    for (const QString& code : {trimmedText(body, "sku"), S >= 2 ? trimmedText(body, "strip_barcode") : QString(),
                                P >= 2 ? trimmedText(body, "pack_barcode") : QString()})
        if (!code.isEmpty()) form.codes << code;
    // Duplicates show up as a smaller set. For example, sku "123" and box barcode "123" make a set
    // of 1 against a list of 2.
    if (QSet<QString>(form.codes.begin(), form.codes.end()).size() != form.codes.size())
        throw ProductsRepo::_bad(QStringLiteral("The unit, strip and box barcodes must be different"));
    return form;
}

// The low-stock level to store: the body's, else the shop's default for a new product, else the
// stored one (none: left as it is).
Json reorderLevel(Txn& txn, const Json& body, const std::optional<QString>& uid) {
    const Json level = fieldOf(body, "reorder_level");
    if (!blank(level))
        return ProductsRepo::_amount(ProductsRepo::_n(level), QStringLiteral("The low-stock level is too large"));
    // A new product with a blank level gets the shop's default.
    if (!uid) return ProductsRepo::reorderDefault(txn.db);
    const Json stored =
        txn.db.queryOne(QStringLiteral("SELECT reorder_level FROM medicines WHERE uid = ?"), Json::array({*uid}));
    // An edit with a blank level keeps the stored one; with no shop row, null keeps the key out of
    // the record.
    return stored.is_null() ? Json() : Json(ProductsRepo::_n(stored["reorder_level"]));
}

// The medicines row from the body, without cost and creation time.
Json productRecord(Txn& txn, const Json& body, const ProductForm& form, const std::optional<QString>& uid) {
    Json rec = Json::object();
    rec["name"] = form.name;
    rec["generic"] = trimmedText(body, "generic");
    // The record gets an icon key only when the body has one.
    if (has(body, "icon")) rec["icon"] = iconOf(fieldOf(body, "icon"));
    const QString category = textOf(fieldOf(body, "category_uid")).trimmed();
    // An empty category is stored as null.
    rec["category_uid"] = category.isEmpty() ? Json() : Json(category);
    rec["sku"] = trimmedText(body, "sku");
    const QString unit = trimmedText(body, "unit");
    // A blank unit becomes "Unit".
    rec["unit"] = unit.isEmpty() ? QStringLiteral("Unit") : unit;
    const Json level = reorderLevel(txn, body, uid);
    if (!level.is_null()) rec["reorder_level"] = level;

    const Json pack =
        CatalogueRepo::packing(form.packSize, form.stripSize, fieldOf(body, "pack_unit"), fieldOf(body, "strip_unit"),
                               fieldOf(body, "buy_unit"), fieldOf(body, "sell_unit"), fieldOf(body, "strip_barcode"),
                               fieldOf(body, "pack_barcode"));
    // The packing columns from CatalogueRepo::packing are merged into the record key by key.
    for (auto it = pack.begin(); it != pack.end(); ++it) rec[it.key()] = it.value();
    // Rounded to 4 decimals, then checked for size.
    rec["price"] = ProductsRepo::_amount(round4(ProductsRepo::_n(fieldOf(body, "price"))), priceTooLarge());
    const Json active = fieldOf(body, "active");
    // Only an explicit false stores 0; a missing, null or non-boolean value stores 1.
    rec["active"] = active.is_boolean() && !active.get<bool>() ? 0 : 1;
    if (has(body, "item_kind"))
        rec["item_kind"] = CatalogueRepo::_kindOf(Json::object({{"item_kind", fieldOf(body, "item_kind")}}));
    if (has(body, "name_ur")) rec["name_ur"] = ProductsRepo::_clip(trimmedText(body, "name_ur"), 180);
    if (has(body, "track_serial")) rec["track_serial"] = flag(fieldOf(body, "track_serial"));
    if (has(body, "warranty_months"))
        rec["warranty_months"] =
            std::clamp<qint64>(asInt(Json(std::trunc(ProductsRepo::_n(fieldOf(body, "warranty_months"))))), 0, 240);
    if (has(body, "is_addon")) rec["is_addon"] = flag(fieldOf(body, "is_addon"));
    if (has(body, "variant_group")) rec["variant_group"] = ProductsRepo::_clip(trimmedText(body, "variant_group"), 64);
    if (has(body, "options_json")) {
        // Cut short it would no longer read as JSON: a longer text is refused instead.
        const QString options = textOf(fieldOf(body, "options_json"));
        // The limit is 4000 characters of the text.
        if (options.size() > 4000)
            throw ProductsRepo::_bad(QStringLiteral("These choices are too long to keep. Use fewer or shorter ones."));
        rec["options_json"] = options;
    }
    return rec;
}

// The name and the barcodes are the shop's one product's each; a new product may not repeat one of
// the shared list.
void checkUnique(Txn& txn, const ProductForm& form, const std::optional<QString>& uid) {
    const QString self = uid.value_or(QString());
    // Names are compared case-insensitively, and the product being edited is left out.
    if (!txn.db
             .scalar(QStringLiteral("SELECT 1 FROM medicines WHERE LOWER(name) = LOWER(?) AND uid <> ? LIMIT 1"),
                     Json::array({form.name, self}))
             .is_null())
        throw ProductsRepo::_conflict(QStringLiteral("A product with this name already exists"));
    for (const QString& code : form.codes) {
        // Each code is checked against all three barcode columns of every other product, so one
        // product's unit code cannot be another's box code.
        const Json other = txn.db.scalar(QStringLiteral("SELECT name FROM medicines m WHERE m.uid <> ? AND "
                                                        "(m.sku = ? OR m.strip_barcode = ? OR m.pack_barcode = ?) "
                                                        "LIMIT 1"),
                                         Json::array({self, code, code, code}));
        if (!other.is_null())
            throw ProductsRepo::_conflict(QStringLiteral("Barcode ") + code + QStringLiteral(" is already on ") +
                                          textOf(other));
    }
    // Only for a new product: a shared product with the same name, not taken over by the shop and
    // not hidden, blocks the add.
    if (!uid && !txn.db
                     .scalar(QStringLiteral("SELECT 1 FROM catalog_medicines cm WHERE LOWER(cm.name) = LOWER(?) "
                                            "AND NOT EXISTS (SELECT 1 FROM medicines m WHERE m.uid = cm.uid) "
                                            "AND NOT EXISTS (SELECT 1 FROM catalog_hidden h WHERE h.tbl = "
                                            "'medicines' AND h.uid = cm.uid) LIMIT 1"),
                             Json::array({form.name}))
                     .is_null())
        throw ProductsRepo::_conflict(
            QStringLiteral("This product is already in the shared product list. Search for it and buy stock "
                           "instead of adding it again."));
}

// A chosen shared category becomes the shop's own; one that exists nowhere is dropped.
void adoptRecordCategory(Txn& txn, Json& rec) {
    // With no category chosen, nothing is looked up.
    if (rec["category_uid"].is_null()) return;
    const std::optional<QString> adopted = adoptCategory(txn, textOf(rec["category_uid"]));
    // A category found nowhere is stored as null instead of the chosen uid.
    rec["category_uid"] = adopted ? Json(*adopted) : Json();
}

// The opening stock of a new product: one batch and its "opening" move, when a quantity is given.
void openingBatch(Txn& txn, const Json& opening, const Json& rec, const QString& productUid, const QString& now) {
    // An opening that is not an object means a quantity of 0, and so no batch.
    const double qty = opening.is_object() ? ProductsRepo::_n(opening.value("qty", Json())) : 0;
    // The move keeps 2 decimals: a quantity that rounds to nothing would leave a batch without stock.
    if (!(round2(qty) > 0)) return;
    // Only a size check here: its answer is discarded, and the move gets qty itself.
    ProductsRepo::_amount(qty, QStringLiteral("The opening stock is too large"));
    // A made-to-order product is refused only when an opening quantity is given.
    if (CatalogueRepo::_kindOf(rec) == QLatin1String("made"))
        throw ProductsRepo::_bad(
            QStringLiteral("A made to order product keeps no stock: leave the opening stock empty"));
    const QString expiry = CatalogueRepo::_expiryKey(opening.value("expiry", Json()));
    // Expiry keys are compared as text against today's key. An empty expiry passes, and so does
    // one dated today.
    if (!expiry.isEmpty() && expiry < ProductsRepo::todayKey())
        throw ProductsRepo::_bad(QStringLiteral("The opening stock has already expired"));
    QString batchNo = textOf(opening.value("batch_no", Json())).trimmed();
    // A blank batch number gets StockRepo's next one for this product.
    if (batchNo.isEmpty()) batchNo = StockRepo::nextBatchNo(txn.db, productUid);
    Json batch = Json::object();
    batch["medicine_uid"] = productUid;
    batch["supplier_uid"] = Json();
    // The opening batch belongs to no supplier and no purchase.
    batch["purchase_uid"] = Json();
    batch["batch_no"] = batchNo;
    batch["expiry"] = expiry;
    batch["cost"] = ProductsRepo::_amount(round4(ProductsRepo::_n(opening.value("cost", Json()))), costTooLarge());
    // The batch's price is the product's selling price.
    batch["price"] = rec["price"];
    batch["received_at"] = now;
    const QString batchUid = txn.insert(QStringLiteral("batches"), batch);
    StockRepo::_move(txn, productUid, batchUid, QStringLiteral("opening"), now, QStringLiteral("Opening stock"), qty);
}

// A new product: its cost (the body's, else the opening stock's, else 0), then the row, then its
// opening stock. Answers the new uid.
QString insertProduct(Txn& txn, const Json& body, Json& rec) {
    const Json opening = fieldOf(body, "opening");
    const Json cost = fieldOf(body, "cost");
    // The cost comes from the body's cost, else the opening's cost, else 0. For example, a blank
    // cost with an opening of {qty: 10, cost: 2.5} stores 2.5.
    if (!blank(cost))
        rec["cost"] = ProductsRepo::_amount(round4(ProductsRepo::_n(cost)), costTooLarge());
    else if (opening.is_object() && !blank(opening.value("cost", Json())))
        rec["cost"] = ProductsRepo::_amount(round4(ProductsRepo::_n(opening["cost"])), costTooLarge());
    else
        rec["cost"] = 0;
    // One timestamp serves the product's created_at, the batch's received_at and the opening move.
    const QString now = ProductsRepo::toDb();
    rec["created_at"] = now;
    const QString uid = txn.insert(QStringLiteral("medicines"), rec);
    // The batch is written after the product because it refers to the new uid.
    openingBatch(txn, opening, rec, uid, now);
    return uid;
}

// An edit: a shared product is taken over first; the cost changes only when the body gives one.
QString updateProduct(Txn& txn, const Json& body, Json& rec, const QString& uid) {
    // A shared product is copied into the shop first, so the update finds a row; found nowhere,
    // the edit is refused.
    if (ProductsRepo::_shopMedicine(txn, uid).is_null())
        throw ProductsRepo::_notFound(QStringLiteral("Product not found"));
    // An absent or null cost leaves the stored cost untouched.
    if (body.contains("cost") && !body["cost"].is_null())
        rec["cost"] = ProductsRepo::_amount(round4(ProductsRepo::_n(body["cost"])), costTooLarge());
    txn.update(QStringLiteral("medicines"), uid, rec);
    return uid;
}

}  // namespace

// ---------------------------------------------------------------- products

Json ProductsRepo::saveMedicine(Db& db, const Json& bodyIn, const std::optional<QString>& uid) {
    const Json body = asMap(bodyIn);
    return _write(db, [&](Txn& txn) {
        // The stored packing is read only for an edit, so productForm can let an unchanged packing
        // through.
        const Json stored =
            uid ? txn.db.queryOne(QStringLiteral("SELECT pack_size, strip_size FROM medicines WHERE uid = ?"),
                                  Json::array({*uid}))
                : Json();
        // Order: the body's own checks (no lookups), then the record (which reads the reorder
        // level), uniqueness, category adoption, and finally the insert or update, all in the one
        // Txn that _write passes.
        const ProductForm form = productForm(body, stored);
        Json rec = productRecord(txn, body, form, uid);
        checkUnique(txn, form, uid);
        adoptRecordCategory(txn, rec);
        const QString saved = uid ? updateProduct(txn, body, rec, *uid) : insertProduct(txn, body, rec);
        Json out = Json::object();
        out["uid"] = saved;
        return out;
    });
}

// Answers the shop's row for uid, copying a shared product into medicines first when needed; null
// when the uid is empty or found in neither table.
Json ProductsRepo::_shopMedicine(Txn& txn, const QString& uid) {
    if (uid.isEmpty()) return Json();
    const QString own = QStringLiteral("SELECT * FROM medicines WHERE uid = ?");
    const Json row = txn.db.queryOne(own, Json::array({uid}));
    if (!row.is_null()) return row;
    const Json shared = txn.db.queryOne(
        QStringLiteral(
            "SELECT uid, name, generic, category_uid, sku, unit, price FROM catalog_medicines WHERE uid = ?"),
        Json::array({uid}));
    if (shared.is_null()) return Json();
    // The shared product's category is taken over too, so the new row never points to a category
    // the shop lacks.
    const std::optional<QString> category = adoptCategory(txn, textOf(shared["category_uid"]));
    const QString unit = textOf(shared["unit"]);
    Json rec = Json::object();
    rec["uid"] = uid;
    rec["name"] = textOf(shared["name"]);
    rec["generic"] = textOf(shared["generic"]);
    rec["category_uid"] = category ? Json(*category) : Json();
    rec["sku"] = textOf(shared["sku"]);
    rec["unit"] = unit.isEmpty() ? QStringLiteral("Unit") : unit;
    // No shared reorder level or cost is read: the shop's default level and a cost of 0 are used.
    rec["reorder_level"] = reorderDefault(txn.db);
    rec["price"] = _n(shared["price"]);
    rec["cost"] = 0;
    rec["active"] = 1;
    rec["created_at"] = toDb();
    // A shared product is sold by the unit.
    const Json unitOnly = CatalogueRepo::packing(1, 1, Json(), Json(), Json(), Json(), Json(), Json());
    for (auto it = unitOnly.begin(); it != unitOnly.end(); ++it) rec[it.key()] = it.value();
    txn.insert(QStringLiteral("medicines"), rec);
    txn.db.run(QStringLiteral("DELETE FROM catalog_hidden WHERE tbl = 'medicines' AND uid = ?"), Json::array({uid}));
    // The row is read back, so the answer has every column the table stores, not just those
    // written here.
    return txn.db.queryOne(own, Json::array({uid}));
}

Json ProductsRepo::adoptMedicine(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        // Taking over is just _shopMedicine; an unknown uid is refused.
        if (_shopMedicine(txn, uid).is_null()) throw _notFound(QStringLiteral("Product not found"));
        Json out = Json::object();
        out["uid"] = uid;
        return out;
    });
}

Json ProductsRepo::deleteMedicine(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        if (txn.db.scalar(QStringLiteral("SELECT 1 FROM medicines WHERE uid = ?"), Json::array({uid})).is_null())
            throw _notFound(QStringLiteral("Product not found"));
        // Stock is the sum of every move's qty_delta for the product.
        const double stock =
            _n(txn.db.scalar(QStringLiteral("SELECT IFNULL(SUM(qty_delta), 0) FROM stock_moves WHERE medicine_uid = ?"),
                             Json::array({uid})));
        // Counts the lines that name the product in sales, purchases and quotations.
        const qint64 use =
            asInt(txn.db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM sale_items WHERE medicine_uid = ?) + "
                                               "(SELECT COUNT(*) FROM purchase_items WHERE medicine_uid = ?) + "
                                               "(SELECT COUNT(*) FROM quotation_items WHERE medicine_uid = ?)"),
                                Json::array({uid, uid, uid})));
        Json out = Json::object();
        // Deleted outright only when stock is within 0.0001 of zero and no document line uses it;
        // moves and batches go before the product row. Otherwise it is only set inactive. For
        // example, stock 3 deactivates, and stock 0.00005 with no lines deletes.
        if (std::fabs(stock) <= 0.0001 && use == 0) {
            txn.removeWhere(QStringLiteral("stock_moves"), QStringLiteral("medicine_uid"), uid);
            txn.removeWhere(QStringLiteral("batches"), QStringLiteral("medicine_uid"), uid);
            txn.remove(QStringLiteral("medicines"), uid);
            _hide(txn, QStringLiteral("medicines"), uid);
            out["deleted"] = true;
            out["deactivated"] = false;
        } else {
            txn.update(QStringLiteral("medicines"), uid, Json::object({{"active", 0}}));
            out["deleted"] = false;
            out["deactivated"] = true;
        }
        return out;
    });
}

// ---------------------------------------------------------------- categories

Json ProductsRepo::saveCategory(Db& db, const Json& bodyIn, const std::optional<QString>& uidIn) {
    const Json body = asMap(bodyIn);
    return _write(db, [&](Txn& txn) {
        const QString name = trimmedText(body, "name");
        // A blank or whitespace-only name is refused.
        if (name.isEmpty()) throw _bad(QStringLiteral("Enter a name"));
        const QString self = uidIn.value_or(QString());
        // Among the shop's own categories, names are compared case-insensitively, leaving out the
        // one being edited.
        if (!txn.db
                 .scalar(QStringLiteral("SELECT 1 FROM categories WHERE LOWER(name) = LOWER(?) AND uid <> ? LIMIT 1"),
                         Json::array({name, self}))
                 .is_null())
            throw _conflict(QStringLiteral("A category with this name already exists"));
        // A shared category with another uid and the same trimmed name also conflicts, when it is
        // not hidden and some active shared product or some shop product uses it; an unused shared
        // name does not block.
        if (!txn.db
                 .scalar(
                     QStringLiteral(
                         "SELECT 1 FROM catalog_categories cc WHERE cc.uid <> ? AND LOWER(TRIM(cc.name)) = LOWER(?) "
                         "AND NOT EXISTS (SELECT 1 FROM catalog_hidden h WHERE h.tbl = 'categories' AND h.uid = "
                         "cc.uid) "
                         "AND (EXISTS (SELECT 1 FROM catalog_medicines cm WHERE cm.category_uid = cc.uid AND cm.active "
                         "= 1) "
                         "OR EXISTS (SELECT 1 FROM medicines m WHERE m.category_uid = cc.uid)) LIMIT 1"),
                     Json::array({self, name}))
                 .is_null())
            throw _conflict(QStringLiteral("A category with this name already exists"));

        Json rec = Json::object();
        rec["name"] = name;
        rec["description"] = trimmedText(body, "description");
        if (has(body, "icon")) rec["icon"] = iconOf(fieldOf(body, "icon"));
        Json out = Json::object();
        if (!uidIn) {
            // A new category always starts active.
            rec["active"] = 1;
            out["uid"] = txn.insert(QStringLiteral("categories"), rec);
        } else {
            // Editing a shared category makes it the shop's own first, so the edit is kept; a category that
            // is gone (deleted meanwhile) must not be answered as saved.
            if (!adoptCategory(txn, self)) throw _notFound(QStringLiteral("Category not found"));
            txn.update(QStringLiteral("categories"), self, rec);
            out["uid"] = self;
        }
        return out;
    });
}

Json ProductsRepo::deleteCategory(Db& db, const QString& uid) {
    return _write(db, [&](Txn& txn) {
        // Every shop product in the category is cleared to no category and counted before the
        // category row is removed and hidden.
        const Json products =
            txn.db.query(QStringLiteral("SELECT uid FROM medicines WHERE category_uid = ?"), Json::array({uid}));
        qint64 moved = 0;
        // One update per product, so that each is sent as a change of its own.
        for (const Json& p : products) {
            txn.update(QStringLiteral("medicines"), textOf(p["uid"]), Json::object({{"category_uid", nullptr}}));
            ++moved;
        }
        txn.remove(QStringLiteral("categories"), uid);
        _hide(txn, QStringLiteral("categories"), uid);
        Json out = Json::object();
        out["ok"] = true;
        out["moved"] = moved;
        return out;
    });
}

// ---------------------------------------------------------------- routes

// clang-format off
std::vector<Route> ProductsRepo::routes() {
    // Each row gives the method, the path, the write rules and a handler that queues the repo call
    // as a job; c.at(1) is passed where the path holds {id}.
    return {
        {"POST", "categories", WriteRules::of(QStringLiteral("categories")).add, false,
            [](Call c) { return job(&ProductsRepo::saveCategory, c.body, std::nullopt); }},
        {"POST", "medicines/{id}/adopt", WriteRules::of(QStringLiteral("medicines")).add, false,
            [](Call c) { return job(&ProductsRepo::adoptMedicine, c.at(1)); }},
        {"POST", "medicines", {{"medicines.add"}}, false,
            [](Call c) { return job(&ProductsRepo::saveMedicine, c.body, std::nullopt); }},
        {"PUT", "categories/{id}", WriteRules::of(QStringLiteral("categories")).edit, false,
            [](Call c) { return job(&ProductsRepo::saveCategory, c.body, std::optional(c.at(1))); }},
        {"PUT", "medicines/{id}", WriteRules::of(QStringLiteral("medicines")).edit, false,
            [](Call c) { return job(&ProductsRepo::saveMedicine, c.body, std::optional(c.at(1))); }},
        {"DELETE", "categories/{id}", WriteRules::of(QStringLiteral("categories")).del, false,
            [](Call c) { return job(&ProductsRepo::deleteCategory, c.at(1)); }},
        {"DELETE", "medicines/{id}", WriteRules::of(QStringLiteral("medicines")).del, false,
            [](Call c) { return job(&ProductsRepo::deleteMedicine, c.at(1)); }},
    };
}
// clang-format on

}  // namespace kasro
