/*
 * CartModel holds one bill: its lines (CartLine) and its fields (customer, discount, payment,
 * table, quotation flag). A line's key joins the product uid, the batch and the line size, and
 * _find looks a key up first as an exact key and then as a bare product uid, taking the last
 * matching line. Every edit is ignored while the bill is being saved, and most edits go through
 * _changed, which drops the stored ref and emits changed. Amounts come from _splits, which spreads
 * each line's quantity over its batches, chosen batch first, and passes the parts to Repo::totals.
 * toJson and fromJson round-trip the bill, and fromJson drops unusable or repeated lines.
 */
#include "app_state/cart_model.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "app_state/session.h"
#include "core/records.h"
#include "core/rounding.h"
#include "data/store.h"

namespace kasro {

namespace cart_rules {

constexpr double kTol = 0.0001;  // every stock and quantity comparison
// Returned by the add calls while a save runs. The other setters return without a message.
const char* const kBeingSaved = "This bill is being saved.";

// Equal when both are absent or both name the same batch uid.
bool cartSameBatch(const std::optional<QString>& a, const std::optional<QString>& b) { return a == b; }

// Returns the first match as a pointer into the list, valid only while the list is not changed.
const CartBatch* cartBatchIn(const QList<CartBatch>& list, const QString& uid) {
    for (const CartBatch& b : list)
        if (b.uid == uid) return &b;
    return nullptr;
}

// Any value not in the allowed list reads as the fallback.
QString cartOneOf(const QString& value, const QStringList& allowed, const QString& fallback) {
    return allowed.contains(value) ? value : fallback;
}

// Falls back to "id" only when "uid" is empty.
QString cartProductUid(const Json& product) {
    const QString uid = asStr(fieldOf(product, "uid"));
    return uid.isEmpty() ? asStr(fieldOf(product, "id")) : uid;
}

}  // namespace cart_rules

using namespace cart_rules;

// ---- CartBatch ----------------------------------------------------------------------------------

QList<CartBatch> CartBatch::listOf(const Json& value) {
    // Entries without a uid are skipped. Missing fields are read from a null Json.
    QList<CartBatch> out;
    for (const Json& e : asList(value)) {
        CartBatch b;
        b.uid = asStr(e.contains("uid") ? e["uid"] : Json());
        if (b.uid.isEmpty()) continue;
        b.batchNo = asStr(e.contains("batch_no") ? e["batch_no"] : Json());
        b.expiry = asStr(e.contains("expiry") ? e["expiry"] : Json());
        b.qty = asDouble(e.contains("qty") ? e["qty"] : Json());
        b.price = asDouble(e.contains("price") ? e["price"] : Json());
        out.push_back(std::move(b));
    }
    return out;
}

// Writes the same keys that listOf reads, so listOf(toJson) gives the batch back.
Json CartBatch::toJson() const {
    Json j = Json::object();
    j["uid"] = uid;
    j["batch_no"] = batchNo;
    j["expiry"] = expiry;
    j["qty"] = qty;
    j["price"] = price;
    return j;
}

// ---- CartLine -----------------------------------------------------------------------------------

CartLine CartLine::of(const Json& product, const QList<CartBatch>& batches, qint64 size, double stock) {
    // The price comes from the first batch when there is one, else from the product, and listPrice
    // starts equal to it so priceSetByHand is false. Made products carry no batches and no batch
    // uid. qty starts at size, so a new line holds one of its level. settle runs last to clamp the
    // sizes.
    CartLine l;
    const bool made = CartModel::isMade(product);
    const CartBatch* first = batches.isEmpty() ? nullptr : &batches.first();
    l.uid = cartProductUid(product);
    l.name = asStr(fieldOf(product, "name"));
    l.unit = asStr(fieldOf(product, "unit"), QStringLiteral("Unit"));
    l.price = first ? first->price : asDouble(fieldOf(product, "price"));
    l.listPrice = l.price;
    l.qty = double(size);
    l.stock = stock;
    if (first && !made) l.batchUid = first->uid;
    if (!made) l.batches = batches;
    l.packSize = Fmt::packSize(fieldOf(product, "pack_size"));
    l.packUnit = asStr(fieldOf(product, "pack_unit"));
    l.stripSize = Fmt::packSize(fieldOf(product, "strip_size"));
    l.stripUnit = asStr(fieldOf(product, "strip_unit"));
    l.trackSerial = asBool(fieldOf(product, "track_serial"));
    l.icon = asStr(fieldOf(product, "icon"));
    l.imageV = asInt(fieldOf(product, "image_v"));
    l.nameUr = asStr(fieldOf(product, "name_ur"));
    l.made = made;
    l.lineSize = size;
    l.settle();
    return l;
}

// Raises pack, strip and line sizes to at least 1. A line size that matches no pack level's size
// falls back to 1.
void CartLine::settle() {
    packSize = std::max<qint64>(packSize, 1);
    stripSize = std::max<qint64>(stripSize, 1);
    lineSize = std::max<qint64>(lineSize, 1);
    bool found = false;
    for (const PackLevel& level : levels()) found = found || level.size() == lineSize;
    if (!found) lineSize = 1;
}

// Example: uid "a", batch "b1" and line size 10 give "a@b1#10". A line size of 1 adds no "#" part,
// and a line with no batch adds no "@" part.
QString CartLine::key() const {
    QString k = uid;
    if (batchUid) k += QLatin1Char('@') + *batchUid;
    if (lineSize >= 2) k += QLatin1Char('#') + QString::number(lineSize);
    return k;
}

PackLevels CartLine::levels() const {
    return Fmt::levels(Json(unit), Json(packSize), Json(packUnit), Json(stripSize), Json(stripUnit));
}

QString CartLine::lineUnit() const { return Fmt::levelOfSize(levels(), lineSize).name(); }

// The price of one level, to 2 decimals. Example: price 2.5 with line size 12 shows 30.
double CartLine::shownPrice() const { return round2(price * double(lineSize)); }

// Works from the line alone, with no split over batches. CartModel::lineTotal does the split.
double CartLine::total() const { return Repo::lineAmount(qty, price, Json(lineSize)); }

std::optional<CartBatch> CartLine::batch() const {
    if (!batchUid) return std::nullopt;
    const CartBatch* b = cartBatchIn(batches, *batchUid);
    return b ? std::optional<CartBatch>(*b) : std::nullopt;
}

// Case-insensitive match on the unit "gram".
bool CartLine::byWeight() const { return unit.toLower() == QLatin1String("gram"); }

Json CartLine::iconRow() const {
    Json j = Json::object();
    j["uid"] = uid;
    j["name"] = name;
    j["icon"] = icon;
    j["image_v"] = imageV;
    return j;
}

// Prices have 4 decimals: a difference of exactly 0.0001 is not "more", whatever the double's last bits say.
bool CartLine::priceSetByHand() const { return std::abs(price - listPrice) > kTol + 1e-9; }

// Splits on whitespace, commas and semicolons, trims each piece, and drops empties and repeats
// while keeping first-seen order. Example: "A1, B2;A1  C3" gives A1, B2, C3.
QStringList CartLine::serialsIn(const QString& text) {
    static const QRegularExpression split(QStringLiteral("[\\s,;]+"));
    QStringList out;
    for (const QString& piece : text.split(split)) {
        const QString s = piece.trimmed();
        if (!s.isEmpty() && !out.contains(s)) out << s;
    }
    return out;
}

// Optional fields are written only when set. fromJson reads their absence as the default.
Json CartLine::toJson() const {
    Json j = Json::object();
    j["uid"] = uid;
    j["name"] = name;
    j["unit"] = unit;
    j["list"] = listPrice;
    j["price"] = price;
    j["stock"] = stock;
    j["qty"] = qty;
    j["batch"] = batchUid ? Json(*batchUid) : Json();
    Json list = Json::array();
    for (const CartBatch& b : batches) list.push_back(b.toJson());
    j["batches"] = list;
    j["pack_size"] = packSize;
    j["pack_unit"] = packUnit;
    j["strip_size"] = stripSize;
    j["strip_unit"] = stripUnit;
    j["line_size"] = lineSize;
    if (made) j["made"] = true;
    if (trackSerial) j["track_serial"] = true;
    if (!note.isEmpty()) j["note"] = note;
    if (!serials.isEmpty()) j["serials"] = serials;
    if (!icon.isEmpty()) j["icon"] = icon;
    if (imageV > 0) j["image_v"] = imageV;
    if (!nameUr.isEmpty()) j["name_ur"] = nameUr;
    return j;
}

// Rejects a line with an empty uid or a quantity that is not above 0, which includes NaN. When
// "list" is missing, listPrice equals price, so the line does not count as priced by hand. An
// empty batch string means no batch. settle then repairs the sizes.
std::optional<CartLine> CartLine::fromJson(const Json& value) {
    const Json m = asMap(value);
    CartLine l;
    l.uid = asStr(fieldOf(m, "uid"));
    l.qty = asDouble(fieldOf(m, "qty"));
    if (l.uid.isEmpty() || !(l.qty > 0)) return std::nullopt;
    l.name = asStr(fieldOf(m, "name"));
    l.unit = asStr(fieldOf(m, "unit"), QStringLiteral("Unit"));
    l.price = asDouble(fieldOf(m, "price"));
    l.listPrice = fieldOf(m, "list").is_null() ? l.price : asDouble(fieldOf(m, "list"));
    l.stock = asDouble(fieldOf(m, "stock"));
    const QString batch = asStr(fieldOf(m, "batch")).trimmed();
    if (!batch.isEmpty()) l.batchUid = batch;
    l.batches = CartBatch::listOf(fieldOf(m, "batches"));
    l.packSize = Fmt::packSize(fieldOf(m, "pack_size"));
    l.stripSize = Fmt::packSize(fieldOf(m, "strip_size"));
    l.lineSize = Fmt::packSize(fieldOf(m, "line_size"));
    l.packUnit = asStr(fieldOf(m, "pack_unit"));
    l.stripUnit = asStr(fieldOf(m, "strip_unit"));
    l.note = asStr(fieldOf(m, "note"));
    l.serials = asStr(fieldOf(m, "serials"));
    l.icon = asStr(fieldOf(m, "icon"));
    l.nameUr = asStr(fieldOf(m, "name_ur"));
    l.made = asBool(fieldOf(m, "made"));
    l.trackSerial = asBool(fieldOf(m, "track_serial"));
    l.imageV = asInt(fieldOf(m, "image_v"));
    l.settle();
    return l;
}

// ---- CartModel ----------------------------------------------------------------------------------

CartModel::CartModel(std::optional<QString> id, qint64 number)
    : m_id(id && !id->isEmpty() ? *id : Repo::newUid()), m_number(number) {}

// Every edit that goes through here forgets the ref, so the next submitBill sends the changed bill
// under a new uid.
void CartModel::_changed() {
    m_ref.reset();
    Q_EMIT changed();
}

// An exact key wins. Otherwise the key is taken as a bare product uid and the last line of that
// product is returned, which is how add finds the line to grow.
int CartModel::_find(const QString& key) const {
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].key() == key) return i;
    for (int i = int(m_lines.size()) - 1; i >= 0; --i)
        if (m_lines[i].uid == key) return i;
    return -1;
}

