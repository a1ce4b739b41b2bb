// The pay methods a bill or payment can name, with their English labels: one table for the selling
// screens, the receipts and the reports.
#pragma once

#include <QList>
#include <QString>

#include "core/json.h"

namespace kasro {

struct PayMethod {
    QString code;
    QString label;  // English; screens translate it
};

// "cash", "bank", "jazzcash", "easypaisa", "cheque", in this order.
const QList<PayMethod>& payMethods();

// The label of a code read as text: none or an empty code is cash; a code not in the table is shown
// as it is.
QString payMethodLabel(const Json& code);

}  // namespace kasro
