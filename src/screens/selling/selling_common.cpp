#include "screens/selling/selling_common.h"

#include "data/api_exception.h"
#include "data/records.h"
#include "widgets/feedback.h"

namespace kasro {

void showError(QWidget* context, const std::exception& error) {
    const auto* api = dynamic_cast<const ApiException*>(&error);
    showToast(context, api ? api->message : QStringLiteral("Something went wrong. Please try again."), {.error = true});
}

void showError(QWidget* context, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
        throw std::runtime_error("no error");
    } catch (const std::exception& e) {
        showError(context, e);
    } catch (...) {
        showToast(context, QStringLiteral("Something went wrong. Please try again."), {.error = true});
    }
}

QString timeOf(const Json& value) {
    const QString text = asStr(value);
    return text.size() < 16 ? QString() : text.mid(11, 5);
}

}  // namespace kasro
