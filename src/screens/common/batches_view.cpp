/*
 * BatchesView lists inventory batches in a PagedList whose loader sends the current filter and
 * search to "/inventory/batches". setFilter and setQuery restart the list with a new loader, but
 * only when the value changes and the user has the "inventory" right. sync runs on construction,
 * on look changes and on every Session change. It picks the no-access body or the list body in the
 * stacked layout and refreshes texts. Each page's data passes through applyData, which fills the
 * total bar header. A tapped row opens the batch sheet, whose "Open product" action goes through
 * _openMedicine.
 */
#include "screens/common/batches_view.h"

#include <QBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <cmath>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/common/batch_actions.h"
#include "screens/common/record_sheet.h"
#include "screens/screens.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {

// Fallback for a batch without "medicine_uid" in _openMedicine.
const Json kNoBatch;

// Read on every applyData call, so a change of the cost.view right switches the total between
// money and units at the next sync.
bool batchesCostView() { return Session::instance().can(QStringLiteral("cost.view")); }

// The batch tile as a list row: the name shown, the whole card tinted by the expiry's tone and the
// number painted again over the tint. serialW: the list's number column.
RowPainter batchPainter(std::function<const PagedData*()> data) {
    // The same insets go to the RowPainter and into the card rectangle below, so the card grows
    // out from the content by exactly the padding the list adds.
    const QMargins insets{12, 10, 12, 10};
    return RowPainter{
        .height = [](const Json& row, int width) { return BatchTile::rowHeight(row, true, width); },
        .paint =
            [data, insets](QPainter& p, const QRect& content, const Json& row, const RowPaintState&) {
                // Fetched at paint time rather than captured, because the rows change between
                // paints; it is null once the view is gone.
                const PagedData* d = data();
                // The serial column's width rounded up plus a 4 px gap: serialW 17.2 gives 22.
                // With no data the column is 0.
                const int column = d ? int(std::ceil(d->serialW())) + 4 : 0;
                // The card spans the content plus the insets on every side, and on the left also
                // the number column, so the tint covers the serial number.
                const QRect card =
                    content.adjusted(-(insets.left() + column), -insets.top(), insets.right(), insets.bottom());
                BatchTile::paintRow(p, content, card, row, true);
                // Rows in the normal tone stop here: cardColor is invalid for them, so no tint
                // covered the list's number.
                if (!d || !BatchTile::cardColor(BatchTile::tone(row)).isValid()) return;
                // Which row this is: its place among the page's rows.
                const Json& rows = d->rows();
                // The row is matched by address, so `row` must be a reference into d->rows()
                // itself; a copy would match nothing and no number would be painted. The number
                // counts across pages: offset 50 and index 2 paints 53.
                for (size_t i = 0; i < rows.size(); ++i)
                    if (&rows[i] == &row) {
                        paintSerialText(p, QRectF(card.left() + insets.left(), content.top(), column, content.height()),
                                        d->offset + qint64(i) + 1);
                        break;
                    }
            },
        .insets = insets};
}

}  // namespace

// The empty key is the unfiltered choice; sync fills the "{n}" of the expiring label with the
// shop's alert days.
FilterChipsRow::Options BatchesView::_filters() {
    return {{QString(), QStringLiteral("All in stock")},
            {QStringLiteral("expiring"), QStringLiteral("Expiring in {n} days")},
            {QStringLiteral("expired"), QStringLiteral("Expired")}};
}

QString BatchesView::countText(qint64 total) {
    // Only exactly 1 takes the singular; 0 reads "0 batches".
    if (total == 1) return kasro::tr(QStringLiteral("1 batch"));
    return kasro::tr(QStringLiteral("{n} batches"), Json{{"n", toStd(Fmt::number(double(total)))}});
}

QString BatchesView::totalValue(const PageResult& page, bool costs, const QString& currency) {
    // A sum missing from the page counts as 0.
    if (costs)
        return kasro::tr(QStringLiteral("{amount} at cost"),
                         Json{{"amount", toStd(Fmt::money(page.sum(QStringLiteral("value")).value_or(0), currency))}});
    return kasro::tr(QStringLiteral("{n} units"),
                     Json{{"n", toStd(Fmt::qty(page.sum(QStringLiteral("qty")).value_or(0)))}});
}

QString BatchesView::emptyTitle(const QString& filter) {
    if (filter == QLatin1String("expired")) return QStringLiteral("No expired stock");
    if (filter == QLatin1String("expiring")) return QStringLiteral("Nothing expires soon");
    // Any other filter key falls through to the in-stock title.
    return QStringLiteral("No stock yet");
}

