// Windows calls of the host program; this file is built on Windows only.
#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "host/windows_calls.h"

namespace kasro::windows {

namespace {

// Opens a console of the process's own and reopens stdout and stderr on its output device; false
// when no console could be allocated, so nothing was redirected.
bool OpenDebugConsole() {
    if (!::AllocConsole()) return false;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    // Re-ties the C++ streams to the reopened C streams, so std::cout and std::cerr also reach the
    // new console.
    std::ios::sync_with_stdio();
    return true;
}

}  // namespace

bool AttachConsole() {
    // A console taken over from the parent returns false: only a freshly opened console needs the
    // engine, loaded later, to resynchronise its output streams.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) return OpenDebugConsole();
    return false;
}

void InitializeCom() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void UninitializeCom() { ::CoUninitialize(); }

std::vector<std::u16string> CommandLineArguments() {
    std::vector<std::u16string> arguments;
    int count = 0;
    // The split arguments live in one block that the LocalFree below releases, after every string
    // has been copied out.
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!split) return arguments;
    for (int i = 0; i < count; ++i) {
        // Each argument is measured with a bound of 32767 characters; wchar_t is 16 bits on
        // Windows, so the units go into char16_t as they are.
        const std::size_t length = wcsnlen(split[i], 32767);
        arguments.emplace_back(reinterpret_cast<const char16_t*>(split[i]), length);
    }
    ::LocalFree(split);
    return arguments;
}

std::optional<std::uint32_t> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing key or value, or a value that is not a DWORD, gives nothing, and the title bar
    // keeps the desktop's look.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

void SetDarkTitleBar(std::uintptr_t nativeWindow, bool dark) {
    // The DWM attribute for the immersive dark title bar, passed by its number.
    constexpr DWORD kImmersiveDarkMode = 20;
    const BOOL enable = dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(nativeWindow), kImmersiveDarkMode, &enable, sizeof(enable));
}

}  // namespace kasro::windows
