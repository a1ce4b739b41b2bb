// The bill being built before it is saved: its lines, the stock batches offered to them, the stock and
// pack-level rules, the batch split behind the amounts, and the stored form.
//
// It lives in src/sync, not src/core or src/data: a bill's caption reads the session's settings.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/fmt.h"
#include "core/json.h"

namespace kasro {

// A sentence for the user, or none when the operation went through.
using CartMessage = std::optional<QString>;

// One stock batch of a product as offered to a line.
struct CartBatch {
    QString uid;
    QString batchNo;
    QString expiry;
    double qty = 0;
    double price = 0;

    // The map entries of a product's "batches" value, in order; entries without a uid are skipped.
    static QList<CartBatch> listOf(const Json& value);
    Json toJson() const;
    bool operator==(const CartBatch&) const = default;
};

// One line of a bill. Quantities are in base units, prices per base unit.
struct CartLine {
    QString uid;
    QString name;
    QString unit = QStringLiteral("Unit");
    qint64 packSize = 1;
    QString packUnit;
    qint64 stripSize = 1;
    QString stripUnit;
    qint64 lineSize = 1;
    double listPrice = 0;
    double price = 0;
    double stock = 0;
    double qty = 0;
    std::optional<QString> batchUid;
    QList<CartBatch> batches;
    bool made = false;
    bool trackSerial = false;
    QString note;
    QString serials;
    QString icon;
    qint64 imageV = 0;
    QString nameUr;

    // A new line for a product record, its batches already read, a level size and the product's stock.
    static CartLine of(const Json& product, const QList<CartBatch>& batches, qint64 size, double stock);
    // None for an unusable stored entry (no uid, or no quantity above 0).
    static std::optional<CartLine> fromJson(const Json& value);
    Json toJson() const;
    // The serial numbers in a typed text: split at white space, "," and ";", repeats dropped.
    static QStringList serialsIn(const QString& text);

    // Sizes below 1 become 1, and a line size that none of the levels has becomes 1.
    void settle();

    // ---- derived values
    QString key() const;
    PackLevels levels() const;
    QString lineUnit() const;
    double shownPrice() const;
    // The line's amount without splitting over batches.
    double total() const;
    std::optional<CartBatch> batch() const;
    bool byWeight() const;
    Json iconRow() const;
    // The price differs from the list price: it was set by hand.
    bool priceSetByHand() const;
};

// One bill, a sale or a quotation. Every operation that changes it emits changed() once; no operation
// saves, reads the store or throws.
class CartModel : public QObject {
    Q_OBJECT
public:
    explicit CartModel(std::optional<QString> id = std::nullopt, qint64 number = 1);

    // ---- fields
    const QString& id() const { return m_id; }
    qint64 number() const { return m_number; }
    const QList<CartLine>& lines() const { return m_lines; }
    const std::optional<QString>& customerUid() const { return m_customerUid; }
    const QString& customerName() const { return m_customerName; }
    const QString& customerPhone() const { return m_customerPhone; }
    double customerBalance() const { return m_customerBalance; }
    double discount() const { return m_discount; }
    bool discountPercent() const { return m_discountPercent; }
    const QString& payMode() const { return m_payMode; }
    const QString& method() const { return m_method; }
    const QString& account() const { return m_account; }
    const QString& paidText() const { return m_paidText; }
    const QString& note() const { return m_note; }
    bool quote() const { return m_quote; }
    const QString& orderType() const { return m_orderType; }
    const QString& room() const { return m_room; }
    const QString& table() const { return m_table; }
    qint64 heldAt() const { return m_heldAt; }
    const std::optional<QString>& ref() const { return m_ref; }
    // While a save of this bill runs, nothing changes it (see BillSaving).
    bool saving() const { return m_saving; }