// Matches by address first, for a reference into m_lines, then by key, for a copy of a line.
int CartModel::_indexOf(const CartLine& line) const {
    for (int i = 0; i < m_lines.size(); ++i)
        if (&m_lines[i] == &line) return i;
    const QString key = line.key();
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].key() == key) return i;
    return -1;
}

// Quantity of the same product on every other line, whatever the batch or size.
double CartModel::_others(int index) const {
    double sum = 0;
    for (int i = 0; i < m_lines.size(); ++i)
        if (i != index && m_lines[i].uid == m_lines[index].uid) sum += m_lines[i].qty;
    return sum;
}

// Made lines have no stock limit. Example: stock 10 with 4 on another line of the product gives
// room 6.
double CartModel::_room(int index) const {
    if (m_lines[index].made) return std::numeric_limits<double>::infinity();
    return round2(m_lines[index].stock - _others(index));
}

// A bare uid sums every line of that product. A full key matches only that line.
double CartModel::qtyOf(const QString& key) const {
    double sum = 0;
    for (const CartLine& l : m_lines)
        if (l.uid == key || l.key() == key) sum += l.qty;
    return sum;
}

bool CartModel::isMade(const Json& product) { return asStr(fieldOf(product, "item_kind")) == QLatin1String("made"); }

QString CartModel::unitsText(const CartLine& line, double quantity) {
    return Fmt::levelsQty(Json(quantity), line.levels());
}

