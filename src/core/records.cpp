#include "core/records.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace kasro {

namespace {

// A deep copy that never recurses deeper than a record may nest: within that, the library's own
// copy (as fast as it gets); deeper, a copy made with a work list. There every container gets all
// its children before any child is filled in, so the pointers kept in the list stay valid.
Json copyWithoutRecursion(const Json& from) {
    if (!nestsDeeper(from, kMaxJsonDepth)) return from;
    Json out = from.is_object() ? Json::object() : Json::array();
    std::vector<std::pair<const Json*, Json*>> todo{{&from, &out}};
    std::vector<Json*> filled;
    while (!todo.empty()) {
        const auto [src, dst] = todo.back();
        todo.pop_back();
        filled.clear();
        if (src->is_object()) {
            // The source's keys are unique: append to the ordered map's list instead of a keyed insert
            // that would search it every time.
            auto& items =
                static_cast<std::vector<std::pair<const std::string, Json>>&>(dst->get_ref<Json::object_t&>());
            items.reserve(src->size());
            for (auto it = src->begin(); it != src->end(); ++it) {
                const Json& v = it.value();
                if (v.is_structured())
                    items.emplace_back(it.key(), v.is_object() ? Json::object() : Json::array());
                else
                    items.emplace_back(it.key(), v);
            }
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].second.is_structured()) filled.push_back(&items[i].second);
        } else {
            auto& items = dst->get_ref<Json::array_t&>();
            items.reserve(src->size());
            for (const Json& v : *src)
                items.push_back(v.is_structured() ? (v.is_object() ? Json::object() : Json::array()) : v);
            for (Json& item : items)
                if (item.is_structured()) filled.push_back(&item);
        }
        // Pair each new empty container with its source child, in the same order.
        size_t k = 0;
        for (const Json& v : *src)
            if (v.is_structured()) todo.emplace_back(&v, filled[k++]);
    }
    return out;
}

}  // namespace

const Json& fieldOf(const Json& map, const char* key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

Json asMap(const Json& value) { return value.is_object() ? copyWithoutRecursion(value) : Json::object(); }

Json asList(const Json& value) {
    Json out = Json::array();
    if (!value.is_array()) return out;
    auto& items = out.get_ref<Json::array_t&>();
    for (const auto& e : value)
        if (e.is_object()) items.push_back(copyWithoutRecursion(e));
    return out;
}

QString textOf(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return toQString(value.get_ref<const std::string&>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Writing JSON text recurses once per level: a value deeper than any accepted record has no text.
    if (value.is_structured() && nestsDeeper(value, kMaxJsonDepth)) return {};
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
QString asStr(const Json& value, const QString& fallback) {
    if (value.is_null()) return fallback;
    QString s = textOf(value);
    return s.isEmpty() ? fallback : s;
}

std::optional<QString> asStrOrNull(const Json& value) {
    if (value.is_null()) return std::nullopt;
    QString s = textOf(value).trimmed();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

static Json parseNumber(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.isEmpty()) return 0;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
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
    const double d = std::trunc(n.get<double>());
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool asBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() == 1.0;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

}  // namespace kasro
