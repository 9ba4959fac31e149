#include "app/startup.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "platform/credential_store.h"
#include "platform/paths.h"
#include "platform/url_opener.h"
#include "utils/diagnostics.h"
#include "utils/env.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix {

std::filesystem::path application_base_dir() {
    if (auto home = get_env("OMBRIX_HOME"); home && !home->empty()) return utf8_path(*home);
    return executable_directory();
}

namespace {

// Whether a new file can be made in `dir`: a probe file, removed at once.
bool takes_new_files(const std::filesystem::path& dir) {
    const auto probe =
        dir / (".ombrix-probe-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code error;
    {
        std::ofstream file(probe, std::ios::binary);
        if (!file) return false;
    }
    std::filesystem::remove(probe, error);
    return true;
}

}  // namespace

std::filesystem::path settings_directory() {
    if (auto home = get_env("OMBRIX_HOME"); home && !home->empty()) return utf8_path(*home);
    const auto beside = executable_directory();
    std::error_code error;
    const bool has_env = std::filesystem::exists(beside / ".env", error);
    // The folder beside the program serves only when nobody else could
    // have put a .env there or could change it: settings name where the
    // API key is sent and which program opens the sign-in page.
    std::optional<std::string> distrust = why_not_trusted(beside);
    if (!distrust && has_env) distrust = why_not_trusted_settings_file(beside / ".env");
    if (!distrust && (has_env || takes_new_files(beside))) return beside;
    const auto per_user = user_settings_directory();
    if (has_env)
        diagnostic_line("Aviso: o .env ao lado do programa não é usado (" + *distrust +
                        "); as configurações ficam em " + path_utf8(per_user));
    create_private_directories(per_user, error);
    return per_user;
}

void start_up() {
    // The store lives as long as the process, like the settings that use it.
    static const std::unique_ptr<CredentialStore> credentials = make_credential_store();
    application.config.load({settings_directory(), home_directory(), credentials.get()});
    // The browser (and anything else started here) sees none of the
    // settings: a .env may hold the API key and the platform's token.
    hide_from_children(env_name_is_ours);
    application.oauth_client.set_url_opener(
        [](const std::string& url, const std::function<void()>& on_failed) { return open_url(url, on_failed); });
    application.platform_client.configure(application.config.PLATFORM_API_URL.get(),
                                          application.config.PLATFORM_JWT_TOKEN.get());
}

}  // namespace ombrix
