// Money fields: amounts shown with thousands commas while they are typed, and read back.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QLineEdit;

namespace kasro {

// "1234567.5" -> "1,234,567.5": leading zeros of the whole part dropped, the rest kept as it is.
QString groupThousands(const QString& text);
// The text a money field starts with: two decimals at most, trailing zeros dropped, grouped;
// none counts as 0; 0 gives "" with blankZero.
QString moneyFieldText(std::optional<double> amount, bool blankZero = false);
// The amount in a money text (commas and blanks ignored); 0 when it is not a number.
double parseMoney(const QString& text);

// Formats a money field on every edit: digits, the first point and up to `decimals` digits after
// it, grouped, with the caret kept behind the same digit.
class ThousandsInputFormatter : public QObject {
    Q_OBJECT
public:
    struct Value {
        QString text;
        int caret = 0;
    };
    explicit ThousandsInputFormatter(int decimals = 2, QObject* parent = nullptr);
    int decimals() const { return m_decimals; }
    // The text and caret to show after an edit; the old value is not used.
    Value formatEditUpdate(const Value& oldValue, const Value& newValue) const;
    // Formats the field's text as the user edits it (textEdited); owned by the field.
    static ThousandsInputFormatter* attach(QLineEdit* field, int decimals = 2);

private:
    int m_decimals;
};

}  // namespace kasro
