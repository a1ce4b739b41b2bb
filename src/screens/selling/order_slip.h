// The kitchen order slip of an open bill: what goes on it, and printing it.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/receipt/receipt.h"

class QWidget;

namespace kasro {

class CartModel;

struct OrderSlip {
    QString note;
    QList<SlipLine> lines;
    QString header;
    QString label;
};

// The slip of the bill as it is now; none when no line has a quantity above 0.
std::optional<OrderSlip> orderSlipOf(const CartModel& cart);

// Prints the bill's slip (the print call reports its own failure); with nothing to print it does
// nothing and opens no dialog. The bill is read at once, so it may change while the dialog is open.
QCoro::Task<> printOrderSlip(QWidget* context, const CartModel& cart);

}  // namespace kasro
