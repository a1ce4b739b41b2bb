// The parts of the Add stock page: the product panel with its painted list of line cards (one real
// card over the line being edited), and the supplier and payment cards (beside the panel on the wide
// layout, in the save sheet on the narrow).
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/json.h"

class QAbstractScrollArea;
class QComboBox;
class QLineEdit;
class QPainter;
class QStackedWidget;
class QVBoxLayout;

namespace kasro {

class BusyButton;
class ChoiceChip;
class DateField;
class EmptyState;
class FilterChipsRow;
class FormField;
class InfoRow;
class ItemIcon;
class IconGlyph;
class KitButton;
class KitCombo;
class KitSwitch;
class KitText;
class LoadingView;
class PayAccountChips;
class Pill;
class PurchaseEntry;
class PurchaseFormScreen;
class PurchaseRows;
class SearchField;

// A box with a border (red when bad) that shows a text and answers a tap: the expiry.
class PurchaseBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit PurchaseBox(QWidget* parent = nullptr);
    void setShown(const QString& text, bool placeholder, bool bad);
    QString shownText() const { return m_text; }
    bool bad() const { return m_bad; }
    QSize sizeHint() const override;
    // Room for the whole text: a date is never cut ("20 Jan 2...").
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_placeholder = true;
    bool m_bad = false;
};

// One product's line card: header, fields, conversion line and notes. The panel keeps one as the
// editor of the line being worked on, and one per shape as a stamp it paints the other lines with.
class PurchaseLineCard : public QWidget {
    Q_OBJECT
public:
    PurchaseLineCard(PurchaseFormScreen* form, Json product, bool wide, QWidget* parent = nullptr);
    // Shows another product of the same shape (a stamp moving from line to line).
    void setProduct(Json product);
    // Tab past the last field, or back past the first, asks this (true: next) to go on to another card.
    void setStepOut(std::function<bool(bool next)> stepOut) { m_stepOut = std::move(stepOut); }
    // Where Tab enters the card from the card before it, and back-tab from the one after.
    QWidget* firstField() const;
    QWidget* lastField() const;
    const QString& uid() const { return m_uid; }
    const Json& product() const { return m_product; }
    bool wide() const { return m_wide; }
    // Pushes the line into the widgets (never over the text being typed).
    void sync();

    KitText* nameText() const { return m_name; }
    KitText* stockText() const { return m_stock; }
    Pill* includedPill() const { return m_included; }
    KitText* totalText() const { return m_total; }
    KitButton* clearButton() const { return m_clear; }
    KitCombo* batchBox() const { return m_batch; }
    QLineEdit* batchNoEdit() const { return m_batchNo; }
    KitButton* batchNoClose() const { return m_batchNoClose; }
    QLineEdit* qtyEdit() const { return m_qty; }
    KitCombo* unitBox() const { return m_unit; }
    QLineEdit* costEdit() const { return m_cost; }
    QLineEdit* priceEdit() const { return m_price; }
    PurchaseBox* expiryBox() const { return m_expiry; }
    KitText* conversionText() const { return m_conversion; }
    KitText* noteText() const { return m_note; }
    KitText* label(const QString& key) const { return m_labels.value(key); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    PurchaseEntry& line() const;
    QWidget* cell(const QString& key, QWidget* control);
    QLineEdit* numberEdit();
    void syncBatches();
    void syncUnits();

    PurchaseFormScreen* m_form;
    Json m_product;
    QString m_uid;
    bool m_wide;
    bool m_syncing = false;
    QStackedWidget* m_mark;
    ItemIcon* m_icon;
    KitText* m_name;
    KitText* m_stock;
    Pill* m_included;
    KitText* m_total;
    KitButton* m_clear;
    QStackedWidget* m_batchStack;
    KitCombo* m_batch;
    QLineEdit* m_batchNo;
    KitButton* m_batchNoClose;
    QLineEdit* m_qty;
    KitCombo* m_unit = nullptr;
    QLineEdit* m_cost;
    QLineEdit* m_price;
    QList<KitText*> m_currency;
    PurchaseBox* m_expiry;
    KitText* m_conversion;
    KitText* m_note;
    QHash<QString, KitText*> m_labels;
    QString m_batchKey;
    std::function<bool(bool)> m_stepOut;
};

// The product panel: search, camera, new product, the filter chips and the list of line cards. The
// cards are painted rows of one list view; the line being edited gets the one real card over its row.
class PurchasePanel : public QWidget {
    Q_OBJECT
public:
    PurchasePanel(PurchaseFormScreen* form, QWidget* parent = nullptr);
    ~PurchasePanel() override;
    void sync();
    void setWide(bool wide);
    // A new search or filter shows its list from the top.
    void toTop();

