#include "app/settings_form.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/config.h"

namespace ombrix {
namespace {

TEST(SettingsFormTest, FormatChoiceFollowsTheStoredFormat) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"png", FORMAT_PNG_CHOICE},   {"PNG", FORMAT_PNG_CHOICE},   {"pNg", FORMAT_PNG_CHOICE},
        {"jpeg", FORMAT_JPEG_CHOICE}, {"", FORMAT_JPEG_CHOICE},     {" png", FORMAT_JPEG_CHOICE},
        {"webp", FORMAT_JPEG_CHOICE}, {"pngx", FORMAT_JPEG_CHOICE},
    };
    for (const auto& [stored, choice] : cases) {
        Config config;
        config.SCREENSHOT_FORMAT.set(stored);
        EXPECT_EQ(load_settings_form(config).screenshot_format, choice) << stored;
    }
}

TEST(SettingsFormTest, OpeningAndSavingUntouchedChangesNothing) {
    Config config;
    config.ANTHROPIC_API_KEY.set("sk-ant-1");
    config.CLAUDE_MODEL.set("claude-3-old");  // not offered: still shown and kept
    config.RECORDINGS_DIR.set("/rec");
    config.CAPTURE_CLIPBOARD.set(true);
    config.VALIDATE_FIELD_VALUES.set(false);
    config.SCREENSHOT_FORMAT.set("png");
    config.PLATFORM_API_URL.set("https://p");
    const SettingsForm form = load_settings_form(config);
    EXPECT_EQ(form.model, "claude-3-old");
    EXPECT_TRUE(form.capture_clipboard);
    EXPECT_FALSE(form.validate_field_values);

    std::map<std::string, std::optional<std::string>> before;
    for (const auto& info : setting_infos()) before[std::string(info.name)] = config.value_text(info.name);
    apply_settings_form(config, form);
    for (const auto& info : setting_infos()) EXPECT_EQ(config.value_text(info.name), before[std::string(info.name)]);
}

TEST(SettingsFormTest, SavingTrimsMapsTheFormatAndKeepsAnEmptyDirectory) {
    Config config;
    config.RECORDINGS_DIR.set("/kept");
    config.PLATFORM_JWT_TOKEN.set("jwt");
    config.PLATFORM_AUTH_EMAIL.set("ana@ex.com");

    SettingsForm form;
    form.api_key = " \t sk-ant-2\u00a0";
    form.model = "claude-sonnet-4-6";
    form.recordings_dir = "   ";
    form.capture_clipboard = true;
    form.validate_field_values = false;
    form.screenshot_format = std::string(FORMAT_PNG_CHOICE);
    form.platform_url = "  http://localhost:5000 ";
    apply_settings_form(config, form);
    EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), "sk-ant-2");
    EXPECT_EQ(config.CLAUDE_MODEL.get(), "claude-sonnet-4-6");
    EXPECT_EQ(config.RECORDINGS_DIR.get(), "/kept");
    EXPECT_TRUE(config.CAPTURE_CLIPBOARD.get());
    EXPECT_FALSE(config.VALIDATE_FIELD_VALUES.get());
    EXPECT_EQ(config.SCREENSHOT_FORMAT.get(), "png");
    EXPECT_EQ(config.PLATFORM_API_URL.get(), "http://localhost:5000");
    // Only a sign-in writes these.
    EXPECT_EQ(config.PLATFORM_JWT_TOKEN.get(), "jwt");
    EXPECT_EQ(config.PLATFORM_AUTH_EMAIL.get(), "ana@ex.com");

    // Blank key and URL are stored empty; a directory is stored trimmed.
    form.api_key = "  ";
    form.platform_url = "";
    form.recordings_dir = " /new dir ";
    form.screenshot_format = std::string(FORMAT_JPEG_CHOICE);
    apply_settings_form(config, form);
    EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), "");
    EXPECT_EQ(config.PLATFORM_API_URL.get(), "");
    EXPECT_EQ(config.RECORDINGS_DIR.get(), "/new dir");
    EXPECT_EQ(config.SCREENSHOT_FORMAT.get(), "jpeg");

    // The format is "png" only for a text that contains "PNG".
    for (const auto& [text, stored] : {std::pair{"png", "jpeg"}, {"", "jpeg"}, {"xPNGx", "png"}}) {
        form.screenshot_format = text;
        apply_settings_form(config, form);
        EXPECT_EQ(config.SCREENSHOT_FORMAT.get(), stored) << text;
    }
}

TEST(SettingsFormTest, SignInStatusLines) {
    struct Case {
        const char* email;
        const char* token;
        StatusLine line;
    };
    const Case cases[] = {
        {"ana@ex.com", "jwt", {"Autenticado como ana@ex.com", StatusKind::Ok}},
        {"ana@ex.com", "", {"Autenticado como ana@ex.com", StatusKind::Ok}},
        {"", "jwt", {"Autenticado (email desconhecido)", StatusKind::Warning}},
        {"", "", {"Nao autenticado", StatusKind::Error}},
    };
    for (const auto& c : cases) {
        Config config;
        config.PLATFORM_AUTH_EMAIL.set(c.email);
        config.PLATFORM_JWT_TOKEN.set(c.token);
        const StatusLine line = sign_in_status(config);
        EXPECT_EQ(line.text, c.line.text) << c.email << "/" << c.token;
        EXPECT_TRUE(line.kind == c.line.kind) << c.email << "/" << c.token;
    }
    EXPECT_EQ(signed_in_status("").text, "Autenticado como email desconhecido");
    EXPECT_TRUE(signed_in_status("").kind == StatusKind::Ok);
}

}  // namespace
}  // namespace ombrix
