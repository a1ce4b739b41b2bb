// Small pieces the selling screens share with other screens: the time part of a stored date-time.
// The error toast of a failed data operation is the kit's (widgets/feedback.h: showError,
// errorMessage); the labelled fields and typing filters are the form kit's (widgets/form.h).
#pragma once

#include <QString>

#include "core/json.h"
#include "core/pay_methods.h"
#include "widgets/feedback.h"
#include "widgets/form.h"

namespace kasro {

// "HH:MM" of a stored date-time ("YYYY-MM-DD HH:MM..."); empty for a shorter text.
QString timeOf(const Json& value);

}  // namespace kasro
