#include "host/window_scaling.h"

#include <algorithm>

namespace kasro {

namespace {
int scaled(int value, double factor) { return static_cast<int>(value * factor); }
}  // namespace

WindowRect ScaleToDpi(WindowPoint origin, WindowSize size, unsigned dpi) {
    const double factor = dpi / 96.0;
    return {scaled(origin.x, factor), scaled(origin.y, factor), scaled(size.width, factor),
            scaled(size.height, factor)};
}

WindowSize MinimumTrackingSize(unsigned dpi) {
    const double factor = dpi / 96.0;
    return {scaled(kMinimumWindowSize.width, factor), scaled(kMinimumWindowSize.height, factor)};
}

WindowRect FitWithin(WindowRect window, WindowRect available, WindowSize minimum) {
    WindowRect out = window;
    out.width = std::max(std::min(window.width, available.width), minimum.width);
    out.height = std::max(std::min(window.height, available.height), minimum.height);
    // The far edge first, then the near one: a window larger than the area keeps its top-left corner
    // (and so its title bar) on the screen.
    out.x = std::max(std::min(window.x, available.x + available.width - out.width), available.x);
    out.y = std::max(std::min(window.y, available.y + available.height - out.height), available.y);
    return out;
}

}  // namespace kasro
