// The rules of the account forms' fields (sign-up, password reset, shop profile, staff): each
// answers the English message to show under its field, or none when the text is valid. The
// messages are returned untranslated; lengths count UTF-16 units.
#pragma once

#include <QString>
#include <optional>

namespace kasro {

using FieldMessage = std::optional<QString>;

FieldMessage emailRule(const QString& text);
// The text as typed: blanks count.
FieldMessage passwordRule(const QString& text);
// The account forms' phone (shop profile, sign-up): 7 to 15 digits written with +, - and blanks.
FieldMessage phoneRule(const QString& text);
FieldMessage personNameRule(const QString& text);
FieldMessage shopNameRule(const QString& text);

// The form kit's kinds (widgets/form.h):
// Not empty after trimming: "Enter a name".
FieldMessage requiredNameRule(const QString& text);
// An amount of 0 or more, commas allowed; empty counts as 0: "Enter an amount".
FieldMessage moneyRule(const QString& text);
// A number above 0, commas allowed: "Enter a valid quantity".
FieldMessage quantityRule(const QString& text);
// Empty, or a signed number typed plainly (an optional minus, digits, at most one point):
// "Enter a valid amount".
FieldMessage signedAmountRule(const QString& text);
// Empty, or a real day written "YYYY-MM-DD": "Enter a date like 2025-01-31".
FieldMessage dateRule(const QString& text);

// A Pakistani mobile (03xx and 7 digits) or landline (0, an area digit, 10 or 11 digits), also
// written with 92, +92 or 0092 for the first 0; never one digit repeated 7 times in a row.
bool phoneLooksReal(const QString& text);
// The phone of a form field: empty passes (a required field says so itself); else it must look
// real: "Enter a real phone number, like 0300 1234567".
FieldMessage realPhoneRule(const QString& text);

// Trimmed, every run of white space made one blank.
QString collapseBlanks(const QString& text);

}  // namespace kasro
