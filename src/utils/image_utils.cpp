#include "utils/image_utils.h"

#include <algorithm>
#include <atomic>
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
#include "utils/png_codec.h"
#include "utils/resample.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

template <class F>
auto guarded(const std::filesystem::path& path, F&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw ImageError("memória insuficiente para a imagem " + path_utf8(path));
    }
}

// A decoder that gives no reason of its own: the file is damaged or cut.
[[noreturn]] void undecodable(const std::filesystem::path& path, const std::string& why = {}) {
    throw ImageError("não foi possível processar a imagem " + path_utf8(path) + ": " +
                     (why.empty() ? "arquivo danificado ou incompleto" : why));
}

// The recorder's largest picture is one monitor: an 8K screen (7680 x 4320,
// 33 million pixels) stays below this. A file that claims more (a
// decompression bomb, a damaged header) is refused before any pixel memory
// is taken, so a document's pictures never cost more than the largest real
// screenshots would (at 120 million, fifteen 15-KB PNGs took 840 MB and 25 s
// to prepare one request).
constexpr long long MAX_PIXELS = 40'000'000;

void check_size(int width, int height) {
    if (static_cast<long long>(width) * height > MAX_PIXELS)
        throw ImageError("imagem grande demais: " + std::to_string(width) + " x " + std::to_string(height));
}

// A document names its screenshot files: only the formats the recorder
// writes are read from them, whatever the file is called (a CSV, an SVG or a
// PDF named "action_0001.png" is refused before any decoder sees it).
// Returns the file's bytes.
std::string read_png_or_jpeg(const std::filesystem::path& path) {
    // A document can name any file: read_file judges what it opened, and one
    // larger than a screenshot could ever be is not read into memory.
    std::string problem;
    auto bytes = read_file(path, &problem);
    if (!bytes) undecodable(path, problem);
    if (!looks_like_png(*bytes) && !looks_like_jpeg(*bytes))
        throw ImageError("não é uma imagem PNG nem JPEG: " + path_utf8(path));
    return std::move(*bytes);
}

// The height that goes with max_width, truncated, never 0.
int target_height(int width, int height, int max_width) {
    return std::max(1, static_cast<int>(static_cast<long long>(height) * max_width / width));
}

// Both formats are decoded by rows, so that a large image is resampled on a
// second core while it is being decoded; a JPEG thumbnail is decoded at 1/2,
// 1/4 or 1/8 scale where that is still large enough.

// compress_screenshot once a decoder is at hand: the decoder fills the rows
// while another thread scales down, by rows, those already decoded; the
// columns follow, then the JPEG encoding. Nothing when decoding fails.
// Paints the parts of `cover` that fall on rows [first, last) black.
void paint_cover(std::uint8_t* rgb, int width, int height, const std::vector<PixelRect>& cover, int first, int last,
                 int bands = 3) {
    for (const PixelRect& r : cover) {
        const long long left = std::clamp<long long>(r.x, 0, width);
        const long long right = std::clamp<long long>(static_cast<long long>(r.x) + r.width, 0, width);
        const long long top = std::clamp<long long>(r.y, first, last);
        const long long bottom =
            std::clamp<long long>(static_cast<long long>(r.y) + r.height, first, std::min(last, height));
        if (left >= right) continue;
        for (long long y = top; y < bottom; ++y)
            std::fill_n(rgb + (y * width + left) * bands, (right - left) * bands, std::uint8_t{0});
    }
}

}  // namespace