// Without a level, the target is the product's last line and the size is the start level of
// "sell_unit", dropping to 1 when a whole level would exceed stock; an existing line's size then
// wins. Example: stock 8, none in the cart, start level 12 gives size 1. With a level, the target
// is found only after the stock checks, as the last line of that product and size. A line that is
// grown takes the product's fresh stock, and its batches when the product lists any.
CartMessage CartModel::_addOne(const Json& product, std::optional<qint64> level) {
    if (m_saving) return QString::fromLatin1(kBeingSaved);
    const QString uid = cartProductUid(product);
    const QString name = asStr(fieldOf(product, "name"));
    const double stock = asDouble(fieldOf(product, "stock"));
    const bool made = isMade(product);
    const QList<CartBatch> batches = made ? QList<CartBatch>() : CartBatch::listOf(fieldOf(product, "batches"));

    int target = -1;
    qint64 size = 1;
    if (level) {
        size = *level;
    } else {
        target = _find(uid);
        size = Fmt::startLevel(product, QStringLiteral("sell_unit")).size();
        if (!made && size > 1 && qtyOf(uid) + double(size) > stock + kTol) size = 1;
        if (target >= 0) size = m_lines[target].lineSize;
    }
    if (!made && stock <= 0) return name + QStringLiteral(" is out of stock.");
    if (!made && qtyOf(uid) + double(size) > stock + kTol)
        return QStringLiteral("Only ") + Fmt::stockOf(product) + QStringLiteral(" of ") + name +
               QStringLiteral(" in stock.");
    if (level) {
        for (int i = int(m_lines.size()) - 1; i >= 0 && target < 0; --i)
            if (m_lines[i].uid == uid && m_lines[i].lineSize == size) target = i;
    }
    if (target < 0) {
        m_lines.push_back(CartLine::of(product, batches, size, stock));
    } else {
        CartLine& l = m_lines[target];
        l.stock = stock;
        if (!batches.isEmpty()) l.batches = batches;
        l.qty = round2(l.qty + double(size));
    }
    _changed();
    return std::nullopt;
}

