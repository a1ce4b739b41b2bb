#include "core/field_rules.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace kasro {

namespace {
// The white space of the rules' patterns, written out: QRegularExpression's \s is PCRE's, which
// differs from the ECMAScript class the rules were written against (no-break and other Unicode spaces).
const QString kBlank = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

bool isBlank(QChar c) {
    // Compiled once as a static and matched against one character at a time, anchored so that only
    // a single blank matches.
    static const QRegularExpression one(QStringLiteral("^[") + kBlank + QStringLiteral("]$"));
    return one.match(QString(c)).hasMatch();
}

QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

// The match is not anchored: a pattern that has to cover the whole text carries its own ^ and $.
// The bare \p{L} in shopNameRule only needs one letter anywhere.
bool matches(const QString& pattern, const QString& text) { return QRegularExpression(pattern).match(text).hasMatch(); }
}  // namespace

QString collapseBlanks(const QString& text) {
    static const QRegularExpression runs(QStringLiteral("[") + kBlank + QStringLiteral("]+"));
    QString out = trimBlanks(text);
    return out.replace(runs, QStringLiteral(" "));
}

FieldMessage emailRule(const QString& text) {
    const QString t = trimBlanks(text);
    if (t.isEmpty()) return QStringLiteral("Enter your email");
    const QString part = QStringLiteral("[^@") + kBlank + QStringLiteral("]+");
    if (!matches(QStringLiteral("^") + part + QStringLiteral("@") + part + QStringLiteral("\\.") + part +
                     QStringLiteral("$"),
                 t))
        return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

FieldMessage passwordRule(const QString& text) {
    if (text.size() < 6) return QStringLiteral("At least 6 characters");
    if (text.size() > 100) return QStringLiteral("At most 100 characters");
    return std::nullopt;
}

FieldMessage phoneRule(const QString& text) {
    const QString t = trimBlanks(text);
    if (t.isEmpty()) return QStringLiteral("Enter the shop phone number");
    // Only digits, plus, minus and the ASCII space are allowed; a no-break space inside the number
    // fails this check. "+92 300 1234567" has 12 digits and passes.
    if (!matches(QStringLiteral("^[0-9+\\- ]+$"), t)) return QStringLiteral("Enter a valid phone number");
    qsizetype digits = 0;
    for (QChar c : t)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
    if (digits < 7 || digits > 15) return QStringLiteral("Enter a real phone number, like 0300 1234567");
    return std::nullopt;
}

bool phoneLooksReal(const QString& text) {
    QString d;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
    // "0092" loses two characters and becomes "92...", which the next step turns into a leading 0.
    // "+92 300 1234567" becomes "03001234567": 11 digits, starting 03, so it passes.
    if (d.startsWith(QLatin1String("0092"))) d = d.mid(2);
    if (d.startsWith(QLatin1String("92"))) d = QLatin1Char('0') + d.mid(2);
    // A second digit of 0 is refused, so any other number starting "00" fails.
    if (d.size() < 2 || d[0] != QLatin1Char('0') || d[1] == QLatin1Char('0')) return false;
    // Mobiles (03) must have exactly 11 digits; other numbers must have 10 or 11.
    if (d.startsWith(QLatin1String("03")) ? d.size() != 11 : (d.size() != 10 && d.size() != 11)) return false;
    int run = 1;
    for (qsizetype i = 1; i < d.size(); ++i) {
        // Counts how many identical digits stand in a row; "0300 0000000" reaches eight zeros and
        // fails.
        run = d[i] == d[i - 1] ? run + 1 : 1;
        if (run >= 7) return false;
    }
    // One digit throughout is caught by the run above for every length this far.
    return true;
}

FieldMessage realPhoneRule(const QString& text) {
    const QString t = trimBlanks(text);
    if (t.isEmpty() || phoneLooksReal(t)) return std::nullopt;
    return QStringLiteral("Enter a real phone number, like 0300 1234567");
}

FieldMessage personNameRule(const QString& text) {
    const QString t = collapseBlanks(text);
    // Length is measured after collapsing, so "  Al  " becomes "Al" (2 units) and passes.
    if (t.size() < 2 || t.size() > 50) return QStringLiteral("Name must be 2 to 50 letters");
    // A letter from any script, plus blank, dot, apostrophe and hyphen; any digit fails.
    if (!matches(QStringLiteral("^[\\p{L} .'\\-]+$"), t)) return QStringLiteral("Use letters only");
    return std::nullopt;
}

FieldMessage shopNameRule(const QString& text) {
    const QString t = collapseBlanks(text);
    if (t.size() < 2 || t.size() > 50) return QStringLiteral("Name must be 2 to 50 characters");
    // The second match asks for at least one letter, so "123" fails even though every character in
    // it is allowed.
    if (!matches(QStringLiteral("^[\\p{L}\\p{N} .,&'\\-()/#]+$"), t) || !matches(QStringLiteral("\\p{L}"), t))
        return QStringLiteral("Use letters, numbers and . , & ' - ( ) / # only");
    return std::nullopt;
}

namespace {
// A number as typed into a money or quantity field: commas dropped; none when it is no finite number.
std::optional<double> typedNumber(const QString& text) {
    QString t = trimBlanks(text);
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

FieldMessage requiredNameRule(const QString& text) {
    if (trimBlanks(text).isEmpty()) return QStringLiteral("Enter a name");
    return std::nullopt;
}

FieldMessage moneyRule(const QString& text) {
    // A negative amount fails and zero passes.
    if (trimBlanks(text).isEmpty()) return std::nullopt;
    const auto v = typedNumber(text);
    if (!v || *v < 0) return QStringLiteral("Enter an amount");
    return std::nullopt;
}

FieldMessage quantityRule(const QString& text) {
    const auto v = typedNumber(text);
    // Unlike moneyRule, empty text fails here, because typedNumber gives none; zero also fails.
    if (!v || *v <= 0) return QStringLiteral("Enter a valid quantity");
    return std::nullopt;
}

FieldMessage signedAmountRule(const QString& text) {
    // Accepts "-3", "5." and ".5"; rejects "1,000", "+5" and "1e3".
    static const QRegularExpression plain(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = trimBlanks(text);
    if (t.isEmpty() || plain.match(t).hasMatch()) return std::nullopt;
    return QStringLiteral("Enter a valid amount");
}

FieldMessage dateRule(const QString& text) {
    const QString t = trimBlanks(text);
    if (t.isEmpty()) return std::nullopt;
    // The pattern forces two-digit month and day; the ISO parse then rejects days that do not
    // exist, such as 2025-02-30.
    if (!matches(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"), t) || !QDate::fromString(t, Qt::ISODate).isValid())
        return QStringLiteral("Enter a date like 2025-01-31");
    return std::nullopt;
}

}  // namespace kasro
