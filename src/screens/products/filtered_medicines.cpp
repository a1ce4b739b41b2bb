/*
 * Builds the page as a zero-margin column: the top bar with the heading above a MedicinesView on
 * the filter, which takes all remaining height and whose second argument is "alertMeds" followed
 * by the filter.
 */
#include "screens/products/filtered_medicines.h"

#include <QBoxLayout>

#include "screens/products/medicines_view.h"
#include "widgets/shell_nav.h"

namespace kasro {

_FilteredMedicines::_FilteredMedicines(const QString& filter, const QString& heading, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_bar = new PageTopBar(heading);
    m_view = new MedicinesView(filter, QStringLiteral("alertMeds") + filter);
    col->addWidget(m_bar);
    col->addWidget(m_view, 1);
}

}  // namespace kasro