CartMessage CartModel::add(const Json& product) { return _addOne(product, std::nullopt); }

CartMessage CartModel::addLevel(const Json& product, qint64 size) { return _addOne(product, size); }

// A key or batch that is not on the line is ignored with no message. The stock check counts every
// line of the product. A line of the same product, batch and size grows by one level. Otherwise a
// copy is inserted just after the source line, holding one level at the batch's price, with its
// note and serials cleared.
CartMessage CartModel::addFromBatch(const QString& key, const QString& batchUid) {
    if (m_saving) return QString::fromLatin1(kBeingSaved);
    const int i = _find(key);
    if (i < 0) return std::nullopt;
    const CartBatch* picked = cartBatchIn(m_lines[i].batches, batchUid);
    if (!picked) return std::nullopt;
    const CartLine line = m_lines[i];
    if (qtyOf(line.uid) + double(line.lineSize) > line.stock + kTol)
        return QStringLiteral("Only ") + unitsText(line, line.stock) + QStringLiteral(" of ") + line.name +
               QStringLiteral(" in stock.");
    int target = -1;
    for (int j = 0; j < m_lines.size() && target < 0; ++j) {
        const CartLine& o = m_lines[j];
        if (o.uid == line.uid && o.batchUid == batchUid && o.lineSize == line.lineSize) target = j;
    }
    if (target < 0) {
        CartLine n = line;
        n.qty = double(line.lineSize);
        n.batchUid = batchUid;
        n.price = picked->price;
        n.listPrice = picked->price;
        n.made = false;
        n.note.clear();
        n.serials.clear();
        m_lines.insert(i + 1, n);
    } else {
        m_lines[target].qty = round2(m_lines[target].qty + double(line.lineSize));
    }
    _changed();
    return std::nullopt;
}

// A quantity at or below kTol removes the line. Above the room, the quantity is cut to whole
// levels. Example: room 25 with line size 12 gives floor(25.0001/12)*12 = 24, and the stock
// message is returned. A line size of 1 takes the room as it is. The line is removed when nothing
// fits.
CartMessage CartModel::setQty(const QString& key, double quantity) {
    if (m_saving) return std::nullopt;
    const int i = _find(key);
    if (i < 0) return std::nullopt;
    const double room = _room(i);
    CartMessage result;
    if (quantity <= kTol) {
        m_lines.removeAt(i);
    } else if (quantity > room + kTol) {
        CartLine& l = m_lines[i];
        const double fitted =
            l.lineSize > 1 ? std::floor((room + kTol) / double(l.lineSize)) * double(l.lineSize) : room;
        result = QStringLiteral("Only ") + unitsText(l, l.stock) + QStringLiteral(" in stock.");
        if (fitted <= kTol)
            m_lines.removeAt(i);
        else
            l.qty = fitted;
    } else {
        m_lines[i].qty = round2(quantity);
    }
    _changed();
    return result;
}

// Only a different size that is one of the line's levels is accepted. The new quantity is fitted
// to the room as in setQty. When nothing fits, the line is left as it was and the message is still
// returned. A line of the same product, batch and new size takes the quantity, and this line is
// removed.
CartMessage CartModel::setLevel(const QString& key, qint64 size) {
    if (m_saving) return std::nullopt;
    const int i = _find(key);
    if (i < 0 || m_lines[i].lineSize == size) return std::nullopt;
    bool known = false;
    for (const PackLevel& level : m_lines[i].levels()) known = known || level.size() == size;
    if (!known) return std::nullopt;
    const CartLine& l = m_lines[i];
    const double wanted = round2(double(Fmt::switchCount(size, l.qty)) * double(size));
    const double room = _room(i);
    CartMessage result;
    double fresh = wanted;
    if (wanted > room + kTol) {
        fresh = size > 1 ? std::floor((room + kTol) / double(size)) * double(size) : room;
        result = QStringLiteral("Only ") + unitsText(l, l.stock) + QStringLiteral(" in stock.");
    }
    if (fresh > kTol) {
        int twin = -1;
        for (int j = 0; j < m_lines.size() && twin < 0; ++j)
            if (j != i && m_lines[j].uid == l.uid && cartSameBatch(m_lines[j].batchUid, l.batchUid) &&
                m_lines[j].lineSize == size)
                twin = j;
        if (twin < 0) {
            m_lines[i].lineSize = size;
            m_lines[i].qty = fresh;
        } else {
            m_lines[twin].qty = round2(m_lines[twin].qty + fresh);
            m_lines.removeAt(i);
        }
    }
    _changed();
    return result;
}

