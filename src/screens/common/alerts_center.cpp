#include "screens/common/alerts_center.h"

#include "app_state/stock_alerts.h"
#include "core/theme.h"
#include "screens/screens.h"
#include "widgets/feedback.h"

namespace kasro {

void AlertsCenter::attach(AppFrame* frame) {
    messenger = frame;
    StockAlerts::instance().toast = [](const QString& text) { toast(text); };
}

void AlertsCenter::toast(const QString& text) {
    AppFrame* frame = messenger.data();
    if (!frame || !frame->isVisible()) return;
    // The kit's toast translates the whole text and replaces the one on screen: the newest wins.
    frame->showToast(text, {.durationMs = kToastMs, .background = &AppColors::redInk});
}

std::pair<QString, QWidget*> AlertsCenter::pageFor(const QString& kind) {
    const ScreenTable& table = screenTable();
    const ScreenRow* row = table.forAlert(kind);
    if (!row) row = table.forAlert(QStringLiteral("expiry"));
    if (!row) return {};
    return {row->title, row->make(ScreenContext{})};
}

}  // namespace kasro
