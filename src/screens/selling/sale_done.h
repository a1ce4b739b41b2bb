// Around the moment a bill is saved: the save button of the checkout bar, the button that leads to the
// bills on hold, and the "Sale saved" page with its receipt, its actions and the "New sale" bar.
//
//     // The point-of-sale screen after a stored sale (BillSaved from submitBill):
//     openScreen(this, "sell.receipt", Json{{"sale", saved.sale}, {"no", toStd(saved.no)}})  (awaited)
//     // A page that shows the receipt in its own body:
//     body->addWidget(new SaleReceiptView(saved.sale, saved.no));
//     bottom->addWidget(new SaleDoneBar([this] { close(); }));
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app_state/bill_book.h"
#include "core/json.h"
#include "widgets/kit_button.h"

namespace kasro {

class CountBadge;
class IconGlyph;
class KitText;
class ReceiptActions;
class ReceiptCard;

// The save button of a bill: "Save sale" (or "Save quotation") in the accent colour, `height` high.
// While busy it shows a spinner, keeps its enabled look and ignores presses, so a second press
// during a save starts nothing.
class SaveBillButton : public KitButton {
    Q_OBJECT
public:
    SaveBillButton(bool quote, bool busy, std::function<void()> onSave, int height = 50, QWidget* parent = nullptr);
    void setQuote(bool quote);
    bool quote() const { return m_quote; }
    // The accent button's look at this height; its text is the theme's deep colour on the default
    // theme and the accent's own text colour on the others.
    static ButtonStyle styleFor(int height);

private:
    bool m_quote;
};

// The way to the bills on hold of a book: hidden while none is held. `iconOnly`: a pause icon with an
// amber count badge and the tooltip "Bills on hold" (the bill tabs); else an outlined button
// "On hold ({n})". Either opens the sheet of held bills. Follows the book's changes by itself.
class HeldBillsButton : public QWidget {
    Q_OBJECT
public:
    explicit HeldBillsButton(bool iconOnly, BillBook& book = BillBook::instance(), QWidget* parent = nullptr);
    bool iconOnly() const { return m_iconOnly; }
    // The button pressed by a tap (the icon button or the labelled one).
    QAbstractButton* button() const { return m_button; }
    // The count badge of the icon-only form (null on the labelled form).
    CountBadge* badge() const { return m_badge; }
    // The text shown on the labelled form, empty on the icon-only one.
    QString shownText() const;

private:
    void sync();
    bool m_iconOnly;
    BillBook& m_book;
    KitButton* m_button;
    CountBadge* m_badge = nullptr;
};

// The bar at the bottom of a "Sale saved" page: one filled "New sale" button (at most 520 wide, 50
// high on narrow layouts) that takes the keyboard focus when the bar first shows.
class SaleDoneBar : public QWidget {
    Q_OBJECT
public:
    explicit SaleDoneBar(std::function<void()> onNewSale, QWidget* parent = nullptr);
    KitButton* newSaleButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    KitButton* m_button;
    bool m_focused = false;
};

// The saved sale's receipt with its actions. While the sale's number still waits for the service
// ("S-new"), every data change reads the sale again by its uid (one read at a time; signals that come
// meanwhile are dropped) until the number arrives; it never reads on its own start.
class SaleReceiptView : public QWidget {
    Q_OBJECT
public:
    // `sale`: the stored sale document; `no`: the number answered when it was stored (shown when the
    // document has no "ref").
    SaleReceiptView(Json sale, QString no, QWidget* parent = nullptr);

    // The document shown now.
    const Json& sale() const { return m_sale; }
    // The document's "ref", else the number it was opened with.
    QString ref() const;
    bool checking() const { return m_checking; }

    KitText* titleText() const { return m_title; }
    // "<number>, <total>".
    KitText* numberLine() const { return m_numberLine; }
    // "Udhaar <amount> added to <customer>"; hidden when nothing is due.
    KitText* udhaarLine() const { return m_udhaar; }
    ReceiptActions* actions() const { return m_actions; }
    ReceiptCard* card() const { return m_card; }

private:
    void sync();
    QCoro::Task<> _changed();

    Json m_sale;
    QString m_no;
    bool m_checking = false;
    KitText* m_title;
    KitText* m_numberLine;
    KitText* m_udhaar;
    ReceiptActions* m_actions;
    ReceiptCard* m_card;
};

// The full page after a sale on the point-of-sale screen: "Sale saved" with a close button, the
// receipt view and the "New sale" bar. Close, Escape and "New sale" close the page (no value).
class SaleReceiptScreen : public QWidget {
    Q_OBJECT
public:
    SaleReceiptScreen(Json sale, QString no, QWidget* parent = nullptr);
    KitButton* closeButton() const { return m_close; }
    KitText* titleText() const { return m_title; }
    SaleReceiptView* view() const { return m_view; }
    SaleDoneBar* doneBar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _close();
    KitButton* m_close;
    KitText* m_title;
    SaleReceiptView* m_view;
    SaleDoneBar* m_bar;
};

// Fills a selling page with the theme's page colour.
void paintPageBackground(QWidget* page);

// The top bar of the selling pages: panel colour, a line below, a leading icon button, the title and
// trailing actions.
class SellingTopBar : public QWidget {
    Q_OBJECT
public:
    SellingTopBar(const Icon& leadingIcon, const QString& leadingTip, QWidget* parent = nullptr);
    KitButton* leading() const { return m_leading; }
    KitText* titleText() const { return m_title; }
    void setLeading(const Icon& icon, const QString& englishTip);
    // Adds a trailing icon button with a translated tooltip.
    KitButton* addAction(const Icon& icon, const QString& englishTip);
    // The icon buttons' look in a top bar.
    static ButtonStyle iconStyle(const QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitButton* m_leading;
    KitText* m_title;
    QString m_leadingTip;
};

}  // namespace kasro
