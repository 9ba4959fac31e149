#include "utils/png_codec.h"

#include <spng.h>

#include <cstdlib>

namespace ombrix {

bool looks_like_png(std::string_view bytes) {
    return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

struct PngDecoder::State {
    spng_ctx* ctx = nullptr;
    spng_ihdr ihdr{};
    int last_error = 0;
    bool ok = false;
};

PngDecoder::PngDecoder(std::string_view bytes) : _state(std::make_unique<State>()) {
    State& s = *_state;
    if (!looks_like_png(bytes)) return;
    // Each chunk's CRC already covers the compressed bytes: checking the
    // deflate stream's own sum as well took about 8% of the decoding.
    s.ctx = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
    if (!s.ctx) return;
    // Text and other ancillary chunks are skipped, and none may claim more
    // memory than a screenshot's worth.
    spng_set_chunk_limits(s.ctx, 64u << 20, 64u << 20);
    if ((s.last_error = spng_set_png_buffer(s.ctx, bytes.data(), bytes.size())) != 0) return;
    if ((s.last_error = spng_get_ihdr(s.ctx, &s.ihdr)) != 0) return;
    s.ok = s.ihdr.width > 0 && s.ihdr.height > 0 && s.ihdr.width <= 1u << 30 && s.ihdr.height <= 1u << 30;
}

PngDecoder::~PngDecoder() {
    if (_state->ctx) spng_ctx_free(_state->ctx);
}

bool PngDecoder::ok() const {
    return _state->ok;
}

int PngDecoder::width() const {
    return static_cast<int>(_state->ihdr.width);
}

int PngDecoder::height() const {
    return static_cast<int>(_state->ihdr.height);
}

std::string PngDecoder::error() const {
    return _state->last_error ? spng_strerror(_state->last_error) : "";
}

bool PngDecoder::decode(std::uint8_t* out, const std::function<void(int)>& progress) {
    State& s = *_state;
    if (!s.ok) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(s.ihdr.width) * 3;
    const std::size_t size = row_bytes * s.ihdr.height;
    if (s.ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        // Interlaced rows arrive pass by pass: the picture is whole only at
        // the end.
        if ((s.last_error = spng_decode_image(s.ctx, out, size, SPNG_FMT_RGB8, 0)) != 0) return false;
        if (progress) progress(height());
        return true;
    }
    if ((s.last_error = spng_decode_image(s.ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE)) != 0)
        return false;
    for (std::uint32_t y = 0; y < s.ihdr.height; ++y) {
        const int result = spng_decode_row(s.ctx, out + y * row_bytes, row_bytes);
        // The last row answers "end of image".
        if (result != 0 && !(result == SPNG_EOI && y + 1 == s.ihdr.height)) {
            s.last_error = result;
            return false;
        }
        if (progress) progress(static_cast<int>(y + 1));
    }
    return true;
}

std::optional<std::string> encode_png_pixels(const Image& image) {
    std::uint8_t colour_type = 0;
    switch (image.bands) {
        case 1: colour_type = SPNG_COLOR_TYPE_GRAYSCALE; break;
        case 3: colour_type = SPNG_COLOR_TYPE_TRUECOLOR; break;
        case 4: colour_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA; break;
        default: return std::nullopt;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                   static_cast<std::size_t>(image.bands))
        return std::nullopt;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return std::nullopt;
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = colour_type;
    // Rows go unfiltered, as libvips wrote them (its defaults: no filter,
    // level 6): trying every filter on
    // every row took 82 ms for a 1920x1080 screenshot against 31 ms.
    bool ok = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) == 0 &&
              spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) == 0 &&
              spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6) == 0 && spng_set_ihdr(ctx, &ihdr) == 0 &&
              spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
    std::optional<std::string> bytes;
    if (ok) {
        std::size_t length = 0;
        int error = 0;
        if (void* buffer = spng_get_png_buffer(ctx, &length, &error)) {
            bytes.emplace(static_cast<const char*>(buffer), length);
            std::free(buffer);
        }
    }
    spng_ctx_free(ctx);
    return bytes;
}

}  // namespace ombrix