BatchesView::BatchesView(const QString& filter, bool showChips, QWidget* parent) : QWidget(parent), m_filter(filter) {
    // The no-access body is added first and the list body second; sync chooses between them.
    m_stack = new QStackedLayout(this);
    m_noAccess = new _NoAccessBody(QStringLiteral("Inventory"));
    m_stack->addWidget(m_noAccess);
    // Callbacks given to the chips, the list and the sheet capture this guarded pointer, so they
    // do nothing once the view is destroyed.
    QPointer<BatchesView> self(this);

    m_body = new QWidget;
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(12, 12, 12, 0);
    col->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Search product or batch no"));
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { setQuery(q); });
    col->addWidget(m_search);
    m_chips = new FilterChipsRow(_filters(), m_filter, [self](const QString& key) {
        if (self) self->setFilter(key);
    });
    m_chips->setVisible(showChips);
    col->addWidget(m_chips);
    // Built only with the right: without it no request goes out.
    m_list = new PagedList(
        allowed() ? loader()
                  : PagedView::Loader([](int, qint64) -> QCoro::Task<PageResult> { co_return PageResult{}; }),
        batchPainter([self]() -> const PagedData* { return self ? &self->m_list->data() : nullptr; }),
        PagedListOptions{.pageSize = 50,
                         .id = QStringLiteral("batches"),
                         .emptyIcon = QStringLiteral("layers"),
                         .emptyTitle = emptyTitle(m_filter),
                         .insets = fabListPadding(this),
                         .onTap = [self](const Json&, int index) {
                             // Only the index is passed; _open looks the row up again and ignores
                             // indexes outside the current rows.
                             if (self) startDetached(self->_open(index));
                         }});
    m_totalBox = new QWidget;
    auto* totalCol = new QVBoxLayout(m_totalBox);
    totalCol->setContentsMargins(0, 0, 0, 8);
    // The bar's colours follow the filter: red for expired, amber for expiring, teal otherwise.
    // The lambdas read m_filter each time they are called, so they follow setFilter.
    m_total = new TotalBar(
        QString(), QString(),
        [this] {
            if (m_filter == QLatin1String("expired")) return AppColors::red100();
            if (m_filter == QLatin1String("expiring")) return AppColors::amber100();
            return AppColors::teal50();
        },
        [this] { return m_filter == QLatin1String("expired") ? AppColors::redInk() : AppColors::teal800(); });
    m_total->setObjectName(QStringLiteral("batchesTotal"));
    // The label receives the already translated countText, so it must not be translated a second
    // time.
    m_total->labelText()->setTranslated(false);
    totalCol->addWidget(m_total);
    // As the list's header, the total box scrolls with the rows.
    m_list->setHeader(m_totalBox);
    m_list->setOnData([this](const PagedData& d) { applyData(d); });
    col->addWidget(m_list, 1);
    m_stack->addWidget(m_body);

    onLookChanged(this, [this] { sync(); });
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    // Sets the visible page, the chip texts and the empty title before any data arrives.
    sync();
}

bool BatchesView::allowed() const { return Session::instance().can(QStringLiteral("inventory")); }

PagedView::Loader BatchesView::loader() const {
    // The query is captured by value, so a loader keeps the filter and search it was made with;
    // new values need a new loader through restart.
    const ApiClient::Query query{{QStringLiteral("filter"), m_filter}, {QStringLiteral("q"), m_query}};
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/inventory/batches"), query, limit, offset);
    };
}

void BatchesView::setFilter(const QString& key) {
    m_chips->setSelected(key);
    // Without the inventory right m_filter stays as it is and no request goes out.
    if (key == m_filter || !allowed()) return;
    m_filter = key;
    m_list->restart(loader());
    // Refreshes the empty-state title and the bar colours for the new filter.
    sync();
}

void BatchesView::setQuery(const QString& query) {
    // Trimmed first, so typing only spaces around the text does not restart the list. No sync
    // follows, because nothing shown depends on the query.
    const QString q = query.trimmed();
    if (q == m_query || !allowed()) return;
    m_query = q;
    m_list->restart(loader());
}

void BatchesView::applyData(const PagedData& d) {
    const bool rows = !d.rows().empty();
    // Shown or hidden, the bar moves the rows; a new figure in it is followed by the list itself.
    const bool moved = m_totalBox->isHidden() == rows;
    m_totalBox->setVisible(rows);
    // Without a result the bar keeps its earlier figures.
    if (rows && d.result) {
        m_total->labelText()->setText(countText(d.total));
        m_total->setValue(totalValue(*d.result, batchesCostView(), Session::instance().currency()));
    }
    m_total->update();
    m_total->card()->update();
    // Only a visibility flip needs the rows laid out again.
    if (moved) m_list->list()->relayout();
}

void BatchesView::sync() {
    // Checked on every Session change, so gaining or losing the inventory right swaps the page at
    // once.
    m_stack->setCurrentWidget(allowed() ? m_body : static_cast<QWidget*>(m_noAccess));
    m_chips->setSelected(m_filter);
    // The chips translate their labels; this one also carries the shop's days.
    if (ChoiceChip* expiring = m_chips->chip(QStringLiteral("expiring")))
        expiring->setText(
            kasro::tr(QStringLiteral("Expiring in {n} days"), Json{{"n", Session::instance().expiryAlertDays()}}));
    m_search->setHint(QStringLiteral("Search product or batch no"));
    m_list->emptyState()->titleLabel()->setText(emptyTitle(m_filter));
    // The empty state shows only its title.
    if (m_list->emptyState()->messageLabel()) m_list->emptyState()->messageLabel()->setVisible(false);
    // Rerun with the current data, so language and cost-right changes reach the total bar without
    // a reload.
    applyData(m_list->data());
}

QCoro::Task<> BatchesView::_open(int index) {
    const Json& rows = m_list->data().rows();
    // The index may be stale after a restart, so values outside the current rows do nothing.
    if (index < 0 || size_t(index) >= rows.size()) co_return;
    // The batch is copied, so the sheet does not rely on the page's rows staying put.
    const Json batch = rows[size_t(index)];
    QPointer<BatchesView> self(this);
    // The product is opened detached instead of being awaited inside the sheet's callback, and
    // only if the view still exists.
    QCoro::Task<> showing = showBatchSheet(this, batch, [self, batch] {
        if (self) startDetached(self->_openMedicine(batch));
    });
    co_await std::move(showing);
}

QCoro::Task<> BatchesView::_openMedicine(Json batch) {
    // The product screen is opened by the batch's "medicine_uid".
    const QString uid = textOf(batch.value("medicine_uid", kNoBatch));
    QCoro::Task<QVariant> opening = openScreen(this, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
    co_await std::move(opening);
}

}  // namespace kasro
