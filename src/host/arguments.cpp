/*
 * Converts command-line arguments from UTF-16 to UTF-8 by hand, pairing surrogates and turning an
 * unpaired one into an empty result. On Windows the arguments come from the platform's own command
 * line. Elsewhere they come from QCoreApplication, whose QStrings are taken as UTF-16 code units.
 * Either way the first entry, the program path, is dropped.
 */
#include "host/arguments.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

#ifdef _WIN32
#include "host/windows_calls.h"
#endif

namespace kasro {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes in one to four bytes chosen by the code point's range. For example, U+00E9 gives 0xC3
// 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    // The text ends at its terminator and never goes beyond the longest argument.
    const std::size_t end = std::min(text.find(u'\0'), std::min(text.size(), kMaxArgumentUnits));
    std::string out;
    // One UTF-16 unit yields at most three bytes, and a surrogate pair (two units) yields four, so
    // this reserve is always enough.
    out.reserve(end * 3);
    for (std::size_t i = 0; i < end; ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c)) {
            // A high surrogate at the end of the text, or one followed by anything but a low
            // surrogate, makes the whole result empty.
            if (i + 1 >= end || !isLowSurrogate(text[i + 1])) return {};
            // For example, D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (isLowSurrogate(c)) {
            return {};
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string ToUtf8(const char16_t* text) {
    if (!text) return {};
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != u'\0') ++length;
    return ToUtf8(std::u16string_view(text, length));
}

std::vector<std::string> CollectArguments(const std::vector<std::u16string>& commandLine) {
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program path. A failed conversion stays as an empty entry, so later
    // arguments keep their positions.
    for (std::size_t i = 1; i < commandLine.size(); ++i) arguments.push_back(ToUtf8(commandLine[i]));
    return arguments;
}

std::vector<std::string> CollectArguments() {
#ifdef _WIN32
    return CollectArguments(windows::CommandLineArguments());
#else
    std::vector<std::u16string> commandLine;
    for (const QString& argument : QCoreApplication::arguments())
        commandLine.emplace_back(reinterpret_cast<const char16_t*>(argument.utf16()), argument.size());
    return CollectArguments(commandLine);
#endif
}

}  // namespace kasro
