#pragma once

// What the settings dialog shows and what "Salvar" stores, free of widgets:
// the dialog fills its fields from a SettingsForm and hands one back.

#include <array>
#include <string>
#include <string_view>

namespace ombrix {

class Config;

// The models offered, in the order the menu lists them.
inline constexpr std::array<std::string_view, 4> MODELS = {
    "claude-opus-4-6",
    "claude-sonnet-4-6",
    "claude-opus-4-0-20250514",
    "claude-sonnet-4-20250514",
};

// The screenshot format menu's two choices, in order.
inline constexpr std::string_view FORMAT_JPEG_CHOICE = "JPEG (rápido)";
inline constexpr std::string_view FORMAT_PNG_CHOICE = "PNG (auditoria)";

// The edited settings as the dialog's fields hold them.
struct SettingsForm {
    std::string api_key;
    std::string model;
    std::string recordings_dir;
    bool capture_clipboard = false;
    bool validate_field_values = true;
    bool review_before_generate = false;
    std::string screenshot_format;  // the format menu's text
    std::string platform_url;
};

// The fields as the dialog opens: the settings as they are, the format
// choice PNG when SCREENSHOT_FORMAT is "png" in any case, else JPEG.
SettingsForm load_settings_form(const Config& config);

// Stores the fields: the key and the URL without blanks at either end (they
// may become empty); the model and both options as they are; "png" when the
// format text contains "PNG", else "jpeg"; the directory without blanks,
// unless that leaves nothing, which keeps the current one. The sign-in's
// token and e-mail are left alone. Persisting is the caller's step.
void apply_settings_form(Config& config, const SettingsForm& form);

// What a status line says, and how it stands; the window picks the colour.
enum class StatusKind { Ok, Warning, Error };

struct StatusLine {
    std::string text;
    StatusKind kind = StatusKind::Ok;
    bool operator==(const StatusLine&) const = default;
};

// The sign-in state as the dialog opens: signed in with the stored e-mail,
// signed in without one (a token only), or not signed in.
StatusLine sign_in_status(const Config& config);

// The line after a sign-in succeeded; an empty e-mail reads
// "email desconhecido".
StatusLine signed_in_status(std::string_view email);

}  // namespace ombrix
