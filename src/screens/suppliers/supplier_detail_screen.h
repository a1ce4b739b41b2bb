// One supplier's account: details, what the shop owes (or paid ahead), paying, buying stock,
// editing, deleting, and the ledger of opening balance, purchases, payments and returns.
#pragma once

#include <QCoroTask>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"

class QStackedLayout;

namespace kasro {

class InfoRow;
class KitButton;
class KitText;
class LocalPager;
class SectionHeader;
class _NoAccessBody;

// Each tap-driven action below is a coroutine; the list screen opens this page with the uid taken
// from a tapped row's "uid" field.
class SupplierDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SupplierDetailScreen(QString uid, QWidget* parent = nullptr);

    // What a tap on a ledger entry does.
    enum class EntryAction { none, openPurchase, deletePayment };

    // Supplier identifier given to the constructor; m_uid keeps it for the screen's lifetime.
    const QString& uid() const { return m_uid; }
    LiveView<Json>* view() const { return m_view; }
    const Json& supplier() const { return m_supplier; }
    // Newest first.
    const Json& entries() const { return m_entries; }
    // Takes a JSON answer; the entries it yields are what entries() returns and what actionOf
    // indexes.
    void showLedger(const Json& answer);
    // Maps a ledger position to one of the three EntryAction values; none means a tap at that
    // index does nothing.
    EntryAction actionOf(int index) const;

    _NoAccessBody* noAccess() const { return m_noAccess; }
    KitText* nameText() const { return m_name; }
    KitText* phoneText() const { return m_phone; }
    // Looks an info row up by its label text instead of exposing each row member.
    InfoRow* row(const QString& label) const;
    InfoRow* balanceRow() const { return m_balance; }
    QWidget* firstButtons() const { return m_first; }
    QWidget* secondButtons() const { return m_second; }
    KitButton* payButton() const { return m_pay; }
    KitButton* addStockButton() const { return m_addStock; }
    KitButton* editButton() const { return m_edit; }
    KitButton* deleteButton() const { return m_delete; }
    SectionHeader* ledgerHeader() const { return m_ledgerHeader; }
    LocalPager* ledger() const { return m_ledger; }

    // The callers shown start these tasks with startDetached rather than awaiting them.
    QCoro::Task<> _pay();
    QCoro::Task<> _addStock();
    QCoro::Task<> _edit();
    QCoro::Task<> _delete();
    QCoro::Task<> _deletePayment(int index);
    QCoro::Task<> _openEntry(int index);

protected:
    void retranslate() override;
    void sync() override;

private:
    QString m_uid;
    // Starting as an empty object and an empty array means supplier() and entries() return valid
    // JSON before anything is loaded.
    Json m_supplier = Json::object();
    Json m_entries = Json::array();
    bool m_busy = false;
    QStackedLayout* m_stack;
    _NoAccessBody* m_noAccess;
    LiveView<Json>* m_view;
    KitText* m_name;
    KitText* m_phone;
    InfoRow* m_email;
    InfoRow* m_address;
    InfoRow* m_note;
    InfoRow* m_balance;
    QWidget* m_first;
    KitButton* m_pay;
    KitButton* m_addStock;
    QWidget* m_second;
    KitButton* m_edit;
    KitButton* m_delete;
    SectionHeader* m_ledgerHeader;
    LocalPager* m_ledger;
};

}  // namespace kasro
