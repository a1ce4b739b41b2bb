#include "screens/products/medicines_view.h"

#include <QBoxLayout>
#include <QPainter>

#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/products/medicine_detail_screen.h"
#include "widgets/fonts.h"
#include "widgets/search_field.h"

namespace kasro {

namespace {
RowPainter productPainter() {
    return RowPainter{.height = [](const Json&, int) { return 40; },
                      .paint =
                          [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                              const int right = 140;
                              p.setPen(AppColors::ink());
                              p.setFont(uiFont(14, 600));
                              const QRect nameBox(r.left(), r.top(), r.width() - right, 22);
                              p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                                         p.fontMetrics().elidedText(asStr(row.value("name", Json())), Qt::ElideRight,
                                                                    nameBox.width()));
                              p.setPen(AppColors::muted());
                              p.setFont(uiFont(12));
                              p.drawText(QRect(r.left(), r.top() + 22, r.width() - right, 18),
                                         Qt::AlignLeft | Qt::AlignVCenter, asStr(row.value("category", Json())));
                              const double stock = asDouble(row.value("stock", Json()));
                              p.setPen(stock <= 0 ? AppColors::danger() : AppColors::ink());
                              p.setFont(uiFont(14, 700));
                              p.drawText(QRect(r.right() - right, r.top(), right, r.height()),
                                         Qt::AlignRight | Qt::AlignVCenter, Fmt::stockOf(row));
                          },
                      .insets = {14, 10, 14, 10}};
}
}  // namespace

MedicinesView::MedicinesView(const QString& filter, const QString& tag, QWidget* parent)
    : QWidget(parent), m_filter(filter), m_tag(tag) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);
    m_search = new SearchField(QStringLiteral("Search products..."));
    m_list = new PagedList(loaderFor({}), productPainter(),
                           {.pageSize = 50,
                            .id = QStringLiteral("medicines") + filter,
                            .emptyIcon = QStringLiteral("inventory_2"),
                            .emptyTitle = QStringLiteral("No products here"),
                            .onTap = [this](const Json& row, int) {
                                startDetached(openMedicineDetail(this, textOf(row.value("uid", Json()))));
                            }});
    connect(m_search, &SearchField::changed, this, [this](const QString& q) { m_list->restart(loaderFor(q)); });
    col->addWidget(m_search);
    col->addWidget(m_list, 1);
}

PagedView::Loader MedicinesView::loaderFor(const QString& q) const {
    ApiClient::Query query;
    if (!m_filter.isEmpty()) query.insert(QStringLiteral("filter"), m_filter);
    if (!q.isEmpty()) query.insert(QStringLiteral("q"), q);
    return [query](int limit, qint64 offset) {
        return PageResult::get(QStringLiteral("/medicines"), query, limit, offset);
    };
}

}  // namespace kasro
