#include "app/startup.h"

#include <memory>

#include "app/application.h"
#include "platform/credential_store.h"
#include "platform/paths.h"
#include "platform/url_opener.h"
#include "utils/env.h"
#include "utils/utf8.h"

namespace ombrix {

std::filesystem::path application_base_dir() {
    if (auto home = get_env("OMBRIX_HOME"); home && !home->empty()) return utf8_path(*home);
    return executable_directory();
}

void start_up() {
    // The store lives as long as the process, like the settings that use it.
    static const std::unique_ptr<CredentialStore> credentials = make_credential_store();
    application.config.load({application_base_dir(), home_directory(), credentials.get()});
    application.oauth_client.set_url_opener([](const std::string& url) { open_url(url); });
    application.platform_client.configure(application.config.PLATFORM_API_URL.get(),
                                          application.config.PLATFORM_JWT_TOKEN.get());
}

}  // namespace ombrix
