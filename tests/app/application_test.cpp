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

// The password-field check's limit can be raised for a slow accessibility
// service; a value that is not a whole number of milliseconds in range
// leaves the default.
TEST(ApplicationTest, FieldCheckLimitFromTheEnvironment) {
    using std::chrono::milliseconds;
    EXPECT_EQ(field_check_limit(std::nullopt), FIELD_CHECK_LIMIT);
    EXPECT_EQ(field_check_limit("5000"), milliseconds(5000));
    // The same reading for the locators' bound, with its own default.
    EXPECT_EQ(field_check_limit(std::nullopt, milliseconds(300)), milliseconds(300));
    EXPECT_EQ(field_check_limit("0", milliseconds(300)), milliseconds(300));
    EXPECT_EQ(field_check_limit("10000", milliseconds(300)), milliseconds(10000));
    for (const char* ignored : {"", "0", "-5", "abc", "300ms", " 300", "60001", "99999999999999999999"})
        EXPECT_EQ(field_check_limit(ignored), FIELD_CHECK_LIMIT) << ignored;
    ::setenv("OMBRIX_FIELD_CHECK_MS", "1200", 1);
    EXPECT_EQ(Application().recording_options().field_check_limit, milliseconds(1200));
    ::unsetenv("OMBRIX_FIELD_CHECK_MS");
    EXPECT_EQ(Application().recording_options().field_check_limit, FIELD_CHECK_LIMIT);
}

}  // namespace
}  // namespace ombrix
