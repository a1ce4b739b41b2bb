// The Reports page: for one date range the sales figures, the charts and lists of what sold, the
// money received, the purchases, the stock now, the rush hours and the dead stock.
#pragma once

#include <QList>
#include <QPointer>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/day_range.h"
#include "widgets/page_frame.h"
#include "widgets/tone.h"

class QScrollArea;
class QVBoxLayout;

namespace kasro {

class BarList;
class DeadStockCard;
class EmptyState;
class KitButton;
class RangeChips;
class RowList;
class RushHoursCard;
class SalesChart;

class ReportsScreen : public PageFrame {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget* parent = nullptr);

    // One figure tile as the page lays it out.
    struct Tile {
        QString label;  // English
        QString value;
        QString note;  // shown as given
        QString icon;
        Tone tone = Tone::neutral;
    };
    static QList<Tile> salesTiles(const Json& answer, bool seeCost, const QString& currency);
    static QList<Tile> stockTiles(const Json& answer, bool seeCost, const QString& currency);
    // 4 tiles a row from a content width of 1000, 3 from 640, else 2.
    static int tilesPerRow(double width);
    // "All dates", or "05 Mar 2025 to 31 Mar 2025".
    static QString rangeLine(const DateRangeChoice& range);
    // A day row's title: "Mon, 05 Mar 2025".
    static QString dayTitle(const QString& day);

    const DateRangeChoice& range() const { return m_range; }
    void _setRange(const DateRangeChoice& choice);
    bool allowed() const;

    RangeChips* rangeChips() const { return m_chips; }
    AsyncView<Json>* view() const { return m_view; }
    EmptyState* noAccess() const { return m_noAccess; }
    // What the current answer shows (none before it).
    const QList<Tile>& shownSalesTiles() const { return m_salesTiles; }
    const QList<Tile>& shownStockTiles() const { return m_stockTiles; }
    int shownTilesPerRow() const { return m_perRow; }
    bool cardsSideBySide() const { return m_sideBySide; }
    SalesChart* chart() const { return m_chart; }
    // The days the chart shows (the last 31 at most).
    int chartBars() const { return m_chartBars; }
    BarList* bestSelling() const { return m_best; }
    BarList* moneyIn() const { return m_moneyIn; }
    RowList* topRows() const { return m_topRows; }
    RowList* dayRows() const { return m_dayRows; }
    KitButton* statementButton() const { return m_statement; }
    QWidget* noSales() const { return m_noSales; }
    RushHoursCard* rushHours() const { return m_rush; }
    DeadStockCard* deadStock() const { return m_dead; }
    // The content width the tiles are laid out in.
    double contentWidth() const;
    // Lays the figures out from a summary answer.
    void _build(const Json& answer);

protected:
    void retranslate() override;
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeView();
    QCoro::Task<> openStatements();

    QList<DateRangeChoice> m_choices;
    DateRangeChoice m_range;
    QVBoxLayout* m_col;
    QWidget* m_main;
    EmptyState* m_noAccess;
    RangeChips* m_chips;
    AsyncView<Json>* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_scrollCol = nullptr;
    QWidget* m_figures = nullptr;
    QWidget* m_pair = nullptr;
    RushHoursCard* m_rush = nullptr;
    DeadStockCard* m_dead = nullptr;
    QList<Tile> m_salesTiles;
    QList<Tile> m_stockTiles;
    int m_perRow = 0;
    bool m_sideBySide = false;
    bool m_pairLaid = false;
    SalesChart* m_chart = nullptr;
    int m_chartBars = 0;
    BarList* m_best = nullptr;
    BarList* m_moneyIn = nullptr;
    RowList* m_topRows = nullptr;
    RowList* m_dayRows = nullptr;
    KitButton* m_statement = nullptr;
    QWidget* m_noSales = nullptr;
    Json m_top = Json::array();
    Json m_days = Json::array();
};

}  // namespace kasro
