// The home page's desktop layout (900 wide and more): heading with its buttons, figure tiles, stock
// alerts, the chart and top-products panel and a table of recent sales, all from one "/dashboard" answer.
#pragma once

#include <QString>
#include <functional>

#include "core/json.h"

class QWidget;

namespace kasro {

// What the layout's buttons, chips and rows do; the page that shows it supplies them.
struct DeskActions {
    int periodDays = 7;
    std::function<void(int days)> onDays;
    std::function<void()> onNewSale;
    std::function<void()> onAddStock;
    std::function<void()> onQuotation;
    std::function<void()> onReceivePayment;
    std::function<void()> onAllSales;
    std::function<void(const QString& uid)> onOpenSale;
};

// The laid-out answer; context is the page it goes into (its taps open screens from there).
QWidget* dashboardDesktop(QWidget* context, const Json& answer, const DeskActions& actions);

}  // namespace kasro
