#include "utils/image_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <cstdlib>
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

    // A smooth picture with `bands` bands saved as `name`.
    fs::path make(const std::string& name, int width, int height, int bands = 3, const char* options = "",
                  VipsInterpretation interpretation = VIPS_INTERPRETATION_ERROR) {
        if (interpretation == VIPS_INTERPRETATION_ERROR)
            interpretation = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
        const VImage image =
            picture(width, height, bands).copy(VImage::option()->set("interpretation", interpretation));
        const fs::path path = dir / name;
        image.write_to_file((path.string() + options).c_str());
        return path;
    }

    static VImage picture(int width, int height, int bands) {
        VImage xy = VImage::xyz(width, height);
        VImage wave = ((xy[0] * 0.02).sin() * (xy[1] * 0.03).cos() * 100 + 128).cast(VIPS_FORMAT_UCHAR);
        std::vector<VImage> planes;
        for (int b = 0; b < bands; ++b) planes.push_back(b % 2 ? wave : wave.invert());
        return VImage::bandjoin(planes);
    }

    static Image decode(const std::string& bytes) { return decode_image(bytes); }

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
    for (const auto& path :
         {make("alpha.png", 1200, 100, 4), make("palette.png", 900, 90, 3, "[palette]"), make("grey.png", 100, 100, 1),
          make("interlaced.png", 1000, 90, 3, "[interlace]"), make("grey.jpg", 900, 100, 1),
          make("cmyk.jpg", 900, 100, 4, "", VIPS_INTERPRETATION_CMYK)}) {
        const std::string jpeg = compress_screenshot(path, 800, 70);
        ASSERT_GE(jpeg.size(), 3u);
        EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF") << path;
        const Image out = decode_image(jpeg);
        EXPECT_EQ(out.bands, 3) << path;
        EXPECT_LE(out.width, 800);
    }
}

// CMYK files (Adobe's inverted inks among them) come out as the colours
// they print, whole or scaled.
TEST_F(ImageUtilsTest, CmykJpegsGiveTheirColours) {
    struct Case {
        std::vector<double> cmyk;
        int r, g, b;
    };
    const Case cases[] = {
        {{0, 255, 255, 0}, 255, 0, 0}, {{255, 0, 0, 0}, 0, 255, 255}, {{0, 0, 0, 128}, 127, 127, 127}};
    for (const auto& c : cases) {
        const fs::path path = dir / "flat-cmyk.jpg";
        VImage::black(64, 48)
            .new_from_image(c.cmyk)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
            .write_to_file((path.string() + "[Q=100]").c_str());
        for (const Image& image :
             {load_image(path), decode_image(compress_screenshot(path, 32, 100)), create_thumbnail(path, 16, 16)}) {
            ASSERT_EQ(image.bands, 3);
            EXPECT_NEAR(image.pixels[0], c.r, 3) << c.cmyk[0] << "," << c.cmyk[1] << "," << c.cmyk[3];
            EXPECT_NEAR(image.pixels[1], c.g, 3);
            EXPECT_NEAR(image.pixels[2], c.b, 3);
        }
    }
}

// JPEG files and PNG files each take their decoder and the own resampler:
// both must give what libvips' Lanczos-3 gives, up to JPEG's own losses.
TEST_F(ImageUtilsTest, CompressMatchesLibvipsLanczosForEveryPath) {
    const VImage reference = picture(1000, 500, 3)
                                 .resize(0.8, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3))
                                 .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    std::size_t size = 0;
    auto* expected = static_cast<std::uint8_t*>(reference.write_to_memory(&size));
    for (const auto& path : {make("q.jpg", 1000, 500, 3, "[Q=100]"), make("q.png", 1000, 500, 3)}) {
        const Image out = decode(compress_screenshot(path, 800, 95));
        ASSERT_EQ(out.pixels.size(), size) << path;
        double total = 0;
        for (std::size_t i = 0; i < size; ++i) total += std::abs(int{out.pixels[i]} - int{expected[i]});
        EXPECT_LT(total / static_cast<double>(size), 2.0) << path;
    }
    g_free(expected);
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
    // Whole headers, half of the picture data.
    for (const char* name : {"half.jpg", "half.png"}) {
        const auto whole = make(std::string("whole-") + name, 600, 400);
        const auto bytes = fs::file_size(whole);
        std::ifstream in(whole, std::ios::binary);
        std::string data(bytes / 2, '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        std::ofstream(dir / name, std::ios::binary) << data;
    }
    for (const auto& path :
         {dir / "missing.png", dir / "junk.jpg", dir / "cut.jpg", dir / "half.jpg", dir / "half.png", dir}) {
        EXPECT_THROW(compress_screenshot(path), ImageError) << path;
        EXPECT_THROW(create_thumbnail(path, 80, 56), ImageError) << path;
    }
}

