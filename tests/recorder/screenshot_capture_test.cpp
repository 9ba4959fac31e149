#include "recorder/screenshot_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/fake/fake_screen.h"
#include "utils/config.h"
#include "utils/image_utils.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

class ScreenshotCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-capture-" + std::to_string(::getpid())) / "session_1";
        config.SCREENSHOT_FORMAT.set("jpeg");
    }
    void TearDown() override {
        fs::remove_all(dir.parent_path());
        config.SCREENSHOT_FORMAT.set("jpeg");
    }
    fs::path dir;
};

TEST_F(ScreenshotCaptureTest, RegionsSizesAndNumbers) {
    FakeScreen screen({{0, 0, 1920, 1080}, {1920, 0, 3286, 768}});
    ScreenshotCapture capture(screen, dir);
    EXPECT_TRUE(fs::is_directory(dir));
    struct Case {
        int x, y;
        FakeScreen::Grab region;
        int width, height;
    };
    const Case cases[] = {
        {150, 120, {0, 0, 600, 400}, 600, 400},      {0, 0, {0, 0, 1920, 1080}, 800, 450},
        {0, 5, {0, 0, 600, 400}, 600, 400},          {-500, 300, {0, 100, 600, 400}, 600, 400},
        {1000, 700, {700, 500, 600, 400}, 600, 400},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string path = capture.capture(c.x, c.y);
        ++number;
        const std::string name = fs::path(path).filename().string();
        char expected[16];
        std::snprintf(expected, sizeof expected, "action_%04d_", number);
        EXPECT_EQ(name.substr(0, 12), expected);
        EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
        EXPECT_EQ(fs::path(path).parent_path(), dir);
        const auto grab = screen.grabs().back();
        EXPECT_EQ(std::tie(grab.left, grab.top, grab.width, grab.height),
                  std::tie(c.region.left, c.region.top, c.region.width, c.region.height))
            << c.x << "," << c.y;
        const Image image = load_image(path);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bands, 3);
    }

    // A failed grab still uses up its number.
    screen.set_failing(true);
    EXPECT_THROW(capture.capture(10, 10), CaptureError);
    screen.set_failing(false);
    EXPECT_EQ(fs::path(capture.capture(10, 10)).filename().string().substr(0, 12), "action_0007_");
    capture.reset();
    EXPECT_EQ(fs::path(capture.capture(10, 10)).filename().string().substr(0, 12), "action_0001_");
}

TEST_F(ScreenshotCaptureTest, SmallerMonitorAndPixelsInOrder) {
    FakeScreen screen({{0, 0, 1366, 768}});
    ScreenshotCapture capture(screen, dir);
    const Image whole = load_image(capture.capture());
    EXPECT_EQ(whole.width, 800);
    EXPECT_EQ(whole.height, 449);

    config.SCREENSHOT_FORMAT.set("PNG");
    const std::string path = capture.capture(1300, 300);  // reaches beyond the right edge
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    const Image cut = load_image(path);
    ASSERT_EQ(cut.width, 600);
    // Left 1000, top 100: the fake screen's blue is x, green y, red 200.
    const auto pixel = [&](int x, int y) { return &cut.pixels[(static_cast<std::size_t>(y) * 600 + x) * 3]; };
    EXPECT_EQ(pixel(10, 20)[0], 200);
    EXPECT_EQ(pixel(10, 20)[1], (100 + 20) & 0xFF);
    EXPECT_EQ(pixel(10, 20)[2], (1000 + 10) & 0xFF);
    EXPECT_EQ(pixel(599, 20)[0], 0);  // beyond the desktop: black
}

TEST_F(ScreenshotCaptureTest, ThreadsGetTheirOwnGrabbersAndDistinctNumbers) {
    FakeScreen screen({{0, 0, 800, 600}});
    ScreenshotCapture capture(screen, dir);
    std::vector<std::string> paths[2];
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) paths[0].push_back(capture.capture(50, 50));
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) paths[1].push_back(capture.capture(60, 60));
    });
    a.join();
    b.join();
    std::set<std::string> numbers;
    for (const auto& list : paths)
        for (const auto& p : list) numbers.insert(fs::path(p).filename().string().substr(7, 4));
    EXPECT_EQ(numbers.size(), 40u);
    EXPECT_EQ(screen.grabbers_made(), 2);
}

TEST(ScreenshotFileNameTest, AtLeastFourDigits) {
    EXPECT_EQ(screenshot_file_name(1, 1700000000123, false), "action_0001_1700000000123.jpg");
    EXPECT_EQ(screenshot_file_name(10000, 5, true), "action_10000_5.png");
}

}  // namespace
}  // namespace ombrix
