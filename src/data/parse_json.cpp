#include "data/parse_json.h"

#include "data/api_exception.h"

namespace kasro {

namespace {

// The deepest nesting of maps and lists in the text, counted without parsing it; brackets inside
// strings do not count. Stops counting once past the limit.
bool textNestsDeeper(const QByteArray& text, int levels) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > levels) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Json parseJson(const QByteArray& text, int maxDepth) {
    if (textNestsDeeper(text, maxDepth))
        throw ApiException(
            QStringLiteral("The data is nested too deeply to be read (more than %1 levels).").arg(maxDepth),
            QStringLiteral("bad_request"), 400);
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

}  // namespace kasro
