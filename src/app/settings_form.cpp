#include "app/settings_form.h"

#include "app/config.h"
#include "utils/utf8.h"

namespace ombrix {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

SettingsForm load_settings_form(const Config& config) {
    SettingsForm form;
    form.api_key = config.ANTHROPIC_API_KEY.get();
    form.model = config.CLAUDE_MODEL.get();
    form.recordings_dir = config.RECORDINGS_DIR.get();
    form.capture_clipboard = config.CAPTURE_CLIPBOARD.get();
    form.validate_field_values = config.VALIDATE_FIELD_VALUES.get();
    form.review_before_generate = config.REVIEW_BEFORE_GENERATE.get();
    form.screenshot_format = std::string(
        equals_ignoring_ascii_case(config.SCREENSHOT_FORMAT.get(), "png") ? FORMAT_PNG_CHOICE : FORMAT_JPEG_CHOICE);
    form.platform_url = config.PLATFORM_API_URL.get();
    return form;
}

void apply_settings_form(Config& config, const SettingsForm& form) {
    config.ANTHROPIC_API_KEY.set(std::string(utf8_trim(form.api_key)));
    config.CLAUDE_MODEL.set(form.model);
    config.CAPTURE_CLIPBOARD.set(form.capture_clipboard);
    config.VALIDATE_FIELD_VALUES.set(form.validate_field_values);
    config.REVIEW_BEFORE_GENERATE.set(form.review_before_generate);
    config.SCREENSHOT_FORMAT.set(form.screenshot_format.find("PNG") != std::string::npos ? "png" : "jpeg");
    config.PLATFORM_API_URL.set(std::string(utf8_trim(form.platform_url)));
    if (const std::string_view dir = utf8_trim(form.recordings_dir); !dir.empty())
        config.RECORDINGS_DIR.set(std::string(dir));
}

StatusLine sign_in_status(const Config& config) {
    if (const std::string email = config.PLATFORM_AUTH_EMAIL.get(); !email.empty()) return signed_in_status(email);
    if (!config.PLATFORM_JWT_TOKEN.get().empty()) return {"Autenticado (email desconhecido)", StatusKind::Warning};
    return {"Nao autenticado", StatusKind::Error};
}

StatusLine signed_in_status(std::string_view email) {
    return {"Autenticado como " + std::string(email.empty() ? "email desconhecido" : email), StatusKind::Ok};
}

}  // namespace ombrix
