// One customer's page (details, balance, payment, edit, delete and the ledger) and the page of one
// customer payment.
#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

#include "core/json.h"
#include "screens/common/party_parts.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"

class QHBoxLayout;
class QStackedLayout;

namespace kasro {

class AppCard;
class InfoRow;
class KitButton;
class KitText;
class SectionHeader;
class _NoAccessBody;

// A ledger answer as the page keeps it: the customer and the entries newest first, taken over from the
// answer without copying. Shared, never copied; the last holder frees it off the UI thread, since
// thousands of entries take a while to free.
struct _LedgerData {
    Json customer = Json::object();
    Json entries = Json::array();
    static std::shared_ptr<const _LedgerData> of(Json answer);
};
using LedgerHandle = std::shared_ptr<const _LedgerData>;

class CustomerDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit CustomerDetailScreen(QString uid, QWidget* parent = nullptr);

    const QString& uid() const { return m_uid; }
    LiveView<LedgerHandle>* view() const { return m_view; }
    const Json& customer() const { return m_customer; }
    // The entries as shown: newest first.
    const Json& entries() const { return m_ledgerData->entries; }
    // Shows a ledger answer as a load would.
    void showLedger(const Json& answer);

    _NoAccessBody* noAccess() const { return m_noAccess; }
    KitText* nameText() const { return m_name; }
    KitText* phoneText() const { return m_phone; }
    InfoRow* addressRow() const { return m_address; }
    InfoRow* noteRow() const { return m_note; }
    InfoRow* balanceRow() const { return m_balance; }
    KitButton* receiveButton() const { return m_receive; }
    KitButton* editButton() const { return m_edit; }
    KitButton* deleteButton() const { return m_delete; }
    SectionHeader* ledgerHeader() const { return m_ledgerHeader; }
    LocalPager* ledger() const { return m_ledger; }
    // Whether the entry at index opens a page (a payment with a uid).
    bool opens(int index) const;

    QCoro::Task<> _receive();
    QCoro::Task<> _edit();
    QCoro::Task<> _delete();
    QCoro::Task<> _openEntry(int index);

protected:
    void retranslate() override;
    void sync() override;

private:
    void take(LedgerHandle ledger);

    QString m_uid;
    Json m_customer = Json::object();
    LedgerHandle m_ledgerData = std::make_shared<const _LedgerData>();
    bool m_busy = false;
    QStackedLayout* m_stack;
    _NoAccessBody* m_noAccess;
    LiveView<LedgerHandle>* m_view;
    KitText* m_name;
    KitText* m_phone;
    InfoRow* m_address;
    InfoRow* m_note;
    InfoRow* m_balance;
    KitButton* m_receive;
    QWidget* m_buttons;
    KitButton* m_edit;
    KitButton* m_delete;
    SectionHeader* m_ledgerHeader;
    LocalPager* m_ledger;
};

class PaymentDetailScreen : public PageFrame {
    Q_OBJECT
public:
    explicit PaymentDetailScreen(QString uid, QWidget* parent = nullptr);

    const QString& uid() const { return m_uid; }
    LiveView<Json>* view() const { return m_view; }
    void showPayment(const Json& payment);
    // Taken together with a sale: its sale_uid is a non-empty text.
    static bool withSale(const Json& payment);

    InfoRow* row(const QString& label) const;
    KitText* saleNote() const { return m_saleNote; }
    KitButton* deleteButton() const { return m_delete; }

    QCoro::Task<> _delete();

protected:
    void sync() override;

private:
    QString m_uid;
    Json m_payment = Json::object();
    bool m_busy = false;
    LiveView<Json>* m_view;
    QList<InfoRow*> m_rows;
    KitText* m_saleNote;
    KitButton* m_delete;
};

}  // namespace kasro
