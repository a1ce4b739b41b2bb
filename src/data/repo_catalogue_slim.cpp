// The slim product list of the selling screen and the Add stock page: only the fields they paint,
// search, order and put on a line, each record built once and moved into the answer.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/records.h"
#include "data/repo_catalogue.h"
#include "data/repo_stock.h"

namespace kasro {

namespace {

// Own products as the list orders them, with what their records are built from; %1: the limit.
const QString kOwnRows = QStringLiteral(
    "SELECT m.uid, m.name, m.generic, c.name AS category, m.sku, m.unit, m.price, m.cost, m.icon, m.pack_unit, "
    "m.pack_size, m.strip_unit, m.strip_size, m.buy_unit, m.sell_unit, m.strip_barcode, m.pack_barcode, "
    "m.item_kind, m.name_ur, m.track_serial, m.is_addon, m.image_v, m.reorder_level "
    "FROM medicines m LEFT JOIN categories c ON c.uid = m.category_uid WHERE m.active = 1 "
    "ORDER BY m.name COLLATE NOCASE, m.uid LIMIT ?");
enum OwnColumn {
    cUid,
    cName,
    cGeneric,
    cCategory,
    cSku,
    cUnit,
    cPrice,
    cCost,
    cIcon,
    cPackUnit,
    cPackSize,
    cStripUnit,
    cStripSize,
    cBuyUnit,
    cSellUnit,
    cStripBarcode,
    cPackBarcode,
    cItemKind,
    cNameUr,
    cTrackSerial,
    cIsAddon,
    cImageV,
    cReorder
};

// Shared products not taken over and not hidden, in list order after the own ones.
const QString kSharedRows = QStringLiteral(
    "SELECT m.uid, m.name, m.generic, COALESCE((SELECT c.name FROM categories c WHERE c.uid = m.category_uid), "
    "(SELECT cc.name FROM catalog_categories cc WHERE cc.uid = m.category_uid)) AS category, m.sku, m.unit, m.price "
    "FROM catalog_medicines m LEFT JOIN medicines o ON o.uid = m.uid "
    "LEFT JOIN catalog_hidden h ON h.tbl = 'medicines' AND h.uid = m.uid "
    "WHERE m.active = 1 AND o.uid IS NULL AND h.uid IS NULL ORDER BY m.name COLLATE NOCASE, m.uid LIMIT ?");

// One batch with moves: what orders it among its product's batches (dated first, by the stored date
// as the database orders text, then as stored) and what the record takes from it.
struct BatchRead {
    std::string product;
    bool dated = false;
    int rank = 0;  // 0: text, 1: anything else
    std::string expiry;
    qint64 rowid = 0;
    double qty = 0;
    bool fresh = false;
    double price = 0;
    Json uid;
    Json batchNo;
    Json expiryOut;
};

// A row's text column as its UTF-8, as read.
Json textAt(const Db::Row& r, int c, bool nullKept = false) {
    if (const std::optional<std::string_view> bytes = r.textBytes(c)) return std::string(*bytes);
    if (r.isNull(c)) return nullKept ? Json() : Json(std::string());
    return textOf(r.value(c));
}

// The batches with moves of the products listed, grouped by product in selling order. A long list
// groups all moves in one pass; a short one looks up the moves of its own batches.
std::unordered_map<std::string, std::vector<BatchRead>> batchesOf(Db& db, const Json& uids, size_t count,
                                                                  const QString& today) {
    const QString fresh = QStringLiteral("(IFNULL(b.expiry, '') = '' OR b.expiry >= ?1) AS fresh");
    const bool whole = count > 2000;
    // Each batch's kept stock, one row a batch, in place of adding up the shop's every move.
    const QString columns =
        QStringLiteral("b.uid, b.medicine_uid, b.batch_no, b.expiry, b.price, %1 AS qty, %2, b.rowid")
            .arg(StockRepo::_stockOf(), fresh);
    const QString sql =
        whole ? QStringLiteral("SELECT %1 FROM batches b LEFT JOIN batch_stock k ON k.batch_uid = b.uid").arg(columns)
              : QStringLiteral(
                    "SELECT %1 FROM json_each(?2) j CROSS JOIN batches b ON b.medicine_uid = j.value LEFT JOIN "
                    "batch_stock k ON k.batch_uid = b.uid")
                    .arg(columns);
    const Json args = whole ? Json::array({today}) : Json::array({today, dumpJson(uids).toStdString()});
    std::unordered_map<std::string, std::vector<BatchRead>> out;
    db.each(sql, args, [&](const Db::Row& b) {
        if (b.isNull(5)) return;  // a batch without moves holds no stock
        BatchRead r;
        const std::optional<std::string_view> product = b.textBytes(1);
        r.product = product ? std::string(*product) : toStd(b.text(1));
        const std::optional<std::string_view> expiry = b.textBytes(3);
        r.dated = expiry ? !expiry->empty() : !b.isNull(3);
        r.rank = expiry ? 0 : 1;
        if (r.dated) {
            const Json stored = expiry ? Json() : b.value(3);
            r.expiry = expiry ? std::string(*expiry) : stored.is_string() ? stored.get<std::string>() : std::string();
        }
        r.rowid = qint64(b.number(7));
        r.qty = b.number(5);
        r.fresh = b.number(6) != 0;
        r.price = b.number(4);
        if (r.fresh && r.qty > 0) {
            r.uid = textAt(b, 0);
            r.batchNo = textAt(b, 2);
            const QString key = CatalogueRepo::_expiryKey(b.value(3));
            r.expiryOut = key.isEmpty() ? Json() : Json(key);
        }
        out[r.product].push_back(std::move(r));
    });
    for (auto& [product, list] : out)
        std::sort(list.begin(), list.end(), [](const BatchRead& a, const BatchRead& b) {
            if (a.dated != b.dated) return a.dated;
            if (a.rank != b.rank) return a.rank < b.rank;
            if (a.expiry != b.expiry) return a.expiry < b.expiry;
            return a.rowid < b.rowid;
        });
    return out;
}

void add(Json::object_t& fields, const char* key, Json value) { fields.emplace_back(key, std::move(value)); }

// A cell as text, as read: a text moves over as its UTF-8, none is empty, anything else is written out.
Json textCell(Json& cell) {
    if (cell.is_string()) return std::move(cell);
    if (cell.is_null()) return std::string();
    return textOf(cell);
}

// The packing fields of a product sold by the unit alone, which most are: the units and codes given
// do not matter (CatalogueRepo::packing).
void addUnitOnly(Json::object_t& f) {
    add(f, "pack_unit", std::string());
    add(f, "pack_size", 1);
    add(f, "strip_unit", std::string());
    add(f, "strip_size", 1);
    add(f, "buy_unit", "unit");
    add(f, "sell_unit", "unit");
    add(f, "strip_barcode", std::string());
    add(f, "pack_barcode", std::string());
}

}  // namespace

Json CatalogueRepo::slimProducts(Db& db, bool catalog, std::optional<qint64> limit) {
    const qint64 cap = _cap(limit, 50000);
    const QString today = todayKey();
    // One row past the limit tells whether more follow.
    std::vector<Json> ownRows;
    Json uids = Json::array();
    db.each(kOwnRows, Json::array({cap + 1}), [&](const Db::Row& r) {
        Json row = Json::array();
        auto& cells = row.get_ref<Json::array_t&>();
        cells.reserve(cReorder + 1);
        for (int c = 0; c <= cReorder; ++c) cells.push_back(r.value(c));
        uids.push_back(cells[cUid]);
        ownRows.push_back(std::move(row));
    });
    bool more = qint64(ownRows.size()) > cap;
    if (more) {
        ownRows.pop_back();
        uids.erase(uids.end() - 1);
    }
    const auto batches = batchesOf(db, uids, ownRows.size(), today);

    Json out = Json::array();
    auto& list = out.get_ref<Json::array_t&>();
    list.reserve(ownRows.size());
    static const std::vector<BatchRead> kNoBatches;
    for (Json& held : ownRows) {
        auto& c = held.get_ref<Json::array_t&>();
        const Json kindCell = textCell(c[cItemKind]);
        const std::string& kind = kindCell.get_ref<const std::string&>();
        // Raw materials are never sold; the buying side lists them.
        if (!catalog && kind == "raw") continue;
        const Json& uid = c[cUid];
        const auto found = batches.find(uid.is_string() ? uid.get<std::string>() : toStd(textOf(uid)));
        const std::vector<BatchRead>& own = found != batches.end() ? found->second : kNoBatches;
        const double price = asDouble(c[cPrice]);
        double stock = 0;
        double lo = price, hi = price, next = price;
        bool priced = false;
        Json sell = Json::array();
        for (const BatchRead& b : own) {
            if (!b.fresh) continue;
            stock += b.qty;
            if (b.qty <= 0) continue;
            // A batch without its own price sells at the product's.
            const double p = b.price > 0 ? b.price : price;
            if (!priced) {
                next = lo = hi = p;
                priced = true;
            }
            lo = std::min(lo, p);
            hi = std::max(hi, p);
            Json o = Json::object();
            auto& bf = o.get_ref<Json::object_t&>();
            bf.reserve(5);
            add(bf, "uid", b.uid);
            add(bf, "batch_no", b.batchNo);
            add(bf, "expiry", b.expiryOut);
            add(bf, "qty", round2(b.qty));
            add(bf, "price", p);
            sell.push_back(std::move(o));
        }
        stock = round2(stock);
        const bool made = kind == "made";
        const char* itemKind = made ? "made" : kind == "raw" ? "raw" : "";

        Json rec = Json::object();
        auto& f = rec.get_ref<Json::object_t&>();
        f.reserve(29);
        add(f, "uid", std::move(c[cUid]));
        add(f, "name", std::move(c[cName]));
        add(f, "generic", std::move(c[cGeneric]));
        add(f, "category", std::move(c[cCategory]));
        add(f, "sku", std::move(c[cSku]));
        add(f, "unit", std::move(c[cUnit]));
        add(f, "price", price);
        add(f, "cost", asDouble(c[cCost]));
        add(f, "icon", textCell(c[cIcon]));
        const qint64 packSize = packOf(c[cPackSize]);
        const qint64 stripSize = packOf(c[cStripSize]);
        if (packSize == 1 && stripSize == 1) {
            addUnitOnly(f);
        } else {
            Json pack = packing(packSize, stripSize, c[cPackUnit], c[cStripUnit], c[cBuyUnit], c[cSellUnit],
                                c[cStripBarcode], c[cPackBarcode]);
            for (auto& [key, value] : pack.get_ref<Json::object_t&>()) f.emplace_back(key, std::move(value));
        }
        add(f, "item_kind", itemKind);
        add(f, "name_ur", textCell(c[cNameUr]));
        add(f, "track_serial", asDouble(c[cTrackSerial]) != 0);
        add(f, "is_addon", asDouble(c[cIsAddon]) != 0);
        add(f, "image_v", asInt(c[cImageV]));
        add(f, "stock", stock);
        add(f, "is_low", !made && stock <= asDouble(c[cReorder]));
        add(f, "price_min", lo);
        add(f, "price_max", hi);
        add(f, "next_price", next);
        add(f, "catalog", false);
        add(f, "batches", std::move(sell));
        list.push_back(std::move(rec));
    }

    const qint64 ownRead = qint64(ownRows.size());
    if (catalog && !more && ownRead < cap) {
        const qint64 room = cap - ownRead;
        qint64 shared = 0;
        db.each(kSharedRows, Json::array({room + 1}), [&](const Db::Row& r) {
            if (++shared > room) {
                more = true;
                return;
            }
            Json unit = textAt(r, 5);
            if (unit.get_ref<const std::string&>().empty()) unit = "Unit";
            const double price = r.number(6);
            Json rec = Json::object();
            auto& f = rec.get_ref<Json::object_t&>();
            f.reserve(28);
            add(f, "uid", textAt(r, 0));
            add(f, "name", textAt(r, 1));
            add(f, "generic", textAt(r, 2));
            add(f, "category", textAt(r, 3, true));
            add(f, "sku", textAt(r, 4));
            add(f, "unit", std::move(unit));
            add(f, "price", price);
            add(f, "cost", 0);
            addUnitOnly(f);
            add(f, "item_kind", std::string());
            add(f, "name_ur", std::string());
            add(f, "track_serial", false);
            add(f, "is_addon", false);
            add(f, "image_v", 0);
            add(f, "stock", 0);
            add(f, "is_low", false);
            add(f, "price_min", price);
            add(f, "price_max", price);
            add(f, "next_price", price);
            add(f, "catalog", true);
            add(f, "batches", Json::array());
            list.push_back(std::move(rec));
        });
    } else if (catalog && !more) {
        // The own products fill the list exactly: more follow when any shared one would.
        more = !db.query(QString(kSharedRows), Json::array({1})).empty();
    }

    Json answer = Json::object();
    answer.get_ref<Json::object_t&>().reserve(2);
    answer["rows"] = std::move(out);
    answer["more"] = more;
    return answer;
}

}  // namespace kasro
