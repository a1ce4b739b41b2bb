/*
 * Turns money amounts into the comma-grouped text of money fields and back, and regroups a line
 * edit's text as the user types. groupThousands does the grouping both for moneyFieldText and for
 * each edit passed through formatEditUpdate, while parseMoney strips the commas again. attach
 * hooks the formatter to textEdited, which Qt emits only for user edits, so setText calls are not
 * reformatted.
 */
#include "widgets/money_input.h"

#include <QLineEdit>
#include <cmath>

#include "core/rounding.h"

namespace kasro {

QString groupThousands(const QString& text) {
    if (text.isEmpty()) return text;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    // Leading zeros are skipped but the last character is kept: "007" gives "7", "00" gives "0".
    qsizetype zeros = 0;
    while (zeros < whole.size() - 1 && whole[zeros] == QLatin1Char('0')) ++zeros;
    whole = whole.mid(zeros);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const qsizetype after = whole.size() - i;
        // A comma goes before each digit that has a multiple of three digits from it to the end:
        // "1234567" gets commas before the 2 and the 5.
        if (i > 0 && after % 3 == 0) grouped += QLatin1Char(',');
        grouped += whole[i];
    }
    return grouped + rest;
}

QString moneyFieldText(std::optional<double> amount, bool blankZero) {
    double v = amount.value_or(0);
    if (!std::isfinite(v)) v = 0;
    if (v == 0 && blankZero) return {};
    v = round2(v);
    QString digits = QString::number(std::fabs(v), 'f', 2);
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    // A negative amount whose text is "0" gets no minus, so "-0" is not shown.
    const bool negative = v < 0 && digits != QLatin1String("0");
    return (negative ? QStringLiteral("-") : QString()) + groupThousands(digits);
}

double parseMoney(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "inf" and "nan" read as numbers but are no amount.
    return ok && std::isfinite(v) ? v : 0;
}

ThousandsInputFormatter::ThousandsInputFormatter(int decimals, QObject* parent)
    : QObject(parent), m_decimals(qMax(0, decimals)) {}

ThousandsInputFormatter::Value ThousandsInputFormatter::formatEditUpdate(const Value&, const Value& newValue) const {
    const QString& in = newValue.text;
    QString kept;
    bool dot = false;
    int after = 0;
    for (const QChar ch : in) {
        if (ch == QLatin1Char('.')) {
            if (dot || m_decimals == 0) continue;
            dot = true;
            kept += ch;
        } else if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            if (dot) {
                if (after >= m_decimals) continue;
                ++after;
            }
            kept += ch;
        }
    }
    const QString grouped = groupThousands(kept);
    const int caret = qBound(0, newValue.caret, int(in.size()));
    // The caret stays behind the same digit: digits and points before it in the raw text are
    // counted, then as many non-comma characters of the grouped text are passed.
    int wanted = 0;
    for (int i = 0; i < caret; ++i)
        if ((in[i] >= QLatin1Char('0') && in[i] <= QLatin1Char('9')) || in[i] == QLatin1Char('.')) ++wanted;
    int pos = 0;
    int passed = 0;
    while (passed < wanted && pos < grouped.size()) {
        if (grouped[pos] != QLatin1Char(',')) ++passed;
        ++pos;
    }
    return {grouped, pos};
}

ThousandsInputFormatter* ThousandsInputFormatter::attach(QLineEdit* field, int decimals) {
    auto* formatter = new ThousandsInputFormatter(decimals, field);
    QObject::connect(field, &QLineEdit::textEdited, formatter, [field, formatter](const QString& text) {
        const Value out = formatter->formatEditUpdate({}, {text, field->cursorPosition()});
        // setText moves the caret to the end, so the caret is set after it.
        if (out.text != text) field->setText(out.text);
        field->setCursorPosition(out.caret);
    });
    return formatter;
}

}  // namespace kasro
