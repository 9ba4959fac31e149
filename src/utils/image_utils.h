#pragma once

// Screenshot re-encoding for the Messages API and thumbnails for the action
// list. Stateless; callable from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "utils/pixel_rect.h"

namespace ombrix {

// A file that is missing, unreadable or not a decodable image.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 8-bit pixels, row after row, `bands` bytes per pixel (3 RGB, 4 RGBA).
struct Image {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<std::uint8_t> pixels;
};

// The image as JPEG bytes, scaled down with Lanczos to `max_width` when it
// is wider (height truncated), as 8-bit RGB. Throws ImageError; files that
// are not PNG or JPEG (by their bytes, whatever their name) and images over
// 40 megapixels are refused. Keeps its decoding buffer (up to a 4K
// screen's size) with the calling thread for the next call. The rectangles
// of `cover` (in the file's own pixels; parts outside it are ignored) are
// painted black before scaling; the file is not changed.
std::string compress_screenshot(const std::filesystem::path& path, int max_width = 800, int quality = 70,
                                const std::vector<PixelRect>& cover = {});

// base64 of compress_screenshot(path, max_width, 70, cover). Throws ImageError.
std::string screenshot_to_base64(const std::filesystem::path& path, int max_width = 800,
                                 const std::vector<PixelRect>& cover = {});

// Fills `out` with a picture's rows (8-bit RGB), top to bottom, calling
// `progress` with the number of rows done as they arrive; false on failure.
using RowFiller = std::function<bool(std::uint8_t* out, const std::function<void(int)>& progress)>;

// The picture that `fill` makes, width x height, with the `cover`
// rectangles painted black, scaled down with Lanczos to `max_width` when it
// is wider (height truncated). The rows are scaled on a second thread while
// they are filled, then by both. Nothing when `fill` fails; throws
// ImageError for a picture over the size cap.
std::optional<Image> reduce_while_filling(int width, int height, const RowFiller& fill, int max_width,
                                          const std::vector<PixelRect>& cover = {});

// Paints the rectangles (parts outside the image ignored) black.
void paint_black(Image& image, const std::vector<PixelRect>& cover);

// Width and height from a JPEG's header; (0, 0) when it has none.
std::pair<int, int> jpeg_size(const std::string& bytes);

// The image shrunk with Lanczos to fit inside the box, keeping its aspect
// ratio; never enlarged. PNG and JPEG files only. Throws ImageError.
Image create_thumbnail(const std::filesystem::path& path, int box_width = 120, int box_height = 80);

// PNG of 8-bit RGB pixels; nothing on failure.
std::optional<std::string> encode_png(const Image& rgb);

// Decodes a PNG or JPEG file whole as 8-bit RGB (for tests and tools).
// Throws ImageError.
Image load_image(const std::filesystem::path& path);
// The same for PNG or JPEG bytes held in memory. Throws ImageError.
Image decode_image(const std::string& bytes);

}  // namespace ombrix
