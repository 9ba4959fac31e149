#pragma once

// Lanczos-3 resampling (a = 3, the kernel widened by the reduction factor
// when shrinking) of 8-bit interleaved pixels, separable, in fixed point.
// Any band count; alpha is treated like the other bands.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/image_utils.h"

namespace ombrix {

Image resize_lanczos3(const Image& in, int out_width, int out_height);

// The vertical half on its own, for callers that receive the input rows a
// few at a time (a decoder): output row y reads input rows up to
// rows_needed(y) - 1 and nothing else.
class RowResampler {
public:
    RowResampler(int in_rows, int out_rows, std::size_t row_bytes);

    int rows_needed(int out_row) const;
    // Output rows [first, last) from `in` (all input rows, row_bytes each)
    // into `out` (all output rows).
    void produce(const std::uint8_t* in, int first, int last, std::uint8_t* out) const;
    // Output row y alone into `out` (row_bytes).
    void produce_row(const std::uint8_t* in, int y, std::uint8_t* out) const;
    // The same weights across one row of pixels: built with in_rows and
    // out_rows as the row's widths and row_bytes as the bytes of a pixel,
    // reads in_rows pixels from `in` and writes out_rows pixels to `out`.
    void produce_across(const std::uint8_t* in, std::uint8_t* out) const;

private:
    std::size_t _row_bytes;
    int _taps = 0;
    std::vector<int> _first;
    std::vector<int> _count;
    std::vector<std::int32_t> _weights;
};

// The horizontal half: every row of `in` resampled to out_width pixels.
Image resize_width_lanczos3(const Image& in, int out_width);

}  // namespace ombrix
