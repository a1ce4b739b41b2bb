/*
 * Turns typed text into a number and asks for one in a small sheet. readNumber checks the text
 * against a pattern of plain digits with at most one decimal point before converting it.
 * numberDialog builds the sheet with a title, a field filled with the current value and a hint,
 * waits for it to close, and passes the typed text to readNumber; a cancel or unreadable text both
 * give no value.
 */
#include "screens/common/number_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/theme.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/keyboard.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"

namespace kasro {

std::optional<double> readNumber(const QString& text) {
    // Accepts "12", "12.", "12.5" and ".5"; rejects an empty string, signs, commas, exponents and
    // a second point, such as "-1", "1,5" or "1.2.3".
    static const QRegularExpression pattern(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The pattern already limits the text to plain decimals; ok still guards the conversion.
    return ok ? std::optional<double>(v) : std::nullopt;
}

QCoro::Task<std::optional<double>> numberDialog(QWidget* context, QString title, QString hint, double value) {
    SheetOptions sheetOptions;
    sheetOptions.maxWidth = 380;
    // Named first: a temporary inside co_await is not safe with our compiler.
    std::function<QWidget*(AppSheet*)> builder = [title, hint, value](AppSheet* sheet) {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("numberDialog"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(20, 18, 20, 16);
        col->setSpacing(10);
        auto* head = new KitText(title, TextStyle{17, 700});
        col->addWidget(head);
        auto* field = new QLineEdit(Fmt::qty(Json(value)));
        field->setObjectName(QStringLiteral("numberField"));
        moneyOnly(field);
        field->setMinimumHeight(44);
        field->setFont(uiFont(16, 600));
        col->addWidget(field);
        auto* hintText = new KitText(hint, TextStyle{12.5, 400, 0, 0, [] { return AppColors::muted(); }});
        hintText->setTranslated(false);
        col->addWidget(hintText);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new KitButton(QStringLiteral("Cancel"), QString(), textButtonStyle);
        cancel->setObjectName(QStringLiteral("numberCancel"));
        auto* save = new KitButton(QStringLiteral("Save"), QString(), filledButtonStyle);
        save->setObjectName(QStringLiteral("numberSave"));
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        col->addLayout(buttons);
        // The sheet can be gone by the time a button fires; the guarded pointer makes those
        // presses do nothing.
        QPointer<AppSheet> s(sheet);
        cancel->setOnPressed([s] {
            if (s) s->dismiss();
        });
        auto done = [s, field] {
            if (s) s->closeWith(field->text());
        };
        save->setOnPressed(done);
        // Enter saves from the field; Escape closes the sheet as Cancel does.
        EnterMovesFocus::setDefaultButton(body, save);
        QObject::connect(field, &QLineEdit::returnPressed, field, done);
        // Deferred to the next event loop pass so focus and selection happen once the sheet is
        // shown; typing then replaces the old value.
        QTimer::singleShot(0, field, [field] {
            field->setFocus();
            field->selectAll();
        });
        return body;
    };
    const std::optional<QString> typed = co_await showAppSheet<QString>(context, std::move(builder), sheetOptions);
    if (!typed) co_return std::nullopt;
    co_return readNumber(*typed);
}

}  // namespace kasro