    // ---- line operations
    CartMessage add(const Json& product);
    CartMessage addLevel(const Json& product, qint64 size);
    CartMessage addFromBatch(const QString& key, const QString& batchUid);
    CartMessage setQty(const QString& key, double quantity);
    CartMessage setLevel(const QString& key, qint64 size);
    CartMessage setWeight(const QString& key, double grams);
    void setPrice(const QString& key, double price);
    void setBatch(const QString& key, const QString& batchUid);
    void setLineNote(const QString& key, const QString& text);
    void setLineSerials(const QString& key, const QString& text);
    void remove(const QString& key);
    void clearItems();
    void updateStock(const QMap<QString, double>& stock, const QMap<QString, QList<CartBatch>>& batches);
    double qtyOf(const QString& key) const;
    static bool isMade(const Json& product);
    static QString unitsText(const CartLine& line, double quantity);

    // ---- bill fields
    void setCustomer(std::optional<QString> uid = std::nullopt, const QString& name = {}, const QString& phone = {},
                     double balance = 0);
    void setWalkIn(const QString& name, const QString& phone);
    void setDiscount(bool percent, double value);
    void setPayMode(const QString& mode);
    void setMethod(const QString& method);
    void setAccount(const QString& account);
    void setPaidText(const QString& text);
    void setNote(const QString& text);
    void setOrderType(const QString& type);
    void setTable(const QString& room = {}, const QString& table = {});
    void setQuote(bool quote);
    void clear();

    // ---- amounts (computed afresh on every call)
    double subtotal() const;
    double discountAmount() const;
    double tax(double taxPercent) const;
    double total(double taxPercent) const;
    double lineTotal(const CartLine& line) const;
    double overflow(const CartLine& line) const;

    // ---- reading
    Json extras() const;
    std::optional<CartLine> missingSerial() const;
    QString label() const;
    static QString tableTextOf(const QString& room, const QString& table);
    QString tableText() const { return tableTextOf(m_room, m_table); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    bool isBlank() const;
    Json toJson() const;
    // Never fails: odd values read as defaults, unusable lines are skipped.
    static std::unique_ptr<CartModel> fromJson(const Json& value);

    // ---- for the bill book and bill saving
    void _setNumber(qint64 number) { m_number = number; }
    void _setHeldAt(qint64 ms) { m_heldAt = ms; }
    // The sale uid is kept without a notification; the book writes it with the next change.
    void _setRef(std::optional<QString> ref) { m_ref = std::move(ref); }
    void _setSaving(bool saving) { m_saving = saving; }
    // Lines exactly as given, past every rule and without a notification: for checks of lines that
    // the operations never make (a quantity of 0).
    void _setLines(QList<CartLine> lines) { m_lines = std::move(lines); }

Q_SIGNALS:
    void changed();

private:
    struct Split {
        qint64 packSize = 1;
        std::vector<std::pair<double, double>> parts;  // quantity, unit price
        double chosen = 0;
    };

    // The line a key names: by key first, else the last line of that product; -1 for none.
    int _find(const QString& key) const;
    // The position of a line of this bill (itself, else the line of its key); -1 for none.
    int _indexOf(const CartLine& line) const;
    double _others(int index) const;
    double _room(int index) const;
    std::vector<Split> _splits() const;
    Json _totals(double taxPercent) const;
    CartMessage _addOne(const Json& product, std::optional<qint64> level);
    // Drops the sale uid and notifies.
    void _changed();

    QString m_id;
    qint64 m_number = 1;
    QList<CartLine> m_lines;
    std::optional<QString> m_customerUid;
    QString m_customerName;
    QString m_customerPhone;
    double m_customerBalance = 0;
    double m_discount = 0;
    bool m_discountPercent = false;
    QString m_payMode = QStringLiteral("full");
    QString m_method = QStringLiteral("cash");
    QString m_account;
    QString m_paidText;
    QString m_note;
    bool m_quote = false;
    QString m_orderType = QStringLiteral("dine_in");
    QString m_room;
    QString m_table;
    qint64 m_heldAt = 0;
    std::optional<QString> m_ref;
    bool m_saving = false;
};

}  // namespace kasro
