// Records: the one JSON-like value type of the application, and its QString conversions.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace kasro {

// Insertion-ordered maps: variant options, placeholder order and file layouts rely on it.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString& s) { return s.toStdString(); }

// Parses JSON text; gives a discarded value (is_discarded()) instead of throwing.
inline Json parseJson(const QByteArray& bytes) {
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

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
