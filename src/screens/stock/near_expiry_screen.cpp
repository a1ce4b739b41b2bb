#include "screens/stock/near_expiry_screen.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/store.h"
#include "screens/products/batch_actions.h"
#include "screens/products/medicine_detail_screen.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {
RowPainter batchPainter() {
    return RowPainter{
        .height = [](const Json&, int) { return 40; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                const int right = 150;
                p.setPen(AppColors::ink());
                p.setFont(uiFont(14, 600));
                const QRect nameBox(r.left(), r.top(), r.width() - right, 22);
                p.drawText(
                    nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p.fontMetrics().elidedText(asStr(row.value("name", Json())), Qt::ElideRight, nameBox.width()));
                p.setPen(AppColors::muted());
                p.setFont(uiFont(12));
                const QString batch = asStr(row.value("batch_no", Json()));
                p.drawText(QRect(r.left(), r.top() + 22, r.width() - right, 18), Qt::AlignLeft | Qt::AlignVCenter,
                           (batch.isEmpty() ? QString()
                                            : kasro::tr(QStringLiteral("Batch")) + QStringLiteral(" ") + batch +
                                                  QStringLiteral(" · ")) +
                               Fmt::qty(row.value("qty", Json())));
                const bool expired = asBool(row.value("expired", Json()));
                p.setPen(expired ? AppColors::danger() : AppColors::amberInk());
                p.setFont(uiFont(13.5, 700));
                p.drawText(QRect(r.right() - right, r.top(), right, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                           Fmt::date(asStr(row.value("expiry", Json()))));
            },
        .insets = {14, 10, 14, 10}};
}

// The batch's sheet, with the way to its product's page.
QCoro::Task<> openBatch(QWidget* screen, Json batch) {
    QPointer<QWidget> self(screen);
    const QString uid = textOf(batch.value("medicine_uid", Json()));
    QCoro::Task<> showing = showBatchSheet(screen, batch, [self, uid] {
        if (self) startDetached(openMedicineDetail(self, uid));
    });
    co_await std::move(showing);
}

ButtonStyle chosenStyle(bool chosen, const QWidget* context) {
    ButtonStyle style = chosen ? filledButtonStyle(context) : outlinedButtonStyle(context);
    style.minimumSize = {0, 36};
    style.radius = -1;
    return style;
}
}  // namespace

NearExpiryScreen::NearExpiryScreen(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(QStringLiteral("Near expiry"));
    col->addWidget(m_bar);
    auto* body = new QWidget;
    auto* bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(16, 12, 16, 0);
    bodyBox->setSpacing(10);
    m_window = new KitText(QString(), TextStyle{13, 400, 0, 0, &AppColors::muted});
    bodyBox->addWidget(m_window);
    auto* choice = new QHBoxLayout;
    choice->setSpacing(8);
    m_expiring = new KitButton(QStringLiteral("Expiring soon"), QStringLiteral("event"), chosenStyle(true, this));
    m_expired = new KitButton(QStringLiteral("Expired"), QStringLiteral("warning_amber"), chosenStyle(false, this));
    m_expiring->setOnPressed([this] { showBatches(QStringLiteral("expiring")); });
    m_expired->setOnPressed([this] { showBatches(QStringLiteral("expired")); });
    choice->addWidget(m_expiring);
    choice->addWidget(m_expired);
    choice->addStretch(1);
    bodyBox->addLayout(choice);
    m_list = new PagedList(loaderFor(m_shown), batchPainter(),
                           {.pageSize = 50,
                            .id = QStringLiteral("nearExpiry"),
                            .emptyIcon = QStringLiteral("event_available"),
                            .emptyTitle = QStringLiteral("No batches here"),
                            .onTap = [this](const Json& row, int) { startDetached(openBatch(this, row)); }});
    bodyBox->addWidget(m_list, 1);
    col->addWidget(body, 1);
    onLookChanged(this, [this] { sync(); });
    sync();
    loadDays();
}

void NearExpiryScreen::showBatches(const QString& which) {
    if (which == m_shown) return;
    m_shown = which;
    m_list->restart(loaderFor(which));
    sync();
}

QCoro::Task<> NearExpiryScreen::loadDays() {
    QPointer<NearExpiryScreen> self(this);
    try {
        const qint64 days = co_await Repo::job(&Repo::alertDays);
        if (!self) co_return;
        m_days = days;
        sync();
    } catch (...) {
        // Without the window the heading simply says less.
    }
}

void NearExpiryScreen::sync() {
    const bool expiring = m_shown == QLatin1String("expiring");
    m_expiring->setButtonStyle(chosenStyle(expiring, this));
    m_expired->setButtonStyle(chosenStyle(!expiring, this));
    if (m_days > 0) {
        m_window->setText(QStringLiteral("Batches in stock that expire within {days} days, and those already expired"),
                          Json{{"days", m_days}});
    }
    m_window->setVisible(m_days > 0);
}

PagedView::Loader NearExpiryScreen::loaderFor(const QString& which) const {
    ApiClient::Query query;
    query.insert(QStringLiteral("filter"), which);
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/inventory/batches"), query, limit, offset);
    };
}

}  // namespace kasro
