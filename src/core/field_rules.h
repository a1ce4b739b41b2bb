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
// Empty, or a real day written "YYYY-MM-DD": "Enter a date like 2025-01-31".
FieldMessage dateRule(const QString& text);

// Trimmed, every run of white space made one blank.
QString collapseBlanks(const QString& text);

}  // namespace kasro
