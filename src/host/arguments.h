// The program's arguments, turned into the UTF-8 texts the engine takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kasro {

// The longest argument that is converted; the rest of a longer one is ignored.
constexpr std::size_t kMaxArgumentUnits = 32767;

// UTF-16 text (up to its terminator, at most kMaxArgumentUnits units) to UTF-8. Invalid UTF-16
// (an unpaired surrogate) gives an empty text; no text gives an empty text.
std::string ToUtf8(const char16_t* text);
std::string ToUtf8(std::u16string_view text);

// Every argument after the program's own path, converted with ToUtf8, in order. An argument that
// cannot be converted stays in its place as an empty text.
std::vector<std::string> CollectArguments(const std::vector<std::u16string>& commandLine);
// The same for this process's command line.
std::vector<std::string> CollectArguments();

}  // namespace kasro
