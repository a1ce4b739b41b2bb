#include "screens/purchases/purchase_entry.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

#include "core/clock.h"
#include "core/records.h"
#include "core/release_off_thread.h"
#include "core/rounding.h"
#include "core/stock_text.h"
#include "core/tr.h"
#include "data/store.h"

namespace kasro {

namespace {

Json unexpiredBatches(const Json& batches) {
    Json out = Json::array();
    if (!batches.is_array()) return out;
    for (const Json& b : batches)
        if (b.is_object() && !asBool(fieldOf(b, "expired"))) out.push_back(b);
    return out;
}

bool blankText(const QString& text) { return text.trimmed().isEmpty(); }

// What indexing reads of a product.
struct PurchaseKeys {
    QString lowerName;
    QString generic;
    QString uid;
    QString codes[3];  // sku, strip and box barcodes
};

// The fields ordering and indexing read of a product, and their keys.
enum PurchaseField { fKind, fCatalog, fStock, fLow, fName, fGeneric, fUid, fSku, fStrip, fPack, kPurchaseFieldCount };
constexpr const char* kPurchaseFieldKeys[kPurchaseFieldCount] = {
    "item_kind", "catalog", "stock", "is_low", "name", "generic", "uid", "sku", "strip_barcode", "pack_barcode"};

struct PurchaseFields {
    const Json* at[kPurchaseFieldCount];
    PurchaseFields() {
        static const Json none;
        std::fill(std::begin(at), std::end(at), &none);
    }
    const Json& operator[](PurchaseField field) const { return *at[field]; }
};

// Where those keys sat in the last record read: the records of one answer are built alike, so the
// places are tried first in the next one and checked there, instead of walking its thirty-odd keys.
struct PurchaseShape {
    int at[kPurchaseFieldCount];
    bool known = false;
};

// The field a record key holds, or -1.
int purchaseFieldOfKey(const std::string& key) {
    for (int field = 0; field < kPurchaseFieldCount; ++field)
        if (key == kPurchaseFieldKeys[field]) return field;
    return -1;
}

PurchaseFields purchaseFieldsOf(const Json& p, PurchaseShape& shape) {
    PurchaseFields f;
    if (!p.is_object()) return f;
    const auto& map = p.get_ref<const Json::object_t&>();
    const auto begin = map.begin();
    const int size = int(map.size());
    if (shape.known) {
        bool fits = true;
        for (int field = 0; field < kPurchaseFieldCount && fits; ++field) {
            const int at = shape.at[field];
            fits = at < size && (begin + at)->first == kPurchaseFieldKeys[field];
            if (fits) f.at[field] = &(begin + at)->second;
        }
        if (fits) return f;
        f = PurchaseFields();
    }
    // A record of another make: one walk over its keys, remembered for the next.
    std::fill(std::begin(shape.at), std::end(shape.at), -1);
    int found = 0;
    for (int at = 0; at < size; ++at) {
        const int field = purchaseFieldOfKey((begin + at)->first);
        if (field < 0 || shape.at[field] >= 0) continue;
        shape.at[field] = at;
        f.at[field] = &(begin + at)->second;
        ++found;
    }
    // A record without some of the keys is walked every time: a missing key cannot be checked in place.
    shape.known = found == kPurchaseFieldCount;
    return f;
}

// As purchaseRank: the shared list last, then out of stock first, low next, the rest.
int purchaseRankOf(const PurchaseFields& f) {
    return asBool(f[fCatalog]) ? 3 : !(asDouble(f[fStock]) > 0) ? 0 : asBool(f[fLow]) ? 1 : 2;
}

PurchaseKeys purchaseKeysOf(const Json& p, PurchaseShape& shape) {
    const PurchaseFields f = purchaseFieldsOf(p, shape);
    PurchaseKeys k;
    k.lowerName = asStr(f[fName]).toLower();
    k.generic = asStr(f[fGeneric]);
    k.uid = textOf(f[fUid]);
    for (const PurchaseField code : {fSku, fStrip, fPack}) k.codes[code - fSku] = textOf(f[code]).toLower();
    return k;
}

// What the order needs of a product and no more: most names are plain ASCII and are compared in
// place, case folded, with nothing made for them; other names keep their lower-cased text. The first
// units of the name sit in the key itself, so that sorting seldom reaches the records.
struct PurchaseOrderKey {
    static constexpr int kPrefixWords = 4;  // 16 UTF-16 units
    int rank = 0;
    int at = 0;  // the position in the answer, which keeps equal names in their answer order
    quint64 prefix[kPrefixWords] = {};
    bool made = false;
    bool ascii = true;
    std::string_view bytes;  // the name as stored, when ascii
    QString lower;           // the lower-cased name, when not

