/*
 * Routes stock-alert messages to the attached application frame as red toasts, and maps an alert
 * kind to the page that lists it. attach must run before any toast can show: it stores the frame
 * in the shared messenger pointer and points the stock alerts' toast hook at toast. toast drops
 * the text whenever that frame is gone or hidden.
 */
#include "screens/shell/alerts_center.h"

#include <QBoxLayout>

#include "core/theme.h"
#include "screens/products/medicines_view.h"
#include "screens/stock/near_expiry_screen.h"
#include "sync/stock_alerts.h"
#include "widgets/feedback.h"
#include "widgets/shell_nav.h"

namespace kasro {

void AlertsCenter::attach(AppFrame* frame) {
    messenger = frame;
    // The hook calls the static toast, so each message reads messenger when it arrives, not the
    // frame passed in here.
    StockAlerts::instance().toast = [](const QString& text) { toast(text); };
}

void AlertsCenter::toast(const QString& text) {
    AppFrame* frame = messenger.data();
    if (!frame || !frame->isVisible()) return;
    // The kit's toast translates the whole text and replaces the one on screen: the newest wins.
    frame->showToast(text, {.durationMs = kToastMs, .background = &AppColors::redInk});
}

std::pair<QString, QWidget*> AlertsCenter::pageFor(const QString& kind) {
    if (kind == QLatin1String("out"))
        return {QStringLiteral("Products"), new _FilteredMedicines(kind, QStringLiteral("Out of stock"))};
    if (kind == QLatin1String("low"))
        return {QStringLiteral("Products"), new _FilteredMedicines(kind, QStringLiteral("Low stock"))};
    // Any kind other than "out" or "low", the empty string included, falls through to the
    // near-expiry report.
    return {QStringLiteral("Near expiry"), new NearExpiryScreen};
}

_FilteredMedicines::_FilteredMedicines(const QString& filter, const QString& heading, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(heading);
    // The second argument is a fixed prefix joined to the filter, so "low" gives "alertMedslow".
    m_view = new MedicinesView(filter, QStringLiteral("alertMeds") + filter);
    col->addWidget(m_bar);
    col->addWidget(m_view, 1);
}

}  // namespace kasro
