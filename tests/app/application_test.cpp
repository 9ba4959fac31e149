#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ombrix {
namespace {

// The engine's options come from the settings of the moment; the
// screenshot settings are read at each capture.
TEST(ApplicationTest, EngineOptionsFollowTheSettings) {
    Application app;
    app.config.ANTHROPIC_API_KEY.set("sk-from-settings");
    app.config.CLAUDE_MODEL.set("");  // passed on as it is
    ::unsetenv("ANTHROPIC_BASE_URL");
    GeneratorOptions generator = app.generator_options();
    EXPECT_EQ(generator.api_key, "sk-from-settings");
    EXPECT_EQ(generator.model, "");
    EXPECT_EQ(generator.base_url, "https://api.anthropic.com");
    EXPECT_EQ(generator.timeout_ms, 120'000);
    ::setenv("ANTHROPIC_BASE_URL", "http://127.0.0.1:9/", 1);
    EXPECT_EQ(app.generator_options().base_url, "http://127.0.0.1:9/");
    ::unsetenv("ANTHROPIC_BASE_URL");

    app.config.SCREENSHOT_DIR.set("/tmp/capturas");
    app.config.CAPTURE_CLIPBOARD.set(true);
    const RecordingOptions recording = app.recording_options();
    EXPECT_EQ(recording.screenshot_dir, "/tmp/capturas");
    EXPECT_TRUE(recording.capture_clipboard);
    EXPECT_EQ(recording.screenshot_options().format, "jpeg");
    app.config.SCREENSHOT_FORMAT.set("png");
    app.config.SCREENSHOT_QUALITY.set(90);
    EXPECT_EQ(recording.screenshot_options().format, "png");
    EXPECT_EQ(recording.screenshot_options().quality, 90);
    EXPECT_EQ(recording.screenshot_options().max_width, 800);
}

}  // namespace
}  // namespace ombrix
