// One product's line of the Add stock form, and the rules of the form that need no widget: the
// product order, the search over the loaded products, the received lines and their total, the
// amount paid now, the checks before saving and the purchase body.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/fmt.h"
#include "core/json.h"
#include "data/scan.h"

namespace kasro {

// The line being typed for one product. Quantities and rates are typed at the chosen level (a box);
// the line sends everything per base unit (a tablet).
class PurchaseEntry {
public:
    explicit PurchaseEntry(const Json& product);

    PackLevels packLevels;
    qint64 levelSize = 1;  // base units in one item of the level the line is typed in
    QString qtyField;
    QString costField;
    QString priceField;
    QString batchNoField;
    std::optional<QDate> expiryDate;
    QString batchMode = QStringLiteral("new");  // "new", "custom" or "prev"
    QString batchUid;
    QString prevBatchNo;
    QString nextNo;
    Json batchList = Json::array();
    bool batchesAsked = false;

    // A received line: its quantity is above 0.
    bool on() const;
    double unitCost() const;
    double unitPrice() const;
    PackLevel level() const;
    double total() const;
    // It is on, on another batch than a new one, or holds an expiry.
    bool hasSomethingToClear() const;
    bool oneLevel() const { return packLevels.size() < 2; }

    // Switches to the level of that size, converting the quantity and the rates typed.
    void setLevel(qint64 size);
    // Writes a per-base-unit rate into the field as the rate of one item of the line's level.
    QString setRate(QString& field, double rate);
    QString _rateIn(qint64 size, double rate) const;
    // "new", "custom" or the uid of a batch of batchList; an unknown uid changes nothing.
    void pickBatch(const QString& choice);
    // Keeps the batches of an answer that have not expired.
    void takeBatches(const Json& batches);
    // The element of the purchase body's "lines" for this line of that product.
    Json lineMap(const Json& product) const;
    // Its expiry lies before today.
    bool expired() const;
};

using PurchaseEntries = QHash<QString, std::shared_ptr<PurchaseEntry>>;

// Out of stock first, then low, then the rest, then the shared list.
int purchaseRank(const Json& product);
bool purchaseByRank(const Json& a, const Json& b);
// The products of a load in that order, without those made to order (which hold no stock).
Json purchaseSorted(Json products);

// "Previous: 004 · exp 05 Mar 2027 · 2 Box left · Rs 500 per Box" (never translated).
QString purchaseBatchLabel(const Json& batch, const PurchaseEntry& line, const QString& currency);

// The search index of a catalogue: built apart from the order, so that the first rows show sooner.
struct PurchaseIndex {
    QStringList words;
    // Positions of the products with a code (lower case), in list order.
    QHash<QString, int> code;
    QHash<QString, QList<int>> moreCodes;
    // The first position of each uid.
    QHash<QString, int> byUid;
};

class PurchaseCatalogue {
public:
    // The products as they are.
    void set(Json products);
    // The products of a load: those made to order left out, the rest in `purchaseSorted`'s order.
    void take(Json products);
    // take without the search index: only the order is read of each record. Searches, barcodes and
    // uids pass over the records until an index built by `indexBuilder` is adopted.
    void takeOrdered(Json products);
    // The search index of this catalogue: safe on another thread while the catalogue is used (it
    // reads the records as they were; a change meanwhile goes to a copy of them).
    std::function<PurchaseIndex()> indexBuilder() const;
    // Takes an index built for this revision; false (nothing taken) when the products changed since.
    bool adoptIndex(PurchaseIndex index, int revision);
    bool indexed() const { return m_indexed; }
    // Puts a product first unless one with its uid is there.
    void prepend(const Json& product);
    const Json& products() const& { return *m_products; }
    Json products() && { return m_products.use_count() == 1 ? std::move(*m_products) : *m_products; }
    int size() const { return int(m_products->size()); }
    const Json& at(int index) const { return (*m_products)[size_t(index)]; }
    int indexOf(const QString& uid) const;
    // Changes with every change of the products, never back to an earlier value.
    int revision() const { return m_revision; }
    // Positions of the products whose name or description holds the query (any case) or whose code,
    // strip or box barcode equals it; all for an empty query.
    QList<int> search(const QString& query) const;
    // As findBarcode over the loaded products.
    std::optional<BarcodeMatch> find(const QString& code) const;

private:
    Json& writable();
    void index();
    void startIndex();
    QList<int> codePositions(const QString& code) const;
    // Shared with an index being built on another thread.
    std::shared_ptr<Json> m_products = std::make_shared<Json>(Json::array());
    PurchaseIndex m_index;
    bool m_indexed = true;
    int m_revision = 0;
};

// The received lines in list order: (position in the catalogue, line).
std::vector<std::pair<int, PurchaseEntry*>> purchaseUsed(const PurchaseCatalogue& products,
                                                         const PurchaseEntries& entries);
double purchaseTotal(const std::vector<std::pair<int, PurchaseEntry*>>& used);
// The amount paid now of the total: "full", "partial" (the typed amount, at most the total) or "credit".
double purchasePaidNow(const QString& payMode, double total, const QString& paidText);
// The first reason not to save, or none.
std::optional<QString> purchaseProblem(const PurchaseCatalogue& products,
                                       const std::vector<std::pair<int, PurchaseEntry*>>& used);

struct PurchaseHead {
    QString supplierUid;
    QString invoiceNo;
    QDate date;
    double paid = 0;
    QString method;
    QString accountCode;
    QString note;
    bool updatePrices = true;
};
Json purchaseBody(const PurchaseHead& head, const PurchaseCatalogue& products,
                  const std::vector<std::pair<int, PurchaseEntry*>>& used);

}  // namespace kasro
