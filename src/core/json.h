// Records: the one JSON-like value type of the application, and its QString conversions.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/json_fwd.h"

namespace kasro {

// The deepest nesting of maps and lists a record from outside may have (see parseJson in data/parse_json.h).
constexpr int kMaxJsonDepth = 64;

// Whether the value nests maps and lists more than `levels` deep (a bare map or list is one level).
// Walks without recursion, so it is safe on any value.
bool nestsDeeper(const Json& value, int levels);

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString& s) { return s.toStdString(); }

inline QByteArray dumpJson(const Json& j) {
    // Invalid UTF-8 inside a string is replaced rather than throwing.
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace kasro

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(kasro::Json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(nlohmann::json& j, const QString& s) { j = s.toStdString(); }
    template <class J>
    static void from_json(const J& j, QString& s) {
        s = j.is_string() ? kasro::toQString(j.template get_ref<const std::string&>()) : QString();
    }
};
}  // namespace nlohmann
