// The window's size arithmetic: logical pixels scaled to a monitor's DPI.
#pragma once

namespace kasro {

struct WindowPoint {
    int x = 0;
    int y = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The smallest size of the window in logical pixels.
constexpr WindowSize kMinimumWindowSize{420, 600};

// Each value times DPI / 96, truncated toward zero.
WindowRect ScaleToDpi(WindowPoint origin, WindowSize size, unsigned dpi);
// The smallest window size in physical pixels at the DPI.
WindowSize MinimumTrackingSize(unsigned dpi);
// The window shrunk to the available area (never below the minimum) and moved inside it; a window
// that fits where it is stays there.
WindowRect FitWithin(WindowRect window, WindowRect available, WindowSize minimum);

}  // namespace kasro
