// The strips of tabs over the open bills of the bill book: BillTabs on the narrow selling layout,
// DeskBillTabs on the wide one, and the question asked before a bill with lines is closed.
//
// The selling screen makes a strip once and keeps it; the strip follows the book by itself (a bill
// opened, closed, switched, or changed in its lines and total). It changes bills only through
// BillBook::select and the two actions the screen hands it:
//
//     auto* tabs = new BillTabs(book, [this] { newBill(); }, [this](const Bill& b) { closeBill(b); });
//     tabs->setTrailing(fullScreenButton);  // only while selling full screen
//
// Each strip carries its own held-bills button (icon-only on the narrow strip, "On hold ({n})" on
// the wide one), shown while the book holds a bill.
//
// Ctrl+T and Ctrl+W belong to the screen; the strips only name them in their tooltips.
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app_state/bill_book.h"

class QHBoxLayout;
class QScrollArea;

namespace kasro {

// Whether the bill may be closed: a bill with lines first asks "Close <label>?" ("<n> items on this
// bill will be removed.", confirm "Close bill", danger); an empty bill closes without asking.
// Call it outside the await and await the named task (our compiler destroys arguments copied
// inside an await twice):
//     QCoro::Task<bool> asked = confirmCloseBill(this, bill);
//     if (!co_await asked || !self) co_return;
QCoro::Task<bool> confirmCloseBill(QWidget* context, const Bill& bill);
// The second line of a bill's tab, not translated: "<n> items" and its total joined by `joiner`
// (", " narrow, " · " wide); "Quotation" or "Empty" for a bill without lines.
QString billTabSubtitle(const CartModel& bill, const QString& joiner);

// One tab: the bill's label over its second line, a close control at the right; a press elsewhere
// on it selects the bill.
class BillTab : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Narrow, Wide };
    BillTab(Bill bill, Look look, QWidget* parent = nullptr);

    const Bill& bill() const { return m_bill; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // What the tab shows now.
    QString title() const;
    QString subtitle() const;
    QAbstractButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    Bill m_bill;
    Look m_look;
    bool m_selected = false;
    QAbstractButton* m_close;
};

// What both strips share: one tab per open bill kept by the bill's id, the current one revealed
// after each switch, the new-bill button and the held-bills slot.
class BillTabStrip : public QWidget {
    Q_OBJECT
public:
    using NewBill = std::function<void()>;
    using CloseBill = std::function<void(const Bill&)>;

    // The tabs in the book's order.
    QList<BillTab*> tabs() const;
    BillTab* tabOf(const QString& billId) const { return m_tabs.value(billId); }
    QAbstractButton* newButton() const { return m_new; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The held-bills button, placed after the new-bill button and shown only while the book holds a
    // bill; the strip keeps it and starts with the kit's own. None removes it.
    void setHeldButton(QWidget* button);
    QWidget* heldButton() const { return m_held; }

protected:
    BillTabStrip(BillBook& book, NewBill onNew, CloseBill onClose, BillTab::Look look, QWidget* parent);
    // Brings the tabs in line with the book, and reveals the current one when it moved.
    void sync();
    QHBoxLayout* outerRow() const { return m_outer; }
    void setNewButton(QAbstractButton* button);
    virtual void syncNewButton(bool full) = 0;
    // A narrower strip (the window narrowed) keeps the current tab in view.
    void resizeEvent(QResizeEvent* event) override;

private:
    void reveal();

    BillBook& m_book;
    NewBill m_onNew;
    CloseBill m_onClose;
    BillTab::Look m_look;
    QHash<QString, BillTab*> m_tabs;
    int m_seenIndex = -1;
    int m_seenCount = -1;
    QHBoxLayout* m_outer;
    QScrollArea* m_scroll;
    QHBoxLayout* m_row;
    QAbstractButton* m_new = nullptr;
    QPointer<QWidget> m_held;
};

// The narrow layout's strip, 56 high, with the 44 by 44 new-bill button; the optional trailing
// control (the full-screen button while selling full screen) sits at the far right.
class BillTabs : public BillTabStrip {
    Q_OBJECT
public:
    BillTabs(BillBook& book, NewBill onNew, CloseBill onClose, QWidget* parent = nullptr);
    // Puts the control at the far right, outside the scrolling part; none removes it. The strip
    // keeps it.
    void setTrailing(QWidget* control);
    QWidget* trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void syncNewButton(bool full) override;

private:
    QPointer<QWidget> m_trailing;
};

// The wide layout's strip, 44 high, with the tonal "New bill" button.
class DeskBillTabs : public BillTabStrip {
    Q_OBJECT
public:
    DeskBillTabs(BillBook& book, NewBill onNew, CloseBill onClose, QWidget* parent = nullptr);

protected:
    void syncNewButton(bool full) override;
};

}  // namespace kasro
