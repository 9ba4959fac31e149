#pragma once

// JPEG decoding and encoding through libjpeg(-turbo). Decoding can run at
// 1/2, 1/4 or 1/8 scale and reports its progress row by row, so that a
// resampler can work on the rows already decoded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/image_utils.h"

namespace ombrix {

// True when the bytes start like a JPEG file.
bool looks_like_jpeg(std::string_view bytes);

class JpegDecoder {
public:
    // Reads the header. ok() is false for data that is not a JPEG or whose
    // header is damaged.
    explicit JpegDecoder(std::string_view bytes);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool ok() const;
    int width() const;   // of the stored image
    int height() const;  // of the stored image

    // Picks the smallest of the scales 1, 1/2, 1/4, 1/8 whose output is at
    // least min_width x min_height (full size when none is); returns the
    // output size.
    std::pair<int, int> set_minimum_size(int min_width, int min_height);

    // Decodes as 8-bit RGB (CMYK files converted without a colour profile)
    // into `out`, which holds the output size. After
    // each batch of rows, `progress` gets the number of rows done. Returns
    // false on any error or warning (a truncated or damaged file).
    bool decode(std::uint8_t* out, const std::function<void(int)>& progress = {});

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Baseline JPEG of 8-bit RGB pixels with 4:2:0 chroma below quality 90 and
// 4:4:4 from 90 up. Nothing on failure.
std::optional<std::string> encode_jpeg(const Image& rgb, int quality);

}  // namespace ombrix