    SearchField* search() const { return m_search; }
    KitButton* cameraButton() const { return m_camera; }
    KitButton* newProductButton() const { return m_newProduct; }
    FilterChipsRow* chips() const { return m_chips; }
    LoadingView* loadingView() const { return m_loading; }
    EmptyState* emptyState() const { return m_empty; }
    KitButton* addAsNewButton() const { return m_addAsNew; }
    QAbstractScrollArea* scroller() const;
    KitText* loadingMore() const { return m_more; }
    // The uids of the products listed, in list order.
    const QList<QString>& shown() const { return m_order; }
    // The real card of a listed product, made the editor of its row (the card edited before goes
    // back to being painted); null when the product is not listed.
    PurchaseLineCard* card(const QString& uid);
    PurchaseLineCard* editor() const { return m_editor; }
    // Moves the editing on from that product's card to the next (or previous) listed one and puts the
    // focus on its first (or last) field; false at either end of the list.
    bool stepFrom(const QString& uid, bool next);

    // For the list view: a row's height and paint, a press on a row, the editor's place.
    int rowHeight(int row, int width);
    void paintRow(QPainter& painter, const QRect& rect, int row);
    void pressRow(int row, const QPoint& viewportPoint);
    void placeEditor();

private:
    void syncEmpty();
    // Grows the list by 30 once its end is in view (after the frame, when nothing changed meanwhile).
    void checkEnd();
    const Json& productAt(int row) const;
    void dropEditor();
    // The card that paints rows of that product's shape, showing that product, laid out at width.
    PurchaseLineCard* stamp(const Json& product, int width);

    PurchaseFormScreen* m_form;
    bool m_wide = false;
    SearchField* m_search;
    KitButton* m_camera;
    KitButton* m_newProduct;
    FilterChipsRow* m_chips;
    QStackedWidget* m_stack;
    LoadingView* m_loading;
    QWidget* m_emptyBox;
    EmptyState* m_empty = nullptr;
    KitButton* m_addAsNew = nullptr;
    QString m_emptyKey;
    PurchaseRows* m_rows;
    KitText* m_more;
    QList<int> m_list;       // catalogue positions of the rows
    QList<QString> m_order;  // their uids
    QPointer<PurchaseLineCard> m_editor;
    QHash<bool, PurchaseLineCard*> m_stamps;  // by whether the product has several levels
    // Heights of untouched cards by shape and width: every row of a long list is measured at each layout.
    QHash<QString, int> m_plainHeights;
    bool m_hasMore = false;
    bool m_endCheckPosted = false;
};

// The supplier card and the payment card.
class PurchaseDetails : public QWidget {
    Q_OBJECT
public:
    PurchaseDetails(PurchaseFormScreen* form, std::function<void()> onSave, QWidget* parent = nullptr);
    void sync();

    KitCombo* supplierBox() const { return m_supplier; }
    KitText* supplierHelp() const { return m_supplierHelp; }
    KitButton* newSupplierButton() const { return m_newSupplier; }
    FormField* invoiceField() const { return m_invoice; }
    DateField* dateField() const { return m_date; }
    InfoRow* itemsRow() const { return m_items; }
    InfoRow* totalRow() const { return m_totalRow; }
    ChoiceChip* payChip(const QString& mode) const { return m_payChips.value(mode); }
    FormField* paidField() const { return m_paid; }
    PayAccountChips* accountChips() const { return m_accounts; }
    InfoRow* payableRow() const { return m_payable; }
    KitText* payableHint() const { return m_payableHint; }
    KitSwitch* pricesSwitch() const { return m_prices; }
    FormField* noteField() const { return m_note; }
    BusyButton* saveButton() const { return m_save; }

private:
    void syncSuppliers();

    PurchaseFormScreen* m_form;
    std::function<void()> m_onSave;
    bool m_syncing = false;
    KitCombo* m_supplier;
    KitText* m_supplierLabel;
    KitText* m_supplierHelp;
    KitButton* m_newSupplier;
    QString m_supplierKey;
    FormField* m_invoice;
    DateField* m_date;
    InfoRow* m_items;
    InfoRow* m_totalRow;
    QHash<QString, ChoiceChip*> m_payChips;
    FormField* m_paid;
    PayAccountChips* m_accounts;
    InfoRow* m_payable;
    KitText* m_payableHint;
    KitSwitch* m_prices;
    KitText* m_pricesTitle;
    KitText* m_pricesSub;
    FormField* m_note;
    BusyButton* m_save;
};

}  // namespace kasro
