// The suppliers' sheets: adding a supplier (the suppliers list and the purchase form) and paying
// one (the supplier's page), both on the shared record and payment sheets.
#pragma once

#include <QCoroTask>
#include <optional>

#include "core/json.h"

class QWidget;

namespace kasro {

// "New supplier": the saved supplier (the sheet's fields and its uid), none when dismissed.
QCoro::Task<std::optional<Json>> addSupplierSheet(QWidget* context);
// Paying the supplier; true when a payment was saved.
QCoro::Task<bool> paySupplierSheet(QWidget* context, Json supplier);

}  // namespace kasro