// A document names its screenshot files: whatever they are called, only PNG
// and JPEG bytes are read (libvips would read CSV, SVG, PDF and more).
TEST_F(ImageUtilsTest, OnlyPngAndJpegAreReadAsScreenshots) {
    std::ofstream(dir / "action_0001.png") << "1,2,3\n4,5,6\n";
    std::ofstream(dir / "action_0002.jpg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";
    make("real.webp", 40, 30);
    fs::copy_file(dir / "real.webp", dir / "action_0003.png");
    for (const char* name : {"action_0001.png", "action_0002.jpg", "action_0003.png"}) {
        try {
            (void)compress_screenshot(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find("não é uma imagem PNG nem JPEG"), std::string::npos) << e.what();
        }
        EXPECT_THROW(create_thumbnail(dir / name, 80, 56), ImageError) << name;
    }
    // A PNG named .jpg is still a PNG.
    make("real.png", 40, 30);
    fs::copy_file(dir / "real.png", dir / "action_0004.jpg");
    EXPECT_EQ(decode_image(compress_screenshot(dir / "action_0004.jpg")).width, 40);
}

// A small file whose header claims more pixels than any monitor has
// (65000 x 65000, 10954 x 10954) is refused before any pixel memory is
// taken.
TEST_F(ImageUtilsTest, ImagesClaimingHugeSizesAreRefused) {
    const auto small = make("small.jpg", 64, 64);
    std::ifstream in(small, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (const std::size_t offset : {5u, 6u, 7u, 8u}) bytes[sof + offset] = static_cast<char>(offset % 2 ? 0xFD : 0xE8);
    std::ofstream(dir / "bomb.jpg", std::ios::binary) << bytes;
    // A file larger than any screenshot (sparse here: 1.5 GB that take no
    // disk) is refused by its size before it is read.
    {
        std::ofstream huge(dir / "huge.jpg", std::ios::binary);
        huge << "\xFF\xD8\xFF\xE0";
    }
    fs::resize_file(dir / "huge.jpg", 1500ull << 20);
    // A PNG whose header claims 10954 x 10954 (120 million pixels, more
    // than any monitor): a few kilobytes of zeros would decode to 360 MB.
    std::string png = *encode_png(Image{1, 1, 3, {0, 0, 0}});
    const auto put_be32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    put_be32(16, 10954);  // IHDR's width and height
    put_be32(20, 10954);
    std::uint32_t crc = 0xFFFFFFFFu;  // over "IHDR" and its 13 bytes
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<std::uint8_t>(png[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put_be32(29, ~crc);
    std::ofstream(dir / "bomb.png", std::ios::binary) << png;
    const std::pair<const char*, const char*> cases[] = {
        {"bomb.jpg", "grande demais"}, {"bomb.png", "grande demais"}, {"huge.jpg", "passa de 64 MiB"}};
    for (const auto& [name, why] : cases) {
        for (const auto& call : {+[](const fs::path& p) { (void)compress_screenshot(p); },
                                 +[](const fs::path& p) { (void)create_thumbnail(p, 80, 56); }}) {
            try {
                call(dir / name);
                ADD_FAILURE() << name << " accepted";
            } catch (const ImageError& e) {
                EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
            }
        }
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
