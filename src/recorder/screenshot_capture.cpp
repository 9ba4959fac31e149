#include "recorder/screenshot_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "utils/config.h"
#include "utils/resample.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

void make_output_directory(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw CaptureError("não foi possível criar " + path_utf8(dir) + ": " + error.message());
}

long long epoch_milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Image to_rgb(const BgrxImage& grabbed) {
    Image rgb{grabbed.width, grabbed.height, 3, {}};
    rgb.pixels.resize(static_cast<std::size_t>(grabbed.width) * static_cast<std::size_t>(grabbed.height) * 3);
    const std::uint8_t* in = grabbed.pixels.data();
    std::uint8_t* out = rgb.pixels.data();
    for (std::size_t i = 0, n = rgb.pixels.size() / 3; i < n; ++i, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
    return rgb;
}

}  // namespace

std::string screenshot_file_name(long long number, long long epoch_ms, bool png) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", number);
    return "action_" + std::string(digits) + "_" + std::to_string(epoch_ms) + (png ? ".png" : ".jpg");
}

ScreenshotCapture::ScreenshotCapture(const ScreenSource& screen, std::filesystem::path output_dir, ImageEncoder encoder)
    : _screen(screen), _encoder(std::move(encoder)), _output_dir(std::move(output_dir)) {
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

std::string ScreenshotCapture::capture(int x, int y) {
    const long long number = ++_counter;  // used up even when this capture fails
    std::string format = config.SCREENSHOT_FORMAT.get();
    // Only ASCII letters lower-case to "png".
    std::transform(format.begin(), format.end(), format.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool png = format == "png";
    const std::filesystem::path path = output_dir() / screenshot_file_name(number, epoch_milliseconds(), png);

    int left = 0, top = 0, width = 0, height = 0;
    if (x > 0 || y > 0) {
        // Clamped at the top and left only; beyond the desktop is black.
        left = std::max(0, x - 300);
        top = std::max(0, y - 200);
        width = 600;
        height = 400;
    } else {
        const auto monitors = _screen.monitors();
        if (monitors.empty()) throw CaptureError("nenhum monitor encontrado");
        const ScreenRect& first = monitors.front();
        left = first.left;
        top = first.top;
        width = first.right - first.left;
        height = first.bottom - first.top;
    }
    const auto grabbed = _get_sct().grab(left, top, width, height);
    if (!grabbed || grabbed->width <= 0 || grabbed->height <= 0) throw CaptureError("a captura da tela falhou");

    Image image = to_rgb(*grabbed);
    const int max_width = config.SCREENSHOT_MAX_WIDTH.get();
    if (max_width > 0 && image.width > max_width) {
        const int scaled_height =
            std::max(1, static_cast<int>(static_cast<long long>(image.height) * max_width / image.width));
        image = resize_lanczos3(image, max_width, scaled_height);
    }
    const auto bytes = _encoder(image, png, config.SCREENSHOT_QUALITY.get());
    if (!bytes) throw CaptureError("não foi possível codificar a captura");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) throw CaptureError("não foi possível gravar " + path_utf8(path));
    return path_utf8(path);
}

}  // namespace ombrix
