#include "utils/image_utils.h"

#include <vips/vips8>

#include <cstdlib>
#include <mutex>

#include "utils/base64.h"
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

VImage open_image(const std::filesystem::path& path) {
    const std::string name = path_utf8(path);
    // vips would read "name[options]" as load options; only plain names.
    if (name.empty() || name.back() == ']') throw ImageError("nome de imagem inválido: " + name);
    return VImage::new_from_file(name.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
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
        VImage image = to_srgb8(open_image(path));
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
        const std::string name = path_utf8(path);
        if (name.empty() || name.back() == ']') throw ImageError("nome de imagem inválido: " + name);
        // thumbnail decodes JPEGs at a reduced scale where it can, then
        // finishes with Lanczos, and keeps the aspect ratio within the box.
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
    return guarded("<memória>", [&] {
        return to_memory(VImage::new_from_buffer(bytes.data(), bytes.size(), ""));
    });
}

}  // namespace ombrix
