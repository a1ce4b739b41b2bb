// Small pieces the selling screens share with other screens: the error toast of a failed data
// operation, the label of a pay method, the time part of a stored date-time and the labelled
// text field of the bill cards and customer sheets.
#pragma once

#include <QString>
#include <exception>

#include "core/pay_methods.h"
#include "data/json.h"

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace kasro {

// The sentence of a failed data operation: the message of an ApiException, else "Something went
// wrong. Please try again." (also for none).
QString errorMessage(std::exception_ptr error);
// An error toast with that sentence.
void showError(QWidget* context, const std::exception& error);
void showError(QWidget* context, std::exception_ptr error);

// "HH:MM" of a stored date-time ("YYYY-MM-DD HH:MM..."); empty for a shorter text.
QString timeOf(const Json& value);

class KitText;

// How a labelled field looks: its label's size and the field's least height.
struct FieldLook {
    double labelPx = 12;
    int height = 40;
};
// A single-line field under its label, both added to col. The label translates itself unless told
// not to; a leading icon, when named, follows the theme.
QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon = {}, KitText** labelOut = nullptr,
                         bool translated = true, FieldLook look = {});
// Money entry: digits and "." only.
void moneyOnly(QLineEdit* edit);
// Phone entry: digits, "+" and spaces only.
void phoneOnly(QLineEdit* edit);

}  // namespace kasro
