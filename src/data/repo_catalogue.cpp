// Catalogue reads: the product list and its pages, the product record, sellable batches, packing
// levels, barcode levels, the product detail, the till's list, top sellers and categories.
#include "data/repo_catalogue.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/days.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/parse_json.h"

namespace kasro {

namespace {

const QString kNotExpired = QStringLiteral("(IFNULL(b.expiry, '') = '' OR b.expiry >= ?)");

// Stock, expired stock and stock value of the product m, each one indexed look-up over its batches
// and their moves; three arguments: today's key three times.
QString stockColumns() {
    return QStringLiteral(
        "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
        "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?)), 0) AS stock, "
        "IFNULL((SELECT SUM(sm.qty_delta) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
        "WHERE b.medicine_uid = m.uid AND IFNULL(b.expiry, '') <> '' AND b.expiry < ?), 0) AS expired, "
        "IFNULL((SELECT SUM(sm.qty_delta * b.cost) FROM batches b JOIN stock_moves sm ON sm.batch_uid = b.uid "
        "WHERE b.medicine_uid = m.uid AND (IFNULL(b.expiry, '') = '' OR b.expiry >= ?)), 0) AS value");
}

Json sellBatchOut(const Json& r) {
    Json b = Json::object();
    b["uid"] = textOf(r["uid"]);
    b["batch_no"] = textOf(r["batch_no"]);
    const QString key = CatalogueRepo::_expiryKey(r["expiry"]);
    b["expiry"] = key.isEmpty() ? Json() : Json(key);
    b["qty"] = CatalogueRepo::round2(CatalogueRepo::_n(r["qty"]));
    b["price"] = CatalogueRepo::_n(r["price"]);
    b["cost"] = CatalogueRepo::_n(r["cost"]);
    return b;
}

// A text column as textOf gives it, taken straight from the statement when it holds text.
Json textField(const Db::Row& r, int c) {
    Json v = r.value(c);
    if (!v.is_string()) v = textOf(v);
    return v;
}

// The same from a row of uid, medicine_uid, batch_no, expiry, price, cost, qty, read without a record.
Json sellBatchOut(const Db::Row& r) {
    Json b = Json::object();
    auto& fields = b.get_ref<Json::object_t&>();
    fields.reserve(6);
    fields.emplace_back("uid", textField(r, 0));
    fields.emplace_back("batch_no", textField(r, 2));
    const QString key = CatalogueRepo::_expiryKey(r.value(3));
    fields.emplace_back("expiry", key.isEmpty() ? Json() : Json(key));
    fields.emplace_back("qty", CatalogueRepo::round2(r.number(6)));
    fields.emplace_back("price", r.number(4));
    fields.emplace_back("cost", r.number(5));
    return b;
}

// Product uid -> its sellable batches; rows ordered by product, so each product's batches are adjacent
// and the map is built in one pass without looking keys up.
Json groupSellRows(const Json& rows) {
    Json out = Json::object();
    Json::object_t& groups = out.get_ref<Json::object_t&>();
    for (const Json& r : rows) {
        const std::string key = toStd(textOf(r["medicine_uid"]));
        if (groups.empty() || groups.back().first != key) groups.emplace_back(key, Json::array());
        groups.back().second.push_back(sellBatchOut(r));
    }
    return out;
}

// The sellable batches of some products, stock looked up per batch; where: a condition on b.
Json sellBatchesWhere(Db& db, const QString& where, Json args) {
    args.push_back(CatalogueRepo::todayKey());
    const Json rows = db.query(
        QStringLiteral(
            "SELECT * FROM (SELECT b.uid, b.medicine_uid, b.batch_no, b.expiry, b.price, b.cost, b.rowid AS rid, "
            "(SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS qty "
            "FROM batches b WHERE %1 AND %2) WHERE qty > 0 "
            "ORDER BY medicine_uid, (IFNULL(expiry, '') = ''), expiry, rid")
            .arg(where, kNotExpired),
        args);
    return groupSellRows(rows);
}

double sellingPrice(const Json& batch, double productPrice) {
    const double p = CatalogueRepo::_n(batch["price"]);
    return p > 0 ? p : productPrice;
}

// Calendar days from today to the expiry, never a clock difference.
std::optional<qint64> daysLeft(const QString& expiryKey) {
    if (expiryKey.isEmpty()) return std::nullopt;
    return Days::between(CatalogueRepo::todayKey(), expiryKey);
}

Json optionsOf(const Json& value) {
    if (value.is_object()) return value;
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return Json();
    try {
        const Json parsed = parseJson(QByteArray::fromStdString(value.get<std::string>()));
        return parsed.is_object() ? parsed : Json();
    } catch (const ApiException&) {
        return Json();  // a damaged stored value must not make the product unreadable
    }
}

// The kind fields in record order (item_kind, name_ur, track_serial, warranty_months, is_addon,
// variant_group, image_v, options) from the stored values (null when missing).
void fillKindFields(const Json& itemKind, const Json& nameUr, const Json& trackSerial, const Json& warranty,
                    const Json& isAddon, const Json& variantGroup, const Json& imageV, const Json& optionsJson,
                    Json* out) {
    const QString kind = textOf(itemKind);
    out[0] = kind == QLatin1String("made") || kind == QLatin1String("raw") ? kind : QString();
    out[1] = textOf(nameUr);
    out[2] = asDouble(trackSerial) != 0;
    out[3] = asInt(warranty);
    out[4] = asDouble(isAddon) != 0;
    out[5] = textOf(variantGroup);
    out[6] = asInt(imageV);
    out[7] = optionsOf(optionsJson);
}

// The fields a product record sets over its stored row, in the order they are first set: a field the
// row already has keeps its place, the others follow the row's own fields in this order.
enum MedField {
    fReorder,
    fPrice,
    fCost,
    fActive,
    fIcon,
    fPackUnit,
    fPackSize,
    fStripUnit,
    fStripSize,
    fBuyUnit,
    fSellUnit,
    fStripBarcode,
    fPackBarcode,
    fItemKind,
    fNameUr,
    fTrackSerial,
    fWarranty,
    fIsAddon,
    fVariantGroup,
    fImageV,
    fOptions,
    fStock,
    fExpired,
    fValue,
    fIsLow,
    fPriceMin,
    fPriceMax,
    fNextPrice,
    fCatalog,
    fFieldCount
};
constexpr const char* kMedFields[fFieldCount] = {
    "reorder_level", "price",           "cost",         "active",        "icon",
    "pack_unit",     "pack_size",       "strip_unit",   "strip_size",    "buy_unit",
    "sell_unit",     "strip_barcode",   "pack_barcode", "item_kind",     "name_ur",
    "track_serial",  "warranty_months", "is_addon",     "variant_group", "image_v",
    "options",       "stock",           "expired",      "value",         "is_low",
    "price_min",     "price_max",       "next_price",   "catalog"};

// The kind fields of a product that stores none of them, under their record names.
Json noKindFields() {
    static const Json kNull;
    Json slots[fOptions - fItemKind + 1];
    fillKindFields(kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, slots);
    Json out = Json::object();
    for (int f = fItemKind; f <= fOptions; ++f) out[kMedFields[f]] = std::move(slots[f - fItemKind]);
    return out;
}

// A stored field that the record reads but does not set.
constexpr int kOptionsJson = fFieldCount;

// The record field (or kOptionsJson) that a stored field name stands for; -1 for any other. Looked
// up for every stored field of every listed product, so with a plain string hash (Qt's keyed hash
// cost a tenth of a search).
int medFieldOf(const std::string& key) {
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> out;
        for (int i = 0; i < fFieldCount; ++i) out.emplace(kMedFields[i], i);
        out.emplace("options_json", kOptionsJson);
        return out;
    }();
    const auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

// Stock, expired stock and stock value worked out apart from the stored row.
struct StockFigures {
    double stock = 0;
    double expired = 0;
    double value = 0;
};

// A product record from its stored row (with category, stock, expired and value); sellPrices: the
// stored prices of the product's sellable batches in selling order (none when not known); figures: the three stock
// figures when the row lacks them, read as if they followed its last field (the row is not grown for them: a record
// object grows by copying every field, since its key-value pairs cannot be moved without the risk of a throw). Built in
// one pass over the row: the record is the row without "dirty", its fields replaced where the record sets them, then
// the new fields.
Json medOut(Json row, const std::vector<double>& sellPrices, const StockFigures* figures = nullptr) {
    if (!row.is_object()) row = Json::object();
    auto& stored = row.get_ref<Json::object_t&>();
    // One pass finds the stored fields the record reads; a missing one reads as null.
    const Json* in[fFieldCount + 1] = {};
    std::vector<int> fieldAt;  // the field each stored entry stands for, kept for the second pass
    fieldAt.reserve(stored.size());
    for (const auto& [key, value] : stored) {
        const int f = medFieldOf(key);
        fieldAt.push_back(f);
        if (f >= 0) in[f] = &value;
    }
    // The given figures stand in for stored ones; those the row lacks are placed after its fields.
    const Json given[] = {figures ? figures->stock : 0.0, figures ? figures->expired : 0.0,
                          figures ? figures->value : 0.0};
    bool appended[3] = {};
    if (figures)
        for (int k = 0; k < 3; ++k) {
            appended[k] = in[fStock + k] == nullptr;
            in[fStock + k] = &given[k];
        }
    static const Json kNull;
    const auto get = [&](int f) -> const Json& { return in[f] ? *in[f] : kNull; };

    Json slots[fFieldCount];
    const double price = asDouble(get(fPrice));
    const double reorder = asDouble(get(fReorder));
    slots[fReorder] = reorder;
    slots[fPrice] = price;
    slots[fCost] = asDouble(get(fCost));
    slots[fActive] = asDouble(get(fActive)) != 0;
    const bool hasIcon = in[fIcon] != nullptr;
    if (hasIcon) slots[fIcon] = textOf(*in[fIcon]);
    Json pack = CatalogueRepo::packing(CatalogueRepo::packOf(get(fPackSize)), CatalogueRepo::packOf(get(fStripSize)),
                                       get(fPackUnit), get(fStripUnit), get(fBuyUnit), get(fSellUnit),
                                       get(fStripBarcode), get(fPackBarcode));
    {
        int i = fPackUnit;
        for (auto& [key, value] : pack.get_ref<Json::object_t&>()) slots[i++] = std::move(value);
    }
    fillKindFields(get(fItemKind), get(fNameUr), get(fTrackSerial), get(fWarranty), get(fIsAddon), get(fVariantGroup),
                   get(fImageV), get(kOptionsJson), &slots[fItemKind]);
    const double stock = round2(asDouble(get(fStock)));
    slots[fStock] = stock;
    slots[fExpired] = round2(asDouble(get(fExpired)));
    slots[fValue] = round2(asDouble(get(fValue)));
    slots[fIsLow] = slots[fItemKind].get_ref<const std::string&>() != "made" && stock <= reorder;
    double lo = price, hi = price, next = price;
    if (!sellPrices.empty()) {
        // A batch without its own price sells at the product's.
        const auto selling = [&](double p) { return p > 0 ? p : price; };
        next = selling(sellPrices.front());
        lo = hi = next;
        for (const double stored : sellPrices) {
            const double p = selling(stored);
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
    slots[fPriceMin] = lo;
    slots[fPriceMax] = hi;
    slots[fNextPrice] = next;
    slots[fCatalog] = false;

    Json out = Json::object();
    auto& fields = out.get_ref<Json::object_t&>();
    fields.reserve(stored.size() + fFieldCount);
    bool placed[fFieldCount] = {};
    size_t at = 0;
    for (auto& [key, value] : stored) {
        const int f = fieldAt[at++];
        if (key == "dirty") continue;
        if (f < 0 || f == kOptionsJson || (f == fIcon && !hasIcon)) {
            fields.emplace_back(key, std::move(value));
            continue;
        }
        placed[f] = true;
        fields.emplace_back(key, std::move(slots[f]));
    }
    for (int k = 0; k < 3; ++k)
        if (appended[k]) {
            placed[fStock + k] = true;
            fields.emplace_back(kMedFields[fStock + k], std::move(slots[fStock + k]));
        }
    for (int f = 0; f < fFieldCount; ++f) {
        if (placed[f] || (f == fIcon && !hasIcon)) continue;
        fields.emplace_back(kMedFields[f], std::move(slots[f]));
    }
    return out;
}

Json catalogOut(const Json& row) {
    static const Json kNull;
    const auto field = [&](const char* key) -> const Json& {
        if (!row.is_object()) return kNull;
        const auto it = row.find(key);
        return it != row.end() ? *it : kNull;
    };
    // The parts every shared product has alike, made once.
    static const Json kPacking = CatalogueRepo::packing(1, 1, Json(), Json(), Json(), Json(), Json(), Json());
    static const Json kKind = noKindFields();
    const QString unit = textOf(field("unit"));
    const double price = asDouble(field("price"));
    Json out = Json::object();
    auto& fields = out.get_ref<Json::object_t&>();
    fields.reserve(21 + kPacking.size() + kKind.size());
    fields.emplace_back("uid", textOf(field("uid")));
    fields.emplace_back("name", textOf(field("name")));
    fields.emplace_back("generic", textOf(field("generic")));
    fields.emplace_back("category_uid", field("category_uid").is_null() ? Json() : Json(textOf(field("category_uid"))));
    fields.emplace_back("category", field("category").is_null() ? Json() : Json(textOf(field("category"))));
    fields.emplace_back("sku", textOf(field("sku")));
    fields.emplace_back("unit", unit.isEmpty() ? QStringLiteral("Unit") : unit);
    fields.emplace_back("reorder_level", 0);
    fields.emplace_back("price", price);
    fields.emplace_back("cost", 0);
    fields.emplace_back("active", true);
    fields.emplace_back("created_at", Json());
    fields.emplace_back("updated_at", 0);
    for (const auto& [key, value] : kPacking.get_ref<const Json::object_t&>()) fields.emplace_back(key, value);
    for (const auto& [key, value] : kKind.get_ref<const Json::object_t&>()) fields.emplace_back(key, value);
    fields.emplace_back("stock", 0);
    fields.emplace_back("expired", 0);
    fields.emplace_back("value", 0);
    fields.emplace_back("is_low", false);
    fields.emplace_back("price_min", price);
    fields.emplace_back("price_max", price);
    fields.emplace_back("next_price", price);
    fields.emplace_back("catalog", true);
    return out;
}

struct ListResult {
    Json rows = Json::array();
    qint64 total = 0;
    qint64 own = 0;
    QHash<QString, Json> sell;  // product uid -> sellable batches of the own rows
};

// A search text as the lists seek it: the LIKE pattern that decides, and the trigram phrase that finds
// the candidates for it without a scan.
struct Search {
    QString text;    // trimmed; empty when there is no search
    QString like;    // contains the start of the text, % and _ literal
    QString phrase;  // the same start as a trigram phrase; empty when the index cannot serve it
};

// More candidates than this and a scan in name order answers sooner than looking each one up.
constexpr qint64 kNarrowSearch = 3000;

Search searchOf(const QString& text) {
    Search s;
    s.text = text.trimmed();
    if (s.text.isEmpty()) return s;
    s.like = CatalogueRepo::_contains(s.text);
    // The phrase covers exactly the start that the pattern seeks, so that every row the pattern takes
    // is among the candidates.
    qsizetype keep = std::min(s.text.size(), CatalogueRepo::kSearchLength);
    if (keep > 0 && keep < s.text.size() && s.text[keep - 1].isHighSurrogate()) --keep;
    const QString start = s.text.left(keep);
    // The trigram index holds nothing shorter than 3 characters; a NUL would cut the query text short.
    if (start.toUcs4().size() < 3 || start.contains(QChar(0))) return s;
    QString quoted = start;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    s.phrase = QLatin1Char('"') + quoted + QLatin1Char('"');
    return s;
}

// The candidates of a product table for a search: the uids whose names hold the search's phrase, read
// from the table's trigram index, and those whose codes equal the text, in one read and handed to the
// list's statements as a JSON list without repeats. The statements join the list rather than test each
// row against it, which would build a temporary index on every call. None when the index cannot serve
// the search or the name matches are too many to look up one by one.
struct Candidates {
    std::string list;  // JSON
    qint64 count = 0;
};
std::optional<Candidates> candidatesOf(Db& db, bool shared, const Search& s) {
    if (s.phrase.isEmpty()) return std::nullopt;
    static const QString kOwn = QStringLiteral(
        "SELECT uid, 0 FROM (SELECT uid FROM medicines_search WHERE medicines_search MATCH ?1 LIMIT ?2) "
        "UNION ALL SELECT uid, 1 FROM medicines WHERE sku = ?3 AND sku <> '' "
        "UNION ALL SELECT uid, 1 FROM medicines WHERE strip_barcode = ?3 AND strip_barcode <> '' "
        "UNION ALL SELECT uid, 1 FROM medicines WHERE pack_barcode = ?3 AND pack_barcode <> ''");
    static const QString kShared = QStringLiteral(
        "SELECT uid, 0 FROM (SELECT uid FROM catalog_medicines_search WHERE catalog_medicines_search MATCH ?1 "
        "LIMIT ?2) UNION ALL SELECT uid, 1 FROM catalog_medicines WHERE sku = ?3 AND sku <> ''");
    Json uids = Json::array();
    std::unordered_set<std::string> seen;
    qint64 named = 0;
    db.each(shared ? kShared : kOwn, Json::array({s.phrase, kNarrowSearch + 1, s.text}), [&](const Db::Row& r) {
        if (r.number(1) == 0) ++named;
        Json uid = r.value(0);
        if (uid.is_string() && !seen.insert(uid.get<std::string>()).second) return;
        uids.push_back(std::move(uid));
    });
    if (named > kNarrowSearch) return std::nullopt;
    return Candidates{uids.dump(-1, ' ', false, Json::error_handler_t::replace), qint64(uids.size())};
}

// What a product list is narrowed by, for the own products and the shared ones alike.
struct ListFilter {
    QString filter;  // "inactive", "low", "out", "ran_out", "expired" or empty
    Search search;
    QString category;  // a category uid, trimmed
    bool shared = false;
    // The search's candidates from the indexes (trigrams for the names, exact barcodes), none when the
    // indexes cannot serve it. Every candidate is still tested with the full condition, so the rows are
    // those of the condition alone.
    std::optional<Candidates> ownCandidates;
    std::optional<Candidates> sharedCandidates;
    // The own matches are found by a pass over the table or the candidates rather than by a read in
    // name order that stops at the page's end.
    bool ownAllMatches = false;
};

// The own products that match, as "SELECT uid, name ..." without order, and its arguments.
struct OwnMatches {
    QString sql;
    // The same matches as whole stored rows with their category, when the page is read that way: a
    // search the index narrows sorts at most its candidates, so the rows come with the page rather
    // than by a second look-up. Empty otherwise (a read in name order would fetch every row it skips).
    QString rowsSql;
    Json args = Json::array();
};

ListFilter listFilter(Db& db, const CatalogueRepo::MedicineQuery& query) {
    ListFilter f;
    f.filter = query.filter;
    f.search = searchOf(query.q);
    f.category = query.category.trimmed();
    f.shared = f.filter.isEmpty() && query.catalog.value_or(true);
    f.ownCandidates = candidatesOf(db, false, f.search);
    if (f.shared) f.sharedCandidates = candidatesOf(db, true, f.search);
    // Without a search, or with one of 3 or more characters that most names match, the list is read in
    // name order; a search the index narrows, or one too short for it whose matches may be few, reads
    // all its matches.
    const bool broad = !f.search.phrase.isEmpty() && !f.ownCandidates;
    f.ownAllMatches = !f.search.text.isEmpty() && !broad;
    return f;
}

OwnMatches ownMatches(const ListFilter& f, const QString& today) {
    QString cond;
    Json condArgs = Json::array();  // the candidates' (in the FROM part) first
    const QString& q = f.search.text;
    const QString from = f.ownCandidates ? QStringLiteral("json_each(?) j CROSS JOIN medicines m ON m.uid = j.value")
                                         : QStringLiteral("medicines m");
    if (f.ownCandidates) condArgs.push_back(f.ownCandidates->list);
    // The low, out and expired filters work out every product's stock, so they too pass over every
    // match.
    const bool stockFilter = f.filter == QLatin1String("low") || f.filter == QLatin1String("out") ||
                             f.filter == QLatin1String("ran_out") || f.filter == QLatin1String("expired");
    // A pass over every match reads the table or the candidates: "+" keeps the planner off the
    // list-order index, which would look every row up on the side and read the batches out of order.
    cond += f.filter == QLatin1String("inactive") ? QStringLiteral("m.active = 0")
            : f.ownAllMatches || stockFilter      ? QStringLiteral("+m.active = 1")
                                                  : QStringLiteral("m.active = 1");
    if (!q.isEmpty()) {
        cond += QStringLiteral(" AND (") + RepoFrame::_likeAny({"m.name", "m.generic"}, f.search.like, condArgs) +
                QStringLiteral(" OR (m.sku = ? OR m.strip_barcode = ? OR m.pack_barcode = ?))");
        for (const QString& a : {q, q, q}) condArgs.push_back(a);
    }
    if (!f.category.isEmpty()) {
        cond += QStringLiteral(" AND m.category_uid = ?");
        condArgs.push_back(f.category);
    }
    QString outer;
    if (f.filter == QLatin1String("low"))
        outer = QStringLiteral("stock <= reorder_level AND IFNULL(item_kind, '') <> 'made'");
    else if (f.filter == QLatin1String("out"))
        outer = QStringLiteral("stock <= 0 AND IFNULL(item_kind, '') <> 'made'");
    else if (f.filter == QLatin1String("ran_out"))  // out after having had stock: what the alerts name
        outer = QStringLiteral(
            "stock <= 0 AND IFNULL(item_kind, '') <> 'made' AND EXISTS (SELECT 1 FROM batches x WHERE "
            "x.medicine_uid = p.uid)");
    else if (f.filter == QLatin1String("expired"))
        outer = QStringLiteral("expired > 0");

    // The page is chosen by uid first, so the stock of only the rows shown is worked out, unless the
    // filter itself needs every product's stock.
    OwnMatches own;
    if (outer.isEmpty()) {
        own.sql = QStringLiteral("SELECT m.uid, m.name FROM %1 WHERE %2").arg(from, cond);
        if (f.ownCandidates)
            own.rowsSql = QStringLiteral(
                              "SELECT m.*, c.name AS category FROM %1 LEFT JOIN categories c ON c.uid = "
                              "m.category_uid WHERE %2")
                              .arg(from, cond);
        own.args = condArgs;
    } else {
        own.sql = QStringLiteral(
                      "SELECT uid, name FROM (SELECT m.uid, m.name, m.reorder_level, m.item_kind, %1 FROM %2 "
                      "WHERE %3) p WHERE %4")
                      .arg(stockColumns(), from, cond, outer);
        own.args = Json::array({today, today, today});
        for (const Json& a : condArgs) own.args.push_back(a);
    }
    return own;
}

// Names tie often enough (variants, one product entered twice), so the uid settles the order and a
// page never repeats or skips a row of its neighbour.
const QString kListOrder = QStringLiteral("name COLLATE NOCASE, uid");

// The list order worked out here, for a few candidates read whole: the statement's sort would build a
// temporary table on every call. As the database orders them: a null name first, then names compared
// byte by byte with the ASCII letters folded (NOCASE, which ends at a NUL in both), then the shorter
// name, then the uids byte by byte.
void sortInListOrder(Json& rows) {
    struct Key {
        bool named;
        std::string name;
        std::string uid;
        size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& name = rows[i]["name"];
        const Json& uid = rows[i]["uid"];
        keys.push_back({!name.is_null(), name.is_string() ? name.get<std::string>() : toStd(textOf(name)),
                        uid.is_string() ? uid.get<std::string>() : toStd(textOf(uid)), i});
    }
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.named != b.named) return b.named;
        const size_t n = std::min(a.name.size(), b.name.size());
        for (size_t i = 0; i < n; ++i) {
            const unsigned x = fold(a.name[i]);
            const unsigned y = fold(b.name[i]);
            if (x != y) return x < y;
            if (x == 0) break;  // the database's compare stops at a NUL in both
        }
        if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
        return a.uid < b.uid;
    });
    Json sorted = Json::array();
    sorted.get_ref<Json::array_t&>().reserve(rows.size());
    for (const Key& k : keys) sorted.push_back(std::move(rows[k.at]));
    rows = std::move(sorted);
}

// The page of own rows in list order. The total, when asked, is counted only where the page cannot
// tell it: a page that is neither full nor empty past the start ends the list.
// Whether a page read with this limit and offset tells how many rows there are: one that is neither
// full nor empty past the start ends the list.
bool pageTellsTotal(qint64 onPage, qint64 limit, qint64 offset) { return onPage > 0 ? onPage < limit : offset == 0; }

// The plain list (no filter, no search, perhaps a category) has its totals kept by the schema's
// triggers: a page after a write reads them instead of counting every product again.
bool keptTotals(const ListFilter& f) { return f.filter.isEmpty() && f.search.text.isEmpty(); }
qint64 keptTotal(Db& db, const char* kind, const QString& category) {
    return category.isEmpty()
               ? asInt(db.scalar(QStringLiteral("SELECT IFNULL(SUM(n), 0) FROM product_totals WHERE kind = ?"),
                                 Json::array({kind})))
               : asInt(db.scalar(QStringLiteral("SELECT n FROM product_totals WHERE kind = ? AND category = ?"),
                                 Json::array({kind, category})));
}

qint64 ownMatchCount(Db& db, const OwnMatches& own) {
    return asInt(db.queryOneKept(QStringLiteral("SELECT COUNT(*) AS n FROM (%1) z").arg(own.sql), own.args)["n"]);
}

CatalogueRepo::Page ownPage(Db& db, const OwnMatches& own, const CatalogueRepo::MedicineQuery& query,
                            const ListFilter& f, qint64 limit, qint64 offset) {
    if (!f.ownAllMatches) {
        const bool kept = query.count && keptTotals(f);
        CatalogueRepo::Page page =
            CatalogueRepo::_pageOrdered(db, own.sql, kListOrder, own.args, query.count && !kept, 1000, limit, offset);
        if (kept) page.total = keptTotal(db, "own", f.category);
        return page;
    }
    CatalogueRepo::Page page;
    if (f.ownCandidates && f.ownCandidates->count == 0) return page;  // nothing to look up
    if (!own.rowsSql.isEmpty() && offset == 0 && f.ownCandidates->count <= limit) {
        // Every match is on the page: read them all and order them here.
        page.rows = db.query(own.rowsSql, own.args);
        sortInListOrder(page.rows);
        page.total = qint64(page.rows.size());
        return page;
    }
    Json pargs = own.args;
    pargs.push_back(limit);
    pargs.push_back(offset);
    if (own.rowsSql.isEmpty() && query.count) {
        // A search too short for the index passes over every product: the total comes with that pass.
        page.rows =
            db.query(QStringLiteral("SELECT uid, name, COUNT(*) OVER () AS n FROM (%1) ORDER BY %2 LIMIT ? OFFSET ?")
                         .arg(own.sql, kListOrder),
                     pargs);
        if (!page.rows.empty())
            page.total = asInt(page.rows[0]["n"]);
        else if (offset > 0)
            page.total = ownMatchCount(db, own);
        return page;
    }
    page.rows = db.query(QStringLiteral("SELECT * FROM (%1) ORDER BY %2 LIMIT ? OFFSET ?")
                             .arg(own.rowsSql.isEmpty() ? own.sql : own.rowsSql, kListOrder),
                         pargs);
    const qint64 onPage = qint64(page.rows.size());
    if (pageTellsTotal(onPage, limit, offset))
        page.total = offset + onPage;
    else if (query.count)
        page.total = ownMatchCount(db, own);
    return page;
}

// How many own products match: counted when asked, else as far as the page shows.
qint64 ownCount(Db& db, const OwnMatches& own, const CatalogueRepo::MedicineQuery& query,
                const CatalogueRepo::Page& page, qint64 offset) {
    const qint64 onPage = qint64(page.rows.size());
    if (query.count) return page.total;
    if (onPage == 0 && offset > 0) return ownMatchCount(db, own);
    return offset + onPage;
}

// The product records of the page's own rows, in page order, with their sellable batches; full: the
// page holds whole stored rows, which are taken over.
void ownRecords(Db& db, CatalogueRepo::Page& page, bool full, bool wantSell, const QString& today, ListResult& out) {
    const qint64 onPage = qint64(page.rows.size());
    if (onPage == 0) return;
    Json uids = Json::array();  // each once: the batch read joins the list
    std::vector<std::string> uidList;
    std::unordered_set<std::string> listed;
    for (const Json& r : page.rows) {
        const Json& uid = r["uid"];
        uidList.push_back(uid.is_string() ? uid.get<std::string>() : toStd(textOf(uid)));
        if (listed.insert(uidList.back()).second) uids.push_back(uid);
    }
    const std::string uidText = dumpJson(uids).toStdString();
    // Every batch with moves of the shown products, with its stock: one read gives the three stock
    // figures and the sellable batches. A long list groups all moves in one pass; a page looks up the
    // moves of its own batches. The batches are put in order here rather than by the statement: each
    // product holds a handful, and a sort of the whole read cost more than the read itself.
    const QString fresh = QStringLiteral("(IFNULL(b.expiry, '') = '' OR b.expiry >= ?1) AS fresh");
    const QString sql = onPage > 2000
                            ? QStringLiteral(
                                  "SELECT b.uid, b.medicine_uid, b.batch_no, b.expiry, b.price, b.cost, bq.qty, %1, "
                                  "b.rowid FROM batches b JOIN (SELECT batch_uid, SUM(qty_delta) AS qty FROM "
                                  "stock_moves GROUP BY batch_uid) bq ON bq.batch_uid = b.uid")
                                  .arg(fresh)
                            : QStringLiteral(
                                  "SELECT b.uid, b.medicine_uid, b.batch_no, b.expiry, b.price, b.cost, "
                                  "(SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS "
                                  "qty, %1, b.rowid FROM json_each(?2) j CROSS JOIN batches b ON b.medicine_uid = "
                                  "j.value")
                                  .arg(fresh);
    const Json args = onPage > 2000 ? Json::array({today}) : Json::array({today, uidText});
    // One batch as read, with what orders it among its product's batches: dated ones first, by the
    // stored date as the database orders text (blobs after text), then in the order they were stored.
    struct Read {
        std::string product;  // the product's uid as the statement gives it
        bool dated;
        int rank;  // 0: text, 1: anything else
        std::string expiry;
        qint64 rowid;
        double qty;
        double cost;
        bool fresh;
        double price;
        Json sell;  // the sellable batch record when asked for, else null
    };
    std::vector<Read> reads;
    db.each(sql, args, [&](const Db::Row& b) {
        if (b.isNull(6)) return;  // a batch without moves holds no stock
        Read r;
        const std::optional<std::string_view> product = b.textBytes(1);
        r.product = product ? std::string(*product) : toStd(b.text(1));
        const std::optional<std::string_view> expiry = b.textBytes(3);
        r.dated = expiry ? !expiry->empty() : !b.isNull(3);
        r.rank = expiry ? 0 : 1;
        if (r.dated) {
            const Json stored = expiry ? Json() : b.value(3);
            r.expiry = expiry ? std::string(*expiry) : stored.is_string() ? stored.get<std::string>() : std::string();
        }
        r.rowid = qint64(b.number(8));
        r.qty = b.number(6);
        r.cost = b.number(5);
        r.fresh = b.number(7) != 0;
        r.price = b.number(4);
        if (wantSell && r.fresh && r.qty > 0) r.sell = sellBatchOut(b);
        reads.push_back(std::move(r));
    });
    std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) {
        if (a.product != b.product) return a.product < b.product;
        if (a.dated != b.dated) return a.dated;
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.expiry != b.expiry) return a.expiry < b.expiry;
        return a.rowid < b.rowid;
    });
    // Per product: its stock figures and its sellable batches' prices, in the batches' order.
    struct Stocked {
        StockFigures figures;
        std::vector<double> prices;
    };
    std::unordered_map<std::string, Stocked> stockOf;
    // Each product's entries are looked up once, when its first batch shows; the figures add up in the
    // batches' order.
    const std::string* lastProduct = nullptr;
    Stocked* s = nullptr;
    Json* sell = nullptr;
    for (Read& r : reads) {
        if (!lastProduct || *lastProduct != r.product) {
            lastProduct = &r.product;
            s = &stockOf[r.product];
            sell = nullptr;
        }
        if (r.fresh) {
            s->figures.stock += r.qty;
            s->figures.value += r.qty * r.cost;
            if (r.qty > 0) s->prices.push_back(r.price);
            if (!r.sell.is_null()) {
                if (!sell) sell = &out.sell[QString::fromStdString(r.product)];
                sell->push_back(std::move(r.sell));
            }
        } else {
            s->figures.expired += r.qty;
        }
    }
    static const Stocked kNone;
    const auto record = [&](Json&& r, const std::string& uid, bool last) {
        const auto found = stockOf.find(uid);
        const Stocked& st = found != stockOf.end() ? found->second : kNone;
        out.rows.push_back(last ? medOut(std::move(r), st.prices, &st.figures) : medOut(r, st.prices, &st.figures));
    };
    if (full) {
        // The page holds the stored rows already, each product once.
        for (size_t i = 0; i < uidList.size(); ++i) record(std::move(page.rows[i]), uidList[i], true);
        return;
    }
    Json products = db.query(QStringLiteral("SELECT m.*, c.name AS category FROM medicines m LEFT JOIN categories "
                                            "c ON c.uid = m.category_uid WHERE m.uid IN (SELECT value FROM "
                                            "json_each(?))"),
                             Json::array({uidText}));
    std::unordered_map<std::string, Json*> byUid;
    for (Json& r : products) {
        const Json& uid = r["uid"];
        byUid[uid.is_string() ? uid.get<std::string>() : toStd(textOf(uid))] = &r;
    }
    // A row is handed over at its last place on the page (a uid is there once, but the read must not
    // depend on it).
    std::unordered_map<std::string, size_t> lastPlace;
    for (size_t i = 0; i < uidList.size(); ++i) lastPlace[uidList[i]] = i;
    for (size_t i = 0; i < uidList.size(); ++i) {
        const auto found = byUid.find(uidList[i]);
        if (found != byUid.end()) record(std::move(*found->second), uidList[i], lastPlace[uidList[i]] == i);
    }
}

