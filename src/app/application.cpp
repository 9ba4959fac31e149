#include "app/application.h"

#include "utils/env.h"
#include "utils/utf8.h"

namespace ombrix {

Application application;
Config& config = application.config;
OAuthClient& oauth_client = application.oauth_client;
PlatformClient& platform_client = application.platform_client;

GeneratorOptions Application::generator_options() const {
    GeneratorOptions options;
    options.api_key = config.ANTHROPIC_API_KEY.get();
    options.model = config.CLAUDE_MODEL.get();
    if (auto base = get_env("ANTHROPIC_BASE_URL"); base && !base->empty()) options.base_url = std::move(*base);
    return options;
}

RecordingOptions Application::recording_options() {
    RecordingOptions options;
    options.screenshot_dir = utf8_path(config.SCREENSHOT_DIR.get());
    options.capture_clipboard = config.CAPTURE_CLIPBOARD.get();
    options.screenshot_options = [&settings = config] {
        return ScreenshotOptions{settings.SCREENSHOT_MAX_WIDTH.get(), settings.SCREENSHOT_FORMAT.get(),
                                 settings.SCREENSHOT_QUALITY.get()};
    };
    return options;
}

}  // namespace ombrix
