// Texts of the stock screens beside Fmt: numbers typed into fields, quantities and rates, stored
// days, expiry labels and the labels of stock moves. Pure rules; the fixed English they write is
// translated by whoever shows it where the screens say so.
#pragma once

#include <QString>
#include <optional>

#include "core/json_fwd.h"

namespace kasro {

// A field's text read in plain decimal notation (trimmed, an optional minus, digits with at most
// one point); anything else, exponents, "inf" and "nan" included, reads 0.
double numOf(const QString& text);
// Fmt::qty of the value read as a number (none or a non-number is 0); "" for exactly 0 with blankZero.
QString numText(const Json& value, bool blankZero = false);
// A unit price or cost: rounded half away from zero to 4 decimals, trailing zeros and point cut.
QString rateText(double value);
// Fmt::date of a stored date text: "05 Mar 2025", "-" when missing, blank or no date.
QString dayText(const Json& value);
// The days_left of a batch: none for none, else the whole number it reads as.
std::optional<qint64> daysLeftOf(const Json& value);
// "No expiry", "Expired", "Expires today", "12d left" (never translated).
QString expiryLabel(std::optional<qint64> daysLeft);
// The label of a stock move's reason ("adjust" is "Stock count"); a reason not in the table as stored.
QString moveReasonLabel(const QString& reason);

}  // namespace kasro