// The shared products after the own ones, as one paged sequence: the rows that still fit the page,
// and their count in the total.
void sharedTail(Db& db, const ListFilter& f, const CatalogueRepo::MedicineQuery& query, qint64 limit, qint64 offset,
                qint64 ownOnPage, ListResult& out) {
    if (f.sharedCandidates && f.sharedCandidates->count == 0) return;  // nothing to look up
    const QString& q = f.search.text;
    // As for the own products: only a list read in name order goes through the list-order index.
    const bool inOrder = q.isEmpty() || (!f.search.phrase.isEmpty() && !f.sharedCandidates);
    // Not taken over and not hidden: outer joins on the two unique keys, which SQLite runs as plain
    // look-ups rather than a subquery per row (the same rows as NOT EXISTS, since a uid matches at most
    // one row of either table).
    const QString sfrom =
        (f.sharedCandidates ? QStringLiteral("json_each(?) j CROSS JOIN catalog_medicines m ON m.uid = j.value ")
                            : QStringLiteral("catalog_medicines m ")) +
        QStringLiteral(
            "LEFT JOIN medicines o ON o.uid = m.uid "
            "LEFT JOIN catalog_hidden h ON h.tbl = 'medicines' AND h.uid = m.uid");
    QString scond = (inOrder ? QStringLiteral("m.active = 1") : QStringLiteral("+m.active = 1")) +
                    QStringLiteral(" AND o.uid IS NULL AND h.uid IS NULL");
    Json sargs = Json::array();
    if (f.sharedCandidates) sargs.push_back(f.sharedCandidates->list);
    if (!q.isEmpty()) {
        scond += QStringLiteral(" AND (") + RepoFrame::_likeAny({"m.name", "m.generic"}, f.search.like, sargs) +
                 QStringLiteral(" OR m.sku = ?)");
        sargs.push_back(q);
    }
    if (!f.category.isEmpty()) {
        scond += QStringLiteral(" AND m.category_uid = ?");
        sargs.push_back(f.category);
    }
    qint64 sharedOnPage = 0;
    if (ownOnPage < limit) {
        const qint64 sharedLimit = limit - ownOnPage;
        const qint64 sharedOffset = std::max<qint64>(offset - out.own, 0);
        const QString select = QStringLiteral(
                                   "SELECT m.uid, m.name, m.generic, m.category_uid, m.sku, m.unit, m.price, "
                                   "COALESCE((SELECT c.name FROM categories c WHERE c.uid = m.category_uid), "
                                   "(SELECT cc.name FROM catalog_categories cc WHERE cc.uid = m.category_uid)) AS "
                                   "category FROM %1 WHERE %2")
                                   .arg(sfrom, scond);
        // As for the own page: a few candidates that all fit are read whole and ordered here.
        const bool whole = f.sharedCandidates && sharedOffset == 0 && f.sharedCandidates->count <= sharedLimit;
        Json rows;
        if (whole) {
            rows = db.query(select, sargs);
            sortInListOrder(rows);
        } else {
            Json pargs = sargs;
            pargs.push_back(sharedLimit);
            pargs.push_back(sharedOffset);
            rows = db.query(select + QStringLiteral(" ORDER BY m.name COLLATE NOCASE, m.uid LIMIT ? OFFSET ?"), pargs);
        }
        for (const Json& r : rows) out.rows.push_back(catalogOut(r));
        sharedOnPage = qint64(rows.size());
        if (query.count && (whole || pageTellsTotal(sharedOnPage, sharedLimit, sharedOffset))) {
            out.total += sharedOffset + sharedOnPage;
            return;
        }
    }
    if (query.count && keptTotals(f))
        out.total += keptTotal(db, "shared", f.category);
    else if (query.count)
        out.total += asInt(
            db.queryOneKept(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2").arg(sfrom, scond), sargs)["n"]);
    else
        out.total += sharedOnPage;
}

// The product list: the own products that match, paged by name, then the shared ones; wantSell: the
// sellable batches of the own rows are wanted as records too.
ListResult listProducts(Db& db, const CatalogueRepo::MedicineQuery& query, bool wantSell = false) {
    const QString today = CatalogueRepo::todayKey();
    const ListFilter filter = listFilter(db, query);
    const OwnMatches own = ownMatches(filter, today);
    const qint64 limit = CatalogueRepo::_cap(query.limit, 1000);
    const qint64 offset = CatalogueRepo::_skip(query.offset);
    CatalogueRepo::Page page = ownPage(db, own, query, filter, limit, offset);
    const qint64 ownOnPage = qint64(page.rows.size());
    ListResult out;
    out.own = ownCount(db, own, query, page, offset);
    ownRecords(db, page, !own.rowsSql.isEmpty(), wantSell, today, out);
    out.total = out.own;
    if (filter.shared) sharedTail(db, filter, query, limit, offset, ownOnPage, out);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- lists

Json CatalogueRepo::medicinesPage(Db& db, const MedicineQuery& query) {
    ListResult r = listProducts(db, query);
    Json out = Json::object();
    // Sized up front: growing would copy the rows already set rather than move them.
    out.get_ref<Json::object_t&>().reserve(3);
    out["rows"] = std::move(r.rows);
    out["total"] = r.total;
    out["own"] = r.own;
    return out;
}

Json CatalogueRepo::medicines(Db& db, MedicineQuery query) {
    query.count = false;
    return listProducts(db, query).rows;
}

Json CatalogueRepo::products(Db& db, bool catalog) {
    MedicineQuery query;
    query.catalog = catalog;
    query.limit = 50000;
    query.count = false;
    ListResult list = listProducts(db, query, true);
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(list.rows.size());
    // The records are moved into the answer, never copied: at tens of thousands of products a copy
    // costs as much as building them.
    for (Json& held : list.rows) {
        const Json& rec = held;
        if (!catalog && textOf(rec["item_kind"]) == QLatin1String("raw")) continue;
        Json batches = Json::array();
        if (!asBool(rec["catalog"])) {
            const double price = _n(rec["price"]);
            const auto sell = list.sell.constFind(textOf(rec["uid"]));
            if (sell != list.sell.cend())
                for (const Json& b : *sell) {
                    Json o = Json::object();
                    o["uid"] = b["uid"];
                    o["batch_no"] = b["batch_no"];
                    o["expiry"] = b["expiry"];
                    o["qty"] = b["qty"];
                    o["price"] = sellingPrice(b, price);
                    batches.push_back(std::move(o));
                }
        }
        held["batches"] = std::move(batches);
        out.push_back(std::move(held));
    }
    return out;
}

Json CatalogueRepo::byCode(Db& db, const QString& code) {
    const QString c = code.trimmed();
    Json rows = Json::array();
    if (c.isEmpty()) return rows;
    const Json found = db.query(QStringLiteral("SELECT m.*, c.name AS category FROM medicines m "
                                               "LEFT JOIN categories c ON c.uid = m.category_uid "
                                               "WHERE m.active = 1 AND (m.pack_barcode = ? OR m.strip_barcode = ? "
                                               "OR m.sku = ?) ORDER BY m.name COLLATE NOCASE, m.uid LIMIT 5"),
                                Json::array({c, c, c}));
    for (const Json& r : found) rows.push_back(_row(r));
    return rows;
}

Json CatalogueRepo::medicine(Db& db, const QString& uid) {
    const QString today = todayKey();
    const qint64 alert = alertDays(db);
    Json row = db.queryOne(QStringLiteral("SELECT m.*, c.name AS category FROM medicines m "
                                          "LEFT JOIN categories c ON c.uid = m.category_uid WHERE m.uid = ?"),
                           Json::array({uid}));
    if (row.is_null()) {
        const Json shared = db.queryOne(
            QStringLiteral(
                "SELECT m.uid, m.name, m.generic, m.category_uid, m.sku, m.unit, m.price, cc.name AS category "
                "FROM catalog_medicines m LEFT JOIN catalog_categories cc ON cc.uid = m.category_uid "
                "WHERE m.uid = ? AND NOT EXISTS "
                "(SELECT 1 FROM catalog_hidden h WHERE h.tbl = 'medicines' AND h.uid = m.uid)"),
            Json::array({uid}));
        if (shared.is_null()) throw _notFound(QStringLiteral("Product not found"));
        Json out = catalogOut(shared);
        out["sold_30d"] = 0;
        out["last_sale"] = Json();
        out["batches"] = Json::array();
        out["alert_days"] = alert;
        return out;
    }
    // Every batch of the product that has moves, with its stock, in selling order (dated ones by
    // expiry, then the undated, each in the order received). This one read, one indexed sum per
    // batch, gives the three stock figures, the selling prices and the batches shown: with thousands
    // of batches a pass over the moves for each of them cost several times the whole read.
    Json rows = db.query(
        QStringLiteral("SELECT * FROM (SELECT b.*, s.name AS supplier, b.rowid AS rid, "
                       "(SELECT SUM(sm.qty_delta) FROM stock_moves sm WHERE sm.batch_uid = b.uid) AS qty, %1 AS _fresh "
                       "FROM batches b LEFT JOIN suppliers s ON s.uid = b.supplier_uid WHERE b.medicine_uid = ?) "
                       "WHERE qty IS NOT NULL ORDER BY (IFNULL(expiry, '') = ''), expiry, rid")
            .arg(kNotExpired),
        Json::array({today, uid}));
    const bool made = _kindOf(row) == QLatin1String("made");
    StockFigures figures;
    std::vector<double> prices;
    Json batches = Json::array();
    // Thousands of batches share far fewer expiry dates: each date's status is worked out once.
    QHash<QString, Json> statusOf;
    for (Json& r : rows) {
        const double qty = _n(r["qty"]);
        const double cost = _n(r["cost"]);
        const double price = _n(r["price"]);
        if (_n(r["_fresh"]) != 0) {
            figures.stock += qty;
            figures.value += qty * cost;
            if (qty > 0) prices.push_back(price);
        } else {
            figures.expired += qty;
        }
        if (made || qty == 0) continue;
        const QString expiry = _expiryKey(r["expiry"]);
        auto status = statusOf.constFind(expiry);
        if (status == statusOf.cend()) {
            Json fields = Json::object();
            _batchStatus(fields, expiry, today, alert);
            status = statusOf.insert(expiry, std::move(fields));
        }
        // The row is the batch record: taken over, not copied.
        Json b = std::move(r);
        for (const char* key : {"dirty", "rid", "_fresh"}) b.erase(key);
        b["qty"] = round2(qty);
        b["cost"] = cost;
        b["price"] = price;
        for (auto it = status->begin(); it != status->end(); ++it) b[it.key()] = it.value();
        batches.push_back(std::move(b));
    }
    Json out = medOut(std::move(row), prices, &figures);

    const Json sold =
        db.queryOne(QStringLiteral("SELECT IFNULL(SUM(si.qty), 0) AS qty, MAX(s.date) AS last FROM sale_items si "
                                   "JOIN sales s ON s.uid = si.sale_uid WHERE si.medicine_uid = ? AND s.date >= ?"),
                    Json::array({uid, addDays(today, -29)}));
    out["sold_30d"] = round2(_n(sold["qty"]));
    out["last_sale"] = sold["last"].is_null() ? Json() : Json(textOf(sold["last"]));
    out["batches"] = std::move(batches);
    out["alert_days"] = alert;
    return out;
}

Json CatalogueRepo::topSellers(Db& db) {
    const Json rows = db.query(
        QStringLiteral("SELECT si.medicine_uid AS uid, COUNT(DISTINCT si.sale_uid) AS bills FROM sale_items si "
                       "JOIN sales s ON s.uid = si.sale_uid WHERE substr(s.date, 1, 10) >= ? "
                       "GROUP BY si.medicine_uid ORDER BY bills DESC LIMIT 12"),
        Json::array({addDays(todayKey(), -30)}));
    Json out = Json::array();
    for (const Json& r : rows) {
        Json o = Json::object();
        o["uid"] = textOf(r["uid"]);
        o["bills"] = asInt(r["bills"]);
        out.push_back(std::move(o));
    }
    return out;
}

Json CatalogueRepo::categories(Db& db) {
    Json all = Json::array();
    const Json own = db.query(
        QStringLiteral("SELECT c.*, (SELECT COUNT(*) FROM medicines m WHERE m.category_uid = c.uid) AS medicines "
                       "FROM categories c ORDER BY c.name COLLATE NOCASE"));
    for (const Json& r : own) {
        Json c = _row(r);
        c["active"] = _n(r["active"]) != 0;
        c["medicines"] = asInt(r["medicines"]);
        c["catalog"] = false;
        all.push_back(std::move(c));
    }
    const Json shared = db.query(QStringLiteral(
        "SELECT * FROM (SELECT cc.uid, cc.name, "
        "(SELECT COUNT(*) FROM catalog_medicines cm WHERE cm.category_uid = cc.uid AND cm.active = 1) AS shared_n, "
        "(SELECT COUNT(*) FROM medicines m WHERE m.category_uid = cc.uid) AS own_n "
        "FROM catalog_categories cc "
        "WHERE NOT EXISTS (SELECT 1 FROM categories c WHERE c.uid = cc.uid OR LOWER(TRIM(c.name)) = "
        "LOWER(TRIM(cc.name))) "
        "AND NOT EXISTS (SELECT 1 FROM catalog_hidden h WHERE h.tbl = 'categories' AND h.uid = cc.uid)) "
        "WHERE shared_n > 0 OR own_n > 0"));
    for (const Json& r : shared) {
        Json c = Json::object();
        c["uid"] = textOf(r["uid"]);
        c["name"] = textOf(r["name"]);
        c["description"] = "";
        c["medicines"] = asInt(r["shared_n"]) + asInt(r["own_n"]);
        c["active"] = true;
        c["catalog"] = true;
        all.push_back(std::move(c));
    }
    std::vector<Json> sorted(all.begin(), all.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
        return textOf(a["name"]).toLower() < textOf(b["name"]).toLower();
    });
    Json out = Json::array();
    for (auto& c : sorted) out.push_back(std::move(c));
    return out;
}

// ---------------------------------------------------------------- sellable batches

Json CatalogueRepo::_sellBatches(Db& db, const std::optional<QString>& uid) {
    if (uid) return sellBatchesWhere(db, QStringLiteral("b.medicine_uid = ?"), Json::array({*uid}));
    // Every product: one grouped pass over the moves.
    const Json rows =
        db.query(QStringLiteral("SELECT b.uid, b.medicine_uid, b.batch_no, b.expiry, b.price, b.cost, bq.qty "
                                "FROM batches b JOIN (SELECT batch_uid, SUM(qty_delta) AS qty FROM stock_moves "
                                "GROUP BY batch_uid) bq ON bq.batch_uid = b.uid "
                                "WHERE bq.qty > 0 AND %1 "
                                "ORDER BY b.medicine_uid, (IFNULL(b.expiry, '') = ''), b.expiry, b.rowid")
                     .arg(kNotExpired),
                 Json::array({todayKey()}));
    return groupSellRows(rows);
}

// ---------------------------------------------------------------- packing and barcodes

qint64 CatalogueRepo::packOf(const Json& value) { return wholePackSize(asDouble(value)); }

Json CatalogueRepo::packing(qint64 packSize, qint64 stripSize, const Json& packUnit, const Json& stripUnit,
                            const Json& buyUnit, const Json& sellUnit, const Json& stripBarcode,
                            const Json& packBarcode) {
    const qint64 P = packSize;
    const qint64 S = stripSize;
    if (P == 1 && S == 1) {
        // Sold only by the unit, which most products are: the units and codes given do not matter.
        static const Json kUnitOnly = [] {
            Json out = Json::object();
            out.get_ref<Json::object_t&>().reserve(8);
            out["pack_unit"] = "";
            out["pack_size"] = 1;
            out["strip_unit"] = "";
            out["strip_size"] = 1;
            out["buy_unit"] = "unit";
            out["sell_unit"] = "unit";
            out["strip_barcode"] = "";
            out["pack_barcode"] = "";
            return out;
        }();
        return kUnitOnly;
    }
    auto exists = [&](const QString& level) {
        return level == QLatin1String("unit") || (level == QLatin1String("strip") && S > 1) ||
               (level == QLatin1String("pack") && P > 1);
    };
    auto named = [](const Json& v, const QString& fallback) {
        const QString t = textOf(v).trimmed();
        return t.isEmpty() ? fallback : t;
    };
    const QString buy = textOf(buyUnit);
    const QString sell = textOf(sellUnit);
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(8);
    out["pack_unit"] = P < 2 ? QString() : named(packUnit, QStringLiteral("Box"));
    out["pack_size"] = P;
    out["strip_unit"] = S < 2 ? QString() : named(stripUnit, QStringLiteral("Strip"));
    out["strip_size"] = S;
    out["buy_unit"] = exists(buy) ? buy
                      : P >= 2    ? QStringLiteral("pack")
                      : S >= 2    ? QStringLiteral("strip")
                                  : QStringLiteral("unit");
    out["sell_unit"] = exists(sell) ? sell : S >= 2 ? QStringLiteral("strip") : QStringLiteral("unit");
    out["strip_barcode"] = S < 2 ? QString() : textOf(stripBarcode).trimmed();
    out["pack_barcode"] = P < 2 ? QString() : textOf(packBarcode).trimmed();
    return out;
}

std::optional<QString> CatalogueRepo::barcodeLevel(const Json& record, const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return std::nullopt;
    const std::pair<const char*, const char*> levels[] = {
        {"pack_barcode", "pack"}, {"strip_barcode", "strip"}, {"sku", "unit"}};
    for (const auto& [field, level] : levels) {
        const QString value = record.is_object() ? textOf(record.value(field, Json())) : QString();
        if (!value.isEmpty() && value == c) return QString::fromLatin1(level);
    }
    return std::nullopt;
}

qint64 CatalogueRepo::_packIn(const Json& value) {
    if (value.is_null()) return 1;
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else {
        const QString t = textOf(value).trimmed();
        if (t.isEmpty()) return 1;
        bool ok = false;
        d = t.toDouble(&ok);
        if (!ok) d = std::nan("");
    }
    if (!std::isfinite(d) || d != std::trunc(d)) throw _bad(QStringLiteral("Units in one pack must be a whole number"));
    if (d < 1) throw _bad(QStringLiteral("A pack has at least 1 unit"));
    if (d > 10000) throw _bad(QStringLiteral("A pack has at most 10000 units"));
    return qint64(d);
}

// ---------------------------------------------------------------- kinds, expiry, records

QString CatalogueRepo::_kindOf(const Json& row) {
    const QString kind = row.is_object() ? textOf(row.value("item_kind", Json())) : QString();
    if (kind == QLatin1String("made") || kind == QLatin1String("raw")) return kind;
    return {};
}

QString CatalogueRepo::_expiryKey(const Json& value) {
    return Days::keyOf(textOf(value).trimmed()).value_or(QString());
}

void CatalogueRepo::_batchStatus(Json& row, const QString& expiryKey, const QString& today, qint64 alertDays) {
    const std::optional<qint64> left = daysLeft(expiryKey);
    row["expired"] = !expiryKey.isEmpty() && expiryKey < today;
    row["days_left"] = left ? Json(*left) : Json();
    row["expiring"] = !expiryKey.isEmpty() && expiryKey >= today && left && *left <= alertDays;
}

qint64 CatalogueRepo::alertDays(Db& db) {
    const Json v = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'expiry_alert_days'"));
    qint64 days = 60;
    if (v.is_number_integer()) {
        days = v.get<qint64>();
    } else if (!v.is_null()) {
        bool ok = false;
        const qint64 n = textOf(v).trimmed().toLongLong(&ok);
        if (ok) days = n;
    }
    return std::clamp<qint64>(days, 7, 365);
}

Json CatalogueRepo::suggestKind(Db& db) {
    const Json v = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'cat_suggest_kind'"));
    Json out = Json::object();
    out["kind"] = v.is_null() ? QString() : textOf(v);
    return out;
}

Json CatalogueRepo::setSuggestKind(Db& db, const QString& kind) {
    saveSettings(db, Json{{"cat_suggest_kind", toStd(kind)}});
    return suggestKind(db);
}

// ---------------------------------------------------------------- routes

CatalogueRepo::MedicineQuery CatalogueRepo::MedicineQuery::read(const Query& query) {
    MedicineQuery q;
    q.readPage(query);
    q.catalog = queryFlag(opt(query, "catalog"));
    q.category = text(query, "category");
    q.filter = text(query, "filter");
    q.q = text(query, "q");
    return q;
}

// clang-format off
namespace catalogue_routes {

// The kind is taken only as text; anything else is refused before the store is asked.
QString kindIn(const Json& body) {
    const auto it = body.find("kind");
    if (it == body.end() || !it->is_string()) throw RepoFrame::_bad(QStringLiteral("Choose a kind of shop."));
    return textOf(*it);
}

}  // namespace catalogue_routes

std::vector<Route> CatalogueRepo::routes() {
    return {
        {"GET", "categories/suggest-kind", {{"categories"}}, false, [](Call) { return job(&CatalogueRepo::suggestKind); }},
        {"PUT", "categories/suggest-kind", {{"categories"}}, false, [](Call c) {
            return job(&CatalogueRepo::setSuggestKind, catalogue_routes::kindIn(c.body)); }},
        {"GET", "categories", {}, false, [](Call) { return job(&CatalogueRepo::categories); }},
        {"GET", "top-sellers", {}, false, [](Call) { return job(&CatalogueRepo::topSellers); }},
        {"GET", "products/slim", {}, true, [](Call c) {
            const QString k = c.text("catalog");
            return job(&CatalogueRepo::slimProducts, k == QLatin1String("1") || k == QLatin1String("true"), c.num("limit")); }},
        {"GET", "products", {}, true, [](Call c) {
            const QString k = c.text("catalog");
            return job(&CatalogueRepo::products, k == QLatin1String("1") || k == QLatin1String("true")); }},
        {"GET", "medicines/code", {}, true, [](Call c) { return job(&CatalogueRepo::byCode, c.text("code")); }},
        {"GET", "medicines/{id}", {}, true, [](Call c) { return job(&CatalogueRepo::medicine, c.at(1)); }},
        {"GET", "medicines, paged", {}, true,
            [](Call c) { return job(&CatalogueRepo::medicinesPage, MedicineQuery::read(c.query)); }},
        {"GET", "medicines", {}, true, [](Call c) { return job(&CatalogueRepo::medicines, MedicineQuery::read(c.query)); }},
    };
}
// clang-format on

}  // namespace kasro
