#include "utils/image_utils.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "utils/base64.h"
#include "utils/jpeg_codec.h"
#include "utils/resample.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

using vips::VImage;

void ensure_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ombrix-recorder") != 0) return;
        // Screenshot files are rewritten under the same names between runs;
        // the operation cache would hand back the old pixels.
        vips_cache_set_max(0);
        // Loaders that libvips does not consider safe for files from
        // elsewhere (ImageMagick, PDF, SVG, FITS, MATLAB, ...) are never used.
        vips_block_untrusted_set(TRUE);
        // Its warnings ("error in tile ...") repeat what the ImageError says.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

template <class F>
auto guarded(const std::filesystem::path& path, F&& work) {
    ensure_vips();
    try {
        return work();
    } catch (const vips::VError& e) {
        vips_error_clear();
        throw ImageError("não foi possível processar a imagem " + path_utf8(path) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw ImageError("memória insuficiente para a imagem " + path_utf8(path));
    }
}

// A few wide monitors side by side stay far below this; a file that claims
// more (a decompression bomb, a damaged header) is refused before any pixel
// memory is taken.
constexpr long long MAX_PIXELS = 120'000'000;

void check_size(int width, int height) {
    if (static_cast<long long>(width) * height > MAX_PIXELS)
        throw ImageError("imagem grande demais: " + std::to_string(width) + " x " + std::to_string(height));
}

void check_name(const std::string& name) {
    // vips reads "name[options]" as load options; only plain names.
    if (name.empty() || name.back() == ']') throw ImageError("nome de imagem inválido: " + name);
}

// A document names its screenshot files: only the formats the recorder
// writes are read from them, whatever the file is called (a CSV, an SVG or a
// PDF named "action_0001.png" is refused before any loader sees it).
void require_png_or_jpeg(const std::filesystem::path& path) {
    // A document can name any file: one larger than a screenshot could ever
    // be is not read into memory.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > MAX_FILE_BYTES)
        throw ImageError("a imagem passa de " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB: " + path_utf8(path));
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    const bool png = bytes == std::string_view("\x89PNG\r\n\x1a\n", 8);
    const bool jpeg = bytes.substr(0, 3) == "\xFF\xD8\xFF";
    if (!png && !jpeg) throw ImageError("não é uma imagem PNG nem JPEG: " + path_utf8(path));
}

VImage open_image(const std::filesystem::path& path) {
    const std::string name = path_utf8(path);
    check_name(name);
    // A truncated or damaged file is an error, as with the JPEG decoder,
    // not a picture patched up with grey.
    return VImage::new_from_file(
        name.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
}

// 8-bit sRGB with the alpha channel (if any) kept as the last band.
VImage to_srgb8(VImage image) {
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

Image to_memory(VImage image) {
    Image out;
    out.width = image.width();
    out.height = image.height();
    out.bands = image.bands();
    std::size_t size = 0;
    void* data = image.write_to_memory(&size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.pixels.assign(bytes, bytes + size);
    g_free(data);
    return out;
}

// The height that goes with max_width, truncated, never 0.
int target_height(int width, int height, int max_width) {
    return std::max(1, static_cast<int>(static_cast<long long>(height) * max_width / width));
}

// JPEG files, the capture's usual format, are decoded with libjpeg directly:
// for these small jobs the vips pipeline costs more to set up than the work,
// a thumbnail can be decoded at 1/2, 1/4 or 1/8 scale, and a large image can
// be resampled on a second core while it is being decoded. Anything libjpeg
// declines (CMYK, damaged files) and every other format goes through vips.
std::optional<std::string> read_jpeg_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[3] = {};
    if (!in.read(magic, 3) || !looks_like_jpeg(std::string_view(magic, 3))) return std::nullopt;
    in.seekg(0);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

// Fills `out` with the picture's rows (8-bit RGB), top to bottom, calling
// `progress` with the number of rows done as they arrive; false on failure.
using RowDecoder = std::function<bool(std::uint8_t* out, const std::function<void(int)>& progress)>;

// compress_screenshot once a decoder is at hand: the decoder fills the rows
// while another thread scales down, by rows, those already decoded; the
// columns follow, then the JPEG encoding. Nothing when decoding fails.
std::optional<std::string> compress_rows(int width, int height, const RowDecoder& decode, int max_width, int quality) {
    check_size(width, height);
    // The decoded picture stays with the thread for the next screenshot:
    // a fresh block of this size costs a page fault per 4 KiB on every call.
    // Blocks beyond a 4K screen's size are given back afterwards.
    thread_local std::vector<std::uint8_t> kept;
    std::vector<std::uint8_t>& full = kept;  // the resampler thread must see this thread's buffer
    struct Trim {
        std::vector<std::uint8_t>& buffer;
        ~Trim() {
            if (buffer.capacity() > 32u << 20) std::vector<std::uint8_t>().swap(buffer);
        }
    } trim{full};
    full.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (max_width <= 0 || width <= max_width) {
        if (!decode(full.data(), {})) return std::nullopt;
        return encode_jpeg(Image{width, height, 3, full}, quality);
    }
    const int out_height = target_height(width, height, max_width);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    const RowResampler rows(height, out_height, row_bytes);
    // A fresh block here measured faster than one kept with the thread.
    Image reduced{width, out_height, 3, std::vector<std::uint8_t>(row_bytes * static_cast<std::size_t>(out_height))};

    std::mutex lock;
    std::condition_variable changed;
    int decoded_rows = 0;
    bool failed = false;
    std::thread resampler([&] {
        for (int y = 0; y < out_height; ++y) {
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return failed || decoded_rows >= rows.rows_needed(y); });
                if (failed) return;
            }
            rows.produce(full.data(), y, y + 1, reduced.pixels.data());
        }
    });
    const bool ok = decode(full.data(), [&](int done) {
        {
            std::lock_guard guard(lock);
            decoded_rows = done;
        }
        changed.notify_one();
    });
    if (!ok) {
        {
            std::lock_guard guard(lock);
            failed = true;
        }
        changed.notify_one();
    }
    resampler.join();
    if (!ok) return std::nullopt;
    return encode_jpeg(resize_width_lanczos3(reduced, max_width), quality);
}

std::optional<std::string> compress_jpeg(const std::string& bytes, int max_width, int quality) {
    JpegDecoder decoder(bytes);
    if (!decoder.ok()) return std::nullopt;
    const auto [width, height] = decoder.set_minimum_size(std::numeric_limits<int>::max(), 0);
    return compress_rows(
        width, height,
        [&](std::uint8_t* out, const std::function<void(int)>& progress) { return decoder.decode(out, progress); },
        max_width, quality);
}

// Any other format through libvips, read in strips of rows as its loader
// decodes them (the file is opened for sequential access).
std::string compress_with_vips(const std::filesystem::path& path, int max_width, int quality) {
    VImage image = to_srgb8(open_image(path));
    if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
    if (image.bands() != 3) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    const int width = image.width();
    const int height = image.height();
    const std::unique_ptr<VipsRegion, decltype(&g_object_unref)> region(vips_region_new(image.get_image()),
                                                                        &g_object_unref);
    const auto decode = [&](std::uint8_t* out, const std::function<void(int)>& progress) {
        const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
        for (int top = 0; top < height; top += 16) {
            VipsRect strip{0, top, width, std::min(16, height - top)};
            if (vips_region_prepare(region.get(), &strip) != 0) return false;
            for (int y = top; y < top + strip.height; ++y) {
                const auto* row = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region.get(), 0, y));
                std::copy(row, row + row_bytes, out + static_cast<std::size_t>(y) * row_bytes);
            }
            if (progress) progress(top + strip.height);
        }
        return true;
    };
    auto bytes = compress_rows(width, height, decode, max_width, quality);
    if (!bytes) throw vips::VError();  // the loader's message is in the vips error buffer
    return std::move(*bytes);
}

