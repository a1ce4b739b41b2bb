// The home tab's page: one summary of the shop for the signed-in user's rights, loaded once from
// "/dashboard" for the last 7 or 30 days. Below 900 wide the phone layout (app bar, today's card, quick
// actions, figure cards, chart, top products, stock, recent sales); from 900 the desktop layout (page
// heading with its buttons, figure tiles, the chart and top-products panel, a table of recent sales).
// Both read the same answer: crossing 900 lays it out again without loading it again.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

#include "core/json.h"
#include "widgets/async_view.h"

class QGridLayout;
class QVBoxLayout;

namespace kasro {

class KitButton;
class KitText;

namespace dash {

// The rights that shape the page, read afresh on every build.
struct Flags {
    bool reports = false;    // period block; today's card shows an amount
    bool costs = false;      // profit, stock value, worth of expired stock
    bool stock = false;      // the alert box and the stock section
    bool salesList = false;  // recent sales
    static Flags now();
};

// "1 bill", "{n} bills" (0 and every other count), translated.
QString billCount(qint64 n);
// "1 customer", "{n} customers", translated.
QString customerCount(qint64 n);
// The first word of a name split at single blanks.
QString firstWord(const QString& name);
// Figure cards per row: 3 from 640 wide, else 2.
int cardsPerRow(int width);
// Quick actions per row: all of them from 640 wide, else 2.
int actionsPerRow(int width, int count);
// The chart's day labels: short dates, except the desktop's 7 days (the day of the month).
QStringList chartLabels(const Json& series, qint64 days, bool desktop);
QList<double> chartValues(const Json& series);
// The days the stock figures count expiring batches within: the answer's, else the shop's setting.
qint64 alertDays(const Json& inventory);

}  // namespace dash

// Children in rows of equal width, 8 apart, as many a row as perRow says for the grid's width; a
// short last row keeps the same widths.
class _Grid : public QWidget {
    Q_OBJECT
public:
    _Grid(QList<QWidget*> children, std::function<int(int width)> perRow, QWidget* parent = nullptr);
    int perRow() const { return m_perRow; }
    const QList<QWidget*>& items() const { return m_items; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int perRow);
    QList<QWidget*> m_items;
    std::function<int(int)> m_perRowOf;
    QGridLayout* m_grid;
    int m_perRow = 0;
};

// A desktop section's heading: the title (bold, ink) and an optional text button after it.
class _DeskSection : public QWidget {
    Q_OBJECT
public:
    explicit _DeskSection(const QString& title, KitButton* trailing = nullptr, QWidget* parent = nullptr);
    KitText* titleLabel() const { return m_title; }
    KitButton* trailing() const { return m_trailing; }

private:
    KitText* m_title;
    KitButton* m_trailing;
};

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr);

    int days() const { return m_days; }
    bool wide() const { return m_wide; }
    // The data view of the current period (a new one on every change of period).
    AsyncView<Json>* view() const { return m_view; }
    // The phone layout's app bar (hidden on the desktop layout).
    QWidget* appBar() const { return m_bar; }
    KitText* shopLine() const { return m_shopLine; }
    KitText* greetingLine() const { return m_greeting; }
    QWidget* bell() const { return m_bell; }
    // The laid-out answer (phone or desktop), none before the first answer.
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // How many times an answer has been laid out (the first resize across 900 lays it out once more;
    // crossing back swaps the earlier layout in).
    int builds() const { return m_builds; }

    // The loader: "/dashboard" with {"days"}; only 7 or 30 is ever sent.
    static QCoro::Task<Json> _load(int days);
    // Tests: answers the loads in place of the data path while set (given the days as sent).
    static inline std::function<QCoro::Task<Json>(int days)> fetchForTests;
    // A new period: a new data view, spinner first.
    void _setDays(int days);

    // The page's jobs, as the buttons, rows and tiles run them.
    void newSale();
    void addStock();
    void quotation();
    void receivePayment();
    void openSale(const QString& uid);
    void allSales();

private:
    void makeView();
    // Lays the answer out for the current layout. layoutOnly (a resize across 900): the other layout
    // of the same answer is kept aside and swapped back in on the way back instead of being built again.
    void rebuild(bool layoutOnly = false);
    void syncBar();
    QWidget* _content(const Json& answer);
    QWidget* _desktop(const Json& answer);
    QWidget* _quickActions();
    QWidget* _daysPicker();
    QWidget* _todayCard(const Json& answer, const dash::Flags& flags);
    QWidget* _recentList(const Json& recent, const QString& currency);
    QWidget* _deskPanel(const Json& answer, const QString& currency);
    QWidget* _deskTop(const Json& top, const QString& currency);

    int m_days = 7;
    bool m_wide = false;
    int m_builds = 0;
    QVBoxLayout* m_column;
    QWidget* m_bar;
    KitText* m_shopLine;
    KitText* m_greeting;
    QWidget* m_bell;
    QPointer<AsyncView<Json>> m_view;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_spare;  // the other layout of the answer on screen, hidden
    bool m_spareWide = false;
};

}  // namespace kasro
