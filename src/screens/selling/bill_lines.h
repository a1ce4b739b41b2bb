// The lines of a bill and their in-place changes, the bill's totals, and the quantity stepper the
// selling screens share (the segment buttons are the kit's, widgets/seg_buttons.h).
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_state/bill_book.h"
#include "app_state/cart_model.h"
#include "screens/common/number_dialog.h"
#include "widgets/seg_buttons.h"

namespace kasro {

class KitButton;
class KitText;
class ItemIcon;

// "Batch B12, exp 3 Mar 2026" / "No batch no, no expiry".
QString batchLabel(const CartBatch& batch);

struct BatchPick {
    bool newLine = false;
    QString uid;
};
QCoro::Task<std::optional<BatchPick>> pickBatchSheet(QWidget* context, CartLine line);

// The line changes both rows run; each works on the bill through its own operations and shows a
// refusal in an error toast. `row` is the asking row: an answer that comes after it has gone is dropped.
namespace bill_line {
void less(const Bill& bill, const CartLine& line);
void more(QWidget* row, const Bill& bill, const CartLine& line);
QCoro::Task<> editQty(QWidget* row, Bill bill, CartLine line);
QCoro::Task<> editPrice(QWidget* row, Bill bill, CartLine line);
void pickLevel(QWidget* row, const Bill& bill, const CartLine& line, qint64 size);
QCoro::Task<> pickBatch(QWidget* row, Bill bill, CartLine line);
// The price per level to apply, or none when it reads alike the current one (Money::alike).
std::optional<double> priceChange(const CartLine& line, double typedPerLevel);
// "Box of 10" or the bare name for single units: the labels of a line's levels.
QString levelLabel(const PackLevel& level);
}  // namespace bill_line

// A pill with a round minus, the value and a round plus.
class QtyStepper : public QWidget {
    Q_OBJECT
public:
    QtyStepper(double value, std::function<void()> onLess, std::function<void()> onMore,
               std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setValue(double value);
    QAbstractButton* lessButton() const { return m_less; }
    QAbstractButton* moreButton() const { return m_more; }
    QAbstractButton* valueButton() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_less;
    QAbstractButton* m_more;
    QAbstractButton* m_value;
};

// What the desktop line and the phone tile share: the line and its bill, and the parts both show
// alike (icon, name, amount, overflow note, remove, the line's extras). Keyed by the line's key: the
// host makes one per line and pushes the line's new state with setLine.
class BillLineBase : public QWidget {
    Q_OBJECT
public:
    void setLine(const CartLine& line);
    const CartLine& line() const { return m_line; }

protected:
    BillLineBase(Bill bill, const CartLine& line, QWidget* parent);
    virtual void sync() = 0;
    // Removing the line from the bill on the remove button.
    void wireRemove();
    // The shared parts from the line; the extras get `extrasName` + bill id + line key as their name.
    void syncShared(const QString& extrasName);

    Bill m_bill;
    CartLine m_line;
    ItemIcon* m_icon = nullptr;
    KitText* m_name = nullptr;
    KitText* m_amount = nullptr;
    KitText* m_overflow = nullptr;
    QAbstractButton* m_remove = nullptr;
    QWidget* m_extras = nullptr;
};

// The desktop bill line.
class DeskBillLine : public BillLineBase {
    Q_OBJECT
public:
    DeskBillLine(Bill bill, const CartLine& line, QWidget* parent = nullptr);

    KitText* nameText() const { return m_name; }
    KitText* infoText() const { return m_info; }
    KitText* amountText() const { return m_amount; }
    KitText* overflowText() const { return m_overflow; }
    QAbstractButton* lessButton() const { return m_less; }
    QAbstractButton* moreButton() const { return m_more; }
    QAbstractButton* qtyButton() const { return m_qty; }
    QAbstractButton* priceButton() const { return m_price; }
    QAbstractButton* removeButton() const { return m_remove; }
    SegButtons* levels() const { return m_levels; }
    KitText* baseQtyText() const { return m_baseQty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync() override;
    KitText* m_info;
    QAbstractButton* m_less;
    QAbstractButton* m_more;
    QAbstractButton* m_qty;
    QAbstractButton* m_price;
    QWidget* m_levelRow;
    QWidget* m_levelHolder;
    SegButtons* m_levels = nullptr;
    KitText* m_baseQty;
};

// The phone bill line.
class BillLineTile : public BillLineBase {
    Q_OBJECT
public:
    BillLineTile(Bill bill, const CartLine& line, QWidget* parent = nullptr);

    KitText* nameText() const { return m_name; }
    KitText* priceText() const { return m_price; }
    KitText* amountText() const { return m_amount; }
    KitText* overflowText() const { return m_overflow; }
    QAbstractButton* batchButton() const { return m_batch; }
    QAbstractButton* levelButton() const { return m_level; }
    QtyStepper* stepper() const { return m_stepper; }
    QAbstractButton* removeButton() const { return m_remove; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync() override;
    KitText* m_made;
    QAbstractButton* m_batch;
    QAbstractButton* m_level;
    KitText* m_price;
    QtyStepper* m_stepper;
};

// The bill's amounts: subtotal, discount, tax, total, and paid now and udhaar for a sale on credit.
class BillTotals : public QWidget {
    Q_OBJECT
public:
    explicit BillTotals(Bill bill, QWidget* parent = nullptr);
    // The rows as shown: English label (or the tax label) and the money text.
    QList<std::pair<QString, QString>> rows() const;
    // The amount paid now: 0 for udhaar, the paid text held between 0 and the total for partial.
    static double paidNow(const CartModel& bill, double taxPercent);

private:
    void sync();
    Bill m_bill;
    QWidget* m_body;
    QList<std::pair<QString, QString>> m_rows;
};

}  // namespace kasro

Q_DECLARE_METATYPE(kasro::BatchPick)