std::optional<Image> reduce_while_filling(int width, int height, const RowFiller& decode, int max_width,
                                          const std::vector<PixelRect>& cover) {
    check_size(width, height);
    if (max_width <= 0 || width <= max_width) {  // kept as it is: filled in place
        Image whole{width, height, 3,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)};
        if (!decode(whole.pixels.data(), {})) return std::nullopt;
        paint_cover(whole.pixels.data(), width, height, cover, 0, height);
        return whole;
    }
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
    const int out_height = target_height(width, height, max_width);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    const RowResampler down(height, out_height, row_bytes);
    // A small reduction across (up to 3:2, a JPEG decoded at half size) is
    // done row by row, in the time the decoder leaves the second thread; a
    // larger one afterwards on whole columns, where it is faster.
    const bool across_by_rows = 2LL * width <= 3LL * max_width;
    std::optional<RowResampler> across;
    if (across_by_rows) across.emplace(width, max_width, 3);
    const int reduced_width = across_by_rows ? max_width : width;
    Image reduced{
        reduced_width, out_height, 3,
        std::vector<std::uint8_t>(static_cast<std::size_t>(reduced_width) * 3 * static_cast<std::size_t>(out_height))};

    // Each output row is made by whichever of the two threads takes it
    // next: the second one from the first rows decoded, the decoding one
    // once it has decoded them all.
    std::atomic<int> next_row{0};
    const auto make_rows = [&](const std::function<bool(int)>& wait_for_input) {
        std::vector<std::uint8_t> column(across_by_rows ? row_bytes : 0);
        for (int y; (y = next_row.fetch_add(1)) < out_height;) {
            if (!wait_for_input(down.rows_needed(y))) return;
            std::uint8_t* row = reduced.pixels.data() + static_cast<std::size_t>(y) * reduced_width * 3;
            if (!across_by_rows) {
                down.produce_row(full.data(), y, row);
                continue;
            }
            down.produce_row(full.data(), y, column.data());
            across->produce_across(column.data(), row);
        }
    };
    std::mutex lock;
    std::condition_variable changed;
    int decoded_rows = 0;
    int awaited_rows = 0;  // what the second thread sleeps for; 0 while it works
    bool failed = false;
    std::thread helper([&] {
        int available = 0;
        make_rows([&](int needed) {
            if (available >= needed) return true;
            // Woken for a batch of rows, not for each.
            const int batch = std::min(height, needed + 32);
            std::unique_lock guard(lock);
            awaited_rows = batch;
            changed.wait(guard, [&] { return failed || decoded_rows >= batch; });
            awaited_rows = 0;
            available = decoded_rows;
            return !failed;
        });
    });
    int painted = 0;  // covered before any row is made from them
    const bool ok = decode(full.data(), [&](int done) {
        paint_cover(full.data(), width, height, cover, painted, done);
        painted = done;
        bool wake = false;
        {
            std::lock_guard guard(lock);
            decoded_rows = done;
            wake = awaited_rows != 0 && done >= awaited_rows;
        }
        // Only when the helper sleeps for these rows: a wake-up per batch
        // of one or two rows cost more than the resampling.
        if (wake) changed.notify_one();
    });
    if (ok) {
        make_rows([](int) { return true; });
    } else {
        {
            std::lock_guard guard(lock);
            failed = true;
        }
        changed.notify_one();
    }
    helper.join();
    if (!ok) return std::nullopt;
    if (across_by_rows) return reduced;
    return resize_width_lanczos3(reduced, max_width);
}