// Forces line size 1 first. Another size-1 line of the same product and batch is removed, not
// merged, and i moves down when that line sat before it. setQty then sets the grams under the
// recomputed key, since the key changes with the size.
CartMessage CartModel::setWeight(const QString& key, double grams) {
    if (m_saving) return std::nullopt;
    int i = _find(key);
    if (i < 0) return std::nullopt;
    if (m_lines[i].lineSize != 1) {
        const CartLine l = m_lines[i];
        for (int j = 0; j < m_lines.size(); ++j) {
            if (j != i && m_lines[j].uid == l.uid && cartSameBatch(m_lines[j].batchUid, l.batchUid) &&
                m_lines[j].lineSize == 1) {
                m_lines.removeAt(j);
                if (j < i) --i;
                break;
            }
        }
        m_lines[i].lineSize = 1;
    }
    return setQty(m_lines[i].key(), grams);
}

// Negative or non-finite prices are ignored. listPrice is kept, so any price that differs from it
// now counts as set by hand.
void CartModel::setPrice(const QString& key, double price) {
    if (m_saving) return;
    const int i = _find(key);
    if (i < 0 || price < 0 || !std::isfinite(price)) return;
    m_lines[i].price = round4(price);
    _changed();
}

// When a line of the same product, size and chosen batch exists, this line's quantity joins it.
// Otherwise the batch and list price switch, and the price follows only when it was not set by
// hand; byHand is read before listPrice changes.
void CartModel::setBatch(const QString& key, const QString& batchUid) {
    if (m_saving) return;
    const int i = _find(key);
    if (i < 0 || m_lines[i].batchUid == batchUid) return;
    const CartBatch* b = cartBatchIn(m_lines[i].batches, batchUid);
    if (!b) return;
    const CartBatch chosen = *b;
    int twin = -1;
    for (int j = 0; j < m_lines.size() && twin < 0; ++j)
        if (j != i && m_lines[j].uid == m_lines[i].uid && m_lines[j].batchUid == batchUid &&
            m_lines[j].lineSize == m_lines[i].lineSize)
            twin = j;
    if (twin < 0) {
        CartLine& l = m_lines[i];
        const bool byHand = l.priceSetByHand();
        l.batchUid = chosen.uid;
        l.listPrice = chosen.price;
        if (!byHand) l.price = chosen.price;
    } else {
        m_lines[twin].qty = round2(m_lines[twin].qty + m_lines[i].qty);
        m_lines.removeAt(i);
    }
    _changed();
}

// An unchanged note emits nothing.
void CartModel::setLineNote(const QString& key, const QString& text) {
    if (m_saving) return;
    const int i = _find(key);
    if (i < 0 || m_lines[i].note == text) return;
    m_lines[i].note = text;
    _changed();
}

// An unchanged serial text emits nothing.
void CartModel::setLineSerials(const QString& key, const QString& text) {
    if (m_saving) return;
    const int i = _find(key);
    if (i < 0 || m_lines[i].serials == text) return;
    m_lines[i].serials = text;
    _changed();
}

void CartModel::remove(const QString& key) {
    if (m_saving) return;
    const int i = _find(key);
    if (i < 0) return;
    m_lines.removeAt(i);
    _changed();
}

// An empty bill emits nothing.
void CartModel::clearItems() {
    if (m_saving || m_lines.isEmpty()) return;
    m_lines.clear();
    _changed();
}

