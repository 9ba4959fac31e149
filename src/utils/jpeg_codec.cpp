#include "utils/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace ombrix {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the setjmp of the call in progress. Warnings (a truncated or
// corrupt stream that libjpeg would patch up with grey) are errors here.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void on_message(j_common_ptr info, int level) {
    if (level < 0) on_error(info);
}

void install(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = on_error;
    manager.pub.emit_message = on_message;
}

// Naive CMYK to RGB, without a colour profile: each ink takes its share of
// the light.
void cmyk_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, bool inverted) {
    for (std::size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? in[c] : 255u - in[c];
            out[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
    }
}

}  // namespace

bool looks_like_jpeg(std::string_view bytes) {
    return bytes.size() >= 3 && bytes[0] == '\xFF' && bytes[1] == '\xD8' && bytes[2] == '\xFF';
}

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    bool ok = false;
    // CMYK files (print workflows) are decoded as CMYK and turned into RGB
    // here: libjpeg converts no further. Adobe's files store the inks
    // inverted.
    bool cmyk = false;
    bool inverted = false;
    std::vector<std::uint8_t> cmyk_rows;  // a batch of decoded rows
};

JpegDecoder::JpegDecoder(std::string_view bytes) : _state(std::make_unique<State>()) {
    State& s = *_state;
    if (!looks_like_jpeg(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max()) return;
    install(s.errors);
    s.info.err = &s.errors.pub;
    if (setjmp(s.errors.jump)) return;  // ok stays false
    jpeg_create_decompress(&s.info);
    s.created = true;
    jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&s.info, TRUE);
    s.cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.inverted = s.cmyk && s.info.saw_Adobe_marker;
    s.info.out_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
    s.ok = s.info.image_width > 0 && s.info.image_height > 0;
}

JpegDecoder::~JpegDecoder() {
    if (_state->created) jpeg_destroy_decompress(&_state->info);
}

bool JpegDecoder::ok() const {
    return _state->ok;
}
int JpegDecoder::width() const {
    return static_cast<int>(_state->info.image_width);
}
int JpegDecoder::height() const {
    return static_cast<int>(_state->info.image_height);
}

std::pair<int, int> JpegDecoder::set_minimum_size(int min_width, int min_height) {
    State& s = *_state;
    unsigned chosen = 1;
    for (const unsigned denominator : {2u, 4u, 8u}) {
        const auto w = (s.info.image_width + denominator - 1) / denominator;
        const auto h = (s.info.image_height + denominator - 1) / denominator;
        if (static_cast<long long>(w) >= min_width && static_cast<long long>(h) >= min_height) chosen = denominator;
    }
    s.info.scale_num = 1;
    s.info.scale_denom = chosen;
    jpeg_calc_output_dimensions(&s.info);
    return {static_cast<int>(s.info.output_width), static_cast<int>(s.info.output_height)};
}

bool JpegDecoder::decode(std::uint8_t* out, const std::function<void(int)>& progress) {
    State& s = *_state;
    if (!s.ok) return false;
    s.ok = false;  // one decode per decoder
    // The stored width bounds any scaled output's.
    if (s.cmyk) s.cmyk_rows.resize(static_cast<std::size_t>(s.info.image_width) * 4 * 16);
    if (setjmp(s.errors.jump)) return false;
    jpeg_start_decompress(&s.info);
    const std::size_t width = s.info.output_width;
    const std::size_t stride = width * 3;
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = s.info.output_scanline;
        const JDIMENSION batch = std::min<JDIMENSION>(16, s.info.output_height - first);
        for (JDIMENSION i = 0; i < batch; ++i)
            rows[i] = s.cmyk ? s.cmyk_rows.data() + i * width * 4 : out + (first + i) * stride;
        const JDIMENSION read = jpeg_read_scanlines(&s.info, rows, batch);
        if (s.cmyk) cmyk_to_rgb(s.cmyk_rows.data(), out + first * stride, width * read, s.inverted);
        if (progress) progress(static_cast<int>(s.info.output_scanline));
    }
    jpeg_finish_decompress(&s.info);
    return true;
}

namespace {

// Runs the encoder; kept apart so that no object with a destructor lives in
// the frame that setjmp returns to.
bool encode_into(const Image& rgb, int quality, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    install(errors);
    info.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(rgb.width);
    info.image_height = static_cast<JDIMENSION>(rgb.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (quality >= 90) {  // full-resolution chroma for high qualities, as libvips does
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(rgb.width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<std::string> encode_jpeg(const Image& rgb, int quality) {
    if (rgb.bands != 3 || rgb.width <= 0 || rgb.height <= 0) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode_into(rgb, quality, &buffer, &size);
    std::optional<std::string> out;
    if (ok && buffer) out.emplace(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace ombrix
