#include "screens/purchases/purchase_entry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/clock.h"
#include "core/records.h"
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
        if (b.is_object() && !asBool(purchaseField(b, "expired"))) out.push_back(b);
    return out;
}

bool blankText(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

// What ordering and indexing read of a product, found in one walk over its keys: a record has some
// forty keys, and looking each one up walks them again.
struct PurchaseKeys {
    bool made = false;
    int rank = 0;
    QString name;
    QString lowerName;
    QString generic;
    QString uid;
    QString codes[3];  // sku, strip and box barcodes
};

namespace {

PurchaseKeys purchaseKeysOf(const Json& p) {
    static const Json none;
    const Json* kind = &none;
    const Json* catalog = &none;
    const Json* stock = &none;
    const Json* low = &none;
    const Json* name = &none;
    const Json* generic = &none;
    const Json* uid = &none;
    const Json* codes[3] = {&none, &none, &none};
    if (p.is_object()) {
        for (auto it = p.begin(); it != p.end(); ++it) {
            const std::string& key = it.key();
            const Json* value = &it.value();
            // By length first: most keys are passed over with one comparison.
            switch (key.size()) {
                case 3:
                    if (key == "uid")
                        uid = value;
                    else if (key == "sku")
                        codes[0] = value;
                    break;
                case 4:
                    if (key == "name") name = value;
                    break;
                case 5:
                    if (key == "stock") stock = value;
                    break;
                case 6:
                    if (key == "is_low") low = value;
                    break;
                case 7:
                    if (key == "catalog")
                        catalog = value;
                    else if (key == "generic")
                        generic = value;
                    break;
                case 9:
                    if (key == "item_kind") kind = value;
                    break;
                case 12:
                    if (key == "pack_barcode") codes[2] = value;
                    break;
                case 13:
                    if (key == "strip_barcode") codes[1] = value;
                    break;
                default:
                    break;
            }
        }
    }
    PurchaseKeys k;
    k.made = asStr(*kind) == QLatin1String("made");
    // As purchaseRank: the shared list last, then out of stock first, low next, the rest.
    k.rank = asBool(*catalog) ? 3 : !(asDouble(*stock) > 0) ? 0 : asBool(*low) ? 1 : 2;
    k.name = asStr(*name);
    k.lowerName = k.name.toLower();
    k.generic = asStr(*generic);
    k.uid = textOf(*uid);
    for (int i = 0; i < 3; ++i) k.codes[i] = textOf(*codes[i]).toLower();
    return k;
}

}  // namespace

const Json& purchaseField(const Json& map, const char* key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// ---- the line

PurchaseEntry::PurchaseEntry(const Json& product)
    : packLevels(Fmt::levelsOf(product)),
      levelSize(Fmt::startLevel(product, QStringLiteral("buy_unit")).size()),
      batchList(unexpiredBatches(purchaseField(product, "batches"))) {
    const double cost = asDouble(purchaseField(product, "cost"));
    const double price = asDouble(purchaseField(product, "price"));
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
        if (textOf(purchaseField(b, "uid")) != choice) continue;
        batchMode = QStringLiteral("prev");
        batchUid = choice;
        prevBatchNo = textOf(purchaseField(b, "batch_no"));
        expiryDate = Fmt::parse(textOf(purchaseField(b, "expiry")));
        const double cost = asDouble(purchaseField(b, "cost"));
        const double price = asDouble(purchaseField(b, "price"));
        if (cost > 0) setRate(costField, cost);
        if (price > 0) setRate(priceField, price);
        return;
    }
}

void PurchaseEntry::takeBatches(const Json& batches) { batchList = unexpiredBatches(batches); }

Json PurchaseEntry::lineMap(const Json& product) const {
    Json line = Json::object();
    line["medicine_uid"] = textOf(purchaseField(product, "uid"));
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
    if (asBool(purchaseField(product, "catalog"))) return 3;
    if (!(asDouble(purchaseField(product, "stock")) > 0)) return 0;
    if (asBool(purchaseField(product, "is_low"))) return 1;
    return 2;
}

bool purchaseByRank(const Json& a, const Json& b) {
    const int ra = purchaseRank(a), rb = purchaseRank(b);
    if (ra != rb) return ra < rb;
    return asStr(purchaseField(a, "name")).toLower() < asStr(purchaseField(b, "name")).toLower();
}

Json purchaseSorted(Json products) {
    PurchaseCatalogue ordered;
    ordered.take(std::move(products));
    return std::move(ordered).products();
}

QString purchaseBatchLabel(const Json& batch, const PurchaseEntry& line, const QString& currency) {
    QStringList parts;
    const QString no = textOf(purchaseField(batch, "batch_no"));
    parts << QStringLiteral("Previous: ") + (no.isEmpty() ? QStringLiteral("no batch no") : no);
    const QString expiry = textOf(purchaseField(batch, "expiry"));
    if (!expiry.isEmpty()) parts << QStringLiteral("exp ") + dayText(purchaseField(batch, "expiry"));
    const Json& qty = purchaseField(batch, "qty");
    parts << (line.oneLevel() ? Fmt::qty(qty) : Fmt::levelsQty(qty, line.packLevels)) + QStringLiteral(" left");
    const double price = asDouble(purchaseField(batch, "price"));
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

void PurchaseCatalogue::set(Json products) {
    m_products = products.is_array() ? std::move(products) : Json::array();
    index();
}

void PurchaseCatalogue::take(Json products) {
    takeOrdered(std::move(products));
    adoptIndex(indexBuilder()(), m_revision);
}

void PurchaseCatalogue::takeOrdered(Json products) {
    std::vector<PurchaseKeys> keys;
    std::vector<size_t> order;
    if (products.is_array()) {
        keys.reserve(products.size());
        for (size_t i = 0; i < products.size(); ++i) {
            keys.push_back(purchaseKeysOf(products[i]));
            if (!keys.back().made) order.push_back(i);
        }
    }
    // Each key worked out once: 50,000 products take some 800,000 comparisons.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        const PurchaseKeys& ka = keys[a];
        const PurchaseKeys& kb = keys[b];
        return ka.rank != kb.rank ? ka.rank < kb.rank : ka.lowerName < kb.lowerName;
    });
    m_products = Json::array();
    m_products.get_ref<Json::array_t&>().reserve(order.size());
    startIndex(int(order.size()));
    auto ordered = std::make_shared<std::vector<PurchaseKeys>>();
    ordered->reserve(order.size());
    for (size_t at : order) {
        const PurchaseKeys& k = keys[at];
        if (!m_byUid.contains(k.uid)) m_byUid.insert(k.uid, int(m_products.size()));
        m_products.push_back(std::move(products[at]));
        ordered->push_back(std::move(keys[at]));
    }
    m_keys = std::move(ordered);
    m_indexed = false;
}