// The largest size inside the box with the image's aspect ratio, never
// larger than the image itself.
std::pair<int, int> fit_in_box(int width, int height, int box_width, int box_height) {
    if (width <= box_width && height <= box_height) return {width, height};
    const double scale = std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    const int w = static_cast<int>(std::clamp<long>(std::lround(width * scale), 1, box_width));
    const int h = static_cast<int>(std::clamp<long>(std::lround(height * scale), 1, box_height));
    return {w, h};
}

}  // namespace

std::string compress_screenshot(const std::filesystem::path& path, int max_width, int quality) {
    return guarded(path, [&] {
        require_png_or_jpeg(path);
        if (const auto jpeg = read_jpeg_file(path)) {
            if (auto bytes = compress_jpeg(*jpeg, max_width, quality)) return std::move(*bytes);
        }
        // libvips for everything else (palettes, grey, 16 bits, alpha, colour
        // profiles) and for JPEGs libjpeg declines.
        return compress_with_vips(path, max_width, quality);
    });
}

std::string screenshot_to_base64(const std::filesystem::path& path, int max_width) {
    return base64_encode(compress_screenshot(path, max_width, 70));
}

Image create_thumbnail(const std::filesystem::path& path, int box_width, int box_height) {
    return guarded(path, [&] {
        require_png_or_jpeg(path);
        if (const auto jpeg = read_jpeg_file(path)) {
            JpegDecoder decoder(*jpeg);
            if (decoder.ok()) {
                check_size(decoder.width(), decoder.height());
                const auto [width, height] = fit_in_box(decoder.width(), decoder.height(), box_width, box_height);
                const auto [scaled_width, scaled_height] = decoder.set_minimum_size(width, height);
                Image scaled{scaled_width, scaled_height, 3, {}};
                scaled.pixels.resize(static_cast<std::size_t>(scaled_width) * static_cast<std::size_t>(scaled_height) *
                                     3);
                if (decoder.decode(scaled.pixels.data())) {
                    if (scaled_width == width && scaled_height == height) return scaled;
                    return resize_lanczos3(scaled, width, height);
                }
            }
        }
        const std::string name = path_utf8(path);
        check_name(name);
        // thumbnail decodes at a reduced scale where it can, then finishes
        // with Lanczos, keeping the aspect ratio within the box.
        VImage image = VImage::thumbnail(name.c_str(), box_width,
                                         VImage::option()
                                             ->set("height", box_height)
                                             ->set("size", VIPS_SIZE_DOWN)
                                             ->set("no_rotate", true)
                                             ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        return to_memory(to_srgb8(image));
    });
}

std::optional<std::string> encode_png(const Image& rgb) {
    ensure_vips();
    try {
        const VImage image = VImage::new_from_memory(const_cast<std::uint8_t*>(rgb.pixels.data()), rgb.pixels.size(),
                                                     rgb.width, rgb.height, rgb.bands, VIPS_FORMAT_UCHAR);
        void* buffer = nullptr;
        std::size_t size = 0;
        image.write_to_buffer(".png", &buffer, &size);
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        return bytes;
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

Image load_image(const std::filesystem::path& path) {
    return guarded(path, [&] { return to_memory(open_image(path)); });
}

Image decode_image(const std::string& bytes) {
    return guarded("<memória>", [&] { return to_memory(VImage::new_from_buffer(bytes.data(), bytes.size(), "")); });
}

}  // namespace ombrix
