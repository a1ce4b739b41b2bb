#include "host/window_scaling.h"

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

}  // namespace kasro
