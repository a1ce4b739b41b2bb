// Small pieces the selling screens share with other screens: the error toast of a failed data
// operation, the label of a pay method and the time part of a stored date-time.
#pragma once

#include <QString>
#include <exception>

#include "core/pay_methods.h"
#include "data/json.h"

class QWidget;

namespace kasro {

// An error toast: the message of an ApiException, else "Something went wrong. Please try again.".
void showError(QWidget* context, const std::exception& error);
void showError(QWidget* context, std::exception_ptr error);

// "HH:MM" of a stored date-time ("YYYY-MM-DD HH:MM..."); empty for a shorter text.
QString timeOf(const Json& value);

}  // namespace kasro