// Stock changes by more than kTol are taken. Batches are replaced for every non-made line found in
// the map, which always counts as a change. When the chosen batch is gone, the first new batch is
// taken with its list price, or the batch is cleared when none are left. Emits changed directly,
// so the ref is kept.
void CartModel::updateStock(const QMap<QString, double>& stock, const QMap<QString, QList<CartBatch>>& batches) {
    if (m_saving) return;
    bool changedAny = false;
    for (CartLine& l : m_lines) {
        const auto s = stock.constFind(l.uid);
        if (s != stock.cend() && std::abs(*s - l.stock) > kTol) {
            l.stock = *s;
            changedAny = true;
        }
        const auto b = batches.constFind(l.uid);
        if (b != batches.cend() && !l.made) {
            const bool byHand = l.priceSetByHand();
            l.batches = *b;
            changedAny = true;
            if (l.batchUid && !cartBatchIn(l.batches, *l.batchUid)) {
                if (l.batches.isEmpty()) {
                    l.batchUid.reset();
                } else {
                    l.batchUid = l.batches.first().uid;
                    l.listPrice = l.batches.first().price;
                    if (!byHand) l.price = l.listPrice;
                }
            }
        }
    }
    // Lines whose keys became equal, for example two whose batches both fell back to the first,
    // are merged into the earlier one, walking j from the end so that removals do not skip lines.
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString k = m_lines[i].key();
        for (int j = int(m_lines.size()) - 1; j > i; --j) {
            if (m_lines[j].key() != k) continue;
            m_lines[i].qty = round2(m_lines[i].qty + m_lines[j].qty);
            m_lines.removeAt(j);
        }
    }
    if (changedAny) Q_EMIT changed();
}

// ---- bill fields --------------------------------------------------------------------------------

void CartModel::setCustomer(std::optional<QString> uid, const QString& name, const QString& phone, double balance) {
    if (m_saving) return;
    m_customerUid = std::move(uid);
    m_customerName = name;
    m_customerPhone = phone;
    m_customerBalance = balance;
    // With no saved customer the pay mode returns to "full", since billPaid refuses a due without
    // one.
    if (!m_customerUid && m_payMode != QLatin1String("full")) m_payMode = QStringLiteral("full");
    _changed();
}

void CartModel::setWalkIn(const QString& name, const QString& phone) {
    // Ignored while a saved customer is set.
    if (m_saving || m_customerUid) return;
    m_customerName = name;
    m_customerPhone = phone;
    _changed();
}

void CartModel::setDiscount(bool percent, double value) {
    if (m_saving) return;
    // A negative or non-finite value is stored as 0.
    m_discount = value < 0 || !std::isfinite(value) ? 0 : value;
    m_discountPercent = percent;
    _changed();
}

void CartModel::setPayMode(const QString& mode) {
    if (m_saving || m_payMode == mode) return;
    m_payMode = mode;
    _changed();
}

void CartModel::setMethod(const QString& method) {
    if (m_saving || m_method == method) return;
    m_method = method;
    _changed();
}

void CartModel::setAccount(const QString& account) {
    if (m_saving || m_account == account) return;
    m_account = account;
    _changed();
}

void CartModel::setPaidText(const QString& text) {
    if (m_saving) return;
    m_paidText = text;
    _changed();
}

void CartModel::setNote(const QString& text) {
    if (m_saving) return;
    m_note = text;
    _changed();
}

void CartModel::setOrderType(const QString& type) {
    if (m_saving) return;
    m_orderType = type;
    _changed();
}

void CartModel::setTable(const QString& room, const QString& table) {
    if (m_saving) return;
    m_table = table;
    // The room is kept only alongside a table.
    m_room = table.isEmpty() ? QString() : room;
    _changed();
}

void CartModel::setQuote(bool quote) {
    if (m_saving || m_quote == quote) return;
    m_quote = quote;
    // Emits directly instead of through _changed, so turning a bill into a quotation or back keeps
    // its ref.
    Q_EMIT changed();
}

// Empties the bill under a new id and resets its fields to their defaults. The bill number is
// kept.
void CartModel::clear() {
    if (m_saving) return;
    m_lines.clear();
    m_id = Repo::newUid();
    m_customerUid.reset();
    m_customerName.clear();
    m_customerPhone.clear();
    m_customerBalance = 0;
    m_discount = 0;
    m_discountPercent = false;
    m_payMode = QStringLiteral("full");
    m_method = QStringLiteral("cash");
    m_account.clear();
    m_paidText.clear();
    m_note.clear();
    m_quote = false;
    m_orderType = QStringLiteral("dine_in");
    m_room.clear();
    m_table.clear();
    m_heldAt = 0;
    m_ref.reset();
    Q_EMIT changed();
}

// ---- amounts ------------------------------------------------------------------------------------