namespace {

std::optional<std::string> compress_rows(int width, int height, const RowFiller& decode, int max_width, int quality,
                                         const std::vector<PixelRect>& cover) {
    const auto reduced = reduce_while_filling(width, height, decode, max_width, cover);
    if (!reduced) return std::nullopt;
    return encode_jpeg(*reduced, quality);
}

// Rectangles in a picture's pixels, in the pixels of the same picture at
// another size: every pixel they touch stays covered.
std::vector<PixelRect> scale_cover(const std::vector<PixelRect>& cover, int from_width, int from_height, int to_width,
                                   int to_height) {
    if (from_width == to_width && from_height == to_height) return cover;
    std::vector<PixelRect> scaled;
    scaled.reserve(cover.size());
    const auto down = [](long long v, int to, int from) { return static_cast<int>(v * to / from); };
    const auto up = [](long long v, int to, int from) { return static_cast<int>((v * to + from - 1) / from); };
    for (const PixelRect& r : cover) {
        const int left = down(r.x, to_width, from_width), top = down(r.y, to_height, from_height);
        const int right = up(static_cast<long long>(r.x) + r.width, to_width, from_width);
        const int bottom = up(static_cast<long long>(r.y) + r.height, to_height, from_height);
        scaled.push_back({left, top, std::max(1, right - left), std::max(1, bottom - top)});
    }
    return scaled;
}

std::optional<std::string> compress_jpeg(const std::string& bytes, int max_width, int quality,
                                         const std::vector<PixelRect>& cover) {
    JpegDecoder decoder(bytes);
    if (!decoder.ok()) return std::nullopt;
    const int full_width = decoder.width(), full_height = decoder.height();
    check_size(full_width, full_height);
    // A copy at most half as wide as the picture is decoded at 1/2, 1/4 or
    // 1/8 of its size in the DCT domain (never narrower than the copy), and
    // resampled from there: the decoder does a fraction of the work.
    const bool reduce = max_width > 0 && static_cast<long long>(max_width) * 2 <= full_width;
    const auto [width, height] = decoder.set_minimum_size(reduce ? max_width : std::numeric_limits<int>::max(), 0);
    return compress_rows(
        width, height,
        [&](std::uint8_t* out, const std::function<void(int)>& progress) { return decoder.decode(out, progress); },
        max_width, quality, scale_cover(cover, full_width, full_height, width, height));
}

std::optional<std::string> compress_png(const std::string& bytes, int max_width, int quality,
                                        const std::vector<PixelRect>& cover, std::string& why) {
    PngDecoder decoder(bytes);
    if (!decoder.ok()) {
        why = decoder.error();
        return std::nullopt;
    }
    auto compressed = compress_rows(
        decoder.width(), decoder.height(),
        [&](std::uint8_t* out, const std::function<void(int)>& progress) { return decoder.decode(out, progress); },
        max_width, quality, cover);
    if (!compressed) why = decoder.error();
    return compressed;
}

// The whole picture as 8-bit RGB; nothing when it cannot be decoded.
template <class Decoder>
std::optional<Image> decode_with(Decoder& decoder) {
    if (!decoder.ok()) return std::nullopt;
    check_size(decoder.width(), decoder.height());
    Image image{decoder.width(), decoder.height(), 3, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    if (!decoder.decode(image.pixels.data())) return std::nullopt;
    return image;
}

std::optional<Image> decode_whole(const std::string& bytes) {
    if (looks_like_jpeg(bytes)) {
        JpegDecoder decoder(bytes);
        return decode_with(decoder);
    }
    PngDecoder decoder(bytes);
    return decode_with(decoder);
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

std::string compress_screenshot(const std::filesystem::path& path, int max_width, int quality,
                                const std::vector<PixelRect>& cover) {
    return guarded(path, [&] {
        const std::string bytes = read_png_or_jpeg(path);
        std::string why;
        auto compressed = looks_like_jpeg(bytes) ? compress_jpeg(bytes, max_width, quality, cover)
                                                 : compress_png(bytes, max_width, quality, cover, why);
        if (!compressed) undecodable(path, why);
        return std::move(*compressed);
    });
}

std::string screenshot_to_base64(const std::filesystem::path& path, int max_width,
                                 const std::vector<PixelRect>& cover) {
    return base64_encode(compress_screenshot(path, max_width, 70, cover));
}

void paint_black(Image& image, const std::vector<PixelRect>& cover) {
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                  static_cast<std::size_t>(image.bands))
        return;
    paint_cover(image.pixels.data(), image.width, image.height, cover, 0, image.height, image.bands);
}

std::pair<int, int> jpeg_size(const std::string& bytes) {
    const JpegDecoder decoder(bytes);
    if (!decoder.ok()) return {0, 0};
    return {decoder.width(), decoder.height()};
}

Image create_thumbnail(const std::filesystem::path& path, int box_width, int box_height) {
    return guarded(path, [&] {
        const std::string bytes = read_png_or_jpeg(path);
        if (looks_like_jpeg(bytes)) {
            JpegDecoder decoder(bytes);
            if (!decoder.ok()) undecodable(path);
            check_size(decoder.width(), decoder.height());
            const auto [width, height] = fit_in_box(decoder.width(), decoder.height(), box_width, box_height);
            const auto [scaled_width, scaled_height] = decoder.set_minimum_size(width, height);
            Image scaled{scaled_width, scaled_height, 3, {}};
            scaled.pixels.resize(static_cast<std::size_t>(scaled_width) * static_cast<std::size_t>(scaled_height) * 3);
            if (!decoder.decode(scaled.pixels.data())) undecodable(path);
            if (scaled_width == width && scaled_height == height) return scaled;
            return resize_lanczos3(scaled, width, height);
        }
        auto whole = decode_whole(bytes);
        if (!whole) undecodable(path);
        const auto [width, height] = fit_in_box(whole->width, whole->height, box_width, box_height);
        if (width == whole->width && height == whole->height) return std::move(*whole);
        return resize_lanczos3(*whole, width, height);
    });
}

std::optional<std::string> encode_png(const Image& rgb) {
    return encode_png_pixels(rgb);
}

Image load_image(const std::filesystem::path& path) {
    return guarded(path, [&] {
        auto image = decode_whole(read_png_or_jpeg(path));
        if (!image) undecodable(path);
        return std::move(*image);
    });
}

Image decode_image(const std::string& bytes) {
    return guarded("<memória>", [&] {
        if (!looks_like_png(bytes) && !looks_like_jpeg(bytes)) throw ImageError("não é uma imagem PNG nem JPEG");
        auto image = decode_whole(bytes);
        if (!image) undecodable("<memória>", "dados danificados ou incompletos");
        return std::move(*image);
    });
}

}  // namespace ombrix
