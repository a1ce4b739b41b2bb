// The payment sheet of the customer and supplier pages: money received from a customer or paid to
// a supplier, into or out of a money account, with an optional note.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "core/json.h"

class QLineEdit;

namespace kasro {

class BusyButton;
class KitText;
class PayAccountChips;
class SheetBody;

class _PaySheet : public QWidget {
    Q_OBJECT
public:
    _PaySheet(Json party, bool isSupplier, QWidget* parent = nullptr);

    // The request's body, in the order the store reads it.
    Json body(double amount) const;
    QString method() const { return m_method; }
    QString accountCode() const { return m_accountCode; }
    bool busy() const { return m_busy; }

    KitText* titleText() const;
    KitText* owingText() const { return m_owing; }
    KitText* amountLabel() const { return m_amountLabel; }
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const { return m_note; }
    PayAccountChips* chips() const { return m_chips; }
    BusyButton* saveButton() const { return m_save; }

    QCoro::Task<> _save();

private:
    void setBusy(bool busy);
    void retranslate();

    Json m_party;
    bool m_isSupplier;
    QString m_method = QStringLiteral("cash");
    QString m_accountCode;
    bool m_busy = false;
    SheetBody* m_body;
    KitText* m_owing;
    KitText* m_amountLabel;
    QLineEdit* m_amount;
    QLineEdit* m_note;
    PayAccountChips* m_chips;
    BusyButton* m_save;
};

// Shows the sheet for a customer; true when a payment was saved.
QCoro::Task<bool> receivePaymentSheet(QWidget* context, Json customer);

}  // namespace kasro
