// The Add stock page: products received from a supplier, with batch and expiry per line, the
// supplier, invoice number and date, what is paid now and from which account, saved as one purchase.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>

#include "screens/purchases/purchase_entry.h"
#include "screens/purchases/purchase_parts.h"
#include "widgets/page_frame.h"

class QScrollArea;

namespace kasro {

class AppSheet;
class KeyboardScanListener;
class KitButton;
class KitText;
class PageHead;
class PurchaseDetails;
class PurchasePanel;

class PurchaseFormScreen : public PageFrame {
    Q_OBJECT
public:
    // medicineUid: a product to start the purchase with; supplierUid: the supplier to buy from
    // (empty for none). Closes with true after a save in the wide layout.
    explicit PurchaseFormScreen(QString medicineUid = {}, QString supplierUid = {}, QWidget* parent = nullptr);
    ~PurchaseFormScreen() override;
    QString medicineUid() const { return m_medicineUid; }
    QString supplierUid() const { return m_supplierUidArg; }

    // ---- state
    PurchaseEntries _entries;
    Json _suppliers = Json::array();
    QString _supplierUid;
    QDateTime _date;
    QString _method = QStringLiteral("cash");
    QString _accountCode;
    QString _payMode = QStringLiteral("full");
    bool _updatePrices = true;
    bool _busy = false;
    bool _loaded = false;  // the products are in (none while loading)
    PurchaseCatalogue _products;
    QString _query;
    QString _filter = QStringLiteral("all");
    int _shown = 30;
    QString _invoiceText;
    QString _noteText;
    QString _paidText;

    // ---- derived
    std::vector<std::pair<int, PurchaseEntry*>> _used() const { return purchaseUsed(_products, _entries); }
    double _total() const { return purchaseTotal(_used()); }
    double _paidNow(double total) const { return purchasePaidNow(_payMode, total, _paidText); }
    std::optional<QString> _problem() const { return purchaseProblem(_products, _used()); }
    // Positions of the products the panel lists (empty while loading).
    QList<int> _list() const;

    // ---- operations
    PurchaseEntry& _entryOf(const Json& product);
    void _clear(const QString& uid);
    void _pickBatch(const QString& uid, const QString& choice);
    QCoro::Task<> _loadBatches(QString uid);
    QCoro::Task<> _loadSuppliers();
    QCoro::Task<> _loadMedicines();
    QCoro::Task<> _pickDate();
    QCoro::Task<> _pickExpiry(QString uid);
    QCoro::Task<> _newSupplier();
    QCoro::Task<> _newMedicine(std::optional<QString> barcode = std::nullopt);
    QCoro::Task<> _openSave();
    // True when the purchase was saved; the sheet it runs in (narrow) is closed on success.
    QCoro::Task<bool> _save(QPointer<AppSheet> sheet = {});
    ScanResult _scanCode(const QString& code);
    void _scanned(const QString& code);
    QCoro::Task<> _scan();
    // Search typed (after the pause, or Enter): the list starts again.
    void _search(const QString& text);
    void _setFilter(const QString& key);
    // Every change of state: pushes it into the panel, the details and the bottom bar.
    void changed();

    // What tests read and press.
    PurchasePanel* panel() const { return m_panel; }
    PurchaseDetails* details() const { return m_details; }
    // The details inside the open save sheet (narrow), if any.
    PurchaseDetails* sheetDetails() const { return m_sheetDetails; }
    KitButton* bottomSave() const { return m_bottomSave; }
    KitText* bottomCount() const { return m_bottomCount; }
    KitText* bottomTotal() const { return m_bottomTotal; }
    KitButton* backButton() const { return m_back; }
    PageHead* head() const { return m_head; }
    KeyboardScanListener* listener() const { return m_listener; }
    bool wide() const { return m_wide; }

protected:
    void retranslate() override;
    void sync() override;
    void showEvent(QShowEvent* event) override;

private:
    void place(bool wide);
    // The list of a search is kept until the search or the products change: every keystroke in a
    // card rebuilds the form, and a search walks every product.
    mutable QString m_listQuery;
    mutable int m_listRevision = -1;
    mutable QList<int> m_listAll;

    QString m_medicineUid;
    QString m_supplierUidArg;
    bool m_wide = false;
    KeyboardScanListener* m_listener;
    QWidget* m_content;
    QWidget* m_headRow;
    KitButton* m_back;
    PageHead* m_head;
    PurchasePanel* m_panel;
    QScrollArea* m_side;
    PurchaseDetails* m_details;
    QPointer<PurchaseDetails> m_sheetDetails;
    QWidget* m_bottomBar;
    KitText* m_bottomCount;
    KitText* m_bottomTotal;
    KitButton* m_bottomSave;
};

}  // namespace kasro
