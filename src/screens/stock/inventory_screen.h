// The Inventory page: the stock as a whole. A strip of summary cards (stock and retail value, low and
// out of stock, expiring and expired batches) over tabs for the stock in hand, the low-stock list,
// expiring and expired batches and the stock history.
#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "core/json.h"
#include "widgets/async_view.h"
#include "widgets/page_frame.h"
#include "widgets/paged.h"
#include "widgets/tone.h"

class QHBoxLayout;

namespace kasro {

class KitButton;
class SearchField;
class WebButton;
class _TabStrip;

// The summary cards, from one summary record.
class _SummaryStrip : public QWidget {
    Q_OBJECT
public:
    struct Card {
        QString label;  // English
        QString value;  // as shown
        Tone tone = Tone::ok;
        QString line;  // as shown; empty for none
    };
    // The cards a summary makes, in order, by the rules of who may see costs and the expiry feature.
    static QList<Card> cards(const Json& summary, bool costs, bool expiry, qint64 shopDays, const QString& currency);
    // The colour a card's value takes: the tone's, the ok tone in the deep primary.
    static QColor valueColor(Tone tone);

    explicit _SummaryStrip(QWidget* parent = nullptr);
    void setSummary(const Json& summary);
    const QList<Card>& shown() const { return m_cards; }

private:
    void sync();
    Json m_summary = Json::object();
    QList<Card> m_cards;
    QHBoxLayout* m_row;
};

// The low-stock tab: a search and the products at or under their reorder level.
class _LowStockView : public QWidget {
    Q_OBJECT
public:
    explicit _LowStockView(QWidget* parent = nullptr);
    // The line under a product's name ("3 Unit left · reorder at 10 Unit").
    static QString line(const Json& row);
    static Tone tone(const Json& row);
    static RowPainter painter(bool reorder);
    // The "Reorder" button's place in a row's content.
    static QRect reorderRect(const QRect& content);

    QString query() const { return m_q; }
    SearchField* search() const { return m_search; }
    PagedList* list() const { return m_list; }
    bool mayReorder() const;
    QCoro::Task<> _reorder(QString uid);
    QCoro::Task<> _open(QString uid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PagedView::Loader loader() const;
    QString m_q;
    SearchField* m_search;
    PagedList* m_list;
    QPoint m_pressAt;
};

// The stock history of every product.
class StockMovesView : public QWidget {
    Q_OBJECT
public:
    explicit StockMovesView(QWidget* parent = nullptr);
    PagedList* list() const { return m_list; }

private:
    PagedList* m_list;
};

class InventoryScreen : public PageFrame {
    Q_OBJECT
public:
    // tab: 0 "In stock", 1 "Low stock", 2 "Expiring soon", 3 "Expired", 4 "Stock history".
    explicit InventoryScreen(int tab = 0, QWidget* parent = nullptr);

    // The tab shown first: without the expiry feature 4 is the history (2) and 2, 3 the stock (0).
    static int firstTab(int tab, bool expiry);
    bool allowed() const { return m_allowed; }

    LiveView<Json>* summary() const { return m_summary; }
    _SummaryStrip* strip() const { return m_strip; }
    _TabStrip* tabs() const { return m_tabs; }
    WebButton* addStock() const { return m_addWide; }
    KitButton* barAddStock() const { return m_addBar; }
    QCoro::Task<> _addStock();

protected:
    void retranslate() override;
    void sync() override;

private:
    bool m_allowed;
    LiveView<Json>* m_summary = nullptr;
    _SummaryStrip* m_strip = nullptr;
    _TabStrip* m_tabs = nullptr;
    WebButton* m_addWide = nullptr;
    KitButton* m_addBar = nullptr;
};

}  // namespace kasro
