/*
 * Turns the open bill into a kitchen order slip and hands it to the receipt printer. orderSlipOf()
 * keeps each cart line with a positive quantity, expresses it in its pack level, then builds a
 * header from the order type and table. printOrderSlip() builds the slip and, when there is one,
 * passes its parts to ReceiptPrint.
 */
#include "screens/selling/order_slip.h"

#include "app_state/cart_model.h"
#include "app_state/halls.h"
#include "app_state/shop_kind.h"
#include "core/fmt.h"
#include "core/tr.h"
#include "widgets/receipt_actions.h"

namespace kasro {

std::optional<OrderSlip> orderSlipOf(const CartModel& cart) {
    OrderSlip slip;
    for (const CartLine& line : cart.lines()) {
        if (line.qty <= 0) continue;
        // A line size of zero or less counts as 1, so the division below never divides by zero.
        // For example, a qty of 24 with lineSize 12 prints as 2.
        const qint64 size = line.lineSize > 0 ? line.lineSize : 1;
        SlipLine s;
        s.name = line.name;
        s.note = line.note.trimmed();
        s.qty = Fmt::qty(line.qty / double(size));
        // A single level keeps the unit as stored; otherwise the line's level, else the base unit.
        const PackLevels levels = line.levels();
        s.unit = levels.size() < 2 ? line.unit : Fmt::levelOfSize(levels, size).label();
        slip.lines << s;
    }
    if (slip.lines.isEmpty()) return std::nullopt;

    QStringList header;
    // A quote gets no header, so neither its order type nor its table is printed.
    if (!cart.quote()) {
        const QString type = orderTypeLabel(Json(cart.orderType()));
        // The order type is shown only where the "kitchen" feature is on.
        if (hasFeature(QStringLiteral("kitchen")) && !type.isEmpty()) header << kasro::tr(type);
        // The table is printed only when the bill has one and sale halls exist.
        if (!cart.table().isEmpty() && !saleHalls().empty()) {
            const QString table = cart.tableText();
            if (!table.isEmpty()) header << table;
        }
    }
    slip.header = header.join(QStringLiteral(" · "));
    slip.label = cart.label();
    slip.note = cart.note().trimmed();
    return slip;
}

QCoro::Task<> printOrderSlip(QWidget* context, const CartModel& cart) {
    std::optional<OrderSlip> slip = orderSlipOf(cart);
    // Returns a task that is already finished, so callers can co_await the result in both cases.
    if (!slip) return []() -> QCoro::Task<> { co_return; }();
    return ReceiptPrint::printOrderSlip(context, slip->note, slip->lines, slip->header, slip->label);
}

}  // namespace kasro
