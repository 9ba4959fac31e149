#pragma once

// Numbered screenshot files of one recording run: a 600 x 400 cut-out around
// a click, or the whole first monitor, at most SCREENSHOT_MAX_WIDTH wide, as
// PNG or JPEG by the settings of the moment. Called from the input
// listener's threads at the same time; each thread grabs with its own
// grabber.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen_grabber.h"
#include "utils/errors.h"
#include "utils/image_utils.h"

namespace ombrix {

class CaptureError : public UserError {
public:
    using UserError::UserError;
};

// The screenshot settings, read again at every capture so that a change
// takes effect at the next one.
struct ScreenshotOptions {
    int max_width = 800;          // wider captures are scaled down; 0 or less: never
    std::string format = "jpeg";  // "png" (any case) or anything else for JPEG
    int quality = 65;             // JPEG quality
};
using ScreenshotOptionsSource = std::function<ScreenshotOptions()>;

// Turns an RGB image into the bytes of a PNG file, or of a JPEG file of the
// given quality; nothing when it cannot.
using ImageEncoder = std::function<std::optional<std::string>(const Image& rgb, bool png, int quality)>;

// The encoders of the program (libjpeg for JPEG, libspng for PNG).
ImageEncoder default_image_encoder();

class ScreenshotCapture {
public:
    // Creates the directory (and its parents). Throws CaptureError when it
    // cannot be created. Without `options`, the defaults apply.
    ScreenshotCapture(const ScreenSource& screen, std::filesystem::path output_dir,
                      ScreenshotOptionsSource options = {}, ImageEncoder encoder = default_image_encoder());

    // Writes the next file and gives its full path: the 600 x 400 region
    // around `point`, or without one the whole first monitor. The parts of
    // `painted_out` (screen rectangles: the recorder's own windows) are
    // black in it. Throws CaptureError; the number is used up anyway.
    std::string capture(std::optional<ScreenPoint> point = std::nullopt,
                        const std::vector<ScreenRect>& painted_out = {});

    // A new directory when one is given; the numbering starts again.
    void reset(const std::filesystem::path& output_dir = {});

    // The calling thread's grabber, made on its first use.
    ScreenGrabber& _get_sct();

    std::filesystem::path output_dir() const;

private:
    const ScreenSource& _screen;
    ScreenshotOptionsSource _options;
    ImageEncoder _encoder;
    mutable std::mutex _lock;  // the directory and the grabbers
    std::filesystem::path _output_dir;
    std::atomic<long long> _counter{0};
    std::map<std::thread::id, std::unique_ptr<ScreenGrabber>> _local;
};

// The region captured around a click at `point`: 600 x 400 centred on it,
// its left and top edges kept inside the virtual desktop whose top-left
// corner is `desktop_origin`. Parts beyond the other edges are grabbed
// black.
ScreenRect click_region(ScreenPoint point, ScreenPoint desktop_origin);

// "action_0001_1700000000123.jpg": the number at least four digits wide.
std::string screenshot_file_name(long long number, long long epoch_ms, bool png);

}  // namespace ombrix
