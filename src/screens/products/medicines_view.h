// The product list: paged, searchable, filtered by stock state and category, with the barcode lookup
// from the camera, from keyboard-wedge scanners and from the search field. Narrow: painted product
// cards under the search; wide: a desktop table with the pager.
#pragma once

#include <QCoroTask>
#include <QPainter>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "data/scan.h"
#include "widgets/paged.h"
#include "widgets/stock_kit.h"
#include "widgets/tone.h"
#include "widgets/web_table.h"

class QStackedLayout;

namespace kasro {

class EmptyState;
class FloatingButton;
class KeyboardScanListener;
class KitButton;
class KitCombo;
class SearchField;

// What a product row is, read once: the states both layouts colour by.
struct _ProductState {
    bool shared = false;   // an item of the shared product list
    bool made = false;     // made to order
    bool raw = false;      // raw material
    bool off = false;      // turned off
    bool out = false;      // nothing to sell
    bool low = false;      // at or under its reorder level
    bool expired = false;  // holds expired stock
    static _ProductState of(const Json& row);
};

// The price a list row shows: "-" when nothing is priced, else the pack price.
QString medicinePriceText(const Json& product, const QString& currency);

// The wide table's compact status label: 11-point semi-bold on the tone's colours.
struct _TinyPill {
    QString text;  // English; painted translated unless `data`
    Tone tone = Tone::neutral;
    bool data = false;  // shown as given ("2 Box expired")
    QString shown() const;
    int width() const;
    void paint(QPainter& painter, const QRectF& box) const;
    static constexpr int kHeight = 20;
};

// The narrow list's product card: picture in its tone, name and details, stock pills at the right.
struct _MedicineTile {
    struct Pill {
        QString text;  // as shown
        Tone tone;
    };
    // Description, category and price that are not empty, joined by " · ".
    static QString subtitle(const Json& row, const QString& currency);
    static Tone pictureTone(const Json& row);
    static QList<Pill> pills(const Json& row);
    static RowPainter painter();
};

class MedicinesView : public QWidget {
    Q_OBJECT
public:
    // `filter` is the first filter key (empty: all products); `tag` names the add button, so that two
    // lists on screen never share one ("addMedicine" on the Products page).
    MedicinesView(const QString& filter = {}, const QString& tag = {}, QWidget* parent = nullptr);

    static constexpr int kPageSize = 100;

    // The filter chips: key and English label, "Has expired" only for kinds that track expiry.
    static FilterChipsRow::Options _filters();
    // "1 product", "1,250 products", "250 products, 40 in your list".
    static QString _countText(qint64 total, qint64 own);
    // The empty state's title and message for what is set.
    static QString emptyTitle(bool anySet);
    static QString emptyMessage(bool anySet, bool wide);
    // The table's columns: 5, or 7 for those who may see costs.
    static QList<WebCol> columns(bool costs);
    // One table row's cells (serial: the row's number).
    static QList<WebCell> _row(const Json& row, qint64 serial, const QString& currency, bool costs);
    // The sale price cell's second line: each level above one unit, largest first ("Rs 120 a Box · ...").
    static QString levelPrices(const Json& row, const QString& currency);

    // The barcode lookup among the shop's own products: an ok result names the product; no match or a
    // failed request is an unknown code.
    static QCoro::Task<ScanResult> _lookup(QString code);
    // The product and the code it carries (the scanned code or its 12/13-digit twin); none when no
    // own product carries either.
    struct Found {
        Json product;
        QString code;
    };
    static QCoro::Task<std::optional<Found>> _find(QString code);

    // Puts a code into the search: the field's text and the query, one reload.
    void _show(const QString& code);
    // A scanner burst: the search at once, then the lookup and its sound.
    QCoro::Task<> _keyScan(QString code);
    // Enter in the search field: a barcode-like text is also looked up.
    void _submitted(const QString& text);
    // The camera scanner, "Find by barcode".
    QCoro::Task<> _scan();

    QString filter() const { return m_filter; }
    QString query() const { return m_query; }
    QString category() const { return m_category; }
    QString tag() const { return m_tag; }
    void setFilter(const QString& key);
    void setQuery(const QString& query);
    void setCategory(const QString& uid);
    // "meds|q|filter|category" narrow, "medsw|..." wide.
    QString listKey(bool wide) const;
    bool wide() const;
    const Json& categories() const { return m_categories; }

    KeyboardScanListener* listener() const { return m_listener; }
    SearchField* search() const { return m_search; }
    KitButton* scanButton() const { return m_scan; }
    KitCombo* categoryBox() const { return m_cat; }
    FilterChipsRow* chips() const { return m_chips; }
    PagedList* list() const { return m_list; }
    KitText* countLine() const { return m_count; }
    FloatingButton* floatingAdd() const { return m_fab; }
    FilterChipsRow* wideChips() const { return m_wideChips; }
    KitCombo* wideCategoryBox() const { return m_wideCat; }
    SearchField* wideSearch() const { return m_wideSearch; }
    KitButton* wideScanButton() const { return m_wideScan; }
    PagedView* wideView() const { return m_wideView; }
    WebTableList* table() const { return m_table; }
    KitText* wideCount() const { return m_wideCount; }
    EmptyState* wideEmpty() const { return m_wideEmpty; }
    const PagedData& wideData() const { return m_wideData; }
    // The view on screen: the narrow list's or the wide table's.
    PagedView* shownView() const;
    const PagedData& shownData() const;

    QCoro::Task<> _loadCategories();
    QCoro::Task<> _add();
    QCoro::Task<> _open(QString uid);

protected:
    void showEvent(QShowEvent* event) override;

private:
    PagedView::Loader loader() const;
    void restart();
    void applyNarrow(const PagedData& data);
    void applyWide(const PagedData& data);
    void fillCategories(KitCombo* box);
    void sync();

    QString m_filter;
    QString m_tag;
    QString m_query;
    QString m_category;
    Json m_categories = Json::array();
    bool m_shown = false;
    PagedData m_wideData;

    KeyboardScanListener* m_listener;
    QStackedLayout* m_stack;
    QWidget* m_blank;
    QWidget* m_narrow;
    SearchField* m_search;
    KitButton* m_scan;
    KitCombo* m_cat;
    FilterChipsRow* m_chips;
    PagedList* m_list;
    QWidget* m_countBox;
    KitText* m_count;
    FloatingButton* m_fab;
    QWidget* m_wide;
    FilterChipsRow* m_wideChips;
    KitCombo* m_wideCat;
    SearchField* m_wideSearch;
    KitButton* m_wideScan;
    PagedView* m_wideView;
    WebTableList* m_table;
    QStackedLayout* m_wideBody;
    QWidget* m_wideFooter;
    KitText* m_wideCount;
    QWidget* m_wideEmptyBox;
    EmptyState* m_wideEmpty;
};

}  // namespace kasro
