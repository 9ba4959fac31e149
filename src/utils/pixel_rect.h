#pragma once

namespace ombrix {

// A rectangle inside a picture, in the picture's own pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

}  // namespace ombrix
