// Choosing a customer for a bill, adding one on the spot and receiving a customer's payment.
//
//     QPointer<MyCard> self(this);
//     const std::optional<Json> customer = co_await pickSaleCustomer(this);
//     if (!self || !customer) co_return;  // dismissed, or the card went meanwhile
//
// Everything goes through the routed ApiClient; the store answers these paths locally. The
// arguments are read before the first wait, so the callers' own values may be passed.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/json.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace kasro {

class AppSheet;
class ErrorBox;
class ErrorView;
class EmptyState;
class KitButton;
class KitText;
class PayAccountChips;
class RowList;
class SearchField;

// The customer sheet: a searchable list; the chosen customer's record, none when dismissed.
QCoro::Task<std::optional<Json>> pickSaleCustomer(QWidget* context);
// The new-customer dialog started with the name and phone; the new customer's record, or none
// (dismissed, or the user may add neither customers nor sales: then an error toast says so).
QCoro::Task<std::optional<Json>> addCustomerQuick(QWidget* context, QString name, QString phone = {});
// The payment sheet, for the given customer or one to be chosen; true when a payment was saved.
QCoro::Task<bool> receivePayment(QWidget* context, std::optional<Json> customer = std::nullopt);

// "Udhaar " and the amount in the shop's currency.
QString udhaarText(double balance);
// The udhaar pill of a customer's row in the sheet: "Udhaar " and the balance, or empty when
// nothing is owed.
QString customerUdhaarPill(const Json& customer);

// The content of the customer sheet. The newest load wins; older answers are dropped.
class CustomerSheet : public QWidget {
    Q_OBJECT
public:
    CustomerSheet(AppSheet* sheet, std::shared_ptr<std::optional<Json>> result, QWidget* parent = nullptr);
    ~CustomerSheet() override;

    SearchField* search() const { return m_search; }
    KitButton* newButton() const { return m_new; }
    RowList* list() const { return m_list; }
    ErrorView* errorView() const { return m_errorView; }
    EmptyState* emptyView() const { return m_empty; }
    // The body shown now: the loading view, the error view, the empty view or the list.
    QWidget* shownBody() const;
    const QList<Json>& rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    // How many loads have started: the first on opening, then one per search report or retry.
    int loadsStarted() const { return m_loads; }
    // Closes the sheet with that row's record, as a tap on it does.
    void pick(int row);

private:
    QCoro::Task<> load();
    QCoro::Task<> add();
    void sync();

    QPointer<AppSheet> m_sheet;
    std::shared_ptr<std::optional<Json>> m_result;
    QString m_query;
    QList<Json> m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_loads = 0;

    SearchField* m_search;
    KitButton* m_new;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    ErrorView* m_errorView;
    EmptyState* m_empty;
    RowList* m_list;
};

// The content of the new-customer dialog.
class NewCustomerDialog : public QWidget {
    Q_OBJECT
public:
    NewCustomerDialog(AppSheet* sheet, std::shared_ptr<std::optional<Json>> result, const QString& name,
                      const QString& phone, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    ErrorBox* errorBox() const { return m_errorBox; }
    KitButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }
    bool busy() const { return m_busy; }

private:
    QCoro::Task<> save();
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void fitFields();

    QPointer<AppSheet> m_sheet;
    std::shared_ptr<std::optional<Json>> m_result;
    bool m_busy = false;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    ErrorBox* m_errorBox;
    QWidget* m_fields;
    QScrollArea* m_scroll;
    KitButton* m_cancel;
    KitButton* m_save;
};

// The content of the payment sheet.
class PaymentSheet : public QWidget {
    Q_OBJECT
public:
    PaymentSheet(AppSheet* sheet, std::optional<Json> customer, QWidget* parent = nullptr);

    QWidget* customerCard() const { return m_customerCard; }
    KitText* customerName() const { return m_customerName; }
    KitText* customerBalance() const { return m_customerBalance; }
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* noteField() const { return m_note; }
    PayAccountChips* chips() const { return m_chips; }
    ErrorBox* errorBox() const { return m_errorBox; }
    KitButton* saveButton() const { return m_save; }
    QString method() const { return m_method; }
    QString accountCode() const { return m_accountCode; }
    bool busy() const { return m_busy; }
    // Sets the customer as a pick does: the amount becomes their udhaar, or empty.
    void setCustomer(const Json& customer);

private:
    QCoro::Task<> chooseCustomer();
    QCoro::Task<> save();
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void syncCustomer();
    void fit();

    QPointer<AppSheet> m_sheet;
    std::optional<Json> m_customer;
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QString m_method = QStringLiteral("cash");
    QString m_accountCode;
    bool m_busy = false;
    QWidget* m_customerCard;
    KitText* m_customerName;
    KitText* m_customerBalance;
    KitText* m_amountLabel;
    QLineEdit* m_amount;
    QLineEdit* m_note;
    PayAccountChips* m_chips;
    ErrorBox* m_errorBox;
    KitButton* m_save;
};

}  // namespace kasro
