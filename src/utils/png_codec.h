#pragma once

// PNG decoding and encoding through libspng. Decoding gives 8-bit RGB
// whatever the file holds (palette, grey, 16 bits; alpha is dropped) and
// reports its progress row by row, like the JPEG decoder, so that a
// resampler can work on the rows already decoded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/image_utils.h"

namespace ombrix {

// True when the bytes start like a PNG file.
bool looks_like_png(std::string_view bytes);

class PngDecoder {
public:
    // Reads the header; `bytes` must outlive the decoder. ok() is false for
    // data that is not a PNG.
    explicit PngDecoder(std::string_view bytes);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool ok() const;
    int width() const;
    int height() const;

    // Decodes as 8-bit RGB into `out` (width x height x 3 bytes). After each
    // row, `progress` gets the number of rows done (an interlaced file
    // reports once, at the end). Returns false on any error: a truncated or
    // damaged file, a checksum that does not match.
    bool decode(std::uint8_t* out, const std::function<void(int)>& progress = {});

    // Why the last step failed, in libspng's words.
    std::string error() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// PNG of 8-bit pixels with 1 (grey), 3 (RGB) or 4 (RGBA) bands: rows
// unfiltered, deflate level 6. Nothing on failure.
std::optional<std::string> encode_png_pixels(const Image& image);

}  // namespace ombrix
