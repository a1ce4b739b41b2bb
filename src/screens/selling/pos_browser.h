// The product side of the selling screen: the loaded catalogue with its search texts and barcode
// index, the model of the products shown, the delegate that paints them as desk rows, phone rows or
// grid tiles (and finds which part of one a tap hit), and the chip rows above them.
#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app_state/bill_book.h"
#include "core/json.h"
#include "data/scan.h"
#include "screens/common/pos_pictures.h"
#include "widgets/fonts.h"
#include "widgets/tone.h"

class QHBoxLayout;
class QScrollArea;
class QSvgRenderer;

namespace kasro {

class KitText;

// The products last loaded, each with its search text (`_s`), and what the screen asks of them.
// The search texts sit beside the records rather than inside them: built once per load all the
// same, and the records stay as the store answered them.
class PosCatalogue {
public:
    // Takes a new product list: builds the search texts and the indexes.
    void set(Json products);
    const Json& products() const { return m_products; }
    int size() const { return int(m_products.size()); }
    bool isEmpty() const { return m_products.empty(); }
    const Json& at(int index) const { return m_products[size_t(index)]; }

    // The lower-case name, generic name and three barcodes, one blank between each two.
    static QString searchText(const Json& product);
    // `_s` of the product at that position.
    QString searchTextOf(int index) const;
    // Positions of the products in the category (all when empty) whose search text holds the query
    // (any case), in the loaded order.
    QList<int> visible(const QString& query, const QString& category) const;
    // Answers exactly as findBarcode over the loaded list, through an index built per load.
    std::optional<BarcodeMatch> find(const QString& code) const;
    // Position of the product with that uid, -1 for none.
    int indexOf(const QString& uid) const { return m_byUid.value(uid, -1); }
    // (category name, product count), sorted by the name in lower case.
    QList<std::pair<QString, int>> categories() const;

private:
    Json m_products = Json::array();
    QStringList m_search;
    QStringList m_category;
    QHash<QString, int> m_byCode;
    QHash<QString, int> m_byUid;
};

// A product list as the selling screen takes it over: its catalogue with the indexes, and the add-ons.
struct PosLoaded {
    PosCatalogue catalogue;
    Json addons = Json::array();
};
// Builds it from a loaded list (taken over); safe on any thread.
std::shared_ptr<PosLoaded> posLoaded(Json list);

// The products shown: positions into the catalogue.
class PosProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PosProductModel(const PosCatalogue* catalogue, QObject* parent = nullptr);
    void setRows(QList<int> rows);
    const QList<int>& rows() const { return m_rows; }
    const Json& product(int row) const { return m_catalogue->at(m_rows.at(row)); }
    // Every row repaints (the bill changed, or the theme).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const PosCatalogue* m_catalogue;
    QList<int> m_rows;
};

// The list or grid of the products shown, with room left under its last row.
class PosProductView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    void setBottomSpace(int px) {
        if (px != bottomSpace()) setViewportMargins(0, 0, 0, px);
    }
    int bottomSpace() const { return viewportMargins().bottom(); }
};

// What one product shows, worked out from its record and the current bill.
struct PosItemFacts {
    double stock = 0;
    bool made = false;
    bool out = false;
    bool low = false;
    double inBill = 0;
    PackLevels levels;
    PackLevel sell{QStringLiteral("unit"), QStringLiteral("Unit"), 1};
    double unitPrice = 0;

    static PosItemFacts of(const Json& product, const CartModel* bill);
    bool isInBill() const { return inBill > 0; }
};

// Paints the rows and tiles. Taps come back through onAdd and onLess with the model row.
class PosProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { desk, phone, tile };
    enum class Hit { none, add, less, more };
    static constexpr int kDeskRowHeight = 60;
    static constexpr int kPhoneRowHeight = 80;
    static constexpr int kTileHeight = 178;
    static constexpr int kTileMaxWidth = 190;
    static constexpr int kTileGap = 8;
    // Tiles at least this wide show "One less" with its label.
    static constexpr int kTileWithLabel = 172;

    PosProductDelegate(PosProductModel* model, std::function<const CartModel*()> bill, PosPictures* pictures,
                       QObject* parent = nullptr);
    void setKind(Kind kind) { m_kind = kind; }
    Kind kind() const { return m_kind; }
    std::function<void(int row)> onAdd;
    std::function<void(int row)> onLess;

    // The tile or row of a product inside its cell.
    static QRect cardRect(Kind kind, const QRect& cell);
    // The "One less" button of a tile, the stepper's buttons and the add icon of a phone row.
    static QRect lessRect(Kind kind, const QRect& cell);
    static QRect moreRect(Kind kind, const QRect& cell);
    static QRect addIconRect(Kind kind, const QRect& cell);
    static Hit hitAt(Kind kind, const QRect& cell, const QPoint& at, bool inBill);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void paintDesk(QPainter& p, const QRect& r, const Json& product, const PosItemFacts& f) const;
    void paintPhone(QPainter& p, const QRect& r, const Json& product, const PosItemFacts& f) const;
    void paintTile(QPainter& p, const QRect& r, const Json& product, const PosItemFacts& f) const;

    PosProductModel* m_model;
    std::function<const CartModel*()> m_bill;
    PosPictures* m_pictures;
    Kind m_kind = Kind::desk;
};

// A stadium chip of the category and top-seller rows.
class PosChip : public QAbstractButton {
    Q_OBJECT
public:
    PosChip(QString label, QString count, bool selected, Json iconRecord, bool compact, PosPictures* pictures = nullptr,
            QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_count;
    bool m_selected;
    Json m_icon;  // null: no picture; an object: a category's picture; "all": the grid mark
    bool m_compact;
    QPointer<PosPictures> m_pictures;
};

// A row of chips that scrolls sideways, with an optional label before them.
class PosChipRow : public QWidget {
    Q_OBJECT
public:
    PosChipRow(int height, QWidget* parent = nullptr);
    // Replaces the chips (owned by the row).
    void setChips(const QString& label, const QList<PosChip*>& chips);
    QList<PosChip*> chips() const { return m_chips; }
    KitText* labelText() const { return m_label; }

private:
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QHBoxLayout* m_row;
    KitText* m_label;
    QList<PosChip*> m_chips;
};

}  // namespace kasro
