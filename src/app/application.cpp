#include "app/application.h"

#include "utils/env.h"
#include "utils/utf8.h"

#include <charconv>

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
    options.checker = _script_checker;
    return options;
}

void Application::start_script_checker() {
    if (!_script_checker) _script_checker = std::make_shared<WarmScriptChecker>();
    _script_checker->start();
}

RecordingOptions Application::recording_options() {
    RecordingOptions options;
    options.screenshot_dir = utf8_path(config.SCREENSHOT_DIR.get());
    options.capture_clipboard = config.CAPTURE_CLIPBOARD.get();
    options.screenshot_options = [&settings = config] {
        return ScreenshotOptions{settings.SCREENSHOT_MAX_WIDTH.get(), settings.SCREENSHOT_FORMAT.get(),
                                 settings.SCREENSHOT_QUALITY.get()};
    };
    options.field_check_limit = field_check_limit(get_env("OMBRIX_FIELD_CHECK_MS"));
    options.locator_check_limit = field_check_limit(get_env("OMBRIX_LOCATOR_CHECK_MS"), LocatorLimits{}.time);
    return options;
}

std::chrono::milliseconds field_check_limit(const std::optional<std::string>& milliseconds,
                                            std::chrono::milliseconds otherwise) {
    if (!milliseconds) return otherwise;
    long long value = 0;
    const char* first = milliseconds->data();
    const char* last = first + milliseconds->size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value <= 0 || value > 60'000) return otherwise;
    return std::chrono::milliseconds(value);
}

}  // namespace ombrix
