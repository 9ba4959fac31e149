#include "utils/image_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <fstream>

#include "utils/base64.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

class ImageUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_image_probe();
        dir = fs::temp_directory_path() / ("ombrix-img-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Triggers the library's own start-up before the test draws images.
    static void load_image_probe() {
        try {
            load_image("/nonexistent");
        } catch (const ImageError&) {
        }
    }

    // A gradient image with `bands` bands saved as `name`.
    fs::path make(const std::string& name, int width, int height, int bands = 3, const char* options = "") {
        VImage x = VImage::xyz(width, height);
        VImage base = (x[0] + x[1]).cast(VIPS_FORMAT_UCHAR);
        std::vector<VImage> planes(static_cast<std::size_t>(bands), base);
        VImage image = VImage::bandjoin(planes).copy(
            VImage::option()->set("interpretation", bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
        const fs::path path = dir / name;
        image.write_to_file((path.string() + options).c_str());
        return path;
    }

    fs::path dir;
};

TEST_F(ImageUtilsTest, CompressScalesWiderImagesAndTruncatesTheHeight) {
    struct Case {
        int width, height, out_width, out_height;
    };
    const Case cases[] = {{800, 600, 800, 600},  {801, 600, 800, 599}, {1000, 500, 800, 400},
                          {1000, 333, 800, 266}, {300, 200, 300, 200}, {4000, 1, 800, 1}};
    for (const auto& c : cases) {
        const auto path = make("in.jpg", c.width, c.height);
        const Image out = decode_image(compress_screenshot(path));
        EXPECT_EQ(out.width, c.out_width) << c.width << "x" << c.height;
        EXPECT_EQ(out.height, c.out_height) << c.width << "x" << c.height;
        EXPECT_EQ(out.bands, 3);
    }
}

TEST_F(ImageUtilsTest, CompressDropsAlphaAndExpandsPalettesAndGrey) {
    for (const auto& path : {make("alpha.png", 1200, 100, 4), make("palette.png", 900, 90, 3, "[palette]"),
                             make("grey.png", 100, 100, 1)}) {
        const std::string jpeg = compress_screenshot(path, 800, 70);
        ASSERT_GE(jpeg.size(), 3u);
        EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF") << path;
        const Image out = decode_image(jpeg);
        EXPECT_EQ(out.bands, 3) << path;
        EXPECT_LE(out.width, 800);
    }
}

TEST_F(ImageUtilsTest, Base64IsTheCompressedBytesAtQuality70) {
    const auto path = make("b.png", 1000, 500);
    EXPECT_EQ(screenshot_to_base64(path), base64_encode(compress_screenshot(path, 800, 70)));
    EXPECT_EQ(screenshot_to_base64(path, 400), base64_encode(compress_screenshot(path, 400, 70)));
    EXPECT_NE(compress_screenshot(path, 800, 10), compress_screenshot(path, 800, 90));
}

TEST_F(ImageUtilsTest, ThumbnailFitsTheBoxAndNeverEnlarges) {
    struct Case {
        int width, height, box_w, box_h, out_width, out_height;
    };
    const Case cases[] = {{600, 400, 80, 56, 80, 53},
                          {50, 30, 80, 56, 50, 30},
                          {400, 600, 80, 56, 37, 56},
                          {1920, 1080, 120, 80, 120, 68}};
    for (const auto& c : cases) {
        const Image t = create_thumbnail(make("t.jpg", c.width, c.height), c.box_w, c.box_h);
        EXPECT_EQ(t.width, c.out_width) << c.width << "x" << c.height;
        EXPECT_EQ(t.height, c.out_height) << c.width << "x" << c.height;
        EXPECT_EQ(t.pixels.size(), static_cast<std::size_t>(t.width * t.height * t.bands));
    }
}

TEST_F(ImageUtilsTest, UnreadableFilesFail) {
    std::ofstream(dir / "junk.jpg") << "not an image";
    std::ofstream(dir / "cut.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0";
    for (const auto& path : {dir / "missing.png", dir / "junk.jpg", dir / "cut.jpg", dir}) {
        EXPECT_THROW(compress_screenshot(path), ImageError) << path;
        EXPECT_THROW(create_thumbnail(path, 80, 56), ImageError) << path;
    }
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : vectors) EXPECT_EQ(base64_encode(in), out);
    EXPECT_EQ(base64_encode(std::string("\xFF\xFE", 2)), "//4=");
}

}  // namespace
}  // namespace ombrix
