/*
 * Helpers for links in the accounts screens: opening a ledger through the screen table, texts and
 * tiles whose values skip translation, and a row that turns a click into its action.
 */
#include "screens/accounts/account_links.h"

#include <QMouseEvent>

#include "core/records.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/screens.h"
#include "widgets/kit_views.h"

namespace kasro {

QCoro::Task<> _openLedger(QWidget* context, Json row) {
    // The row's "id" is read as a whole number and sent as the "account" argument that the ledger
    // row of the screen table requires.
    QCoro::Task<QVariant> opening =
        openScreen(context, QStringLiteral("accounts.ledger"), Json{{"account", asInt(fieldOf(row, "id"))}});
    co_await std::move(opening);
}

KitText* _dataText(const QString& text, TextStyle style) {
    auto* t = new KitText(QString(), std::move(style));
    t->setTranslated(false);
    t->setText(text);
    return t;
}

StatTile* _statTile(const Icon& icon, const QString& value, const QString& label, const QString& sub, Tone tone,
                    ColorFn valueColor, std::function<void()> onTap) {
    auto* t = new StatTile(icon, QString(), label, sub, tone, std::move(valueColor), std::move(onTap));
    t->setValue(value);
    return t;
}

_TapRow::_TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    if (m_onTap) setCursor(Qt::PointingHandCursor);
}

void _TapRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left button released inside the row acts, so a press dragged out first does nothing;
    // the base handler runs either way.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kasro
