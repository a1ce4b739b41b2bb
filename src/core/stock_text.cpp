/*
 * Turns typed field text and stored JSON values into the numbers and short texts that the stock
 * screens show. Each function stands alone and keeps no state. A number read from a field falls
 * back to 0. Stored values go through the json helpers before Fmt formats them.
 */
#include "core/stock_text.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

#include "core/fmt.h"
#include "core/json.h"
#include "core/records.h"

namespace kasro {

double numOf(const QString& text) {
    static const QRegularExpression plain(QStringLiteral(R"(^-?(\d+\.?\d*|\.\d+)$)"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString numText(const Json& value, bool blankZero) {
    const double v = asDouble(value);
    if (blankZero && v == 0) return {};
    return Fmt::qty(Json(v));
}

QString rateText(double value) {
    // Infinity and NaN print as 0 and never reach the rounding.
    if (!std::isfinite(value)) return QStringLiteral("0");
    // Scaled through its shortest decimal form, so that 2.00005 (stored a hair below) rounds up
    // as written rather than as the binary value falls.
    const double scaled = QString::number(value * 10000, 'g', 15).toDouble();
    double r = std::round(scaled) / 10000;
    if (r == 0) r = 0;  // no "-0"
    QString s = QString::number(r, 'f', 4);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

QString dayText(const Json& value) { return Fmt::date(asStrOrNull(value).value_or(QString())); }

// A null days_left means the batch has no expiry. Any other value is read through asInt.
std::optional<qint64> daysLeftOf(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return asInt(value);
}

// Every negative count reads Expired. For example, 12 gives "12d left".
QString expiryLabel(std::optional<qint64> daysLeft) {
    if (!daysLeft) return QStringLiteral("No expiry");
    if (*daysLeft < 0) return QStringLiteral("Expired");
    if (*daysLeft == 0) return QStringLiteral("Expires today");
    return QString::number(*daysLeft) + QStringLiteral("d left");
}

QString moveReasonLabel(const QString& reason) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("opening"), QStringLiteral("Opening stock")},
        {QStringLiteral("purchase"), QStringLiteral("Purchase")},
        {QStringLiteral("sale"), QStringLiteral("Sale")},
        {QStringLiteral("sale_del"), QStringLiteral("Sale deleted")},
        {QStringLiteral("adjust"), QStringLiteral("Stock count")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
        {QStringLiteral("damaged"), QStringLiteral("Damaged")},
        {QStringLiteral("return"), QStringLiteral("Returned")},
    };
    // A reason missing from the table is shown as its stored text.
    return labels.value(reason, reason);
}

}  // namespace kasro
