// The cards in which the user fills in everything about a bill except its lines.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app_state/bill_book.h"

class QLineEdit;
class QAbstractButton;

namespace kasro {

class KitText;
class PayAccountChips;
class SegButtons;
namespace bill_cards {
class SeatTile;
}

// Corrects, after the frame, what the user may not give on this bill: a discount without
// "sale.discount" becomes an amount of 0, a pay mode other than "full" without "sale.udhaar" becomes
// "full", and a hand-set price without "sale.price" returns to the list price. What shows is what
// is stored.
void correctBillRights(QObject* guard, const Bill& bill);
// Whether the bill breaks any of those rights now.
bool billNeedsRightsCorrection(const CartModel& bill);

// Walk-in name and phone, or the saved customer with "Walk-in" to go back.
class BillCustomerCard : public QWidget {
    Q_OBJECT
public:
    explicit BillCustomerCard(Bill bill, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* phoneField() const { return m_phone; }
    QWidget* walkInBox() const { return m_walkIn; }
    QWidget* savedBox() const { return m_saved; }
    KitText* savedName() const { return m_savedName; }
    KitText* savedDetail() const { return m_savedDetail; }
    QAbstractButton* walkInButton() const { return m_toWalkIn; }
    QAbstractButton* chooseButton() const { return m_choose; }
    QAbstractButton* newCustomerButton() const { return m_newCustomer; }

private:
    void sync();
    void take(const Json& customer);
    QCoro::Task<> choose();
    QCoro::Task<> addNew();
    Bill m_bill;
    QAbstractButton* m_choose;
    QAbstractButton* m_newCustomer;
    QWidget* m_walkIn;
    QWidget* m_saved;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    KitText* m_savedName;
    KitText* m_savedDetail;
    QAbstractButton* m_toWalkIn;
};

class BillDiscountCard : public QWidget {
    Q_OBJECT
public:
    BillDiscountCard(Bill bill, bool compact, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    KitText* errorText() const { return m_error; }
    SegButtons* kinds() const { return m_kinds; }

private:
    void apply(bool percent);
    void sync();
    Bill m_bill;
    QLineEdit* m_field;
    KitText* m_label;
    KitText* m_error;
    SegButtons* m_kinds;
};

class BillPaymentCard : public QWidget {
    Q_OBJECT
public:
    BillPaymentCard(Bill bill, bool compact, QWidget* parent = nullptr);
    SegButtons* modes() const { return m_modes; }
    QLineEdit* paidField() const { return m_paid; }
    KitText* udhaarNote() const { return m_note; }
    KitText* needsCustomer() const { return m_needs; }
    PayAccountChips* chips() const { return m_chips; }

private:
    void sync();
    Bill m_bill;
    SegButtons* m_modes;
    KitText* m_note;
    KitText* m_needs;
    QWidget* m_paidBox;
    QLineEdit* m_paid;
    PayAccountChips* m_chips;
};

class BillNoteField : public QWidget {
    Q_OBJECT
public:
    explicit BillNoteField(Bill bill, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field;
};

class BillOrderCard : public QWidget {
    Q_OBJECT
public:
    explicit BillOrderCard(Bill bill, QWidget* parent = nullptr);
    static bool shows(const CartModel& bill);
    SegButtons* types() const { return m_types; }
    QWidget* tableRow() const { return m_tableRow; }
    KitText* tableText() const { return m_tableText; }
    QAbstractButton* clearTableButton() const { return m_clearTable; }
    QWidget* expandMark() const { return m_expand; }

private:
    void sync();
    Bill m_bill;
    SegButtons* m_types;
    QWidget* m_tableRow;
    KitText* m_tableText;
    QAbstractButton* m_clearTable;
    bill_cards::SeatTile* m_seat;
    QWidget* m_expand;
};

class BillModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit BillModeSwitch(Bill bill, QWidget* parent = nullptr);
    SegButtons* segments() const { return m_seg; }

private:
    Bill m_bill;
    SegButtons* m_seg;
};

// The column of every card of a bill, for the phone checkout page.
class BillForm : public QWidget {
    Q_OBJECT
public:
    explicit BillForm(Bill bill, QWidget* parent = nullptr);
    BillModeSwitch* modeSwitch() const { return m_mode; }
    BillCustomerCard* customerCard() const { return m_customer; }
    BillOrderCard* orderCard() const { return m_order; }
    BillDiscountCard* discountCard() const { return m_discount; }
    BillPaymentCard* paymentCard() const { return m_payment; }
    BillNoteField* noteField() const { return m_note; }
    // The bill gives no notice when a save starts or ends: the saving host calls this then.
    void sync();

private:
    Bill m_bill;
    BillModeSwitch* m_mode = nullptr;
    BillCustomerCard* m_customer;
    BillOrderCard* m_order;
    QWidget* m_discountBox = nullptr;
    BillDiscountCard* m_discount = nullptr;
    QWidget* m_paymentBox;
    BillPaymentCard* m_payment;
    BillNoteField* m_note;
};

}  // namespace kasro
