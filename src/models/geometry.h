#pragma once

namespace ombrix {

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