std::vector<CartModel::Split> CartModel::_splits() const {
    // There is one Split per line, in line order, so a split's index matches its line's index.
    // taken counts each batch's use across lines, so two lines on one batch cannot both draw its
    // full quantity. Parts use the batch price unless the line's price was set by hand, and any
    // quantity beyond all batches goes at the line price. Example: qty 5, the chosen batch holds 3
    // and another holds 10, giving parts (3, p1) and (2, p2) with chosen 3.
    std::vector<Split> out;
    out.reserve(size_t(m_lines.size()));
    QMap<QString, double> taken;
    for (const CartLine& l : m_lines) {
        Split s;
        s.packSize = l.lineSize;
        if (l.batches.isEmpty()) {
            s.parts.emplace_back(l.qty, l.price);
            out.push_back(std::move(s));
            continue;
        }
        std::vector<const CartBatch*> order;
        const CartBatch* chosen = l.batchUid ? cartBatchIn(l.batches, *l.batchUid) : nullptr;
        if (chosen) order.push_back(chosen);
        for (const CartBatch& b : l.batches)
            if (&b != chosen) order.push_back(&b);
        const bool listed = !l.priceSetByHand();
        double remaining = l.qty;
        for (const CartBatch* b : order) {
            if (remaining <= kTol) break;
            const double free = round2(b->qty - taken.value(b->uid, 0));
            if (free <= 0) continue;
            const double take = round2(std::min(remaining, free));
            taken[b->uid] = round2(taken.value(b->uid, 0) + take);
            s.parts.emplace_back(take, listed ? b->price : l.price);
            if (b == chosen) s.chosen = take;
            remaining = round2(remaining - take);
        }
        if (remaining > kTol) s.parts.emplace_back(remaining, l.price);
        out.push_back(std::move(s));
    }
    return out;
}

// Each part becomes a row with the line size as pack_size, and the bill discount is applied in
// Repo::totals.
Json CartModel::_totals(double taxPercent) const {
    Json rows = Json::array();
    for (const Split& s : _splits())
        for (const auto& [q, p] : s.parts) rows.push_back(Json{{"qty", q}, {"price", p}, {"pack_size", s.packSize}});
    return Repo::totals(rows, m_discountPercent ? QStringLiteral("percent") : QStringLiteral("amount"), m_discount,
                        taxPercent);
}

// Subtotal and discount are computed with a tax of 0, since neither depends on it.
double CartModel::subtotal() const { return asDouble(_totals(0)["subtotal"]); }
double CartModel::discountAmount() const { return asDouble(_totals(0)["discount"]); }
double CartModel::tax(double taxPercent) const { return asDouble(_totals(taxPercent)["tax"]); }
double CartModel::total(double taxPercent) const { return asDouble(_totals(taxPercent)["total"]); }

// A line that is not in this bill falls back to its own total, with no batch split.
double CartModel::lineTotal(const CartLine& line) const {
    const int i = _indexOf(line);
    if (i < 0) return line.total();
    const Split s = _splits()[size_t(i)];
    double sum = 0;
    for (const auto& [q, p] : s.parts) sum += Repo::lineAmount(q, p, Json(s.packSize));
    return round2(sum);
}

// The quantity that its chosen batch cannot cover. It is 0 when the line is not in the bill or has
// no batch found.
double CartModel::overflow(const CartLine& line) const {
    const int i = _indexOf(line);
    if (i < 0 || !line.batch()) return 0;
    const double rest = round2(line.qty - _splits()[size_t(i)].chosen);
    return rest > kTol ? rest : 0;
}

// ---- reading ------------------------------------------------------------------------------------

Json CartModel::extras() const {
    // Lines are grouped by product uid, and lines with neither a note nor a serial are skipped.
    // Notes are joined with "; " and cut to 200 characters. Serials are de-duplicated, capped at
    // 100 and each cut to 40 characters.
    struct Group {
        QString uid;
        QStringList notes;
        QStringList serials;
    };
    std::vector<Group> groups;
    for (const CartLine& l : m_lines) {
        const QString note = l.note.trimmed();
        const QStringList serials = CartLine::serialsIn(l.serials);
        if (note.isEmpty() && serials.isEmpty()) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.uid == l.uid; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{l.uid, {}, {}});
        if (!note.isEmpty()) g->notes << note;
        for (const QString& s : serials)
            if (!g->serials.contains(s)) g->serials << s;
    }
    Json out = Json::array();
    for (const Group& g : groups) {
        Json serials = Json::array();
        for (const QString& s : g.serials.mid(0, 100)) serials.push_back(s.left(40));
        Json e = Json::object();
        e["medicine_uid"] = g.uid;
        e["note"] = g.notes.join(QStringLiteral("; ")).left(200);
        e["serials"] = serials;
        out.push_back(e);
    }
    return out;
}

// The first line that tracks serials but has none that serialsIn can parse.
std::optional<CartLine> CartModel::missingSerial() const {
    for (const CartLine& l : m_lines)
        if (l.trackSerial && CartLine::serialsIn(l.serials).isEmpty()) return l;
    return std::nullopt;
}

// Uses the customer name, else "Table N" when the setting "tables_on" is "1", else "Bill N" with
// the bill number.
QString CartModel::label() const {
    const QString name = m_customerName.trimmed();
    if (!name.isEmpty()) return name;
    if (!m_table.isEmpty() && Session::instance().setting(QStringLiteral("tables_on")) == QLatin1String("1"))
        return QStringLiteral("Table ") + m_table;
    return QStringLiteral("Bill ") + QString::number(m_number);
}

