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
#include "screens/home/dashboard_parts.h"
#include "widgets/async_view.h"

class QVBoxLayout;

namespace kasro {

class KitText;
struct DeskActions;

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
    // What the desktop layout's buttons, chips and rows do on this page.
    DeskActions _deskActions();
    QWidget* _quickActions();
    QWidget* _daysPicker();
    QWidget* _todayCard(const Json& answer, const dash::Flags& flags);
    QWidget* _recentList(const Json& recent, const QString& currency);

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
