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
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/screen_grabber.h"
#include "utils/image_utils.h"

namespace ombrix {

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns an RGB image into the bytes of a PNG file, or of a JPEG file of the
// given quality; nothing when it cannot.
using ImageEncoder = std::function<std::optional<std::string>(const Image& rgb, bool png, int quality)>;

// The encoders of the program (libjpeg for JPEG, libvips for PNG).
ImageEncoder default_image_encoder();

class ScreenshotCapture {
public:
    // Creates the directory (and its parents). Throws CaptureError when it
    // cannot be created.
    ScreenshotCapture(const ScreenSource& screen, std::filesystem::path output_dir,
                      ImageEncoder encoder = default_image_encoder());

    // Writes the next file and gives its full path; a point is present when
    // x > 0 or y > 0. Throws CaptureError; the number is used up anyway.
    std::string capture(int x = 0, int y = 0);

    // A new directory when one is given; the numbering starts again.
    void reset(const std::filesystem::path& output_dir = {});

    // The calling thread's grabber, made on its first use.
    ScreenGrabber& _get_sct();

    std::filesystem::path output_dir() const;

private:
    const ScreenSource& _screen;
    ImageEncoder _encoder;
    mutable std::mutex _lock;  // the directory and the grabbers
    std::filesystem::path _output_dir;
    std::atomic<long long> _counter{0};
    std::map<std::thread::id, std::unique_ptr<ScreenGrabber>> _local;
};

// "action_0001_1700000000123.jpg": the number at least four digits wide.
std::string screenshot_file_name(long long number, long long epoch_ms, bool png);

}  // namespace ombrix
