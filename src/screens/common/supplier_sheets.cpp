/*
 * Opens the supplier sheets through showSheet: each one builds its sheet widget when the sheet
 * asks for it and awaits the value the sheet closes with.
 */
#include "screens/common/supplier_sheets.h"

#include <functional>

#include "screens/common/pay_sheet.h"
#include "screens/common/record_sheet.h"
#include "widgets/stock_kit.h"

namespace kasro {

QCoro::Task<std::optional<Json>> addSupplierSheet(QWidget* context) {
    const std::function<QWidget*(AppSheet*)> build = [](AppSheet*) -> QWidget* {
        return new _RecordSheet(QStringLiteral("New supplier"), QStringLiteral("/suppliers"), supplierFields());
    };
    auto showing = showSheet<Json>(context, build);
    const std::optional<Json> closed = co_await showing;
    // Any close value that is not an object, a dismiss included, counts as no supplier.
    if (!closed || !closed->is_object()) co_return std::nullopt;
    co_return *closed;
}

QCoro::Task<bool> paySupplierSheet(QWidget* context, Json supplier) {
    const std::function<QWidget*(AppSheet*)> build = [supplier](AppSheet*) -> QWidget* {
        // The true flag passed with the supplier record is the only thing that differs from other
        // uses of _PaySheet.
        return new _PaySheet(supplier, true);
    };
    auto showing = showSheet<bool>(context, build);
    const std::optional<bool> saved = co_await showing;
    // A dismiss gives no value and is reported as false.
    co_return saved.value_or(false);
}

}  // namespace kasro
