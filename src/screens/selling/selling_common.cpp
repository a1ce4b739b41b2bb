#include "screens/selling/selling_common.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/theme.h"
#include "data/api_exception.h"
#include "data/records.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

QString errorMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message;
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

void showError(QWidget* context, const std::exception& error) {
    const auto* api = dynamic_cast<const ApiException*>(&error);
    showToast(context, api ? api->message : errorMessage(nullptr), {.error = true});
}

void showError(QWidget* context, std::exception_ptr error) { showToast(context, errorMessage(error), {.error = true}); }

QString timeOf(const Json& value) {
    const QString text = asStr(value);
    return text.size() < 16 ? QString() : text.mid(11, 5);
}

QLineEdit* labelledField(QVBoxLayout* col, const QString& label, const QString& icon, KitText** labelOut,
                         bool translated, FieldLook look) {
    auto* l = new KitText(QString(), TextStyle{look.labelPx, 600, 0, 0, &AppColors::inkSoft});
    l->setTranslated(translated);
    l->setText(label);
    col->addWidget(l);
    if (labelOut) *labelOut = l;
    auto* edit = new QLineEdit;
    edit->setMinimumHeight(look.height);
    if (!icon.isEmpty()) {
        QAction* mark = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
        auto paint = [mark, icon] { mark->setIcon(QIcon(iconPixmap(icon, 20, AppColors::muted()))); };
        paint();
        onThemeChanged(edit, paint);
    }
    col->addWidget(edit);
    return edit;
}

void moneyOnly(QLineEdit* edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void phoneOnly(QLineEdit* edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+ ]*")), edit));
    edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
}

}  // namespace kasro
