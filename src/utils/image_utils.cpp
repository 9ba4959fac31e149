#include "utils/image_utils.h"

#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "utils/base64.h"
#include "utils/resample.h"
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
    }
}

void check_name(const std::string& name) {
    // vips reads "name[options]" as load options; only plain names.
    if (name.empty() || name.back() == ']') throw ImageError("nome de imagem inválido: " + name);
}

VImage open_image(const std::filesystem::path& path) {
    const std::string name = path_utf8(path);
    check_name(name);
    return VImage::new_from_file(name.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

// JPEG files, the capture's usual format, are decoded with TurboJPEG: for
// these small jobs vips' pipeline set-up costs more than the decoding, and
// TurboJPEG can decode at 1/2, 1/4 or 1/8 scale for thumbnails. Anything it
// cannot decode (CMYK, damaged files, other formats) goes through vips.
struct TurboDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<std::string> read_jpeg_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[3] = {};
    if (!in.read(magic, 3) || magic[0] != '\xFF' || magic[1] != '\xD8' || magic[2] != '\xFF') return std::nullopt;
    in.seekg(0);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return bytes.str();
}

std::optional<std::pair<int, int>> jpeg_size(const std::string& bytes) {
    const std::unique_ptr<void, TurboDeleter> handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!handle ||
        tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    return std::pair{width, height};
}

constexpr int FULL_SIZE = std::numeric_limits<int>::max();

// Decodes at the smallest scale whose size is still at least min_width x
// min_height (full size when none is); nothing when TurboJPEG declines.
std::optional<Image> decode_jpeg(const std::string& bytes, int min_width, int min_height) {
    const std::unique_ptr<void, TurboDeleter> handle(tjInitDecompress());
    if (!handle) return std::nullopt;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK || width <= 0 || height <= 0) return std::nullopt;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int out_width = width, out_height = height;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        const int w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w >= min_width && h >= min_height && w < out_width) {
            out_width = w;
            out_height = h;
        }
    }
    Image image;
    image.width = out_width;
    image.height = out_height;
    image.bands = 3;
    image.pixels.resize(static_cast<std::size_t>(out_width) * static_cast<std::size_t>(out_height) * 3);
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), out_width, 0, out_height, TJPF_RGB,
                      TJFLAG_STOPONWARNING) != 0)
        return std::nullopt;
    return image;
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

}  // namespace

std::string compress_screenshot(const std::filesystem::path& path, int max_width, int quality) {
    return guarded(path, [&] {
        std::optional<Image> decoded;
        if (const auto jpeg = read_jpeg_file(path)) decoded = decode_jpeg(*jpeg, FULL_SIZE, FULL_SIZE);
        VImage image = decoded ? VImage::new_from_memory(decoded->pixels.data(), decoded->pixels.size(), decoded->width,
                                                         decoded->height, 3, VIPS_FORMAT_UCHAR)
                                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                               : to_srgb8(open_image(path));
        if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
        const int width = image.width();
        const int height = image.height();
        if (max_width > 0 && width > max_width) {
            // The height is truncated, never rounded up.
            const int target_height = std::max(1, static_cast<int>(static_cast<long long>(height) * max_width / width));
            image = image.resize(static_cast<double>(max_width) / width,
                                 VImage::option()
                                     ->set("vscale", static_cast<double>(target_height) / height)
                                     ->set("kernel", VIPS_KERNEL_LANCZOS3));
            if (image.width() != max_width || image.height() != target_height)
                image = image.crop(0, 0, std::min(image.width(), max_width), std::min(image.height(), target_height));
        }
        void* buffer = nullptr;
        std::size_t size = 0;
        image.write_to_buffer(".jpg", &buffer, &size, VImage::option()->set("Q", quality));
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        return bytes;
    });
}

std::string screenshot_to_base64(const std::filesystem::path& path, int max_width) {
    return base64_encode(compress_screenshot(path, max_width, 70));
}

Image create_thumbnail(const std::filesystem::path& path, int box_width, int box_height) {
    return guarded(path, [&] {
        if (const auto jpeg = read_jpeg_file(path)) {
            if (const auto size = jpeg_size(*jpeg)) {
                const auto [width, height] = fit_in_box(size->first, size->second, box_width, box_height);
                if (auto decoded = decode_jpeg(*jpeg, width, height)) {
                    if (decoded->width == width && decoded->height == height) return std::move(*decoded);
                    return resize_lanczos3(*decoded, width, height);
                }
            }
        }
        const std::string name = path_utf8(path);
        check_name(name);
        // thumbnail decodes at a reduced scale where it can, then finishes
        // with Lanczos, keeping the aspect ratio within the box.
        VImage image = VImage::thumbnail(
            name.c_str(), box_width,
            VImage::option()->set("height", box_height)->set("size", VIPS_SIZE_DOWN)->set("no_rotate", true));
        return to_memory(to_srgb8(image));
    });
}

Image load_image(const std::filesystem::path& path) {
    return guarded(path, [&] { return to_memory(open_image(path)); });
}

Image decode_image(const std::string& bytes) {
    return guarded("<memória>", [&] { return to_memory(VImage::new_from_buffer(bytes.data(), bytes.size(), "")); });
}

}  // namespace ombrix
