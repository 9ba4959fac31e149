#include "recorder/screenshot_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "utils/cpu_features.h"
#include "utils/errors.h"
#include "utils/image_utils.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

void make_output_directory(const std::filesystem::path& dir) {
    std::error_code error;
    create_private_directories(dir, error);
    if (error) throw CaptureError("não foi possível criar " + path_utf8(dir) + ": " + system_error_text(error));
}

long long epoch_milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void bgrx_to_rgb(const std::uint8_t* in, std::uint8_t* rgb, std::size_t from, std::size_t width) {
    for (std::size_t x = from; x < width; ++x) {
        rgb[3 * x] = in[4 * x + 2];
        rgb[3 * x + 1] = in[4 * x + 1];
        rgb[3 * x + 2] = in[4 * x];
    }
}

// The compiler leaves the byte loop above scalar: with SSSE3, four pixels
// are reordered by one byte shuffle and stored as 16 bytes, of which the
// last 4 are written again by the next store (so the loop stops while the
// row has room for them) and the rest of the row goes the plain way.
#ifdef OMBRIX_X86_FEATURES
#define OMBRIX_SHUFFLED_ROWS 1
__attribute__((target("ssse3"))) void bgrx_to_rgb_ssse3(const std::uint8_t* in, std::uint8_t* rgb, std::size_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    bgrx_to_rgb(in, rgb, x, width);
}
#endif

// Grabbed rows (BGRX, `stride` bytes apart) as 8-bit RGB, a batch at a
// time, telling `progress`.
bool fill_rgb(const std::uint8_t* rows, std::size_t stride, int width, int height, std::uint8_t* out,
              const std::function<void(int)>& progress) {
    const auto w = static_cast<std::size_t>(width);
#ifdef OMBRIX_SHUFFLED_ROWS
    const bool shuffle = cpu_features().ssse3;
#endif
    constexpr int BATCH = 16;
    for (int first = 0; first < height; first += BATCH) {
        const int last = std::min(first + BATCH, height);
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = rows + static_cast<std::size_t>(y) * stride;
            std::uint8_t* rgb = out + static_cast<std::size_t>(y) * w * 3;
#ifdef OMBRIX_SHUFFLED_ROWS
            if (shuffle) {
                bgrx_to_rgb_ssse3(in, rgb, w);
                continue;
            }
#endif
            bgrx_to_rgb(in, rgb, 0, w);
        }
        if (progress) progress(last);
    }
    return true;
}

}  // namespace

ScreenRect click_region(ScreenPoint point, ScreenPoint desktop_origin) {
    const int left = std::max(desktop_origin.x, point.x - 300);
    const int top = std::max(desktop_origin.y, point.y - 200);
    return {left, top, left + 600, top + 400};
}

std::string screenshot_file_name(long long number, long long epoch_ms, bool png) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", number);
    return "action_" + std::string(digits) + "_" + std::to_string(epoch_ms) + (png ? ".png" : ".jpg");
}

ScreenshotCapture::ScreenshotCapture(const ScreenSource& screen, std::filesystem::path output_dir,
                                     ScreenshotOptionsSource options, ImageEncoder encoder)
    : _screen(screen), _options(std::move(options)), _encoder(std::move(encoder)), _output_dir(std::move(output_dir)) {
    make_output_directory(_output_dir);
}

std::filesystem::path ScreenshotCapture::output_dir() const {
    std::lock_guard guard(_lock);
    return _output_dir;
}

void ScreenshotCapture::reset(const std::filesystem::path& output_dir) {
    if (!output_dir.empty()) {
        make_output_directory(output_dir);
        std::lock_guard guard(_lock);
        _output_dir = output_dir;
    }
    _counter = 0;
}

ScreenGrabber& ScreenshotCapture::_get_sct() {
    std::lock_guard guard(_lock);
    auto& grabber = _local[std::this_thread::get_id()];
    if (!grabber) grabber = _screen.make_grabber();
    return *grabber;
}

std::string ScreenshotCapture::capture(std::optional<ScreenPoint> point, const std::vector<ScreenRect>& painted_out) {
    const long long number = ++_counter;  // used up even when this capture fails
    const ScreenshotOptions options = _options ? _options() : ScreenshotOptions{};
    std::string format = options.format;
    // Only ASCII letters lower-case to "png".
    std::transform(format.begin(), format.end(), format.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool png = format == "png";
    const std::filesystem::path path = output_dir() / screenshot_file_name(number, epoch_milliseconds(), png);

    ScreenRect region;
    if (point) {
        region = click_region(*point, _screen.desktop_origin());
    } else {
        const auto monitors = _screen.monitors();
        if (monitors.empty()) throw CaptureError("nenhum monitor encontrado");
        region = monitors.front();
    }
    std::vector<PixelRect> cover;
    for (const ScreenRect& r : painted_out)
        cover.push_back({r.left - region.left, r.top - region.top, r.right - r.left, r.bottom - r.top});
    // Converted and scaled down by rows on two threads, read where the
    // grabber holds them.
    const int width = region.right - region.left, height = region.bottom - region.top;
    std::optional<Image> image;
    const bool grabbed =
        width > 0 && height > 0 &&
        _get_sct().grab_with(region.left, region.top, width, height, [&](const std::uint8_t* rows, std::size_t stride) {
            try {
                image = reduce_while_filling(
                    width, height,
                    [&](std::uint8_t* out, const std::function<void(int)>& progress) {
                        return fill_rgb(rows, stride, width, height, out, progress);
                    },
                    options.max_width, cover);
            } catch (const ImageError&) {
            }
        });
    if (!grabbed) throw CaptureError("a captura da tela falhou");
    if (!image) throw CaptureError("a captura da tela falhou");
    const auto bytes = _encoder(*image, png, options.quality);
    if (!bytes) throw CaptureError("não foi possível codificar a captura");
    std::FILE* out = open_private_file(path);
    if (!out) throw CaptureError("não foi possível gravar " + path_utf8(path));
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
    if (std::fclose(out) != 0 || !written) throw CaptureError("não foi possível gravar " + path_utf8(path));
    return path_utf8(path);
}

}  // namespace ombrix