// Example: room "Hall" and table "4" give "Hall · Table 4". Empty parts are left out.
QString CartModel::tableTextOf(const QString& room, const QString& table) {
    QStringList parts;
    if (!room.isEmpty()) parts << room;
    if (!table.isEmpty()) parts << QStringLiteral("Table ") + table;
    return parts.join(QStringLiteral(" · "));
}

// Payment fields and the quotation flag do not count, so a bill that changed only those still
// reads as blank.
bool CartModel::isBlank() const {
    return m_lines.isEmpty() && !m_customerUid && m_customerName.isEmpty() && m_customerPhone.isEmpty() &&
           m_note.isEmpty() && m_discount == 0 && m_table.isEmpty() &&
           (m_orderType.isEmpty() || m_orderType == QLatin1String("dine_in"));
}

// Room and table are written only when a table is set, and held_at only when it is above 0.
Json CartModel::toJson() const {
    Json j = Json::object();
    j["id"] = m_id;
    j["number"] = m_number;
    Json lines = Json::array();
    for (const CartLine& l : m_lines) lines.push_back(l.toJson());
    j["lines"] = lines;
    j["customer_uid"] = m_customerUid ? Json(*m_customerUid) : Json();
    j["customer_name"] = m_customerName;
    j["customer_phone"] = m_customerPhone;
    j["customer_balance"] = m_customerBalance;
    j["discount"] = m_discount;
    j["discount_percent"] = m_discountPercent;
    j["pay"] = m_payMode;
    j["method"] = m_method;
    j["account"] = m_account;
    j["paid"] = m_paidText;
    j["note"] = m_note;
    j["quote"] = m_quote;
    j["ref"] = m_ref ? Json(*m_ref) : Json();
    if (!m_orderType.isEmpty()) j["order_type"] = m_orderType;
    if (!m_table.isEmpty()) {
        j["room"] = m_room;
        j["table"] = m_table;
    }
    if (m_heldAt > 0) j["held_at"] = m_heldAt;
    return j;
}

// A number at or below 0 becomes 1, and an empty id gets a new uid from the constructor. A line
// whose key repeats an earlier one is dropped, not merged. Pay mode and order type are limited to
// the known values, and the method defaults to "cash".
std::unique_ptr<CartModel> CartModel::fromJson(const Json& value) {
    const Json m = asMap(value);
    const qint64 number = asInt(fieldOf(m, "number"));
    auto bill = std::make_unique<CartModel>(asStr(fieldOf(m, "id")).trimmed(), number > 0 ? number : 1);
    QSet<QString> keys;
    for (const Json& entry : asList(fieldOf(m, "lines"))) {
        std::optional<CartLine> line = CartLine::fromJson(entry);
        if (!line || keys.contains(line->key())) continue;
        keys.insert(line->key());
        bill->m_lines.push_back(std::move(*line));
    }
    const QString customer = asStr(fieldOf(m, "customer_uid")).trimmed();
    if (!customer.isEmpty()) bill->m_customerUid = customer;
    bill->m_customerName = asStr(fieldOf(m, "customer_name"));
    bill->m_customerPhone = asStr(fieldOf(m, "customer_phone"));
    bill->m_account = asStr(fieldOf(m, "account"));
    bill->m_paidText = asStr(fieldOf(m, "paid"));
    bill->m_note = asStr(fieldOf(m, "note"));
    bill->m_customerBalance = asDouble(fieldOf(m, "customer_balance"));
    bill->m_discount = asDouble(fieldOf(m, "discount"));
    bill->m_discountPercent = asBool(fieldOf(m, "discount_percent"));
    bill->m_quote = asBool(fieldOf(m, "quote"));
    bill->m_payMode = cartOneOf(asStr(fieldOf(m, "pay")),
                                {QStringLiteral("full"), QStringLiteral("partial"), QStringLiteral("udhaar")},
                                QStringLiteral("full"));
    bill->m_method = asStr(fieldOf(m, "method"), QStringLiteral("cash"));
    const QString ref = asStr(fieldOf(m, "ref")).trimmed();
    if (!ref.isEmpty()) bill->m_ref = ref;
    bill->m_orderType = cartOneOf(asStr(fieldOf(m, "order_type")),
                                  {QStringLiteral("dine_in"), QStringLiteral("takeaway"), QStringLiteral("delivery")},
                                  QStringLiteral("dine_in"));
    bill->m_table = asStr(fieldOf(m, "table"));
    bill->m_room = bill->m_table.isEmpty() ? QString() : asStr(fieldOf(m, "room"));
    bill->m_heldAt = asInt(fieldOf(m, "held_at"));
    return bill;
}

}  // namespace kasro
