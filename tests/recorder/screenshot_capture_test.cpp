#include "recorder/screenshot_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "../lib/process_id.h"
#ifndef _WIN32
#include "../lib/scoped_umask.h"
#endif
#include "platform/fake/fake_screen.h"
#include "utils/image_utils.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

class ScreenshotCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-capture-" + std::to_string(test_process_id())) / "session_1";
    }
    void TearDown() override { fs::remove_all(dir.parent_path()); }
    // Read at every capture, as the settings are.
    ScreenshotOptionsSource settings() {
        return [this] { return options; };
    }
    fs::path dir;
    ScreenshotOptions options;
};

TEST_F(ScreenshotCaptureTest, RegionsSizesAndNumbers) {
    FakeScreen screen({{0, 0, 1920, 1080}, {1920, 0, 3286, 768}});
    ScreenshotCapture capture(screen, dir, settings());
    EXPECT_TRUE(fs::is_directory(dir));
    struct Case {
        std::optional<ScreenPoint> point;
        FakeScreen::Grab region;
        int width, height;
    };
    const Case cases[] = {
        {ScreenPoint{150, 120}, {0, 0, 600, 400}, 600, 400},
        {std::nullopt, {0, 0, 1920, 1080}, 800, 450},     // no point: the first monitor
        {ScreenPoint{0, 0}, {0, 0, 600, 400}, 600, 400},  // the corner is a point like any other
        {ScreenPoint{0, 5}, {0, 0, 600, 400}, 600, 400},
        {ScreenPoint{-500, 300}, {0, 100, 600, 400}, 600, 400},
        {ScreenPoint{1000, 700}, {700, 500, 600, 400}, 600, 400},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string path = capture.capture(c.point);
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
            << number;
        const Image image = load_image(path);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bands, 3);
    }

    // A failed grab still uses up its number.
    screen.set_failing(true);
    EXPECT_THROW(capture.capture(ScreenPoint{10, 10}), CaptureError);
    screen.set_failing(false);
    EXPECT_EQ(fs::path(capture.capture(ScreenPoint{10, 10})).filename().string().substr(0, 12), "action_0008_");
    capture.reset();
    EXPECT_EQ(fs::path(capture.capture(ScreenPoint{10, 10})).filename().string().substr(0, 12), "action_0001_");
}

// Monitors left of and above the primary one have negative coordinates
// (Windows): a click there gets the region around it, kept inside the
// virtual desktop, never a cut-out of the primary monitor.
TEST_F(ScreenshotCaptureTest, ClicksOnMonitorsLeftOfAndAboveThePrimary) {
    struct Case {
        const char* layout;
        std::vector<ScreenRect> monitors;
        ScreenPoint point;
        FakeScreen::Grab region;
    };
    const std::vector<ScreenRect> left_of = {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
    const std::vector<ScreenRect> above = {{0, 0, 1920, 1080}, {0, -900, 1440, 0}};
    const std::vector<ScreenRect> both = {{0, 0, 1920, 1080}, {-1920, -300, 0, 780}, {0, -1080, 1920, 0}};
    const Case cases[] = {
        {"left, middle", left_of, {-640, 500}, {-940, 300, 600, 400}},
        {"left, its left edge", left_of, {-1270, 10}, {-1280, 0, 600, 400}},
        {"left, on the border", left_of, {-1, 300}, {-301, 100, 600, 400}},
        {"above, middle", above, {700, -450}, {400, -650, 600, 400}},
        {"above, its top edge", above, {10, -895}, {0, -900, 600, 400}},
        {"both, top-left corner", both, {-1920, -1080}, {-1920, -1080, 600, 400}},
        {"both, primary", both, {100, 100}, {-200, -100, 600, 400}},
    };
    for (const auto& c : cases) {
        FakeScreen screen(c.monitors);
        // A folder per case: each capture starts its numbers at 1, and two
        // in the same millisecond would name the same file.
        ScreenshotCapture capture(screen, dir / c.layout, settings());
        capture.capture(c.point);
        const auto grab = screen.grabs().back();
        EXPECT_EQ(std::tie(grab.left, grab.top, grab.width, grab.height),
                  std::tie(c.region.left, c.region.top, c.region.width, c.region.height))
            << c.layout;
    }
    EXPECT_EQ(click_region({-5000, -5000}, {-1920, -1080}), (ScreenRect{-1920, -1080, -1320, -680}));
}

TEST_F(ScreenshotCaptureTest, SmallerMonitorAndPixelsInOrder) {
    FakeScreen screen({{0, 0, 1366, 768}});
    ScreenshotCapture capture(screen, dir, settings());
    const Image whole = load_image(capture.capture());
    EXPECT_EQ(whole.width, 800);
    EXPECT_EQ(whole.height, 449);

    options.format = "PNG";                                            // a change takes effect at the next capture
    const std::string path = capture.capture(ScreenPoint{1300, 300});  // reaches beyond the right edge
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

// Narrow screens kept at their size: every pixel of every row, so the
// rows' ends (where the vector conversion hands over to the plain one) and
// the pixels past them are checked too.
TEST_F(ScreenshotCaptureTest, EveryPixelOfNarrowRowsInOrder) {
    options.format = "png";
    for (const int width : {1, 4, 5, 6, 7, 9, 10, 13, 21}) {
        FakeScreen screen({{0, 0, width, 3}});
        ScreenshotCapture capture(screen, dir / std::to_string(width), settings());  // as above
        const Image image = load_image(capture.capture());
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                EXPECT_EQ(p[0], 200) << width << " " << x << "," << y;
                EXPECT_EQ(p[1], y) << width << " " << x << "," << y;
                EXPECT_EQ(p[2], x) << width << " " << x << "," << y;
            }
    }
}

TEST_F(ScreenshotCaptureTest, ThreadsGetTheirOwnGrabbersAndDistinctNumbers) {
    FakeScreen screen({{0, 0, 800, 600}});
    ScreenshotCapture capture(screen, dir, settings());
    std::vector<std::string> paths[2];
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) paths[0].push_back(capture.capture(ScreenPoint{50, 50}));
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) paths[1].push_back(capture.capture(ScreenPoint{60, 60}));
    });
    a.join();
    b.join();
    std::set<std::string> numbers;
    for (const auto& list : paths)
        for (const auto& p : list) numbers.insert(fs::path(p).filename().string().substr(7, 4));
    EXPECT_EQ(numbers.size(), 40u);
    EXPECT_EQ(screen.grabbers_made(), 2);
}

// Permission bits are POSIX; on Windows the folders' own access rights apply.
#ifndef _WIN32
TEST_F(ScreenshotCaptureTest, TheSessionFolderAndItsScreenshotsAreTheUsersAlone) {
    ScopedUmask umask(0);
    FakeScreen screen({{0, 0, 800, 600}});
    ScreenshotCapture capture(screen, dir, settings());
    EXPECT_EQ(mode_of(dir.parent_path()), 0700u);  // made on the way too
    EXPECT_EQ(mode_of(dir), 0700u);
    for (const char* format : {"jpeg", "png"}) {
        options.format = format;
        EXPECT_EQ(mode_of(capture.capture(ScreenPoint{10, 10})), 0600u) << format;
    }
}
#endif

TEST(ScreenshotFileNameTest, AtLeastFourDigits) {
    EXPECT_EQ(screenshot_file_name(1, 1700000000123, false), "action_0001_1700000000123.jpg");
    EXPECT_EQ(screenshot_file_name(10000, 5, true), "action_10000_5.png");
}

}  // namespace
}  // namespace ombrix
