// The items sold report: per product, for a date range, the stock at its start, what came in, what
// sold and for how much, and what remained; searchable, by category, sold items or all with stock.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QWidget>

#include "core/json.h"

namespace kasro {

class ChoiceChip;
class KitCombo;
class KitText;
class ReportLoader;
class RowList;
class SearchField;

class ItemsSoldView : public QWidget {
    Q_OBJECT
public:
    ItemsSoldView(QString from, QString to, QString label, QMargins insets, QWidget* parent = nullptr);

    // One value cell of a row: its label (English), the answer key, its text and whether it is bold.
    struct Cell {
        QString label;
        QString key;
        QString text;
        bool bold = false;
    };
    static QList<Cell> cells(const Json& row);
    // "0" for 0, else the quantity split into the product's pack levels.
    static QString qtyText(const Json& row, const QString& key);
    // The colour of a value cell (read at paint time from the theme).
    static QColor toneOf(const Json& row, const QString& key);
    // The name cell's second line: category and "{n} bills", else the unit.
    static QString subOf(const Json& row);
    // The loader key: "items|from|to|category|q|true/false".
    QString listKey() const;

    const QString& query() const { return m_q; }
    const QString& category() const { return m_category; }
    bool showAll() const { return m_all; }
    void setQuery(const QString& q);
    void setCategory(const QString& uid);
    void setShowAll(bool all);

    SearchField* search() const { return m_search; }
    KitCombo* categoryBox() const { return m_categoryBox; }
    KitText* categoryLabel() const { return m_categoryLabel; }
    ChoiceChip* soldChip() const { return m_soldChip; }
    ChoiceChip* allChip() const { return m_allChip; }
    ReportLoader* loader() const { return m_loader; }
    RowList* list() const { return m_list; }
    const Json& rows() const { return *m_rows; }
    // The three totals as shown: items sold, sales, items listed.
    QStringList totals() const;
    bool wide() const { return m_wide; }
    void open(int row);
    // Shows an answer of the items sold path.
    void _apply(const Json& answer);

private:
    void restart();
    void syncTotals();
    void syncChips();
    void layoutFor(bool wide);
    QCoro::Task<> loadCategories();

    QString m_from;
    QString m_to;
    QString m_label;
    QMargins m_insets;
    QString m_q;
    QString m_category;
    bool m_all = false;
    bool m_wide = false;
    Json m_categories = Json::array();
    // The rows shown: the loader's answer where the loader keeps it (up to 3,000 rows are not copied),
    // else m_ownRows.
    const Json* m_rows = &m_ownRows;
    Json m_ownRows = Json::array();
    SearchField* m_search;
    KitCombo* m_categoryBox;
    KitText* m_categoryLabel;
    ChoiceChip* m_soldChip;
    ChoiceChip* m_allChip;
    QWidget* m_filters;
    ReportLoader* m_loader;
    RowList* m_list;
    QWidget* m_totalsBox;
    QList<KitText*> m_totalValues;
    QList<KitText*> m_totalNotes;
    QWidget* m_emptyBox;
    QWidget* m_footBox;
};

}  // namespace kasro
