#pragma once

#include "utils/image_utils.h"

namespace ombrix {

// Lanczos-3 resampling (a = 3, the kernel widened by the reduction factor
// when shrinking) of 8-bit interleaved pixels, separable, in fixed point.
// Any band count; alpha is treated like the other bands.
Image resize_lanczos3(const Image& in, int out_width, int out_height);

}  // namespace ombrix
