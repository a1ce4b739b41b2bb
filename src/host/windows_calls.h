// The few Windows calls of the host, kept apart from the portable code (built on Windows only).
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kasro::windows {

// Attaches to the parent's console; under a debugger without one, opens a console of our own
// and points the standard streams at it. True when such a console was opened: the engine,
// loaded later, must then resynchronise its output streams.
bool AttachConsole();
void InitializeCom();
void UninitializeCom();
// The process's command line split as Windows splits it, program path first; empty on failure.
std::vector<std::u16string> CommandLineArguments();
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize "AppsUseLightTheme" (DWORD).
std::optional<std::uint32_t> ReadAppsUseLightTheme();
// The dark title bar attribute of a native window.
void SetDarkTitleBar(std::uintptr_t nativeWindow, bool dark);

}  // namespace kasro::windows

#endif
