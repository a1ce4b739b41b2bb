// The bill extras of the selling screens: holding a bill and the sheet of held bills, the table
// sheet, the add-ons sheet and the extras block under a bill line (quick weights, serial numbers,
// the kitchen note).
#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app_state/bill_book.h"
#include "app_state/cart_model.h"
#include "core/json.h"
#include "widgets/choice_chip.h"

class QLineEdit;
class QScrollArea;

namespace kasro {

class AppSheet;
class KitButton;
class KitText;

// Quick weights of a line sold by weight, in grams.
inline const QList<int> kQuickWeights{250, 500, 750, 1000, 2000};
constexpr int kSerialTextMax = 600;
constexpr int kKitchenNoteMax = 200;

// "250 g" below a kilogram, "1 kg" from there.
QString quickWeightLabel(int grams);

// Puts a bill with lines on hold; a toast tells where to find it when the book took it.
void holdBill(QWidget* context, const Bill& cart, BillBook& book = BillBook::instance());
// The sheet of held bills; ends when it closes.
QCoro::Task<> showHeldBills(QWidget* context, BillBook& book = BillBook::instance());
// The table sheet of a bill; opens nothing when no hall is offered for selling.
QCoro::Task<> pickTableSheet(QWidget* context, Bill cart, BillBook& book = BillBook::instance());
// The add-ons sheet for a line's product; every tap adds one add-on to the bill.
QCoro::Task<> pickAddonsSheet(QWidget* context, Bill cart, QString name, BillBook& book = BillBook::instance());

// Lays its children out as a grid of tiles at most maxTile wide, in a width-to-height ratio.
class RatioTileGrid : public QWidget {
    Q_OBJECT
public:
    RatioTileGrid(int maxTile, double ratio, int gap, QWidget* parent = nullptr);
    void setTiles(const QList<QWidget*>& tiles);
    const QList<QWidget*>& tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    QList<QWidget*> m_tiles;
    int m_maxTile;
    double m_ratio;
    int m_gap;
};

// One table of the table sheet.
class TableTile : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Own, InUse, Free };
    TableTile(const QString& name, Look look, bool busy, QWidget* parent = nullptr);
    Look look() const { return m_look; }
    QString name() const { return m_name; }
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_name;
    Look m_look;
    bool m_busy;
};

// The held-bills sheet's content: follows the book while it is open.
class HeldBillsPanel : public QWidget {
    Q_OBJECT
public:
    HeldBillsPanel(BillBook& book, AppSheet* sheet, QWidget* parent = nullptr);
    // One per held bill, in the book's order.
    struct Row {
        Bill bill;
        KitText* title;
        KitText* detail;
        KitButton* resume;
        KitButton* remove;
    };
    const QList<Row>& rows() const { return m_rows; }
    KitText* emptyText() const { return m_empty; }
    // The row's two lines as shown.
    static QString titleOf(const CartModel& bill);
    QString detailOf(const CartModel& bill) const;

private:
    void rebuild();
    void resumeBill(const Bill& bill);
    QCoro::Task<> removeBill(Bill bill);

    BillBook& m_book;
    QPointer<AppSheet> m_sheet;
    QString m_currency;
    double m_taxPercent;
    QWidget* m_list;
    QScrollArea* m_scroll;
    KitText* m_empty;
    QList<Row> m_rows;
};

// The table sheet's content.
class TablePanel : public QWidget {
    Q_OBJECT
public:
    TablePanel(Bill cart, Json halls, QSet<QString> busy, AppSheet* sheet, QWidget* parent = nullptr);
    int shownHall() const { return m_shown; }
    void showHall(int index);
    KitText* heading() const { return m_heading; }
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    QList<TableTile*> tiles() const;
    KitButton* noTableButton() const { return m_noTable; }

private:
    void fillTiles();

    Bill m_cart;
    Json m_halls;
    QSet<QString> m_busy;
    QPointer<AppSheet> m_sheet;
    int m_shown = 0;
    KitText* m_heading = nullptr;
    QList<ChoiceChip*> m_chips;
    RatioTileGrid* m_grid;
    KitButton* m_noTable;
};

// The add-ons sheet's content: the add-ons and currency as they were when it opened.
class AddonsPanel : public QWidget {
    Q_OBJECT
public:
    AddonsPanel(Bill cart, const QString& name, Json addons, QString currency, AppSheet* sheet,
                QWidget* parent = nullptr);
    const QList<QAbstractButton*>& tiles() const { return m_tiles; }
    KitButton* doneButton() const { return m_done; }

private:
    void tap(const Json& product);

    Bill m_cart;
    QPointer<AppSheet> m_sheet;
    QList<QAbstractButton*> m_tiles;
    KitButton* m_done;
};

// The extras block under one bill line. Its fields start from the line once and are never written
// again from it: the line rows keep one block per bill id and line key.
class BillLineExtras : public QWidget {
    Q_OBJECT
public:
    BillLineExtras(Bill cart, const CartLine& line, BillBook& book = BillBook::instance(), QWidget* parent = nullptr);

    static bool shows(const CartModel& cart, const CartLine& line);

    QString billId() const { return m_billId; }
    QString lineKey() const { return m_key; }
    const QList<ChoiceChip*>& weightChips() const { return m_weights; }
    KitText* weightText() const { return m_weightText; }
    QLineEdit* serialField() const { return m_serials; }
    KitText* serialCount() const { return m_serialCount; }
    QLineEdit* noteField() const { return m_note; }
    KitButton* addonsButton() const { return m_addons; }

private:
    // The quantity texts follow the bill; the fields do not.
    void syncFromBill();
    std::optional<CartLine> currentLine() const;

    Bill m_cart;
    BillBook& m_book;
    QString m_billId;
    QString m_key;
    QString m_name;
    QList<ChoiceChip*> m_weights;
    KitText* m_weightText = nullptr;
    QLineEdit* m_serials = nullptr;
    KitText* m_serialCount = nullptr;
    QLineEdit* m_note = nullptr;
    KitButton* m_addons = nullptr;
};

}  // namespace kasro
