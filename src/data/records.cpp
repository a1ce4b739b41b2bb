/*
 * Lenient readers that turn any JSON value into a map, a list of maps, a text, a number or a flag
 * without throwing. Wrong types and unreadable texts fall back to an empty value, zero or false.
 * asNum is the base of the numeric readers, and asDouble and asInt both go through it, so a string
 * such as " 12 " reads as 12 in each of them.
 */
#include "data/records.h"

#include <QRegularExpression>
#include <cmath>

namespace kasro {

Json asMap(const Json& value) { return value.is_object() ? value : Json::object(); }

Json asList(const Json& value) {
    Json out = Json::array();
    // Only map elements are kept: [{"a":1}, 3, "x"] gives [{"a":1}].
    if (!value.is_array()) return out;
    for (const auto& e : value)
        if (e.is_object()) out.push_back(e);
    return out;
}

QString textOf(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return toQString(value.get_ref<const std::string&>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers, maps and lists are written compactly; invalid UTF-8 inside strings is replaced
    // instead of throwing.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString asStr(const Json& value, const QString& fallback) {
    if (value.is_null()) return fallback;
    QString s = textOf(value);
    return s.isEmpty() ? fallback : s;
}

std::optional<QString> asStrOrNull(const Json& value) {
    if (value.is_null()) return std::nullopt;
    // Unlike asStr, the text is trimmed here, so "   " reads as none.
    QString s = textOf(value).trimmed();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

static Json parseNumber(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.isEmpty()) return 0;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    // Whole texts are tried as integers first, so a long integer keeps every digit; one past the
    // qint64 range fails toLongLong and is read as a double below.
    if (whole.match(t).hasMatch()) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok) return v;
    }
    if (!real.match(t).hasMatch()) return 0;  // "nan", "inf", "abc"
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return 0;
    return d;
}

Json asNum(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value;
    // A NaN or infinite float reads as 0.
    if (value.is_number_float()) return std::isfinite(value.get<double>()) ? value : Json(0);
    if (value.is_string()) return parseNumber(textOf(value));
    return 0;
}

double asDouble(const Json& value) {
    const Json n = asNum(value);
    return n.get<double>();
}

qint64 asInt(const Json& value) {
    const Json n = asNum(value);
    if (n.is_number_integer()) return n.get<qint64>();
    if (n.is_number_unsigned()) return qint64(n.get<quint64>());
    // Truncates toward zero (2.9 gives 2, -2.9 gives -2) and clamps near the qint64 ends, since
    // turning a double beyond that range into qint64 is undefined.
    const double d = std::trunc(n.get<double>());
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool asBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Only a number equal to exactly 1 is true: 2, 0.5 and 0 are all false.
    if (value.is_number()) return value.get<double>() == 1.0;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

}  // namespace kasro