    qsizetype length() const { return ascii ? qsizetype(bytes.size()) : lower.size(); }
    char16_t unitAt(qsizetype i) const {
        if (!ascii) return lower.at(i).unicode();
        const char c = bytes[size_t(i)];
        return char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};

PurchaseOrderKey purchaseOrderKeyOf(const Json& p, PurchaseShape& shape) {
    const PurchaseFields f = purchaseFieldsOf(p, shape);
    PurchaseOrderKey k;
    const Json& kind = f[fKind];
    k.made = kind.is_string() ? kind.get_ref<const std::string&>() == "made" : asStr(kind) == QLatin1String("made");
    k.rank = purchaseRankOf(f);
    const Json& name = f[fName];
    if (name.is_string()) {
        const std::string& text = name.get_ref<const std::string&>();
        k.ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (k.ascii) k.bytes = text;
    } else {
        k.ascii = false;
    }
    if (!k.ascii) k.lower = asStr(name).toLower();
    // Big-endian units, zero past the end: the words compare as the units do.
    const qsizetype n = std::min<qsizetype>(k.length(), PurchaseOrderKey::kPrefixWords * 4);
    for (qsizetype i = 0; i < n; ++i) k.prefix[i / 4] |= quint64(k.unitAt(i)) << (48 - 16 * (i % 4));
    return k;
}

// The names as QString::toLower() then operator< orders them: by UTF-16 unit, case folded.
bool purchaseNameBefore(const PurchaseOrderKey& a, const PurchaseOrderKey& b) {
    if (a.ascii && b.ascii) {
        const size_t n = std::min(a.bytes.size(), b.bytes.size());
        for (size_t i = 0; i < n; ++i) {
            const char x = a.bytes[i], y = b.bytes[i];
            const char lx = x >= 'A' && x <= 'Z' ? char(x + ('a' - 'A')) : x;
            const char ly = y >= 'A' && y <= 'Z' ? char(y + ('a' - 'A')) : y;
            if (lx != ly) return (unsigned char)lx < (unsigned char)ly;
        }
        return a.bytes.size() < b.bytes.size();
    }
    if (!a.ascii && !b.ascii) return a.lower < b.lower;
    const qsizetype na = a.length(), nb = b.length();
    const qsizetype n = std::min(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.unitAt(i), y = b.unitAt(i);
        if (x != y) return x < y;
    }
    return na < nb;
}

// Rank, then name, then answer order: a total order, so an unstable sort gives the stable one.
bool purchaseOrderBefore(const PurchaseOrderKey& a, const PurchaseOrderKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    for (int w = 0; w < PurchaseOrderKey::kPrefixWords; ++w)
        if (a.prefix[w] != b.prefix[w]) return a.prefix[w] < b.prefix[w];
    if (purchaseNameBefore(a, b)) return true;
    if (purchaseNameBefore(b, a)) return false;
    return a.at < b.at;
}

}  // namespace

// ---- the line

PurchaseEntry::PurchaseEntry(const Json& product)
    : packLevels(Fmt::levelsOf(product)),
      levelSize(Fmt::startLevel(product, QStringLiteral("buy_unit")).size()),
      batchList(unexpiredBatches(fieldOf(product, "batches"))) {
    const double cost = asDouble(fieldOf(product, "cost"));
    const double price = asDouble(fieldOf(product, "price"));
    if (cost > 0) setRate(costField, cost);
    if (price > 0) setRate(priceField, price);
}

bool PurchaseEntry::on() const { return numOf(qtyField) > 0; }

double PurchaseEntry::unitCost() const { return numOf(costField) / double(levelSize); }

double PurchaseEntry::unitPrice() const { return numOf(priceField) / double(levelSize); }

PackLevel PurchaseEntry::level() const { return Fmt::levelOfSize(packLevels, levelSize); }

double PurchaseEntry::total() const {
    const double units = numOf(qtyField) * double(levelSize);
    const double rate = round4(numOf(costField) / double(levelSize));
    return Repo::lineAmount(units, rate, Json(levelSize));
}

bool PurchaseEntry::hasSomethingToClear() const {
    return on() || batchMode != QLatin1String("new") || expiryDate.has_value();
}

bool PurchaseEntry::expired() const { return expiryDate && *expiryDate < Clock::today(); }

QString PurchaseEntry::_rateIn(qint64 size, double rate) const {
    if (size < 2) return rateText(rate);
    return Fmt::qty(Json(rate * double(size)));
}

QString PurchaseEntry::setRate(QString& target, double rate) {
    target = _rateIn(levelSize, rate);
    return target;
}

void PurchaseEntry::setLevel(qint64 size) {
    if (size == levelSize) return;
    const bool known =
        std::any_of(packLevels.begin(), packLevels.end(), [size](const PackLevel& l) { return l.size() == size; });
    if (!known) return;
    const double cost = unitCost();
    const double price = unitPrice();
    const bool hadCost = !blankText(costField);
    const bool hadPrice = !blankText(priceField);
    const double qty = numOf(qtyField);
    if (qty > 0) qtyField = Fmt::qty(Json(Fmt::switchCount(size, qty * double(levelSize))));
    levelSize = size;
    if (hadCost) setRate(costField, cost);
    if (hadPrice) setRate(priceField, price);
}

void PurchaseEntry::pickBatch(const QString& choice) {
    if (choice == QLatin1String("new") || choice == QLatin1String("custom")) {
        batchMode = choice;
        batchUid.clear();
        prevBatchNo.clear();
        batchNoField.clear();
        expiryDate.reset();
        return;
    }
    for (const Json& b : batchList) {
        if (textOf(fieldOf(b, "uid")) != choice) continue;
        batchMode = QStringLiteral("prev");
        batchUid = choice;
        prevBatchNo = textOf(fieldOf(b, "batch_no"));
        expiryDate = Fmt::parse(textOf(fieldOf(b, "expiry")));
        const double cost = asDouble(fieldOf(b, "cost"));
        const double price = asDouble(fieldOf(b, "price"));
        if (cost > 0) setRate(costField, cost);
        if (price > 0) setRate(priceField, price);
        return;
    }
}

void PurchaseEntry::takeBatches(const Json& batches) { batchList = unexpiredBatches(batches); }

Json PurchaseEntry::lineMap(const Json& product) const {
    Json line = Json::object();
    line["medicine_uid"] = textOf(fieldOf(product, "uid"));
    line["pack_size"] = levelSize;
    line["qty"] = numOf(qtyField) * double(levelSize);
    line["cost"] = numOf(costField) / double(levelSize);
    line["price"] = numOf(priceField) / double(levelSize);
    if (batchMode == QLatin1String("prev"))
        line["batch_no"] = prevBatchNo;
    else if (batchMode == QLatin1String("custom"))
        line["batch_no"] = batchNoField.trimmed();
    else
        line["batch_no"] = "";
    line["expiry"] = expiryDate ? Fmt::ymd(*expiryDate) : QString();
    line["batch_uid"] = batchMode == QLatin1String("prev") ? Json(batchUid) : Json();
    return line;
}

// ---- order and labels

int purchaseRank(const Json& product) {
    if (asBool(fieldOf(product, "catalog"))) return 3;
    if (!(asDouble(fieldOf(product, "stock")) > 0)) return 0;
    if (asBool(fieldOf(product, "is_low"))) return 1;
    return 2;
}

bool purchaseByRank(const Json& a, const Json& b) {
    const int ra = purchaseRank(a), rb = purchaseRank(b);
    if (ra != rb) return ra < rb;
    return asStr(fieldOf(a, "name")).toLower() < asStr(fieldOf(b, "name")).toLower();
}

Json purchaseSorted(Json products) {
    PurchaseCatalogue ordered;
    ordered.take(std::move(products));
    return std::move(ordered).products();
}

QString purchaseBatchLabel(const Json& batch, const PurchaseEntry& line, const QString& currency) {
    QStringList parts;
    const QString no = textOf(fieldOf(batch, "batch_no"));
    parts << QStringLiteral("Previous: ") + (no.isEmpty() ? QStringLiteral("no batch no") : no);
    const QString expiry = textOf(fieldOf(batch, "expiry"));
    if (!expiry.isEmpty()) parts << QStringLiteral("exp ") + dayText(fieldOf(batch, "expiry"));
    const Json& qty = fieldOf(batch, "qty");
    parts << (line.oneLevel() ? Fmt::qty(qty) : Fmt::levelsQty(qty, line.packLevels)) + QStringLiteral(" left");
    const double price = asDouble(fieldOf(batch, "price"));
    if (price > 0) {
        if (line.oneLevel()) {
            parts << Fmt::money(Json(price), currency);
        } else {
            const PackLevel& top = line.packLevels.constFirst();
            parts << Fmt::money(Json(price * double(top.size())), currency) + QStringLiteral(" per ") + top.name();
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// ---- the loaded products

namespace {

// Name and description in one text: a blankText-free separator keeps a query from spanning both.
QString wordsOf(const PurchaseKeys& k) { return k.lowerName + QChar(0x1F) + k.generic.toLower(); }

void indexOne(PurchaseIndex& index, const PurchaseKeys& k, int i) {
    index.words << wordsOf(k);
    if (!index.byUid.contains(k.uid)) index.byUid.insert(k.uid, i);
    for (const QString& code : k.codes) {
        if (code.isEmpty()) continue;
        // One position per code; the few codes several products share keep the others aside.
        const auto first = index.code.constFind(code);
        if (first == index.code.cend()) {
            index.code.insert(code, i);
        } else if (*first != i) {
            QList<int>& more = index.moreCodes[code];
            if (more.isEmpty() || more.constLast() != i) more << i;
        }
    }
}

// held: the records when shared with the catalogue; the build stops once nobody else holds them
// (the page closed, or the products changed), since its index would go unused.
PurchaseIndex searchIndexOf(const Json& products, const std::shared_ptr<const Json>* held = nullptr) {
    PurchaseIndex out;
    const qsizetype n = products.is_array() ? qsizetype(products.size()) : 0;
    out.words.reserve(n);
    out.byUid.reserve(n);
    out.code.reserve(n * 3);
    PurchaseShape shape;
    for (qsizetype i = 0; i < n; ++i) {
        if (held && i % 1024 == 0 && held->use_count() == 1) return {};
        indexOne(out, purchaseKeysOf(products[size_t(i)], shape), int(i));
    }
    return out;
}

}  // namespace

Json& PurchaseCatalogue::writable() {
    // An index being built elsewhere reads the records it was given: a change goes to a copy.
    if (m_products.use_count() > 1) m_products = makeReleasedOffThread<Json>(*m_products);
    return *m_products;
}

void PurchaseCatalogue::set(Json products) {
    m_products = makeReleasedOffThread<Json>(products.is_array() ? std::move(products) : Json::array());
    index();
}

void PurchaseCatalogue::take(Json products) {
    takeOrdered(std::move(products));
    adoptIndex(indexBuilder()(), m_revision);
}

void PurchaseCatalogue::takeOrdered(Json products) {
    // Only what the order needs is read here: the list shows as soon as it is in order, and the
    // search index with the rest of each record's keys is built behind it.
    const size_t n = products.is_array() ? products.size() : 0;
    std::vector<PurchaseOrderKey> keys(n);
    const auto read = [&products, &keys](size_t from, size_t to) {
        PurchaseShape shape;
        for (size_t i = from; i < to; ++i) {
            keys[i] = purchaseOrderKeyOf(products[i], shape);
            keys[i].at = int(i);
        }
    };
    // Reading the keys is most of the work, one record after another through memory: a large list
    // is read in parts on the pool (a part not started yet is run by the waiting thread itself).
    const size_t parts = n < 8192 ? 1 : size_t(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    std::vector<QFuture<void>> others;
    for (size_t part = 1; part < parts; ++part)
        others.push_back(QtConcurrent::run(read, n * part / parts, n * (part + 1) / parts));
    read(0, n / parts);
    for (QFuture<void>& other : others) other.waitForFinished();
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const PurchaseOrderKey& k) { return k.made; }), keys.end());
    std::sort(keys.begin(), keys.end(), purchaseOrderBefore);
    auto ordered = makeReleasedOffThread<Json>(Json::array());
    auto& list = ordered->get_ref<Json::array_t&>();
    list.reserve(keys.size());
    for (const PurchaseOrderKey& key : keys) list.push_back(std::move(products[size_t(key.at)]));
    m_products = std::move(ordered);
    startIndex();
    m_indexed = false;
}

std::function<PurchaseIndex()> PurchaseCatalogue::indexBuilder() const {
    std::shared_ptr<const Json> products = m_products;
    return [products] { return searchIndexOf(*products, &products); };
}

bool PurchaseCatalogue::adoptIndex(PurchaseIndex index, int revision) {
    if (revision != m_revision || m_indexed) return false;
    m_index = std::move(index);
    m_indexed = true;
    return true;
}

void PurchaseCatalogue::prepend(const Json& product) {
    if (indexOf(textOf(fieldOf(product, "uid"))) >= 0) return;
    Json& list = writable();
    list.insert(list.begin(), product);
    index();
}

void PurchaseCatalogue::startIndex() {
    // Unique over every catalogue, which may be indexed on another thread: a catalogue that replaces
    // another never repeats its revision.
    static std::atomic<int> revisions{0};
    m_revision = ++revisions;
    m_index = PurchaseIndex();
}

void PurchaseCatalogue::index() {
    startIndex();
    m_index = searchIndexOf(*m_products);
    m_indexed = true;
}

int PurchaseCatalogue::indexOf(const QString& uid) const {
    if (m_indexed) return m_index.byUid.value(uid, -1);
    // No index yet: a walk over the records, each uid compared where it is stored.
    const std::string wanted = uid.toStdString();
    for (int i = 0; i < size(); ++i) {
        const Json& id = fieldOf(at(i), "uid");
        if (id.is_string() ? id.get_ref<const std::string&>() == wanted : textOf(id) == uid) return i;
    }
    return -1;
}

QList<int> PurchaseCatalogue::codePositions(const QString& code) const {
    if (!m_indexed) {
        // No index yet: the codes read from the records, in list order.
        QList<int> out;
        PurchaseShape shape;
        for (int i = 0; i < size(); ++i) {
            const PurchaseKeys k = purchaseKeysOf(at(i), shape);
            for (const QString& c : k.codes)
                if (!c.isEmpty() && c == code) {
                    out << i;
                    break;
                }
        }
        return out;
    }
    const auto first = m_index.code.constFind(code);
    if (first == m_index.code.cend()) return {};
    QList<int> out{*first};
    out += m_index.moreCodes.value(code);
    return out;
}

QList<int> PurchaseCatalogue::search(const QString& query) const {
    const QString q = query.trimmed().toLower();
    QList<int> out;
    if (q.isEmpty()) {
        out.reserve(size());
        for (int i = 0; i < size(); ++i) out << i;
        return out;
    }
    const QList<int> byCode = codePositions(q);
    if (!m_indexed) {
        PurchaseShape shape;
        for (int i = 0; i < size(); ++i)
            if (wordsOf(purchaseKeysOf(at(i), shape)).contains(q) || byCode.contains(i)) out << i;
        return out;
    }
    for (int i = 0; i < size(); ++i)
        if (m_index.words.at(i).contains(q) || byCode.contains(i)) out << i;
    return out;
}

std::optional<BarcodeMatch> PurchaseCatalogue::find(const QString& code) const {
    // The index holds the codes lower-cased; barcodeMatchIn confirms the exact code.
    for (const QString& candidate : barcodeCandidates(code))
        for (int i : codePositions(candidate.toLower()))
            if (auto match = barcodeMatchIn(at(i), candidate)) return match;
    return std::nullopt;
}

// ---- the received lines and the save

std::vector<std::pair<int, PurchaseEntry*>> purchaseUsed(const PurchaseCatalogue& products,
                                                         const PurchaseEntries& entries) {
    std::vector<std::pair<int, PurchaseEntry*>> out;
    if (entries.isEmpty()) return out;
    // Few lines against many products: walk the lines, then put them in list order.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it.value() || !it.value()->on()) continue;
        const int at = products.indexOf(it.key());
        if (at >= 0) out.emplace_back(at, it.value().get());
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

double purchaseTotal(const std::vector<std::pair<int, PurchaseEntry*>>& used) {
    double sum = 0;
    for (const auto& [at, line] : used) sum += line->total();
    return round2(sum);
}

double purchasePaidNow(const QString& payMode, double total, const QString& paidText) {
    if (payMode == QLatin1String("credit")) return 0;
    if (payMode == QLatin1String("partial")) return std::min(numOf(paidText), total);
    return total;
}

std::optional<QString> purchaseProblem(const PurchaseCatalogue& products,
                                       const std::vector<std::pair<int, PurchaseEntry*>>& used) {
    if (used.empty()) return kasro::tr(QStringLiteral("Type the quantity on the products you received."));
    for (const auto& [at, line] : used)
        if (line->expired())
            return kasro::tr(QStringLiteral("{name} has already expired. Expired stock cannot be received."),
                             Json{{"name", toStd(asStr(fieldOf(products.at(at), "name")))}});
    return std::nullopt;
}

Json purchaseBody(const PurchaseHead& head, const PurchaseCatalogue& products,
                  const std::vector<std::pair<int, PurchaseEntry*>>& used) {
    Json lines = Json::array();
    for (const auto& [at, line] : used) lines.push_back(line->lineMap(products.at(at)));
    Json body = Json::object();
    body["supplier_uid"] = head.supplierUid;
    body["invoice_no"] = head.invoiceNo.trimmed();
    body["date"] = Fmt::ymd(head.date);
    body["lines"] = std::move(lines);
    body["paid"] = head.paid;
    body["method"] = head.method;
    body["account_code"] = head.paid > 0 ? head.accountCode : QString();
    body["note"] = head.note.trimmed();
    body["update_prices"] = head.updatePrices;
    return body;
}

}  // namespace kasro
