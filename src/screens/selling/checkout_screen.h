// The page on which a bill is finished on a phone-sized window: its lines, the bill form, the total
// and the save button; after a sale, the receipt with the "New sale" bar. Pushed by the selling
// screen and awaited:
//
//     QPointer<PosScreen> self(this);
//     QCoro::Task<QVariant> opening = openScreen(this, "sell.checkout", Json{{"bill", toStd(bill->id())}});
//     const QVariant saved = co_await std::move(opening);
//     if (!self) co_return;
//     if (saved.toBool()) { ... a sale or quotation was saved on the page ... }
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app_state/bill_book.h"
#include "core/json.h"

class QBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace kasro {

class BillForm;
class BillLineTile;
class BillTotals;
class EmptyState;
class ErrorBox;
class KitButton;
class KitText;
class SaleDoneBar;
class SaleReceiptView;
class SaveBillButton;
class SellingTopBar;

class CheckoutScreen : public QWidget {
    Q_OBJECT
public:
    // Works on the very bill of the book; the book stays its owner and closes it after a save.
    explicit CheckoutScreen(Bill bill, BillBook& book = BillBook::instance(), QWidget* parent = nullptr);
    ~CheckoutScreen() override;

    const Bill& cart() const { return m_bill; }
    bool saving() const { return m_saving; }
    // The sentence in the error box, none when the box is hidden.
    const std::optional<QString>& problem() const { return m_problem; }
    bool liveProblem() const { return m_liveProblem; }
    // The saved sale once the page shows its receipt.
    const std::optional<Json>& sale() const { return m_sale; }

    SellingTopBar* topBar() const { return m_top; }
    KitButton* leadingButton() const;
    KitText* titleText() const;
    KitButton* slipButton() const { return m_slip; }
    KitButton* holdButton() const { return m_hold; }
    EmptyState* emptyState() const { return m_empty; }
    ErrorBox* errorBox() const { return m_error; }
    // Whether the error box shows.
    bool errorShown() const;
    KitText* countText() const { return m_count; }
    KitButton* addMoreButton() const { return m_addMore; }
    // The line rows in the bill's order.
    QList<BillLineTile*> lineTiles() const;
    QWidget* linesGroup() const { return m_linesGroup; }
    QWidget* formGroup() const { return m_formGroup; }
    BillForm* form() const { return m_form; }
    BillTotals* totals() const { return m_totals; }
    // The checkout bar; hidden while the bill has no lines and in the receipt form.
    QWidget* checkoutBar() const { return m_bar; }
    KitText* totalText() const { return m_total; }
    SaveBillButton* saveButton() const { return m_save; }
    SaleReceiptView* receiptView() const { return m_receipt; }
    SaleDoneBar* doneBar() const { return m_done; }
    // Whether the two groups stand side by side (wide window).
    bool sideBySide() const { return m_wide; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _onCart();
    void _close();
    void _back();
    QCoro::Task<> _save();
    void _hold();
    void _syncLines();
    void _split(bool wide);
    void sync();

    Bill m_bill;
    BillBook& m_book;
    bool m_saving = false;
    std::optional<QString> m_problem;
    bool m_liveProblem = false;
    std::optional<Json> m_sale;
    bool m_focused = false;
    bool m_wide = false;

    SellingTopBar* m_top;
    KitButton* m_slip;
    KitButton* m_hold;
    QStackedWidget* m_body;
    EmptyState* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_errorHolder;
    ErrorBox* m_error;
    QBoxLayout* m_split;
    QWidget* m_linesGroup;
    KitText* m_count;
    KitButton* m_addMore;
    QWidget* m_linesBox;
    QHash<QString, BillLineTile*> m_tiles;
    QWidget* m_formGroup;
    BillForm* m_form;
    BillTotals* m_totals;
    QWidget* m_bar;
    KitText* m_total;
    SaveBillButton* m_save;
    SaleReceiptView* m_receipt = nullptr;
    SaleDoneBar* m_done = nullptr;
};

}  // namespace kasro
