#include "utils/resample.h"

#include <gtest/gtest.h>
#ifdef OMBRIX_HAVE_VIPS
#include <vips/vips8>
#endif

#include <cmath>
#include <cstdlib>

namespace ombrix {
namespace {

[[maybe_unused]] Image pattern(int width, int height, int bands) {
    Image im{width, height, bands, {}};
    im.pixels.resize(static_cast<std::size_t>(width * height * bands));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                im.pixels[static_cast<std::size_t>((y * width + x) * bands + b)] =
                    static_cast<std::uint8_t>(127.5 + 120 * std::sin(x * 0.05 + b) * std::cos(y * 0.03 - b));
    return im;
}

TEST(ResampleTest, FlatImagesStayFlat) {
    for (const int bands : {1, 3, 4}) {
        Image flat{300, 200, bands, std::vector<std::uint8_t>(static_cast<std::size_t>(300 * 200 * bands), 173)};
        const Image out = resize_lanczos3(flat, 37, 91);
        EXPECT_EQ(out.width, 37);
        EXPECT_EQ(out.height, 91);
        EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(static_cast<std::size_t>(37 * 91 * bands), 173));
    }
}

#ifdef OMBRIX_HAVE_VIPS
// The same smooth picture scaled by libvips' Lanczos-3 and by ours differs by
// rounding only.
TEST(ResampleTest, AgreesWithLibvipsLanczos3) {
    const Image in = pattern(1920, 1080, 3);
    VIPS_INIT("resample_test");
    const vips::VImage reference =
        vips::VImage::new_from_memory(const_cast<std::uint8_t*>(in.pixels.data()), in.pixels.size(), in.width,
                                      in.height, 3, VIPS_FORMAT_UCHAR)
            .resize(800.0 / 1920,
                    vips::VImage::option()->set("vscale", 450.0 / 1080)->set("kernel", VIPS_KERNEL_LANCZOS3));
    ASSERT_EQ(reference.width(), 800);
    ASSERT_EQ(reference.height(), 450);
    std::size_t size = 0;
    auto* expected = static_cast<std::uint8_t*>(reference.write_to_memory(&size));
    const Image out = resize_lanczos3(in, 800, 450);
    ASSERT_EQ(out.pixels.size(), size);
    double total = 0;
    int worst = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int d = std::abs(int{out.pixels[i]} - int{expected[i]});
        total += d;
        worst = std::max(worst, d);
    }
    g_free(expected);
    EXPECT_LT(total / static_cast<double>(size), 1.0);
    EXPECT_LE(worst, 6);
}

#endif

// Across one row at a time (as a picture is reduced while it is decoded)
// and on whole columns give the same bytes, for any band count and for a
// mild and a strong reduction (odd and even tap counts). 37 rows make each
// transposed column long enough for the column pass's vector blocks and
// leave a tail of odd length after them.
TEST(ResampleTest, RowsAcrossMatchTheColumnPass) {
    for (const int bands : {1, 3, 4})
        for (const int out_width : {800, 333}) {
            const Image in = pattern(960, 37, bands);
            const Image whole = resize_width_lanczos3(in, out_width);
            const RowResampler across(960, out_width, static_cast<std::size_t>(bands));
            std::vector<std::uint8_t> rows(whole.pixels.size());
            for (int y = 0; y < in.height; ++y)
                across.produce_across(in.pixels.data() + static_cast<std::size_t>(y * 960 * bands),
                                      rows.data() + static_cast<std::size_t>(y * out_width * bands));
            EXPECT_EQ(rows, whole.pixels) << bands << " bands, " << out_width << " wide";
        }
}

TEST(ResampleTest, SharpEdgesAreClippedNotWrapped) {
    Image edge{100, 1, 1, std::vector<std::uint8_t>(100, 0)};
    for (int x = 50; x < 100; ++x) edge.pixels[static_cast<std::size_t>(x)] = 255;
    const Image out = resize_lanczos3(edge, 30, 1);
    EXPECT_EQ(out.pixels.front(), 0);
    EXPECT_EQ(out.pixels.back(), 255);
    for (std::size_t i = 1; i < out.pixels.size(); ++i) EXPECT_GE(out.pixels[i] + 40, out.pixels[i - 1]);
}

}  // namespace
}  // namespace ombrix
