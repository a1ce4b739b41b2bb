#include "screens/products/stock_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "screens/products/bulk_add_screen.h"
#include "sync/session.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"

namespace kasro {

namespace {

QCoro::Task<> openBulkAdd(QPointer<StockScreen> page) {
    if (!page) co_return;
    PageStack* stack = PageStack::forContext(page);
    if (!stack) co_return;
    QCoro::Task<QVariant> opening = stack->open(new BulkAddScreen);
    (void)co_await std::move(opening);
}

}  // namespace

StockScreen::StockScreen(QWidget* parent) : StandInPage(QStringLiteral("Products"), parent) {
    if (!Session::instance().can(QStringLiteral("medicines.add"))) return;
    m_bulk = new KitButton(QStringLiteral("Bulk add"), QStringLiteral("playlist_add"), outlinedButtonStyle);
    m_bulk->setOnPressed([this] { startDetached(openBulkAdd(QPointer<StockScreen>(this))); });
    if (auto* col = qobject_cast<QVBoxLayout*>(body()->layout())) col->insertWidget(0, m_bulk, 0, Qt::AlignRight);
}

}  // namespace kasro
