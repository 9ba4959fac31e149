#pragma once

#include "utils/pixel_rect.h"

namespace ombrix {

// A point on the desktop in screen pixels; negative on monitors left of or
// above the primary one (Windows).
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A rectangle in screen pixels, edges as Windows and UI Automation give
// them: right and bottom lie just outside.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

}  // namespace ombrix
