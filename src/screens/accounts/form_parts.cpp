/*
 * Supplies the pieces the account forms share: a dialog heading row, a money field with the
 * currency in front and live thousands grouping, a required-field label that follows the language,
 * and the bounds of date pickers taken from the application clock. The money field either attaches
 * the formatter directly or, when a sign is allowed, runs it by hand on the text after a leading
 * minus. The date helpers read Clock::now(), so they follow whatever that clock reports.
 */
#include "screens/accounts/form_parts.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "core/clock.h"
#include "core/theme.h"
#include "core/tr.h"
#include "screens/accounts/accounts_kit.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"
#include "widgets/money_input.h"

namespace kasro {

// A 24 px icon and an 18 px weight-800 title in one row, both centred vertically; the title takes
// the spare width.
_DialogHead::_DialogHead(const Icon& icon, ColorFn color, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(10);
    m_icon = new IconGlyph(icon, 24, std::move(color));
    m_title = new KitText(title, TextStyle{18, 800, 0, 0, &AppColors::ink});
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
}

// Replaces icon, colour and title in place, so one heading can follow a form whose kind changes.
void _DialogHead::set(const Icon& icon, ColorFn color, const QString& title) {
    m_icon->setIconName(icon);
    m_icon->setColor(std::move(color));
    m_title->setText(title);
}

FormField* _moneyField(const QString& label, bool signedInput) {
    auto* field = new FormField(label);
    QLineEdit* edit = field->lineEdit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The currency code and a space go in front of the input; it is a code, so it is not
    // translated.
    auto* prefix = new KitText(_cur() + QStringLiteral(" "), TextStyle{14, 600, 0, 0, &AppColors::inkSoft});
    prefix->setTranslated(false);
    prefix->setObjectName(QStringLiteral("currencyPrefix"));
    field->inputRow()->insertWidget(0, prefix, 0, Qt::AlignVCenter);
    if (!signedInput) {
        ThousandsInputFormatter::attach(edit, 2);
        return field;
    }
    // The same grouping with one leading minus kept in front.
    auto* rule = new ThousandsInputFormatter(2, edit);
    // For "-1234" with the caret at 5, the formatter sees "1234" with caret 4, and its caret comes
    // back shifted one place right to sit past the minus again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, rule](const QString& text) {
        const bool minus = text.startsWith(QLatin1Char('-'));
        const QString rest = minus ? text.mid(1) : text;
        const int caret = qMax(0, edit->cursorPosition() - (minus ? 1 : 0));
        const ThousandsInputFormatter::Value v = rule->formatEditUpdate({}, {rest, caret});
        const QString shown = (minus ? QStringLiteral("-") : QString()) + v.text;
        // When formatting changes nothing the text is left alone, so the caret is not moved.
        if (shown == text) return;
        edit->setText(shown);
        edit->setCursorPosition(v.caret + (minus ? 1 : 0));
    });
    return field;
}

// Hides the field's own label and puts the mark at the top of the field's layout, which must be a
// QBoxLayout for the cast to hold.
RequiredLabel* _markRequired(FormField* field, const QString& english) {
    field->labelText()->hide();
    auto* mark = new RequiredLabel(kasro::tr(english));
    static_cast<QBoxLayout*>(field->layout())->insertWidget(0, mark);
    // The English text is kept so the mark can be translated again on each language change.
    onLangChanged(mark, [mark, english] { mark->setText(kasro::tr(english)); });
    return mark;
}

QDate _today() { return Clock::now().date(); }

// For a today in year Y this is 1 January of year Y−10, always the first day of a year.
QDate _firstPickDay() { return QDate(_today().year() - 10, 1, 1); }

}  // namespace kasro