namespace {

// Name and description in one text: a blankText-free separator keeps a query from spanning both.
QString wordsOf(const PurchaseKeys& k) { return k.lowerName + QChar(0x1F) + k.generic.toLower(); }

void indexOne(PurchaseIndex& index, const PurchaseKeys& k, int i) {
    index.words << wordsOf(k);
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

PurchaseIndex searchIndexOf(const std::vector<PurchaseKeys>& keys) {
    PurchaseIndex out;
    out.words.reserve(qsizetype(keys.size()));
    out.code.reserve(qsizetype(keys.size()) * 3);
    int i = 0;
    for (const PurchaseKeys& k : keys) indexOne(out, k, i++);
    return out;
}

}  // namespace

std::function<PurchaseIndex()> PurchaseCatalogue::indexBuilder() const {
    std::shared_ptr<const std::vector<PurchaseKeys>> keys = m_keys;
    return [keys] { return keys ? searchIndexOf(*keys) : PurchaseIndex(); };
}

bool PurchaseCatalogue::adoptIndex(PurchaseIndex index, int revision) {
    if (revision != m_revision || m_indexed) return false;
    m_index = std::move(index);
    m_indexed = true;
    m_keys.reset();
    return true;
}

void PurchaseCatalogue::prepend(const Json& product) {
    if (indexOf(textOf(purchaseField(product, "uid"))) >= 0) return;
    m_products.insert(m_products.begin(), product);
    index();
}

void PurchaseCatalogue::startIndex(int size) {
    // Unique over every catalogue, which may be indexed on another thread: a catalogue that replaces
    // another never repeats its revision.
    static std::atomic<int> revisions{0};
    m_revision = ++revisions;
    m_index = PurchaseIndex();
    m_byUid.clear();
    m_byUid.reserve(size);
}

void PurchaseCatalogue::index() {
    startIndex(size());
    std::vector<PurchaseKeys> keys;
    keys.reserve(m_products.size());
    for (const Json& p : m_products) keys.push_back(purchaseKeysOf(p));
    for (int i = 0; i < int(keys.size()); ++i)
        if (!m_byUid.contains(keys[size_t(i)].uid)) m_byUid.insert(keys[size_t(i)].uid, i);
    m_index = searchIndexOf(keys);
    m_indexed = true;
    m_keys.reset();
}

QList<int> PurchaseCatalogue::codePositions(const QString& code) const {
    if (!m_indexed) {
        // No index yet: the codes read for the order, in list order.
        QList<int> out;
        if (!m_keys) return out;
        int i = 0;
        for (const PurchaseKeys& k : *m_keys) {
            for (const QString& c : k.codes)
                if (!c.isEmpty() && c == code) {
                    out << i;
                    break;
                }
            ++i;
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
        int i = 0;
        if (m_keys)
            for (const PurchaseKeys& k : *m_keys) {
                if (wordsOf(k).contains(q) || byCode.contains(i)) out << i;
                ++i;
            }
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
                             Json{{"name", toStd(asStr(purchaseField(products.at(at), "name")))}});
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
